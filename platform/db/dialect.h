#pragma once

// Everything that differs between SQLite and PostgreSQL lives here, so the schema, the demo
// data and the storage code are written once.

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

namespace nfe::db {

class SqlDialect {
public:
    explicit SqlDialect(Dialect dialect) : dialect_(dialect) {}
    static SqlDialect of(const QSqlDatabase& db) { return SqlDialect(dialectOf(db)); }

    Dialect dialect() const { return dialect_; }
    bool isPostgres() const { return dialect_ == Dialect::PostgreSQL; }

    // Schema texts are written with a few tokens that expand per dialect:
    //   {BLOB} binary data, {TIMESTAMP} date and time, {DATE} date only,
    //   {FLOAT} values and quantities (doubles), {AUTOINC} an integer primary key that
    //   numbers itself.
    QString expand(QString sql) const;

    // Opens a write transaction. On SQLite the write lock is taken at once (BEGIN IMMEDIATE),
    // so two writers never deadlock on a lock upgrade half-way through.
    QString beginWrite() const;

    // Appended to a SELECT that reads rows it is going to change (no-op on SQLite, where the
    // write transaction already holds the database).
    QString forUpdate() const;

    // INSERT ... ON CONFLICT (keys) DO UPDATE: both databases speak the same syntax, but it is
    // built here so a third dialect would only change this class.
    QString upsert(const QString& table, const QStringList& columns, const QStringList& keys) const;

    // Largest number of bound values one statement may carry (SQLite's default limit is 32766,
    // PostgreSQL's protocol limit 65535); bulk inserts size their batches from it.
    int maxBoundValues() const { return isPostgres() ? 65535 : 32766; }

    // How many values a bulk statement should carry. PostgreSQL pays a round trip per
    // statement, so as many as fit; SQLite pays nothing per statement but looks parameters up
    // by walking a list, which turns quadratic on very wide statements.
    int preferredBoundValues() const { return isPostgres() ? 65535 : 256; }

private:
    Dialect dialect_;
};

// Splits a script into statements at the semicolons that end a line (schema scripts hold no
// procedural bodies), dropping comment lines and blanks.
QStringList splitStatements(const QString& script);

} // namespace nfe::db
