/*
 * Checks the demo seed on each backend after migrate. Document numbers must pass their check-digit
 * validators, counts and cross-table sums must match what the screens rely on, demo operators must
 * log in with known passwords, unique rules must still let a cancelled invoice be re-entered, and
 * on SQLite no foreign key may dangle. SeededDatabase builds a fresh migrated and seeded database
 * per test, and column returns a query's first column as text for comparison. Two backend-free
 * tests check that seeding with the same options is repeatable, and that the tax-id and access-key
 * validators accept and reject known numbers.
 */
#include "appserver/demo/demo_closings.h"
#include "platform/db/migrations.h"
#include "platform/db/password.h"
#include "platform/db/seed.h"
#include "platform/fiscal/access_key.h"
#include "platform/fiscal/brazil_ids.h"
#include "tests/platform/db/test_databases.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace nfe::db;
using namespace nfe::fiscal;
using nfe::db::testing::ScratchDatabase;

namespace {

// On a failed query the failure is recorded and an empty list returned, so a caller's value(0)
// gives an empty string.
QStringList column(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

class SeededDatabase : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        scratch = std::make_unique<ScratchDatabase>(GetParam());
        migrate(scratch->db());
        seed(scratch->db(), nfe::appserver::demo::withServerPaths(SeedOptions::small()));
    }
    QSqlDatabase& db() { return scratch->db(); }
    bool exec(const QString& sql) {
        QSqlQuery q(db());
        return q.exec(sql);
    }
    std::unique_ptr<ScratchDatabase> scratch;
};

TEST_P(SeededDatabase, TaxIdsAndAccessKeysCarryValidCheckDigits) {
    const struct {
        const char* sql;
        bool (*valid)(const QString&);
    } checks[] = {
        {"SELECT NRINSJURFORN FROM FORNECEDOR WHERE IDTPIJURFORN = 'J'", isValidCnpj},
        {"SELECT NRINSJURFORN FROM FORNECEDOR WHERE IDTPIJURFORN = 'F'", isValidCpf},
        {"SELECT NRINSJURCLIE FROM CLIENTE WHERE IDTPIJURCLIE = 'J'", isValidCnpj},
        {"SELECT NRINSJURCLIE FROM CLIENTE WHERE IDTPIJURCLIE = 'F'", isValidCpf},
        {"SELECT NRINSJURFILI FROM FILIAL", isValidCnpj},
        {"SELECT NRINSJURTRAN FROM TRANSPORT", isValidCnpj},
        {"SELECT NRACESSONFE FROM NOTANFE", isValidAccessKey},
        {"SELECT NRACESSONFE FROM NOTAFISCAL WHERE NRACESSONFE IS NOT NULL", isValidAccessKey},
    };
    for (const auto& check : checks) {
        const QStringList values = column(db(), check.sql);
        // An empty result also fails, so a check cannot pass just by finding no rows.
        EXPECT_FALSE(values.isEmpty()) << check.sql;
        for (const QString& v : values)
            EXPECT_TRUE(check.valid(v)) << check.sql << ": " << v.toStdString();
    }
}

