// The product items of an invoice: a new item's sequence, the checks of an item being posted,
// the soft deletion and restoring of an item, and the copy of all items the screen keeps.

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/items/item_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "entry/records/field_text.h"
#include "package/module_vars.h"
#include "platform/data/read_only_lift.h"
#include "platform/host/barcode.h"
#include "platform/host/business/products.h"
#include "platform/host/business/stock.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/pictures.h"
#include "platform/host/text_utils.h"

#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <cmath>

using namespace Cli_dfe99000;
using entry_edit::InvoiceView;
using entry_items::bareCode;
using entry_items::number;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::dsBrowse;
using nfe::data::dsEdit;
using nfe::data::dsInsert;
using nfe::data::TClientDataSet;
using records::FieldText;

namespace {

// Validation of a typed product code: registered and active, and with the branch cache also not
// inactive at the branch.
constexpr auto kSemCache = R"(
SELECT CDPRODUTO, NMPRODUTO, SGUNIDADE, CDPRODESTO, CDARVPROD, VRFATOCONV
  FROM PRODUTO
 WHERE CDARVPROD = :P_CDPRODUTO AND IDPRODATIVPR <> 'N')";

// Same lookup as kSemCache, but it also drops a product whose PRODFILI row for the branch marks it
// 'I'. CacheProdFil chooses it only when the branch caches products and boImportaAF is off.
constexpr auto kProdCache = R"(
SELECT P.CDPRODUTO, P.NMPRODUTO, P.SGUNIDADE, P.CDPRODESTO, P.CDARVPROD, P.VRFATOCONV
  FROM PRODUTO P
 WHERE P.CDARVPROD = :P_CDPRODUTO AND P.IDPRODATIVPR <> 'N'
   AND NOT EXISTS (SELECT 1 FROM PRODFILI F
                    WHERE F.CDFILIAL = :P_CDFILIAL AND F.CDPRODUTO = P.CDPRODUTO
                      AND F.IDPRODATIV = 'I'))";

// A null NRDECITOTANF comes back as 2. CacheProdFil reopens this query only when it finds it
// closed, and then reuses it. Its IDCACHPRODFI decides which SQL qryValidProd and the product
// search use.
constexpr auto kParamGeral = R"(
SELECT COALESCE(NRDECITOTANF, 2) AS NRDECITOTANF, IDCACHPRODFI
  FROM PARAMGERAL
 WHERE CDFILIAL = :P_CDFILIAL)";

// A row comes back only when the product is its own stock product (CDPRODUTO equals CDPRODESTO).
// Vd_VerifProdEst refuses the item in that case.
constexpr auto kVerifProdEst = R"(
SELECT CDPRODUTO FROM PRODUTO WHERE CDPRODUTO = :P_CDPRODUTO AND CDPRODUTO = CDPRODESTO)";

// The deepest product-tree node that prefixes the product comes first.
constexpr auto kParamCMPProd = R"(
SELECT P.IDBLOQNFSAF, PR.CDARVPROD
  FROM PARAMCMPPROD P, PRODUTO PR
 WHERE P.CDFILIAL = :P_CDFILIAL AND :P_CDARVPROD LIKE PR.CDARVPROD || '%'
   AND P.CDPRODUTO = PR.CDPRODUTO
 ORDER BY PR.CDARVPROD DESC)";

} // namespace

// ---- setting up

void TfrmLancNFEntrada::installItems() {
    // qryValidProd starts on the query without the branch cache. CacheProdFil switches it before
    // each validation, once the branch parameters are known.
    qryValidProd.SetSQL(QString::fromLatin1(kSemCache));
    qryParamGeral.SetSQL(QString::fromLatin1(kParamGeral));
    qryVerifProdEst.SetSQL(QString::fromLatin1(kVerifProdEst));
    qryParamCMPProd.SetSQL(QString::fromLatin1(kParamCMPProd));
    // Grid events and tax setup are wired after the SQL texts are in place.
    installItemGrids();
    installTaxes();
}

// Never returns: it shows the form tab, focuses the named grid column, shows the message and
// throws EAbort. Every caller relies on this to stop the post, insert or column exit on the spot.
void TfrmLancNFEntrada::RefuseItem(const char* column, const QString& text, const char* grid) {
    if (pgcPadrao->currentWidget() != tshFormulario)
        pgcPadrao->setCurrentWidget(tshFormulario);
    FocusGridColumn(QString::fromLatin1(grid), QString::fromLatin1(column));
    host::MensErro(text);
    throw host::EAbort();
}

// ---- a new item

