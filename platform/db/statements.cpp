/*
 * Every statement runs through execOrThrow, which turns a failed exec into a DbError carrying the
 * driver's message and the statement text. runQuery prepares the statement, binds the values by
 * position and then executes it, in that order.
 */
#include "platform/db/statements.h"

#include "platform/db/database.h"

#include <QSqlError>

namespace nfe::db {

namespace {

[[noreturn]] void fail(const QSqlQuery& q, const QString& sql) {
    throw DbError(
        (q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']')).toStdString());
}

} // namespace

void execOrThrow(QSqlQuery& q) {
    if (!q.exec())
        fail(q, q.lastQuery());
}

void execOrThrow(QSqlQuery& q, const QString& sql) {
    if (!q.exec(sql))
        fail(q, sql);
}

QSqlQuery runQuery(QSqlDatabase& db, const QString& sql, const QVariantList& binds) {
    QSqlQuery q(db);
    // In forward-only mode callers can only step ahead with next(), which can spare the driver
    // from caching rows already read.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        fail(q, sql);
    for (const QVariant& b : binds)
        q.addBindValue(b);
    execOrThrow(q);
    return q;
}

} // namespace nfe::db
