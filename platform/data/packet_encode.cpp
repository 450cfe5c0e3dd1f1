// Writes a DataPacket in the layout of docs/protocol.md, refusing a packet whose rows do not fit
// its fields: the peer's decoder would refuse it anyway, and here the fault is still in reach.

#include "platform/data/packet.h"
#include "platform/data/packet_format.h"

#include <QStringEncoder>
#include <algorithm>
#include <cbor.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace nfe::data {

namespace {

using namespace packet_format;

// CBOR items written by libcbor's encoders straight into the packet's bytes: the output grows by
// doubling and is cut to size at the end, so an item costs no call through a device.
class CborOut {
public:
    // Starts with 4096 bytes of room so a small packet never grows; used_ counts the bytes
    // actually written, and finish() must run last to cut off the unused tail.
    explicit CborOut(QByteArray* out) : out_(out) { out_->resize(4096); }
    void finish() { out_->truncate(used_); }

    void startArray(quint64 items) { put(cbor_encode_array_start, items); }
    void append(quint64 value) { put(cbor_encode_uint, value); }
    // Worked: -5 is written as negint 4, and the qint64 minimum gives -1 - min = max, so the
    // subtraction cannot overflow.
    void append(qint64 value) {
        // CBOR stores a negative integer as -1 - n.
        if (value >= 0)
            put(cbor_encode_uint, quint64(value));
        else
            put(cbor_encode_negint, quint64(-1 - value));
    }
    void append(double value) { put(cbor_encode_double, value); }
    void append(bool value) { put(cbor_encode_bool, value); }
    // Null is a single head byte, so one byte of room is enough.
    void appendNull() {
        room(1);
        used_ += qsizetype(cbor_encode_null(at(), 1));
    }
    void appendTag(quint64 tag) { put(cbor_encode_tag, tag); }
    // The head and the payload are reserved together so the memcpy cannot run past the buffer; the
    // bytes are copied as given, so they must already be UTF-8.
    void appendText(const char* utf8, qsizetype size) {
        room(maxHead + size);
        used_ += qsizetype(cbor_encode_string_start(size_t(size), at(), maxHead));
        std::memcpy(at(), utf8, size_t(size));
        used_ += size;
    }

private:
    static constexpr qsizetype maxHead = 9; // a head byte and an 8-byte argument

    // Every fixed-size item goes through here: room for the largest head, then the libcbor encoder
    // writes at the current end and returns how many bytes it used. type_identity_t keeps the
    // second argument out of deduction, so Value comes from the encoder alone and a caller's
    // argument converts to it.
    template <class Value>
    void put(size_t (*encode)(Value, unsigned char*, size_t), std::type_identity_t<Value> v) {
        room(maxHead);
        used_ += qsizetype(encode(v, at(), maxHead));
    }
    unsigned char* at() { return reinterpret_cast<unsigned char*>(out_->data()) + used_; }
    // Grows to double the size, or to exactly what is needed if that is more: with 4096 bytes,
    // 4000 used and a 6000-byte string, room(6009) needs 10009, which beats 8192.
    void room(qsizetype bytes) {
        if (used_ + bytes > out_->size())
            out_->resize(std::max(out_->size() * 2, used_ + bytes));
    }

    QByteArray* out_;
    qsizetype used_ = 0;
};

// Turns one DataPacket into CBOR while tracking the row, field and side being written, so that
// every refusal can say where it happened.
class PacketWriter {
public:
    explicit PacketWriter(QByteArray* out) : cbor_(out) {}

    // Checks and writes in one pass: each row is validated just before it is written, so a refusal
    // throws PacketError partway through the output, and encodePacket then returns nothing.
    void write(const DataPacket& packet) {
        // Kept as a pointer so writeValue and fail can reach the field list; it points into the
        // packet and is valid only during this call.
        fields_ = &packet.fields;
        cbor_.startArray(topLevelItems);
        cbor_.appendText(magic.data(), magic.size());
        cbor_.append(version);
        writeFields();
        cbor_.startArray(quint64(packet.rows.size()));
        for (const PacketRow& row : packet.rows)
            writeRow(row);
        cbor_.finish();
    }

private:
    // The row counts from 1 in the message though row_ counts from 0, and the field part appears
    // only while writeValues runs, marked when it is the original side of a Modified row.
    [[noreturn]] void fail(const QString& why) const {
        QString where;
        if (row_ >= 0)
            where += QStringLiteral("linha %1, ").arg(row_ + 1);
        if (field_ >= 0)
            where += QStringLiteral("campo %1%2: ")
                         .arg(fields_->at(field_).name,
                              original_ ? QStringLiteral(" (original)") : QString());
        throw PacketError(QStringLiteral("pacote inválido: %1%2").arg(where, why).toStdString());
    }

