#pragma once

class QDialog;
class QDialogButtonBox;
class QString;
class QWidget;

namespace host {

// Enables or disables every control inside container while the container itself stays enabled,
// so its frame and caption keep their normal look.
void SetChildEnabled(QWidget* container, bool enabled);

// How wide a window must be for its title bar to show the whole caption: the window manager
// adds the program's name after it and its own buttons beside it.
int CaptionWidth(const QWidget* window);
// Widens a small window to CaptionWidth (a wider one stays as it is).
void FitToCaption(QWidget* window);

// The confirm and "&Cancelar" buttons of a dialog, wired to accept and reject.
QDialogButtonBox* ConfirmCancelButtons(QDialog* dialog, const QString& confirmCaption);

} // namespace host
