#pragma once

// A data packet is the serialised content of a dataset as it travels between the client and the
// application server: the field layout, then every row with its change state. The same shape
// carries a whole dataset (`Data`: every row, deleted ones included, so the change log survives)
// and only its pending changes (`Delta`: the rows whose state is not Unchanged).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace nfe::data {

// Values held per kind: String -> QString, Float -> double, Integer -> qint64,
// Boolean -> bool, DateTime -> QDateTime. A null value is an invalid (default) QVariant.
enum class FieldKind : quint8 { String = 1, Float = 2, Integer = 3, Boolean = 4, DateTime = 5 };

struct FieldDesc {
    QString name;
    FieldKind kind = FieldKind::String;
    int size = 0; // maximum characters of a String field; 0 for the other kinds

    friend bool operator==(const FieldDesc&, const FieldDesc&) = default;
};

enum class RowState : quint8 { Unchanged = 0, Inserted = 1, Modified = 2, Deleted = 3 };

struct PacketRow {
    RowState state = RowState::Unchanged;
    // One value per field, in the packet's field order. For a Deleted row: the values it had
    // when it was last stored.
    QList<QVariant> values;
    // Only for a Modified row: the values before its first change since the last merge.
    QList<QVariant> original;

    friend bool operator==(const PacketRow&, const PacketRow&) = default;
};

struct DataPacket {
    QList<FieldDesc> fields;
    QList<PacketRow> rows;

    friend bool operator==(const DataPacket&, const DataPacket&) = default;
};

// Refusal of a packet that is truncated, garbled or over a limit; what() says why.
class PacketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PacketLimits {
    qsizetype maxBytes = 512 * 1024 * 1024;
    qsizetype maxFields = 2048;
    qsizetype maxRows = 20'000'000;
    qsizetype maxStringBytes = 16 * 1024 * 1024;
};

QByteArray encodePacket(const DataPacket& packet);
// Throws PacketError; never trusts a length or count it has not checked against the input.
DataPacket decodePacket(QByteArrayView bytes, const PacketLimits& limits = {});

} // namespace nfe::data