void TfrmLancNFEntrada::ItemProdutoBeforeInsert() {
    const InvoiceView v(records_);
    auto& items = records_.cdsItemProduto;
    // The inventory is validated only when stock control is not 'N', TipoOper(5) is not 'N', and
    // the header is still browsing. A header already in edit skips the check.
    if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N" &&
        records_.cdsNotaFiscal.State() == dsBrowse)
        host::ValidaInventario(connections_.netEstoque, v.header("CDFILIAL"),
                               host::DataProc(v.header("CDFILIAL")));
    // No item is inserted from the tax grid. No item is typed by hand on a return with an origin
    // unless TipoOper(14) is 'S'. EAbort cancels the insert.
    if (ActiveControlName() == u"dbgItemProImpos" || (DevolucaoOrigem() && TipoOper(14) != u"S"))
        throw host::EAbort();

    // The starting counter is chosen by case. With no sequence on the current row it is 0. When
    // boInsert is set it is the row count. When boSeqItProd is set it is the highest sequence.
    // Otherwise it is inContSequencial. Example: inContSequencial 3 while the rows hold 1 to 5
    // gives 5 after the max below.
    const QString current = TrimmedText(items, "NRSEQITPROD");
    if (current.isEmpty()) {
        inCodiItem = 0;
        boSeqItProd = false;
    } else if (boInsert) {
        inCodiItem = items.RecordCount();
        boSeqItProd = false;
    } else if (boSeqItProd) {
        inCodiItem = entry_items::highestSequence(items);
    } else {
        inCodiItem = inContSequencial;
    }
    // A counter that lags behind the items of a loaded invoice would hand out a sequence already
    // in use; the new item always comes after the highest one.
    inCodiItem = std::max(inCodiItem, entry_items::highestSequence(items));
    // The code column is editable only while a new item is open. AfterCancel, and AfterPost once
    // back in browse, make it read-only again.
    dbgItemProduto->Column(0).ReadOnly = false;
    dbgItemProduto->ColumnsChanged();
    dbgItemProduto->SetSelectedIndex(0);
}

void TfrmLancNFEntrada::ItemProdutoAfterInsert() {
    const InvoiceView v(records_);
    // The barcode reader is called only when one of the two barcode parameters is 'S', the item
    // grid has focus and boCodBar is set.
    if ((v.param("IDUTCODBARRA") == u"S" || v.param("IDUTCODBARFI") == u"S") &&
        ActiveControlName() == u"dbgItemProduto" && boCodBar)
        host::CodigoBarra(records_.cdsItemProduto.FieldByName(QStringLiteral("CDARVPROD")));
}

void TfrmLancNFEntrada::ItemProdutoAfterCancel() {
    dbgItemProduto->Column(0).ReadOnly = true;
    dbgItemProduto->ColumnsChanged();
    // During a batch fill a cancelled row moves the cursor back one row, unless it is already at
    // the start.
    if (boLote && !records_.cdsItemProduto.Bof())
        records_.cdsItemProduto.Prior();
}

void TfrmLancNFEntrada::ItemProdutoAfterScroll() {
    auto& items = records_.cdsItemProduto;
    // With TipoOper(14) 'S', the supplier grid's unit price column is locked per row, on every
    // scroll. It is locked for an item brought from its origin and open for the others.
    if (TipoOper(14) == u"S") {
        const int column = host::IndiceCol(*dbgItemsNFForn, QStringLiteral("VRUNITITEM"));
        if (column >= 0) {
            dbgItemsNFForn->Column(column).ReadOnly = TrimmedText(items, "IDITEMORIGEM") == u"S";
            dbgItemsNFForn->ColumnsChanged();
        }
    }
    // The IPI legal frameworks do not change while the screen is open: fetched once, when there
    // is an item to check them against.
    if (!cdsEnqLegalIPI.Active() && !items.IsEmpty())
        frame_.load(connections_.netLancNFEntrada, QString(),
                    nfe::contract::nf::GetEnquadramentoLegal, {}, cdsEnqLegalIPI);
}

// ---- the product

void TfrmLancNFEntrada::CacheProdFil() {
    // qryValidProd is closed first so that its SQL text can be replaced.
    const InvoiceView v(records_);
    qryValidProd.Close();
    if (!qryParamGeral.Active())
        TEntryLookups::Reopen(qryParamGeral,
                              {{QStringLiteral("P_CDFILIAL"), v.header("CDFILIAL")}});
    const bool cached =
        !qryParamGeral.IsEmpty() &&
        qryParamGeral.FieldByName(QStringLiteral("IDCACHPRODFI")).AsString() == u"S";
    // Example: IDCACHPRODFI 'S' during an AF import still uses kSemCache, so the per-branch
    // inactive check is left out.
    qryValidProd.SetSQL(QString::fromLatin1(cached && !boImportaAF ? kProdCache : kSemCache));
}

