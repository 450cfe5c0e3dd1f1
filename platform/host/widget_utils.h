#pragma once

class QDialog;
class QDialogButtonBox;
class QString;
class QWidget;

namespace host {

// Enables or disables every control inside container while the container itself stays enabled,
// so its frame and caption keep their normal look.
void SetChildEnabled(QWidget* container, bool enabled);

// The confirm and "&Cancelar" buttons of a dialog, wired to accept and reject.
QDialogButtonBox* ConfirmCancelButtons(QDialog* dialog, const QString& confirmCaption);

} // namespace host
