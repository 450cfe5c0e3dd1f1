#include "platform/appserver/query_packet.h"

#include "platform/db/query.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>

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
    data::DataPacket packet;
    packet.fields = fields;
    while (q.next()) {
        data::PacketRow row;
        row.values.reserve(fields.size());
        for (qsizetype i = 0; i < fields.size(); ++i)
            row.values.append(db::valueAsKind(q.value(columns[i]), fields[i].kind));
        packet.rows.append(std::move(row));
    }
    return packet;
}

} // namespace nfe::appserver
