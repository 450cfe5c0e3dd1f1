/*
 * Walks a CBOR byte buffer one item at a time without building a tree. head() decodes the item at
 * pos_ with libcbor's streaming decoder, whose callbacks fill a Head, and caches it by position;
 * each read method checks the type and limits, then advance() moves past the item and counts it
 * off the innermost open array in levels_. enterArray and leaveArray bracket definite arrays, and
 * leaveArray demands that every declared item was read. A failure goes to the optional failure
 * callback and then throws PacketError. Texts and bytes come back as views into the input, which
 * must outlive them.
 */
#include "platform/data/packet_reader.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cbor.h>
#include <cstring>
#include <limits>
#include <optional>

namespace nfe::data {

namespace {

using Head = PacketReader::Head;
using Type = QCborStreamReader::Type;

constexpr quint64 simpleFalse = 20, simpleTrue = 21, simpleNull = 22, simpleUndefined = 23;

// libcbor reports each item through one of these callbacks; they note what it was in the Head.
Head& headOf(void* context) {
    // The context is the Head passed to cbor_stream_decode; each callback records one item in it.
    return *static_cast<Head*>(context);
}
// All unsigned widths collapse into one 64-bit value.
void onUnsigned(void* c, uint64_t v) {
    headOf(c).type = Type::UnsignedInteger;
    headOf(c).value = v;
}
void onUnsigned8(void* c, uint8_t v) {
    onUnsigned(c, v);
}
void onUnsigned16(void* c, uint16_t v) {
    onUnsigned(c, v);
}
void onUnsigned32(void* c, uint32_t v) {
    onUnsigned(c, v);
}
// Stores n as encoded; the item's value is -1 - n, which readInteger applies.
void onNegative(void* c, uint64_t n) {
    headOf(c).type = Type::NegativeInteger;
    headOf(c).value = n;
}
void onNegative8(void* c, uint8_t n) {
    onNegative(c, n);
}
void onNegative16(void* c, uint16_t n) {
    onNegative(c, n);
}
void onNegative32(void* c, uint32_t n) {
    onNegative(c, n);
}
void onText(void* c, cbor_data data, size_t length) {
    headOf(c).type = Type::TextString;
    headOf(c).data = reinterpret_cast<const char*>(data);
    headOf(c).value = length;
}
// Shares onText's recording, then corrects the type.
void onBytes(void* c, cbor_data data, size_t length) {
    onText(c, data, length);
    headOf(c).type = Type::ByteString;
}
// An indefinite head sets only the flag; value stays zero, and the callers refuse such items.
void onIndefiniteText(void* c) {
    headOf(c).type = Type::TextString;
    headOf(c).indefinite = true;
}
void onIndefiniteBytes(void* c) {
    headOf(c).type = Type::ByteString;
    headOf(c).indefinite = true;
}
void onArray(void* c, size_t count) {
    headOf(c).type = Type::Array;
    headOf(c).value = count;
}
void onIndefiniteArray(void* c) {
    headOf(c).type = Type::Array;
    headOf(c).indefinite = true;
}
void onMap(void* c, size_t count) {
    headOf(c).type = Type::Map;
    headOf(c).value = count;
}
void onIndefiniteMap(void* c) {
    headOf(c).type = Type::Map;
    headOf(c).indefinite = true;
}
void onTag(void* c, uint64_t tag) {
    headOf(c).type = Type::Tag;
    headOf(c).value = tag;
}
void onHalf(void* c, float v) {
    headOf(c).type = Type::Float16;
    headOf(c).number = double(v);
}
void onFloat(void* c, float v) {
    headOf(c).type = Type::Float;
    headOf(c).number = double(v);
}
void onDouble(void* c, double v) {
    headOf(c).type = Type::Double;
    headOf(c).number = v;
}
// Bool, null and undefined are kept as their CBOR simple-value numbers, 20 to 23.
void onSimple(void* c, quint64 simple) {
    headOf(c).type = Type::SimpleType;
    headOf(c).value = simple;
}
void onBool(void* c, bool v) {
    onSimple(c, v ? simpleTrue : simpleFalse);
}
void onNull(void* c) {
    onSimple(c, simpleNull);
}
void onUndefined(void* c) {
    onSimple(c, simpleUndefined);
}
// Flags a break so head() can refuse it; every array read here is definite, so a break is always
// out of place.
void onBreak(void* c) {
    headOf(c).isBreak = true;
}

constexpr cbor_callbacks kCallbacks = {
    .uint8 = onUnsigned8,
    .uint16 = onUnsigned16,
    .uint32 = onUnsigned32,
    .uint64 = onUnsigned,
    .negint64 = onNegative,
    .negint32 = onNegative32,
    .negint16 = onNegative16,
    .negint8 = onNegative8,
    .byte_string_start = onIndefiniteBytes,
    .byte_string = onBytes,
    .string = onText,
    .string_start = onIndefiniteText,
    .indef_array_start = onIndefiniteArray,
    .array_start = onArray,
    .indef_map_start = onIndefiniteMap,
    .map_start = onMap,
    .tag = onTag,
    .float2 = onHalf,
    .float4 = onFloat,
    .float8 = onDouble,
    .undefined = onUndefined,
    .null = onNull,
    .boolean = onBool,
    .indef_break = onBreak,
};

// The declared length of a definite string whose bytes run past the input: libcbor reads a
// string only whole, so its head is read again as an unsigned integer of the same width.
std::optional<quint64> truncatedStringLength(const char* data, qsizetype size) {
    // Major type 2 is a byte string and 3 a text string; additional value 31 marks an indefinite
    // one, which has no declared length.
    const auto major = quint8(data[0]) >> 5;
    if ((major != 2 && major != 3) || (quint8(data[0]) & 0x1f) == 31)
        return std::nullopt;
    std::array<unsigned char, 9> asInteger{};
    const size_t n = size_t(std::min<qsizetype>(size, qsizetype(asInteger.size())));
    std::memcpy(asInteger.data(), data, n);
    // Clearing the major-type bits turns the head into an unsigned integer (major type 0) with the
    // same width: 0x79 0x01 0x00, a text of 256 bytes, becomes 0x19 0x01 0x00, the integer 256.
    asInteger[0] &= 0x1f;
    Head length;
    const cbor_decoder_result r = cbor_stream_decode(asInteger.data(), n, &kCallbacks, &length);
    // If even the length bytes are cut off, the decoder needs more data and there is no length to
    // report.
    if (r.status != CBOR_DECODER_FINISHED || length.type != Type::UnsignedInteger)
        return std::nullopt;
    return length.value;
}

QString describe(QCborError error) {
    switch (error.c) {
    case QCborError::NoError:
        // Reaches here from head() when the open list's declared count is already used up, since
        // that Head carries no error of its own.
        return QStringLiteral("a lista acaba antes do esperado");
    case QCborError::EndOfFile:
        return QStringLiteral("os dados terminam antes do fim do pacote");
    case QCborError::InvalidUtf8String:
        return QStringLiteral("texto com UTF-8 inválido");
    case QCborError::UnexpectedBreak:
        return QStringLiteral("marca de fim fora de lugar");
    case QCborError::IllegalType:
    case QCborError::IllegalNumber:
    case QCborError::IllegalSimpleType:
    case QCborError::UnknownType:
        return QStringLiteral("byte de cabeçalho CBOR inválido");
    default:
        return QStringLiteral("CBOR inválido (%1)").arg(error.toString());
    }
}

} // namespace

PacketReader::PacketReader(QByteArrayView bytes, const PacketLimits& limits, Failure failure)
    : data_(bytes.data()), size_(bytes.size()), limits_(limits), failure_(std::move(failure)) {
    // Checked before any reading, on the whole input.
    if (size_ > limits_.maxBytes)
        tooLarge(QStringLiteral("%1 bytes (limite %2)").arg(size_).arg(limits_.maxBytes));
}

const PacketReader::Head& PacketReader::head() {
    // Repeated calls at one position reuse the decoded head, which the read methods rely on when
    // they look at head_ after type() or expect().
    if (headPos_ == pos_)
        return head_;
    head_ = Head{};
    headPos_ = pos_;
    if (!levels_.empty() && levels_.back() == 0)
        return head_; // the list's items are all read: nothing more belongs to it
    if (pos_ >= size_) {
        head_.error = QCborError{QCborError::EndOfFile};
        return head_;
    }
    const cbor_decoder_result r = cbor_stream_decode(reinterpret_cast<cbor_data>(data_ + pos_),
                                                     size_t(size_ - pos_), &kCallbacks, &head_);
    // FINISHED with a break must be tested first, since the break also decodes cleanly.
    if (r.status == CBOR_DECODER_FINISHED && head_.isBreak) {
        head_.type = Type::Invalid;
        head_.error = QCborError{QCborError::UnexpectedBreak};
    } else if (r.status == CBOR_DECODER_FINISHED) {
        // For a string, libcbor has read the whole payload, so bytes covers head and payload and
        // advance() skips both.
        head_.bytes = qsizetype(r.read);
    } else if (r.status == CBOR_DECODER_NEDATA) {
        head_ = Head{};
        head_.error = QCborError{QCborError::EndOfFile};
        // A string longer than the input is refused by its declared length, which says more.
        if (const auto length = truncatedStringLength(data_ + pos_, size_ - pos_)) {
            // The Head stays a string with its declared length but no data, so expect() passes and
            // declaredLength then reports that length against the bytes remaining.
            head_.type = (quint8(data_[pos_]) >> 5) == 3 ? Type::TextString : Type::ByteString;
            head_.value = *length;
        }
    } else {
        head_ = Head{};
        head_.error = QCborError{QCborError::IllegalType};
    }
    return head_;
}

QString PacketReader::where() const {
    QStringList place;
    if (row_ >= 0)
        place << QStringLiteral("linha %1").arg(row_ + 1);
    // The bound check keeps a stale or out-of-range field_ from indexing past the list.
    if (field_ >= 0 && fields_ && field_ < fields_->size())
        place << QStringLiteral("campo %1%2")
                     .arg(fields_->at(field_).name,
                          original_ ? QStringLiteral(" (original)") : QString());
    return place.isEmpty() ? QString() : place.join(QLatin1String(", ")) + QLatin1String(": ");
}

void PacketReader::fail(const QString& why) const {
    // The callback gets the message without the leading label; the thrown text carries it.
    if (failure_)
        failure_(QStringLiteral("%1%2 (byte %3)").arg(where(), why).arg(pos_));
    throw PacketError(QStringLiteral("pacote corrompido: %1%2 (byte %3)")
                          .arg(where(), why)
                          .arg(pos_)
                          .toStdString());
}

void PacketReader::tooLarge(const QString& why) const {
    if (failure_)
        failure_(where() + why);
    throw PacketError(QStringLiteral("pacote grande demais: %1%2").arg(where(), why).toStdString());
}

// Worked: with 100 bytes and pos_ at 90, 9 bytes can follow the current head byte.
qsizetype PacketReader::remaining() const {
    // The current item's first byte is not counted: a header takes at least one.
    return std::max<qsizetype>(size_ - pos_ - 1, 0);
}

QCborStreamReader::Type PacketReader::type() {
    const Head& h = head();
    if (h.type == Type::Invalid)
        fail(describe(h.error));
    return h.type;
}

// Only looks; skipNull consumes the null.
bool PacketReader::atNull() {
    return type() == Type::SimpleType && head_.value == simpleNull;
}

QString PacketReader::describeHead() {
    const Head& h = head();
    switch (h.type) {
    case Type::UnsignedInteger:
        return QStringLiteral("inteiro sem sinal");
    case Type::NegativeInteger:
        return QStringLiteral("inteiro negativo");
    case Type::ByteString:
        return QStringLiteral("sequência de bytes");
    case Type::TextString:
        return QStringLiteral("texto");
    case Type::Array:
        return QStringLiteral("lista");
    case Type::Map:
        return QStringLiteral("mapa");
    case Type::Tag:
        return QStringLiteral("etiqueta %1").arg(h.value);
    case Type::SimpleType:
        if (h.value == simpleNull)
            return QStringLiteral("nulo");
        if (h.value == simpleFalse || h.value == simpleTrue)
            return QStringLiteral("lógico");
        return QStringLiteral("valor simples %1").arg(h.value);
    case Type::Float16:
    case Type::Float:
    case Type::Double:
        return QStringLiteral("número decimal");
    case Type::Invalid:
        break;
    }
    return QStringLiteral("item inválido");
}

void PacketReader::unexpected(const QString& what) {
    fail(QStringLiteral("esperado %1, encontrado %2").arg(what, describeHead()));
}

void PacketReader::expect(QCborStreamReader::Type wanted, const QString& what) {
    if (type() != wanted)
        unexpected(what);
}

// Uses head_, so it must follow a head(), type() or expect() at the current position.
void PacketReader::advance() {
    // A tag and the item it marks are one item of their list.
    if (head_.type != Type::Tag && !levels_.empty())
        --levels_.back();
    pos_ += head_.bytes;
}

// minItemBytes must be at least 1; with 9 bytes remaining and 2 bytes per item, a count above 4 is
// refused before anything is sized by it.
qsizetype PacketReader::enterArray(const QString& what, qsizetype minItemBytes) {
    expect(Type::Array, what);
    if (head_.indefinite)
        fail(QStringLiteral("%1 de tamanho indefinido").arg(what));
    const quint64 count = head_.value;
    if (count > quint64(remaining() / minItemBytes))
        fail(QStringLiteral("%1 declara %2 itens e restam %3 bytes")
                 .arg(what)
                 .arg(count)
                 .arg(remaining()));
    // Advancing counts the array itself as one item of its parent before its own level is pushed.
    advance();
    levels_.push_back(count);
    return qsizetype(count);
}

void PacketReader::leaveArray() {
    // Every item was read by count, so nothing is skipped here.
    if (levels_.back() != 0)
        fail(QStringLiteral("itens a mais na lista"));
    levels_.pop_back();
    // head() cached an empty Head at this position while the list's count was zero; forcing a
    // fresh decode lets the same bytes be read as the parent's next item.
    headPos_ = -1; // the end of the list was read as nothing more: read on in its parent
}

quint64 PacketReader::declaredLength(QCborStreamReader::Type type, const QString& what) {
    expect(type, what);
    if (head_.indefinite)
        fail(QStringLiteral("%1 de tamanho indefinido").arg(what));
    const quint64 length = head_.value;
    // A null data pointer marks a string cut off by the input's end, as set in head().
    if (length > quint64(remaining()) || !head_.data)
        fail(QStringLiteral("%1 declara %2 bytes e restam %3")
                 .arg(what)
                 .arg(length)
                 .arg(remaining()));
    return length;
}

QByteArrayView PacketReader::readUtf8(const QString& what, qsizetype maxBytes, bool limited) {
    const quint64 length = declaredLength(Type::TextString, what);
    // Two limits: limited checks against the reader's configured cap and counts as too large,
    // while maxBytes is a limit set by the caller and counts as corruption; -1 sets none.
    if (limited && length > quint64(limits_.maxStringBytes))
        tooLarge(QStringLiteral("texto de %1 bytes (limite %2)")
                     .arg(length)
                     .arg(limits_.maxStringBytes));
    if (maxBytes >= 0 && length > quint64(maxBytes))
        fail(QStringLiteral("texto longo demais: %1 bytes (máximo %2)").arg(length).arg(maxBytes));
    // The view points into the input; the UTF-8 is not checked until toText.
    const QByteArrayView bytes(head_.data, qsizetype(length));
    advance();
    return bytes;
}

QString PacketReader::toText(QByteArrayView utf8) {
    // Each UTF-8 byte yields at most one UTF-16 unit, so utf8.size() units are always enough; the
    // text is then cut to what the decoder wrote.
    QString text(utf8.size(), Qt::Uninitialized);
    const QChar* end = utf8_.appendToBuffer(text.data(), utf8);
    if (utf8_.hasError())
        fail(describe(QCborError{QCborError::InvalidUtf8String}));
    text.truncate(end - text.constData());
    return text;
}

QString PacketReader::readText(const QString& what, qsizetype maxBytes, bool limited) {
    return toText(readUtf8(what, maxBytes, limited));
}

quint64 PacketReader::readUnsigned(const QString& what, quint64 max) {
    expect(Type::UnsignedInteger, what);
    const quint64 value = head_.value;
    if (value > max)
        fail(QStringLiteral("%1 %2 acima do máximo %3").arg(what).arg(value).arg(max));
    advance();
    return value;
}

// Refuses magnitudes past qint64: an unsigned value above the maximum, or a negative n above it; n
// at the maximum gives exactly the qint64 minimum.
qint64 PacketReader::readInteger(const QString& what) {
    constexpr quint64 maxMagnitude = quint64(std::numeric_limits<qint64>::max());
    qint64 value = 0;
    const Type t = type();
    if (t == Type::UnsignedInteger) {
        if (head_.value > maxMagnitude)
            fail(QStringLiteral("inteiro %1 acima do limite de 64 bits").arg(head_.value));
        value = qint64(head_.value);
    } else if (t == Type::NegativeInteger) {
        if (head_.value > maxMagnitude)
            fail(QStringLiteral("inteiro negativo abaixo do limite de 64 bits"));
        value = -1 - qint64(head_.value);
    } else {
        unexpected(what);
    }
    advance();
    return value;
}

// Any of the three float widths is widened to double; an integer is refused, though the encoder
// writes floats only as doubles.
double PacketReader::readFloat(const QString& what) {
    const Type t = type();
    if (t != Type::Float16 && t != Type::Float && t != Type::Double)
        unexpected(what);
    const double value = head_.number;
    advance();
    return value;
}

bool PacketReader::readBool(const QString& what) {
    if (type() != Type::SimpleType || (head_.value != simpleFalse && head_.value != simpleTrue))
        unexpected(what);
    // readBool accepts only simple values 20 and 21, so a null or undefined is refused here.
    const bool value = head_.value == simpleTrue;
    advance();
    return value;
}

quint64 PacketReader::readTag(const QString& what) {
    expect(Type::Tag, what);
    const quint64 tag = head_.value;
    // The tagged item is next and still counts once against its list, since advance() skipped the
    // decrement for the tag.
    advance();
    return tag;
}

QByteArrayView PacketReader::readBytesView(const QString& what, qsizetype maxBytes) {
    const quint64 length = declaredLength(Type::ByteString, what);
    // An oversize byte string is reported as too large, not as corruption.
    if (length > quint64(maxBytes))
        tooLarge(QStringLiteral("%1 de %2 bytes (limite %3)").arg(what).arg(length).arg(maxBytes));
    const QByteArrayView bytes(head_.data, qsizetype(length));
    advance();
    return bytes;
}

QByteArray PacketReader::readBytes(const QString& what, qsizetype maxBytes) {
    return readBytesView(what, maxBytes).toByteArray();
}

// Must follow atNull() returning true, so head_ is the null at pos_.
void PacketReader::skipNull() {
    advance();
}

void PacketReader::expectEnd() {
    // Called after the top-level item: any trailing byte makes the packet corrupt.
    if (pos_ != size_)
        fail(QStringLiteral("%1 bytes sobrando depois do pacote").arg(size_ - pos_));
}

} // namespace nfe::data
