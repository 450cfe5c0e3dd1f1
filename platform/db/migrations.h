#pragma once

// Schema migrations. Each numbered migration is applied once, in its own transaction, and
// recorded in SCHEMA_VERSION; running migrate() again changes nothing. Two processes migrating
// the same database at once serialise on a lock (PostgreSQL advisory lock, SQLite BEGIN
// IMMEDIATE), so the loser finds the work done instead of applying it twice.

#include "platform/db/database.h"

#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace nfe::db {

struct Migration {
    int version = 0;
    QString name;
    QString sqlite;   // script for SQLite, dialect tokens expanded
    QString postgres; // script for PostgreSQL, dialect tokens expanded
};

// The system's schema, read from the scripts compiled into the library
// (schema/NNNN_name.sql, or NNNN_name.sqlite.sql / NNNN_name.pg.sql where the dialects differ).
const std::vector<Migration>& builtinMigrations();

// Applies the migrations not yet applied, in version order. Returns how many it applied.
// Throws DbError naming the migration and the statement when one fails; that migration leaves
// nothing behind and the ones before it stay applied.
int migrate(QSqlDatabase& db);
int migrate(QSqlDatabase& db, const std::vector<Migration>& migrations);

// Highest applied version, 0 on a database never migrated.
int schemaVersion(QSqlDatabase& db);

} // namespace nfe::db
