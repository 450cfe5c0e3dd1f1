#pragma once

// Keyboard habits shared by every screen base: Enter walks the fields like Tab, as Brazilian ERP
// operators expect after years of numeric-keypad entry, and tab order is declared in one call.

#include <initializer_list>

class QKeyEvent;
class QWidget;

namespace host {

// True for the controls where Enter means "next field": line edits, spin and date boxes, combo
// boxes. Buttons keep Enter to press themselves, grids and rich text keep it for themselves.
bool MovesOnEnter(const QWidget* focus);

// Turns Enter (without Ctrl, Alt or Shift) on such a control into Tab; true when it did.
bool EnterAsTab(QKeyEvent* event);

// Enter in a dialog: Tab on an editor, nothing on any other control but a button (which presses
// itself), so Enter never reaches the dialog's default button from a field or a grid. True when
// the key was dealt with.
bool EnterInDialog(QKeyEvent* event);

// Chains the widgets' tab order in the order given.
void SetTabOrder(std::initializer_list<QWidget*> chain);

} // namespace host