    // The whole field list is checked before any field is written, because the row and value
    // checks below rely on its kinds and sizes.
    void writeFields() {
        if (const QString problem = fieldsProblem(*fields_); !problem.isEmpty())
            fail(problem);
        cbor_.startArray(quint64(fields_->size()));
        for (const FieldDesc& field : *fields_) {
            // Each field is an array of exactly three items; fieldsProblem has refused negative
            // sizes, so the unsigned cast keeps the size's value.
            cbor_.startArray(fieldDescItems);
            appendText(field.name);
            cbor_.append(quint64(field.kind));
            cbor_.append(quint64(field.size));
        }
    }

    void writeRow(const PacketRow& row) {
        // Incremented first so a failure anywhere in this row names it.
        ++row_;
        const qsizetype n = fields_->size();
        const bool modified = row.state == RowState::Modified;
        // All counts are checked before the row's array is opened, since its declared length
        // promises exactly this many items.
        if (quint64(row.state) > maxState)
            fail(QStringLiteral("estado de linha desconhecido %1").arg(int(row.state)));
        if (row.values.size() != n)
            fail(QStringLiteral("%1 valores para %2 campos").arg(row.values.size()).arg(n));
        // Only a Modified row carries originals, one per field; a row in any other state must
        // carry none.
        if (row.original.size() != (modified ? n : 0))
            fail(modified
                     ? QStringLiteral("%1 valores originais para %2 campos")
                           .arg(row.original.size())
                           .arg(n)
                     : QStringLiteral("valores originais numa linha %1").arg(stateName(row.state)));
        // Worked: with 3 fields a Modified row is an array of 7 items (state, 3 values, 3
        // originals) and any other row one of 4. Each value is one CBOR item, a tagged date-time
        // included, so the count holds.
        cbor_.startArray(quint64(modified ? 1 + 2 * n : 1 + n));
        cbor_.append(quint64(row.state));
        writeValues(row.values, false);
        if (modified)
            writeValues(row.original, true);
    }

    // field_ is both the loop index and the place fail reports; resetting it to -1 afterwards
    // keeps a later row-level failure from naming a stale field.
    void writeValues(const QList<QVariant>& values, bool original) {
        original_ = original;
        for (field_ = 0; field_ < values.size(); ++field_)
            writeValue(fields_->at(field_), values.at(field_));
        field_ = -1;
    }

    // An invalid QVariant travels as null whatever the field's kind; any other value must carry a
    // type the kind's writer accepts.
    void writeValue(const FieldDesc& field, const QVariant& value) {
        if (!value.isValid()) {
            cbor_.appendNull();
            return;
        }
        switch (field.kind) {
        case FieldKind::String:
            return writeString(field, value);
        case FieldKind::Float:
            return writeFloat(value);
        case FieldKind::Integer:
            return writeInteger(value);
        // Boolean takes only a real bool: an integer 0 or the text "false" is refused rather than
        // converted.
        case FieldKind::Boolean:
            if (value.typeId() != QMetaType::Bool)
                wrongType(field, value);
            return cbor_.append(value.toBool());
        case FieldKind::DateTime:
            return writeDateTime(field, value);
        }
        fail(QStringLiteral("tipo de campo desconhecido %1").arg(int(field.kind)));
    }

    void writeString(const FieldDesc& field, const QVariant& value) {
        if (value.typeId() != QMetaType::QString)
            wrongType(field, value);
        // Reads the QString inside the variant in place; the type check above makes the cast
        // valid.
        const QString& text = *static_cast<const QString*>(value.constData());
        // Size counts characters, not UTF-16 units or UTF-8 bytes: ten emoji fit a size-10 field
        // though they are 20 units and 40 bytes.
        if (!fitsSize(text, field.size))
            fail(QStringLiteral("texto de %1 caracteres excede o tamanho %2")
                     .arg(characterCount(text))
                     .arg(field.size));
        appendText(text);
    }

