// Typing items in the item grids: the column checks as the clerk leaves a column, and the
// product search of the code column.

#include "entry/edit_modes_support.h"
#include "entry/items/item_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "entry/records/field_text.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/host/business/products.h"
#include "platform/host/business/release.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/exit_check.h"
#include "platform/host/guard.h"
#include "platform/host/pictures.h"
#include "platform/host/searches.h"

#include <QKeyEvent>
#include <QStyleOptionViewItem>

using namespace Cli_dfe99000;
using entry_edit::InvoiceView;
using entry_items::number;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::dsBrowse;
using nfe::data::dsInsert;

void TfrmLancNFEntrada::installItemGrids() {
    for (host::TDBGrid* grid : {dbgItemProduto, dbgItemsNFForn}) {
        grid->OnColExit = [this](host::TDBGrid& g) {
            if (records_.cdsItemProduto.Editing() && g.hasFocus())
                dbgItemProdutoColExit();
        };
        // A deleted item stays on the list, in red (the values line up on the right in every
        // grid).
        grid->OnCellStyle = [](host::TDBGrid&, const host::TGridCell& cell,
                               QStyleOptionViewItem& option) {
            if (cell.Value(QStringLiteral("IDDELETE")).toString().trimmed() == u"S")
                option.palette.setColor(QPalette::Text, Qt::red);
        };
    }
    dbgItemProduto->OnEditButtonClick = [this](host::TDBGrid&) { dbgItemProdutoEditButtonClick(); };
    dbgItemProduto->OnKeyPress = [this](host::TDBGrid&, QChar key) {
        return dbgItemProdutoKeyPress(key);
    };
    for (host::TDBGrid* grid : {dbgItemProduto, dbgItemsNFForn}) {
        grid->OnKeyDown = [this](host::TDBGrid& g, const QKeyEvent& key) {
            return dbgItemProdutoKeyDown(g, key);
        };
        grid->OnColEnter = [this](host::TDBGrid& g) { dbgItemProdutoColEnter(g); };
    }
    host::onUserEnter(dbgItemProduto, [this] { dbgItemProdutoEnter(); });
}

bool TfrmLancNFEntrada::EnterBodyGrid() {
    // What the header still owes comes before the items and instalments: the remittance of a
    // triangular operation and the origin a return requires.
    Vd_ForneNFRemessa(true);
    Vd_NumeroNFRemessa(true);
    Vd_NFOrigObrig();
    // A release is asked for a change, not for looking at an invoice.
    if (!HeaderEditing())
        return false;
    const QDateTime entry =
        records_.cdsNotaFiscal.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime();
    if (entry.isValid()) {
        try {
            host::Confirma_Liberacao(connections_.netEstoque, connections_.netAutoriza,
                                     branchCode(), boAltLiberacao, entry, launchForRelease(),
                                     &supervisorGrant);
        } catch (...) {
            // The entry date is what needed the release: the clerk may change it instead.
            dbdEntrSaid->setEnabled(true);
            dbdEntrSaid->setFocus(Qt::OtherFocusReason);
            throw;
        }
    }
    return true;
}

void TfrmLancNFEntrada::dbgItemProdutoEnter() {
    if (!EnterBodyGrid())
        return;
    dbgItemProduto->SetSelectedIndex(0);
    // An invoice without items starts its first one, ready for the product code; one imported
    // from AFs gets its items from them, whether or not leaving the emission data did it first.
    auto& items = records_.cdsItemProduto;
    if (boImpAFParaXML && (!items.Active() || items.IsEmpty()) && GetNFE())
        return;
    if (!items.Active())
        items.CreateDataSet();
    const host::TDataSource* source = dbgItemProduto->DataSource();
    if (items.IsEmpty() && items.State() == dsBrowse && !dbgItemProduto->ReadOnlyGrid() && source &&
        source->AutoEdit())
        items.Append();
}