// Checks the typed product code and, when clear is true, zeroes the item's values. On a browsing
// row only the empty-code check runs. Every failure goes through RefuseItem.
void TfrmLancNFEntrada::Vd_Produto(bool clear) {
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    const QString code = TrimmedText(items, "CDARVPROD");
    if (code.isEmpty())
        RefuseItem("CDARVPROD", msg("Prod_Inf"));
    if (items.State() == dsBrowse)
        return;
    const host::TDBPicture picture = host::DBPictObj(host::kPictProduto);
    // When the picture has levels, the code must reach the last one. A code that stops at a tree
    // group is refused.
    if (picture.GetTtNiveis() > 0 && picture.Nivel(code) < picture.GetTtNiveis())
        RefuseItem("CDARVPROD", msg("Prod_Incomp"));
    CacheProdFil();
    // bareCode strips the picture's separators, so that a code typed as formatted matches
    // CDARVPROD as the register stores it.
    TEntryLookups::Reopen(qryValidProd, {{QStringLiteral("P_CDFILIAL"), v.header("CDFILIAL")},
                                         {QStringLiteral("P_CDPRODUTO"), bareCode(code)}});
    if (qryValidProd.IsEmpty())
        RefuseItem("CDARVPROD", msg("Prod_Cad"));
    // The host product validation runs only when the item grid has focus.
    if (ActiveControlName() == u"dbgItemProduto")
        host::Validacao_Produto(v.header("CDFILIAL"), bareCode(code), v.param("IDBLPRCOMEST"));
    // The name, unit, stock product and internal code always come from the validation row, not
    // from what was typed.
    for (const char* field : {"NMPRODUTO", "SGUNIDADE", "CDPRODESTO", "CDPRODUTO"})
        items.SetFieldValue(QString::fromLatin1(field),
                            qryValidProd.FieldByName(QString::fromLatin1(field)).AsString());
    // On a type 03 invoice the product must be one of the origin invoice's items. Those items are
    // loaded once, from the current row of cdsItemNotaFisc.
    if (v.operType() == u"03") {
        auto& origin = records_.cdsItemNFOrigem;
        auto& related = records_.cdsItemNotaFisc;
        // The origin's items are fetched the first time they are needed.
        if ((!origin.Active() || origin.IsEmpty()) && records::HasCurrentRow(related)) {
            QString branch = TrimmedText(related, "CDFILIALIT"),
                    launch = TrimmedText(related, "NRLANCTONFIT"), product;
            frame_.load(connections_.netLancNFEntrada, QString(),
                        nfe::contract::nf::GetItemNFOrigem,
                        {host::Ref(branch), host::Ref(launch), host::Ref(product)}, origin);
        }
        const bool listed = origin.Active() && origin
                                                   .Lookup(QStringLiteral("CDPRODUTO"),
                                                           TrimmedText(items, "CDPRODUTO"),
                                                           QStringLiteral("CDPRODUTO"))
                                                   .isValid();
        if (!listed)
            RefuseItem("CDARVPROD", msg("ProdNFOrigem_Cad"));
    }
    // Vd_Produto(false) from the post keeps the values. The column exit passes true only for a new
    // row or a changed code.
    if (clear)
        for (const char* field :
             {"VRTOTAITEM", "VRUNITITEM", "QTITEMPROD", "VRDESCITEM", "VRDESPERITEM"})
            items.SetFieldValue(QString::fromLatin1(field), 0.0);
}

// Runs only for operation 01 with IDBLOQPRESTO 'S'. A receiving branch whose function is 'O' is
// exempt.
void TfrmLancNFEntrada::Vd_VerifProdEst() {
    const InvoiceView v(records_);
    if (v.operType() != u"01" || v.param("IDBLOQPRESTO") != u"S")
        return;
    TEntryLookups::Reopen(lookups.qryFiliRece,
                          {{QStringLiteral("P_CDFILIAL"), v.header("CDFILIRECE")}});
    if (!lookups.qryFiliRece.IsEmpty() &&
        lookups.qryFiliRece.FieldByName(QStringLiteral("IDFUNCAOFILI")).AsString() == u"O")
        return;
    TEntryLookups::Reopen(qryVerifProdEst, {{QStringLiteral("P_CDPRODUTO"),
                                             TrimmedText(records_.cdsItemProduto, "CDPRODUTO")}});
    if (!qryVerifProdEst.IsEmpty())
        RefuseItem("CDARVPROD", msg("Prod_Est"));
}

// ---- returns

void TfrmLancNFEntrada::Vd_Quantidade() {
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    // The related invoices are sent as one string. Example: two rows 01/100 and 01/200 give "_01 -
    // 100_01 - 200_".
    QString list = QStringLiteral("_");
    auto& related = records_.cdsItemNotaFisc;
    if (related.Active())
        for (int recNo = 1; recNo <= related.RecordCount(); ++recNo)
            list += related.ValueAt(recNo, related.FieldByName(QStringLiteral("CDFILIALIT")))
                        .toString()
                        .trimmed() +
                    QStringLiteral(" - ") +
                    related.ValueAt(recNo, related.FieldByName(QStringLiteral("NRLANCTONFIT")))
                        .toString()
                        .trimmed() +
                    u'_';
    // The server answers with the quantity already returned (QTITEMDEVO). Only an item marked
    // IDITEMORIGEM 'S' is then checked against it.
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetVd_QuantDev,
                {v.header("CDFILIAL"), v.header("NRLANCTONF"), TrimmedText(items, "CDARVPROD"),
                 number(items, "VRUNITITEM"), host::Ref(list), TrimmedText(items, "NRLOTEESTQ"),
                 TrimmedText(items, "NRSUBLOTE")},
                cdsVd_QuantDev);
    if (TrimmedText(items, "IDITEMORIGEM") != u"S")
        return;
    const double returned = cdsVd_QuantDev.IsEmpty() ? 0.0 : number(cdsVd_QuantDev, "QTITEMDEVO");
    const double quantity = number(items, "QTITEMPROD");
    const double origin = number(items, "QTITEMORIG");
    const double old = items.FieldByName(QStringLiteral("QTITEMPROD")).OldValue().toDouble();
    // Quantities carry three decimals: compared in thousandths, not as binary fractions.
    const auto milli = [](double x) { return std::llround(x * 1000.0); };
    // When the origin quantity differs from QTITRELACNFSUBS, the new quantity is added to what was
    // returned, less this item's old quantity. Otherwise the new quantity alone is compared.
    // Example: origin 10, returned 5, quantity 5.5, old 0 gives 10500 > 10000, which is an excess.
    const bool excess = milli(origin) != milli(number(items, "QTITRELACNFSUBS"))
                            ? milli(quantity + returned - old) > milli(origin)
                            : milli(quantity) > milli(origin);
    if (!excess)
        return;
    // stValidQuant is set to 'N' before the refusal. The item tab shown is 0 when TipoOper(14) is
    // 'S' and 2 otherwise, and the focus goes to dbgItemsNFForn.
    stValidQuant = QStringLiteral("N");
    nbkItensNF->setCurrentIndex(TipoOper(14) == u"S" ? 0 : 2);
    RefuseItem("QTITEMPROD", msg2("Quant_Devo_Inv"), "dbgItemsNFForn");
}

