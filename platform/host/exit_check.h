#pragma once

// Checks a control's value when the user leaves it, the way every field of the screens does: a
// failed check shows its message (through the guard) and puts the user back on the control. And
// the other side: what a screen does when the user enters a control.

#include <Qt>
#include <functional>

class QFocusEvent;
class QWidget;

namespace host {

// Runs check when event is the user leaving control (not a dialog or another window taking the
// focus). False when the check failed and the focus was sent back to the control.
bool checkOnExit(QWidget* control, const QFocusEvent* event, const std::function<void()>& check);

// The user moved the focus (Tab, Shift+Tab, a click, a shortcut), not code nor another window:
// only such moves run the checks of the field or group left.
bool movedByUser(Qt::FocusReason reason);

// Runs enter (inside the guard) each time the user moves the focus into control from outside it:
// a grid's own cell editor handing the focus back, code moving the focus, or a closing window
// giving it back does not count.
void onUserEnter(QWidget* control, std::function<void()> enter);

} // namespace host