bool TfrmLancNFEntrada::dbgItemProdutoKeyDown(host::TDBGrid& grid, const QKeyEvent& key) {
    auto& items = records_.cdsItemProduto;
    const QString type = InvoiceView(records_).operType();
    const bool control = key.modifiers() == Qt::ControlModifier;
    const bool fromFile = entry_items::totalsFromFile(records_, boNFImpNFe);
    // The unit price and total of an invoice bound to its XML are the file's: nothing is pasted
    // over them.
    if (fromFile && key.matches(QKeySequence::Paste) && grid.SelectedField() &&
        (grid.SelectedField()->FieldName() == u"VRUNITITEM" ||
         grid.SelectedField()->FieldName() == u"VRTOTAITEM"))
        return true;
    // The items of an invoice built from its XML or NF-e are the file's: none is removed.
    if (control && key.key() == Qt::Key_Delete)
        return fromFile || TrimmedText(records_.cdsNotaFiscal, "IDNFGERADAVIAXML") == u"S";
    // Insert adds the new item after the last one, where the sequence puts it anyway.
    if (key.key() == Qt::Key_Insert && key.modifiers() == Qt::NoModifier) {
        if (grid.ReadOnlyGrid() || !grid.DataSource() || !grid.DataSource()->AutoEdit() ||
            items.State() != dsBrowse)
            return false;
        items.Append();
        return true;
    }
    // Enter on an item's last column posts it, as the clerk expects at the end of a line.
    const bool enter = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    if (!enter || &grid != dbgItemProduto || !items.Editing() ||
        entry_items::isOneOf(type, {"05", "07", "09", "10"}))
        return false;
    const nfe::data::TField* column = grid.SelectedField();
    const QString last = type == u"03" ? QStringLiteral("VRTOTAITEM") : stColunaDesc;
    if (!column || column->FieldName() != last)
        return false;
    grid.CommitEdit();
    items.Post();
    return true;
}

void TfrmLancNFEntrada::dbgItemProdutoColEnter(host::TDBGrid& grid) {
    // An item is started from its code: without one, the clerk is taken back to it.
    auto& items = records_.cdsItemProduto;
    const nfe::data::TField* column = grid.SelectedField();
    if (grid.SelectedIndex() == 0 || !column || !records::HasCurrentRow(items))
        return;
    if (TrimmedText(items, "CDARVPROD").isEmpty() || column->FieldName() == u"NRSEQITPROD")
        grid.SetSelectedIndex(0);
}

void TfrmLancNFEntrada::dbgItemProdutoColExit() {
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    host::TDBGrid* grid = dbgItemsNFForn->hasFocus() ? dbgItemsNFForn : dbgItemProduto;
    const char* gridName = grid == dbgItemsNFForn ? "dbgItemsNFForn" : "dbgItemProduto";
    const nfe::data::TField* left = grid->SelectedField();
    if (!left)
        return;
    const QString name = left->FieldName();
    const bool returnItem = v.operType() == u"03" || DevolucaoOrigem();
    const bool adjustment = TipoOper(9) == u"S";
    const bool percent = v.param("IDTPLANCDESC") == u"P";
    const double total = number(items, "VRTOTAITEM");

    if (name == u"CDARVPROD") {
        // A product other than the one the item had starts its values again.
        const QString before = left->OldValue().toString().trimmed();
        Vd_Produto(items.State() == dsInsert || before != TrimmedText(items, "CDARVPROD"));
        Vd_VerifProdEst();
        if (returnItem && TipoOper(14) == u"S" && cdsItemProdutoAux.Active() &&
            cdsItemProdutoAux
                .Lookup(QStringLiteral("CDARVPROD;IDITEMORIGEM"),
                        QVariantList{TrimmedText(items, "CDARVPROD"), QStringLiteral("S")},
                        QStringLiteral("CDARVPROD"))
                .isValid())
            RefuseItem("CDARVPROD", msg2("PROD_DUP"), gridName);
        if (items.State() == dsInsert) {
            items.SetFieldValue(QStringLiteral("CDALMOXARIFE"), v.header("CDALMOXARIFE"));
            items.SetFieldValue(QStringLiteral("CDLOCALESTOQ"), v.header("CDLOCALESTOQ"));
        }
        if (const int column = host::IndiceCol(*grid, QStringLiteral("QTITEMPROD")); column >= 0)
            grid->SetSelectedIndex(column);
    } else if (name == u"CDSITUTRIBPR") {
        checkCstAndCfop(CodeChecks::Cst, gridName);
    } else if (name == u"CDFISOPEITEM") {
        checkCstAndCfop(CodeChecks::Cfop, gridName);
    } else if (name == u"QTITEMPROD") {
        const double quantity = number(items, "QTITEMPROD");
        if (returnItem && quantity < 0)
            RefuseItem("QTITEMPROD", msg("Quant_Inv_<0"), gridName);
        if (!returnItem && quantity <= 0 && !adjustment)
            RefuseItem("QTITEMPROD", msg("Quant_Inv"), gridName);
    } else if (name == u"VRUNITITEM") {
        const double unit = number(items, "VRUNITITEM");
        if (unit < 0 && !adjustment)
            RefuseItem("VRUNITITEM", msg("ValorUnit_Inv"), gridName);
        if (v.operType() != u"03" && !boTotaItem &&
            !entry_items::totalsFromFile(records_, boNFImpNFe))
            items.SetFieldValue(QStringLiteral("VRTOTAITEM"), number(items, "QTITEMPROD") * unit);
    } else if (name == u"VRTOTAITEM") {
        if (total <= 0 && !adjustment && !returnItem)
            RefuseItem("VRTOTAITEM", msg("ValorTotal_Inv"), gridName);
    } else if (name == u"VRDESCITEM" || name == u"VRDESPERITEM") {
        const double discountPercent = number(items, "VRDESPERITEM");
        if (percent && (discountPercent < 0 || discountPercent > 100))
            RefuseItem("VRDESPERITEM", msg("PercDesc_Inv"), gridName);
        const double discount = percent ? number(items, "QTITEMPROD") * discountPercent *
                                              number(items, "VRUNITITEM") / 100
                                        : number(items, "VRDESCITEM");
        if (discount > 0 && entry_items::cents(discount) >= entry_items::cents(total))
            RefuseItem(percent ? "VRDESPERITEM" : "VRDESCITEM", msg2("Desc_Men"), gridName);
    }
}

