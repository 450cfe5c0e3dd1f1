// The freight-bill screen's layout, its filter panels and their checks (conhe_transp_lists.cpp
// holds the marking, the viewing mode and the confirmation).

#include "screens/conhe_transp/conhe_transp.h"

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/entry_access.h"
#include "entry/layout_widgets.h"
#include "entry/records/field_table.h"
#include "messages/catalog.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/host/date_edit.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/exit_check.h"
#include "platform/host/guard.h"
#include "platform/host/screens/keyboard.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"
#include "remote/connections.h"
#include "screens/conhe_transp/conhe_transp_support.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace entry_layout;
using nfe::data::TClientDataSet;

namespace {

using conhe_transp::msg;

// The status combo's items; the server is sent the first letter.
const QStringList kStatus = {QStringLiteral("Aprovada"), QStringLiteral("Emitida "),
                             QStringLiteral("Pendente"), QStringLiteral("Todas")};

// Declares the list's fields from the layout with their labels, hidden fields and formats, then
// creates the dataset. The tax-id handler captures list by reference, so it relies on the dataset
// member outliving its fields.
void declareList(TClientDataSet& list, const nfe::contract::layouts::Layout& layout) {
    using records::Hidden;
    using records::Shown;
    records::declareFields(list, layout,
                           {{"IDCHECK", " "},
                            {"NRNOTAFISC", "Nota Fiscal"},
                            {"CDSERIEENTR", "Série"},
                            {"NRINSJURFORN", "Fornecedor"},
                            {"VRNOTAFISC", "Valor", Shown, "#,##0.00"},
                            {"CDFILIAL", "Filial"},
                            {"NRLANCTONF", "Lançamento"},
                            {"IDTPIJURFORN", nullptr, Hidden},
                            {"NRLANCESTQ", nullptr, Hidden},
                            {"CDFILIRECE", nullptr, Hidden},
                            {"DTENTRSAID", "Entrada", Shown, "dd/mm/yyyy"},
                            {"NMRAZSOCFORN", "Razão social"},
                            {"CDMODDOCFISC", "Modelo"}});
    // The supplier's tax id reads in the picture of its kind.
    list.FieldByName(QStringLiteral("NRINSJURFORN")).OnGetText = [&list](nfe::data::TField& field,
                                                                         QString& text, bool) {
        // The picture comes from the same row's IDTPIJURFORN and is applied to the trimmed stored
        // digits.
        text = host::FormatMaskText(
            host::PictPess(list.FieldByName(QStringLiteral("IDTPIJURFORN")).AsString()),
            field.AsString().trimmed());
    };
    list.CreateDataSet();
}

// A null widget is never inside; the panel itself counts as inside.
bool inside(const QWidget* widget, const QWidget* panel) {
    return widget && (widget == panel || panel->isAncestorOf(widget));
}

} // namespace