// ---- posting an item

void TfrmLancNFEntrada::ItemProdutoBeforePost() {
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    // A soft-deleted item skips the product validation and all value checks. Only the emitted-code
    // tidying at the end runs for it.
    const bool deleted = TrimmedText(items, "IDDELETE") == u"S";
    const QString type = v.operType();
    const bool percent = v.param("IDTPLANCDESC") == u"P";
    const auto set = [&items](const char* field, const QVariant& value) {
        items.SetFieldValue(QString::fromLatin1(field), value);
    };
    const auto isNull = [&items](const char* field) {
        return items.FieldByName(QString::fromLatin1(field)).IsNull();
    };
    // What the clerk typed is in by now; the lookups and sums below are the screen's own writes,
    // which an item locked to its NF-e must still take.
    const nfe::data::ReadOnlyLift ownWrites(items);
    // In percent mode the discount is derived. Example: quantity 4, 10 % and unit 25 give
    // VRDESCITEM 10.00. It runs again after ConfirmPrice so that it stands on the final values.
    const auto recomputeDiscount = [&] {
        set("VRDESCITEM", number(items, "QTITEMPROD") *
                              (number(items, "VRDESPERITEM") * number(items, "VRUNITITEM") / 100));
    };
    if (!deleted)
        Vd_Produto(false);

    // The server picks the sequence, keyed by product and by the unit price in two decimals (12.5
    // is sent as "12.50"). It does so only on a romaneio in edit, with TipoOper(0) 'S', a return
    // origin or a list, and the list option checked. An empty answer keeps the current sequence.
    if (records_.cdsRomaneioNF.State() == dsEdit && TipoOper(0) == u"S" &&
        (DevolucaoOrigem() || !stLista.isEmpty()) && rbtLista->isChecked()) {
        QString sequence;
        frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
            sequence = connections_.netLancNFEntrada
                           .AppServer(nfe::contract::nf::GetNrSeqItProd,
                                      {TrimmedText(records_.cdsRomaneioNF, "CDFILIAL"),
                                       TrimmedText(records_.cdsRomaneioNF, "NRLANCTONF"),
                                       TrimmedText(items, "CDPRODUTO"),
                                       QString::number(number(items, "VRUNITITEM"), 'f', 2)})
                           .toString();
        });
        if (!sequence.trimmed().isEmpty())
            set("NRSEQITPROD", sequence.trimmed());
    }

    // boAtuaNovoCod (set by PreencheLote) skips every check and derived value below.
    if (!boAtuaNovoCod && !deleted) {
        if (percent)
            recomputeDiscount();
        // inserting is read before any call below can change the dataset's state.
        const bool inserting = items.State() == dsInsert;
        const bool returnItem = type == u"03" || DevolucaoOrigem();
        // Read after the first percent recompute, so discount holds the derived value.
        const double quantity = number(items, "QTITEMPROD");
        const double total = number(items, "VRTOTAITEM");
        const double discount = number(items, "VRDESCITEM");
        const double discountPercent = number(items, "VRDESPERITEM");
        // The discount must stay below the total in whole cents. Example: total 10.00 and discount
        // 10.00 give 1000 >= 1000 and are refused; 9.99 passes.
        const auto checkDiscount = [&] {
            if (percent && (discountPercent < 0 || discountPercent > 100))
                RefuseItem("VRDESPERITEM", msg("PercDesc_Inv"));
            if (discount > 0 && entry_items::cents(discount) >= entry_items::cents(total))
                RefuseItem(percent ? "VRDESPERITEM" : "VRDESCITEM", msg2("Desc_Men"));
        };
        // Return items check only quantity and discount, plus the returned amount on the server.
        // Their values come from the origin, scaled by VRFATODEVO.
        if (returnItem) {
            if (isNull("QTITEMPROD"))
                RefuseItem("QTITEMPROD", msg("Quant_Inf"));
            if (quantity < 0)
                RefuseItem("QTITEMPROD", msg("Quant_Inv_<0"));
            Vd_Quantidade();
            checkDiscount();
            // Example: VRFATODEVO 0.5 with VRCONTIORIG 200 gives VRCONTITEM 100.
            const double fraction = number(items, "VRFATODEVO");
            set("VRCONTITEM", fraction * number(items, "VRCONTIORIG"));
            set("VRBRUTITEM", fraction * number(items, "VRBRUTIORIG"));
            if (TipoOper(0) != u"S" || DevolucaoOrigem())
                stockCheck();
        } else {
            // The order matters: product, stock product, AF requirement and codes come first, then
            // quantity, price and total, each refused at the first failure.
            if (TrimmedText(items, "CDARVPROD").isEmpty())
                RefuseItem("CDARVPROD", msg("Prod_Inf"));
            Vd_VerifProdEst();
            requireAFWhenBlocked();
            checkCstAndCfop();
            const bool adjustment = TipoOper(9) == u"S";
            if (isNull("QTITEMPROD"))
                RefuseItem("QTITEMPROD", msg("Quant_Inf"));
            if (quantity <= 0 && !adjustment)
                RefuseItem("QTITEMPROD", msg("Quant_Inv"));
            if (isNull("VRUNITITEM"))
                RefuseItem("VRUNITITEM", msg("ValorUnit_Inf"));
            const double unit = number(items, "VRUNITITEM");
            if (!adjustment && (unit < 0 || (unit == 0 && total == 0)))
                RefuseItem("VRUNITITEM", msg("ValorUnit_Inv"));
            if (isNull("VRTOTAITEM"))
                RefuseItem("VRTOTAITEM", msg("ValorTotal_Inf"));
            // The one-cent rule below, for example: quantity 3 at 3.333 is 9.999, which rounds to
            // 1000 cents. A typed 10.00 passes, and 10.02, 2 cents off, is refused.
            if (total <= 0 && !adjustment)
                RefuseItem("VRTOTAITEM", msg("ValorTotal_Inv"));
            // A total typed apart from its quantity and price is kept only within a cent of
            // their product; beyond it the item would carry a value nobody can explain. An
            // invoice bound to its NF-e file keeps the file's totals.
            if (!adjustment && !entry_items::totalsFromFile(records_, boNFImpNFe) &&
                std::abs(entry_items::cents(total) - entry_items::cents(quantity * unit)) > 1)
                RefuseItem("VRTOTAITEM", msg2("ValorTotal_Dif"));
            checkDiscount();
            // An item's stock is asked again only when it is changed from one of the item grids on
            // an invoice being altered.
            if (ActiveControlName() == u"dbgItemProduto" ||
                ActiveControlName() == u"dbgItemsNFForn")
                if (boAlteraNF && items.State() == dsEdit)
                    stockCheck();
        }
        // A new item takes its emitted code and description from the product, the conversion
        // factor Vd_Produto left in qryValidProd, and its fixed flags.
        if (inserting) {
            if (TrimmedText(items, "CDPRODEMIS").isEmpty())
                set("CDPRODEMIS",
                    host::DBPictObj(host::kPictProduto).Formata(TrimmedText(items, "CDARVPROD")));
            if (TrimmedText(items, "DSPRODEMIS").isEmpty())
                set("DSPRODEMIS", TrimmedText(items, "NMPRODUTO"));
            if (qryValidProd.Active() && !qryValidProd.IsEmpty())
                set("VRFATOCONV", qryValidProd.FieldByName(QStringLiteral("VRFATOCONV")).Value());
            set("IDATUVRESTOQ", QStringLiteral("S"));
            set("VRCONTITEM", 0.0);
            set("IDCONFORITEM", QStringLiteral("S"));
        }
        // The net value follows every change of an item typed here, not only its first post:
        // the closing stores it as the item's value.
        if (!returnItem)
            set("VRBRUTITEM", number(items, "VRTOTAITEM") - number(items, "VRDESCITEM"));
        // The price warning is skipped for type 03, when TipoOper(18) is not 'N', and during an AF
        // import. A refused price aborts the post.
        if (type != u"03" && TipoOper(18) == u"N" && !boImportaAF && !ConfirmPrice())
            throw host::EAbort();
        if (percent)
            recomputeDiscount();
        // For an item from an AF, CDPRODANT keeps the formatted product code. The emitted code and
        // description are refreshed only on an edit where CDPRODANT equals CDARVPROD.
        if (!TrimmedText(items, "NRAUTOFORN").isEmpty()) {
            const QString formatted =
                host::DBPictObj(host::kPictProduto).Formata(TrimmedText(items, "CDARVPROD"));
            if (items.State() == dsEdit &&
                TrimmedText(items, "CDPRODANT") == TrimmedText(items, "CDARVPROD")) {
                set("CDPRODEMIS", formatted);
                set("DSPRODEMIS", TrimmedText(items, "NMPRODUTO"));
            }
            set("CDPRODANT", formatted);
        }
        // A null discount is stored as 0.
        if (isNull("VRDESCITEM"))
            set("VRDESCITEM", 0.0);
        // An item typed on an invoice that came from AFs names the AF product it stands for: a
        // choice writes it and stops the post, for the clerk to see it and post again.
        if (inserting && !boImportaAF && v.param("DSPARFILFIS").left(1) == u"S")
            ChooseAFProduct();
        // A new item without a brand takes the brand of the AF relation with the same branch,
        // launch and product, when there is one.
        if (inserting && TrimmedText(items, "CDMARCA").isEmpty()) {
            auto& relations = records_.cdsNFRelacAF;
            const QVariant brand =
                relations.Active()
                    ? relations.Lookup(QStringLiteral("CDFILIAL;NRLANCTONF;CDPRODUTO"),
                                       QVariantList{v.header("CDFILIAL"), v.header("NRLANCTONF"),
                                                    TrimmedText(items, "CDPRODUTO")},
                                       QStringLiteral("CDMARCA"))
                    : QVariant();
            if (brand.isValid() && !brand.isNull())
                set("CDMARCA", brand);
        }
    }

    // The emitted code is kept without '.' (for example "1.02.003" becomes "102003"). When there
    // is none, the picture-formatted product code is used and the description is filled in if it
    // is missing.
    QString emitted = TrimmedText(items, "CDPRODEMIS").remove(u'.');
    if (emitted.isEmpty()) {
        emitted = host::DBPictObj(host::kPictProduto).Formata(TrimmedText(items, "CDARVPROD"));
        if (TrimmedText(items, "DSPRODEMIS").isEmpty())
            set("DSPRODEMIS", TrimmedText(items, "NMPRODUTO"));
    }
    if (emitted != TrimmedText(items, "CDPRODEMIS"))
        set("CDPRODEMIS", emitted);
}

