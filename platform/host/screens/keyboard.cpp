/*
 * Decides what Enter does on the focused control: editors outside item views get it replayed as
 * Tab, and dialogs swallow the rest; SetTabOrder links each widget to the next.
 */
#include "platform/host/screens/keyboard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace host {

namespace {

bool insideItemView(const QWidget* w) {
    // Climbs the parent chain, so an editor opened inside a grid's cell counts as part of the
    // grid.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p))
            return true;
    return false;
}

} // namespace

bool MovesOnEnter(const QWidget* focus) {
    if (!focus || insideItemView(focus)) // a grid's cell editor commits the cell instead
        return false;
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
           qobject_cast<const QComboBox*>(focus);
}

bool EnterAsTab(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries the keypad modifier; masking it makes that key count the same as the
    // main Enter.
    const auto held = event->modifiers() & ~Qt::KeypadModifier;
    QWidget* focus = QApplication::focusWidget();
    if (!enter || held != Qt::NoModifier || !MovesOnEnter(focus))
        return false;
    // A real Tab press, so the control's own leaving checks run exactly as with Tab.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(focus, &tab);
    return true;
}

bool EnterInDialog(QKeyEvent* event) {
    // Any Return or Enter reports true, even one not turned into Tab, so the caller drops it.
    return EnterAsTab(event) || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void SetTabOrder(std::initializer_list<QWidget*> chain) {
    QWidget* previous = nullptr;
    for (QWidget* w : chain) {
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace host
