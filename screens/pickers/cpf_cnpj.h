#pragma once

// The CPF/CNPJ dialog of the entry screen: the CPF or CNPJ of a counterpart that is not in the
// register, asked for by operation types that want it. It opens over the control it is asked
// from, shows a valid value in its person type's picture, and writes an accepted value into the
// header field it was given. Enter confirms; Escape cancels, clearing what was typed.

#include "platform/db/query.h"
#include "platform/host/screens/frm_roti_geral.h"

class QLineEdit;

namespace nfe::data {
class TField;
}

class TfrmCpfCnpj : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmCpfCnpj(QWidget* parent = nullptr);

    QLineEdit* medCodigo;
    // Suppliers by P_NRINSJURFORN, or all with P_TNRINSJURFORN "T".
    nfe::db::TADOIBQuery qryFornecedor;

    // The header field an accepted value goes into (none: the value is only checked).
    void SetField(nfe::data::TField* field) { field_ = field; }
    // Shows the caption and the current value (stCaption, stCPFCNPJ).
    void FormShow();
    // Puts the dialog over anchor (at its place for an edit box, centred over anything else),
    // inside the screen; the place is kept in ptPosicao.
    void PlaceOver(QWidget* anchor);

    // The checks of leaving the field: an empty value is refused; while the header is typed, a
    // value that is neither a CPF nor a CNPJ, or that is a registered supplier's, is refused and
    // any other goes into the field, shown in its picture.
    void medCodigoExit();
    void sbtConfirmarClick() override { medCodigoExit(); }
    void sbtCancelarClick() override;
    bool Cancelled() const { return cancelled_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    nfe::data::TField* field_ = nullptr;
    bool cancelled_ = false;
};
