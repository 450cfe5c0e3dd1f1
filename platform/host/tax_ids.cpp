#include "platform/host/tax_ids.h"

#include "platform/host/text_utils.h"

#include <QRegularExpression>

namespace host {

namespace {

// r = sum mod 11; the digit is 0 when r < 2, else 11 - r.
int mod11Digit(int sum) {
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

// Weights 2..maxWeight from the rightmost place, repeating; each place is worth its code - 48,
// which makes a digit its own value and a letter A-Z 17..42 (the alphanumeric CNPJ rule).
int weightedSum(const QString& places, int maxWeight) {
    int sum = 0;
    int weight = 2;
    for (qsizetype i = places.size() - 1; i >= 0; --i) {
        sum += (places.at(i).unicode() - '0') * weight;
        weight = weight == maxWeight ? 2 : weight + 1;
    }
    return sum;
}

bool allSame(const QString& s) { return s.count(s.at(0)) == s.size(); }

int digitAt(const QString& s, qsizetype i) { return s.at(i).unicode() - '0'; }

} // namespace

QString PictPess(const QString& personType) {
    const QString t = personType.trimmed().toUpper();
    if (t == QLatin1String("J"))
        return QStringLiteral("99.999.999/9999-99");
    if (t == QLatin1String("F"))
        return QStringLiteral("999.999.999-99");
    if (t == QLatin1String("I"))
        return QStringLiteral("nnnnnnnnnnnnnn");
    return QString();
}

bool CGCOk(const QString& cnpj) {
    static const QRegularExpression shape(QStringLiteral("^[0-9A-Z]{12}[0-9]{2}$"));
    const QString c = Ajusta_Inscricao(cnpj);
    if (!shape.match(c).hasMatch() || allSame(c))
        return false;
    const int dv1 = mod11Digit(weightedSum(c.left(12), 9));
    const int dv2 = mod11Digit(weightedSum(c.left(12) + QChar('0' + dv1), 9));
    return digitAt(c, 12) == dv1 && digitAt(c, 13) == dv2;
}

bool CPFOk(const QString& cpf) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{11}$"));
    const QString c = Ajusta_Inscricao(cpf);
    if (!shape.match(c).hasMatch() || allSame(c))
        return false;
    const int dv1 = mod11Digit(weightedSum(c.left(9), 11));
    const int dv2 = mod11Digit(weightedSum(c.left(9) + QChar('0' + dv1), 11));
    return digitAt(c, 9) == dv1 && digitAt(c, 10) == dv2;
}

bool Verifica_DigitoVerificadorNFe(const QString& key) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{44}$"));
    if (!shape.match(key).hasMatch())
        return false;
    return digitAt(key, 43) == mod11Digit(weightedSum(key.left(43), 9));
}

} // namespace host
