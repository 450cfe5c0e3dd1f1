#include "platform/host/tax_ids.h"

#include "platform/fiscal/access_key.h"
#include "platform/fiscal/brazil_ids.h"
#include "platform/host/text_utils.h"

namespace host {

QString PictPess(const QString& personType) {
    const QString t = personType.trimmed().toUpper();
    if (t == QLatin1String("J"))
        return QStringLiteral("99.999.999/9999-99");
    if (t == QLatin1String("F"))
        return QStringLiteral("999.999.999-99");
    // An identifier whose kind is not known yet: up to 14 letters or digits (a CPF, a CNPJ, an
    // alphanumeric CNPJ), in the screens' mask letters like the other two pictures.
    if (t == QLatin1String("I"))
        return QStringLiteral("aaaaaaaaaaaaaa");
    return QString();
}

// The check digits are computed where the demo data is made and verified, so the two can never
// disagree.
bool CGCOk(const QString& cnpj) {
    return nfe::fiscal::isValidCnpj(Ajusta_Inscricao(cnpj));
}

bool CPFOk(const QString& cpf) {
    return nfe::fiscal::isValidCpf(Ajusta_Inscricao(cpf));
}

bool Verifica_DigitoVerificadorNFe(const QString& key) {
    return nfe::fiscal::isValidAccessKey(key);
}

} // namespace host
