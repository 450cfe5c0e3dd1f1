#pragma once

// The warehouse/location picker of the entry screen ("Almoxarifado/Localização"): the warehouse
// and stock location that receive the invoice's goods, written into the header being typed, with
// a read-only view of where each item of the stored invoice is kept. The branch parameters say
// whether warehouse and location may be chosen at all; the operator's right over the chosen
// pair is checked on the stock server before anything is written.

#include "platform/data/dataset.h"
#include "platform/db/query.h"
#include "platform/host/screens/frm_roti_geral.h"
#include "platform/rpc/net_connection.h"
#include "remote/call_frame.h"

class QGroupBox;
class QLineEdit;

namespace host {
class TBtnPesquisa;
class TDataSource;
class TDBGrid;
} // namespace host

class TfrmAlmoLocal : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmAlmoLocal(QWidget* parent = nullptr);
    ~TfrmAlmoLocal() override;

    // ---- controls
    QLineEdit *medCdAlmoxEstoq, *medCdLocalEstoq;
    host::TBtnPesquisa *btpAlmoxEstoq, *btpLocalEstoq;
    QLineEdit *edtDsAlmoxEstoq, *edtDsLocalEstoq;
    QGroupBox* grbItemProduto;
    host::TDBGrid* dbgItemProduto;

    // ---- the items of the invoice with where they are kept (GetProdAlmoLoca)
    nfe::data::TClientDataSet cdsItemProduto{QStringLiteral("cdsItemProduto")};
    host::TDataSource* dtsItemProduto;

    // ---- lookups: the branch's warehouses (P_CDALMOXARIFE null: all) and a warehouse's
    // locations (P_CDLOCALESTOQ null: all)
    nfe::db::TADOIBQuery qryAlmoxarifado, qryLocalEstoque;

    // ---- handlers
    // Fills the item view from the server.
    void FormShow();
    // Enables the fields the branch uses while the header is typed and shows the header's
    // warehouse and location, or the branch's defaults when it has none.
    void FormActivate();
    void Vd_Almoxarifado();
    void Vd_LocalEstoque();
    // While the header is typed: checks what the branch uses, the operator's right over the
    // pair, and writes it into the header (and, during an AF import, into the items shown).
    // Otherwise it only closes.
    void sbtConfirmarClick() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void buildFields();
    void buildItems();
    void prepareSearches();
    // The descriptions of what the boxes hold, without refusing anything.
    void describe();
    bool describeWarehouse();
    bool describeLocation();

    host::TNetConnection netLancNFEntrada_{QStringLiteral("netLancNFEntrada")};
    host::TNetConnection netEstoque_{QStringLiteral("netEstoque")};
    nfe::remote::CallFrame frame_{this};
};