// The screen uses its own connection to the NF module, set up as the entry screen's connections
// are. It is not one of EntryConnections' five and has no count entry of its own.
TfrmConheTransp::TfrmConheTransp(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmConheTransp"));
    setWindowTitle(QStringLiteral("Conhecimento de Transporte"));
    netLancNFEntrada_.ServerName = QString::fromLatin1(nfe::contract::kNFComplemento);
    netLancNFEntrada_.ThrowException = false;
    netLancNFEntrada_.OnBeforeConnect = nfe::remote::takeHostAddress;
    // With a null parameter COALESCE compares each tax id with itself, so every supplier whose tax
    // id is not null is returned. With a tax id, only that supplier is returned. ORDER BY 3 sorts
    // by company name.
    qryFornecedor.SetSQL(QStringLiteral(
        "SELECT IDTPIJURFORN, NRINSJURFORN, NMRAZSOCFORN, CDFORNECED FROM FORNECEDOR "
        "WHERE (NRINSJURFORN = COALESCE(:P_NRINSJURFORN, NRINSJURFORN)) ORDER BY 3"));

    // The data sources must exist and each side's list must be set before buildSide runs: it picks
    // the grid's name and data source by comparing side.list with cdsNfCompra.
    declareLists();
    transp.list = &cdsNfTransp;
    transp.aux = &cdsNfTranspAux;
    transp.method = nfe::contract::nf::GetNfTransp;
    transp.auxMethod = nfe::contract::nf::GetNfTranspAux;
    compra.list = &cdsNfCompra;
    compra.aux = &cdsNfCompraAux;
    compra.method = nfe::contract::nf::GetNfCompra;
    compra.auxMethod = nfe::contract::nf::GetNfCompraAux;
    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    buildSide(transp, QStringLiteral("Conhecimento de Transporte"), "Transp");
    buildSide(compra, QStringLiteral("Nota Fiscal de Compra"), "Comp");
    // The named members are aliases of the widgets buildSide made; the sides stay the owners the
    // handlers work through.
    panFiltroTransp = transp.panel;
    panFiltroComp = compra.panel;
    medFornTransp = transp.supplier;
    medFornComp = compra.supplier;
    edtNmFornTransp = transp.supplierName;
    edtNmFornComp = compra.supplierName;
    btpFornTransp = transp.search;
    btpFornComp = compra.search;
    depDtIniTransp = transp.from;
    depDtFimTransp = transp.to;
    depDtIniComp = compra.from;
    depDtFimComp = compra.to;
    cbbStatusTransp = transp.status;
    cbbStatusComp = compra.status;
    dbgPadrao = transp.grid;
    dbgNfCompra = compra.grid;
    dbgPadrao->setObjectName(QStringLiteral("dbgPadrao"));
    dbgNfCompra->setObjectName(QStringLiteral("dbgNfCompra"));
    host::SetTabOrder({medFornTransp, btpFornTransp, depDtIniTransp, depDtFimTransp,
                       cbbStatusTransp, dbgPadrao, medFornComp, btpFornComp, depDtIniComp,
                       depDtFimComp, cbbStatusComp, dbgNfCompra, sbtConfirmar, sbtCancelar});
    // A panel is entered and left wherever in it the focus goes, so the screen watches them all.
    qApp->installEventFilter(this);
    resize(sizeHint().expandedTo(QSize(1180, 640)));
    // FormCreate runs last, through host::guard, once every widget exists.
    host::guard([this] { FormCreate(); });
}

TfrmConheTransp::~TfrmConheTransp() {
    // The application-wide filter is removed first, so no event reaches eventFilter while the
    // sides' widgets and lists are being destroyed.
    qApp->removeEventFilter(this);
    // The grids and data sources are children, destroyed after the datasets they show.
    dtsNfTransp->SetDataSet(nullptr);
    dtsNfCompra->SetDataSet(nullptr);
}

// The aux lists share their main list's layout but get no data source, so no grid shows them.
void TfrmConheTransp::declareLists() {
    declareList(cdsNfTransp, nfe::contract::layouts::nfTransp());
    declareList(cdsNfTranspAux, nfe::contract::layouts::nfTransp());
    declareList(cdsNfCompra, nfe::contract::layouts::nfCompra());
    declareList(cdsNfCompraAux, nfe::contract::layouts::nfCompra());
    dtsNfTransp = new host::TDataSource(this, &cdsNfTransp);
    dtsNfCompra = new host::TDataSource(this, &cdsNfCompra);
    // AutoEdit off keeps a keystroke in a read-only grid from putting its list into edit.
    for (host::TDataSource* source : {dtsNfTransp, dtsNfCompra})
        source->SetAutoEdit(false);
}

