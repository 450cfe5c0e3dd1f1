#pragma once

// Small helpers the stock, product and release modules share: read a date column whatever the
// driver hands back, and the branch's processing date.

#include "appserver/common/refusal.h"
#include "platform/rpc/call.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace nfe::appserver::stock {

// SQLite answers the ISO text it stored, PostgreSQL a QDateTime: both become a QDate.
QDate dateOf(const QVariant& v);

// The branch's processing date: DATAPROCFILI, else today's (a branch set up without one).
QDate processingDate(QSqlDatabase& db, const QString& branch);

// A date argument as a day; a null date (an empty editor) is invalid.
QDate dayOf(const rpc::Value& v);

} // namespace nfe::appserver::stock
