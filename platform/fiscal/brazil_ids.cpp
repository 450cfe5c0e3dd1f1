/*
 * Computes and checks CNPJ and CPF check digits, and maps state acronyms to IBGE codes. Both CNPJ
 * digits and the access-key digit come from modulo11Digit applied to the string so far, so the
 * second CNPJ digit also weighs the first. CPF digits use their own descending weights through
 * cpfDigit. Validation rebuilds the number from its leading part and compares the result with the
 * whole.
 */
#include "platform/fiscal/brazil_ids.h"

#include <QHash>

namespace nfe::fiscal {
namespace {

int valueOf(QChar c) {
    // Code minus 48: a digit gives its own value, 'A' gives 17 and 'Z' gives 42.
    return c.unicode() - '0';
}

QChar mod11Digit(int sum) {
    const int r = sum % 11;
    // Remainders 0 and 1 give '0', any other gives 11 - r. Example: sum 108 has r = 9, which gives
    // '2'.
    return QChar('0' + (r < 2 ? 0 : 11 - r));
}

QChar cpfDigit(const QString& s) {
    int sum = 0;
    for (int i = 0; i < s.size(); ++i)
        sum += valueOf(s[i]) * (int(s.size()) + 1 - i);
    return mod11Digit(sum);
}

bool allDigits(const QString& s) {
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

} // namespace

QChar modulo11Digit(const QString& s) {
    int sum = 0, weight = 2;
    for (int i = int(s.size()) - 1; i >= 0; --i) {
        sum += valueOf(s[i]) * weight;
        // Weights cycle 2 to 9 from the right. A 12-character CNPJ body uses 2 to 9, then 2 to 5.
        weight = weight == 9 ? 2 : weight + 1;
    }
    return mod11Digit(sum);
}

QString completeCnpj(const QString& first12) {
    QString s = first12;
    s += modulo11Digit(s);
    s += modulo11Digit(s);
    return s;
}

QString completeCpf(const QString& first9) {
    QString s = first9;
    s += cpfDigit(s);
    s += cpfDigit(s);
    return s;
}

bool isValidCnpj(const QString& cnpj) {
    if (cnpj.size() != 14 || !allDigits(cnpj.right(2)))
        return false;
    for (QChar c : cnpj.left(12))
        if (!(c.isDigit() || (c >= u'A' && c <= u'Z')))
            return false;
    // A digits-only CNPJ of one repeated character is refused even when its check digits match.
    // The test is skipped when letters are present.
    if (allDigits(cnpj) && cnpj.count(cnpj[0]) == 14)
        return false;
    return completeCnpj(cnpj.left(12)) == cnpj;
}

bool isValidCpf(const QString& cpf) {
    if (cpf.size() != 11 || !allDigits(cpf) || cpf.count(cpf[0]) == 11)
        return false;
    return completeCpf(cpf.left(9)) == cpf;
}

namespace {
const QHash<QString, QString>& stateCodes() {
    static const QHash<QString, QString> codes = {
        {"AC", "12"}, {"AL", "27"}, {"AP", "16"}, {"AM", "13"}, {"BA", "29"}, {"CE", "23"},
        {"DF", "53"}, {"ES", "32"}, {"GO", "52"}, {"MA", "21"}, {"MT", "51"}, {"MS", "50"},
        {"MG", "31"}, {"PA", "15"}, {"PB", "25"}, {"PR", "41"}, {"PE", "26"}, {"PI", "22"},
        {"RJ", "33"}, {"RN", "24"}, {"RS", "43"}, {"RO", "11"}, {"RR", "14"}, {"SC", "42"},
        {"SP", "35"}, {"SE", "28"}, {"TO", "17"}};
    return codes;
}
} // namespace

bool isStateCode(const QString& code) {
    // Searches the numeric values rather than the acronym keys, so each call is a linear scan over
    // the 27 entries.
    for (const QString& c : stateCodes())
        if (c == code)
            return true;
    return false;
}

QString stateCodeOf(const QString& uf) {
    return stateCodes().value(uf);
}

} // namespace nfe::fiscal
