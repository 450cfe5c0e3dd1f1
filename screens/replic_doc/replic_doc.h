#pragma once

// "Replicação de Documento": mirrors the entry screen's invoice into other branches by a
// replication model. The clerk picks the model (its lines come from the server), reviews or edits
// the lines (origin, destination, entry or exit, operation type, series, warehouse, location),
// may name the branch whose default series the exit lines take, and confirms: the server writes
// every mirror in one call. From the confirm path of an invoice being edited the lines are only
// collected; the entry screen replicates them once its closing stored the invoice
// (ReplicaAposFechamento), so the mirrors name the launch the closing assigned.

#include "platform/data/dataset.h"
#include "platform/db/query.h"
#include "platform/host/screens/frm_roti_geral.h"
#include "platform/rpc/net_connection.h"
#include "remote/call_frame.h"

class QLineEdit;
class QPushButton;

namespace host {
class TBtnPesquisa;
class TDataSource;
class TDBGrid;
} // namespace host

class TfrmReplicDoc : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmReplicDoc(QWidget* parent = nullptr);
    ~TfrmReplicDoc() override;

    // ---- controls, named as the system names them
    QLineEdit *medCodigo, *edtNmReplicDoc, *medCDFilial, *edtNmFilial;
    host::TBtnPesquisa *btpReplicDoc, *btpFilial;
    host::TDBGrid* dbgTrabReplicDoc;
    QPushButton* sbtCancel; // "Limpar"
    host::TDataSource* dtsTrabReplicDoc;

    nfe::data::TClientDataSet cdsReplicDoc{QStringLiteral("cdsReplicDoc")};
    nfe::data::TClientDataSet cdsTrabReplicDoc{QStringLiteral("cdsTrabReplicDoc")};
    nfe::data::TClientDataSet cdsIrregEst{QStringLiteral("cdsIrregEst")};
    nfe::data::TClientDataSet cdsVerifReplic{QStringLiteral("cdsVerifReplic")};
    nfe::db::TADOIBQuery qryFilial, qryTipoOperac, qrySerieNF, qrySerieEntr, qryAlmoxarife,
        qryLocalizacao, qryFilGerEsp;

    // ---- handlers
    void FormShow();
    void medCodigoExit();
    void Vd_Codigo();
    void Vd_FilialEsp();
    void cdsTrabReplicDocBeforePost();
    void cdsTrabReplicDocNewRecord();
    void dbgTrabReplicDocEditButtonClick();
    void dbgTrabReplicDocColExit();
    // Checks warehouses and locations as required, the mirror branch, then replicates.
    void sbtConfirmaClick();
    void sbtConfirmarClick() override { sbtConfirmaClick(); }
    void sbtCancelClick();
    // Sends the lines (check: the first try; false after the clerk accepted irregular stock)
    // and interprets the answer; true when the replication was stored.
    bool GeraReplicacao(bool check);
    // The confirm path of the entry screen: the lines collected before the closing now belong
    // to the launch the closing assigned; replicates them. True when stored.
    bool ReplicaAposFechamento(const QString& launch);
    // The entry screen's replicate command reloads the lines of the invoice it opens the screen
    // for.
    void FechaLinhas() {
        cdsTrabReplicDoc.Close();
        linesLoaded_ = false;
    }
    // Whether the clerk confirmed lines to replicate after the closing.
    bool ReplicacaoPendente() const { return pending_; }

    // The lines the screen would send: this invoice's, as the filter shows them.
    nfe::data::DataPacket VisibleLines();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void declareDatasets();
    void declareLookups();
    void LoadLines();
    void CompleteLines();
    void LoadModel(const QString& code);
    void SetEditable(bool editable);
    void Vd_Filial(const char* field, const char* nameField, const char* required,
                   const char* missing);
    void Vd_TipoOper();
    void Vd_Serie(bool required);
    void Vd_Almox(bool required);
    void Vd_Local(bool required);
    QString LineBranch();
    // Stops with the text, focusing the grid's column of field.
    [[noreturn]] void RefuseLine(const char* field, const QString& text);
    bool linesLoaded_ = false;
    bool completing_ = false; // lines stamped with the invoice, not typed: no checks
    bool pending_ = false;

    host::TNetConnection netLancNFEntrada_{QStringLiteral("netLancNFEntrada")};
    host::TNetConnection netEstoque_{QStringLiteral("netEstoque")};
    nfe::remote::CallFrame frame_{this};
};
