/*
 * Turns numbers and date-times into text by reading pattern strings character by character.
 * FormatFloat splits the pattern into sign sections, picks one, parses it into a NumberPattern,
 * and renderNumber writes the digits with the separators of brLocale(). FormatDateTime walks the
 * pattern once. runLength measures each run of the same letter, and the run is replaced by one
 * date or time part. A flag carried from one run to the next decides whether "m" means month or
 * minute. Nothing is kept between calls.
 */
#include "platform/data/display_format.h"

#include "platform/data/field_values.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace nfe::data {

namespace {

// Splits on ';' outside quotes.
QStringList splitSections(const QString& format) {
    // Starting with one empty section means a format without ';' gives one section. Quote
    // characters stay in the section text so parsePattern still sees them. "a;b" gives ["a", "b"].
    QStringList sections{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last().append(c);
    }
    return sections;
}

struct NumberPattern {
    QString prefix, suffix;
    int intZeros = 0, fracZeros = 0, fracDigits = 0;
    bool grouping = false, hasDigits = false;
};

// Literal text before the first digit placeholder becomes the prefix and text after the last
// becomes the suffix, while text between placeholders is dropped. "R$ #,##0.00" gives prefix "R$
// ", intZeros 1, two fraction digits, both required, and grouping. A second '.' or a ',' after the
// point counts as a literal.
NumberPattern parsePattern(const QString& section) {
    NumberPattern p;
    bool afterPoint = false;
    QString pendingLiteral;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype end = section.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? section.size() : end;
            pendingLiteral += section.mid(i + 1, stop - i - 1);
            i = stop;
        } else if (c == u'0' || c == u'#') {
            if (!p.hasDigits)
                p.prefix = pendingLiteral;
            pendingLiteral.clear();
            p.hasDigits = true;
            if (afterPoint) {
                ++p.fracDigits;
                // fracZeros marks the last '0' after the point: "0.#0" keeps both fraction digits,
                // while "0.0#" requires only one.
                if (c == u'0')
                    p.fracZeros = p.fracDigits;
            } else if (c == u'0') {
                ++p.intZeros;
            }
        } else if (c == u'.' && !afterPoint) {
            afterPoint = true;
        } else if (c == u',' && !afterPoint) {
            p.grouping = true;
        } else {
            pendingLiteral += c;
        }
    }
    if (p.hasDigits)
        p.suffix = pendingLiteral;
    else
        p.prefix = pendingLiteral;
    return p;
}

// Groups from the right: "1234567" with '.' gives "1.234.567".
QString groupDigits(const QString& digits, QChar separator) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

QString renderNumber(const NumberPattern& p, double magnitude, bool& allZero) {
    // Rounds to fracDigits first, then drops trailing zeros past fracZeros: 2.5 with "0.0#" gives
    // "2.50", which trims to "2,5". Leading zeros are stripped and then padded back to intZeros,
    // so 0.5 with "#.00" gives ",50" and with "0.00" gives "0,50".
    QString fixed = QString::number(magnitude, 'f', p.fracDigits);
    QString intPart = fixed.section(u'.', 0, 0);
    QString fracPart = fixed.section(u'.', 1, 1);
    while (fracPart.size() > p.fracZeros && fracPart.endsWith(u'0'))
        fracPart.chop(1);
    while (intPart.startsWith(u'0'))
        intPart.remove(0, 1);
    while (intPart.size() < p.intZeros)
        intPart.prepend(u'0');
    // Checked on the rounded text, so -0.001 with "0.00" renders as "0,00" with no minus sign.
    allZero =
        std::none_of(fixed.cbegin(), fixed.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    const QLocale& locale = brLocale();
    QString out = p.grouping ? groupDigits(intPart, locale.groupSeparator().at(0)) : intPart;
    if (!fracPart.isEmpty())
        out += locale.decimalPoint() + fracPart;
    return out;
}

QString stripDot(QString name) {
    if (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

qsizetype runLength(const QString& f, qsizetype i) {
    qsizetype n = 1;
    while (i + n < f.size() && f[i + n].toLower() == f[i].toLower())
        ++n;
    return n;
}

QString twoDigits(int v) {
    return QString::number(v).rightJustified(2, u'0');
}

} // namespace

QString FormatFloat(const QString& format, double value) {
    // Infinity and NaN give empty text. An empty format falls back to valueToString.
    if (!std::isfinite(value))
        return {};
    if (format.isEmpty())
        return valueToString(value, ftFloat);
    const QStringList sections = splitSections(format);
    QString section = sections[0];
    bool ownSign = false;
    // A negative value uses a non-empty second section and prints only the magnitude, so
    // "0.00;(0.00)" with -3 gives "(3,00)". Zero uses a non-empty third section. Empty sections
    // fall back to the first.
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        section = sections[1];
        ownSign = true;
    } else if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty()) {
        section = sections[2];
    }
    const NumberPattern p = parsePattern(section);
    // A section with no digit placeholders, such as quoted text only, returns just that text.
    if (!p.hasDigits)
        return p.prefix;
    bool allZero = true;
    const QString number = renderNumber(p, std::fabs(value), allZero);
    const QString sign = value < 0 && !ownSign && !allZero ? QStringLiteral("-") : QString();
    return sign + p.prefix + number + p.suffix;
}

