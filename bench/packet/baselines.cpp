/*
 * Encodes and decodes a DataPacket through QJsonDocument and through bare CBOR streams, as
 * comparison points for the packet codec. Both encoders lay a packet out the same way: a list of
 * [name, kind, size] field triples, then a list of rows, each row being its state, its values and,
 * if present, its original values. Both decoders use the field count n to split a row, reading a
 * second run of n values as the original only when the row holds more than 1 + n entries. JSON
 * values are converted by the field's kind; bare CBOR values are converted by the CBOR item type.
 */
#include "bench/packet/baselines.h"

#include "platform/data/packet_format.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nfe::bench {

using namespace nfe::data;
namespace format = nfe::data::packet_format;

// Date-times go through the same wall-clock conversion as the codec in every variant, so the
// comparison is of the serialisation alone.

namespace {

// Maps by the QVariant's type: any other type, an invalid QVariant included, becomes JSON null. A
// QDateTime becomes a two-element array [tag, ms] from packet_format, which variantFromJson splits
// again.
QJsonValue jsonValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QDateTime: {
        const auto encoded = format::encodeDateTime(value.toDateTime());
        return QJsonArray{qint64(encoded->tag), encoded->ms};
    }
    default:
        return QJsonValue::Null;
    }
}

QVariant variantFromJson(const QJsonValue& value, FieldKind kind) {
    if (value.isNull())
        return {};
    switch (kind) {
    case FieldKind::String:
        return value.toString();
    case FieldKind::Float:
        return value.toDouble();
    case FieldKind::Integer:
        return value.toInteger();
    case FieldKind::Boolean:
        return value.toBool();
    case FieldKind::DateTime: {
        const QJsonArray pair = value.toArray();
        return format::decodeDateTime(quint64(pair.at(0).toInteger()), pair.at(1).toInteger());
    }
    }
    return {};
}

// A QDateTime is written as a CBOR tag followed by its millisecond integer. readBare relies on
// that pairing, reading the tag and then the next item. Types not listed are written as CBOR null.
void appendBare(QCborStreamWriter& cbor, const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QString:
        return cbor.append(QStringView(value.toString()));
    case QMetaType::Double:
        return cbor.append(value.toDouble());
    case QMetaType::LongLong:
        return cbor.append(value.toLongLong());
    case QMetaType::Bool:
        return cbor.append(value.toBool());
    case QMetaType::QDateTime: {
        const auto encoded = format::encodeDateTime(value.toDateTime());
        cbor.append(QCborTag(encoded->tag));
        return cbor.append(encoded->ms);
    }
    default:
        return cbor.appendNull();
    }
}

// readString hands back the string in chunks, and the loop joins them until the status is no
// longer Ok. Reaching the end of the string also moves the reader past it, which is why readBare
// returns straight away for strings instead of reaching its own cbor.next().
QString readBareString(QCborStreamReader& cbor) {
    QString text;
    auto chunk = cbor.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        text += chunk.data;
        chunk = cbor.readString();
    }
    return text;
}

// Each case reads the current item, and the shared next() after the switch moves past it. For a
// tag, the first next() steps onto the tagged integer, and the shared next() then skips that
// integer. Simple types other than bool, such as null, leave the QVariant invalid.
QVariant readBare(QCborStreamReader& cbor) {
    QVariant value;
    switch (cbor.type()) {
    case QCborStreamReader::String:
        return readBareString(cbor);
    case QCborStreamReader::Double:
        value = cbor.toDouble();
        break;
    case QCborStreamReader::UnsignedInteger:
    case QCborStreamReader::NegativeInteger:
        value = cbor.toInteger();
        break;
    case QCborStreamReader::SimpleType:
        if (cbor.isBool())
            value = cbor.toBool();
        break;
    case QCborStreamReader::Tag: {
        const quint64 tag = quint64(cbor.toTag());
        cbor.next();
        value = format::decodeDateTime(tag, cbor.toInteger());
        break;
    }
    default:
        break;
    }
    cbor.next();
    return value;
}

// Reads exactly count items, with no check against the CBOR container's real length.
QList<QVariant> readBareValues(QCborStreamReader& cbor, qsizetype count) {
    QList<QVariant> values;
    values.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        values.append(readBare(cbor));
    return values;
}

} // namespace

