#include "appserver/common/query_packet.h"

#include "platform/db/query.h"
#include "platform/db/statement_cache.h"
#include "platform/db/statements.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>
#include <vector>

namespace nfe::appserver {

namespace {

// Converts one result column's values to its field's kind. A column's texts often repeat from
// row to row (a branch, a status, a supplier, a date), so it keeps the last text it saw with its
// value: a repeated text costs a comparison, not a conversion, and the rows share one string.
// That matters most for SQLite's date-times, which arrive as ISO text and whose conversion to
// local time asks the C library for the time zone each time; sharing also leaves fewer
// allocations to release once the packet is sent.
class ColumnReader {
public:
    explicit ColumnReader(data::FieldKind kind) : kind_(kind) {}

    QVariant convert(QVariant v) {
        if (v.isNull() || v.typeId() != QMetaType::QString)
            return db::valueAsKind(std::move(v), kind_);
        const QString& text = *static_cast<const QString*>(v.constData());
        if (!known_ || text != lastText_) {
            lastText_ = text;
            lastValue_ = db::valueAsKind(std::move(v), kind_);
            known_ = true;
        }
        return lastValue_;
    }

private:
    data::FieldKind kind_;
    bool known_ = false;
    QString lastText_;
    QVariant lastValue_;
};

} // namespace

data::DataPacket queryPacket(QSqlDatabase& db, const QString& sql, const QVariantList& binds,
                             const QList<data::FieldDesc>& fields) {
    db::CachedQuery cached = db::runCached(db, sql, binds);
    QSqlQuery& q = cached.query();
    QList<int> columns;
    const QSqlRecord record = q.record();
    for (const data::FieldDesc& f : fields) {
        const int c = record.indexOf(f.name);
        if (c < 0)
            throw std::logic_error("the query gives no column " + f.name.toStdString());
        columns.append(c);
    }
    std::vector<ColumnReader> readers;
    readers.reserve(size_t(fields.size()));
    for (const data::FieldDesc& f : fields)
        readers.emplace_back(f.kind);
    data::DataPacket packet;
    packet.fields = fields;
    if (q.size() > 0) // PostgreSQL knows the row count up front; SQLite does not
        packet.rows.reserve(q.size());
    while (q.next()) {
        data::PacketRow row;
        row.values.resize(fields.size());
        QVariant* out = row.values.data(); // written in place: QList::append's checks cost per cell
        for (qsizetype i = 0; i < fields.size(); ++i)
            out[i] = readers[size_t(i)].convert(q.value(columns[i]));
        packet.rows.append(std::move(row));
    }
    return packet;
}

QString selectOf(const QList<data::FieldDesc>& layout, const QString& alias,
                 const QHash<QString, QString>& exprs) {
    QStringList parts;
    parts.reserve(layout.size());
    for (const data::FieldDesc& f : layout)
        parts << exprs.value(f.name, alias + QLatin1Char('.') + f.name) + QStringLiteral(" AS ") +
                     f.name;
    return QStringLiteral("SELECT ") + parts.join(QStringLiteral(", "));
}

} // namespace nfe::appserver