QString FormatDateTime(const QString& format, const QDateTime& value) {
    if (!value.isValid())
        return {};
    const QLocale& locale = brLocale();
    const QDate date = value.date();
    const QTime time = value.time();
    // Fixed patterns rather than locale ones, used by ddddd, c and tt.
    const QString shortDate = date.toString(QStringLiteral("dd/MM/yyyy"));
    const QString longTime = time.toString(QStringLiteral("HH:mm:ss"));
    // "am/pm" anywhere in the format switches every hour run to 12-hour time.
    const bool twelveHour = format.contains(QStringLiteral("am/pm"), Qt::CaseInsensitive);
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        const QChar lower = c.toLower();
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            // An unterminated quote copies the rest of the format and ends the loop.
            i = stop + 1;
            continue;
        }
        if (format.mid(i, 5).compare(QStringLiteral("am/pm"), Qt::CaseInsensitive) == 0) {
            out += time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 5;
            continue;
        }
        // Runs ignore case, so "dD" is one run of two.
        const qsizetype n = runLength(format, i);
        bool hour = false;
        if (lower == u'd') {
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += twoDigits(date.day());
            else if (n == 3)
                out += stripDot(locale.dayName(date.dayOfWeek(), QLocale::ShortFormat));
            else if (n == 4)
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            else if (n == 5)
                out += shortDate;
            else
                out += locale.toString(date, QLocale::LongFormat);
        } else if (lower == u'm') {
            // afterHour is true only when the previous letter run was an hour, so "hh:mm" gives
            // minutes and "dd/mm" gives the month. After an hour, runs of three or more m still
            // give two-digit minutes.
            if (afterHour)
                out += n == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            else if (n == 1)
                out += QString::number(date.month());
            else if (n == 2)
                out += twoDigits(date.month());
            else if (n == 3)
                out += stripDot(locale.monthName(date.month(), QLocale::ShortFormat));
            else
                out += locale.monthName(date.month(), QLocale::LongFormat);
        } else if (lower == u'y') {
            // Runs of one or two give the year modulo 100 padded to two digits; longer runs give
            // the full year.
            out += n <= 2 ? twoDigits(date.year() % 100) : QString::number(date.year());
        } else if (lower == u'h') {
            int h = time.hour();
            if (twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            out += n == 1 ? QString::number(h) : twoDigits(h);
            hour = true;
        } else if (lower == u'n') {
            out += n == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
        } else if (lower == u's') {
            out += n == 1 ? QString::number(time.second()) : twoDigits(time.second());
        } else if (lower == u'z') {
            out += n >= 3 ? QString::number(time.msec()).rightJustified(3, u'0')
                          : QString::number(time.msec());
        } else if (lower == u't') {
            out += n == 1 ? time.toString(QStringLiteral("HH:mm")) : longTime;
        } else if (lower == u'c') {
            out += shortDate;
            // At exactly midnight "c" shows only the date.
            if (time != QTime(0, 0))
                out += u' ' + longTime;
        } else {
            // Any other character, including '/' and ':', is copied as its whole run.
            out += QString(n, c);
        }
        // Only a letter decides whether the next "m" means minutes; separators keep the meaning.
        if (c.isLetter())
            afterHour = hour;
        i += n;
    }
    return out;
}

} // namespace nfe::data
