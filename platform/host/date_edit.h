#pragma once

// TDateEditPlus: a date box not bound to a field (filters, periods). Typed as "31/12/2026"; an
// empty box is no date; an impossible date is refused when the user leaves the box.

#include <QDate>
#include <QLineEdit>

namespace host {

class TDateEditPlus : public QLineEdit {
public:
    explicit TDateEditPlus(QWidget* parent = nullptr);

    // The typed date; null when the box is empty. An impossible date shows its message and stops
    // the action, like a check of the screen.
    QDate Date() const;
    void SetDate(const QDate& date);
    bool IsEmpty() const;

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace host
