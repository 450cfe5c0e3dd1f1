#include "platform/appserver/query_packet.h"

#include "platform/db/query.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>
#include <vector>

namespace nfe::appserver {

QSqlQuery runQuery(QSqlDatabase& db, const QString& sql, const QVariantList& binds) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    for (const QVariant& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q;
}

namespace {

// SQLite hands a date-time back as ISO text, and making a local QDateTime of it asks the C
// library for the time zone every time. A column's dates repeat (a list is ordered by date, an
// invoice's items share its dates), so each date-time column keeps its last text and value.
class DateTimeColumn {
public:
    QVariant convert(QVariant v) {
        if (v.typeId() != QMetaType::QString)
            return db::valueAsKind(std::move(v), data::FieldKind::DateTime);
        const QString& text = *static_cast<const QString*>(v.constData());
        if (!known_ || text != text_) {
            value_ = db::valueAsKind(v, data::FieldKind::DateTime);
            text_ = text;
            known_ = true;
        }
        return value_;
    }

private:
    bool known_ = false;
    QString text_;
    QVariant value_;
};

} // namespace

data::DataPacket queryPacket(QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                             const QList<data::FieldDesc>& fields) {
    QSqlQuery q = runQuery(db, sql, binds);
    QList<int> columns;
    const QSqlRecord record = q.record();
    for (const data::FieldDesc& f : fields) {
        const int c = record.indexOf(f.name);
        if (c < 0)
            throw std::runtime_error("the query gives no column " + f.name.toStdString());
        columns.append(c);
    }
    std::vector<DateTimeColumn> dates(size_t(fields.size()));
    data::DataPacket packet;
    packet.fields = fields;
    if (q.size() > 0) // PostgreSQL knows the row count up front; SQLite does not
        packet.rows.reserve(q.size());
    while (q.next()) {
        data::PacketRow row;
        row.values.reserve(fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const data::FieldKind kind = fields[i].kind;
            QVariant value = q.value(columns[i]);
            row.values.append(kind == data::FieldKind::DateTime ? dates[size_t(i)].convert(std::move(value))
                                                                : db::valueAsKind(std::move(value), kind));
        }
        packet.rows.append(std::move(row));
    }
    return packet;
}

} // namespace nfe::appserver