void TfrmConheTransp::buildSide(Side& side, const QString& title, const char* suffix) {
    // The suffix names every widget of a side: "Transp" gives grbTransp, panFiltroTransp,
    // medFornTransp, btpFornTransp, depDtIniTransp and cbbStatusTransp.
    const QByteArray s(suffix);
    QGroupBox* group = Group(panCorpo, ("grb" + s).constData(), title);
    auto* rows = new QVBoxLayout(group);
    side.panel = Panel(group, ("panFiltro" + s).constData());
    auto* filter = new QHBoxLayout(side.panel);
    filter->setContentsMargins(0, 0, 0, 0);
    side.supplier = InputBox(side.panel, ("medForn" + s).constData(), 18);
    side.supplier->setMaxLength(20);
    // Tax ids are stored in upper case; the clerk may type them either way.
    connect(side.supplier, &QLineEdit::textEdited, side.supplier, [box = side.supplier] {
        // setText moves the cursor to the end, so the position is put back to let the clerk keep
        // typing mid-text.
        const int at = box->cursorPosition();
        box->setText(box->text().toUpper());
        box->setCursorPosition(at);
    });
    side.search =
        SearchButton(side.panel, ("btpForn" + s).constData(), QStringLiteral("Fornecedor"));
    side.supplierName = LookupBox(side.panel, ("edtNmForn" + s).constData());
    side.from = new host::TDateEditPlus(side.panel);
    side.to = new host::TDateEditPlus(side.panel);
    side.from->setObjectName(QStringLiteral("depDtIni") + QLatin1String(suffix));
    side.to->setObjectName(QStringLiteral("depDtFim") + QLatin1String(suffix));
    SizeForChars(side.from, 10);
    SizeForChars(side.to, 10);
    side.status = new QComboBox(side.panel);
    side.status->setObjectName(QStringLiteral("cbbStatus") + QLatin1String(suffix));
    side.status->addItems(kStatus);
    // A side starts filtered on pending bills. loadList sends the server only the first letter,
    // "P".
    side.status->setCurrentIndex(2); // "Pendente"
    auto* supplierLabel = new QLabel(QStringLiteral("Fornecedor:"), side.panel);
    supplierLabel->setBuddy(side.supplier);
    auto* periodLabel = new QLabel(QStringLiteral("Entrada:"), side.panel);
    periodLabel->setBuddy(side.from);
    auto* statusLabel = new QLabel(QStringLiteral("Situação:"), side.panel);
    statusLabel->setBuddy(side.status);
    filter->addWidget(supplierLabel);
    filter->addWidget(side.supplier);
    filter->addWidget(side.search);
    filter->addWidget(side.supplierName, 1);
    filter->addSpacing(8);
    filter->addWidget(periodLabel);
    filter->addWidget(side.from);
    filter->addWidget(new QLabel(QStringLiteral("a"), side.panel));
    filter->addWidget(side.to);
    filter->addSpacing(8);
    filter->addWidget(statusLabel);
    filter->addWidget(side.status);
    rows->addWidget(side.panel);

    const bool purchases = side.list == &cdsNfCompra;
    host::TDataSource* source = purchases ? dtsNfCompra : dtsNfTransp;
    side.grid =
        GridOf(group, purchases ? "dbgNfCompra" : "dbgPadrao", source,
               {"IDCHECK", "CDFILIAL", "NRLANCTONF", "NRNOTAFISC", "CDSERIEENTR", "CDMODDOCFISC",
                "DTENTRSAID", "VRNOTAFISC", "NRINSJURFORN", "NMRAZSOCFORN"});
    side.grid->SetReadOnlyGrid(true);
    side.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    side.grid->setTabKeyNavigation(false);
    // The mark column is narrowed to fit a check mark; ColumnsChanged applies the new width.
    side.grid->Column(host::IndiceCol(*side.grid, QStringLiteral("IDCHECK"))).Width = 28;
    side.grid->ColumnsChanged();
    // The screen's application-wide filter sees the grid's keys and clicks: one more filter on
    // the grid would see each of them twice and toggle a mark back.
    side.grid->OnDrawColumnCell = conhe_transp::drawMark;
    // A click on the mark column's title marks every row, or unmarks them all.
    host::connectGuarded(side.grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                         [this, &side](int column) {
                             if (column == host::IndiceCol(*side.grid, QStringLiteral("IDCHECK")))
                                 MarcaTodos(side);
                         });
    rows->addWidget(side.grid, 1);
    panCorpo->layout()->addWidget(group);
    prepareSearch(side);
}