// The counterpart sent to the stock routine depends on TipoOper(16): 'C' sends the client, 'L' the
// receiving branch, and anything else the supplier.
void TfrmLancNFEntrada::stockCheck() {
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    const QString kind = TipoOper(16);
    const QString counterpart = kind == u"C"   ? v.header("CDCLIENTE")
                                : kind == u"L" ? v.header("CDFILIRECE")
                                               : v.header("CDFORNECED");
    const bool passed = host::DescEstoqProdCli(
        connections_.netEstoque, connections_.netEstoque, v.header("CDFILIRECE"), items, false,
        false, true, true, false, TipoOper(5) == u"S", TrimmedText(items, "IDITEMORIGEM") == u"S",
        TipoOper(0) == u"S", ItemAFFlag(), TipoOper(17) == u"S", QStringLiteral("E"), v.operType(),
        counterpart, v.header("CDFORNECEDREME"), QString(), QDateTime(), QDateTime());
    // The post is aborted when the routine refuses, or when the item is no longer in edit or
    // insert after it.
    if (!passed || items.State() == dsBrowse)
        throw host::EAbort();
}

void TfrmLancNFEntrada::requireAFWhenBlocked() {
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    // An item that already names an AF, or one that is neither new nor on a new romaneio, needs
    // nothing.
    if (!TrimmedText(items, "NRAUTOFORN").isEmpty())
        return;
    const bool newItem = items.State() == dsInsert ||
                         (items.State() == dsEdit && records_.cdsRomaneioNF.State() == dsInsert);
    if (!newItem)
        return;
    const QString type = v.operType();
    const QString supplierBlocks =
        lookups.qryFornecedor.Active() && !lookups.qryFornecedor.IsEmpty()
            ? lookups.qryFornecedor.FieldByName(QStringLiteral("IDBLOQCMPSAFFOR")).AsString()
            : QString();
    const QString typeRequires =
        lookups.qryTipoOperac.Active() && !lookups.qryTipoOperac.IsEmpty()
            ? lookups.qryTipoOperac.FieldByName(QStringLiteral("IDEXIGEAF")).AsString()
            : QString();
    const bool byBranch = v.param("IDBLOQCMPSAFFIL") == u"S";
    // There are three cases. A type other than 01 whose operation demands an AF, when IDUTBLOQOPAF
    // is set. Type 01 with branch blocking and a blocked supplier. Type 01 without branch blocking
    // whose general or fiscal parameter blocks purchases.
    const bool required =
        (v.param("IDUTBLOQOPAF") == u"S" && type != u"01" && typeRequires == u"S") ||
        (type == u"01" && byBranch && supplierBlocks == u"S") ||
        (type == u"01" && v.param("IDBLOQCMPSAFFIL") == u"N" &&
         (v.param("IDBLOQCMPSAF") == u"S" || v.param("DSPARFILFIS").mid(1, 1) == u"S"));
    if (!required)
        return;
    TEntryLookups::Reopen(qryParamCMPProd, {{QStringLiteral("P_CDFILIAL"), v.header("CDFILIAL")},
                                            {QStringLiteral("P_CDARVPROD"),
                                             bareCode(TrimmedText(items, "CDARVPROD"))}});
    // The rows come deepest node first. The item is refused when no node of its tree has a row, or
    // when the deepest one is marked IDBLOQNFSAF 'S'.
    if (qryParamCMPProd.IsEmpty() ||
        qryParamCMPProd.FieldByName(QStringLiteral("IDBLOQNFSAF")).AsString() == u"S")
        RefuseItem("CDARVPROD", msg("Prod_LancAF"));
}