void TfrmLancNFEntrada::dbgItemProdutoEditButtonClick() {
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    if (v.operType() == u"03") {
        auto& origin = records_.cdsItemNFOrigem;
        if (!origin.Active() || origin.IsEmpty())
            return;
        host::TDataSource source(nullptr, &origin);
        if (!host::Pesquisar(source, QStringLiteral("Produto|") + msg("Produto")))
            return;
        if (!items.Editing())
            items.Edit();
        for (const char* field : {"CDPRODUTO", "CDARVPROD", "NMPRODUTO", "SGUNIDADE", "CDPRODESTO",
                                  "NRLOTEESTQ", "NRSUBLOTE"})
            items.SetFieldValue(QString::fromLatin1(field),
                                origin.FieldByName(QString::fromLatin1(field)).Value());
        return;
    }
    CacheProdFil();
    const bool cached =
        !qryParamGeral.IsEmpty() &&
        qryParamGeral.FieldByName(QStringLiteral("IDCACHPRODFI")).AsString() == u"S";
    const host::ProductSearchSql sql =
        cached ? host::SQL_Pesquisa_ProdutoCache(v.header("CDFILIAL"), v.param("IDBLPRCOMEST"))
               : host::SQL_Pesquisa_Produto(v.header("CDFILIAL"), v.param("IDBLPRCOMEST"));
    nfe::db::TADOIBQuery qryProduto;
    qryProduto.SetSQL(sql.sqlite);
    qryProduto.SetSQL(nfe::db::Dialect::PostgreSQL, sql.postgres);
    TEntryLookups::Reopen(qryProduto,
                          {{QStringLiteral("P_CDNVPRODUTO"),
                            QString::number(host::DBPictObj(host::kPictProduto).GetTtNiveis())},
                           {QStringLiteral("P_CDFILIAL"), v.header("CDFILIAL")}});
    auto& rows = qryProduto.DataSet();
    host::TDataSource source(nullptr, &rows);
    if (!host::Pesquisar_Plus(source, QStringLiteral("Produto|") + msg("Produto")))
        return;
    if (!items.Editing())
        items.Edit();
    for (const char* field : {"CDPRODUTO", "CDARVPROD", "NMPRODUTO", "SGUNIDADE", "CDPRODESTO"})
        items.SetFieldValue(QString::fromLatin1(field),
                            rows.FieldByName(QString::fromLatin1(field)).AsString());
    TEntryLookups::Reopen(qryValidProd,
                          {{QStringLiteral("P_CDFILIAL"), v.header("CDFILIAL")},
                           {QStringLiteral("P_CDPRODUTO"), TrimmedText(items, "CDARVPROD")}});
}
