/*
 * Builds the warehouse/location picker and runs its checks. The constructor prepares the two
 * lookup queries, the item dataset and the layout. On each show, FormShow loads the invoice's
 * items from the server, and FormActivate enables the boxes the branch parameters allow and fills
 * them from the header or from the branch defaults. Leaving a code box runs Vd_Almoxarifado or
 * Vd_LocalEstoque through the event filter. Confirming repeats those checks, asks the stock server
 * whether the operator may use the pair, then writes the pair into the header and, during an AF
 * import, into every item row. A location is always looked up inside the warehouse currently typed
 * above it.
 */
#include "screens/pickers/almo_local.h"

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "entry/records/field_table.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/host/business/stock.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/exit_check.h"
#include "platform/host/guard.h"
#include "platform/host/screens/form_fields.h"
#include "platform/host/screens/keyboard.h"
#include "screens/pickers/picker_support.h"

#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace entry_layout;

namespace {

// Every refusal of this picker takes its text from here, so keys such as Almox_Inf or Local_Cad
// are looked up in the TfrmAlmoLocal section, group msgPadrao.
QString msg(const QString& key) {
    return messages::catalog(QStringLiteral("TfrmAlmoLocal"), QStringLiteral("msgPadrao")).Msg(key);
}

// A branch parameter counts as on only when it reads exactly "S". With no entry screen, or with
// the parameter dataset closed or empty, paramText gives an empty string, so the parameter reads
// as off.
bool used(const char* flag) {
    return pickers::paramText(flag) == QLatin1String("S");
}

// A failed check puts the operator back on the box it is about, when the box can take him.
[[noreturn]] void refuse(QLineEdit* box, const char* key) {
    // A disabled box cannot take focus, so in that case the message shows without moving the
    // operator.
    if (box->isEnabled())
        box->setFocus(Qt::OtherFocusReason);
    host::MensErro(msg(QString::fromLatin1(key)));
    throw host::EAbort(); // MensErro aborts; this only tells the compiler
}

// An empty box is written as a null value instead of an empty string, so the header field is
// cleared rather than left holding a blank.
QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

TfrmAlmoLocal::TfrmAlmoLocal(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmAlmoLocal"));
    setWindowTitle(QStringLiteral("Almoxarifado/Localização"));
    // Items are fetched through the complement module and the operator check goes through the
    // stock module; each connection takes its host address when it connects.
    pickers::bindToModule(netLancNFEntrada_, nfe::contract::kNFComplemento);
    pickers::bindToModule(netEstoque_, nfe::contract::kEstoque);

    // A null P_CDALMOXARIFE lists every warehouse of the branch for the search button, while a
    // code narrows the list to that one row for describeWarehouse; blank codes are excluded either
    // way.
    qryAlmoxarifado.SetSQL(QStringLiteral(
        "SELECT CDALMOXARIFE, DSALMOXARIFE FROM ALMOXARIFADO WHERE CDFILIAL = :P_CDFILIAL "
        "AND CDALMOXARIFE = COALESCE(:P_CDALMOXARIFE, CDALMOXARIFE) AND CDALMOXARIFE <> ' ' "
        "ORDER BY CDALMOXARIFE"));
    // Works the same way for locations, always limited to the warehouse passed in P_CDALMOXARIFE.
    qryLocalEstoque.SetSQL(QStringLiteral(
        "SELECT CDLOCALESTOQ, DSLOCALESTOQ FROM LOCALESTOQUE WHERE CDFILIAL = :P_CDFILIAL "
        "AND CDALMOXARIFE = :P_CDALMOXARIFE "
        "AND CDLOCALESTOQ = COALESCE(:P_CDLOCALESTOQ, CDLOCALESTOQ) AND CDLOCALESTOQ <> ' ' "
        "ORDER BY CDLOCALESTOQ"));

    // CDPRODUTO is declared hidden, so it is kept in each row without being shown.
    records::declareFields(cdsItemProduto, nfe::contract::layouts::prodAlmoLoca(),
                           {
                               {"CDARVPROD", "Código"},
                               {"CDPRODUTO", nullptr, records::Hidden},
                               {"NMPRODUTO", "Descrição"},
                               {"CDALMOXARIFE", "Almoxarifado"},
                               {"CDLOCALESTOQ", "Localização"},
                               {"NRLOTEESTQ", "Lote"},
                               {"NRSUBLOTE", "Sub - Lote"},
                           });
    cdsItemProduto.CreateDataSet();
    // The data source is made once the dataset exists; with AutoEdit off, the read-only grid never
    // puts a row into edit.
    dtsItemProduto = new host::TDataSource(this, &cdsItemProduto);
    dtsItemProduto->SetAutoEdit(false);

    // The body column must exist before buildFields and buildItems run, because both add their
    // groups through panCorpo->layout().
    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    buildFields();
    buildItems();
    prepareSearches();
    // The buttons are reached by Tab, so a click runs the checks once (confirm) or not at all
    // (cancel) instead of also checking the box being left.
    for (QPushButton* b : {sbtConfirmar, sbtCancelar})
        b->setFocusPolicy(Qt::TabFocus);
    host::SetTabOrder(
        {medCdAlmoxEstoq, medCdLocalEstoq, dbgItemProduto, sbtConfirmar, sbtCancelar});
    // The window is at least 790 by 420 pixels, and larger if the content asks for more.
    resize(sizeHint().expandedTo(QSize(790, 420)));
}

TfrmAlmoLocal::~TfrmAlmoLocal() {
    // The grid and data source are children, destroyed after the dataset they show.
    dtsItemProduto->SetDataSet(nullptr);
}

// ---- layout

void TfrmAlmoLocal::buildFields() {
    QGroupBox* group = Group(panCorpo, "grbAlmoLocal", QStringLiteral("Destino das mercadorias"));
    host::FormFields fields(group);
    // Both rows are built the same way: a six-character code box, a search button and a
    // thirty-character description, all named from the suffix (medCdAlmoxEstoq, btpAlmoxEstoq,
    // edtDsAlmoxEstoq). The label's buddy is the code box, so the caption's accelerator key jumps
    // there.
    const auto row = [&](const char* caption, const char* suffix, QLineEdit*& code,
                         host::TBtnPesquisa*& search, QLineEdit*& description,
                         const QString& text) {
        const QString name = QString::fromLatin1(suffix);
        code = pickers::CodeBox(group, ("medCd" + name).toLatin1().constData(), 6);
        search = SearchButton(group, ("btp" + name).toLatin1().constData(), text);
        description = LookupBox(group, ("edtDs" + name).toLatin1().constData(), 30);
        QLabel* label =
            fields.add(QString::fromUtf8(caption), Strip(group, {code, search, description}, true));
        label->setObjectName(QStringLiteral("lbl") + name);
        label->setBuddy(code);
        fields.nextRow();
        // eventFilter casts every watched object to QLineEdit, so only these two code boxes may be
        // registered with it.
        code->installEventFilter(this);
    };
    row("&Almoxarifado:", "AlmoxEstoq", medCdAlmoxEstoq, btpAlmoxEstoq, edtDsAlmoxEstoq,
        msg(QStringLiteral("Almoxarifado")));
    row("&Localização:", "LocalEstoq", medCdLocalEstoq, btpLocalEstoq, edtDsLocalEstoq,
        msg(QStringLiteral("Localização")));
    fields.finish();
    panCorpo->layout()->addWidget(group);
}

void TfrmAlmoLocal::buildItems() {
    dbgItemProduto = Grid(panCorpo, "dbgItemProduto", dtsItemProduto);
    // Tree codes and batches are far shorter than their fields allow: every column fits in view.
    const int digit = dbgItemProduto->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int i = 0; i < dbgItemProduto->Columns().size(); ++i) {
        host::TColumn& column = dbgItemProduto->Column(i);
        // Widths are counted in digit widths plus 12 pixels of padding. With a 7-pixel digit, 12
        // digits give 84 pixels, so the code and batch columns are 96 pixels wide; columns not
        // named here keep their default width.
        if (column.FieldName == QLatin1String("CDARVPROD") ||
            column.FieldName == QLatin1String("NRLOTEESTQ"))
            column.Width = 12 * digit + 12;
        else if (column.FieldName == QLatin1String("NMPRODUTO"))
            column.Width = 28 * digit + 12;
    }
    dbgItemProduto->ColumnsChanged();
    dbgItemProduto->SetReadOnlyGrid(true);
    dbgItemProduto->setSelectionBehavior(QAbstractItemView::SelectRows);
    grbItemProduto = GroupAround(panCorpo, "grbItemProduto",
                                 QStringLiteral("Consulta aos Dados dos Produtos"), dbgItemProduto);
    panCorpo->layout()->addWidget(grbItemProduto);
    // A stretch factor of 1 gives the item group the height the window gains, while the field
    // group keeps its own height.
    static_cast<QVBoxLayout*>(panCorpo->layout())->setStretchFactor(grbItemProduto, 1);
    // A double click on an item confirms, as the button does.
    connect(dbgItemProduto, &QAbstractItemView::doubleClicked, this, [this] { Confirmar(); });
}

