/*
 * Converts between the values fields store and what callers hand in or ask for, so that each
 * stored value has exactly its kind's C++ type or is an invalid QVariant for null. toFieldValue is
 * the one entry for writes: it passes a value through when it already has the stored type, parses
 * text through fromText, and otherwise converts between number, boolean and date-time kinds,
 * throwing EDatabaseError when none applies. The valueTo... readers go the other way for the As...
 * accessors and fall back to toFieldValue when the stored kind is text. Numbers and dates are read
 * in Brazilian notation first and then in C notation, and dates travel as day counts from
 * kSerialEpoch.
 */
#include "platform/data/field_values.h"

#include "platform/data/data_error.h"

#include <QTimeZone>
#include <cmath>
#include <optional>

namespace nfe::data {

namespace {

// Day zero of the serial numbers made and read by dateTimeToSerial and serialToDateTime.
const QDate kSerialEpoch(1899, 12, 30);

// The exact QMetaType a stored value of each kind must have; isStoredValue and the fast path of
// toFieldValue compare against it.
int storedTypeId(TFieldType type) {
    switch (type) {
    case FieldKind::String:
        return QMetaType::QString;
    case FieldKind::Float:
        return QMetaType::Double;
    case FieldKind::Integer:
        return QMetaType::LongLong;
    case FieldKind::Boolean:
        return QMetaType::Bool;
    case FieldKind::DateTime:
        return QMetaType::QDateTime;
    }
    return QMetaType::UnknownType;
}

bool isNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// Used only for output: Brazilian decimal comma but no group separator, so 1234.5 is written as
// "1234,5" rather than with a thousands mark.
const QLocale& plainLocale() {
    static const QLocale locale = [] {
        QLocale l(QLocale::Portuguese, QLocale::Brazil);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale;
}

// Never returns, so callers can end a conversion function with it and need no return value after
// it.
[[noreturn]] void refuse(const QString& text, TFieldType type, const QString& fieldName) {
    throw EDatabaseError(QStringLiteral("'%1' não é um valor válido para o campo %2 (%3)")
                             .arg(text, fieldName, typeName(type)));
}

// The Brazilian reading is tried first, so "1,5" gives 1.5; a text it refuses is tried again in C
// notation. Infinities and NaN are refused even when they parse.
std::optional<double> parseFloat(const QString& text) {
    bool ok = false;
    double d = brLocale().toDouble(text, &ok);
    if (!ok)
        d = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<qint64> parseInteger(const QString& text) {
    bool ok = false;
    qint64 i = brLocale().toLongLong(text, &ok);
    if (!ok)
        i = QLocale::c().toLongLong(text, &ok);
    if (!ok)
        return std::nullopt;
    return i;
}

std::optional<bool> parseBoolean(const QString& text) {
    // The text is uppercased before lookup, so "sim", "Sim" and "não" all match.
    const QString t = text.toUpper();
    static const QStringList yes{"TRUE", "T", "S", "SIM", "Y", "YES", "1"};
    static const QStringList no{"FALSE", "F", "N", "NAO", "NÃO", "NO", "0"};
    if (yes.contains(t))
        return true;
    if (no.contains(t))
        return false;
    return std::nullopt;
}

std::optional<QDateTime> parseDateTime(const QString& text) {
    // Formats are tried in order: two-digit day and month with seconds, without seconds, date
    // only, then the same with one-digit parts, and ISO 8601 last.
    static const char* formats[] = {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy",
                                    "d/M/yyyy H:mm:ss",    "d/M/yyyy H:mm",    "d/M/yyyy"};
    for (const char* f : formats) {
        QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
    if (iso.isValid())
        return iso;
    return std::nullopt;
}

// Bool and char types are not counted as integral, so a boolean is never taken for a number here.
bool isIntegral(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& v) {
    return isIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// The integral check comes first because isNumber also accepts integral types; a QDate counts as a
// date-time.
std::optional<TFieldType> kindOfValue(const QVariant& v) {
    if (isIntegral(v))
        return ftInteger;
    if (isNumber(v))
        return ftFloat;
    if (v.typeId() == QMetaType::Bool)
        return ftBoolean;
    if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
        return ftDateTime;
    return std::nullopt;
}

QVariant fromText(const QString& raw, TFieldType type, int size, const QString& fieldName) {
    if (type == FieldKind::String) {
        if (raw.isEmpty())
            return {};
        // String text is neither trimmed nor parsed; an empty text becomes null and a text longer
        // than size characters is refused.
        if (size > 0 && raw.size() > size)
            throw EDatabaseError(
                QStringLiteral("Valor muito longo para o campo %1 (máximo %2 caracteres)")
                    .arg(fieldName)
                    .arg(size));
        return raw;
    }
    // Other kinds trim first, so a text of only spaces becomes null rather than failing to parse.
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return {};
    switch (type) {
    case FieldKind::Float:
        if (auto d = parseFloat(text))
            return *d;
        break;
    case FieldKind::Integer:
        if (auto i = parseInteger(text))
            return *i;
        break;
    case FieldKind::Boolean:
        if (auto b = parseBoolean(text))
            return *b;
        break;
    case FieldKind::DateTime:
        if (auto dt = parseDateTime(text))
            return *dt;
        break;
    case FieldKind::String:
        break;
    }
    // Reached when the parse failed; the message quotes the text as the caller gave it, untrimmed.
    refuse(raw, type, fieldName);
}

} // namespace

const QLocale& brLocale() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

QString typeName(TFieldType type) {
    switch (type) {
    case FieldKind::String:
        return QStringLiteral("texto");
    case FieldKind::Float:
        return QStringLiteral("número");
    case FieldKind::Integer:
        return QStringLiteral("inteiro");
    case FieldKind::Boolean:
        return QStringLiteral("lógico");
    case FieldKind::DateTime:
        return QStringLiteral("data/hora");
    }
    return {};
}

double dateTimeToSerial(const QDateTime& dt) {
    if (!dt.isValid())
        return 0;
    const double days = double(kSerialEpoch.daysTo(dt.date()));
    const double fraction = dt.time().msecsSinceStartOfDay() / 86'400'000.0;
    // The time fraction moves away from zero on both sides: noon of the day after kSerialEpoch
    // gives 1 + 0.5 = 1.5, and 06:00 of the day before gives -1 - 0.25 = -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime serialToDateTime(double serial) {
    const double whole = std::trunc(serial);
    // The fraction is taken as an absolute value to mirror dateTimeToSerial: -1.25 truncates to
    // day -1 with 0.25 of a day, that is 06:00.
    const qint64 msecs = qRound64(std::fabs(serial - whole) * 86'400'000.0);
    return QDateTime(kSerialEpoch.addDays(qint64(whole)), QTime(0, 0).addMSecs(int(msecs)));
}

bool isStoredValue(const QVariant& v, TFieldType type, int size) {
    if (isNullValue(v))
        return true;
    // Exact type only: an int handed to an Integer field is not yet stored, since storage wants
    // qint64.
    if (v.typeId() != storedTypeId(type))
        return false;
    // The cast is sound here because the type check above has already confirmed a QString.
    if (type == FieldKind::String && size > 0)
        return static_cast<const QString*>(v.constData())->size() <= size;
    // A date-time is stored only when valid; an invalid QDateTime is neither null nor accepted.
    if (type == FieldKind::DateTime)
        return v.toDateTime().isValid();
    return true;
}

QVariant toFieldValue(const QVariant& v, TFieldType type, int size, const QString& fieldName) {
    if (isNullValue(v))
        return {};
    // The common case: the caller already hands over the stored type.
    if (v.typeId() == storedTypeId(type) && type != FieldKind::String &&
        type != FieldKind::DateTime)
        return v;
    if (v.typeId() == QMetaType::QString)
        return fromText(*static_cast<const QString*>(v.constData()), type, size, fieldName);
    switch (type) {
    case FieldKind::String:
        // A number, boolean or date is first written as this module writes it, then checked like
        // typed text: an integer 42 gives "42", subject to the size limit.
        if (auto kind = kindOfValue(v))
            return fromText(valueToString(v, *kind), type, size, fieldName);
        break;
    case FieldKind::Float:
        if (isNumber(v)) {
            const double d = v.toDouble();
            if (std::isfinite(d))
                return d;
        }
        // A date-time handed to a Float field becomes its serial day count.
        if (v.typeId() == QMetaType::QDateTime)
            return dateTimeToSerial(v.toDateTime());
        break;
    case FieldKind::Integer:
        if (isIntegral(v))
            return v.toLongLong();
        // Fractional numbers are rounded with qRound64, so 2.5 stores 3; true and false store 1
        // and 0.
        if (isNumber(v) && std::isfinite(v.toDouble()))
            return qRound64(v.toDouble());
        if (v.typeId() == QMetaType::Bool)
            return qint64(v.toBool() ? 1 : 0);
        break;
    case FieldKind::Boolean:
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        // Any nonzero integer is true; a Float is not accepted for a Boolean field.
        if (isIntegral(v))
            return v.toLongLong() != 0;
        break;
    case FieldKind::DateTime:
        if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid())
            return v.toDateTime();
        // A plain date is stored as that day at midnight, and a finite number is read as a serial
        // day count.
        if (v.typeId() == QMetaType::QDate && v.toDate().isValid())
            return QDateTime(v.toDate(), QTime(0, 0));
        if (isNumber(v) && std::isfinite(v.toDouble()))
            return serialToDateTime(v.toDouble());
        break;
    }
    // Reached for every combination not handled above, such as a date-time for an Integer field.
    refuse(v.toString(), type, fieldName);
}

QString valueToString(const QVariant& v, TFieldType type) {
    if (isNullValue(v))
        return {};
    switch (type) {
    case FieldKind::String:
        return v.toString();
    case FieldKind::Float:
        // Up to 15 significant digits, in the output locale above.
        return plainLocale().toString(v.toDouble(), 'g', 15);
    case FieldKind::Integer:
        return QString::number(v.toLongLong());
    case FieldKind::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::DateTime: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is shown as the date alone, so a date-only value shows no
        // time part.
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    }
    return {};
}

double valueToFloat(const QVariant& v, TFieldType type, const QString& fieldName) {
    if (isNullValue(v))
        return 0;
    switch (type) {
    case FieldKind::Float:
    case FieldKind::Integer:
        return v.toDouble();
    case FieldKind::DateTime:
        return dateTimeToSerial(v.toDateTime());
    case FieldKind::Boolean:
        return v.toBool() ? 1 : 0;
    case FieldKind::String:
        // A String field holding number text is parsed as typed input would be, and throws on text
        // that is not a number.
        return toFieldValue(v, ftFloat, 0, fieldName).toDouble();
    }
    return 0;
}

qint64 valueToInteger(const QVariant& v, TFieldType type, const QString& fieldName) {
    if (isNullValue(v))
        return 0;
    switch (type) {
    case FieldKind::Integer:
        return v.toLongLong();
    case FieldKind::Float:
        // Rounded, not truncated, matching how toFieldValue stores a double into an Integer field.
        return qRound64(v.toDouble());
    case FieldKind::Boolean:
        return v.toBool() ? 1 : 0;
    case FieldKind::DateTime:
        // The time part is dropped: noon of the day after kSerialEpoch gives 1.
        return qint64(std::trunc(dateTimeToSerial(v.toDateTime())));
    case FieldKind::String:
        return toFieldValue(v, ftInteger, 0, fieldName).toLongLong();
    }
    return 0;
}

bool valueToBoolean(const QVariant& v, TFieldType type, const QString& fieldName) {
    if (isNullValue(v))
        return false;
    switch (type) {
    case FieldKind::Boolean:
        return v.toBool();
    case FieldKind::Integer:
        return v.toLongLong() != 0;
    case FieldKind::String:
        return toFieldValue(v, ftBoolean, 0, fieldName).toBool();
    case FieldKind::Float:
    case FieldKind::DateTime:
        break;
    }
    // A Float or DateTime field has no boolean reading and is refused with its shown text.
    refuse(valueToString(v, type), ftBoolean, fieldName);
}

QDateTime valueToDateTime(const QVariant& v, TFieldType type, const QString& fieldName) {
    if (isNullValue(v))
        return {};
    if (type == FieldKind::DateTime)
        return v.toDateTime();
    if (type == FieldKind::Boolean)
        refuse(valueToString(v, type), ftDateTime, fieldName);
    // Integer and Float values go through toFieldValue and are read as serial day counts; text is
    // parsed by the date formats.
    return toFieldValue(v, ftDateTime, 0, fieldName).toDateTime();
}

} // namespace nfe::data
