#include "entry/lanc_nf_entrada.h"

#include "entry/browse_events.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/guard.h"
#include "platform/host/numbers_dates.h"
#include "platform/host/pictures.h"
#include "platform/host/screens/keyboard.h"
#include "screens/filtro_nf_entrada.h"
#include "screens/secondary_screens.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Cli_dfe99000;
using nfe::data::dsEdit;
using nfe::data::dsInsert;

TfrmLancNFEntrada::TfrmLancNFEntrada(QWidget* parent) : host::TfrmPadrao(parent) {
    setObjectName(QStringLiteral("frmLancNFEntrada"));
    setWindowTitle(QStringLiteral("Lançamento NF Complemento/Importação"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Commands first: attaching the datasets below already recomputes them.
    buildCommands();
    buildDataSources();
    buildBranchPanel();
    buildListTab();

    auto* invoice = new QVBoxLayout(tshFormulario);
    invoice->setContentsMargins(6, 4, 6, 4);
    invoice->setSpacing(4);
    buildHeader(tshFormulario);
    invoice->addWidget(pan);
    // Items above, taxes and charges below; the operator moves the split to see more of either.
    auto* split = new QSplitter(Qt::Vertical, tshFormulario);
    split->setChildrenCollapsible(false);
    split->addWidget(buildItems(split));
    auto* foot = new QWidget(split);
    auto* footRow = new QHBoxLayout(foot);
    footRow->setContentsMargins(0, 0, 0, 0);
    buildTaxes(footRow);
    buildCharges(footRow);
    split->addWidget(foot);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    invoice->addWidget(split, 1);

    buildPayablesTab();
    declareTabOrder();
    host::connectGuarded(pgcPadrao, &QTabWidget::currentChanged, this,
                         [this] { pgcPadraoChange(); });
    connect(pgcPadrao, &QTabWidget::currentChanged, this, &TfrmLancNFEntrada::RefreshStatus);
    connect(dtsRomaneioNF, &host::TDataSource::scrolled, this, &TfrmLancNFEntrada::RefreshStatus);
    connect(dtsRomaneioNF, &host::TDataSource::stateChanged, this,
            &TfrmLancNFEntrada::RefreshStatus);
    resize(1100, 660);
    try {
        FormCreate();
    } catch (...) {
        // No destructor runs for a screen that failed to build: the records about to be destroyed
        // must not reach a half-made screen through its data sources.
        detachDataSources();
        connections_.close();
        throw;
    }
}

TfrmLancNFEntrada::~TfrmLancNFEntrada() {
    detachDataSources();
}

void TfrmLancNFEntrada::buildDataSources() {
    auto source = [this](const char* name, nfe::data::TClientDataSet& dataSet) {
        auto* dts = new host::TDataSource(this, &dataSet);
        dts->setObjectName(QString::fromLatin1(name));
        return dts;
    };
    dtsPadrao->SetDataSet(&records_.cdsNotaFiscal);
    dtsRomaneioNF = source("dtsRomaneioNF", records_.cdsRomaneioNF);
    // The list stays closed until a filter opens it.
    dtsRomaneioNF->SetEnabled(false);
    dtsItemProduto = source("dtsItemProduto", records_.cdsItemProduto);
    dtsTrabItProImpos = source("dtsTrabItProImpos", records_.cdsTrabItProImpos);
    dtsTrabImposNFTot = source("dtsTrabImposNFTot", records_.cdsTrabImposNFTot);
    dtsItemEncargo = source("dtsItemEncargo", records_.cdsItemEncargo);
    dtsContaPagar = source("dtsContaPagar", records_.cdsContaPagar);
    dtsDadosAdic = source("dtsDadosAdic", records_.cdsDadosAdic);
    dtsItemNotaFisc = source("dtsItemNotaFisc", records_.cdsItemNotaFisc);
    dtsItemNFOrigem = source("dtsItemNFOrigem", records_.cdsItemNFOrigem);
    dtsErrosVisual = source("dtsErrosVisual", records_.cdsErrosVisual);
    dtsNFRelacAF = source("dtsNFRelacAF", records_.cdsNFRelacAF);
}

void TfrmLancNFEntrada::detachDataSources() {
    // The records die before the base's children: nothing may still listen to them then.
    for (host::TDataSource* dts :
         {dtsPadrao, dtsRomaneioNF, dtsItemProduto, dtsTrabItProImpos, dtsTrabImposNFTot,
          dtsItemEncargo, dtsContaPagar, dtsDadosAdic, dtsItemNotaFisc, dtsItemNFOrigem,
          dtsErrosVisual, dtsNFRelacAF}) {
        dts->OnStateChange = nullptr;
        dts->SetDataSet(nullptr);
    }
}

void TfrmLancNFEntrada::declareTabOrder() {
    // The header in the order an invoice is typed from paper, then its grids.
    host::SetTabOrder({medCdFilial,       dbeCdEmpresa,    dbeCdInscEsta,  dbeCdTipoOper,
                       dbeNrInsJurClie,   dbeNrInsJurNF,   dbeCdFilial,    dbeSerie,
                       dbeNumero,         dbeModDocFis,    dbdDtEmissao,   dbdEntrSaid,
                       dbeVrNotaFisc,     dbeCodiCFOp,     dbeDescCFOp,    dbeChaveAcesso,
                       dbeChavePServ,     dbeNrInsJurTran, cbbFreteConta,  dbgItemSemNF,
                       dbeForneNFRemessa, dbeNumNFRemessa, dbeCdSerie,     dbeNrNotaFisc,
                       rbtUnica,          rbtLista,        dbeSerieSaida,  dbeNumeroSaida,
                       dbgItemProduto,    dbgItemNotaFisc, dbgItemsNFForn, dbgItemProImpos,
                       dbgImposNFTot,     dbgItemEncargo,  dbgDadosAdic,   dbgContaPagar});
}

host::TDataSource* TfrmLancNFEntrada::StatusSource() {
    if (!tshVencimento)
        return dtsPadrao; // still being built
    return pgcPadrao->currentWidget() == tshFolhaDados && dtsRomaneioNF->Enabled() ? dtsRomaneioNF
                                                                                   : dtsPadrao;
}

bool TfrmLancNFEntrada::isListOpen() const {
    return dtsRomaneioNF->Enabled();
}

QString TfrmLancNFEntrada::branchCode() const {
    return medCdFilial->text().trimmed();
}

void TfrmLancNFEntrada::FormCreate() {
    // The remote side first: everything below may already ask the server or the lookups.
    connections_.open(frame_, host::KeepConnected());
    stFiltro = QStringLiteral("J");
    boChange = false;
    boLote = true;

    // Product codes are typed and shown in the host's product picture.
    dbpProduto = host::DBPict(host::kPictProduto);
    for (nfe::data::TClientDataSet* ds : {&records_.cdsItemProduto, &records_.cdsItemNFOrigem})
        if (auto* code = ds->FindField(QStringLiteral("CDARVPROD")))
            code->SetEditMask(dbpProduto);
    if (auto* origin = records_.cdsContaPagar.FindField(QStringLiteral("DTORIGVENPAG")))
        origin->SetEditMask(host::DateMask());

    // Creation resets the screen's working state, as a fresh screen must not see the last one's.
    boIdCriado = false;
    boAlteraNF = true;
    boTotaItem = false;
    boInsert = false;
    boAtuaNovoCod = false;
    boCodBar = true;
    boPertFili = true;
    inCodigo = inCodiItem = inCodiItemNF = inContSequencial = 0;
    reDiferenca = 0;
    stTodos = QStringLiteral("N");
    stCdCli.clear();
    records_.lastOperType = QStringLiteral("00");
    importedDocument = false;
    nfeKeyChecked = false;
    boChange = true;

    // The invoice and its payables open only once a filter has found a list.
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshFormulario), false);
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshVencimento), false);
    ReopenTipoOperac(QString());
    records_.cdsErrosVisual.CreateDataSet();

    // The list reconfigures the screen for each row it arrives at.
    records_.cdsRomaneioNF.AfterOpen = [this](nfe::data::TClientDataSet&) {
        cdsRomaneioNFAfterOpen();
    };
    records_.cdsRomaneioNF.AfterScroll = records_.cdsRomaneioNF.AfterOpen;
    // The list's own texts for some columns, which the grid shows and Procurar searches.
    dbgPadrao->OnGetCellText = [this](host::TDBGrid&,
                                      const host::TGridCell& cell) -> std::optional<QString> {
        if (!cell.column)
            return std::nullopt;
        return ListCellText(cell.column->FieldName,
                            [&cell](const QString& field) { return cell.Value(field); });
    };
    // The filter screen keeps the operator's last confirmed choice: the refresh reloads it.
    ReRunList = [this] {
        if (auto* filter = Cli_dfe99300::frmFiltroNFEntrada.data()) {
            filter->rerunLastChoice();
            setFilterConfirmed(false); // a refresh is not a choice made in the branch panel
        }
    };
    installTabVeto(*this);
    installBranchPanelExit(*this);
    installHeaderExits();
    installHeaderSearches();
    installPayables();
    installDocuments();
    installItems();
    // Until a filter opens the list, only what needs no invoice is offered.
    ControlaBotoes(dtsRomaneioNF);
}