TEST_P(SeededDatabase, HoldsTheShapeTheScreensNeed) {
    // COUNT(*) comes back as text through column(), so counts are compared as strings such as "3".
    EXPECT_EQ(column(db(), "SELECT COUNT(*) FROM FILIAL").value(0), "3");
    EXPECT_EQ(column(db(), "SELECT CDFILIAL FROM FILIAL WHERE IDFUNCAOFILI = 'O'"),
              QStringList{"0002"});
    EXPECT_EQ(column(db(), "SELECT COUNT(*) FROM ESTADO").value(0), "27");
    // ORDER BY 1 sorts the two-digit codes as text, which gives the listed order.
    EXPECT_EQ(column(db(), "SELECT CDTIPOOPER FROM TIPOOPERAC WHERE IDENTRSAIDOP = 'E' ORDER BY 1"),
              QStringList({"01", "03", "05", "07", "08", "09", "10", "11", "12", "13", "14"}));
    // The closed invoices and the freight bills, some of them linked to purchases.
    EXPECT_EQ(column(db(), "SELECT COUNT(*) FROM NOTAFISCAL").value(0), "27");
    EXPECT_EQ(column(db(), "SELECT COUNT(*) FROM NOTAFISCAL WHERE CDTIPOOPER = '09' AND "
                           "CDMODDOCFISC IN ('57', '08')")
                  .value(0),
              "7");
    EXPECT_EQ(column(db(), "SELECT COUNT(*) FROM ITEMNOTAFISC R JOIN NOTAFISCAL P ON P.CDFILIAL = "
                           "R.CDFILIAL AND P.NRLANCTONF = R.NRLANCTONF WHERE P.CDTIPOOPER = '01'")
                  .value(0),
              "4");
    EXPECT_EQ(column(db(), "SELECT COUNT(*) FROM PRODUTO WHERE CDNVPRODUTO = 3").value(0), "40");
    // The test uses contains rather than equality, so other models may also carry 'S'.
    EXPECT_TRUE(
        column(db(), "SELECT CDMODDOCFISC FROM MODDOCFISC WHERE IDMODDOCNFE = 'S'").contains("57"));
    // Every level-2 and level-3 code extends its parent's code.
    EXPECT_EQ(column(db(),
                     "SELECT COUNT(*) FROM PRODUTO C JOIN PRODUTO P ON P.CDPRODUTO = C.CDPRODPAI "
                     "WHERE SUBSTR(C.CDARVPROD, 1, LENGTH(P.CDARVPROD)) <> P.CDARVPROD")
                  .value(0),
              "0");
    // Instalments add up to the invoice total.
    EXPECT_EQ(
        column(db(),
               "SELECT COUNT(*) FROM NOTAFISCAL N WHERE EXISTS (SELECT 1 FROM CONTAPAGAR C WHERE "
               "C.CDFILIAL = N.CDFILIAL AND C.NRLANCTONF = N.NRLANCTONF) AND ABS(N.VRNOTAFISC - "
               "(SELECT SUM(VRORIGPAG) FROM CONTAPAGAR C WHERE C.CDFILIAL = N.CDFILIAL AND "
               "C.NRLANCTONF = N.NRLANCTONF)) > 0.001")
            .value(0),
        "0");
    // Every item of a closed invoice is in stock (entered, and reversed when cancelled), and
    // every balance is the sum of its place's movements.
    EXPECT_EQ(column(db(), "SELECT COUNT(*) FROM ITEMPRODUTO I WHERE NOT EXISTS (SELECT 1 FROM "
                           "MOVESTOQUE M WHERE M.CDFILIAL = I.CDFILIAL AND M.NRLANCTONF = "
                           "I.NRLANCTONF AND M.NRSEQITPROD = I.NRSEQITPROD AND M.IDTIPOMOV = 'E')")
                  .value(0),
              "0");
    // The 0.001 tolerance absorbs rounding in the sums. A balance with no movements gets a NULL
    // sum, which makes the comparison NULL, so such a row is not counted here.
    EXPECT_EQ(column(db(), "SELECT COUNT(*) FROM SALDOESTOQUE S WHERE ABS(S.QTSALDO - (SELECT "
                           "SUM(M.QTMOVESTQ) FROM MOVESTOQUE M WHERE M.CDFILIAL = S.CDFILIAL AND "
                           "M.CDPRODUTO = S.CDPRODUTO AND M.CDALMOXARIFE = S.CDALMOXARIFE AND "
                           "M.CDLOCALESTOQ = S.CDLOCALESTOQ)) > 0.001")
                  .value(0),
              "0");
    // Seeding must also have produced average costs.
    EXPECT_NE(column(db(), "SELECT COUNT(*) FROM CUSTOMEDIO").value(0), "0");
    // An item of a box carries the box's factor, as the screen copies it, and its entry counts
    // the stock product's units: the item's factor is the one the stock reads.
    EXPECT_EQ(column(db(), "SELECT COUNT(*) FROM ITEMPRODUTO I JOIN PRODUTO P ON P.CDPRODUTO = "
                           "I.CDPRODUTO WHERE ABS(I.VRFATOCONV - P.VRFATOCONV) > 0.001")
                  .value(0),
              "0");
    // At least one item has a factor of 12, so the factor checks around this one cover a
    // conversion other than 1.
    EXPECT_NE(column(db(), "SELECT COUNT(*) FROM ITEMPRODUTO WHERE VRFATOCONV = 12").value(0), "0");
    // The entry's quantity must equal the item's quantity times its factor: 2 boxes of 12 must
    // enter as 24 units.
    EXPECT_EQ(column(db(), "SELECT COUNT(*) FROM ITEMPRODUTO I JOIN MOVESTOQUE M ON M.CDFILIALNF = "
                           "I.CDFILIAL AND M.NRLANCTONF = I.NRLANCTONF AND M.NRSEQITPROD = "
                           "I.NRSEQITPROD AND M.IDTIPOMOV = 'E' WHERE ABS(M.QTMOVESTQ - "
                           "I.QTITEMPROD * I.VRFATOCONV) > 0.001")
                  .value(0),
              "0");
    // The credited ICMS is no part of the goods' cost: an item with one and no charges enters
    // below its net value, as the closing enters it.
    const QString creditedWithoutCharges =
        "FROM MOVESTOQUE M JOIN ITEMPRODUTO I ON I.CDFILIAL = M.CDFILIALNF AND I.NRLANCTONF = "
        "M.NRLANCTONF AND I.NRSEQITPROD = M.NRSEQITPROD WHERE M.IDTIPOMOV = 'E' AND EXISTS "
        "(SELECT 1 FROM ITEMPROIMPOS X WHERE X.CDFILIAL = I.CDFILIAL AND X.NRLANCTONF = "
        "I.NRLANCTONF AND X.NRSEQITPROD = I.NRSEQITPROD AND X.CDIMPOSTO = '01' AND X.CDFISCALIT "
        "= '1' AND X.VRIMPOSTOIT > 0) AND NOT EXISTS (SELECT 1 FROM ITEMENCARGO G WHERE "
        "G.CDFILIAL = I.CDFILIAL AND G.NRLANCTONF = I.NRLANCTONF)";
    // This first shows that such items exist, so the following check, that none enters at or above
    // the total minus discount, does not pass on an empty set; COALESCE counts a missing discount
    // as 0.
    EXPECT_NE(column(db(), "SELECT COUNT(*) " + creditedWithoutCharges).value(0), "0");
    EXPECT_EQ(column(db(), "SELECT COUNT(*) " + creditedWithoutCharges +
                               " AND M.VRCUSTOMOV >= I.VRTOTAITEM - COALESCE(I.VRDESCITEM, 0)")
                  .value(0),
              "0");
}

