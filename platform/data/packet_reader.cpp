#include "platform/data/packet_reader.h"

#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace nfe::data {

namespace {

const QString& endOfInput() {
    static const QString text = QStringLiteral("os dados terminam antes do fim do pacote");
    return text;
}

const QString& badHeader() {
    static const QString text = QStringLiteral("byte de cabeçalho CBOR inválido");
    return text;
}

bool isAscii(QByteArrayView bytes) {
    unsigned char high = 0;
    for (const char c : bytes) // the compiler vectorises this; most texts are plain ASCII
        high |= static_cast<unsigned char>(c);
    return high < 0x80;
}

// A half-precision float's value (RFC 8949, appendix D).
double halfToDouble(quint16 half) {
    const int exponent = (half >> 10) & 0x1f;
    const int mantissa = half & 0x3ff;
    double value = 0;
    if (exponent == 0)
        value = std::ldexp(mantissa, -24);
    else if (exponent != 31)
        value = std::ldexp(mantissa + 1024, exponent - 25);
    else
        value = mantissa == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    return half & 0x8000 ? -value : value;
}

} // namespace

PacketReader::PacketReader(QByteArrayView bytes, const PacketLimits& limits)
    : data_(bytes.data()), size_(bytes.size()), limits_(limits) {
    if (size_ > limits_.maxBytes)
        tooLarge(QStringLiteral("%1 bytes (limite %2)").arg(size_).arg(limits_.maxBytes));
    open_.reserve(8);
}

QString PacketReader::where() const {
    QStringList place;
    if (row_ >= 0)
        place << QStringLiteral("linha %1").arg(row_ + 1);
    if (field_ >= 0 && fields_ && field_ < fields_->size())
        place << QStringLiteral("campo %1%2").arg(fields_->at(field_).name,
                                                   original_ ? QStringLiteral(" (original)") : QString());
    return place.isEmpty() ? QString() : place.join(QLatin1String(", ")) + QLatin1String(": ");
}

void PacketReader::fail(const QString& why) const {
    throw PacketError(QStringLiteral("pacote corrompido: %1%2 (byte %3)").arg(where(), why).arg(pos_).toStdString());
}

void PacketReader::tooLarge(const QString& why) const {
    throw PacketError(QStringLiteral("pacote grande demais: %1%2").arg(where(), why).toStdString());
}

const PacketReader::Head& PacketReader::readHead() {
    if (!open_.empty() && open_.back() == 0)
        fail(QStringLiteral("a lista acaba antes do esperado"));
    if (pos_ >= size_)
        fail(endOfInput());
    const auto initial = static_cast<quint8>(data_[pos_]);
    Head h;
    h.major = initial >> 5;
    h.info = initial & 0x1f;
    h.size = 1;
    if (h.info < 24) {
        h.value = h.info;
    } else if (h.info <= 27) {
        // 1, 2, 4 or 8 bytes of argument, big-endian; a longer form than needed is still valid.
        const qsizetype length = qsizetype(1) << (h.info - 24);
        if (size_ - pos_ - 1 < length)
            fail(endOfInput());
        const uchar* p = reinterpret_cast<const uchar*>(data_ + pos_ + 1);
        switch (length) {
        case 1: h.value = *p; break;
        case 2: h.value = qFromBigEndian<quint16>(p); break;
        case 4: h.value = qFromBigEndian<quint32>(p); break;
        default: h.value = qFromBigEndian<quint64>(p); break;
        }
        h.size += length;
        // Simple values below 32 have their one-byte form only.
        if (h.major == Simple && h.info == kOneByteSimple && h.value < 32)
            fail(badHeader());
    } else if (h.info == kIndefinite) {
        if (h.major == Simple)
            fail(QStringLiteral("marca de fim fora de lugar"));
        if (h.major == Unsigned || h.major == Negative || h.major == Tagged)
            fail(badHeader());
    } else {
        fail(badHeader()); // 28 to 30 are reserved
    }
    head_ = h;
    headAt_ = pos_;
    return head_;
}

QCborStreamReader::Type PacketReader::type() {
    const Head& h = head();
    switch (h.major) {
    case Unsigned: return QCborStreamReader::UnsignedInteger;
    case Negative: return QCborStreamReader::NegativeInteger;
    case Bytes: return QCborStreamReader::ByteString;
    case Text: return QCborStreamReader::TextString;
    case List: return QCborStreamReader::Array;
    case Map: return QCborStreamReader::Map;
    case Tagged: return QCborStreamReader::Tag;
    }
    switch (h.info) {
    case kHalf: return QCborStreamReader::Float16;
    case kSingle: return QCborStreamReader::Float;
    case kDouble: return QCborStreamReader::Double;
    }
    return QCborStreamReader::SimpleType;
}

QString PacketReader::describe() {
    switch (type()) {
    case QCborStreamReader::UnsignedInteger: return QStringLiteral("inteiro sem sinal");
    case QCborStreamReader::NegativeInteger: return QStringLiteral("inteiro negativo");
    case QCborStreamReader::ByteString: return QStringLiteral("sequência de bytes");
    case QCborStreamReader::TextString: return QStringLiteral("texto");
    case QCborStreamReader::Array: return QStringLiteral("lista");
    case QCborStreamReader::Map: return QStringLiteral("mapa");
    case QCborStreamReader::Tag: return QStringLiteral("etiqueta %1").arg(head_.value);
    case QCborStreamReader::SimpleType:
        if (head_.info == kNull)
            return QStringLiteral("nulo");
        if (head_.info == kFalse || head_.info == kTrue)
            return QStringLiteral("lógico");
        return QStringLiteral("valor simples %1").arg(head_.value);
    case QCborStreamReader::Float16:
    case QCborStreamReader::Float:
    case QCborStreamReader::Double: return QStringLiteral("número decimal");
    case QCborStreamReader::Invalid: break;
    }
    return QStringLiteral("item inválido");
}

