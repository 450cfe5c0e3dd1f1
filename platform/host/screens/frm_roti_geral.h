#pragma once

// TfrmRotiGeral: the base of the small modal routines (pickers, filters, confirmations of a
// value). The screen puts its controls in the body panCorpo; below it sit "&Confirmar"
// (sbtConfirmar) and "&Cancelar" (sbtCancelar). Confirm closes the dialog accepted only when
// sbtConfirmarClick ran to its end, so a handler that refuses the input with the silent abort
// keeps the user on the dialog with what was typed. Esc and the window's close button are cancel.

#include <QDialog>

class QPushButton;

namespace host {

class TfrmRotiGeral : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRotiGeral(QWidget* parent = nullptr);

    QWidget* panCorpo;
    QPushButton* sbtConfirmar;
    QPushButton* sbtCancelar;

    // Checks and takes the input; throw (MensErro) to keep the dialog open.
    virtual void sbtConfirmarClick() {}
    // Runs before the dialog closes rejected; throw to keep it open.
    virtual void sbtCancelarClick() {}

    // Confirm as the button does: the handler, then accept when it did not abort.
    void Confirmar();
    // Closes rejected when the cancel handler lets it.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Wide enough for the caption, however little the body holds.
    void showEvent(QShowEvent* event) override;
};

} // namespace host
