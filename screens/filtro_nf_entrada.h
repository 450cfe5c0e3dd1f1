#pragma once

// The invoice list filter: the operator chooses the counterpart, the entry and emission periods,
// the series and the operation types, and the entry screen loads its list for them. The criteria
// of the last confirmation are kept while the screen lives and come back when it reopens. The
// screen also starts a new invoice straight away ("Incluir Nota Fiscal").

#include "platform/db/query.h"
#include "platform/host/screens/frm_roti_geral.h"

#include <QDate>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class TfrmLancNFEntrada;

namespace host {
class TBtnPesquisa;
class TDateEditPlus;
} // namespace host

class TfrmFiltroNFEntrada : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    // Counterpart kinds, in the order of cbbDestRem.
    enum Kind { kCliente = 0, kFornecedor = 1, kFilial = 2, kTodos = 3 };

    // entry: the screen whose list the filter loads and whose lists it shares.
    explicit TfrmFiltroNFEntrada(TfrmLancNFEntrada& entry, QWidget* parent = nullptr);
    ~TfrmFiltroNFEntrada() override;

    // ---- controls
    QComboBox* cbbDestRem;
    QStackedWidget* nbkCliente;
    QLineEdit *medCliente, *medFornecedor, *medFilial;
    QLineEdit *edtNmCliente, *edtNmFornecedor, *edtNmFilial;
    host::TBtnPesquisa *btpCliente, *btpFornecedor;
    host::TDateEditPlus *depEmisIni, *depEmisFim, *depEntrIni, *depEntrFim;
    QRadioButton *rdgTodos, *rdgLista, *rdgTodosTipoOper, *rdgListaTipoOper;
    QToolButton *btpSerie, *btpTipoOper;
    QPushButton *sbtIncNF, *sbtDesfazer;

    // ---- lookups over the reference database
    nfe::db::TADOIBQuery qryCliente, qryFornecedor, qryFilial, qrySerieEntr, qryTipoOper;

    // ---- handlers
    // The default periods: this month up to the processing date; no emission period when the
    // branch enters invoices without it (IDOCINFORNF "S").
    void Atualiza_Datas();
    void FormActivate();
    void cbbDestRemChange();
    void Vd_Cliente();
    void Vd_Fornecedor();
    void Vd_Filial();
    void btpSerieClick();
    void btpTipoOperClick();
    // Checks the criteria, remembers them, loads the entry screen's list and closes.
    void sbtConfirmaClick();
    void sbtConfirmarClick() override { sbtConfirmaClick(); }
    // Leaves the list empty and closes, so the entry screen starts a new invoice.
    void sbtIncNFClick();
    void sbtDesfazerClick();
    // Loads the list again for the last confirmed criteria (the entry screen's refresh), not for
    // whatever a cancelled opening left in the boxes.
    void rerunLastChoice();

    // The customer code picked in the customer search (several customers may share a tax id).
    const QString& chosenCustomer() const { return stCdCliente_; }

protected:
    void showEvent(QShowEvent* event) override;
    // Checks the counterpart code box the operator leaves.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The criteria of the last confirmation.
    struct Criteria {
        int kind = kTodos;
        QString code, name, customer;
        QDate entryFrom, entryTo, issueFrom, issueTo;
        QString series, operTypes;
        bool allSeries = true, allOperTypes = true;
    };

    void buildCounterpart(QWidget* body);
    void buildPeriods(QWidget* body);
    void buildLists(QWidget* body);
    void buildButtons();
    void prepareLookups();
    void remember();
    void validateCounterpart();
    QString& seriesList();
    QString& operTypesList();

    QPointer<TfrmLancNFEntrada> entry_;
    Criteria remembered_;
    QString stCdCliente_;
};
