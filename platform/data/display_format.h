#pragma once

// Display formats as the screens declare them ("#,##0.00", "###0.00%", "ddd ddddd hh:nn:ss"),
// rendered with Brazilian separators and names: FormatFloat("#,##0.00", 1234.56) == "1.234,56".

#include <QDateTime>
#include <QString>

namespace nfe::data {

// Numeric pattern: '0' a required digit, '#' an optional digit, '.' the decimal point, ',' anywhere
// among the integer digits turns on thousands grouping, quoted text and other characters are
// copied, and up to three sections separated by ';' serve positive, negative and zero values.
QString FormatFloat(const QString& format, double value);

// Date-time pattern: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after an hour),
// yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm, '/' and ':' separators, quoted text.
// An invalid date-time gives an empty text.
QString FormatDateTime(const QString& format, const QDateTime& value);

} // namespace nfe::data
