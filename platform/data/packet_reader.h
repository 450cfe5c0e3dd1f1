#pragma once

// A strict cursor over CBOR input, the one both the data packets and the remote-call wire read
// with. libcbor's streaming decoder reads each item's head in place, with no copy of the input.
// Each call expects one kind of item at the current position and throws naming what it found
// instead: PacketError ("pacote corrompido: ...") unless the owner gives its own failure. A
// declared length is checked against the bytes that remain before anything is sized from it.

#include "platform/data/packet.h"

#include <QCborStreamReader>
#include <QStringDecoder>
#include <functional>
#include <vector>

namespace nfe::data {

class PacketReader {
public:
    // failure, when given, receives every refusal's text and must throw the owner's error.
    using Failure = std::function<void(const QString& why)>;
    PacketReader(QByteArrayView bytes, const PacketLimits& limits, Failure failure = {});

    // The place errors name: the row (0-based, -1 for none), the field and whether the value is
    // one of the row's originals. Kept as plain numbers so setting it per cell costs nothing.
    void setFields(const QList<FieldDesc>* fields) { fields_ = fields; }
    void setRow(qsizetype row) { row_ = row; }
    void setField(qsizetype field, bool original) {
        field_ = field;
        original_ = original;
    }

    QCborStreamReader::Type type();
    bool atNull();
    // Where the item at hand starts in the input.
    qsizetype offset() const { return pos_; }

    // Enters a definite-length array and answers its item count, which is known to fit in the
    // input when each item takes at least minItemBytes.
    qsizetype enterArray(const QString& what, qsizetype minItemBytes = 1);
    void leaveArray();

    // maxBytes bounds the UTF-8 length before the text is read; the limits' maxStringBytes
    // applies to every text but the packet's own marks.
    QString readText(const QString& what, qsizetype maxBytes = -1, bool limited = true);
    // The same checks, answering the text's UTF-8 bytes where they lie in the input, unchecked as
    // UTF-8 until they go through toText: a caller that has seen the same bytes can skip that.
    QByteArrayView readUtf8(const QString& what, qsizetype maxBytes = -1, bool limited = true);
    QString toText(QByteArrayView utf8);
    quint64 readUnsigned(const QString& what, quint64 max);
    qint64 readInteger(const QString& what);
    double readFloat(const QString& what);
    bool readBool(const QString& what);
    quint64 readTag(const QString& what);
    QByteArray readBytes(const QString& what, qsizetype maxBytes);
    // The byte string where it lies in the input, valid while the input is.
    QByteArrayView readBytesView(const QString& what, qsizetype maxBytes);
    void skipNull();

    // After the last item: refuses any byte left over.
    void expectEnd();

    [[noreturn]] void fail(const QString& why) const;
    [[noreturn]] void tooLarge(const QString& why) const;

    // The item at the cursor as libcbor read it; type is Invalid, with error saying why, when
    // nothing can be read there (a list's end included, with no error).
    struct Head {
        QCborStreamReader::Type type = QCborStreamReader::Invalid;
        quint64 value = 0; // an integer (n of -1 - n when negative), length, count, tag or simple
        double number = 0;
        const char* data = nullptr; // a string's bytes
        bool indefinite = false;
        bool isBreak = false;
        qsizetype bytes = 0; // the whole item for a string or a scalar; only the head otherwise
        QCborError error{QCborError::NoError};
    };

private:
    const Head& head();
    void expect(QCborStreamReader::Type type, const QString& what);
    // The length of the text or byte string at hand, known to fit in what remains.
    quint64 declaredLength(QCborStreamReader::Type type, const QString& what);
    [[noreturn]] void unexpected(const QString& what);
    void advance();
    QString describeHead();
    qsizetype remaining() const;
    QString where() const;

    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    Head head_;
    qsizetype headPos_ = -1;      // where head_ was read; -1 when it must be read again
    std::vector<quint64> levels_; // items left in each list entered
    QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    const PacketLimits& limits_;
    Failure failure_;
    const QList<FieldDesc>* fields_ = nullptr;
    qsizetype row_ = -1;
    qsizetype field_ = -1;
    bool original_ = false;
};

} // namespace nfe::data
