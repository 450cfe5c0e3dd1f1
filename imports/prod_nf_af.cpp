/*
 * Lets the clerk pick which AF product the entry screen's current item stands for. Each showing
 * runs FormCreate, which clears the earlier choice, fills the upper grid with the item's product
 * and fills the lower grid with the invoice branch's AF products. Space, or a click on a row's
 * box, toggles that product's IDCHECK between "S" and "N" through MarcaProdutoAF. Confirming takes
 * the first product found marked and copies its trimmed code and brand into Cli_dfe99900::stProd
 * and stMarca.
 */
#include "imports/prod_nf_af.h"

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "entry/records/field_table.h"
#include "imports/check_column.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "platform/host/pictures.h"
#include "platform/host/screens/keyboard.h"
#include "screens/pickers/picker_support.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

using nfe::data::TClientDataSet;

namespace {

// Messages are looked up by key in this dialog's "msgPadrao" catalog.
QString msg(const char* key) {
    return messages::catalog(QStringLiteral("TfrmProdNFAF"), QStringLiteral("msgPadrao"))
        .Msg(QString::fromLatin1(key));
}

QString trimmed(const TClientDataSet& dataSet, const char* field) {
    return dataSet.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

const QString kCheck = QStringLiteral("IDCHECK");

// Only Control on its own counts, so Ctrl+Shift+PageUp is not taken as Ctrl+PageUp.
bool isKey(const QKeyEvent* key, Qt::Key which) {
    return key->key() == which && key->modifiers() == Qt::ControlModifier;
}

// The check column shows a box, ticked on the marked product, instead of its "S" or "N".
bool drawCheck(host::TDBGrid& grid, QPainter* painter, const QStyleOptionViewItem& option,
               const host::TGridCell& cell) {
    return imports::DrawCheckColumn(grid, painter, option, cell, kCheck, QStringLiteral("S"));
}

} // namespace

// The connection is bound to the NF complement module before any call through frame_ is made.
TfrmProdNFAF::TfrmProdNFAF(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmProdNFAF"));
    setWindowTitle(QStringLiteral("Produto NF/Produtos AF"));
    pickers::bindToModule(netLancNFEntrada_, nfe::contract::kNFComplemento);

    // NRSEQITPROD is declared but hidden, so it stays in the record without showing as a column.
    records::declareFields(cdsProdNF, nfe::contract::layouts::prodNF(),
                           {
                               {"CDARVPROD", "Código"},
                               {"NRSEQITPROD", nullptr, records::Hidden},
                               {"NMPRODUTO", "Descrição"},
                           });
    records::declareFields(cdsProdAF, nfe::contract::layouts::prodAF(),
                           {
                               {"IDCHECK", "Marcar"},
                               {"CDARVPROD", "Código"},
                               {"CDMARCA", "Marca"},
                               {"NMPRODUTO", "Descrição"},
                           });
    // Both codes read as the product tree writes them.
    const QString picture = host::DBPict(host::kPictProduto);
    // The edit mask is set before CreateDataSet, so each dataset opens with the product picture
    // already on its code field.
    for (TClientDataSet* ds : {&cdsProdNF, &cdsProdAF}) {
        ds->FieldByName(QStringLiteral("CDARVPROD")).SetEditMask(picture);
        ds->CreateDataSet();
    }
    dtsProdNF = new host::TDataSource(this, &cdsProdNF);
    dtsProdAF = new host::TDataSource(this, &cdsProdAF);
    // With auto-edit off, typing in a grid does not put its dataset in edit. The check only
    // changes through MarcaProdutoAF.
    for (host::TDataSource* source : {dtsProdNF, dtsProdAF})
        source->SetAutoEdit(false);

    buildGrids();
    host::SetTabOrder({dbgProdNF, dbgProdAF, sbtConfirmar, sbtCancelar});
    resize(sizeHint().expandedTo(QSize(640, 380)));
}

// Without this, a data source being destroyed after the member datasets would still point at a
// dataset that no longer exists.
TfrmProdNFAF::~TfrmProdNFAF() {
    // The grids and data sources are children, destroyed after the datasets they show.
    dtsProdNF->SetDataSet(nullptr);
    dtsProdAF->SetDataSet(nullptr);
}

void TfrmProdNFAF::buildGrids() {
    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // The grids are built after the data sources exist, since each grid is bound to one of them.
    dbgProdNF = entry_layout::GridOf(panCorpo, "dbgProdNF", dtsProdNF, {"CDARVPROD", "NMPRODUTO"});
    dbgProdAF = entry_layout::GridOf(panCorpo, "dbgProdAF", dtsProdAF,
                                     {"IDCHECK", "CDARVPROD", "CDMARCA", "NMPRODUTO"});
    // Tree codes are far shorter than their field allows.
    const int digit = dbgProdAF->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (host::TDBGrid* grid : {dbgProdNF, dbgProdAF}) {
        grid->SetReadOnlyGrid(true);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setTabKeyNavigation(false);
        // The code column is sized for 16 digits plus 12 pixels of padding, whatever the field's
        // declared size.
        grid->Column(host::IndiceCol(*grid, QStringLiteral("CDARVPROD"))).Width = 16 * digit + 12;
        grid->ColumnsChanged();
        grid->installEventFilter(this);
    }
    // Mouse events in a Qt item view go to its viewport, so the viewport gets the filter for the
    // click-to-mark handling.
    dbgProdAF->OnDrawColumnCell = drawCheck;
    dbgProdAF->viewport()->installEventFilter(this);

    // The item is a single row: its grid is as tall as its heading and that row.
    dbgProdNF->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dbgProdNF->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Height is the header's height, one default row and the top and bottom frame. For example, 24
    // + 22 + 2·1 gives 48 pixels.
    dbgProdNF->setFixedHeight(dbgProdNF->horizontalHeader()->sizeHint().height() +
                              dbgProdNF->verticalHeader()->defaultSectionSize() +
                              2 * dbgProdNF->frameWidth());

    grbProdNF = entry_layout::GroupAround(panCorpo, "grbProdNF",
                                          QStringLiteral("Produto da Nota Fiscal"), dbgProdNF);
    grbProdAF = entry_layout::GroupAround(panCorpo, "grbProdAF", QStringLiteral("Produtos da AF"),
                                          dbgProdAF);
    column->addWidget(grbProdNF);
    column->addWidget(grbProdAF, 1);
}

// ---- showing

void TfrmProdNFAF::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    // The dialog is kept between items: each opening starts again from the item in hand.
    host::guard([this] { FormCreate(); });
    dbgProdAF->setFocus(Qt::OtherFocusReason);
}

