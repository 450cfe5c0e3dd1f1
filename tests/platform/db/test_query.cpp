/*
 * Exercises TADOIBQuery on each backend over a migrated and seeded database. It covers optional
 * filters, binding of hostile text, exact read-back of numbers and dates, per-dialect SQL text,
 * the dataset refilled on each Open, and errors for unknown names or bad SQL. The series helper
 * runs one query through SetSQL, ParamByName, Open and a First/Eof/Next loop. A last, backend-free
 * test checks toPositional, which rewrites named placeholders as positional ones.
 */
#include "platform/db/dialect.h"
#include "platform/db/migrations.h"
#include "platform/db/query.h"
#include "platform/db/seed.h"
#include "tests/platform/db/test_databases.h"

#include <QSqlQuery>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace nfe::db;
using nfe::db::testing::ScratchDatabase;

namespace {

class QueryTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        scratch = std::make_unique<ScratchDatabase>(GetParam());
        migrate(scratch->db());
        // The small seed provides the six SERIEENTR codes the expected lists below rely on.
        seed(scratch->db(), SeedOptions::small());
    }
    QStringList series(const QVariant& filter) {
        TADOIBQuery q(scratch->db());
        // An empty :P_CDSERIE makes the first disjunct true for every row; the same name appears
        // twice and is bound once.
        q.SetSQL("SELECT CDSERIEENTR, DSSERIEENTR FROM SERIEENTR "
                 "WHERE (:P_CDSERIE = '' OR CDSERIEENTR = :P_CDSERIE) ORDER BY CDSERIEENTR");
        q.ParamByName("P_CDSERIE").SetValue(filter);
        q.Open();
        QStringList codes;
        for (q.First(); !q.Eof(); q.Next())
            codes << q.FieldByName("cdserieentr").AsString();
        return codes;
    }
    std::unique_ptr<ScratchDatabase> scratch;
};

TEST_P(QueryTest, AnEmptyOptionalParameterMatchesEveryRowAndAFilledOneFilters) {
    // The codes sort as text, so "001" comes before "1".
    EXPECT_EQ(series(QString("")), QStringList({"001", "1", "2", "3", "890", "U"}));
    EXPECT_EQ(series(QString("U")), QStringList{"U"});
    EXPECT_EQ(series(QString("X")), QStringList{});
}

TEST_P(QueryTest, ValuesWithQuotesOrSqlAreOnlyValues) {
    // Each string would alter the query if it were pasted into the SQL. Bound as a value, it
    // matches no code, and that includes ':P_CDSERIE', which is not read as a parameter name.
    for (const char* hostile :
         {"'; DROP TABLE SERIEENTR; --", "U' OR '1'='1", "\\' OR 1=1 --", ":P_CDSERIE"})
        EXPECT_EQ(series(QString(hostile)), QStringList{}) << hostile;
    EXPECT_EQ(series(QString("")).size(), 6) << "the table survived";

    QSqlQuery insert(scratch->db());
    insert.prepare("INSERT INTO SERIEENTR (CDSERIEENTR, DSSERIEENTR) VALUES (:C, :D)");
    insert.bindValue(":C", "D'A");
    insert.bindValue(":D", "Série d'Ávila: \"teste\"");
    ASSERT_TRUE(insert.exec());
    TADOIBQuery q(scratch->db());
    // The colon inside the quoted literal is not a parameter, so ParamNames lists only P_C.
    q.SetSQL("SELECT DSSERIEENTR, ':NAO_E_PARAMETRO' AS T FROM SERIEENTR WHERE CDSERIEENTR = :P_C");
    EXPECT_EQ(q.ParamNames(), QStringList{"P_C"});
    q.ParamByName("P_C").AsString = QString("D'A");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("DSSERIEENTR").AsString(),
              QString::fromUtf8("Série d'Ávila: \"teste\""));
    EXPECT_EQ(q.FieldByName("T").AsString(), ":NAO_E_PARAMETRO");
}

TEST_P(QueryTest, ValuesAndDatesReadBackExactly) {
    const SqlDialect dialect = SqlDialect::of(scratch->db());
    ASSERT_TRUE(
        QSqlQuery(scratch->db())
            .exec(dialect.expand("CREATE TABLE RT (ID INTEGER, V {FLOAT}, D {TIMESTAMP})")));
    // EXPECT_EQ without tolerance means each double must come back bit for bit, including ones
    // with no exact decimal form such as 0.1 and 1/3.
    const double values[] = {0.1, 1234.5678, 1e-7, 99999999999.99, -3.75, 1.0 / 3.0};
    // 29 February of a leap year with 123 ms tests the date and sub-second parts; from i = 1 on,
    // addDays moves into March.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
    TADOIBQuery insert(scratch->db());
    insert.SetSQL("INSERT INTO RT (ID, V, D) VALUES (:ID, :V, :D)");
    for (int i = 0; i < int(std::size(values)); ++i) {
        insert.ParamByName("ID").AsInteger = i;
        insert.ParamByName("V").AsFloat = values[i];
        insert.ParamByName("D").AsDateTime = when.addDays(i);
        insert.Open();
    }
    TADOIBQuery q(scratch->db());
    q.SetSQL("SELECT ID, V, D FROM RT ORDER BY ID");
    q.Open();
    ASSERT_EQ(q.RecordCount(), int(std::size(values)));
    for (int i = 0; !q.Eof(); q.Next(), ++i) {
        EXPECT_EQ(q.FieldByName("V").AsFloat(), values[i]) << i;
        EXPECT_EQ(q.FieldByName("D").AsDateTime(), when.addDays(i)) << i;
    }
}