TEST_P(SeededDatabase, DemoOperatorsLogInWithTheirDocumentedPasswords) {
    QSqlQuery q(db());
    ASSERT_TRUE(
        q.exec("SELECT CDOPERADOR, DSSENHASAL, NRITERSENHA, DSSENHAHASH FROM OPERADOR ORDER BY 1"));
    // QMap's operator[] gives an empty password for any other operator, so such an operator would
    // fail to verify; seen == 2 confirms there are no others.
    QMap<QString, QString> passwords{{"DEMO", "demo"}, {"SUPERVISOR", "super"}};
    int seen = 0;
    while (q.next()) {
        ++seen;
        const QString who = q.value(0).toString();
        EXPECT_TRUE(verifyPassword(passwords[who], q.value(1).toString(), q.value(2).toInt(),
                                   q.value(3).toString()));
        EXPECT_FALSE(verifyPassword("errada", q.value(1).toString(), q.value(2).toInt(),
                                    q.value(3).toString()));
    }
    EXPECT_EQ(seen, 2);
    // For an unknown operator, setOperatorPassword returns false instead of throwing.
    EXPECT_TRUE(setOperatorPassword(db(), "DEMO", "nova", 10));
    EXPECT_FALSE(setOperatorPassword(db(), "NINGUEM", "nova", 10));
}

