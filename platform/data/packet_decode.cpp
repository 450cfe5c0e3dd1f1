// Reads a packet in the layout of docs/protocol.md, refusing anything that strays from it.

#include "platform/data/packet.h"
#include "platform/data/packet_format.h"
#include "platform/data/packet_reader.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace nfe::data {

namespace {

using namespace packet_format;

// Reads one packet front to back through a PacketReader: parse checks the header, then readFields,
// then readRows, and the per-column text cache and the local date-time cache live only for that
// one parse.
class PacketParser {
public:
    // The limits are held by reference, so they must outlive the parser; decodePacket builds and
    // uses the parser within one call.
    PacketParser(QByteArrayView bytes, const PacketLimits& limits)
        : in_(bytes, limits), limits_(limits) {}

    DataPacket parse() {
        const qsizetype items = in_.enterArray(QStringLiteral("lista do pacote"));
        // The top-level list must have exactly topLevelItems entries before anything inside it is
        // read.
        if (quint64(items) != topLevelItems)
            in_.fail(QStringLiteral("o pacote tem %1 itens, esperados %2")
                         .arg(items)
                         .arg(topLevelItems));
        // The type is checked before readText so a packet of another shape gets the missing-marker
        // message; the marker itself is read with a limit of 64.
        if (in_.type() != QCborStreamReader::TextString)
            in_.fail(QStringLiteral("não é um pacote de dados (falta a marca %1)").arg(magic));
        if (in_.readText(QStringLiteral("marca"), 64, false) != magic)
            in_.fail(QStringLiteral("não é um pacote de dados (marca diferente de %1)").arg(magic));
        // Read with no upper bound so that any unsupported version is reported by its own number.
        const quint64 packetVersion =
            in_.readUnsigned(QStringLiteral("versão"), std::numeric_limits<quint64>::max());
        if (packetVersion != version)
            in_.fail(QStringLiteral("versão %1 não suportada (esta lê a versão %2)")
                         .arg(packetVersion)
                         .arg(version));
        DataPacket packet;
        readFields(packet.fields);
        in_.setFields(&packet.fields);
        // One cache slot per column, sized before any row is read so readString can index by
        // column.
        lastText_.resize(size_t(packet.fields.size()));
        readRows(packet);
        in_.leaveArray();
        // Bytes left after the top-level list are refused as well.
        in_.expectEnd();
        return packet;
    }

private:
    void readFields(QList<FieldDesc>& fields) {
        // A descriptor takes at least 4 bytes: its list header, a name, a kind and a size.
        const qsizetype count = in_.enterArray(QStringLiteral("lista de campos"), 4);
        // The count is checked against the limit before reserve, so a large header cannot force a
        // large allocation.
        if (count > limits_.maxFields)
            in_.tooLarge(QStringLiteral("%1 campos (limite %2)").arg(count).arg(limits_.maxFields));
        fields.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            if (in_.enterArray(QStringLiteral("descrição de campo")) != qsizetype(fieldDescItems))
                in_.fail(
                    QStringLiteral("descrição do campo %1 sem os %2 itens nome, tipo e tamanho")
                        .arg(i + 1)
                        .arg(fieldDescItems));
            FieldDesc field;
            field.name = in_.readText(QStringLiteral("nome de campo"));
            // The kind is read unbounded and range-checked here so an unknown kind gets its own
            // message; the enum cast comes only after the check.
            const quint64 kind = in_.readUnsigned(QStringLiteral("tipo do campo"),
                                                  std::numeric_limits<quint64>::max());
            if (kind < 1 || kind > maxKind)
                in_.fail(QStringLiteral("tipo de campo desconhecido %1").arg(kind));
            field.kind = FieldKind(kind);
            // Capped at the largest int so the cast to int cannot overflow.
            field.size = int(in_.readUnsigned(QStringLiteral("tamanho do campo"),
                                              quint64(std::numeric_limits<int>::max())));
            in_.leaveArray();
            fields.append(std::move(field));
        }
        in_.leaveArray();
        // Checked once all descriptors are read, since the problem may involve more than one of
        // them.
        if (const QString problem = fieldsProblem(fields); !problem.isEmpty())
            in_.fail(problem);
    }

