#pragma once

// The state-registration picker of the entry screen ("Inscrição Estadual"): the registration
// under which the company receives the invoice, for a company with more than one at the branch
// (its own at the branch, or one of a company related to the branch). A confirmed registration
// goes into the header, which is started or put into edit for it.

#include "platform/db/query.h"
#include "platform/host/screens/frm_roti_geral.h"

class QLineEdit;

class TfrmInscEsta : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmInscEsta(QWidget* parent = nullptr);

    QLineEdit* edtInscEsta;
    // The registration of the company at the branch (IDEMPRRELAC "N") or of a company related
    // to the branch ("S"), by P_CDEMPRESA, P_CDFILIAL and P_CDINSCESTA.
    nfe::db::TADOIBQuery qryVerifInsc;

    // Refuses an empty registration and one the company does not hold at the branch.
    void Vd_InscEsta();
    // Checks the registration and writes it into the header.
    void sbtConfirmarClick() override;
    // Nothing was chosen.
    void sbtCancelarClick() override;

    // The branch and company the registration is looked up for: during an AF or NF-e import
    // (boImpAf) the import's branch, otherwise the entry screen's; the header's company, else
    // the branch's own.
    QString branch() const;
    QString company() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;
};