// Both sides search the one shared supplier query through their own data source. BeforePesq
// reopens the query unfiltered with readable titles. AfterPesq copies the chosen tax id into the
// side's box and checks it, and that check reopens the query filtered on that id.
void TfrmConheTransp::prepareSearch(Side& side) {
    auto* suppliers = new host::TDataSource(side.panel, &qryFornecedor.DataSet());
    side.search->SetDataSource(suppliers);
    side.search->Fields = QStringLiteral("NMRAZSOCFORN;NRINSJURFORN;CDFORNECED");
    side.search->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        qryFornecedor.Close();
        qryFornecedor.SetDatabase(nfe::package::lookupDb());
        qryFornecedor.ParamByName(QStringLiteral("P_NRINSJURFORN")).SetValue(QVariant());
        qryFornecedor.Open();
        auto& rows = qryFornecedor.DataSet();
        rows.FieldByName(QStringLiteral("NMRAZSOCFORN"))
            .SetDisplayLabel(QStringLiteral("Razão social"));
        rows.FieldByName(QStringLiteral("NRINSJURFORN"))
            .SetDisplayLabel(QStringLiteral("CNPJ/CPF"));
        rows.FieldByName(QStringLiteral("CDFORNECED")).SetDisplayLabel(QStringLiteral("Código"));
    };
    side.search->AfterPesq = [this, &side](host::TBtnPesquisa&) {
        auto& rows = qryFornecedor.DataSet();
        side.supplier->setText(
            rows.FieldByName(QStringLiteral("NRINSJURFORN")).AsString().trimmed());
        Vd_Fornecedor(side);
    };
}

// ---- the filter panels

void TfrmConheTransp::Vd_Fornecedor(Side& side) {
    // The code and name are cleared first, so a failed or empty lookup never leaves the previous
    // supplier's values behind. An empty tax id also empties the box, which leaves the list
    // unfiltered by supplier.
    const QString taxId = host::Ajusta_Inscricao(side.supplier->text());
    side.supplierCode.clear();
    side.supplierName->clear();
    if (taxId.isEmpty()) {
        side.supplier->clear();
        return;
    }
    qryFornecedor.Close();
    qryFornecedor.SetDatabase(nfe::package::lookupDb());
    qryFornecedor.ParamByName(QStringLiteral("P_NRINSJURFORN")).SetValue(taxId);
    qryFornecedor.Open();
    if (qryFornecedor.IsEmpty()) {
        side.supplier->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg("Forn_Cad"));
    }
    auto& rows = qryFornecedor.DataSet();
    // The box is rewritten in the picture of the supplier's kind, and the trimmed code is kept for
    // the list's request.
    side.supplier->setText(host::FormatMaskText(
        host::PictPess(rows.FieldByName(QStringLiteral("IDTPIJURFORN")).AsString()), taxId));
    side.supplierName->setText(rows.FieldByName(QStringLiteral("NMRAZSOCFORN")).AsString());
    side.supplierCode = rows.FieldByName(QStringLiteral("CDFORNECED")).AsString().trimmed();
}

// Either both dates are empty or both are set with the final one not before the initial one.
// Example: only a final date gives Dt_Inf with "Inicial" and focus on the initial box; a final
// date one day before the initial one gives DtFinal_inv with focus on the final box.
void TfrmConheTransp::Vd_Datas(Side& side) {
    const QDate from = side.from->Date(), to = side.to->Date();
    const auto refuse = [](QWidget* box, const QString& text) {
        box->setFocus(Qt::OtherFocusReason);
        host::MensErro(text);
    };
    if (to.isValid() && !from.isValid())
        refuse(side.from, messages::Format(msg("Dt_Inf"), {QStringLiteral("Inicial")}));
    if (from.isValid() && !to.isValid())
        refuse(side.to, messages::Format(msg("Dt_Inf"), {QStringLiteral("Final")}));
    if (from.isValid() && to.isValid() && to < from)
        refuse(side.to, msg("DtFinal_inv"));
}