void TfrmLancNFEntrada::FormShow() {
    const bool branchFree = !host::ModuFili() && boAlteraNF;
    for (QWidget* w : std::initializer_list<QWidget*>{lblFilial, medCdFilial, btpFilial})
        w->setEnabled(branchFree);
    medCdFilial->setText(host::FiliProc());
    edtNmFilial->setText(host::NomeFiliProc());
    dtDataProc =
        QDateTime(host::DataProc(host::ModuFili() ? host::FiliProc() : branchCode()), QTime(0, 0));
    if (medCdFilial->isEnabled() && !medCdFilial->hasFocus())
        medCdFilial->setFocus();
    if (host::ModuFili())
        TEntryLookups::Reopen(lookups.qryFiliRece, {{QStringLiteral("P_CDFILIAL"), branchCode()}});
    boConsEtiq = false;
    // Last: a clerk who gives up on an unreachable server still gets the screen set up above.
    GetImpImpo();
}

void TfrmLancNFEntrada::FormActivate() {
    update();
    if (!boImporta)
        host::SetMsgEventForm(
            [this](QObject* target, QEvent* event) { return OnMessage(target, event); });
}

void TfrmLancNFEntrada::FormDeactivate() {
    host::SetMsgEventForm({});
}

void TfrmLancNFEntrada::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    const auto state = dtsPadrao->State();
    if (key == Qt::Key_F12 && medCdFilial->isEnabled() && state != dsEdit && state != dsInsert) {
        medCdFilial->setFocus(Qt::ShortcutFocusReason);
        key = 0;
    }
}

