#pragma once

// The NF-e/AF product matching screen ("Relacionamento Produtos AF X Produtos NF-e"): every item
// of the supplier's NF-e is related to a product of the system and, when the invoice comes from
// AFs, to a product of those AFs. The server proposes a product for each item; the clerk checks
// or changes them in the one editable column. Confirming rebuilds the entry screen's AF
// relations from the matched items, remembers each match for the supplier and hands the items
// back in Cli_dfe99230::astLancamento; "Abortar" clears Cli_dfe99230::boControleFecha.

#include "platform/data/dataset.h"
#include "platform/db/query.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/screens/frm_roti_geral.h"
#include "platform/rpc/net_connection.h"
#include "remote/call_frame.h"

namespace host {
class TDBGrid;
}

class TfrmRelProAFNFe : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmRelProAFNFe(QWidget* parent = nullptr);

    static QString CodigoTela() { return QStringLiteral("DFE11230"); }

    host::TDBGrid* dbgPadrao; // the NF-e items
    host::TDBGrid* dbgAF;     // the AF items, merged

    nfe::data::TClientDataSet cdsItensNFe{QStringLiteral("cdsItensNFe")};
    nfe::data::TClientDataSet cdsItensNFeAux{QStringLiteral("cdsItensNFeAux")};
    nfe::data::TClientDataSet cdsAuxAF{QStringLiteral("cdsAuxAF")};
    nfe::data::TClientDataSet cdsItensAF{QStringLiteral("cdsItensAF")};
    nfe::data::TClientDataSet cdsPesqProdAf{QStringLiteral("cdsPesqProdAf")};
    nfe::data::TClientDataSet cdsParamIntegra{QStringLiteral("cdsParamIntegra")};
    nfe::data::TClientDataSet cdsProdutoOL{QStringLiteral("cdsProdutoOL")};
    host::TDataSource dtsItensNFe{nullptr, &cdsItensNFe};
    host::TDataSource dtsItensAF{nullptr, &cdsItensAF};
    nfe::db::TADOIBQuery qryProduto, qryVdProduto;

    // Opening with the items the creator received (Cli_dfe99230::oleItNFe, oleItAF): the AF items
    // merged, the server's proposal, the settings and the OL products.
    void Abre(const QVariant& itensNFe, const QVariant& itensAF);
    // The grid is read-only while an item the branch locks (IDNOTALTERA "S") is current.
    void AtualizaEdicao();
    // The ellipsis of the product column: the search among the products the item may take.
    void dbgPadraoEditButtonClick();
    // Checks the current item's product and fills its system product; required: on confirming.
    void Vd_Produto(bool required);

    void sbtConfirmarClick() override;
    // "Abortar": asks, and on Yes leaves without confirming.
    void sbtCancelarClick() override;

    bool TemItensAF() const { return cdsAuxAF.Active() && !cdsAuxAF.IsEmpty(); }
    bool SoProdutosAF() const; // IDPERIMPSPRAF "S"
    bool FilialOL() const;     // the receiving branch's function is "O"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildGrids();
    void cdsItensNFeBeforePost();
    [[noreturn]] void refuse(const char* key);
    QString filialFuncao_;
    bool validating_ = false;
    host::TNetConnection netLancNFEntrada_{QStringLiteral("netLancNFEntrada")};
    nfe::remote::CallFrame frame_{this};
};
