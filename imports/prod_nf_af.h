#pragma once

// The products-of-AF dialog ("Produto NF/Produtos AF"): on an invoice that came from purchase
// authorisations, the clerk says which of the AFs' products the item being posted stands for.
// The upper grid shows the item's product, the lower one the invoice's AF products with a check
// column; exactly one may be marked. Confirming stores the marked product and brand in stProd and
// stMarca and sets boEscolhido, which the entry screen reads once the dialog has closed.

#include "platform/data/dataset.h"
#include "platform/host/screens/frm_roti_geral.h"
#include "platform/rpc/net_connection.h"
#include "remote/call_frame.h"

class QGroupBox;

namespace host {
class TDataSource;
class TDBGrid;
} // namespace host

class TfrmProdNFAF : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmProdNFAF(QWidget* parent = nullptr);
    ~TfrmProdNFAF() override;

    static QString CodigoTela() { return QStringLiteral("Dfe11900"); }

    // ---- controls
    QGroupBox *grbProdNF, *grbProdAF;
    host::TDBGrid *dbgProdNF, *dbgProdAF;

    // ---- the item's product (GetProdNF's structure, one row) and the AF products (GetProdAF)
    nfe::data::TClientDataSet cdsProdNF{QStringLiteral("cdsProdNF")};
    nfe::data::TClientDataSet cdsProdAF{QStringLiteral("cdsProdAF")};
    host::TDataSource *dtsProdNF, *dtsProdAF;

    // The chosen marker: set only by a confirmed choice, cleared each time the dialog opens.
    bool boEscolhido = false;

    // ---- handlers
    // Fills both grids for the entry screen's current item and invoice, with nothing chosen. Runs
    // each time the dialog opens, since the dialog is kept from one item to the next.
    void FormCreate();
    // Marks the current AF product, or unmarks it when it is marked; a second mark is refused.
    void MarcaProdutoAF();
    // Refuses a confirmation with no AF product marked; otherwise stores the choice.
    void sbtConfirmarClick() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGrids();
    // The record number of the marked AF product, 0 when none is.
    int markedProduct();

    host::TNetConnection netLancNFEntrada_{QStringLiteral("netLancNFEntrada")};
    nfe::remote::CallFrame frame_{this};
};
