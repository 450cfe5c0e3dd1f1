/*
 * Runs against each available backend to check BulkInsert. Rows added to a writer are batched and
 * written, a writer registered with after() never writes before the one it depends on, and a
 * failing statement surfaces as DbError on flush. Each test gets a fresh ScratchDatabase chosen by
 * the backend parameter.
 */
#include "platform/db/bulk_insert.h"
#include "platform/db/database.h"
#include "tests/platform/db/test_databases.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace nfe::db;
using nfe::db::testing::ScratchDatabase;

namespace {

class BulkInsertTest : public ::testing::TestWithParam<std::string> {};

int count(QSqlDatabase& db, const QString& table) {
    QSqlQuery q(db);
    // Returns -1 when the query fails or yields no row, so a missing table never reads as an empty
    // one.
    return q.exec("SELECT COUNT(*) FROM " + table) && q.next() ? q.value(0).toInt() : -1;
}

// Parent and child writers fill their batches at different rates; the child must never reach
// the database before the parent rows it refers to.
TEST_P(BulkInsertTest, ChildRowsNeverOvertakeTheirParents) {
    ScratchDatabase scratch(GetParam());
    QSqlDatabase& db = scratch.db();
    ASSERT_TRUE(QSqlQuery(db).exec(
        "CREATE TABLE PAI (ID INTEGER PRIMARY KEY, A VARCHAR(10), B VARCHAR(10), "
        "C VARCHAR(10), D VARCHAR(10), E VARCHAR(10), F VARCHAR(10))"));
    ASSERT_TRUE(QSqlQuery(db).exec(
        "CREATE TABLE FILHO (ID INTEGER PRIMARY KEY, PAI INTEGER NOT NULL REFERENCES PAI (ID))"));
    {
        // Batches of 7 and of 5 fill at different moments, and 1003 is a multiple of neither, so
        // both writers hold partial batches at the end.
        BulkInsert parents(db, "PAI", {"ID", "A", "B", "C", "D", "E", "F"}, 7);
        BulkInsert children(db, "FILHO", {"ID", "PAI"}, 5);
        children.after(parents);
        for (int i = 1; i <= 1003; ++i) {
            // The apostrophe in the last column checks that values reach the database intact.
            parents.add({i, "a", "b", "c", "d", "e", QString("it's %1").arg(i)});
            children.add({i, i});
        }
        // Only the children are flushed here; because they come after the parents, the remaining
        // parent rows must be written before them.
        children.flush();
    }
    EXPECT_EQ(count(db, "PAI"), 1003);
    EXPECT_EQ(count(db, "FILHO"), 1003);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT F FROM PAI WHERE ID = 1003") && q.next());
    EXPECT_EQ(q.value(0).toString(), "it's 1003");
}

TEST_P(BulkInsertTest, AFailingStatementIsReported) {
    ScratchDatabase scratch(GetParam());
    QSqlDatabase& db = scratch.db();
    ASSERT_TRUE(QSqlQuery(db).exec("CREATE TABLE T (ID INTEGER PRIMARY KEY)"));
    BulkInsert rows(db, "T", {"ID"});
    rows.add({1});
    // A duplicate primary key; since rows are batched, the error is only expected at flush.
    rows.add({1});
    EXPECT_THROW(rows.flush(), DbError);
}

INSTANTIATE_TEST_SUITE_P(Backends, BulkInsertTest,
                         ::testing::ValuesIn(nfe::db::testing::availableBackends()),
                         [](const auto& info) { return info.param; });

} // namespace
