/*
 * Sets up the AF import screen: a filter panel above a stack of two selection lists, one of AFs
 * and one of AF invoices, each with a check column. The constructor declares the dataset layouts,
 * builds the widgets, lookup queries and searches, then runs FormCreate, which fills defaults from
 * the entry screen. Each showing runs FormActivate, which resets the confirmation state, rereads
 * the general parameter and shows the list for the current mode. NFMode decides from the entry
 * screen's parameters which list is visible and which one ListaAtual returns. call loads a server
 * method's answer packet into a target dataset.
 */
#include "imports/importa_af/importa_af.h"

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/af_import/af_work.h"
#include "entry/af_import/entry_link.h"
#include "entry/layout_widgets.h"
#include "entry/records/field_table.h"
#include "imports/importa_af/importa_af_support.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/date_edit.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/guard.h"
#include "platform/host/pictures.h"
#include "platform/host/screens/keyboard.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace entry_layout;
using namespace importa_af;

TfrmImportaAF::TfrmImportaAF(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmImportaAF"));
    setWindowTitle(QStringLiteral("Importação de AF"));
    entry_af::bindToEntryModule(netLancNFEntrada_);

    // The two lists share their fields; the invoice list's are wider.
    const std::initializer_list<records::FieldView> listFields = {
        {"IDCHECK", " "},
        {"NRAUTOFORN", "Número AF"},
        {"DTAUTOFORN", "Data AF"},
        {"IDTPIJURFORN", nullptr, records::Hidden},
        {"DTPROGENTAF", "Prev. Entrega"},
        {"NRINSJURFORN", nullptr, records::Hidden},
        {"CDFORNECED", nullptr, records::Hidden},
        {"FORNECEDOR", "Fornecedor"},
        {"NMRAZSOCFORN", nullptr, records::Hidden},
        {"CDOPERADOR", "Comprador"},
        {"VRTOTALAF", "Valor Total"},
        {"CDFILDEST", nullptr, records::Hidden},
        {"CDFILLANC", "Fil. Lanç."},
        {"CDEMPRESA", "Empresa"},
        {"NRNOTAFISC", "Nota Fiscal"},
        {"NRLANCTONF", nullptr, records::Hidden},
        {"CDSERIEENTR", "Série"},
        {"IDUTILEDINF", nullptr, records::Hidden},
        {"IDAFDESTALMOXPIL", "Piloto"},
    };
    // Both lists take their captions and hidden flags from the same field views, each applied over
    // its own server layout.
    records::declareFields(cdsAutoForne, nfe::contract::layouts::autoForne(), listFields);
    records::declareFields(cdsAFNota, nfe::contract::layouts::afNota(), listFields);
    // Both lists get the same money format for the AF total and start empty.
    for (nfe::data::TClientDataSet* list : {&cdsAutoForne, &cdsAFNota}) {
        list->FieldByName(QStringLiteral("VRTOTALAF")).SetDisplayFormat(QStringLiteral("#,##0.00"));
        list->CreateDataSet();
    }
    // The remaining datasets are created empty from their layouts, ready for call to load them.
    const struct {
        nfe::data::TClientDataSet* ds;
        const nfe::contract::layouts::Layout& (*layout)();
    } others[] = {{&cdsNumeroAF, nfe::contract::layouts::numeroAF},
                  {&cdsEntrega, nfe::contract::layouts::entrega},
                  {&cdsRelacEntrega, nfe::contract::layouts::relacEntrega},
                  {&cdsNumNF, nfe::contract::layouts::numNF},
                  {&cdsTipoOper, nfe::contract::layouts::tipoOperLib}};
    for (const auto& o : others) {
        entry_af::declareLayout(*o.ds, o.layout());
        o.ds->CreateDataSet();
    }
    dtsAutoForne = new host::TDataSource(this, &cdsAutoForne);
    dtsAFNota = new host::TDataSource(this, &cdsAFNota);

    // panCorpo's layout is created here and filled through panCorpo->layout() by buildFilter, then
    // by buildGrids. That order puts the filter above the lists.
    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    buildFilter();
    buildGrids();
    prepareLookups();
    prepareSearches();
    // Tab order runs through the filters, then both grids, then the confirm and cancel buttons.
    host::SetTabOrder({medCdFilial, medCdTipoOper, medFornecedor, depDtInicial, depDtFinal,
                       medNumeroAF, medNumeroNF, medNrEntrega, cbbSituacao, cbbOdrena, dbgAutoForne,
                       dbgNotaFisc, sbtConfirmar, sbtCancelar});
    // The window grows to at least 900 by 560 but keeps any larger size its contents ask for.
    resize(sizeHint().expandedTo(QSize(900, 560)));
    host::guard([this] { FormCreate(); });
}

