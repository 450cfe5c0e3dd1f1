/*
 * Reads date columns as QDate whatever form the driver returns, and looks up a branch's processing
 * date, with today as the fallback.
 */
#include "appserver/common/stock_sql.h"

#include "appserver/common/query_packet.h"

#include <QDateTime>
#include <QSqlError>
#include <QVariant>
#include <stdexcept>

namespace nfe::appserver::stock {

QDate dateOf(const QVariant& v) {
    if (v.isNull())
        return {};
    const QDateTime dt = v.toDateTime();
    // A value that doesn't convert to a valid date-time is parsed from its first ten characters as
    // an ISO date; text that doesn't parse gives an invalid QDate.
    return dt.isValid() ? dt.date() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

QDate processingDate(QSqlDatabase& db, const QString& branch) {
    QSqlQuery q = runQuery(
        db, QStringLiteral("SELECT DTPROCESSA FROM DATAPROCFILI WHERE CDFILIAL = ?"), {branch});
    const QDate date = q.next() ? dateOf(q.value(0)) : QDate();
    return date.isValid() ? date : QDate::currentDate();
}

QDate dayOf(const rpc::Value& v) {
    return v.type() == rpc::ValueType::DateTime ? v.toDateTime().date() : QDate();
}

} // namespace nfe::appserver::stock
