#pragma once

// A strict cursor over CBOR input. Each call expects one kind of item at the current position
// and throws PacketError ("pacote corrompido: ...") naming what it found instead. A declared
// length is checked against the bytes that remain before anything is sized from it.
//
// It reads the bytes in place rather than through QCborStreamReader: a list of invoices is
// millions of small items, and the stream reader's per-item bookkeeping and per-string chunk
// copies cost more than the rest of the decode. Only definite lengths are accepted, so lists
// are tracked by the items each still owes.

#include "platform/data/packet.h"

#include <QCborStreamReader>
#include <QStringDecoder>

#include <vector>

namespace nfe::data {

class PacketReader {
public:
    PacketReader(QByteArrayView bytes, const PacketLimits& limits);

    // The place errors name: the row (0-based, -1 for none), the field and whether the value is
    // one of the row's originals. Kept as plain numbers so setting it per cell costs nothing.
    void setFields(const QList<FieldDesc>* fields) { fields_ = fields; }
    void setRow(qsizetype row) { row_ = row; }
    void setField(qsizetype field, bool original) { field_ = field; original_ = original; }

    // The kind of the item at the current position (the stream reader's names for them).
    QCborStreamReader::Type type();
    bool atNull() {
        const Head& h = head();
        return h.major == Simple && h.info == kNull;
    }

    // Enters a definite-length array and answers its item count, which is known to fit in the
    // input when each item takes at least minItemBytes.
    qsizetype enterArray(const QString& what, qsizetype minItemBytes = 1);
    void leaveArray();

    // maxBytes bounds the UTF-8 length before the text is read; the limits' maxStringBytes
    // applies to every text but the packet's own marks.
    QString readText(const QString& what, qsizetype maxBytes = -1, bool limited = true);
    // The same checks, answering the text's UTF-8 bytes in the input, not yet validated: a
    // caller that already holds a text for the same bytes need not convert them again.
    QByteArrayView readUtf8(const QString& what, qsizetype maxBytes = -1, bool limited = true);
    // Refuses bytes that are not valid UTF-8 (overlong forms and surrogates included).
    QString toText(QByteArrayView utf8);

    quint64 readUnsigned(const QString& what, quint64 max);
    qint64 readInteger(const QString& what);
    double readFloat(const QString& what);
    bool readBool(const QString& what);
    quint64 readTag(const QString& what);
    void skipNull();

    // After the last item: refuses any byte left over.
    void expectEnd();

    [[noreturn]] void fail(const QString& why) const;
    [[noreturn]] void tooLarge(const QString& why) const;

private:
    // CBOR major types (RFC 8949, section 3.1) and the additional-information values that matter.
    enum Major : quint8 { Unsigned = 0, Negative = 1, Bytes = 2, Text = 3, List = 4, Map = 5, Tagged = 6, Simple = 7 };
    static constexpr quint8 kIndefinite = 31;
    static constexpr quint8 kFalse = 20, kTrue = 21, kNull = 22, kOneByteSimple = 24;
    static constexpr quint8 kHalf = 25, kSingle = 26, kDouble = 27;

    // The header of the item at pos_: major type, additional information, its argument (a
    // number, a length or a count) and the header's own size in bytes.
    struct Head {
        quint8 major = 0;
        quint8 info = 0;
        quint64 value = 0;
        qsizetype size = 0;
    };

    const Head& head() { return headAt_ == pos_ ? head_ : readHead(); }
    const Head& readHead();
    void expect(QCborStreamReader::Type type, const QString& what);
    [[noreturn]] void unexpected(const QString& what);
    QString describe();
    // Moves past the current item's header and the payload after it; a tag is not an item of
    // its list, the item it wraps is.
    void consume(qsizetype payload = 0);
    qsizetype remainingAfterHead() const { return size_ - pos_ - head_.size; }
    QString where() const;

    const char* data_;
    qsizetype size_;
    qsizetype pos_ = 0;
    qsizetype headAt_ = -1; // where head_ was read; -1 when not yet
    Head head_;
    std::vector<quint64> open_; // items still owed by each list entered, innermost last
    const PacketLimits& limits_;
    QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    const QList<FieldDesc>* fields_ = nullptr;
    qsizetype row_ = -1;
    qsizetype field_ = -1;
    bool original_ = false;
};

} // namespace nfe::data
