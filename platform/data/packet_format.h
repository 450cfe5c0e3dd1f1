#pragma once

// The packet layout's constants and the value rules that the encoder and the decoder share, so
// that a packet we write is always one we accept, and the reverse. docs/protocol.md is the
// grammar these follow.

#include "platform/data/packet.h"

#include <QDateTime>
#include <QLatin1StringView>
#include <optional>

namespace nfe::data::packet_format {

inline constexpr QLatin1StringView magic{"NFEP"};
inline constexpr quint64 version = 1;
inline constexpr quint64 topLevelItems = 4;  // magic, version, fields, rows
inline constexpr quint64 fieldDescItems = 3; // name, kind, size

// A DateTime cell is one of these tags around milliseconds since 1970-01-01T00:00:00: an instant
// (UTC) or a wall-clock reading (local time, shown the same in every time zone).
inline constexpr quint64 utcDateTimeTag = 0xDA70;
inline constexpr quint64 localDateTimeTag = 0xDA71;
// 0001-01-01T00:00:00.000 and 9999-12-31T23:59:59.999: the dates a database column holds.
inline constexpr qint64 minDateTimeMs = -62'135'596'800'000;
inline constexpr qint64 maxDateTimeMs = 253'402'300'799'999;

inline constexpr quint64 maxKind = quint64(FieldKind::DateTime);
inline constexpr quint64 maxState = quint64(RowState::Deleted);

QString kindName(FieldKind kind);
// Why the field list cannot travel (a field without a name, a name used twice, a size on a field
// that is not text...), or an empty text when it can.
QString fieldsProblem(const QList<FieldDesc>& fields);
QString stateName(RowState state);

// Unicode characters in the text: a surrogate pair is one character, as in a database column.
qsizetype characterCount(QStringView text);

// Whether a String field of this size holds the text; size 0 sets no maximum.
bool fitsSize(QStringView text, int size);

struct EncodedDateTime {
    quint64 tag;
    qint64 ms;
};
// Nothing when the date-time is invalid or outside the years 1 to 9999.
std::optional<EncodedDateTime> encodeDateTime(const QDateTime& value);
// The tag and millisecond count must already be known to be in range.
QDateTime decodeDateTime(quint64 tag, qint64 ms);

} // namespace nfe::data::packet_format