void PacketReader::unexpected(const QString& what) {
    fail(QStringLiteral("esperado %1, encontrado %2").arg(what, describe()));
}

void PacketReader::expect(QCborStreamReader::Type wanted, const QString& what) {
    if (type() != wanted)
        unexpected(what);
}

void PacketReader::consume(qsizetype payload) {
    const bool item = head_.major != Tagged;
    pos_ += head_.size + payload;
    if (item && !open_.empty())
        --open_.back();
}

qsizetype PacketReader::enterArray(const QString& what, qsizetype minItemBytes) {
    expect(QCborStreamReader::Array, what);
    if (head_.info == kIndefinite)
        fail(QStringLiteral("%1 de tamanho indefinido").arg(what));
    const quint64 count = head_.value;
    const qsizetype remaining = remainingAfterHead();
    if (count > quint64(remaining / minItemBytes))
        fail(QStringLiteral("%1 declara %2 itens e restam %3 bytes").arg(what).arg(count).arg(remaining));
    consume();
    open_.push_back(count);
    return qsizetype(count);
}

void PacketReader::leaveArray() {
    // Every item was read by count, so nothing is skipped here.
    if (open_.empty() || open_.back() != 0)
        fail(QStringLiteral("itens a mais na lista"));
    open_.pop_back();
}

QByteArrayView PacketReader::readUtf8(const QString& what, qsizetype maxBytes, bool limited) {
    expect(QCborStreamReader::TextString, what);
    if (head_.info == kIndefinite)
        fail(QStringLiteral("%1 de tamanho indefinido").arg(what));
    const quint64 length = head_.value;
    const qsizetype remaining = remainingAfterHead();
    if (length > quint64(remaining))
        fail(QStringLiteral("%1 declara %2 bytes e restam %3").arg(what).arg(length).arg(remaining));
    if (limited && length > quint64(limits_.maxStringBytes))
        tooLarge(QStringLiteral("texto de %1 bytes (limite %2)").arg(length).arg(limits_.maxStringBytes));
    if (maxBytes >= 0 && length > quint64(maxBytes))
        fail(QStringLiteral("texto longo demais: %1 bytes (máximo %2)").arg(length).arg(maxBytes));
    const QByteArrayView utf8(data_ + pos_ + head_.size, qsizetype(length));
    consume(qsizetype(length));
    return utf8;
}

QString PacketReader::toText(QByteArrayView utf8) {
    if (isAscii(utf8))
        return QString::fromLatin1(utf8.data(), utf8.size());
    utf8_.resetState();
    QString text = utf8_.decode(utf8);
    if (utf8_.hasError())
        fail(QStringLiteral("texto com UTF-8 inválido"));
    return text;
}

QString PacketReader::readText(const QString& what, qsizetype maxBytes, bool limited) {
    return toText(readUtf8(what, maxBytes, limited));
}

quint64 PacketReader::readUnsigned(const QString& what, quint64 max) {
    expect(QCborStreamReader::UnsignedInteger, what);
    const quint64 value = head_.value;
    if (value > max)
        fail(QStringLiteral("%1 %2 acima do máximo %3").arg(what).arg(value).arg(max));
    consume();
    return value;
}

qint64 PacketReader::readInteger(const QString& what) {
    constexpr quint64 maxMagnitude = quint64(std::numeric_limits<qint64>::max());
    qint64 value = 0;
    const QCborStreamReader::Type t = type();
    if (t == QCborStreamReader::UnsignedInteger) {
        if (head_.value > maxMagnitude)
            fail(QStringLiteral("inteiro %1 acima do limite de 64 bits").arg(head_.value));
        value = qint64(head_.value);
    } else if (t == QCborStreamReader::NegativeInteger) {
        // CBOR stores -1 - n.
        if (head_.value > maxMagnitude)
            fail(QStringLiteral("inteiro negativo abaixo do limite de 64 bits"));
        value = -1 - qint64(head_.value);
    } else {
        unexpected(what);
    }
    consume();
    return value;
}

double PacketReader::readFloat(const QString& what) {
    double value = 0;
    switch (type()) {
    case QCborStreamReader::Float16: value = halfToDouble(quint16(head_.value)); break;
    case QCborStreamReader::Float: {
        const auto bits = quint32(head_.value);
        float single;
        std::memcpy(&single, &bits, sizeof bits);
        value = double(single);
        break;
    }
    case QCborStreamReader::Double: std::memcpy(&value, &head_.value, sizeof value); break;
    default: unexpected(what);
    }
    consume();
    return value;
}

bool PacketReader::readBool(const QString& what) {
    const Head& h = head();
    if (h.major != Simple || (h.info != kFalse && h.info != kTrue))
        unexpected(what);
    const bool value = h.info == kTrue;
    consume();
    return value;
}

quint64 PacketReader::readTag(const QString& what) {
    expect(QCborStreamReader::Tag, what);
    const quint64 tag = head_.value;
    consume();
    return tag;
}

void PacketReader::skipNull() {
    head();
    consume();
}

void PacketReader::expectEnd() {
    if (pos_ != size_)
        fail(QStringLiteral("%1 bytes sobrando depois do pacote").arg(size_ - pos_));
}

} // namespace nfe::data
