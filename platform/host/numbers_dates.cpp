/*
 * Rounds doubles by their printed decimal digits, parses typed day/month/year text into dates,
 * stores them in fields and gives a month's first day. The field overload of DateSetText relies on
 * the text overload, which returns a null value for blank input.
 */
#include "platform/host/numbers_dates.h"

#include "platform/data/field.h"
#include "platform/host/dialogs.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace host {

double RoundDec(double value, int decimals) {
    if (!std::isfinite(value))
        return value;
    // 15 significant digits in scientific notation: "-2.67500000000000e+00".
    char text[40];
    // 2.675 prints as "2.67500000000000e+00": the digits are "267500000000000" and the exponent is
    // 0.
    std::snprintf(text, sizeof text, "%.14e", value);
    const bool negative = text[0] == '-';
    const char* mantissa = text + (negative ? 1 : 0);
    char digits[16];
    int n = 0;
    for (const char* p = mantissa; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits[n++] = *p;
    const int exponent = std::atoi(std::strchr(mantissa, 'e') + 1);

    // Keep the digits up to the wanted decimal place, then look at the first one dropped.
    const int keep = exponent + 1 + decimals;
    // Nothing is dropped when all the digits lie inside the wanted places, so the 15-digit reading
    // is returned.
    if (keep >= n)
        return std::strtod(text, nullptr);
    // With 2 decimals keep is 0 + 1 + 2 = 3: kept is 267, the dropped digit is '5', so "268e-2"
    // gives 2.68.
    long long kept = 0;
    for (int i = 0; i < keep; ++i)
        kept = kept * 10 + (digits[i] - '0');
    if (keep >= 0 && digits[keep] >= '5')
        ++kept;
    // Values below the wanted place give zero; keep 0 may still round up, 0.6 to 0 decimals giving
    // 1.
    if (keep < 0)
        kept = 0;
    char rounded[48];
    std::snprintf(rounded, sizeof rounded, "%s%llde%d", negative ? "-" : "", kept, -decimals);
    return std::strtod(rounded, nullptr);
}

double MaxNumber(double a, double b) {
    return std::max(a, b);
}

double MaxNumber(std::initializer_list<double> values) {
    return std::max(values);
}

QString DateMask() {
    return QStringLiteral("99/99/9999");
}

QVariant DateSetText(const QString& text) {
    static const QRegularExpression blank(QStringLiteral("^[\\s/_]*$"));
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})\\s*$"));
    if (blank.match(text).hasMatch())
        return QVariant(QMetaType::fromType<QDate>());
    const auto m = shape.match(text);
    QDate date;
    if (m.hasMatch()) {
        int year = m.captured(3).toInt();
        // If the current year ends in 26, the limit is 26 + 49 = 75: "75" stays in this century,
        // and "76" moves to the previous one.
        if (m.captured(3).size() == 2) // two-digit years fall within 50 years of today
            year += 100 * (QDate::currentDate().year() / 100) +
                    (year > QDate::currentDate().year() % 100 + 49 ? -100 : 0);
        date = QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
    }
    // A wrong shape or an impossible day such as 31/02 leaves date invalid and goes to MensErro.
    if (!date.isValid())
        MensErro(QStringLiteral("'%1' não é uma data válida.").arg(text.trimmed()));
    return date;
}

void DateSetText(nfe::data::TField& field, const QString& text) {
    const QVariant date = DateSetText(text);
    if (date.isNull())
        field.Clear();
    else
        field.SetValue(QDateTime(date.toDate(), QTime(0, 0)));
}

QDate PriDiaMes(const QDate& date) {
    return QDate(date.year(), date.month(), 1);
}

} // namespace host