void TfrmLancNFEntrada::FormClose() {
    boChange = false;
    // Closing drops what was not confirmed, in the header and in every child.
    if (records_.cdsNotaFiscal.Editing()) {
        records_.cdsNotaFiscal.Cancel();
        for (nfe::data::TClientDataSet* ds : records_.InvoiceRecords())
            if (ds->Active())
                ds->CancelUpdates();
    }
    // Another operator may change the invoice now.
    releaseEditLock();
    boIdCriado = false;
    boChange = true;
    host::SetMsgEventForm({});
    // The filter and replication screens belong to this screen's life.
    delete Cli_dfe99300::frmFiltroNFEntrada.data();
    Cli_dfe99400::stCodigo.clear();
    connections_.close();
    delete Cli_dfe99400::frmReplicDoc.data();
}

void TfrmLancNFEntrada::mnuFolhaDadosClick() {
    ChangeTab(tshFolhaDados);
}

void TfrmLancNFEntrada::mnuFormularioClick() {
    ChangeTab(tshFormulario);
}

void TfrmLancNFEntrada::mnuVencimentosClick() {
    ChangeTab(tshVencimento);
}

// ---- TRecordsHost

QString TfrmLancNFEntrada::ActiveControlName() const {
    // A grid's cell editor and a notebook page are unnamed parts of the control that owns them.
    for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget()) {
        const QString name = w->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            return name;
    }
    return {};
}

QString TfrmLancNFEntrada::ActivePageName() const {
    return pgcPadrao->currentWidget() ? pgcPadrao->currentWidget()->objectName() : QString();
}

QString TfrmLancNFEntrada::BranchBoxText() const {
    return branchCode();
}

void TfrmLancNFEntrada::FocusControl(const QString& name) {
    auto* control = findChild<QWidget*>(name);
    if (!control)
        return;
    for (QWidget* page : {tshFolhaDados, tshFormulario, tshVencimento})
        if (page->isAncestorOf(control))
            pgcPadrao->setCurrentWidget(page);
    control->setFocus(Qt::OtherFocusReason);
}

void TfrmLancNFEntrada::FocusGridColumn(const QString& grid, const QString& field) {
    auto* target = findChild<host::TDBGrid*>(grid);
    if (!target)
        return;
    FocusControl(grid);
    if (const int column = host::IndiceCol(*target, field); column >= 0)
        target->SetSelectedIndex(column);
}

void TfrmLancNFEntrada::ShowDiscountColumn(const QString& field) {
    const auto* shown = records_.cdsItemProduto.FindField(field);
    if (!shown)
        return;
    for (host::TDBGrid* grid : {dbgItemProduto, dbgItemsNFForn}) {
        for (int i = 0; i < grid->Columns().size(); ++i) {
            const QString& current = grid->Columns()[i].FieldName;
            if (current == QLatin1String("VRDESCITEM") ||
                current == QLatin1String("VRDESPERITEM")) {
                grid->Column(i).FieldName = field;
                grid->Column(i).Title = shown->DisplayLabel();
            }
        }
        grid->ColumnsChanged();
    }
}

void TfrmLancNFEntrada::NewHeaderStarted() {
    importedDocument = false;
    supplierLeft_.clear();
}