    void readRows(DataPacket& packet) {
        // A row takes at least 2 bytes: its list header and its state.
        const qsizetype count = in_.enterArray(QStringLiteral("lista de linhas"), 2);
        if (count > limits_.maxRows)
            in_.tooLarge(QStringLiteral("%1 linhas (limite %2)").arg(count).arg(limits_.maxRows));
        packet.rows.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            in_.setRow(i);
            packet.rows.append(readRow(packet.fields));
        }
        in_.setRow(-1);
        in_.leaveArray();
    }

    PacketRow readRow(const QList<FieldDesc>& fields) {
        const qsizetype n = fields.size();
        const qsizetype items = in_.enterArray(QStringLiteral("linha"));
        if (items == 0)
            in_.fail(QStringLiteral("linha vazia, sem estado"));
        PacketRow row;
        const quint64 state = in_.readUnsigned(QStringLiteral("estado da linha"),
                                               std::numeric_limits<quint64>::max());
        if (state > maxState)
            in_.fail(QStringLiteral("estado de linha desconhecido %1").arg(state));
        row.state = RowState(state);
        const bool modified = row.state == RowState::Modified;
        // With 3 fields, a Modified row must have 1 + 2 * 3 = 7 items and any other row 1 + 3 = 4.
        // When there are no fields both shapes are 1 item, so the two specific messages are
        // skipped.
        if (items != (modified ? 1 + 2 * n : 1 + n)) {
            if (n > 0 && !modified && items == 1 + 2 * n)
                in_.fail(
                    QStringLiteral("valores originais numa linha %1").arg(stateName(row.state)));
            if (n > 0 && modified && items == 1 + n)
                in_.fail(QStringLiteral("linha alterada sem os valores originais"));
            in_.fail(QStringLiteral("linha %1 com %2 itens para %3 campos")
                         .arg(stateName(row.state))
                         .arg(items)
                         .arg(n));
        }
        // Current values come first; a Modified row's original values follow them in the same
        // list.
        row.values = readValues(fields, false);
        if (modified)
            row.original = readValues(fields, true);
        in_.leaveArray();
        return row;
    }

    QList<QVariant> readValues(const QList<FieldDesc>& fields, bool original) {
        QList<QVariant> values(fields.size());
        // The list is sized to the field count up front, so every slot exists before it is
        // written.
        QVariant* out = values.data(); // written in place: no per-append capacity check
        for (qsizetype i = 0; i < fields.size(); ++i) {
            in_.setField(i, original);
            out[i] = readValue(fields.at(i), i);
        }
        in_.setField(-1, false);
        return values;
    }

    QVariant readValue(const FieldDesc& field, qsizetype column) {
        // Null is accepted in a cell of any kind.
        if (in_.atNull()) {
            in_.skipNull();
            return {};
        }
        // Kinds were range-checked in readFields, so the index stays within 1 to 5; entry 0 is
        // never used.
        const QString& expected = expectedNames_[int(field.kind)];
        switch (field.kind) {
        case FieldKind::String:
            return readString(field, column, expected);
        case FieldKind::Float:
            return readFloat(expected);
        case FieldKind::Integer:
            return in_.readInteger(expected);
        case FieldKind::Boolean:
            return in_.readBool(expected);
        case FieldKind::DateTime:
            return readDateTime(expected);
        }
        Q_UNREACHABLE();
    }

    // A column's texts repeat from row to row (a branch, a status, a supplier's name): a text
    // whose bytes equal the column's last one shares its string, already checked and converted,
    // which also keeps a large list small.
    QVariant readString(const FieldDesc& field, qsizetype column, const QString& expected) {
        // A character takes at most 4 UTF-8 bytes: longer text cannot fit and is not read.
        const QByteArrayView utf8 =
            in_.readUtf8(expected, field.size > 0 ? 4 * qsizetype(field.size) : -1);
        // The byte limit only bounds the read; with a size of 10, up to 40 bytes are read and the
        // character count is checked after conversion.
        LastText& last = lastText_[size_t(column)];
        // Compared by bytes, so a repeat skips both UTF-8 conversion and the size check.
        if (last.known && utf8 == last.utf8)
            return last.text;
        QString text = in_.toText(utf8);
        if (!fitsSize(text, field.size))
            in_.fail(QStringLiteral("texto de %1 caracteres excede o tamanho %2")
                         .arg(characterCount(text))
                         .arg(field.size));
        // The cache is replaced only once the text has passed its size check.
        last = {true, utf8, std::move(text)};
        return last.text;
    }

    QVariant readFloat(const QString& expected) {
        const double value = in_.readFloat(expected);
        // NaN and infinities are refused, matching what the field conversions accept.
        if (!std::isfinite(value))
            in_.fail(QStringLiteral("número não finito %1").arg(value));
        return value;
    }

    QVariant readDateTime(const QString& expected) {
        const quint64 tag = in_.readTag(expected);
        if (tag != utcDateTimeTag && tag != localDateTimeTag)
            in_.fail(QStringLiteral("etiqueta %1 desconhecida para data e hora").arg(tag));
        const qint64 ms = in_.readInteger(QStringLiteral("milissegundos da data e hora"));
        // The range is checked before any conversion is attempted.
        if (ms < minDateTimeMs || ms > maxDateTimeMs)
            in_.fail(QStringLiteral("data e hora %1 ms fora dos anos 1 a 9999").arg(ms));
        return tag == localDateTimeTag ? localDateTime(ms) : decodeDateTime(tag, ms);
    }

    // A local date-time costs a time zone lookup in the C library, one of the slowest steps of a
    // decode; the rows of a packet share few distinct dates (an invoice's items share its dates),
    // so recent ones are kept.
    QDateTime localDateTime(qint64 ms) {
        // The quint64 cast keeps the slot index non-negative for dates before 1970; two times that
        // share a slot simply replace each other.
        LocalDateTime& slot = recentLocal_[quint64(ms ^ (ms >> 24)) % std::size(recentLocal_)];
        // An invalid value marks a slot never filled; a filled slot is reused only for the exact
        // same millisecond count.
        if (!slot.value.isValid() || slot.ms != ms)
            slot = {ms, decodeDateTime(localDateTimeTag, ms)};
        return slot.value;
    }

    struct LastText {
        bool known = false;
        // A view into the caller's bytes, not a copy; it stays valid only while the input buffer
        // does.
        QByteArrayView utf8; // in the input, which outlives the parse
        QString text;
    };
    std::vector<LastText> lastText_;

    struct LocalDateTime {
        qint64 ms = 0;
        QDateTime value;
    };
    // Fixed at 64 slots, indexed by the hash in localDateTime.
    LocalDateTime recentLocal_[64];

    PacketReader in_;
    const PacketLimits& limits_;
    // What a cell of each kind should have been, built once rather than per cell.
    const QString expectedNames_[6] = {
        {},
        QStringLiteral("texto ou nulo"),
        QStringLiteral("número decimal ou nulo"),
        QStringLiteral("inteiro ou nulo"),
        QStringLiteral("lógico ou nulo"),
        QStringLiteral("data e hora ou nulo"),
    };
};

} // namespace

DataPacket decodePacket(QByteArrayView bytes, const PacketLimits& limits) {
    // A fresh parser per call, so neither cache carries over between packets.
    return PacketParser(bytes, limits).parse();
}

} // namespace nfe::data