void TfrmAlmoLocal::prepareSearches() {
    btpAlmoxEstoq->SetDataSource(new host::TDataSource(this, &qryAlmoxarifado.DataSet()));
    btpAlmoxEstoq->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        pickers::openLookup(qryAlmoxarifado, {{"P_CDFILIAL", pickers::invoiceBranch()},
                                              {"P_CDALMOXARIFE", QVariant()}});
        pickers::titleColumns(qryAlmoxarifado,
                              {{"CDALMOXARIFE", "Código"}, {"DSALMOXARIFE", "Descrição"}});
    };
    // The code is read before describe reopens this same query for a single code. describe is used
    // instead of describeWarehouse because a new warehouse may leave the shown location unknown.
    // Focus goes back to the box, so leaving it later runs the check.
    btpAlmoxEstoq->AfterPesq = [this](host::TBtnPesquisa&) {
        medCdAlmoxEstoq->setText(
            qryAlmoxarifado.DataSet().FieldByName(QStringLiteral("CDALMOXARIFE")).AsString());
        describe();
        medCdAlmoxEstoq->setFocus(Qt::OtherFocusReason);
    };
    btpLocalEstoq->SetDataSource(new host::TDataSource(this, &qryLocalEstoque.DataSet()));
    // The warehouse box is read at the moment the search opens, so the list offered follows
    // whatever warehouse is typed then.
    btpLocalEstoq->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        pickers::openLookup(qryLocalEstoque, {{"P_CDFILIAL", pickers::invoiceBranch()},
                                              {"P_CDALMOXARIFE", medCdAlmoxEstoq->text().trimmed()},
                                              {"P_CDLOCALESTOQ", QVariant()}});
        pickers::titleColumns(qryLocalEstoque,
                              {{"CDLOCALESTOQ", "Código"}, {"DSLOCALESTOQ", "Descrição"}});
    };
    // The code is taken before describeLocation reopens qryLocalEstoque for that single code.
    btpLocalEstoq->AfterPesq = [this](host::TBtnPesquisa&) {
        medCdLocalEstoq->setText(
            qryLocalEstoque.DataSet().FieldByName(QStringLiteral("CDLOCALESTOQ")).AsString());
        describeLocation();
        medCdLocalEstoq->setFocus(Qt::OtherFocusReason);
    };
}

