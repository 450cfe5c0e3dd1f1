#pragma once

// Small helpers the stock, product and release modules share: run a statement with positional
// binds, read a date column whatever the driver hands back, and refuse with a user message.

#include "platform/rpc/call.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace nfe::appserver::stock {

// Prepares, binds and runs sql; throws std::runtime_error with the driver's text on failure.
QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

// SQLite answers the ISO text it stored, PostgreSQL a QDateTime: both become a QDate.
QDate dateOf(const QVariant& v);

// The answer a user reads: a refusal with its Portuguese text, nothing stored.
[[noreturn]] inline void refuse(const QString& message) {
    throw rpc::ServerError(rpc::ErrorCode::Refused, message);
}

// The branch's processing date: DATAPROCFILI, else today's (a branch set up without one).
QDate processingDate(QSqlDatabase& db, const QString& branch);

// A date argument as a day; a null date (an empty editor) is invalid.
QDate dayOf(const rpc::Value& v);

} // namespace nfe::appserver::stock