// Kinds and row states are stored as plain ints. A row without originals has 1 + n entries and a
// modified row has 1 + 2n, which is the length decodeJson tests.
QByteArray encodeJson(const DataPacket& packet) {
    QJsonArray fields;
    for (const FieldDesc& f : packet.fields)
        fields.append(QJsonArray{f.name, int(f.kind), f.size});
    QJsonArray rows;
    for (const PacketRow& row : packet.rows) {
        QJsonArray items{int(row.state)};
        for (const QVariant& v : row.values)
            items.append(jsonValue(v));
        for (const QVariant& v : row.original)
            items.append(jsonValue(v));
        rows.append(items);
    }
    return QJsonDocument(QJsonObject{{"fields", fields}, {"rows", rows}})
        .toJson(QJsonDocument::Compact);
}

DataPacket decodeJson(const QByteArray& bytes) {
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    DataPacket packet;
    for (const QJsonValue& f : root.value(QLatin1String("fields")).toArray()) {
        const QJsonArray desc = f.toArray();
        packet.fields.append(
            {desc.at(0).toString(), FieldKind(desc.at(1).toInt()), desc.at(2).toInt()});
    }
    const qsizetype n = packet.fields.size();
    const QJsonArray rows = root.value(QLatin1String("rows")).toArray();
    packet.rows.reserve(rows.size());
    for (const QJsonValue& r : rows) {
        const QJsonArray items = r.toArray();
        PacketRow row;
        row.state = RowState(items.at(0).toInt());
        row.values.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            row.values.append(variantFromJson(items.at(1 + i), packet.fields[i].kind));
        // With 30 fields, a 31-entry row gives values only, while a 61-entry row also fills
        // original from entries 31 to 60.
        if (items.size() > 1 + n) {
            row.original.reserve(n);
            for (qsizetype i = 0; i < n; ++i)
                row.original.append(variantFromJson(items.at(1 + n + i), packet.fields[i].kind));
        }
        packet.rows.append(std::move(row));
    }
    return packet;
}

// Every array is written with its length known up front: the outer pair, the field list, each
// triple, the row list and each row, whose length is 1 plus the number of values plus the number
// of originals.
QByteArray encodeBareCbor(const DataPacket& packet) {
    QByteArray out;
    QCborStreamWriter cbor(&out);
    cbor.startArray(2);
    cbor.startArray(quint64(packet.fields.size()));
    for (const FieldDesc& f : packet.fields) {
        cbor.startArray(3);
        cbor.append(QStringView(f.name));
        cbor.append(quint64(f.kind));
        cbor.append(quint64(f.size));
        cbor.endArray();
    }
    cbor.endArray();
    cbor.startArray(quint64(packet.rows.size()));
    for (const PacketRow& row : packet.rows) {
        cbor.startArray(quint64(1 + row.values.size() + row.original.size()));
        cbor.append(quint64(row.state));
        for (const QVariant& v : row.values)
            appendBare(cbor, v);
        for (const QVariant& v : row.original)
            appendBare(cbor, v);
        cbor.endArray();
    }
    cbor.endArray();
    cbor.endArray();
    return out;
}

DataPacket decodeBareCbor(const QByteArray& bytes) {
    QCborStreamReader cbor(bytes);
    DataPacket packet;
    // Enters the outer pair and then the field list. In each triple the name is read by
    // readBareString, which advances by itself, while each integer needs an explicit next().
    cbor.enterContainer();
    cbor.enterContainer();
    while (cbor.hasNext()) {
        cbor.enterContainer();
        FieldDesc f;
        f.name = readBareString(cbor);
        f.kind = FieldKind(cbor.toUnsignedInteger());
        cbor.next();
        f.size = int(cbor.toUnsignedInteger());
        cbor.next();
        cbor.leaveContainer();
        packet.fields.append(f);
    }
    cbor.leaveContainer();
    const qsizetype n = packet.fields.size();
    // The row list's length is read before entering it, so the rows can be reserved in one step.
    packet.rows.reserve(qsizetype(cbor.length()));
    cbor.enterContainer();
    while (cbor.hasNext()) {
        // The row's length is taken before entering it and decides whether a second run of n
        // values, the originals, follows the state and values.
        const qsizetype items = qsizetype(cbor.length());
        cbor.enterContainer();
        PacketRow row;
        row.state = RowState(cbor.toUnsignedInteger());
        cbor.next();
        row.values = readBareValues(cbor, n);
        if (items > 1 + n)
            row.original = readBareValues(cbor, n);
        cbor.leaveContainer();
        packet.rows.append(std::move(row));
    }
    return packet;
}

} // namespace nfe::bench