// ---- showing

void TfrmAlmoLocal::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    // Cleared on every show, so the caller reads true only when this opening was confirmed.
    Cli_dfe99800::boConfirma = false;
    // A failed load leaves the item view empty; the fields still come up.
    host::guard([this] { FormShow(); });
    host::guard([this] { FormActivate(); });
}

void TfrmAlmoLocal::FormShow() {
    // Emptied first, so a picker reopened without an invoice branch does not still show the
    // previous invoice's items.
    cdsItemProduto.EmptyDataSet();
    const QString branch = pickers::invoiceBranch();
    if (branch.isEmpty())
        return; // no invoice to show the items of
    // Items are requested by the invoice branch and the header's NRLANCTONF.
    frame_.load(netLancNFEntrada_, msg(QStringLiteral("GetProduto")),
                QString::fromLatin1(nfe::contract::nf::GetProdAlmoLoca),
                {branch, pickers::headerText("NRLANCTONF")}, cdsItemProduto);
}

void TfrmAlmoLocal::FormActivate() {
    // A box is enabled only while the header is in edit and its parameter reads "S". For example,
    // while editing with IDUTILALMOX "S" and IDUTILLCESTQ "N", only the warehouse box and its
    // search button are enabled.
    const bool editing = pickers::headerEditing();
    const bool warehouse = editing && used("IDUTILALMOX");
    const bool location = editing && used("IDUTILLCESTQ");
    for (QWidget* w :
         {static_cast<QWidget*>(medCdAlmoxEstoq), static_cast<QWidget*>(btpAlmoxEstoq)})
        w->setEnabled(warehouse);
    for (QWidget* w :
         {static_cast<QWidget*>(medCdLocalEstoq), static_cast<QWidget*>(btpLocalEstoq)})
        w->setEnabled(location);

    // The header's own value wins. An empty value falls back to the branch parameter of the same
    // name, so a new invoice starts on the branch defaults.
    const auto shown = [](const char* field) {
        const QString own = pickers::headerText(field);
        return own.isEmpty() ? pickers::paramText(field) : own;
    };
    medCdAlmoxEstoq->setText(shown("CDALMOXARIFE"));
    medCdLocalEstoq->setText(shown("CDLOCALESTOQ"));
    // Descriptions are filled in without refusing anything, since the operator may not have typed
    // yet.
    describe();
    // Focus goes to the first enabled box, or to the confirm button when neither box can be
    // changed.
    if (warehouse)
        medCdAlmoxEstoq->setFocus(Qt::OtherFocusReason);
    else if (location)
        medCdLocalEstoq->setFocus(Qt::OtherFocusReason);
    else
        sbtConfirmar->setFocus(Qt::OtherFocusReason);
}