TEST_P(QueryTest, TheTextOfTheConnectionsDialectRuns) {
    TADOIBQuery q(scratch->db());
    q.SetSQL("SELECT 'portable' AS X");
    // The PostgreSQL text replaces the portable one only on a PostgreSQL connection; SQLite runs
    // the first text.
    q.SetSQL(Dialect::PostgreSQL, "SELECT 'postgres' AS X");
    q.Open();
    EXPECT_EQ(q.FieldByName("X").AsString(), GetParam() == "postgresql" ? "postgres" : "portable");
}

TEST_P(QueryTest, RowsAreOfferedAsADatasetThatFollowsEveryOpen) {
    TADOIBQuery q(scratch->db());
    q.SetSQL("SELECT CDFILIAL, NMFILIAL, DTPROCESSA FROM DATAPROCFILI "
             "JOIN FILIAL USING (CDFILIAL) ORDER BY CDFILIAL");
    q.Open();
    // DataSet returns a reference; the address check further down shows that each Open refills
    // this same object.
    nfe::data::TClientDataSet& ds = q.DataSet();
    ASSERT_EQ(ds.RecordCount(), q.RecordCount());
    ASSERT_GT(ds.RecordCount(), 0);
    EXPECT_EQ(ds.FieldByName("DTPROCESSA").DataType(), nfe::data::ftDateTime);
    EXPECT_EQ(ds.FieldByName("CDFILIAL").DataType(), nfe::data::ftString);
    EXPECT_TRUE(ds.FieldByName("DTPROCESSA").AsDateTime().isValid());
    EXPECT_TRUE(ds.Locate("CDFILIAL", QVariant(q.FieldByName("CDFILIAL").AsString())));

    // Another text on the same component refills the same dataset with its own columns.
    q.SetSQL("SELECT CDSERIEENTR FROM SERIEENTR WHERE CDSERIEENTR = :P_C");
    q.ParamByName("P_C").AsString = QString("U");
    q.Open();
    EXPECT_EQ(&q.DataSet(), &ds);
    EXPECT_EQ(ds.RecordCount(), 1);
    // FindField returns null for a column that the new text does not select.
    EXPECT_EQ(ds.FindField("CDFILIAL"), nullptr);
    EXPECT_EQ(ds.FieldByName("CDSERIEENTR").AsString(), QString("U"));
}

TEST_P(QueryTest, MistakesAreReportedNotIgnored) {
    TADOIBQuery q(scratch->db());
    q.SetSQL("SELECT CDFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL");
    // An unknown parameter name throws instead of creating a parameter; HasParam shows that lookup
    // ignores case.
    EXPECT_THROW(q.ParamByName("P_OUTRO"), DbError);
    EXPECT_TRUE(q.HasParam("p_cdfilial"));
    q.ParamByName("P_CDFILIAL").AsString = QString("0002");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    // Asking for a column the SELECT did not return throws.
    EXPECT_THROW(q.FieldByName("NMFILIAL"), DbError);
    q.Next();
    EXPECT_TRUE(q.Eof());
    // Past the last row, a field reads as null instead of throwing.
    EXPECT_TRUE(q.FieldByName("CDFILIAL").IsNull());
    q.SetSQL("SELECT * FROM TABELA_QUE_NAO_EXISTE");
    EXPECT_THROW(q.Open(), DbError);
    // A failed Open leaves the query inactive.
    EXPECT_FALSE(q.Active());
}

INSTANTIATE_TEST_SUITE_P(Backends, QueryTest,
                         ::testing::ValuesIn(nfe::db::testing::availableBackends()),
                         [](const auto& info) { return info.param; });

TEST(Placeholders, NamesBecomePositionsOutsideQuotesAndCasts) {
    // Colons in quoted literals, in quoted identifiers and in '::' casts are kept. Each :b becomes
    // one '?', and its upper-cased name is listed once per position, so a repeated name is bound
    // at every place it appears.
    const PositionalSql p = toPositional(
        "SELECT ':A', \"x:y\", CAST(:b AS TEXT), c::int FROM T WHERE (:b = '' OR X = :b)");
    EXPECT_EQ(p.sql,
              "SELECT ':A', \"x:y\", CAST(? AS TEXT), c::int FROM T WHERE (? = '' OR X = ?)");
    EXPECT_EQ(p.names, QStringList({"B", "B", "B"}));
}

} // namespace
