// The items of the "Nota Fiscal" tab: one notebook page per kind of invoice — products, the
// related invoices of operation type "05", and the products of a return against its origin.

#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "messages/catalog.h"

#include <QGroupBox>
#include <QStackedWidget>
#include <algorithm>

using namespace entry_layout;

namespace {

// The first column opens the product (or document) search, as operators expect from the code.
void SearchOnFirstColumn(host::TDBGrid* grid) {
    grid->Column(0).ButtonStyle = host::cbsEllipsis;
    grid->ColumnsChanged();
}

// An item is typed left to right: its code (with the search), what the product fills in, the
// quantity and values, the fiscal codes, and last the discount, where Enter posts the item.
void InTypingOrder(host::TDBGrid* grid, const nfe::data::TClientDataSet& items) {
    static const char* const order[] = {"CDARVPROD",    "NMPRODUTO",  "SGUNIDADE",   "QTITEMPROD",
                                        "QTITEMORIG",   "VRUNITITEM", "VRTOTAITEM",  "CDSITUTRIBPR",
                                        "CDFISOPEITEM", "VRDESCITEM", "VRDESPERITEM"};
    QVector<host::TColumn> rest = grid->Columns(), ordered;
    for (const char* name : order) {
        const auto at = std::find_if(rest.begin(), rest.end(), [&](const host::TColumn& c) {
            return c.FieldName == QLatin1String(name);
        });
        if (at != rest.end()) {
            ordered.append(*at);
            rest.erase(at);
        } else if (QLatin1String(name) == QLatin1String("QTITEMORIG")) {
            // The origin's quantity, a hidden field, shows only for the types that return
            // against an origin (the browse turns it on).
            host::TColumn origin;
            origin.FieldName = QString::fromLatin1(name);
            origin.Title = items.FieldByName(origin.FieldName).DisplayLabel();
            origin.Visible = false;
            ordered.append(origin);
        }
    }
    grid->SetColumns(ordered + rest);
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
    InTypingOrder(dbgItemProduto, records_.cdsItemProduto);
    SearchOnFirstColumn(dbgItemProduto);
    dbgItemNotaFisc = Grid(nbkItensNF, "dbgItemNotaFisc", dtsItemNotaFisc);
    SearchOnFirstColumn(dbgItemNotaFisc);
    dbgItemsNFForn = Grid(nbkItensNF, "dbgItemsNFForn", dtsItemProduto, {"VRDESPERITEM"});
    InTypingOrder(dbgItemsNFForn, records_.cdsItemProduto);
    for (host::TDBGrid* grid : {dbgItemProduto, dbgItemNotaFisc, dbgItemsNFForn})
        nbkItensNF->addWidget(grid);
    return grbDadosProd;
}
