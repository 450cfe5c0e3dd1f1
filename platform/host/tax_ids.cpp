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

bool allSame(const QString& s) {
    return s.count(s.at(0)) == s.size();
}

int digitAt(const QString& s, qsizetype i) {
    return s.at(i).unicode() - '0';
}

// The two check digits after the body: the second one counts the first.
bool checkDigitsMatch(const QString& number, int body, int maxWeight) {
    const int dv1 = mod11Digit(weightedSum(number.left(body), maxWeight));
    const int dv2 = mod11Digit(weightedSum(number.left(body) + QChar('0' + dv1), maxWeight));
    return digitAt(number, body) == dv1 && digitAt(number, body + 1) == dv2;
}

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
    return shape.match(c).hasMatch() && !allSame(c) && checkDigitsMatch(c, 12, 9);
}

bool CPFOk(const QString& cpf) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{11}$"));
    const QString c = Ajusta_Inscricao(cpf);
    return shape.match(c).hasMatch() && !allSame(c) && checkDigitsMatch(c, 9, 11);
}

bool Verifica_DigitoVerificadorNFe(const QString& key) {
    static const QRegularExpression shape(QStringLiteral("^[0-9]{44}$"));
    if (!shape.match(key).hasMatch())
        return false;
    return digitAt(key, 43) == mod11Digit(weightedSum(key.left(43), 9));
}

} // namespace host
