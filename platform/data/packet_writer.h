#pragma once

// CBOR items written straight into a QByteArray, in the shortest header form and with doubles
// always in eight bytes: the same bytes QCborStreamWriter writes, without its QIODevice and
// QBuffer round trip per item, which cost more than a packet's own work on a long list.

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace nfe::data {

class CborBuffer {
public:
    explicit CborBuffer(QByteArray* out) : out_(out) {}
    // Cuts the array down to what was written.
    ~CborBuffer() { out_->resize(used_); }
    CborBuffer(const CborBuffer&) = delete;
    CborBuffer& operator=(const CborBuffer&) = delete;

    void startArray(quint64 count) { head(4, count); }
    void appendUnsigned(quint64 value) { head(0, value); }
    void appendInteger(qint64 value) {
        if (value >= 0)
            head(0, quint64(value));
        else
            head(1, ~quint64(value)); // -1 - value
    }
    void appendTag(quint64 tag) { head(6, tag); }
    void appendBool(bool value) { *room(1) = char(value ? 0xf5 : 0xf4), ++used_; }
    void appendNull() { *room(1) = char(0xf6), ++used_; }
    void appendDouble(double value) {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        char* p = room(9);
        p[0] = char(0xfb);
        qToBigEndian(bits, p + 1);
        used_ += 9;
    }
    void appendTextString(const char* utf8, qsizetype length) {
        head(3, quint64(length));
        std::memcpy(room(length), utf8, size_t(length));
        used_ += length;
    }
    // A text whose UTF-16 units are all below 0x80 is its own UTF-8: narrowed in place, with no
    // encoder. Answers false, writing nothing, for any other text.
    bool appendAsciiText(QStringView text) {
        const char16_t* units = text.utf16();
        const qsizetype n = text.size();
        char16_t high = 0;
        for (qsizetype i = 0; i < n; ++i) // vectorised by the compiler
            high |= units[i];
        if (high >= 0x80)
            return false;
        head(3, quint64(n));
        char* p = room(n);
        for (qsizetype i = 0; i < n; ++i)
            p[i] = char(units[i]);
        used_ += n;
        return true;
    }

private:
    // Space for n more bytes; the array grows by doubling so that appends stay amortised.
    char* room(qsizetype n) {
        if (used_ + n > out_->size())
            out_->resize(std::max<qsizetype>({used_ + n, 2 * out_->size(), 256}));
        return out_->data() + used_;
    }

    void head(quint8 major, quint64 value) {
        char* p = room(9);
        const char m = char(major << 5);
        if (value < 24) {
            p[0] = char(m | char(value));
            used_ += 1;
        } else if (value <= 0xff) {
            p[0] = char(m | 24);
            p[1] = char(value);
            used_ += 2;
        } else if (value <= 0xffff) {
            p[0] = char(m | 25);
            qToBigEndian(quint16(value), p + 1);
            used_ += 3;
        } else if (value <= 0xffffffffu) {
            p[0] = char(m | 26);
            qToBigEndian(quint32(value), p + 1);
            used_ += 5;
        } else {
            p[0] = char(m | 27);
            qToBigEndian(value, p + 1);
            used_ += 9;
        }
    }

    QByteArray* out_;
    qsizetype used_ = 0;
};

} // namespace nfe::data