// Entering a filter panel closes that side's list, so rows for the old filters are not shown while
// the filters change.
void TfrmConheTransp::panFiltroEnter(Side& side) {
    side.list->Close();
}

// Leaving a panel checks the supplier, then the dates, then reloads the side's list.
void TfrmConheTransp::panFiltroExit(Side& side) {
    Vd_Fornecedor(side);
    Vd_Datas(side);
    loadList(side);
}

// The request sends the box's trimmed tax id, the supplier code, the status letter ("Todas" sends
// "T"), both date boxes' texts, and the dates as midnight date-times, or null date-times when
// empty. The answer replaces the side's list.
void TfrmConheTransp::loadList(Side& side) {
    const auto day = [](const QDate& d) {
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    };
    const QDate from = side.from->Date(), to = side.to->Date();
    frame_.load(
        netLancNFEntrada_, QString(), QString::fromLatin1(side.method),
        {side.supplier->text().trimmed(), side.supplierCode, side.status->currentText().left(1),
         side.from->text(), side.to->text(), day(from), day(to)},
        [&side](const nfe::data::DataPacket& p) { side.list->SetData(p); }, this);
    // If the operator abandons the call, the exception leaves before this line and the list stays
    // closed.
    side.list->First();
}

// The grids sit in the group, not in the panel, so focus moving into a grid counts as leaving the
// panel.
TfrmConheTransp::Side* TfrmConheTransp::sideOfPanel(QWidget* widget) {
    for (Side* side : {&transp, &compra})
        if (inside(widget, side->panel))
            return side;
    return nullptr;
}

// Both the grid and its viewport are matched because mouse events reach the viewport while keys
// reach the grid.
TfrmConheTransp::Side* TfrmConheTransp::sideOfGrid(QObject* widget) {
    for (Side* side : {&transp, &compra})
        if (widget == side->grid || widget == side->grid->viewport())
            return side;
    return nullptr;
}

// Only FocusIn events of widgets inside this screen are tracked. Panel enter and exit run only
// when the user moved the focus. Example: tabbing from medFornTransp into dbgPadrao leaves transp
// and enters no panel, so only the deferred exit runs. Clicking from the transp panel into the
// compra panel defers transp's exit and closes compra's list at once.
bool TfrmConheTransp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
        isAncestorOf(static_cast<QWidget*>(watched))) {
        auto* now = static_cast<QWidget*>(watched);
        const QPointer<QWidget> before = lastFocus_;
        lastFocus_ = now;
        if (before && host::movedByUser(static_cast<QFocusEvent*>(event)->reason())) {
            Side* left = sideOfPanel(before);
            Side* entered = sideOfPanel(now);
            if (left && left != entered) {
                // After the focus change is over: a refused check puts the clerk back.
                QTimer::singleShot(0, this, [this, left, before] {
                    // If the focus came back into the panel it left before this ran, the panel was
                    // not really left and nothing is checked.
                    if (inside(QApplication::focusWidget(), left->panel))
                        return;
                    const QWidget* focus = QApplication::focusWidget();
                    // When the exit fails and the focus has not moved since, the clerk is put back
                    // on the widget they left. The QPointer is null if that widget no longer
                    // exists, and then no focus is set.
                    if (!host::guard([this, left] { panFiltroExit(*left); }) && before &&
                        QApplication::focusWidget() == focus)
                        before->setFocus(Qt::OtherFocusReason);
                });
            }
            // Moving between widgets of the same panel neither closes nor reloads its list.
            if (entered && entered != left)
                host::guard([this, entered] { panFiltroEnter(*entered); });
        }
    }
    // Events of a side's grid or viewport go to gridEvent first; the base filter sees only those
    // gridEvent does not consume.
    if (Side* side = sideOfGrid(watched))
        return gridEvent(*side, watched, event) || host::TfrmRotiGeral::eventFilter(watched, event);
    return host::TfrmRotiGeral::eventFilter(watched, event);
}
