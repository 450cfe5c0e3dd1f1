/*
 * A masked date line edit that reads its text as a QDate. On leaving the field, once checkOnExit
 * allows, it rewrites a non-empty date in its four-digit-year form.
 */
#include "platform/host/date_edit.h"

#include "platform/host/exit_check.h"
#include "platform/host/numbers_dates.h"

#include <QFocusEvent>

namespace host {

TDateEditPlus::TDateEditPlus(QWidget* parent) : QLineEdit(parent) {
    setInputMask(DateMask() + QStringLiteral(";_"));
}

QDate TDateEditPlus::Date() const {
    return DateSetText(text()).toDate();
}

void TDateEditPlus::SetDate(const QDate& date) {
    setText(date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString());
}

bool TDateEditPlus::IsEmpty() const {
    QString typed = text();
    // Removing separators and mask blanks leaves only the typed digits, so a fully unfilled mask
    // counts as empty.
    return typed.remove(QLatin1Char('/')).remove(QLatin1Char('_')).trimmed().isEmpty();
}

void TDateEditPlus::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (checkOnExit(this, event, [this] { (void)Date(); }) && !IsEmpty())
        SetDate(Date()); // "01/02/26" is shown as "01/02/2026"
}

} // namespace host
