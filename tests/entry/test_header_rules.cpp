// The header rules that need no screen: the branch's entry-date window, the issue-date limits,
// an NF-e access key against the header, the invoice number and the origin operations.

#include "entry/validation/header_rules.h"

#include <gtest/gtest.h>

using namespace entry_rules;

namespace {

// Every date in the cases is an offset from this fixed processing day, so no outcome depends on
// the day the suite runs.
const QDate kProcessing{2024, 6, 11};

// Builds a window from four flags, each "S" or "N", with fixed counts that the cases rely on: 30
// days earlier and 1 day later in general, and 5 earlier and 3 later for the branch. For example,
// an entry 3 days later passes only when the branch flag is "S" and the branch's 3 applies. Under
// the general 1 it is refused.
EntryWindow window(const char* later, const char* laterBranch, const char* earlier,
                   const char* earlierBranch) {
    EntryWindow w;
    w.laterAllowed = QString::fromLatin1(later);
    w.laterAllowedBranch = QString::fromLatin1(laterBranch);
    w.earlierAllowed = QString::fromLatin1(earlier);
    w.earlierAllowedBranch = QString::fromLatin1(earlierBranch);
    w.daysBefore = 30;
    w.daysBeforeBranch = 5;
    w.daysAfter = 1;
    w.daysAfterBranch = 3;
    return w;
}

// Each row shifts the entry and stored launch dates from the processing day and names the one
// problem expected, or none. Using the counts of window(), an entry 6 days earlier is past the
// branch's 5, so a branch flag of "S" gives Data_M even though the general 30 would allow it. A
// branch flag of "N" falls back to the general 30, and the entry passes. A release lets an entry
// 40 days earlier through, past the 30, but it does not lift Data_Men.
TEST(EntryDateWindow, FirstBrokenRuleNamesTheMessage) {
    const struct {
        const char* name;
        int entryOffset;
        EntryWindow w;
        bool changing, released;
        int launchedOffset;
        const char* expected;
    } cases[] = {
        {"processing day passes every rule", 0, window("N", "N", "N", "N"), false, false, 0,
         nullptr},
        {"a day later, later dates forbidden", 1, window("N", "N", "N", "N"), false, false, 0,
         "Data_Mai"},
        {"a day later, allowed for one day", 1, window("S", "N", "N", "N"), false, false, 0,
         nullptr},
        {"two days later, allowed for one day", 2, window("S", "N", "N", "N"), false, false, 0,
         "Data_M"},
        {"the branch's own count wins", 3, window("S", "S", "N", "N"), false, false, 0, nullptr},
        {"a day earlier, earlier dates forbidden", -1, window("N", "N", "N", "N"), false, false, 0,
         "Data_Men"},
        {"branch count used even when the general flag allows", -6, window("N", "N", "S", "S"),
         false, false, 0, "Data_M"},
        {"general count when the branch flag is not S", -6, window("N", "N", "S", "N"), false,
         false, 0, nullptr},
        {"a release lifts the day window", -40, window("N", "N", "S", "N"), false, true, 0,
         nullptr},
        {"a release does not lift Data_Men", -1, window("N", "N", "N", "N"), false, true, 0,
         "Data_Men"},
        {"a stored launch after processing, on a change", 0, window("N", "S", "S", "S"), true,
         false, 2, "Bloq_mai"},
        {"a stored launch before processing, on a change", 0, window("S", "S", "N", "S"), true,
         false, -2, "Bloq_men"},
        {"the stored launch does not count on insert", 0, window("N", "S", "N", "S"), false, false,
         -2, nullptr},
    };
    for (const auto& c : cases) {
        EntryDateCase d;
        d.entry = kProcessing.addDays(c.entryOffset);
        d.processing = kProcessing;
        // Both of the last two rows put the stored launch 2 days before processing. Only the row
        // with changing set reports Bloq_men, so the launch date is weighed on a change and not on
        // an insert.
        d.launched = kProcessing.addDays(c.launchedOffset);
        d.changing = c.changing;
        d.released = c.released;
        const char* got = entryDateProblem(d, c.w);
        // A null on either side becomes an empty string, so "no problem expected" and "no problem
        // found" compare equal, and a mismatch prints the case's name.
        EXPECT_STREQ(got ? got : "", c.expected ? c.expected : "") << c.name;
    }
}

TEST(EntryDateWindow, IssueAfterEntryIsRefusedEvenWithARelease) {
    EntryDateCase d;
    // Entry and processing fall on the same day, every flag is "S" and there is a release, so only
    // the issue date can fail. One day after entry is refused and the same day passes, so the
    // limit is strict.
    d.entry = d.processing = kProcessing;
    d.issue = kProcessing.addDays(1);
    d.released = true;
    EXPECT_STREQ(entryDateProblem(d, window("S", "S", "S", "S")), "DtEnt_Inv");
    d.issue = kProcessing;
    EXPECT_EQ(entryDateProblem(d, window("S", "S", "S", "S")), nullptr);
}

// With 90 and 30, an issue 90 days before entry only warns and one 91 days before is blocked, so
// each limit is broken only past its count. 30 days passes, so the warning starts at 31. Limits of
// 0 and 0 let 91 days pass, and a true last argument lets 31 days pass, although 31 is past the
// 30.
TEST(IssueDateLimits, BlockWarnOrPass) {
    const QDate entry = kProcessing;
    EXPECT_EQ(issueDateVerdict(entry.addDays(-90), entry, 90, 30, false), IssueDateVerdict::Warn);
    EXPECT_EQ(issueDateVerdict(entry.addDays(-91), entry, 90, 30, false),
              IssueDateVerdict::Blocked);
    EXPECT_EQ(issueDateVerdict(entry.addDays(-91), entry, 0, 0, false), IssueDateVerdict::Ok);
    EXPECT_EQ(issueDateVerdict(entry.addDays(-31), entry, 90, 30, true), IssueDateVerdict::Ok);
    EXPECT_EQ(issueDateVerdict(entry.addDays(-30), entry, 90, 30, false), IssueDateVerdict::Ok);
}

// A real NF-e's key: issued 08/2018 by CNPJ 75.335.849/0001-15, series 1, number 1687.
const QString kKey = QStringLiteral("26180875335849000115550010000016871192213331");

// Header values that match the key above; each mismatch case below alters exactly one of them.
KeyExpectation header() {
    KeyExpectation h;
    h.series = QStringLiteral("1");
    h.issue = QDate(2018, 8, 20);
    h.issuerId = QStringLiteral("75.335.849/0001-15");
    h.number = QStringLiteral("1687");
    return h;
}

// A key one character short or one character long gives the same Chave_Menor. A 44-character key
// with a changed final digit, or with a blank or a letter at index 10, gives Chave_Inv instead.
TEST(AccessKey, ShapeAndPartsAgainstTheHeader) {
    EXPECT_EQ(accessKeyShapeProblem(kKey), nullptr);
    EXPECT_STREQ(accessKeyShapeProblem(kKey.left(43)), "Chave_Menor");
    EXPECT_STREQ(accessKeyShapeProblem(kKey + u'1'), "Chave_Menor");
    QString wrongDigit = kKey;
    // Index 43 is the last of the 44 characters, the check digit that the other 43 determine.
    wrongDigit[43] = u'2';
    EXPECT_STREQ(accessKeyShapeProblem(wrongDigit), "Chave_Inv");
    QString withBlank = kKey;
    withBlank[10] = u' ';
    EXPECT_STREQ(accessKeyShapeProblem(withBlank), "Chave_Inv");
    QString withLetter = kKey;
    withLetter[10] = u'A';
    EXPECT_STREQ(accessKeyShapeProblem(withLetter), "Chave_Inv");

    // The unaltered header matches every part of the key.
    EXPECT_EQ(accessKeyPartsProblem(kKey, header()), nullptr);
    const struct {
        const char* name;
        std::function<void(KeyExpectation&)> change;
    } mismatches[] = {
        {"series", [](KeyExpectation& h) { h.series = QStringLiteral("2"); }},
        {"month", [](KeyExpectation& h) { h.issue = QDate(2018, 9, 1); }},
        {"year", [](KeyExpectation& h) { h.issue = QDate(2019, 8, 1); }},
        {"supplier", [](KeyExpectation& h) { h.issuerId = QStringLiteral("34128745000152"); }},
        {"number", [](KeyExpectation& h) { h.number = QStringLiteral("1688"); }},
    };
    for (const auto& m : mismatches) {
        // A fresh copy for each change, so only the named part differs from the key.
        KeyExpectation h = header();
        m.change(h);
        EXPECT_STREQ(accessKeyPartsProblem(kKey, h), "Chave_Inv") << m.name;
    }
    // The issuer is compared only when the supplier asks for it, the number only when typed.
    KeyExpectation loose = header();
    loose.issuerId.clear();
    loose.number.clear();
    // Series "001" is accepted against the key's series 1, so leading zeros do not count as a
    // mismatch.
    loose.series = QStringLiteral("001");
    EXPECT_EQ(accessKeyPartsProblem(kKey, loose), nullptr);
}

// The key names an alphanumeric CNPJ in upper case, and a CPF after three zeros; the supplier's
// identifier is compared whichever way it was typed.
TEST(AccessKey, IssuerOfAnAlphanumericCnpjOrACpf) {
    // CNPJ 12ABC34501DE35, July 2026, series 1, number 123 (its check digit is worked out in the
    // access key's own test).
    const QString lettered = QStringLiteral("35260712ABC34501DE35550010000001231123456787");
    // CPF 529.982.247-25, June 2024, series 1, number 42: 43 characters and their check digit.
    const QString ofCpf = QStringLiteral("35240600052998224725550010000000421123456780");
    EXPECT_EQ(accessKeyShapeProblem(lettered), nullptr);
    EXPECT_EQ(accessKeyShapeProblem(ofCpf), nullptr);
    // Lowering the whole key turns a valid shape into Chave_Inv, so letters in an issuer's
    // identifier must be upper case.
    EXPECT_STREQ(accessKeyShapeProblem(lettered.toLower()), "Chave_Inv");

    // Punctuation and lower case in the typed identifier are accepted. A different last digit (36
    // for 35), another CNPJ or a different CPF is refused.
    const struct {
        QString key, issuerId;
        QDate issue;
        const char* number;
        const char* problem;
    } cases[] = {
        {lettered, "12.ABC.345/01DE-35", {2026, 7, 2}, "123", nullptr},
        {lettered, "12abc34501de35", {2026, 7, 2}, "123", nullptr},
        {lettered, "12.ABC.345/01DE-36", {2026, 7, 2}, "123", "Chave_Inv"},
        {lettered, "06.117.473/0001-50", {2026, 7, 2}, "123", "Chave_Inv"},
        {ofCpf, "529.982.247-25", {2024, 6, 10}, "42", nullptr},
        {ofCpf, "111.444.777-35", {2024, 6, 10}, "42", "Chave_Inv"},
    };
    for (const auto& c : cases) {
        KeyExpectation h;
        h.series = QStringLiteral("1");
        h.issue = c.issue;
        h.issuerId = c.issuerId;
        h.number = QString::fromLatin1(c.number);
        const char* problem = accessKeyPartsProblem(c.key, h);
        // The values are compared as QStrings, so a null problem matches a null expectation, and
        // the typed identifier labels any failure.
        EXPECT_EQ(problem ? QString::fromLatin1(problem) : QString(),
                  c.problem ? QString::fromLatin1(c.problem) : QString())
            << c.issuerId.toStdString();
    }
}

// With a width of 9, an all-zero number is invalid whatever its length, and so are a blank, a
// letter or 10 digits. An empty number is not invalid, and leading zeros are accepted when a
// non-zero digit follows, up to exactly 9 characters.
TEST(InvoiceNumber, ZeroBlankLettersAndWidth) {
    for (const char* bad : {"0", "00", "000000", "12 3", "12A", "1234567890"})
        EXPECT_TRUE(invoiceNumberInvalid(QString::fromLatin1(bad), 9)) << bad;
    for (const char* good : {"", "1", "000001687", "123456789"})
        EXPECT_FALSE(invoiceNumberInvalid(QString::fromLatin1(good), 9)) << good;
}

// The text is read in groups of five characters: a blank, a letter and three digits. In " E003
// S051 S055", the E group becomes the entries "_03 " and the two S groups become the exits "_51
// 55". With exits only, the entries stay empty. An empty text gives an empty entry list.
TEST(OriginOperations, EntriesAndExitsAreSplitInStepsOfFive) {
    const auto both = splitOriginOperations(QStringLiteral(" E003 S051 S055"));
    EXPECT_EQ(both.entries, QStringLiteral("_03 "));
    EXPECT_EQ(both.exits, QStringLiteral("_51 55"));
    const auto exitsOnly = splitOriginOperations(QStringLiteral(" S051"));
    EXPECT_EQ(exitsOnly.entries, QString());
    EXPECT_EQ(exitsOnly.exits, QStringLiteral("_51"));
    // Another letter keeps the whole text as the entry list.
    EXPECT_EQ(splitOriginOperations(QStringLiteral(" X051")).entries, QStringLiteral(" X051"));
    EXPECT_EQ(splitOriginOperations(QString()).entries, QString());
}

} // namespace
