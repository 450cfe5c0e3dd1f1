#include "platform/fiscal/brazil_ids.h"

#include <QHash>

namespace nfe::fiscal {
namespace {

int valueOf(QChar c) {
    return c.unicode() - '0';
}

QChar mod11Digit(int sum) {
    const int r = sum % 11;
    return QChar('0' + (r < 2 ? 0 : 11 - r));
}

QChar cnpjDigit(const QString& s) {
    // Weights run 2..9 from the rightmost character, repeating.
    int sum = 0, weight = 2;
    for (int i = int(s.size()) - 1; i >= 0; --i) {
        sum += valueOf(s[i]) * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    return mod11Digit(sum);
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

QString completeCnpj(const QString& first12) {
    QString s = first12;
    s += cnpjDigit(s);
    s += cnpjDigit(s);
    return s;
}

QString completeCpf(const QString& first9) {
    QString s = first9;
    s += cpfDigit(s);
    s += cpfDigit(s);
    return s;
}

QString completeAccessKey(const QString& first43) {
    // Same modulo-11 walk as the CNPJ, but remainders 0 and 1 both give 0.
    return first43 + cnpjDigit(first43);
}

bool isValidCnpj(const QString& cnpj) {
    if (cnpj.size() != 14 || !allDigits(cnpj.right(2)))
        return false;
    for (QChar c : cnpj.left(12))
        if (!(c.isDigit() || (c >= u'A' && c <= u'Z')))
            return false;
    if (allDigits(cnpj) && cnpj.count(cnpj[0]) == 14)
        return false;
    return completeCnpj(cnpj.left(12)) == cnpj;
}

bool isValidCpf(const QString& cpf) {
    if (cpf.size() != 11 || !allDigits(cpf) || cpf.count(cpf[0]) == 11)
        return false;
    return completeCpf(cpf.left(9)) == cpf;
}

bool isValidAccessKey(const QString& key) {
    if (key.size() != 44 || !allDigits(key.left(6)) || !allDigits(key.mid(20)))
        return false;
    for (QChar c : key.mid(6, 14))
        if (!(c.isDigit() || (c >= u'A' && c <= u'Z')))
            return false;
    return completeAccessKey(key.left(43)) == key;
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
    for (const QString& c : stateCodes())
        if (c == code)
            return true;
    return false;
}

QString stateCodeOf(const QString& uf) {
    return stateCodes().value(uf);
}

} // namespace nfe::fiscal
