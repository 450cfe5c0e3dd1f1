#include "platform/data/packet_reader.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace nfe::data {

namespace {

QString describe(QCborStreamReader& cbor) {
    switch (cbor.type()) {
    case QCborStreamReader::UnsignedInteger:
        return QStringLiteral("inteiro sem sinal");
    case QCborStreamReader::NegativeInteger:
        return QStringLiteral("inteiro negativo");
    case QCborStreamReader::ByteString:
        return QStringLiteral("sequência de bytes");
    case QCborStreamReader::TextString:
        return QStringLiteral("texto");
    case QCborStreamReader::Array:
        return QStringLiteral("lista");
    case QCborStreamReader::Map:
        return QStringLiteral("mapa");
    case QCborStreamReader::Tag:
        return QStringLiteral("etiqueta %1").arg(quint64(cbor.toTag()));
    case QCborStreamReader::SimpleType:
        if (cbor.isNull())
            return QStringLiteral("nulo");
        if (cbor.isBool())
            return QStringLiteral("lógico");
        return QStringLiteral("valor simples %1").arg(int(cbor.toSimpleType()));
    case QCborStreamReader::Float16:
    case QCborStreamReader::Float:
    case QCborStreamReader::Double:
        return QStringLiteral("número decimal");
    case QCborStreamReader::Invalid:
        break;
    }
    return QStringLiteral("item inválido");
}

QString describe(QCborError error) {
    switch (error.c) {
    case QCborError::NoError:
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
    : cbor_(bytes.data(), bytes.size()), size_(bytes.size()), limits_(limits),
      failure_(std::move(failure)) {
    if (size_ > limits_.maxBytes)
        tooLarge(QStringLiteral("%1 bytes (limite %2)").arg(size_).arg(limits_.maxBytes));
}

QString PacketReader::where() const {
    QStringList place;
    if (row_ >= 0)
        place << QStringLiteral("linha %1").arg(row_ + 1);
    if (field_ >= 0 && fields_ && field_ < fields_->size())
        place << QStringLiteral("campo %1%2")
                     .arg(fields_->at(field_).name,
                          original_ ? QStringLiteral(" (original)") : QString());
    return place.isEmpty() ? QString() : place.join(QLatin1String(", ")) + QLatin1String(": ");
}

void PacketReader::fail(const QString& why) const {
    if (failure_)
        failure_(QStringLiteral("%1%2 (byte %3)").arg(where(), why).arg(cbor_.currentOffset()));
    throw PacketError(QStringLiteral("pacote corrompido: %1%2 (byte %3)")
                          .arg(where(), why)
                          .arg(cbor_.currentOffset())
                          .toStdString());
}

void PacketReader::tooLarge(const QString& why) const {
    if (failure_)
        failure_(where() + why);
    throw PacketError(QStringLiteral("pacote grande demais: %1%2").arg(where(), why).toStdString());
}

qsizetype PacketReader::remaining() const {
    // The current item's first byte is not counted: a header takes at least one.
    return std::max<qsizetype>(size_ - qsizetype(cbor_.currentOffset()) - 1, 0);
}

QCborStreamReader::Type PacketReader::type() {
    const auto t = cbor_.type();
    if (t == QCborStreamReader::Invalid)
        fail(describe(cbor_.lastError()));
    return t;
}

bool PacketReader::atNull() {
    return type() == QCborStreamReader::SimpleType && cbor_.isNull();
}

void PacketReader::unexpected(const QString& what) {
    fail(QStringLiteral("esperado %1, encontrado %2").arg(what, describe(cbor_)));
}

void PacketReader::expect(QCborStreamReader::Type wanted, const QString& what) {
    if (type() != wanted)
        unexpected(what);
}

void PacketReader::advance() {
    if (!cbor_.next())
        fail(describe(cbor_.lastError()));
}

qsizetype PacketReader::enterArray(const QString& what, qsizetype minItemBytes) {
    expect(QCborStreamReader::Array, what);
    if (!cbor_.isLengthKnown())
        fail(QStringLiteral("%1 de tamanho indefinido").arg(what));
    const quint64 count = cbor_.length();
    if (count > quint64(remaining() / minItemBytes))
        fail(QStringLiteral("%1 declara %2 itens e restam %3 bytes")
                 .arg(what)
                 .arg(count)
                 .arg(remaining()));
    if (!cbor_.enterContainer())
        fail(describe(cbor_.lastError()));
    return qsizetype(count);
}

void PacketReader::leaveArray() {
    // Every item was read by count, so nothing is skipped here.
    if (cbor_.hasNext())
        fail(QStringLiteral("itens a mais na lista"));
    if (!cbor_.leaveContainer())
        fail(describe(cbor_.lastError()));
}

quint64 PacketReader::declaredLength(QCborStreamReader::Type type, const QString& what) {
    expect(type, what);
    if (!cbor_.isLengthKnown())
        fail(QStringLiteral("%1 de tamanho indefinido").arg(what));
    const quint64 length = cbor_.length();
    if (length > quint64(remaining()))
        fail(QStringLiteral("%1 declara %2 bytes e restam %3")
                 .arg(what)
                 .arg(length)
                 .arg(remaining()));
    return length;
}

QString PacketReader::readText(const QString& what, qsizetype maxBytes, bool limited) {
    const quint64 length = declaredLength(QCborStreamReader::TextString, what);
    if (limited && length > quint64(limits_.maxStringBytes))
        tooLarge(QStringLiteral("texto de %1 bytes (limite %2)")
                     .arg(length)
                     .arg(limits_.maxStringBytes));
    if (maxBytes >= 0 && length > quint64(maxBytes))
        fail(QStringLiteral("texto longo demais: %1 bytes (máximo %2)").arg(length).arg(maxBytes));
    QString text;
    auto chunk = cbor_.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        text += chunk.data;
        chunk = cbor_.readString();
    }
    if (chunk.status == QCborStreamReader::Error)
        fail(describe(cbor_.lastError()));
    return text;
}

quint64 PacketReader::readUnsigned(const QString& what, quint64 max) {
    expect(QCborStreamReader::UnsignedInteger, what);
    const quint64 value = cbor_.toUnsignedInteger();
    if (value > max)
        fail(QStringLiteral("%1 %2 acima do máximo %3").arg(what).arg(value).arg(max));
    advance();
    return value;
}

qint64 PacketReader::readInteger(const QString& what) {
    constexpr quint64 maxMagnitude = quint64(std::numeric_limits<qint64>::max());
    qint64 value = 0;
    if (type() == QCborStreamReader::UnsignedInteger) {
        const quint64 raw = cbor_.toUnsignedInteger();
        if (raw > maxMagnitude)
            fail(QStringLiteral("inteiro %1 acima do limite de 64 bits").arg(raw));
        value = qint64(raw);
    } else if (type() == QCborStreamReader::NegativeInteger) {
        // CBOR stores -1 - n; n is taken back out with unsigned wrap-around.
        const quint64 n = quint64(cbor_.toNegativeInteger()) - 1;
        if (n > maxMagnitude)
            fail(QStringLiteral("inteiro negativo abaixo do limite de 64 bits"));
        value = -1 - qint64(n);
    } else {
        unexpected(what);
    }
    advance();
    return value;
}

double PacketReader::readFloat(const QString& what) {
    double value = 0;
    switch (type()) {
    case QCborStreamReader::Float16:
        value = double(float(cbor_.toFloat16()));
        break;
    case QCborStreamReader::Float:
        value = double(cbor_.toFloat());
        break;
    case QCborStreamReader::Double:
        value = cbor_.toDouble();
        break;
    default:
        unexpected(what);
    }
    advance();
    return value;
}

bool PacketReader::readBool(const QString& what) {
    if (type() != QCborStreamReader::SimpleType || !cbor_.isBool())
        unexpected(what);
    const bool value = cbor_.toBool();
    advance();
    return value;
}

quint64 PacketReader::readTag(const QString& what) {
    expect(QCborStreamReader::Tag, what);
    const quint64 tag = quint64(cbor_.toTag());
    advance();
    return tag;
}

QByteArray PacketReader::readBytes(const QString& what, qsizetype maxBytes) {
    const quint64 length = declaredLength(QCborStreamReader::ByteString, what);
    if (length > quint64(maxBytes))
        tooLarge(QStringLiteral("%1 de %2 bytes (limite %3)").arg(what).arg(length).arg(maxBytes));
    QByteArray bytes;
    auto chunk = cbor_.readByteArray();
    while (chunk.status == QCborStreamReader::Ok) {
        bytes += chunk.data;
        chunk = cbor_.readByteArray();
    }
    if (chunk.status == QCborStreamReader::Error)
        fail(describe(cbor_.lastError()));
    return bytes;
}

void PacketReader::skipNull() {
    advance();
}

void PacketReader::expectEnd() {
    const qsizetype offset = qsizetype(cbor_.currentOffset());
    if (offset != size_)
        fail(QStringLiteral("%1 bytes sobrando depois do pacote").arg(size_ - offset));
}

} // namespace nfe::data