void TfrmLancNFEntrada::checkCstAndCfop(CodeChecks which, const char* grid) {
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    const QString cst = TrimmedText(items, "CDSITUTRIBPR");
    const QString cfop = TrimmedText(items, "CDFISOPEITEM");
    // Cst checks the CST only, Cfop the CFOP only, and any other value both.
    const bool checkCst = which != CodeChecks::Cfop, checkCfop = which != CodeChecks::Cst;
    const bool typeAsks = TipoOper(0) != u"S" && v.operType() != u"03" && !boImportaAF &&
                          !boNFImpNFe && TipoOper(8) == u"N";
    const bool cstAsked = typeAsks && checkCst &&
                          FieldText(cdsParamForne, "IDSIMPLESNACIONAL") != u"S" &&
                          TipoOper(10) == u"S";
    const bool cfopAsked =
        typeAsks && checkCfop && TipoOper(11) == u"S" && TrimmedText(items, "IDDELETE") != u"S";
    // The server's fiscal-control answer is asked for only when some code is required, so a column
    // exit with nothing required costs no call.
    const bool control = (cstAsked || cfopAsked) && UtilizaControleFiscal();
    // A code typed at all must have its length, whatever the branch's fiscal control says.
    if (cst.isEmpty() && control && cstAsked)
        RefuseItem("CDSITUTRIBPR", msg2("Cst_Inf"), grid);
    // Example: CST "00" has 2 characters and is refused; "000" passes.
    if (checkCst && !cst.isEmpty() && cst.size() != 3)
        RefuseItem("CDSITUTRIBPR", msg2("Cst_Inv"), grid);
    if (cfop.isEmpty() && control && cfopAsked)
        RefuseItem("CDFISOPEITEM", msg2("Cfop_Inf"), grid);
    if (checkCfop && !cfop.isEmpty() && cfop.size() != 4)
        RefuseItem("CDFISOPEITEM", msg2("Cfop_Inv"), grid);
}