// ---- checks

bool TfrmAlmoLocal::describeWarehouse() {
    // Cleared first, so an empty or unknown code leaves no stale description. Both cases return
    // false, and the callers tell them apart by testing for emptiness before calling.
    edtDsAlmoxEstoq->clear();
    const QString code = medCdAlmoxEstoq->text().trimmed();
    if (code.isEmpty())
        return false;
    // The lookup uses the invoice's branch, so a warehouse of another branch is not found.
    pickers::openLookup(qryAlmoxarifado,
                        {{"P_CDFILIAL", pickers::invoiceBranch()}, {"P_CDALMOXARIFE", code}});
    if (qryAlmoxarifado.IsEmpty())
        return false;
    edtDsAlmoxEstoq->setText(
        qryAlmoxarifado.FieldByName(QStringLiteral("DSALMOXARIFE")).AsString());
    return true;
}

// Looks the location up inside the warehouse currently in its box. A change of warehouse can make
// a known location unknown, which clears its description.
bool TfrmAlmoLocal::describeLocation() {
    edtDsLocalEstoq->clear();
    const QString code = medCdLocalEstoq->text().trimmed();
    if (code.isEmpty())
        return false;
    pickers::openLookup(qryLocalEstoque, {{"P_CDFILIAL", pickers::invoiceBranch()},
                                          {"P_CDALMOXARIFE", medCdAlmoxEstoq->text().trimmed()},
                                          {"P_CDLOCALESTOQ", code}});
    if (qryLocalEstoque.IsEmpty())
        return false;
    edtDsLocalEstoq->setText(
        qryLocalEstoque.FieldByName(QStringLiteral("DSLOCALESTOQ")).AsString());
    return true;
}

// The results are ignored: this only shows descriptions.
void TfrmAlmoLocal::describe() {
    describeWarehouse();
    // A location belongs to a warehouse: another warehouse may not have it.
    describeLocation();
}

