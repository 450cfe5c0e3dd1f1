#pragma once

// The error view of one item or of the whole entry ("Visualização dos Erros"): the lines of the
// last closing's answer that concern it.

#include "platform/host/screens/frm_roti_geral.h"

class QListWidget;

class TfrmVisErroLancEntr : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmVisErroLancEntr(QWidget* parent = nullptr);

    QListWidget* lsbErros;

    // Fills the list for the type and product the creator stored: "L" the entry's duplicate
    // document, any other type the product's inactive and irregular-stock lines.
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};
