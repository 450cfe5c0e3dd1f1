// The NF-e access key as every tier checks it: keys of numeric CNPJs from real documents, and keys
// of the alphanumeric CNPJ 12ABC34501DE35 (July 2026) worked out by hand.

#include "platform/fiscal/access_key.h"

#include <gtest/gtest.h>

using namespace nfe::fiscal;

namespace {

// CNPJ 12ABC34501DE35: letters count as their code minus 48 (A 17, B 18, C 19, D 20, E 21).
//   DV1, weights 5 4 3 2 9 8 7 6 5 4 3 2 over 1 2 A B C 3 4 5 0 1 D E:
//     5 + 8 + 51 + 36 + 171 + 24 + 28 + 30 + 0 + 4 + 60 + 42 = 459; 459 mod 11 = 8 -> 11 - 8 = 3
//   DV2, weights 6 5 4 3 2 9 8 7 6 5 4 3 2 over the same and 3:
//     6 + 10 + 68 + 54 + 38 + 27 + 32 + 35 + 0 + 5 + 80 + 63 + 6 = 424; 424 mod 11 = 6 -> 5
// Key of SP (35), July 2026 (2607), that CNPJ, model 55, series 001, number 000000123, emission 1,
// code 12345678. Weights 2..9 from the right over the 43 characters, products left to right:
//   3*4 5*3 2*2 6*9 0*8 7*7 | 1*6 2*5 A 17*4 B 18*3 C 19*2 3*9 4*8 5*7 0*6 1*5 D 20*4 E 21*3 3*2
//   5*9 | 5*8 5*7 | 0*6 0*5 1*4 | 0*3 0*2 0*9 0*8 0*7 0*6 1*5 2*4 3*3 | 1*2 | 1*9 2*8 3*7 4*6 5*5
//   6*4 7*3 8*2 = 134 (cUF, AAMM) + 469 (CNPJ) + 75 (model) + 4 (series) + 22 (number) + 2
//   (emission)
//     + 156 (code) = 862; 862 mod 11 = 4 -> DV 11 - 4 = 7.
const char* const kLettered = "35260712ABC34501DE35550010000001231123456787";
// The same with code 12345679: one more at weight 2, 864 mod 11 = 6 -> DV 5.
const char* const kLetteredOtherCode = "35260712ABC34501DE35550010000001231123456795";

struct Case {
    const char* key;
    AccessKeyFault fault;
    const char* what;
};

TEST(AccessKey, JudgesEveryCharacterAndTheCheckDigit) {
    const Case cases[] = {
        // Numeric CNPJs: the fixtures' documents and published vectors.
        {"26180875335849000115550010000016871192213331", AccessKeyFault::None, "fixture"},
        {"41170706117473000150550010000463202612756525", AccessKeyFault::None, "fixture"},
        {"42211275277525000178550030000276771368212013", AccessKeyFault::None, "fixture"},
        {"41170706117473000150550010000463201612756527", AccessKeyFault::None, "published"},
        {"35231149647316000169550010000661061151600085", AccessKeyFault::None, "published"},
        {"43180906929383000163550010000000261000010301", AccessKeyFault::None, "published"},
        {"12345561576807000161550010000699161000436194", AccessKeyFault::CheckDigit, "published"},
        {kLettered, AccessKeyFault::None, "alphanumeric CNPJ"},
        {kLetteredOtherCode, AccessKeyFault::None, "alphanumeric CNPJ, other code"},
        {"35260712ABC34501DE35550010000001231123456788", AccessKeyFault::CheckDigit,
         "alphanumeric CNPJ, wrong check digit"},
        {"35260712abc34501DE35550010000001231123456787", AccessKeyFault::Character, "lower case"},
        {"3A260712ABC34501DE35550010000001231123456787", AccessKeyFault::Character,
         "letter in the state code"},
        {"35260712ABC34501DEA5550010000001231123456787", AccessKeyFault::Character,
         "letter in the CNPJ's check digits"},
        {"35260712ABC34501DE355A0010000001231123456787", AccessKeyFault::Character,
         "letter in the model"},
        {"35260712ABC34501DE3555001000000123112345678A", AccessKeyFault::Character,
         "letter as check digit"},
        {"35260712ABC 4501DE35550010000001231123456787", AccessKeyFault::Character, "blank"},
        // CNPJ 12ABC34501DE36, the key's own digit right (one more 6 at weight 9: 871 -> 9).
        {"35260712ABC34501DE36550010000001231123456789", AccessKeyFault::Issuer,
         "letters that are no valid CNPJ"},
        {"35260712ABC34501DE3555001000000123112345678", AccessKeyFault::Length, "43 characters"},
        {"35260712ABC34501DE355500100000012311234567870", AccessKeyFault::Length, "45"},
        {"", AccessKeyFault::Length, "empty"},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(accessKeyFault(key), c.fault) << c.what << ": " << c.key;
        EXPECT_EQ(isValidAccessKey(key), c.fault == AccessKeyFault::None) << c.key;
        // A look-up takes any key that could exist; a wrong check digit simply finds nothing.
        EXPECT_EQ(isWellFormedAccessKey(key), c.fault == AccessKeyFault::None ||
                                                  c.fault == AccessKeyFault::CheckDigit ||
                                                  c.fault == AccessKeyFault::Issuer)
            << c.key;
    }
    EXPECT_EQ(completeAccessKey(QString::fromLatin1(kLettered).left(43)), kLettered);
}

TEST(AccessKey, DigitsOnlyKeysAreJudgedByTheirCheckDigitAlone) {
    // A numeric issuer part that is no valid CNPJ passes, as it always did; only letters have to
    // make a CNPJ.
    const QString key = completeAccessKey("3526071234567800019955001000000123112345678");
    EXPECT_EQ(accessKeyFault(key), AccessKeyFault::None);
}

TEST(AccessKey, NamesItsIssuer) {
    EXPECT_EQ(accessKeyIssuer(kLettered), "12ABC34501DE35");
    EXPECT_EQ(issuerInAccessKey("12ABC34501DE35"), "12ABC34501DE35");
    EXPECT_EQ(issuerInAccessKey("52998224725"), "00052998224725") << "a CPF after three zeros";
}

} // namespace
