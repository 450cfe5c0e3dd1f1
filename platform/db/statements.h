#pragma once

// Running one statement: the one place that turns a driver failure into a DbError. Its text
// (driver message and statement) is for the log; the server shows the clerk a message of its own.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace nfe::db {

// Runs a prepared (or, with sql, a direct) query; throws DbError naming the statement.
void execOrThrow(QSqlQuery& q);
void execOrThrow(QSqlQuery& q, const QString& sql);

// Prepares sql, binds the values in order and runs it forward-only.
QSqlQuery runQuery(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

} // namespace nfe::db