void TfrmLancNFEntrada::ItemProdutoAfterPost() {
    auto& items = records_.cdsItemProduto;
    if (!boAtuaNovoCod && TrimmedText(items, "IDDELETE") != u"S") {
        const QString type = InvoiceView(records_).operType();
        // Taxes are rebuilt only for a live item of a type outside 05, 07, 09 and 10, and only
        // when the invoice is being altered or is of type 14. AF imports without an NF-e use the
        // service variant.
        if (!entry_items::isOneOf(type, {"05", "07", "09", "10"})) {
            if (boAlteraNF || type == u"14") {
                if (boImportaAF && !boNFImpNFe)
                    CriaImpostosServ();
                else
                    CriaImpostos();
            }
        }
    }
    if (items.State() == dsBrowse) {
        dbgItemProduto->Column(0).ReadOnly = true;
        dbgItemProduto->ColumnsChanged();
    }
    // Runs after every post, deleted items included, so the copy always matches the items.
    AtualizaItemProdutoLocal();
}

void TfrmLancNFEntrada::AtualizaItemProdutoLocal() {
    auto& items = records_.cdsItemProduto;
    // Every row, whatever the item grid's order or filter: a copy of the data.
    cdsItemProdutoAux.SetData(TLancNFEntradaRecords::ServerPacket(items, items.Data()));
}

// ---- deleting and restoring an item

void TfrmLancNFEntrada::ItemProdutoBeforeDelete() {
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    if (TipoOper(14) == u"S" && TrimmedText(items, "IDITEMORIGEM") == u"S")
        host::MensErro(msg2("BLOQ_DEL_ITEM_ORIGEM"));
    if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N" &&
        records_.cdsNotaFiscal.State() == dsBrowse)
        host::ValidaInventario(connections_.netEstoque, v.header("CDFILIAL"),
                               host::DataProc(v.header("CDFILIAL")));
    if (LabelsAtBranch() && CurrentItemLabels() == ItemLabels::Used)
        host::MensErro(msg2("Etiq_Usad"));
    // Items are never deleted from the supplier grid.
    if (ActiveControlName() == u"dbgItemsNFForn")
        throw host::EAbort();
    // From other controls, or while boManipStatus is set, the dataset's own delete goes ahead.
    if (ActiveControlName() != u"dbgItemProduto" || boManipStatus)
        return;

    // A row already marked 'S' is restored instead of deleted.
    const bool restoring = TrimmedText(items, "IDDELETE") == u"S";
    if (host::MessageDlg(msg(restoring ? "Cancel_Item" : "Excl_Item"),
                         host::MsgDlgType::Confirmation, host::mbYes | host::mbNo) != host::mrYes) {
        // Declining a deletion also clears boAltLiberacao.
        if (!restoring)
            boAltLiberacao = false;
        throw host::EAbort();
    }
    if (!restoring) {
        // The item's audit rows are fetched and a message is shown when any exist.
        frame_.load(
            connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetProdAudit,
            {v.header("CDFILIAL"), v.header("NRLANCTONF"), TrimmedText(items, "NRSEQITPROD")},
            cdsVd_ProdAudit);
        if (cdsVd_ProdAudit.Active() && !cdsVd_ProdAudit.IsEmpty())
            host::MensErro(msg("Prod_Audit"));
        // On an invoice that came from AFs the clerk may instead point the item at the AF
        // product it stands for, which keeps it.
        if (v.param("DSPARFILFIS").left(1) == u"S" && ChooseAFProduct()) {
            if (records_.cdsNotaFiscal.State() == dsBrowse)
                records_.cdsNotaFiscal.Edit();
            items.Edit();
            items.SetFieldValue(QStringLiteral("CDPRODEMIS"),
                                host::DBPictObj(host::kPictProduto)
                                    .Formata(TrimmedText(cdsVerifNFImpAF, "CDARVPROD")));
            items.Post();
            throw host::EAbort();
        }
    }
    // The AF relations of the item follow its mark.
    auto& relations = records_.cdsNFRelacAF;
    // The AF relations are loaded only for a deletion, and only if not already there.
    if (!restoring && (!relations.Active() || relations.IsEmpty()))
        frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetNFRelacAF,
                    {v.header("CDFILIAL"), v.header("NRLANCTONF")}, relations);
    const QString mark = restoring ? QStringLiteral("N") : QStringLiteral("S");
    if (relations.Active()) {
        // Compared as text, a free item's 0 included.
        const QString price = QString::number(number(items, "VRUNITITEM"));
        for (relations.First(); !relations.Eof(); relations.Next()) {
            if (TrimmedText(relations, "CDFILIAL") != v.header("CDFILIAL") ||
                TrimmedText(relations, "NRLANCTONF") != v.header("NRLANCTONF") ||
                TrimmedText(relations, "CDPRODUTO") != TrimmedText(items, "CDPRODUTO") ||
                TrimmedText(relations, "CDMARCA") != TrimmedText(items, "CDMARCA") ||
                QString::number(number(relations, "VRNFRELACAF")) != price)
                continue;
            relations.Edit();
            relations.SetFieldValue(QStringLiteral("IDDELETE"), mark);
            relations.Post();
        }
    }
    // Taxes are removed only on deletion. The post below rebuilds them on a restore.
    if (!restoring)
        RemoveItemTaxes();
    // The header is put in edit so the marked item travels with the invoice.
    if (records_.cdsNotaFiscal.State() == dsBrowse)
        records_.cdsNotaFiscal.Edit();
    items.Edit();
    items.SetFieldValue(QStringLiteral("IDDELETE"), mark);
    // Restoring posts a live item again, which asks the server for its taxes.
    items.Post();
    throw host::EAbort();
}

