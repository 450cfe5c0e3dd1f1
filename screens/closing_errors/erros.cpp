/*
 * Builds the closing-errors dialog over the entry screen's error grid. It decides which closing
 * buttons are offered from the codes in the entry screen's cdsRetornoFecha and two branch
 * parameters. Each button writes its outcome back into the entry screen (closingAnswer,
 * releaseList, returnChosen, totalWriteOff, closingDialogActive) before the dialog closes. Where
 * another closing follows, the invoice header is put back into edit first. boFecha marks that a
 * button already ended the dialog, so sbtCancelarClick does nothing after it. Every handler
 * returns early when no entry screen is found.
 */
#include "screens/closing_errors/erros.h"

#include "entry/lanc_nf_entrada.h"
#include "entry/records/field_text.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/guard.h"
#include "screens/pickers/picker_support.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Cli_dfe99100;
using nfe::data::TClientDataSet;

namespace {

// The warning a delivery that differs from its AF carries; it offers closing as a return.
const QString kQuantityWarning =
    QStringLiteral("(Aviso) Quantidade de produto informada difere da quantidade prevista na AF.");

// Codes that no release lets through: the invoice cannot be closed until they are corrected.
const char* const kBlocking[] = {"DFE11000_2", "DFE11000_3", "DFE11000_5", "DFE11000_6",
                                 "ORC1",       "ORC2",       "SEMIMPOBRI", "CSTINVALID",
                                 "CSTVRIMP",   "1CFOPINV",   "CSTICMSST",  "TERCEEMPTY"};

// Scans from the first row and leaves the cursor on the match, or past the last row. Callers that
// show the dataset must reposition it afterwards. With object null only the code is compared;
// otherwise CDOBJETO must match too.
bool holds(TClientDataSet& ds, const QString& code, const QString* object = nullptr) {
    if (!ds.Active())
        return false;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (records::TrimmedText(ds, "CDERRO") == code &&
            (!object || records::TrimmedText(ds, "CDOBJETO") == *object))
            return true;
    return false;
}

// Matches on CDOBJETO alone, whatever the code. This is how the quantity warning's text is found
// among the answer's rows.
bool anyObject(TClientDataSet& ds, const QString& object) {
    if (!ds.Active())
        return false;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (records::TrimmedText(ds, "CDOBJETO") == object)
            return true;
    return false;
}

QString param(const char* field) {
    return pickers::paramText(field);
}

// autoDefault is off so that focusing one of these buttons does not make it the one Enter presses.
QPushButton* button(QWidget* parent, const char* name, const QString& caption,
                    QStyle::StandardPixmap icon) {
    auto* b = new QPushButton(parent->style()->standardIcon(icon), caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumWidth(110);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfrmErros::TfrmErros(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmErros"));
    setWindowTitle(QStringLiteral("Erros no Fechamento da Nota Fiscal"));
    TfrmLancNFEntrada* entry = pickers::entryScreen();

    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption =
        new QLabel(QStringLiteral("Erros e avisos encontrados no fechamento:"), panCorpo);
    column->addWidget(caption);
    dbgErros = new host::TDBGrid(panCorpo);
    dbgErros->setObjectName(QStringLiteral("dbgErros"));
    // Without an entry screen the grid has neither a data source nor a column, and the dialog
    // shows an empty grid.
    if (entry) {
        dbgErros->SetDataSource(entry->dtsErrosVisual);
        host::TColumn text;
        text.FieldName = QStringLiteral("DSERRO");
        text.Title = QStringLiteral("Descrição");
        text.ReadOnly = true;
        dbgErros->SetColumns({text});
    }
    dbgErros->horizontalHeader()->setStretchLastSection(true);
    dbgErros->setWordWrap(true);
    dbgErros->setMinimumSize(620, 220);
    column->addWidget(dbgErros, 1);
    caption->setBuddy(dbgErros);

    // The dialog's own buttons stand where the base's confirm does; cancel stays last.
    sbtConfirmar->hide();
    // The base's row of buttons is the last item of its layout.
    auto* base = layout();
    // If the last item is not a horizontal layout the cast gives null, and the five buttons are
    // created but never placed in a row.
    auto* row = qobject_cast<QHBoxLayout*>(base->itemAt(base->count() - 1)->layout());
    bbtOK = button(this, "bbtOK", QStringLiteral("&Fechar NF"), QStyle::SP_DialogApplyButton);
    bbtDevolucao = button(this, "bbtDevolucao", QStringLiteral("&Devolução"), QStyle::SP_ArrowBack);
    bbtBaixaTotal =
        button(this, "bbtBaixaTotal", QStringLiteral("&Baixa Total "), QStyle::SP_DialogSaveButton);
    bbtConsisteAF = button(this, "bbtConsisteAF", QStringLiteral("&Consistir AF"),
                           QStyle::SP_FileDialogContentsView);
    bbtVisualizar = button(this, "bbtVisualizar", QStringLiteral("&Visualizar"),
                           QStyle::SP_FileDialogDetailedView);
    if (row)
        for (QPushButton* b : {bbtOK, bbtDevolucao, bbtBaixaTotal, bbtConsisteAF, bbtVisualizar})
            row->insertWidget(row->indexOf(sbtConfirmar), b);
    connect(bbtOK, &QPushButton::clicked, this, [this] { host::guard([this] { bbtOKClick(); }); });
    connect(bbtDevolucao, &QPushButton::clicked, this,
            [this] { host::guard([this] { bbtDevolucaoClick(); }); });
    connect(bbtBaixaTotal, &QPushButton::clicked, this,
            [this] { host::guard([this] { bbtBaixaTotalClick(); }); });
    connect(bbtConsisteAF, &QPushButton::clicked, this,
            [this] { host::guard([this] { bbtConsisteAFClick(); }); });
    connect(bbtVisualizar, &QPushButton::clicked, this,
            [this] { host::guard([this] { bbtVisualizarClick(); }); });
    // A double-click on a row does the same as "&Visualizar": it goes to that error's field.
    connect(dbgErros, &QAbstractItemView::doubleClicked, this,
            [this] { host::guard([this] { bbtVisualizarClick(); }); });
    // FormCreate needs the buttons built, because it sets their visibility, their enabled state
    // and the focus.
    FormCreate();
    resize(sizeHint().expandedTo(QSize(760, 360)));
}

void TfrmErros::FormCreate() {
    TfrmLancNFEntrada* entry = pickers::entryScreen();
    boFecha = false;
    if (!entry)
        return;
    entry->sbtErros->setEnabled(true);
    entry->mnuErros->setEnabled(true);
    auto& relations = entry->Records().cdsNFRelacAF;
    // The AF buttons are shown only when the invoice has AF relations; when hidden, Baixa Total's
    // enabled state below does not matter.
    const bool withAF = relations.Active() && !relations.IsEmpty();
    bbtConsisteAF->setVisible(withAF);
    bbtBaixaTotal->setVisible(withAF);

    auto& result = entry->cdsRetornoFecha;
    bool close = true;
    const QString whole = QStringLiteral("T");
    // Example: a row with code LIB00200_4 and object "T" turns closing off; LIB00200_3 keeps it
    // only while IDPERMESTNEG is "S"; any code of kBlocking turns it off whatever else holds.
    if (holds(result, QStringLiteral("LIB00200_4"), &whole))
        close = false;
    if (holds(result, QStringLiteral("LIB00200_3")))
        close = close && param("IDPERMESTNEG") == u"S";
    for (const char* code : kBlocking)
        if (holds(result, QString::fromLatin1(code)))
            close = false;
    bbtOK->setEnabled(close);
    // Devolução needs three things together: the branch's IDGERANFDEVO set to "S", closing
    // allowed, and some row whose object is the quantity warning's text.
    bbtDevolucao->setEnabled(param("IDGERANFDEVO") == u"S" && close &&
                             anyObject(result, kQuantityWarning));
    bbtBaixaTotal->setEnabled(close);
    // The holds scans moved the cursor, so the grid is sent back to its first row.
    if (result.Active())
        result.First();
    (close ? bbtOK : static_cast<QWidget*>(dbgErros))->setFocus(Qt::OtherFocusReason);
}

// Runs at each showing. It clears a return chosen earlier and marks the closing dialog active on
// the entry screen.
void TfrmErros::FormActivate() {
    if (TfrmLancNFEntrada* entry = pickers::entryScreen()) {
        entry->returnChosen = false;
        entry->closingDialogActive = true;
    }
}

void TfrmErros::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    FormActivate();
}

// Codes are wrapped in '#', and each added code reuses the trailing '#'. Example: not total,
// IDPERMESTNEG "S", and an ORC3 row in the answer give
// "#DFE11000_1##LIB00200_2#LIB00200_3#LIB00600_1#". Total with IDPERMESTNEG "N" gives
// "#DFE11000_1#". The ORC3/ORC4 release is added only when not total.
QString TfrmErros::releaseFor(bool total) const {
    QString list =
        total ? QStringLiteral("#DFE11000_1#") : QStringLiteral("#DFE11000_1##LIB00200_2#");
    if (param("IDPERMESTNEG") == u"S")
        list += QStringLiteral("LIB00200_3#");
    if (!total)
        if (TfrmLancNFEntrada* entry = pickers::entryScreen();
            entry && (holds(entry->cdsRetornoFecha, QStringLiteral("ORC3")) ||
                      holds(entry->cdsRetornoFecha, QStringLiteral("ORC4"))))
            list += QStringLiteral("LIB00600_1#");
    return list;
}

// Only a header that has a current row and is in browse state is put into edit; any other state is
// left as it is.
void TfrmErros::editInvoice() {
    TfrmLancNFEntrada* entry = pickers::entryScreen();
    if (!entry)
        return;
    auto& header = entry->Records().cdsNotaFiscal;
    if (header.Active() && !header.IsEmpty() && header.State() == nfe::data::dsBrowse)
        header.Edit();
}

// chResult and boFecha are set before the dialog closes. The qualified call skips any reject
// override of the base screen. Every caller here passes true.
void TfrmErros::closeWith(QChar answer, bool accepted) {
    chResult = answer;
    boFecha = true;
    if (accepted)
        accept();
    else
        QDialog::reject();
}

// Closing with the warnings let through: no closing is left pending, the answer is 'F', and the
// release list is the non-total one.
void TfrmErros::bbtOKClick() {
    TfrmLancNFEntrada* entry = pickers::entryScreen();
    if (!entry)
        return;
    entry->pendingClosing = QStringLiteral("N");
    editInvoice();
    entry->closingAnswer = QLatin1Char('F');
    entry->releaseList = releaseFor(false);
    closeWith(QLatin1Char('F'), true);
}

// FormActivate cleared returnChosen when the dialog was shown, so this is the only place it
// becomes true before the Fechar NF path runs.
void TfrmErros::bbtDevolucaoClick() {
    if (TfrmLancNFEntrada* entry = pickers::entryScreen())
        entry->returnChosen = true;
    bbtOKClick();
}

// Like Fechar NF but with the total release list and totalWriteOff set. pendingClosing is not
// touched here.
void TfrmErros::bbtBaixaTotalClick() {
    TfrmLancNFEntrada* entry = pickers::entryScreen();
    if (!entry)
        return;
    entry->totalWriteOff = true;
    editInvoice();
    entry->closingAnswer = QLatin1Char('F');
    entry->releaseList = releaseFor(true);
    closeWith(QLatin1Char('F'), true);
}

// Checking the AF needs no edit and no release list. The entry screen only learns the dialog is no
// longer active, and the answer is 'A'.
void TfrmErros::bbtConsisteAFClick() {
    if (TfrmLancNFEntrada* entry = pickers::entryScreen())
        entry->closingDialogActive = false;
    closeWith(QLatin1Char('A'), true);
}

void TfrmErros::bbtVisualizarClick() {
    TfrmLancNFEntrada* entry = pickers::entryScreen();
    if (!entry)
        return;
    entry->closingDialogActive = false;
    editInvoice();
    chResult = QLatin1Char('V');
    // boFecha is set before hide, so sbtCancelarClick does nothing from this point on.
    boFecha = true;
    // The dialog goes first, so the field it leads to can take the focus.
    hide();
    // The code comes from the current row of the entry screen's cdsErrosVisual, the row the grid
    // shows selected.
    entry->PosicionaErro(records::TrimmedText(entry->Records().cdsErrosVisual, "CDERRO"));
    closeWith(QLatin1Char('V'), true);
}

// Without an entry screen the answer is still recorded as 'C'. With one, the dialog is hidden, the
// entry screen's own cancel drops the invoice's changes, and only then is closingAnswer set to
// 'C'.
void TfrmErros::sbtCancelarClick() {
    if (boFecha)
        return;
    TfrmLancNFEntrada* entry = pickers::entryScreen();
    chResult = QLatin1Char('C');
    boFecha = true;
    if (!entry)
        return;
    entry->closingDialogActive = false;
    hide();
    entry->sbtCancelarClick();
    entry->closingAnswer = QLatin1Char('C');
}
