#pragma once

// The values a remote call carries: the scalar kinds of the method table, null, and the variant
// that holds a data packet or an array of values (arrays nest). Packets and arrays are shared and
// immutable once built, so an answer of many rows is copied by reference, not by content.

#include "platform/data/packet.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <variant>

namespace nfe::rpc {

enum class ValueType : quint8 { Null, String, DateTime, Float, Boolean, Integer, Packet, Array };

class Value {
public:
    Value() = default;
    Value(const QString& s) : v_(s) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    // An invalid date-time (an empty date editor) is null.
    Value(const QDateTime& d) {
        if (d.isValid())
            v_ = d;
    }
    Value(double d) : v_(d) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(qint64(i)) {}
    Value(qint64 i) : v_(i) {}
    Value(data::DataPacket p) : v_(std::make_shared<data::DataPacket>(std::move(p))) {}
    Value(QList<Value> a) : v_(std::make_shared<const QList<Value>>(std::move(a))) {}

    ValueType type() const { return ValueType(v_.index()); }
    bool isNull() const { return type() == ValueType::Null; }

    // Accessors assert the type; check type() first when the value comes from outside.
    const QString& toString() const { return std::get<QString>(v_); }
    const QDateTime& toDateTime() const { return std::get<QDateTime>(v_); }
    double toDouble() const { return std::get<double>(v_); }
    bool toBool() const { return std::get<bool>(v_); }
    qint64 toInteger() const { return std::get<qint64>(v_); }
    const data::DataPacket& toPacket() const { return *std::get<PacketPtr>(v_); }
    const QList<Value>& toArray() const { return *std::get<ArrayPtr>(v_); }
    // The packet, moved out when no other value shares it (this one is then null), copied
    // otherwise: a large answer can go into its dataset without a second copy of its cells.
    data::DataPacket takePacket();

    friend bool operator==(const Value& a, const Value& b);

private:
    // Not const inside, so that takePacket can move from a packet no one else sees; every
    // accessor hands it out const.
    using PacketPtr = std::shared_ptr<data::DataPacket>;
    using ArrayPtr = std::shared_ptr<const QList<Value>>;
    std::variant<std::monostate, QString, QDateTime, double, bool, qint64, PacketPtr, ArrayPtr> v_;
};

// Portuguese name of a value type, for messages ("texto", "pacote de dados"...).
QString typeName(ValueType type);
// A short rendering for logs and messages; packets show their size, not their rows.
QString describe(const Value& value);

// The argument kinds of the method table: S, D, F, B, I and V (a packet, an array or any value).
enum class ArgKind : quint8 {
    String = 1,
    DateTime = 2,
    Float = 3,
    Boolean = 4,
    Integer = 5,
    Variant = 6
};

// Whether a value may travel as an argument of the kind. A null fits D and V: a date the user left
// empty and a dataset without changes both travel as null.
bool fits(ArgKind kind, const Value& value);
QChar kindLetter(ArgKind kind);

struct Arg {
    ArgKind kind = ArgKind::Variant;
    bool byRef = false;
    Value value;

    friend bool operator==(const Arg&, const Arg&) = default;
};

} // namespace nfe::rpc
