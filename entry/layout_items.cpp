// The items of the "Nota Fiscal" tab: one notebook page per kind of invoice — products, the
// related invoices of operation type "05", and the products of a return against its origin.

#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "messages/catalog.h"

#include <QGroupBox>
#include <QStackedWidget>

using namespace entry_layout;

namespace {

// The first column opens the product (or document) search, as operators expect from the code.
void SearchOnFirstColumn(host::TDBGrid* grid) {
    grid->Column(0).ButtonStyle = host::cbsEllipsis;
    grid->ColumnsChanged();
}

} // namespace

QWidget* TfrmLancNFEntrada::buildItems(QWidget* parent) {
    nbkItensNF = new QStackedWidget(parent);
    nbkItensNF->setObjectName(QStringLiteral("nbkItensNF"));
    // Titled from the catalogue, as the operation type retitles it later ("NF_SR" for type "05").
    const QString title = messages::entryText(QStringLiteral("Dad_Prod"));
    grbDadosProd = GroupAround(parent, "grbDadosProd", title, nbkItensNF);

    // One discount column: the branch parameters say whether it shows the value or the percentage.
    dbgItemProduto = Grid(nbkItensNF, "dbgItemProduto", dtsItemProduto, {"VRDESPERITEM"});
    SearchOnFirstColumn(dbgItemProduto);
    dbgItemNotaFisc = Grid(nbkItensNF, "dbgItemNotaFisc", dtsItemNotaFisc);
    SearchOnFirstColumn(dbgItemNotaFisc);
    dbgItemsNFForn = Grid(nbkItensNF, "dbgItemsNFForn", dtsItemProduto, {"VRDESPERITEM"});
    for (host::TDBGrid* grid : {dbgItemProduto, dbgItemNotaFisc, dbgItemsNFForn})
        nbkItensNF->addWidget(grid);
    return grbDadosProd;
}
