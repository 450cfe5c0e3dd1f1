#pragma once

// The closing-errors dialog ("Erros no Fechamento da Nota Fiscal"): the errors and warnings the
// last closing answered, one per line, and what the clerk does about them: close again letting
// the warnings through ("&Fechar NF", or as a return, or writing the AF off in full), check the
// AF, go to the field of an error, or abandon the invoice. A blocking error leaves closing out.

#include "platform/host/screens/frm_roti_geral.h"

class QPushButton;

namespace host {
class TDBGrid;
}

class TfrmErros : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmErros(QWidget* parent = nullptr);

    host::TDBGrid* dbgErros;
    QPushButton *bbtOK, *bbtDevolucao, *bbtBaixaTotal, *bbtConsisteAF, *bbtVisualizar;

    // The buttons' state from the closing's answer and the branch parameters.
    void FormCreate();
    void FormActivate();
    void bbtOKClick();
    void bbtDevolucaoClick();
    void bbtBaixaTotalClick();
    void bbtConsisteAFClick();
    void bbtVisualizarClick();
    // "&Cancelar", Esc and the window's close button: the invoice's changes are dropped.
    void sbtCancelarClick() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Closes with answer, unless a button already closed the dialog.
    void closeWith(QChar answer, bool accepted);
    // The release list of a closing that lets the warnings through; total: the AF write-off one.
    QString releaseFor(bool total) const;
    // The invoice goes back into edit for the closing that follows.
    void editInvoice();
};
