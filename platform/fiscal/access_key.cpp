#include "platform/fiscal/access_key.h"

#include "platform/fiscal/brazil_ids.h"

namespace nfe::fiscal {
namespace {

constexpr int kLength = 44;
// Characters 7 to 18 (0-based 6 to 17) are the body of the issuer's CNPJ, the only place a
// letter may stand; 19 and 20 are its check digits.
constexpr int kIssuerFrom = 6, kIssuerLength = 14, kLettersEnd = 18;

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isUpperLetter(QChar c) {
    return c >= u'A' && c <= u'Z';
}

// 0: characters not accepted; 1: digits only; 2: accepted, with letters in the CNPJ body.
int characterClass(const QString& key) {
    bool letters = false;
    for (int i = 0; i < kLength; ++i) {
        const QChar c = key[i];
        if (isAsciiDigit(c))
            continue;
        if (i >= kIssuerFrom && i < kLettersEnd && isUpperLetter(c))
            letters = true;
        else
            return 0;
    }
    return letters ? 2 : 1;
}

} // namespace

AccessKeyFault accessKeyFault(const QString& key) {
    if (key.size() != kLength)
        return AccessKeyFault::Length;
    const int kind = characterClass(key);
    if (kind == 0)
        return AccessKeyFault::Character;
    if (kind == 2 && !isValidCnpj(key.mid(kIssuerFrom, kIssuerLength)))
        return AccessKeyFault::Issuer;
    if (completeAccessKey(key.left(kLength - 1)) != key)
        return AccessKeyFault::CheckDigit;
    return AccessKeyFault::None;
}

bool isWellFormedAccessKey(const QString& key) {
    return key.size() == kLength && characterClass(key) != 0;
}

QString completeAccessKey(const QString& first43) {
    return first43 + modulo11Digit(first43);
}

QString issuerInAccessKey(const QString& taxId) {
    return taxId.size() == 11 ? QStringLiteral("000") + taxId : taxId;
}

} // namespace nfe::fiscal
