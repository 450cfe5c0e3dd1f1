/*
 * Holds the rules the encoder and decoder share: names for kinds and states used in error texts, a
 * check of a field list, a character count that treats a surrogate pair as one, the String size
 * test built on it, and the conversion of date-times to and from a tag plus milliseconds since the
 * Unix epoch. None of these functions keeps state; each works on its arguments alone.
 */
#include "platform/data/packet_format.h"

#include <QSet>

namespace nfe::data::packet_format {

namespace {

constexpr qint64 msPerDay = 86'400'000;
// The Julian day number of 1970-01-01, so subtracting it gives days since the epoch.
constexpr qint64 unixEpochJulianDay = 2'440'588;

// Milliseconds since the epoch of a wall-clock reading, as if it were UTC: no time zone lookup.
qint64 wallClockMs(const QDate& date, const QTime& time) {
    // Worked: 1970-01-02 12:00 is one day past the epoch, giving 86,400,000 + 43,200,000 =
    // 129,600,000 ms.
    return (date.toJulianDay() - unixEpochJulianDay) * msPerDay + time.msecsSinceStartOfDay();
}

} // namespace

QString kindName(FieldKind kind) {
    switch (kind) {
    case FieldKind::String:
        return QStringLiteral("texto");
    case FieldKind::Float:
        return QStringLiteral("número decimal");
    case FieldKind::Integer:
        return QStringLiteral("inteiro");
    case FieldKind::Boolean:
        return QStringLiteral("lógico");
    case FieldKind::DateTime:
        return QStringLiteral("data e hora");
    }
    return QStringLiteral("desconhecido");
}

// Returns at the first problem in list order, so a message names one field; an empty list passes.
QString fieldsProblem(const QList<FieldDesc>& fields) {
    QSet<QString> names;
    names.reserve(fields.size());
    for (const FieldDesc& field : fields) {
        if (field.name.isEmpty())
            return QStringLiteral("campo sem nome");
        // Only kinds from 1 up to DateTime pass.
        if (quint64(field.kind) < 1 || quint64(field.kind) > maxKind)
            return QStringLiteral("campo %1 de tipo desconhecido %2")
                .arg(field.name)
                .arg(int(field.kind));
        if (field.size < 0 || (field.kind != FieldKind::String && field.size != 0))
            return QStringLiteral("campo %1 do tipo %2 com tamanho %3; só campos texto têm tamanho")
                .arg(field.name, kindName(field.kind))
                .arg(field.size);
        // Field names are column names, which the database compares without case.
        const QString key = field.name.toUpper();
        // So "Nome" and "NOME" collide, and the later one is reported.
        if (names.contains(key))
            return QStringLiteral("nome de campo repetido: %1").arg(field.name);
        names.insert(key);
    }
    return {};
}

QString stateName(RowState state) {
    switch (state) {
    case RowState::Unchanged:
        return QStringLiteral("inalterada");
    case RowState::Inserted:
        return QStringLiteral("inserida");
    case RowState::Modified:
        return QStringLiteral("alterada");
    case RowState::Deleted:
        return QStringLiteral("excluída");
    }
    return QStringLiteral("desconhecida");
}

qsizetype characterCount(QStringView text) {
    // A pair is two UTF-16 units, so subtracting one per low surrogate leaves one per character:
    // "a😀" is 3 units and 2 characters.
    qsizetype count = text.size();
    for (QChar c : text)
        if (c.isLowSurrogate())
            --count;
    return count;
}

// Worked: size 2 with "a😀" fails the quick test at 3 units, but its 2 characters fit.
bool fitsSize(QStringView text, int size) {
    // Characters never outnumber UTF-16 units, so the count is needed only past the size.
    return size == 0 || text.size() <= size || characterCount(text) <= size;
}

std::optional<EncodedDateTime> encodeDateTime(const QDateTime& value) {
    if (!value.isValid())
        return std::nullopt;
    EncodedDateTime encoded;
    // A LocalTime value skips any time zone conversion, so 09:00 written in one zone reads back as
    // 09:00 in every other.
    if (value.timeSpec() == Qt::LocalTime) {
        encoded = {localDateTimeTag, wallClockMs(value.date(), value.time())};
    } else {
        // A fixed offset or a named zone travels as its instant; the receiver shows it in UTC.
        encoded = {utcDateTimeTag, value.toMSecsSinceEpoch()};
    }
    // The range is checked on the encoded count, so a UTC instant is judged by its UTC date, not
    // by the date shown in its own zone.
    if (encoded.ms < minDateTimeMs || encoded.ms > maxDateTimeMs)
        return std::nullopt;
    return encoded;
}

QDateTime decodeDateTime(quint64 tag, qint64 ms) {
    // Any tag other than the UTC one is read as a wall-clock reading.
    if (tag == utcDateTimeTag)
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    // Floor division, so times before the epoch fall on the previous day: ms = -1 gives day -1 and
    // msOfDay 86,399,999, that is 1969-12-31 23:59:59.999.
    const qint64 day = ms >= 0 ? ms / msPerDay : (ms - msPerDay + 1) / msPerDay;
    const qint64 msOfDay = ms - day * msPerDay;
    return QDateTime(QDate::fromJulianDay(day + unixEpochJulianDay),
                     QTime::fromMSecsSinceStartOfDay(int(msOfDay)), Qt::LocalTime);
}

} // namespace nfe::data::packet_format