// Each refusal aborts through refuse, so the lines after a failed check do not run.
void TfrmAlmoLocal::Vd_Almoxarifado() {
    if (medCdAlmoxEstoq->text().trimmed().isEmpty())
        refuse(medCdAlmoxEstoq, "Almox_Inf");
    if (!describeWarehouse())
        refuse(medCdAlmoxEstoq, "Almox_Cad");
    // The location is only described here, against the warehouse just accepted; it is checked when
    // its own box is left or on confirm.
    describeLocation();
}

void TfrmAlmoLocal::Vd_LocalEstoque() {
    if (medCdLocalEstoq->text().trimmed().isEmpty())
        refuse(medCdLocalEstoq, "Local_Inf");
    if (!describeLocation())
        refuse(medCdLocalEstoq, "Local_Cad");
}

// Only the two code boxes have this filter installed, so the cast holds. The check runs through
// host::checkOnExit, which receives the focus event, and the event is then always passed on to the
// base filter.
bool TfrmAlmoLocal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        auto* box = static_cast<QLineEdit*>(watched);
        host::checkOnExit(box, static_cast<QFocusEvent*>(event), [this, box] {
            box == medCdAlmoxEstoq ? Vd_Almoxarifado() : Vd_LocalEstoque();
        });
    }
    return host::TfrmRotiGeral::eventFilter(watched, event);
}

// ---- commands

void TfrmAlmoLocal::sbtConfirmarClick() {
    if (!pickers::headerEditing())
        return; // an invoice only shown keeps its warehouse and location
    // Each check throws on refusal, so the header is left untouched.
    if (used("IDUTILALMOX"))
        Vd_Almoxarifado();
    if (used("IDUTILLCESTQ"))
        Vd_LocalEstoque();
    const QString warehouse = medCdAlmoxEstoq->text().trimmed();
    const QString location = medCdLocalEstoq->text().trimmed();
    // The pair is sent as typed, including text in boxes the branch does not use, such as defaults
    // shown by FormActivate. A refusal puts focus on the warehouse box when it can take it and
    // aborts without a message of its own.
    if (!host::HabilitaOperador(netEstoque_, pickers::invoiceBranch(), host::Operador(), location,
                                warehouse)) {
        if (medCdAlmoxEstoq->isEnabled())
            medCdAlmoxEstoq->setFocus(Qt::OtherFocusReason);
        throw host::EAbort();
    }
    // Confirmed only once the operator may use the pair, so a refusal followed by a cancel does
    // not answer the caller that a warehouse was chosen.
    Cli_dfe99800::boConfirma = true;
    // entryScreen cannot be null here, because headerEditing returned true only with an entry
    // screen present.
    auto& header = pickers::entryScreen()->Records().cdsNotaFiscal;
    header.FieldByName(QStringLiteral("CDALMOXARIFE")).SetValue(textOrNull(warehouse));
    header.FieldByName(QStringLiteral("CDLOCALESTOQ")).SetValue(textOrNull(location));
    // Items get the plain text, empty strings included, unlike the nulls written to the header.
    // Each row is edited and posted in turn.
    if (Cli_dfe99000::boImportaAF) {
        // The import reads the items it built from here.
        for (cdsItemProduto.First(); !cdsItemProduto.Eof(); cdsItemProduto.Next()) {
            cdsItemProduto.Edit();
            cdsItemProduto.FieldByName(QStringLiteral("CDALMOXARIFE")).SetValue(warehouse);
            cdsItemProduto.FieldByName(QStringLiteral("CDLOCALESTOQ")).SetValue(location);
            cdsItemProduto.Post();
        }
    }
}

void TfrmAlmoLocal::done(int result) {
    // The command stays ticked while the picker is open and is released whichever way it closes.
    if (TfrmLancNFEntrada* entry = pickers::entryScreen()) {
        entry->mnuAlmoLocal->setChecked(false);
        entry->sbtAlmoLocal->setDown(false);
    }
    host::TfrmRotiGeral::done(result);
}
