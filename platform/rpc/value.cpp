/*
 * Provides Value's packet extraction and equality, and the text helpers used in wire errors and
 * logs: type and kind names, a short rendering, and the rule of which value types fit each
 * argument kind.
 */
#include "platform/rpc/value.h"

namespace nfe::rpc {

data::DataPacket Value::takePacket() {
    // Precondition: the value holds a packet; otherwise std::get throws bad_variant_access.
    PacketPtr& packet = std::get<PacketPtr>(v_);
    // Another Value still shares the packet, so moving would empty it under that holder; a copy is
    // returned and this value keeps its packet.
    if (packet.use_count() != 1)
        return *packet;
    data::DataPacket taken = std::move(*packet);
    // Resetting to null leaves nothing pointing at the moved-from packet; a later toPacket on this
    // value throws from std::get instead of reading an emptied packet.
    v_ = std::monostate();
    return taken;
}

bool operator==(const Value& a, const Value& b) {
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case ValueType::Null:
        return true;
    case ValueType::String:
        return a.toString() == b.toString();
    case ValueType::DateTime:
        return a.toDateTime() == b.toDateTime();
    case ValueType::Float:
        // Plain double comparison: a NaN never equals itself, though the wire refuses non-finite
        // numbers.
        return a.toDouble() == b.toDouble();
    case ValueType::Boolean:
        return a.toBool() == b.toBool();
    case ValueType::Integer:
        return a.toInteger() == b.toInteger();
    case ValueType::Packet:
        // Packets and arrays compare by content, not by shared pointer, so two separately decoded
        // answers can be equal.
        return a.toPacket() == b.toPacket();
    case ValueType::Array:
        return a.toArray() == b.toArray();
    }
    return false;
}

QString typeName(ValueType type) {
    switch (type) {
    case ValueType::Null:
        return QStringLiteral("nulo");
    case ValueType::String:
        return QStringLiteral("texto");
    case ValueType::DateTime:
        return QStringLiteral("data-hora");
    case ValueType::Float:
        return QStringLiteral("número real");
    case ValueType::Boolean:
        return QStringLiteral("lógico");
    case ValueType::Integer:
        return QStringLiteral("inteiro");
    case ValueType::Packet:
        return QStringLiteral("pacote de dados");
    case ValueType::Array:
        return QStringLiteral("vetor");
    }
    return {};
}

QString describe(const Value& value) {
    switch (value.type()) {
    case ValueType::Null:
        return QStringLiteral("nulo");
    case ValueType::String:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case ValueType::DateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case ValueType::Float:
        // 17 significant digits, so the rendered double reads back as the same value.
        return QString::number(value.toDouble(), 'g', 17);
    case ValueType::Boolean:
        return value.toBool() ? QStringLiteral("verdadeiro") : QStringLiteral("falso");
    case ValueType::Integer:
        return QString::number(value.toInteger());
    case ValueType::Packet:
        return QStringLiteral("pacote(%1 campos, %2 linhas)")
            .arg(value.toPacket().fields.size())
            .arg(value.toPacket().rows.size());
    case ValueType::Array: {
        QStringList parts;
        for (const Value& v : value.toArray())
            parts << describe(v);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    }
    return {};
}

bool fits(ArgKind kind, const Value& value) {
    const ValueType t = value.type();
    switch (kind) {
    case ArgKind::String:
        return t == ValueType::String;
    case ArgKind::DateTime:
        // A null fits D so an empty date editor can travel; V accepts anything, null and packets
        // included.
        return t == ValueType::DateTime || t == ValueType::Null;
    case ArgKind::Float:
        return t == ValueType::Float;
    case ArgKind::Boolean:
        return t == ValueType::Boolean;
    case ArgKind::Integer:
        return t == ValueType::Integer;
    case ArgKind::Variant:
        return true;
    }
    // Reached only for an ArgKind value outside the declared enumerators.
    return false;
}

QChar kindLetter(ArgKind kind) {
    switch (kind) {
    case ArgKind::String:
        return QLatin1Char('S');
    case ArgKind::DateTime:
        return QLatin1Char('D');
    case ArgKind::Float:
        return QLatin1Char('F');
    case ArgKind::Boolean:
        return QLatin1Char('B');
    case ArgKind::Integer:
        return QLatin1Char('I');
    case ArgKind::Variant:
        return QLatin1Char('V');
    }
    return QLatin1Char('?');
}

} // namespace nfe::rpc