// ---- batches

void TfrmLancNFEntrada::PreencheLote() {
    // Fills or clears each item's batch, from the current row to the end: the loop does not go
    // back to the first row.
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    if (!items.Active())
        return;
    // A batch changes no value nor tax: the item's post skips its checks meanwhile.
    const bool updating = boAtuaNovoCod, batchFill = boLote;
    // The scope guard restores both flags on every exit, the EAbort below included.
    boAtuaNovoCod = true;
    const auto restore = qScopeGuard([updating, batchFill] {
        boAtuaNovoCod = updating;
        boLote = batchFill;
    });
    const auto set = [&items](const char* field, const QString& value) {
        items.SetFieldValue(QString::fromLatin1(field), value);
    };
    const auto afBatch = [this](const char* field) {
        return records::HasCurrentRow(cdsItemAutF) ? TrimmedText(cdsItemAutF, field) : QString();
    };
    // stockCheck runs with boLote off, so the stock routine sees a normal item while it asks for
    // the batch.
    const auto askStock = [&] {
        if (items.State() == dsBrowse)
            items.Edit();
        boLote = false;
        stockCheck();
        boLote = batchFill;
    };
    const bool stockControl = v.param("IDCTRLESTQ") == u"S";
    for (; !items.Eof(); items.Next()) {
        bool batches = false;
        // Batches are looked up only under stock control (IDCTRLESTQ 'S'). Otherwise every item
        // gets a blank batch and sub-batch.
        if (stockControl) {
            QString product = TrimmedText(items, "CDPRODESTO");
            if (product.isEmpty())
                product = TrimmedText(items, "CDPRODUTO");
            frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetProdFili,
                        {MovementBranch(), product}, cdsVerifLote);
            batches = !cdsVerifLote.IsEmpty() && TrimmedText(cdsVerifLote, "IDUTCTRLLOTE") == u"S";
        }
        if (items.State() == dsBrowse)
            items.Edit();
        if (!batches) {
            set("NRLOTEESTQ", QStringLiteral(" "));
            set("NRSUBLOTE", QStringLiteral(" "));
        } else if (TrimmedText(items, "NRLOTEESTQ").isEmpty()) {
            // An AF item's batch is preferred, and the stock routine is asked only when the AF
            // gives none.
            if (afBatch("NRLOTEESTQ").isEmpty())
                askStock();
            else
                set("NRLOTEESTQ", afBatch("NRLOTEESTQ"));
            // A missing batch matters only when TipoOper(5) is not 'N'.
            if (TipoOper(5) != u"N" && TrimmedText(items, "NRLOTEESTQ").isEmpty()) {
                if (afBatch("NRLOTEESTQ").isEmpty()) {
                    // Asked once more after the message; a stock routine that still gives no
                    // batch would ask for ever, so the fill stops with the item left without one.
                    host::MensErro(msg("Lote_Inf"), false);
                    askStock();
                    if (TrimmedText(items, "NRLOTEESTQ").isEmpty()) {
                        // The open item is cancelled so that no row is left in edit when the fill
                        // stops.
                        items.Cancel();
                        throw host::EAbort();
                    }
                } else {
                    set("NRLOTEESTQ", afBatch("NRLOTEESTQ"));
                    set("NRSUBLOTE", afBatch("NRSUBLOTE"));
                }
            }
        }
        // Each changed row is posted here. ItemProdutoBeforePost skips its checks because
        // boAtuaNovoCod is set.
        if (items.State() == dsEdit || items.State() == dsInsert)
            items.Post();
    }
}
