#pragma once

// The NF-e information dialog ("Informações NF-e"): when an invoice with an access key is closed,
// the clerk gives the authorisation protocol and the date and time of the DANFE (the printed
// NF-e). The date is the header's DTHRPROTOCOLNFE; the entry screen keeps date and time as a text
// "dd/mm/yyyy hh:nn".

#include "platform/host/dbctrls/data_source.h"
#include "platform/host/screens/frm_roti_geral.h"

class QLineEdit;
namespace host {
class TDBDateEdit;
}

class TfrmInfoNFE : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmInfoNFE(QWidget* parent = nullptr);

    host::TDBDateEdit* depDtDanfe;
    QLineEdit* medHora;    // "99:99"
    QLineEdit* medProtAut; // 15 characters
    host::TDataSource dtsNotaFiscal;

    // The invoice the dialog is shown for: the entry screen's header, put in edit for it, and the
    // date-time text the entry screen keeps. Both must outlive the showing.
    void Prepara(nfe::data::TClientDataSet& header, QString& keptDateTime);

    // Leaving the time: "9:5" becomes "09:05"; a time that is none keeps the clerk on the box.
    void medHoraExit();
    // Checks the three values and hands them to the invoice.
    void sbtConfirmarClick() override;
    // Leaves the invoice as it was before the dialog.
    void sbtCancelarClick() override;

protected:
    void showEvent(QShowEvent* event) override;
    // Lets go of the invoice, which may go before the dialog does.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    nfe::data::TClientDataSet* header_ = nullptr;
    QString* kept_ = nullptr;
    bool startedEdit_ = false;
};
