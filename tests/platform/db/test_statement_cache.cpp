#include "platform/db/database.h"
#include "platform/db/statement_cache.h"
#include "platform/db/statements.h"
#include "tests/platform/db/test_databases.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace nfe::db;
using nfe::db::testing::ScratchDatabase;

namespace {

const QString kByKey = QStringLiteral("SELECT V FROM T WHERE K = ? ORDER BY V");

class StatementCacheTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        scratch = std::make_unique<ScratchDatabase>(GetParam());
        fill(scratch->db());
    }
    static void fill(QSqlDatabase& db) {
        QSqlQuery q(db);
        execOrThrow(q, QStringLiteral("CREATE TABLE T (K INTEGER, V VARCHAR(10) NOT NULL)"));
        execOrThrow(
            q, QStringLiteral("INSERT INTO T VALUES (1, 'a1'), (1, 'a2'), (1, 'a3'), (2, 'b1'), "
                              "(2, 'b2')"));
    }
    static QStringList rest(QSqlQuery& q) {
        QStringList values;
        while (q.next())
            values << q.value(0).toString();
        return values;
    }
    static QStringList all(QSqlDatabase& db, int key) {
        CachedQuery q = runCached(db, kByKey, {key});
        return rest(q.query());
    }
    std::unique_ptr<ScratchDatabase> scratch;
};

// A statement whose rows are still being read is never lent to a second run of its text: the
// second run gets a statement of its own and neither cursor disturbs the other.
TEST_P(StatementCacheTest, AStatementInUseIsNotLentAgain) {
    QSqlDatabase& db = scratch->db();
    EXPECT_EQ(all(db, 1), QStringList({"a1", "a2", "a3"}));
    EXPECT_EQ(all(db, 2), QStringList({"b1", "b2"}));
    EXPECT_EQ(cachedStatementCount(db), 1) << "runs one after the other share one statement";

    {
        CachedQuery outer = runCached(db, kByKey, {1});
        ASSERT_TRUE(outer->next());
        EXPECT_EQ(outer->value(0).toString(), "a1");
        CachedQuery inner = runCached(db, kByKey, {2});
        EXPECT_NE(&inner.query(), &outer.query());
        CachedQuery third = runCached(db, kByKey, {1});
        EXPECT_NE(&third.query(), &inner.query());
        EXPECT_NE(&third.query(), &outer.query());
        // QPSQL streams a forward-only result, so on PostgreSQL any second query on the
        // connection ends the first one's rows, cached or not; SQLite keeps each cursor.
        if (dialectOf(db) == Dialect::SQLite) {
            EXPECT_EQ(rest(third.query()), QStringList({"a1", "a2", "a3"}));
            ASSERT_TRUE(inner->next());
            EXPECT_EQ(rest(inner.query()), QStringList({"b2"}));
            EXPECT_EQ(rest(outer.query()), QStringList({"a2", "a3"}));
        }
    }
    EXPECT_EQ(cachedStatementCount(db), 3);
    EXPECT_EQ(all(db, 1), QStringList({"a1", "a2", "a3"}));
    EXPECT_EQ(cachedStatementCount(db), 3) << "statements given back are lent again";

    // A lease moved elsewhere still owns its cursor, and gives the statement back once.
    CachedQuery moved = [&] {
        CachedQuery q = runCached(db, kByKey, {2});
        return q;
    }();
    EXPECT_EQ(rest(moved.query()), QStringList({"b1", "b2"}));
}

// A cached statement left half-read must not keep a transaction or a lock: once its lease ends
// the connection writes and commits as if it had never been run.
TEST_P(StatementCacheTest, AnEndedLeaseHoldsNothingOpen) {
    QSqlDatabase& db = scratch->db();
    {
        CachedQuery q = runCached(db, kByKey, {1});
        ASSERT_TRUE(q->next());
    }
    QSqlDatabase other = scratch->openAnother(QStringLiteral("cache-writer"));
    {
        QSqlQuery w(other);
        execOrThrow(w, QStringLiteral("INSERT INTO T VALUES (1, 'a4')"));
    }
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("cache-writer"));
    EXPECT_EQ(all(db, 1), QStringList({"a1", "a2", "a3", "a4"}));
}

TEST_P(StatementCacheTest, MistakesAreReportedAndTheStatementStaysUsable) {
    QSqlDatabase& db = scratch->db();
    EXPECT_THROW(runCached(db, QStringLiteral("SELECT NOPE FROM T WHERE K = ?"), {1}), DbError);
    const QString insert = QStringLiteral("INSERT INTO T (K, V) VALUES (?, ?)");
    runCached(db, insert, {3, QStringLiteral("c1")});
    EXPECT_THROW(runCached(db, insert, {3, QVariant(QMetaType(QMetaType::QString))}), DbError);
    runCached(db, insert, {3, QStringLiteral("c2")});
    EXPECT_EQ(all(db, 3), QStringList({"c1", "c2"}));
}

// A connection dropped and opened again, under the same name or in place, prepares afresh: its
// statements from before belong to a session that is gone.
TEST_P(StatementCacheTest, AReopenedConnectionStartsAFreshCache) {
    const QString name = QStringLiteral("cache-reopen");
    {
        QSqlDatabase db = scratch->openAnother(name);
        EXPECT_EQ(all(db, 2), QStringList({"b1", "b2"}));
        EXPECT_EQ(cachedStatementCount(db), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);

    QSqlDatabase db = scratch->openAnother(name);
    EXPECT_EQ(cachedStatementCount(db), 0);
    EXPECT_EQ(all(db, 2), QStringList({"b1", "b2"}));

    closeConnection(db);
    ASSERT_TRUE(db.open());
    // Inside a transaction: freeing an old session's statement on the new one would break it.
    QSqlQuery tx(db);
    execOrThrow(tx, QStringLiteral("BEGIN"));
    EXPECT_EQ(all(db, 2), QStringList({"b1", "b2"}));
    EXPECT_EQ(cachedStatementCount(db), 1);
    runCached(db, QStringLiteral("INSERT INTO T (K, V) VALUES (?, ?)"), {2, QStringLiteral("b3")});
    execOrThrow(tx, QStringLiteral("COMMIT"));
    EXPECT_EQ(all(db, 2), QStringList({"b1", "b2", "b3"}));
    db = QSqlDatabase();
    tx = QSqlQuery();
    QSqlDatabase::removeDatabase(name);
}

INSTANTIATE_TEST_SUITE_P(Backends, StatementCacheTest,
                         ::testing::ValuesIn(nfe::db::testing::availableBackends()),
                         [](const auto& info) { return info.param; });

} // namespace
