#pragma once

// The AF import screen ("Importação de AF"): the clerk filters the open purchase authorisations
// destined to the branch (operation type, supplier, dates, AF number, supplier invoice, delivery,
// situation), marks those of one supplier and confirms; the server answers everything the entry
// screen builds the invoice from (ConfirmaAF). Every refusal leaves the screen open with what was
// typed. The screen is created once and kept; the entry screen reads its answer from
// Cli_dfe99200::astLancamento and its modal result.

#include "platform/data/dataset.h"
#include "platform/db/query.h"
#include "platform/host/screens/frm_roti_geral.h"
#include "platform/rpc/net_connection.h"
#include "remote/call_frame.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace host {
class TBtnPesquisa;
class TDataSource;
class TDateEditPlus;
class TDBGrid;
} // namespace host

class TfrmImportaAF : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmImportaAF(QWidget* parent = nullptr);
    ~TfrmImportaAF() override;

    static QString CodigoTela() { return QStringLiteral("DFE11200"); }

    // ---- the filter panel
    QFrame* panFiltro;
    QLabel *lblFilial, *lblNumeroNF;
    QLineEdit *medCdFilial, *edtNmFilial, *medCdTipoOper, *edtNmTipoOper, *medFornecedor,
        *edtNmFornecedor, *medNumeroAF, *medNumeroNF, *medNrEntrega;
    host::TDateEditPlus *depDtInicial, *depDtFinal;
    QComboBox *cbbSituacao, *cbbOdrena;
    host::TBtnPesquisa *btpFilial, *btpTipoOper, *btpFornecedor, *btpNumeroAF, *btpNumeroNF,
        *btpNrEntrega;
    // ---- the lists: "ItemAutf" (the AFs) and "NotaFiscal" (AF and supplier invoice pairs)
    QStackedWidget* ntbGrids;
    host::TDBGrid *dbgAutoForne, *dbgNotaFisc;

    // ---- datasets
    nfe::data::TClientDataSet cdsAutoForne{QStringLiteral("cdsAutoForne")};
    nfe::data::TClientDataSet cdsAFNota{QStringLiteral("cdsAFNota")};
    nfe::data::TClientDataSet cdsNumeroAF{QStringLiteral("cdsNumeroAF")};
    nfe::data::TClientDataSet cdsEntrega{QStringLiteral("cdsEntrega")};
    nfe::data::TClientDataSet cdsRelacEntrega{QStringLiteral("cdsRelacEntrega")};
    nfe::data::TClientDataSet cdsNumNF{QStringLiteral("cdsNumNF")};
    nfe::data::TClientDataSet cdsTipoOper{QStringLiteral("cdsTipoOper")};
    host::TDataSource *dtsAutoForne, *dtsAFNota;

    // ---- lookups over the reference database
    nfe::db::TADOIBQuery qryFilial, qryFornecedor, qryParamGeral, qryEmprRelacFili;

    // ---- opening
    // The screen as a new import finds it: branch from the entry screen, operation type "01",
    // no dates, ordering by code, nothing confirmed.
    void FormCreate();
    // Focus on the operation type, the supplier requirement of the general parameters, and the
    // list the branch's integration of supplier invoices asks for.
    void FormActivate();
    // The branch integrates supplier invoices: the AF list comes with the invoices ("NF mode").
    // Read from the entry screen's branch parameters, which hold both flags.
    bool NFMode() const;
    void ShowListForMode();

    // ---- the filter's checks; each refusal shows its catalogue text on its box and aborts.
    void Vd_Filial(bool required);
    void Vd_TipoOper(bool required);
    void Vd_Fornecedor();
    void Vd_Forne();
    void Vd_Data();
    void Vd_NumeroAF(bool required);
    void Vd_NumeroNF(bool required);
    void Vd_NrEntrega();
    // Typing a delivery number decides the AFs: supplier, AF number, dates and situation are
    // cleared and disabled; clearing it gives them back.
    void medNrEntregaChange();
    // "1" Baixa Parcial, "Z" Em Aberto, "T" empty.
    QString SituacaoAF() const;
    // Leaving the filter loads the list; entering it closes both.
    void panFiltroExit();
    void panFiltroEnter();

    // ---- marking
    // Toggles the current row's mark; a second supplier (or, in NF mode, a second invoice) is
    // refused.
    void MarcaAF();
    // The mark column's title: marks every row, or unmarks them when the current one is marked.
    void MarcaTodos();
    int Marcados() const { return inMarcados_; }
    nfe::data::TClientDataSet& ListaAtual();

    // ---- confirming
    void sbtConfirmaClick();
    void sbtConfirmarClick() override { sbtConfirmaClick(); }
    void sbtCancelarClick() override;

    // The supplier the filter names (its code), empty when none was typed.
    QString CodigoFornecedor() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFilter();
    void buildGrids();
    void prepareLookups();
    void prepareSearches();
    // The post of a mark: counts the marked rows and enables the confirmation.
    void markPosted(nfe::data::TClientDataSet& list, const QString& before);
    [[noreturn]] void refuse(QWidget* box, const char* key);
    void call(const QString& progressKey, const QString& method, const QList<host::Param>& params,
              nfe::data::TClientDataSet& target);

    QString fornecedorMarcado_, numeroNFMarcado_, empresaMarcada_;
    QString stProxCodProd_ = QStringLiteral("NOVOCODIGO");
    int inMarcados_ = 0;
    host::TNetConnection netLancNFEntrada_{QStringLiteral("netLancNFEntrada")};
    nfe::remote::CallFrame frame_{this};
};
