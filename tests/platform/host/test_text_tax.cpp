/*
 * Pins down the text helpers and the Brazilian tax-identifier routines with table-driven cases.
 * The cases cover code padding, trimming and blank detection, cleanup and display masks for CNPJ
 * and CPF numbers, and check-digit validation of those numbers and of 44-digit access keys. Each
 * table pairs an input with its expected result. The loops stream the input into the failure
 * message, so a failing row can be identified from the test output.
 */
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

#include <gtest/gtest.h>

using namespace host;

TEST(TextUtils, AjustaPadsCodesSoEqualCodesCompareEqual) {
    struct Case {
        QString typed;
        int width;
        QString expected;
    };
    // Rules these cases fix. Blanks are trimmed and short codes are zero-padded on the left.
    // Surplus leading zeros are dropped ("00001" becomes "0001"), but significant digits never are
    // ("12345" stays whole). Letters are padded like digits, and blank input gives an empty string
    // rather than zeros.
    const Case cases[] = {
        {"1", 4, "0001"},      {" 12 ", 2, "12"}, {"0001", 4, "0001"}, {"00001", 4, "0001"},
        {"12345", 4, "12345"}, // never cut into another code
        {"", 4, ""},           {"   ", 3, ""},    {"A1", 4, "00A1"},   {"123", 10, "0000000123"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ajusta(c.typed, c.width), c.expected)
            << c.typed.toStdString() << " / " << c.width;
    // The integer overload pads the same way: 7 at width 2 gives "07".
    EXPECT_EQ(Ajusta(7, 2), QStringLiteral("07"));
}

TEST(TextUtils, TrimsPadsAndEmptiness) {
    // Tabs count as blank just as spaces do.
    EXPECT_TRUE(EmptyString(QStringLiteral(" \t ")));
    EXPECT_FALSE(EmptyString(QStringLiteral(" x")));
    EXPECT_EQ(AllTrim(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    EXPECT_EQ(RTrim(QStringLiteral("  a b  ")), QStringLiteral("  a b"));
    EXPECT_EQ(PadL(QStringLiteral("5"), 3), QStringLiteral("  5"));
    EXPECT_EQ(PadL(QStringLiteral("5"), 3, QLatin1Char('0')), QStringLiteral("005"));
    // PadL never truncates: a string longer than the width comes back unchanged.
    EXPECT_EQ(PadL(QStringLiteral("12345"), 3), QStringLiteral("12345"));
    // iif returns its second argument on true and its third on false, for strings and numbers
    // alike.
    EXPECT_EQ(iif(true, "S", "N"), QStringLiteral("S"));
    EXPECT_EQ(iif(false, 1, 2), 2);
}

TEST(TaxIds, AjustaInscricaoKeepsOnlyTheIdentifier) {
    // Blanks and punctuation are dropped and letters are kept and uppercased. This holds for the
    // 14-place and the 11-place forms alike.
    EXPECT_EQ(Ajusta_Inscricao(QStringLiteral(" 06.117.473/0001-50 ")),
              QStringLiteral("06117473000150"));
    EXPECT_EQ(Ajusta_Inscricao(QStringLiteral("12.abc.345/01de-35")),
              QStringLiteral("12ABC34501DE35"));
    EXPECT_EQ(Ajusta_Inscricao(QStringLiteral("529.982.247-25")), QStringLiteral("52998224725"));
}

TEST(TaxIds, PicturesLayTheStoredNumberOut) {
    struct Case {
        QString type;
        QString raw;
        QString shown;
    };
    const Case cases[] = {
        {"J", "06117473000150", "06.117.473/0001-50"},
        {"j", "12ABC34501DE35", "12.ABC.345/01DE-35"},
        {"F", "52998224725", "529.982.247-25"},
        {"F", "5299822472", "5299822472"}, // a short number is shown as stored, not misplaced
        {"I", "06117473000150", "06117473000150"},
        {"L", "0001", "0001"},
        {"J", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMaskText(PictPess(c.type), c.raw), c.shown) << c.type.toStdString();
    // The 9 places of the J mask also take letters, as the alphanumeric row above shows.
    EXPECT_EQ(PictPess(QStringLiteral("J")), QStringLiteral("99.999.999/9999-99"));
    EXPECT_EQ(PictPess(QStringLiteral("F")), QStringLiteral("999.999.999-99"));
}

TEST(TaxIds, CheckDigits) {
    struct Case {
        const char* number;
        bool cnpj;
        bool cpf;
    };
    // Each number passes at most one check: 14 places for CGCOk and 11 for CPFOk. Punctuation is
    // ignored and lowercase letters count as uppercase. Numbers made of one repeated digit are
    // refused, as are letters in the check-digit places and a wrong length.
    const Case cases[] = {
        {"06117473000150", true, false},  {"49647316000169", true, false},
        {"12345678000195", true, false},  {"06.117.473/0001-50", true, false},
        {"06117473000151", false, false}, // second digit wrong
        {"06117473000140", false, false}, // first digit wrong
        {"12ABC34501DE35", true, false},  // alphanumeric CNPJ
        {"12abc34501de35", true, false},  {"12ABC34501DE36", false, false},
        {"00000000000000", false, false}, // passes the arithmetic, but nobody has it
        {"11111111111111", false, false}, {"0611747300015", false, false}, // 13 places
        {"061174730001AB", false, false}, // letters in the check digits
        {"52998224725", false, true},     {"529.982.247-25", false, true},
        {"52998224726", false, false},    {"11111111111", false, false},
        {"5299822472A", false, false},    {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGCOk(QString::fromLatin1(c.number)), c.cnpj) << c.number;
        EXPECT_EQ(CPFOk(QString::fromLatin1(c.number)), c.cpf) << c.number;
    }
}

TEST(TaxIds, AccessKeyCheckDigit) {
    struct Case {
        const char* key;
        bool valid;
    };
    // Valid keys are 44 digits. A wrong length, a blank inside or a trailing letter is refused,
    // and the fourth row fails despite being 44 digits.
    const Case cases[] = {
        {"41170706117473000150550010000463201612756527", true},
        {"35231149647316000169550010000661061151600085", true},
        {"43180906929383000163550010000000261000010301", true},
        {"12345561576807000161550010000699161000436194", false},
        {"4117070611747300015055001000046320161275652", false},   // 43 digits
        {"411707061174730001505500100004632016127565270", false}, // 45 digits
        {"41170706117473000150550010000463201612756 27", false},  // a blank inside
        {"4117070611747300015055001000046320161275652A", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Verifica_DigitoVerificadorNFe(QString::fromLatin1(c.key)), c.valid) << c.key;
}