// Both data sources are children destroyed after the member datasets, so they are detached here
// first.
TfrmImportaAF::~TfrmImportaAF() {
    dtsAutoForne->SetDataSet(nullptr);
    dtsAFNota->SetDataSet(nullptr);
}

// ---- layout

void TfrmImportaAF::buildFilter() {
    panFiltro = Panel(panCorpo, "panFiltro");
    auto* grid = new QGridLayout(panFiltro);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(6);
    // The label lambda gives an object name only to the labels that are kept in fields and changed
    // later.
    const auto label = [&](const QString& caption, QWidget* buddy, const char* name = nullptr) {
        auto* l = new QLabel(caption, panFiltro);
        l->setBuddy(buddy);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (name)
            l->setObjectName(QString::fromLatin1(name));
        return l;
    };

    medCdFilial = InputBox(panFiltro, "medCdFilial", 4);
    // Four digit positions, with the blank character shown as a space.
    medCdFilial->setInputMask(QStringLiteral("9999; "));
    btpFilial = SearchButton(panFiltro, "btpFilial", QStringLiteral("Filial|Nenhuma filial."));
    edtNmFilial = LookupBox(panFiltro, "edtNmFilial");
    lblFilial = label(QStringLiteral("&Filial:"), medCdFilial, "lblFilial");
    grid->addWidget(lblFilial, 0, 0);
    grid->addWidget(Strip(panFiltro, {medCdFilial, btpFilial, edtNmFilial}, true), 0, 1);

    medCdTipoOper = InputBox(panFiltro, "medCdTipoOper", 2);
    medCdTipoOper->setInputMask(QStringLiteral("99; "));
    btpTipoOper = SearchButton(panFiltro, "btpTipoOper",
                               QStringLiteral("Tipo de Operação|Nenhum tipo de operação."));
    edtNmTipoOper = LookupBox(panFiltro, "edtNmTipoOper");
    grid->addWidget(label(QStringLiteral("&Tipo Operação:"), medCdTipoOper), 0, 2);
    grid->addWidget(Strip(panFiltro, {medCdTipoOper, btpTipoOper, edtNmTipoOper}, true), 0, 3);

    medFornecedor = InputBox(panFiltro, "medFornecedor", 18);
    openTaxId(medFornecedor);
    btpFornecedor =
        SearchButton(panFiltro, "btpFornecedor", QStringLiteral("Fornecedor|Nenhum fornecedor."));
    edtNmFornecedor = LookupBox(panFiltro, "edtNmFornecedor");
    grid->addWidget(label(QStringLiteral("F&ornecedor:"), medFornecedor), 1, 0);
    grid->addWidget(Strip(panFiltro, {medFornecedor, btpFornecedor, edtNmFornecedor}, true), 1, 1,
                    1, 3);

    depDtInicial = new host::TDateEditPlus(panFiltro);
    depDtInicial->setObjectName(QStringLiteral("depDtInicial"));
    depDtFinal = new host::TDateEditPlus(panFiltro);
    depDtFinal->setObjectName(QStringLiteral("depDtFinal"));
    for (QLineEdit* box :
         {static_cast<QLineEdit*>(depDtInicial), static_cast<QLineEdit*>(depDtFinal)})
        SizeForChars(box, 10);
    auto* to = new QLabel(QStringLiteral("a"), panFiltro);
    grid->addWidget(label(QStringLiteral("&Data AF:"), depDtInicial), 2, 0);
    grid->addWidget(Strip(panFiltro, {depDtInicial, to, depDtFinal, new QWidget(panFiltro)}, true),
                    2, 1);

    medNumeroAF = InputBox(panFiltro, "medNumeroAF", 10);
    medNumeroAF->setInputMask(QStringLiteral("9999999999; "));
    btpNumeroAF =
        SearchButton(panFiltro, "btpNumeroAF", QStringLiteral("AF|Nenhuma AF em aberto."));
    grid->addWidget(label(QStringLiteral("Número &AF:"), medNumeroAF), 2, 2);
    grid->addWidget(Strip(panFiltro, {medNumeroAF, btpNumeroAF, new QWidget(panFiltro)}, true), 2,
                    3);

    medNumeroNF = InputBox(panFiltro, "medNumeroNF", 12);
    btpNumeroNF = SearchButton(panFiltro, "btpNumeroNF",
                               QStringLiteral("Nota Fiscal|Nenhuma nota fiscal de AF."));
    lblNumeroNF = label(QStringLiteral("Número &NF:"), medNumeroNF, "lblNumeroNF");
    grid->addWidget(lblNumeroNF, 3, 0);
    grid->addWidget(Strip(panFiltro, {medNumeroNF, btpNumeroNF, new QWidget(panFiltro)}, true), 3,
                    1);

    medNrEntrega = InputBox(panFiltro, "medNrEntrega", 10);
    medNrEntrega->setInputMask(QStringLiteral("9999999999; "));
    btpNrEntrega = SearchButton(panFiltro, "btpNrEntrega",
                                QStringLiteral("Entrega|Nenhuma entrega em aberto."));
    grid->addWidget(label(QStringLiteral("&Entrega:"), medNrEntrega), 3, 2);
    grid->addWidget(Strip(panFiltro, {medNrEntrega, btpNrEntrega, new QWidget(panFiltro)}, true), 3,
                    3);

    cbbSituacao = new QComboBox(panFiltro);
    cbbSituacao->setObjectName(QStringLiteral("cbbSituacao"));
    cbbSituacao->addItems({QStringLiteral("Baixa Parcial"), QStringLiteral("Em Aberto")});
    // Index -1 leaves the situation combo blank until the clerk picks one.
    cbbSituacao->setCurrentIndex(-1);
    SizeForChars(cbbSituacao, 16);
    grid->addWidget(label(QStringLiteral("&Situação:"), cbbSituacao), 4, 0);
    grid->addWidget(Strip(panFiltro, {cbbSituacao, new QWidget(panFiltro)}, true), 4, 1);

    cbbOdrena = new QComboBox(panFiltro);
    cbbOdrena->setObjectName(QStringLiteral("cbbOdrena"));
    cbbOdrena->addItems({QStringLiteral("Código"), QStringLiteral("Ordem Alfabética")});
    SizeForChars(cbbOdrena, 18);
    grid->addWidget(label(QStringLiteral("O&rdenar produtos:"), cbbOdrena), 4, 2);
    grid->addWidget(Strip(panFiltro, {cbbOdrena, new QWidget(panFiltro)}, true), 4, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    panCorpo->layout()->addWidget(panFiltro);

    // Key and focus events of these boxes pass through this screen's eventFilter first.
    for (QWidget* box : {static_cast<QWidget*>(medCdFilial), static_cast<QWidget*>(medCdTipoOper),
                         static_cast<QWidget*>(medFornecedor), static_cast<QWidget*>(medNumeroAF),
                         static_cast<QWidget*>(medNumeroNF), static_cast<QWidget*>(medNrEntrega),
                         static_cast<QWidget*>(cbbSituacao)})
        box->installEventFilter(this);
    // textChanged fires for text set by code as well as typed text, so medNrEntregaChange also
    // runs when the number is filled programmatically.
    connect(medNrEntrega, &QLineEdit::textChanged, this,
            [this] { host::guard([this] { medNrEntregaChange(); }); });
    // textEdited fires only for the clerk's own typing, so a supplier set by code keeps its name,
    // while any keystroke clears the name.
    connect(medFornecedor, &QLineEdit::textEdited, this, [this] { edtNmFornecedor->clear(); });
}

void TfrmImportaAF::buildGrids() {
    ntbGrids = new QStackedWidget(panCorpo);
    ntbGrids->setObjectName(QStringLiteral("ntbGrids"));
    const std::initializer_list<const char*> columns = {
        "IDCHECK",    "NRAUTOFORN", "DTAUTOFORN", "DTPROGENTAF", "FORNECEDOR",
        "CDOPERADOR", "VRTOTALAF",  "CDFILLANC",  "CDEMPRESA",   "IDAFDESTALMOXPIL"};
    dbgAutoForne = GridOf(ntbGrids, "dbgAutoForne", dtsAutoForne, columns);
    dbgNotaFisc = GridOf(ntbGrids, "dbgNotaFisc", dtsAFNota,
                         {"IDCHECK", "NRNOTAFISC", "CDSERIEENTR", "NRAUTOFORN", "DTAUTOFORN",
                          "DTPROGENTAF", "FORNECEDOR", "CDOPERADOR", "VRTOTALAF", "CDFILLANC",
                          "CDEMPRESA", "IDAFDESTALMOXPIL"});
    auto* pageAf = new QWidget(ntbGrids);
    pageAf->setObjectName(QStringLiteral("ItemAutf"));
    auto* pageNf = new QWidget(ntbGrids);
    pageNf->setObjectName(QStringLiteral("NotaFiscal"));
    // Page 0 holds the AF list and page 1 the invoice list. ShowListForMode picks the page by this
    // order.
    for (auto [page, grid] : {std::pair{pageAf, dbgAutoForne}, std::pair{pageNf, dbgNotaFisc}}) {
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        grid->setParent(page);
        l->addWidget(grid);
        ntbGrids->addWidget(page);
        grid->SetReadOnlyGrid(true);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setTabKeyNavigation(false);
        // drawMark paints the check column, and the grid handles its other cells itself.
        grid->OnDrawColumnCell = drawMark;
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
        // A click on the check column's header runs MarcaTodos; clicks on other headers do nothing
        // here.
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, grid](int s) {
            if (s == host::IndiceCol(*grid, kCheck))
                host::guard([this] { MarcaTodos(); });
        });
        FitColumns(grid);
    }
    panCorpo->layout()->addWidget(ntbGrids);
    static_cast<QVBoxLayout*>(panCorpo->layout())->setStretchFactor(ntbGrids, 1);
}

