#pragma once

// Small helpers shared by the dataset tests: a loaded item table, an event recorder and a
// canonical text of a packet, so change-log tests compare whole strings.

#include "platform/data/dataset.h"

#include <QStringList>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace nfe::data::test {

// CDFILIAL(4) NRSEQ(4) NMPRODUTO(20) QTITEM(float), loaded from the server as unchanged rows.
inline DataPacket itemPacket(const QList<QList<QVariant>>& rows) {
    DataPacket p;
    p.fields = {{"CDFILIAL", FieldKind::String, 4},
                {"NRSEQ", FieldKind::String, 4},
                {"NMPRODUTO", FieldKind::String, 20},
                {"QTITEM", FieldKind::Float, 0}};
    for (const auto& values : rows)
        p.rows.append(PacketRow{RowState::Unchanged, values, {}});
    return p;
}

inline void loadItems(TClientDataSet& ds) {
    ds.SetData(itemPacket({{"0001", "0001", "Parafuso", 10.0},
                           {"0001", "0002", "Arruela", 5.0},
                           {"0002", "0001", "Porca", 7.0}}));
}

inline QString valueText(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return "-";
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODate);
    return v.toString();
}

inline QString rowText(const QList<QVariant>& values) {
    QStringList parts;
    for (const QVariant& v : values)
        parts << valueText(v);
    return parts.join('|');
}

// "I[...]" inserted, "U[...]" unchanged, "M[current]<[original]" modified, "D[...]" deleted.
inline QString packetText(const DataPacket& packet) {
    QStringList rows;
    for (const PacketRow& r : packet.rows) {
        static const char* letters = "UIMD";
        QString text = QString(QChar(letters[int(r.state)])) + '[' + rowText(r.values) + ']';
        if (r.state == RowState::Modified)
            text += "<[" + rowText(r.original) + ']';
        rows << text;
    }
    return rows.join(' ');
}

// Column of one field over the shown rows, in order, read by moving the cursor.
inline QString column(TClientDataSet& ds, const QString& field) {
    QStringList values;
    for (int i = 1; i <= ds.RecordCount(); ++i)
        values << ds.ValueAt(i, ds.FieldByName(field)).toString();
    return values.join(',');
}

struct EventLog {
    QStringList events;
    void attach(TClientDataSet& ds) {
        auto rec = [this](const char* name) {
            return [this, name](TClientDataSet&) { events << name; };
        };
        ds.BeforeInsert = rec("BeforeInsert");
        ds.AfterInsert = rec("AfterInsert");
        ds.OnNewRecord = rec("OnNewRecord");
        ds.BeforeEdit = rec("BeforeEdit");
        ds.AfterEdit = rec("AfterEdit");
        ds.BeforePost = rec("BeforePost");
        ds.AfterPost = rec("AfterPost");
        ds.BeforeCancel = rec("BeforeCancel");
        ds.AfterCancel = rec("AfterCancel");
        ds.BeforeDelete = rec("BeforeDelete");
        ds.AfterDelete = rec("AfterDelete");
        ds.BeforeScroll = rec("BeforeScroll");
        ds.AfterScroll = rec("AfterScroll");
        ds.BeforeOpen = rec("BeforeOpen");
        ds.AfterOpen = rec("AfterOpen");
        ds.BeforeClose = rec("BeforeClose");
        ds.AfterClose = rec("AfterClose");
    }
    QString take() {
        QString text = events.join(' ');
        events.clear();
        return text;
    }
};

} // namespace nfe::data::test