    // The writer would convert each text to a new UTF-8 array; one reused buffer saves an
    // allocation per string, and strings are most of a packet.
    void appendText(QStringView text) {
        // requiredSpace gives an upper bound on the UTF-8 bytes for this many UTF-16 units, so the
        // encoder writes straight into the buffer and returns where it stopped; only the bytes up
        // to end are copied out.
        utf8Buffer_.resize(utf8_.requiredSpace(text.size()));
        char* end = utf8_.appendToBuffer(utf8Buffer_.data(), text);
        // A lone surrogate would arrive as a replacement character: the text would change.
        if (utf8_.hasError())
            fail(QStringLiteral("texto com caractere UTF-16 inválido"));
        cbor_.appendText(utf8Buffer_.constData(), end - utf8Buffer_.constData());
    }

    // Accepts double, float and the two signed integer types, and always writes an 8-byte double.
    void writeFloat(const QVariant& value) {
        double number = 0;
        switch (value.typeId()) {
        case QMetaType::Double:
            number = *static_cast<const double*>(value.constData());
            break;
        case QMetaType::Float:
            number = *static_cast<const float*>(value.constData());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            number = double(value.toLongLong());
            break;
        default:
            // wrongType never returns, so number is never used unset.
            wrongType(fields_->at(field_), value);
        }
        // NaN and infinity have no place in quantities and amounts, and NaN breaks comparisons.
        if (!std::isfinite(number))
            fail(QStringLiteral("número não finito %1").arg(number));
        cbor_.append(number);
    }

    // Every accepted type ends as a qint64, which append writes as an unsigned or a negative CBOR
    // integer by its sign.
    void writeInteger(const QVariant& value) {
        switch (value.typeId()) {
        case QMetaType::LongLong:
            return cbor_.append(*static_cast<const qint64*>(value.constData()));
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::Long:
            return cbor_.append(value.toLongLong());
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // The decoder reads integers only up to the qint64 maximum, so anything above it, 2^63
            // for one, is refused here instead.
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                fail(QStringLiteral("inteiro %1 acima do limite de 64 bits")
                         .arg(value.toULongLong()));
            return cbor_.append(value.toLongLong());
        default:
            wrongType(fields_->at(field_), value);
        }
    }

    // Only a QDateTime is accepted; a valid one becomes a tag followed by a millisecond count,
    // which CBOR counts as one item.
    void writeDateTime(const FieldDesc& field, const QVariant& value) {
        if (value.typeId() != QMetaType::QDateTime)
            wrongType(field, value);
        const QDateTime& dateTime = *static_cast<const QDateTime*>(value.constData());
        // An invalid QDateTime is how an empty date often reaches us: it travels as null.
        if (!dateTime.isValid())
            return cbor_.appendNull();
        const auto encoded = encodeDateTime(dateTime);
        if (!encoded)
            fail(QStringLiteral("data %1 fora dos anos 1 a 9999")
                     .arg(dateTime.toString(Qt::ISODateWithMs)));
        cbor_.appendTag(encoded->tag);
        cbor_.append(encoded->ms);
    }

    [[noreturn]] void wrongType(const FieldDesc& field, const QVariant& value) const {
        fail(QStringLiteral("valor do tipo %1 num campo %2")
                 .arg(QString::fromLatin1(value.typeName()), kindName(field.kind)));
    }

    CborOut cbor_;
    // Stateless, so no partial character is carried from one text into the next.
    QStringEncoder utf8_{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray utf8Buffer_;
    const QList<FieldDesc>* fields_ = nullptr;
    // -1 until the first row, then the 0-based index of the row being written.
    qsizetype row_ = -1;
    // Index into fields_ of the value being written, -1 outside writeValues.
    qsizetype field_ = -1;
    // Which side of a Modified row writeValues is on, for fail's message.
    bool original_ = false;
};

} // namespace

// The writer lives only for this call; on an invalid packet PacketError propagates and the
// half-written array is discarded with it.
QByteArray encodePacket(const DataPacket& packet) {
    QByteArray out;
    PacketWriter(&out).write(packet);
    return out;
}

} // namespace nfe::data