void TfrmImportaAF::prepareLookups() {
    // COALESCE makes a null branch parameter match every branch.
    qryFilial.SetSQL(QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL WHERE (CDFILIAL = "
                                    "COALESCE(:P_CDFILIAL, CDFILIAL)) ORDER BY CDFILIAL"));
    // With P_TNRINSJURFORN equal to 'T', every supplier is listed; otherwise only the one with the
    // given tax id is listed.
    qryFornecedor.SetSQL(QStringLiteral(
        "SELECT NRINSJURFORN, NMRAZSOCFORN, IDTPIJURFORN, CDFORNECED FROM FORNECEDOR WHERE "
        "((NRINSJURFORN = :P_NRINSJURFORN) OR (:P_TNRINSJURFORN = 'T')) ORDER BY NMRAZSOCFORN"));
    qryParamGeral.SetSQL(QStringLiteral("SELECT P.DSPARGERFIS, P.CDFILIAL FROM PARAMGERAL P"));
    // The second half always gives the branch's own company row. The first half adds a row from
    // EMPRCNTRFIL only when its state registration differs from the branch's, so the query returns
    // one or two rows.
    qryEmprRelacFili.SetSQL(QStringLiteral(
        "SELECT E.CDEMPRESA, E.CDINSCESTA FROM EMPRCNTRFIL E, FILIAL F WHERE E.CDFILIAL = "
        ":P_CDFILIAL AND E.CDEMPRESA = :P_CDEMPRESA AND F.CDFILIAL = E.CDFILIAL AND "
        "E.CDINSCESTA <> F.CDINSCESTA UNION ALL SELECT F.CDEMPRESA, F.CDINSCESTA FROM FILIAL F "
        "WHERE F.CDFILIAL = :P_CDFILIAL AND F.CDEMPRESA = :P_CDEMPRESA"));
    for (nfe::db::TADOIBQuery* q : {&qryFilial, &qryFornecedor, &qryParamGeral, &qryEmprRelacFili})
        q->SetDatabase(nfe::package::lookupDb());
}