void TfrmProdNFAF::FormCreate() {
    // The header clears boEscolhido and the stored code and brand first, so a cancelled dialog
    // leaves no choice behind.
    boEscolhido = false;
    Cli_dfe99900::stProd.clear();
    Cli_dfe99900::stMarca.clear();
    cdsProdNF.EmptyDataSet();
    cdsProdAF.EmptyDataSet();

    // GetProdNF is called with no arguments into cdsProdNF. The entry screen's current item is
    // then appended as its product row.
    frame_.load(netLancNFEntrada_, QString(), QString::fromLatin1(nfe::contract::nf::GetProdNF), {},
                cdsProdNF);
    if (TfrmLancNFEntrada* entry = pickers::entryScreen()) {
        const TClientDataSet& item = entry->Records().cdsItemProduto;
        // With no entry screen, or one whose item dataset is closed or empty, the upper grid keeps
        // only what GetProdNF returned.
        if (item.Active() && !item.IsEmpty()) {
            cdsProdNF.Append();
            for (const char* field : {"CDARVPROD", "NMPRODUTO"})
                cdsProdNF.FieldByName(QString::fromLatin1(field))
                    .SetValue(item.FieldByName(QString::fromLatin1(field)).Value());
            cdsProdNF.Post();
        }
    }

    // The invoice's own branch: the clerk may be working on another than the processing one.
    const QString branch = pickers::invoiceBranch();
    // With no branch the AF grid stays empty, as it was emptied above. Otherwise the branch and
    // the header's NRLANCTONF select the AF products.
    if (!branch.isEmpty())
        frame_.load(netLancNFEntrada_, QString(), QString::fromLatin1(nfe::contract::nf::GetProdAF),
                    {branch, pickers::headerText("NRLANCTONF")}, cdsProdAF);
    // The cursor starts on the first AF product, so Space acts on it at once.
    cdsProdAF.First();
}

// ---- marking

int TfrmProdNFAF::markedProduct() {
    const nfe::data::TField& check = cdsProdAF.FieldByName(kCheck);
    // Records are read by number through ValueAt and tested in order from 1, so the first "S"
    // wins.
    for (int recNo = 1; recNo <= cdsProdAF.RecordCount(); ++recNo)
        if (cdsProdAF.ValueAt(recNo, check).toString().trimmed() == u"S")
            return recNo;
    return 0;
}

void TfrmProdNFAF::MarcaProdutoAF() {
    if (cdsProdAF.IsEmpty())
        return;
    // The current row's state decides the toggle. "S" becomes "N"; anything else, blank included,
    // becomes "S".
    const bool marked = trimmed(cdsProdAF, "IDCHECK") == u"S";
    if (!marked && markedProduct() != 0)
        host::MensErro(msg("Prod_Inv"));
    cdsProdAF.Edit();
    cdsProdAF.FieldByName(kCheck).SetValue(marked ? QStringLiteral("N") : QStringLiteral("S"));
    cdsProdAF.Post();
}

bool TfrmProdNFAF::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == dbgProdAF && isKey(key, Qt::Key_PageUp)) {
            dbgProdNF->setFocus(Qt::OtherFocusReason);
            return true;
        }
        if (watched == dbgProdNF && isKey(key, Qt::Key_PageDown)) {
            dbgProdAF->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Returning true keeps the Space from reaching the grid.
        if (watched == dbgProdAF && key->key() == Qt::Key_Space &&
            key->modifiers() == Qt::NoModifier) {
            host::guard([this] { MarcaProdutoAF(); });
            return true;
        }
    }
    // A click on a product's box marks it; the press has already made its row the current one.
    if (watched == dbgProdAF->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex at = dbgProdAF->indexAt(mouse->position().toPoint());
        // A row is 0-based in the view and 1-based in RecNo. The click only marks when it lands on
        // the check column of the row the press made current.
        if (mouse->button() == Qt::LeftButton && at.isValid() &&
            at.column() == host::IndiceCol(*dbgProdAF, kCheck) && at.row() == cdsProdAF.RecNo() - 1)
            host::guard([this] { MarcaProdutoAF(); });
    }
    // Everything not handled above, including the mouse release, still goes to the base filter.
    return host::TfrmRotiGeral::eventFilter(watched, event);
}

// ---- confirming

void TfrmProdNFAF::sbtConfirmarClick() {
    const int marked = markedProduct();
    if (marked == 0) {
        dbgProdAF->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg("ProdAF_Inf"));
    }
    cdsProdAF.SetRecNo(marked);
    // The current record has been moved to the marked one, so the code and brand read here are
    // that product's.
    Cli_dfe99900::stProd = trimmed(cdsProdAF, "CDARVPROD");
    Cli_dfe99900::stMarca = trimmed(cdsProdAF, "CDMARCA");
    boEscolhido = true;
}
