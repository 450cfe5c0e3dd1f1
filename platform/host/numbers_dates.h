#pragma once

// Rounding and date routines of the host.

#include <QDate>
#include <QString>
#include <QVariant>
#include <initializer_list>

namespace nfe::data {
class TField;
}

namespace host {

// Rounds half away from zero on the decimal value the number stands for, not on its binary
// neighbour: 2.675 gives 2.68 (as a double 2.675 is 2.67499999...). The number is first read to
// 15 significant digits, which also absorbs the noise sums of money pick up (1.1 + 2.2).
double RoundDec(double value, int decimals);

double MaxNumber(double a, double b);
double MaxNumber(std::initializer_list<double> values);

// The edit mask of a date field ("31/12/2026").
QString DateMask();

// Reads a date typed in a date field: a null value when nothing was typed (blank or only the
// mask's separators); "31/12/2026", "31/12/26" or "1/2/2026" otherwise. A text that is no date
// shows "'<text>' não é uma data válida." and stops the action, leaving the field as it was.
QVariant DateSetText(const QString& text);
// The same written into a date field (what a field's OnSetText hands over): cleared when nothing
// was typed, the date at midnight otherwise.
void DateSetText(nfe::data::TField& field, const QString& text);

QDate PriDiaMes(const QDate& date);

} // namespace host