// ---- opening

void TfrmImportaAF::FormCreate() {
    // Both dates start empty, and the operation type starts as 01. The branch comes from the entry
    // screen, or from stFiliOrigem when that is empty, and the branch controls are locked.
    depDtInicial->SetDate(QDate());
    depDtFinal->SetDate(QDate());
    medCdTipoOper->setText(QStringLiteral("01"));
    edtNmTipoOper->clear();
    medCdFilial->setText(entry_af::entryBranch().isEmpty() ? Cli_dfe99200::stFiliOrigem
                                                           : entry_af::entryBranch());
    lblFilial->setEnabled(false);
    medCdFilial->setEnabled(false);
    btpFilial->setEnabled(false);
    // With ModuFili the branch goes through Vd_Filial. Otherwise the branch box is painted as
    // information, and its name is read straight from qryFilial.
    if (host::ModuFili())
        host::guard([this] { Vd_Filial(false); });
    else {
        paintInfo(medCdFilial);
        openLookup(qryFilial, {{"P_CDFILIAL", host::Ajusta(medCdFilial->text().trimmed(), 4)}});
        edtNmFilial->setText(qryFilial.FieldByName(QStringLiteral("NMFILIAL")).AsString());
    }
    // The supplier search is off only when IDCONSFORNFJ is N; any other value, empty included,
    // leaves it on.
    btpFornecedor->setEnabled(entry_af::entryParam("IDCONSFORNFJ") != u"N");
    cbbOdrena->setCurrentIndex(0);
    Cli_dfe99200::boConfirma = false;
}

