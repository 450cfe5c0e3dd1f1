#pragma once

// Conversions between the values a field holds and what callers hand it or ask of it. Every stored
// value has exactly the C++ type of its kind (see packet.h), so comparisons and packets can read
// them without converting again.

#include "platform/data/packet.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace nfe::data {

using TFieldType = FieldKind;
inline constexpr FieldKind ftString = FieldKind::String;
inline constexpr FieldKind ftFloat = FieldKind::Float;
inline constexpr FieldKind ftInteger = FieldKind::Integer;
inline constexpr FieldKind ftBoolean = FieldKind::Boolean;
inline constexpr FieldKind ftDateTime = FieldKind::DateTime;

// Numbers and dates are read and shown the Brazilian way whatever the machine's locale is.
const QLocale& brLocale();

// The value `v` converted to what a field of `type` stores; a null or empty text gives null.
// Throws EDatabaseError naming `fieldName` when the value does not convert or a text is longer
// than `size` characters (size 0: no limit).
QVariant toFieldValue(const QVariant& v, TFieldType type, int size, const QString& fieldName);

// True when `v` already has the exact stored type of `type` (or is null) and fits `size`.
bool isStoredValue(const QVariant& v, TFieldType type, int size);

// Readers used by the As... accessors; a null value gives the type's empty value.
QString valueToString(const QVariant& v, TFieldType type);
double valueToFloat(const QVariant& v, TFieldType type, const QString& fieldName);
qint64 valueToInteger(const QVariant& v, TFieldType type, const QString& fieldName);
bool valueToBoolean(const QVariant& v, TFieldType type, const QString& fieldName);
QDateTime valueToDateTime(const QVariant& v, TFieldType type, const QString& fieldName);

// Day count since 30/12/1899 with the time as a fraction, as date-times travel as numbers.
double dateTimeToSerial(const QDateTime& dt);
QDateTime serialToDateTime(double serial);

// Three-way comparison of two stored values of one kind; null sorts first. Inline: indexes and
// searches call it for every comparison. Stored and searched nulls are always an invalid QVariant
// (toFieldValue makes them so), which spares the costlier isNull() here.
inline int compareValues(const QVariant& a, const QVariant& b, TFieldType type,
                         bool caseInsensitive) {
    const bool an = !a.isValid(), bn = !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    auto three = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
    case FieldKind::String:
        return QString::compare(*static_cast<const QString*>(a.constData()),
                                *static_cast<const QString*>(b.constData()),
                                caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    case FieldKind::Float:
        return three(*static_cast<const double*>(a.constData()),
                     *static_cast<const double*>(b.constData()));
    case FieldKind::Integer:
        return three(*static_cast<const qint64*>(a.constData()),
                     *static_cast<const qint64*>(b.constData()));
    case FieldKind::Boolean:
        return three(*static_cast<const bool*>(a.constData()),
                     *static_cast<const bool*>(b.constData()));
    case FieldKind::DateTime:
        return three(*static_cast<const QDateTime*>(a.constData()),
                     *static_cast<const QDateTime*>(b.constData()));
    }
    return 0;
}

QString typeName(TFieldType type);

} // namespace nfe::data
