/*
 * Checks migrate and schemaVersion on each backend. A full run of builtinMigrations applies each
 * once and a rerun changes nothing. A failing migration rolls back only itself and stops the run.
 * Two connections migrating at the same time apply each migration once between them. migrate
 * returns how many migrations it applied, and the tests count the rows of SCHEMA_VERSION, which
 * must match the number applied.
 */
#include "platform/db/migrations.h"
#include "tests/platform/db/test_databases.h"

#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace nfe::db;
using nfe::db::testing::ScratchDatabase;

namespace {

class MigrationTest : public ::testing::TestWithParam<std::string> {};

// Records a failed query as a test failure but still returns, giving -1 when no row is read.
int countRows(QSqlDatabase& db, const QString& table) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM " + table)) << q.lastError().text().toStdString();
    return q.next() ? q.value(0).toInt() : -1;
}

// Fills both SQL members of Migration with the same text.
Migration script(int version, const QString& name, const QString& sql) {
    return Migration{version, name, sql, sql};
}

TEST_P(MigrationTest, AppliesEverythingOnceAndTheSecondRunChangesNothing) {
    ScratchDatabase scratch(GetParam());
    QSqlDatabase& db = scratch.db();
    const auto& all = builtinMigrations();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(schemaVersion(db), 0);

    // A fresh database starts at version 0, so the first run must report every built-in migration.
    EXPECT_EQ(migrate(db), int(all.size()));
    EXPECT_EQ(schemaVersion(db), all.back().version);
    const QStringList tablesAfterFirst = db.tables();

    EXPECT_EQ(migrate(db), 0);
    EXPECT_EQ(db.tables(), tablesAfterFirst);
    EXPECT_EQ(countRows(db, "SCHEMA_VERSION"), int(all.size()));
    for (const char* table :
         {"OPERADOR", "OPERFILIAL", "SESSAOOPER", "REQUISICAORPC", "BLOQLANCTO"})
        EXPECT_TRUE(db.tables().contains(table, Qt::CaseInsensitive)) << table;
}

TEST_P(MigrationTest, AFailingMigrationLeavesNothingBehindAndKeepsTheEarlierOnes) {
    ScratchDatabase scratch(GetParam());
    QSqlDatabase& db = scratch.db();
    // Version 2 creates T_TWO and then fails on a missing table. T_TWO's absence afterwards shows
    // that the migration's own statements were rolled back, and T_THREE's absence shows that the
    // run stopped there.
    const std::vector<Migration> migrations{
        script(1, "first", "CREATE TABLE T_ONE (A INTEGER);\nINSERT INTO T_ONE VALUES (1);"),
        script(2, "broken", "CREATE TABLE T_TWO (A INTEGER);\nINSERT INTO T_MISSING VALUES (1);"),
        script(3, "after", "CREATE TABLE T_THREE (A INTEGER);"),
    };
    try {
        migrate(db, migrations);
        FAIL() << "the broken migration was reported as applied";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("broken"), std::string::npos) << e.what();
    }
    EXPECT_EQ(schemaVersion(db), 1);
    EXPECT_EQ(countRows(db, "T_ONE"), 1);
    EXPECT_FALSE(db.tables().contains("t_two", Qt::CaseInsensitive));
    EXPECT_FALSE(db.tables().contains("t_three", Qt::CaseInsensitive));

    // Once fixed, the run resumes where it stopped.
    std::vector<Migration> fixed = migrations;
    fixed[1] = script(2, "fixed", "CREATE TABLE T_TWO (A INTEGER);");
    // Only versions 2 and 3 remain, so the resumed run applies 2; T_ONE still holding one row
    // shows that version 1 was not replayed.
    EXPECT_EQ(migrate(db, fixed), 2);
    EXPECT_EQ(countRows(db, "T_ONE"), 1);
}

TEST_P(MigrationTest, TwoConnectionsMigratingAtOnceApplyEachMigrationOnce) {
    ScratchDatabase scratch(GetParam());
    // Many small migrations widen the window in which the two runs interleave.
    std::vector<Migration> migrations;
    for (int v = 1; v <= 30; ++v)
        migrations.push_back(script(
            v, QString("m%1").arg(v),
            QString("CREATE TABLE T_%1 (A INTEGER);\nINSERT INTO T_%1 VALUES (%1);").arg(v)));
    std::atomic<int> applied{0};
    std::vector<std::string> errors(2);
    // Each thread opens its own named connection, because a Qt SQL connection may only be used in
    // the thread that created it. The handle's scope ends before removeDatabase.
    auto run = [&](int i) {
        const QString name = QString("migrate-thread-%1").arg(i);
        {
            QSqlDatabase db = scratch.openAnother(name);
            try {
                applied += migrate(db, migrations);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        }
        QSqlDatabase::removeDatabase(name);
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    // The sum over both threads must be 30 with no errors: whichever run finds a migration already
    // applied skips it instead of failing or repeating it.
    EXPECT_EQ(applied.load(), 30);
    EXPECT_EQ(countRows(scratch.db(), "SCHEMA_VERSION"), 30);
    EXPECT_EQ(countRows(scratch.db(), "T_30"), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, MigrationTest,
                         ::testing::ValuesIn(nfe::db::testing::availableBackends()),
                         [](const auto& info) { return info.param; });

} // namespace