void TfrmImportaAF::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    host::guard([this] { FormActivate(); });
}

void TfrmImportaAF::FormActivate() {
    // The screen is kept between imports: each opening starts unconfirmed.
    Cli_dfe99200::boConfirma = false;
    Cli_dfe99200::astLancamento.clear();
    medCdTipoOper->setFocus(Qt::OtherFocusReason);
    // The query is closed and reopened so that a parameter changed between openings is read again.
    qryParamGeral.Close();
    qryParamGeral.Open();
    // Only the first character of DSPARGERFIS is kept, and an S there paints the supplier box as
    // required. With no parameter row, the value is empty.
    Cli_dfe99200::stObriFor =
        qryParamGeral.IsEmpty()
            ? QString()
            : qryParamGeral.FieldByName(QStringLiteral("DSPARGERFIS")).AsString().left(1);
    paintRequired(medFornecedor, Cli_dfe99200::stObriFor == u"S");
    // The operation type shows its name from the first opening on.
    if (edtNmTipoOper->text().isEmpty())
        host::guard([this] { Vd_TipoOper(false); });
    // The list is switched before panFiltroEnter, so the mode is already settled when the filter
    // panel takes focus.
    ShowListForMode();
    panFiltroEnter();
}

bool TfrmImportaAF::NFMode() const {
    // The screen's own parameter record was never filled, so the mode could never be chosen:
    // the entry screen's branch parameters hold both flags.
    const QString f = entry_af::entryParam("IDUTILINTNFF");
    // Example: IDUTILINTNFF S gives invoice mode. G gives invoice mode only when IDUTILINTNFG is
    // also S. Any other value, empty included, gives AF mode.
    return f == u"S" || (f == u"G" && entry_af::entryParam("IDUTILINTNFG") == u"S");
}

void TfrmImportaAF::ShowListForMode() {
    const bool nf = NFMode();
    for (QWidget* w : {static_cast<QWidget*>(lblNumeroNF), static_cast<QWidget*>(medNumeroNF),
                       static_cast<QWidget*>(btpNumeroNF)})
        w->setVisible(nf);
    // Page 1 is the invoice list. The invoice-number filter is shown only on that page's mode.
    ntbGrids->setCurrentIndex(nf ? 1 : 0);
}

nfe::data::TClientDataSet& TfrmImportaAF::ListaAtual() {
    // The mode is read again on each call, so the list returned follows the entry screen's current
    // parameters.
    return NFMode() ? cdsAFNota : cdsAutoForne;
}

void TfrmImportaAF::call(const QString& progressKey, const QString& method,
                         const QList<host::Param>& params, nfe::data::TClientDataSet& target) {
    // An empty progress key shows no message. The answer packet replaces the target's data through
    // SetData.
    frame_.load(
        netLancNFEntrada_, progressKey.isEmpty() ? QString() : msg(progressKey), method, params,
        [&target](const nfe::data::DataPacket& p) { target.SetData(p); }, this);
}