TEST_P(SeededDatabase, UniqueRulesRefuseASecondInvoiceButLetACancelledOneBeReentered) {
    QSqlQuery src(db());
    // Picks an invoice with status 'F' and an access key, ordered so that the same one is chosen
    // on every run.
    ASSERT_TRUE(src.exec(
        "SELECT NRLANCTONF, NRNOTAFISC, NRACESSONFE FROM NOTAFISCAL WHERE IDSTATUS = 'F' AND "
        "NRACESSONFE IS NOT NULL ORDER BY 1"));
    ASSERT_TRUE(src.next());
    const QString launch = src.value(0).toString(), number = src.value(1).toString(),
                  key = src.value(2).toString();
    // finish releases the result set before other statements run on the same connection.
    src.finish();
    // A copy of that invoice under a new launch number, with the given number, key and status.
    const auto copy = [&](const QString& newLaunch, const QString& newNumber,
                          const QVariant& newKey, const char* status) {
        QSqlQuery q(db());
        q.prepare("INSERT INTO NOTAFISCAL (CDFILIAL, NRLANCTONF, CDFILIRECE, IDSTATUS, "
                  "IDENTRSAIDOP, CDTIPOOPER, "
                  "CDFORNECED, CDMODDOCFISC, CDSERIEENTR, NRNOTAFISC, NRACESSONFE) SELECT "
                  "CDFILIAL, :L, CDFILIRECE, :S, "
                  "IDENTRSAIDOP, CDTIPOOPER, CDFORNECED, CDMODDOCFISC, CDSERIEENTR, :N, :K FROM "
                  "NOTAFISCAL "
                  "WHERE NRLANCTONF = :O AND NRACESSONFE = :OK");
        q.bindValue(":L", newLaunch);
        q.bindValue(":S", status);
        q.bindValue(":N", newNumber);
        q.bindValue(":K", newKey);
        q.bindValue(":O", launch);
        q.bindValue(":OK", key);
        return q.exec() && q.numRowsAffected() == 1;
    };
    // A null QString variant, so this copy has no key and only the supplier number repeats.
    const QVariant noKey(QMetaType(QMetaType::QString));
    EXPECT_FALSE(copy("9000000001", "777777777", key, "F")) << "the same access key entered twice";
    EXPECT_FALSE(copy("9000000002", number, noKey, "F"))
        << "the same supplier number entered twice";
    // Rows with status 'C' do not count for the uniqueness rules, so even the same number and key
    // insert.
    EXPECT_TRUE(copy("9000000003", number, key, "C")) << "a cancelled copy blocks nothing";
    QSqlQuery cancel(db());
    cancel.prepare(
        "UPDATE NOTAFISCAL SET IDSTATUS = 'C' WHERE NRLANCTONF = :L AND NRACESSONFE = :K");
    cancel.bindValue(":L", launch);
    cancel.bindValue(":K", key);
    ASSERT_TRUE(cancel.exec());
    // The copy still reads the source row, now with status 'C'; the number and key are free again
    // for a new 'F' row, although the 'C' copy also holds them.
    EXPECT_TRUE(copy("9000000004", number, key, "F")) << "a cancelled invoice may be entered again";
}

TEST_P(SeededDatabase, EveryForeignKeyResolves) {
    if (GetParam() != "sqlite")
        GTEST_SKIP() << "PostgreSQL refuses a dangling key on insert";
    EXPECT_TRUE(column(db(), "PRAGMA foreign_key_check").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, SeededDatabase,
                         ::testing::ValuesIn(nfe::db::testing::availableBackends()),
                         [](const auto& info) { return info.param; });

// Seeds two separate SQLite databases with the same options and hashes supplier and invoice
// columns in sorted order; equal digests mean those rows came out the same both times.
TEST(Seed, SameOptionsGiveTheSameRows) {
    QByteArray digests[2];
    for (QByteArray& digest : digests) {
        ScratchDatabase scratch("sqlite");
        migrate(scratch.db());
        seed(scratch.db(), SeedOptions::small());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QString& v :
             column(scratch.db(),
                    "SELECT NRINSJURFORN || NMRAZSOCFORN FROM FORNECEDOR ORDER BY 1") +
                 column(scratch.db(),
                        "SELECT NRLANCTONF || NRACESSONFE || VRNOTAFISC FROM NOTAFISCAL "
                        "WHERE NRACESSONFE IS NOT NULL ORDER BY 1"))
            hash.addData(v.toUtf8());
        digest = hash.result();
    }
    EXPECT_EQ(digests[0], digests[1]);
}

TEST(BrazilIds, KnownNumbers) {
    // Valid CNPJs pass, while a changed last digit, all zeros and a 13-digit string are refused.
    for (const char* ok : {"06117473000150", "49647316000169", "12345678000195"})
        EXPECT_TRUE(isValidCnpj(ok)) << ok;
    for (const char* bad : {"06117473000151", "00000000000000", "1234567800019"})
        EXPECT_FALSE(isValidCnpj(bad)) << bad;
    // 44-digit access keys: the three listed pass, and the one below fails its check.
    for (const char* ok : {"41170706117473000150550010000463201612756527",
                           "35231149647316000169550010000661061151600085",
                           "43180906929383000163550010000000261000010301"})
        EXPECT_TRUE(isValidAccessKey(ok)) << ok;
    EXPECT_FALSE(isValidAccessKey("12345561576807000161550010000699161000436194"));
    // completeCpf appends two check digits to nine digits, turning 123456789 into 12345678909; a
    // CPF of eleven equal digits is refused.
    EXPECT_TRUE(isValidCpf(completeCpf("123456789")));
    EXPECT_EQ(completeCpf("123456789"), "12345678909");
    EXPECT_FALSE(isValidCpf("11111111111"));
}

} // namespace
