#pragma once

// The AF consistency report ("Consistência de AF"): the invoice on the entry screen, with its
// pending changes, compared with the AFs it relates: each item's quantity and price against the
// AF's, the AFs and their items, their programmed dates, the goods received and the
// instalments. Printed to a preview, a printer or a PDF file, as every report.

#include "platform/data/dataset.h"
#include "platform/host/screens/frm_dados_ger_rel.h"
#include "platform/rpc/net_connection.h"
#include "remote/call_frame.h"

namespace host {
class TDataSource;
class TDBGrid;
} // namespace host

class TfrmConsisteAF : public host::TfrmDadosGerRel {
    Q_OBJECT
public:
    explicit TfrmConsisteAF(QWidget* parent = nullptr);
    ~TfrmConsisteAF() override;

    // ---- GetConsisteAFNF's seven answers
    nfe::data::TClientDataSet cdsCorpo{QStringLiteral("cdsCorpo")};
    nfe::data::TClientDataSet cdsItens{QStringLiteral("cdsItens")};
    nfe::data::TClientDataSet cdsVencimentos{QStringLiteral("cdsVencimentos")};
    nfe::data::TClientDataSet cdsRecebMerc{QStringLiteral("cdsRecebMerc")};
    nfe::data::TClientDataSet cdsAF{QStringLiteral("cdsAF")};
    nfe::data::TClientDataSet cdsAutoForn{QStringLiteral("cdsAutoForn")};
    nfe::data::TClientDataSet cdsDtEntrega{QStringLiteral("cdsDtEntrega")};

    // The items and their comparison, on the dialog before anything is printed.
    host::TDBGrid* dbgItens;
    host::TDataSource* dtsItens;

    // Asks the server for the comparison of the entry screen's invoice, pending changes included.
    void FormCreate();
    void MontaRelatorio(QTextCursor& cursor) override;

private:
    host::TNetConnection netLancNFEntrada_{QStringLiteral("netLancNFEntrada")};
    nfe::remote::CallFrame frame_{this};
};
