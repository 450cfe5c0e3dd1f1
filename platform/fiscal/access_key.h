#pragma once

// The NF-e access key, the one routine every tier checks a key with: 44 characters, cUF(2)
// AAMM(4) issuer(14) mod(2) serie(3) nNF(9) tpEmis(1) cNF(8) DV(1). From July 2026 the issuer may
// be an alphanumeric CNPJ, so characters 7 to 18 may be upper-case letters.

#include <QString>

namespace nfe::fiscal {

enum class AccessKeyFault {
    None,
    Length,     // not 44 characters
    Character,  // a blank, a lower-case letter, a letter outside the issuer's CNPJ, or a sign
    Issuer,     // letters in characters 7-20 that do not make a valid alphanumeric CNPJ
    CheckDigit, // the last digit is not the modulo 11 of the first 43 characters
};

// The first fault of a key, in the order above. A key of digits only is judged by its length and
// check digit alone, as before alphanumeric CNPJs: its issuer part is not checked.
AccessKeyFault accessKeyFault(const QString& key);
inline bool isValidAccessKey(const QString& key) {
    return accessKeyFault(key) == AccessKeyFault::None;
}
// Length and characters only: what a look-up by key demands. A key of a wrong check digit can
// be looked for (it finds nothing); one that no key could ever be is refused.
bool isWellFormedAccessKey(const QString& key);

// Appends the check digit to the first 43 characters: each character is valued at its code
// minus 48 (a digit its value, "A" 17), weights 2 to 9 from the right, modulo 11.
QString completeAccessKey(const QString& first43);

// The 14 characters by which a key names its issuer: a CNPJ as it is, a CPF after three zeros.
// taxId is bare (no separators).
QString issuerInAccessKey(const QString& taxId);
// Characters 7 to 20 of a key.
inline QString accessKeyIssuer(const QString& key) {
    return key.mid(6, 14);
}

} // namespace nfe::fiscal
