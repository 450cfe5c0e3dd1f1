// Building the body of an invoice imported from AFs (GetNFE, the AF paths): whether the server
// holds the invoice's NF-e, and the items, relations, charges and value from the AFs alone.

#include "contract/methods.h"
#include "entry/af_import/af_body.h"
#include "entry/edit_modes_support.h"
#include "entry/items/detached_handlers.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "package/module_vars.h"
#include "platform/host/business/stock.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

#include <QTabWidget>
#include <QToolButton>

using namespace Cli_dfe99000;
using entry_loading::msg;
using entry_loading::TrimmedText;
using nfe::data::TClientDataSet;

namespace {

// Takes the named field as a float; the names passed are ASCII literals, which fromLatin1 converts
// unchanged.
double number(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsFloat();
}

// The value is trimmed, so padded fixed-width values compare equal to unpadded ones: a product
// "ABC  " and a product "ABC" in two rows become the same key when BuildAfBody groups by product
// and brand.
QString text(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

// Reads every row from First to Eof, leaving the cursor past the last row, and keeps dataset
// order. Each BuiltRelation's delivery is an index into this list, so the caller must look
// relations up in the same list it passed to BuildAfBody.
QList<entry_af::AfDelivery> deliveriesOf(TClientDataSet& rows) {
    QList<entry_af::AfDelivery> out;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        entry_af::AfDelivery d;
        d.product = text(rows, "CDPRODUTO");
        d.brand = text(rows, "CDMARCA");
        d.tree = text(rows, "CDARVPROD");
        d.name = text(rows, "NMPRODUTO");
        d.unit = text(rows, "SGUNIDADE");
        d.af = text(rows, "NRAUTOFORN");
        d.launching = text(rows, "CDFILLANC");
        d.destination = text(rows, "CDFILDEST");
        d.batch = text(rows, "NRLOTEESTQ");
        d.subBatch = text(rows, "NRSUBLOTE");
        d.date = rows.FieldByName(QStringLiteral("DTPROGENTAF")).AsDateTime();
        d.programmed = number(rows, "QTPROGENTAF");
        d.delivered = number(rows, "QTENTREGUE");
        d.writtenOff = number(rows, "QTBAIXADA");
        d.price = number(rows, "VRPREUNIAF");
        d.total = number(rows, "VRITEMTOTA");
        d.discount = number(rows, "VRITEMDESC");
        d.taxOnTop = number(rows, "VRIMPITMAF");
        out.append(d);
    }
    return out;
}

} // namespace

// Returns false without building when the header is not being edited, when a build is already
// running (so a nested call during one does nothing), or when an AF import has an empty element 14
// in its answer.
bool TfrmLancNFEntrada::GetNFE() {
    if (!HeaderEditing() || buildingAFBody_ || (boImpAFParaXML && afWork.text(14).isEmpty()))
        return false;
    const entry_edit::InvoiceView v(records_);
    const QString type = v.operType();
    // These types never come from an NF-e. Without an AF, only an invoice the NF-e import
    // started is built from its document: a typed one is the clerk's, with no screen popping up.
    const bool nfeType = type != u"03" && type != u"10" && type != u"11";
    // Without an AF import, the build goes on only for an NF-e type whose invoice the NF-e import
    // started; with an AF import, every operation type goes on.
    if (!boImpAFParaXML && (!nfeType || !boNFImpNFe))
        return false;
    buildingAFBody_ = true;
    // Clears buildingAFBody_ on every way out, including the host::EAbort that LoadAFWork throws
    // on a short or malformed answer, so a failed build does not block the next call.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{buildingAFBody_};
    // Whether the server holds this invoice's NF-e: then the body comes from the document.
    const bool held = nfeType && AskHeldNFe();
    // For types 03, 10 and 11, AskHeldNFe is never called, and an AF import goes straight to the
    // AF body.
    if (!boImpAFParaXML && !held)
        return false;
    // Leaving the panel for the item grid has already started a blank first item there: it is
    // not an item yet.
    auto& items = records_.cdsItemProduto;
    // Only a lone inserted row with no CDARVPROD is dropped; a row where a product was already
    // typed stays.
    if (items.Active() && items.State() == nfe::data::dsInsert && items.RecordCount() <= 1 &&
        TrimmedText(items, "CDARVPROD").isEmpty())
        items.Cancel();
    // This is the same inventory check that sbtImportaAFClick runs, skipped when either setting is
    // "N".
    if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N")
        host::ValidaInventario(connections_.netEstoque, branchCode(), dtDataProc);
    Vd_FiliInat();
    // The method returns true once a builder has run, even when BuildBodyFromAF cancelled the
    // invoice for lack of deliveries.
    if (held)
        BuildBodyFromNFe(boImpAFParaXML);
    else
        BuildBodyFromAF();
    return true;
}

// Recreates the item, charge and both tax datasets empty, and empties cdsArredonda, before
// LoadAFWork reloads the answer's packets. A rebuild therefore starts from the stored answer
// instead of adding to the previous body.
void TfrmLancNFEntrada::BuildBodyFromAF() {
    auto& r = records_;
    auto& header = r.cdsNotaFiscal;
    const entry_edit::InvoiceView v(r);
    entry_items::DetachedItemHandlers detached(r.cdsItemProduto);
    for (TClientDataSet* ds :
         {&r.cdsItemProduto, &r.cdsItemEncargo, &r.cdsTrabItProImpos, &r.cdsTrabImposNFTot}) {
        ds->Close();
        ds->CreateDataSet();
    }
    afWork.cdsArredonda.EmptyDataSet();
    LoadAFWork();

    // The supplier as ConfirmaAF names it; an older server put the kind letter before the id.
    header.SetFieldValue(QStringLiteral("CDFILIRECE"), branchCode());
    // Example: kind "F" with "F12345678901" gives "12345678901", because eleven characters follow
    // the letter; with kind "J", the same text stays whole.
    TakeAFSupplier(entry_af::TaxIdWithoutKind(afWork.text(12), afWork.text(14)));
    header.SetFieldValue(QStringLiteral("IDSTATUS"), QStringLiteral("P"));
    header.SetFieldValue(QStringLiteral("IDORIGDESTNF"), QStringLiteral("F"));
    header.SetFieldValue(QStringLiteral("IDSISTEMA"), QStringLiteral("DFE"));
    boInsert = true;

    // The list row shows the AF's programmed date and company.
    auto& imported = afWork.cdsImportacao;
    // Taken from the first imported row only and written on every relation row below; it stays
    // empty when nothing was imported.
    QString supplierCode;
    if (!imported.IsEmpty()) {
        imported.First();
        supplierCode = text(imported, "CDFORNECED");
        if (r.cdsRomaneioNF.Active() && !r.cdsRomaneioNF.IsEmpty()) {
            const QDateTime planned =
                imported.FieldByName(QStringLiteral("DTPROGENTAF")).AsDateTime();
            // An invalid (null) planned date leaves both dates as they were.
            if (planned.isValid())
                for (const char* f : {"DTENTRSAID", "DTEMISSAO"})
                    r.cdsRomaneioNF.SetFieldValue(QString::fromLatin1(f), planned);
        }
    }

    // With nothing open to invoice, the clerk is told and the invoice is cancelled before any
    // item, relation or charge is written.
    if (cdsItemAutF.IsEmpty()) {
        host::MessageDlg(msg("Nota_Import"), host::MsgDlgType::Information, host::mbOK);
        Cancela();
        return;
    }

    // Read once and kept, because the relations, destinations and prices below index into this
    // list.
    const QList<entry_af::AfDelivery> deliveries = deliveriesOf(cdsItemAutF);
    QList<entry_af::Received> received;
    auto& got = afWork.cdsTotaItem;
    for (got.First(); !got.Eof(); got.Next())
        received.append({text(got, "CDPRODUTO"), text(got, "CDMARCA"), number(got, "QTENTRMERC")});
    QList<entry_af::AfCharge> charges;
    auto& afCharges = afWork.cdsEncargoAF;
    for (afCharges.First(); !afCharges.Eof(); afCharges.Next())
        charges.append({text(afCharges, "CDENCARGO"), text(afCharges, "NMENCARGO"),
                        text(afCharges, "IDENCARGO"), number(afCharges, "VRENCARGOAF")});
    const entry_af::AfBody body =
        entry_af::BuildAfBody(deliveries, received, charges, afWork.byDelivered());

    auto& items = r.cdsItemProduto;
    const bool movesStock = v.param("IDCTRLESTQ") != u"N";
    // Read once: the warehouse and location are copied from the header to every item only while
    // that button is enabled.
    const bool placed = sbtAlmoLocal->isEnabled();
    for (const entry_af::BuiltItem& b : body.items) {
        items.Append();
        items.SetFieldValue(QStringLiteral("NRAUTOFORN"), b.af);
        items.SetFieldValue(QStringLiteral("CDPRODUTO"), b.product);
        items.SetFieldValue(QStringLiteral("NMPRODUTO"), b.name);
        items.SetFieldValue(QStringLiteral("SGUNIDADE"), b.unit);
        items.SetFieldValue(QStringLiteral("CDARVPROD"), b.tree);
        // Runs with CDARVPROD already set. The fields after it are written after it returns, so
        // they hold the AF's values whatever it left in them.
        Vd_Produto(false);
        items.SetFieldValue(QStringLiteral("CDPRODEMIS"), b.tree);
        items.SetFieldValue(QStringLiteral("DSPRODEMIS"),
                            (b.tree + QStringLiteral(" - ") + b.name));
        items.SetFieldValue(QStringLiteral("CDMARCA"), b.brand);
        items.SetFieldValue(QStringLiteral("VRTOTAITEM"), b.total);
        items.SetFieldValue(QStringLiteral("QTITEMPROD"), b.quantity);
        items.SetFieldValue(QStringLiteral("VRUNITITEM"), b.unitPrice);
        items.SetFieldValue(QStringLiteral("VRDESCITEM"), b.discount);
        items.SetFieldValue(QStringLiteral("VRDESPERITEM"), b.discountPercent);
        // The net of the item: 10 units at 2.50 total 25.00, and a 1.25 discount leaves 23.75.
        items.SetFieldValue(QStringLiteral("VRBRUTITEM"), b.total - b.discount);
        items.SetFieldValue(QStringLiteral("DTPROGENTAF"), b.date);
        items.SetFieldValue(QStringLiteral("IDDELETE"), QStringLiteral("N"));
        // The destination is the first related delivery's; an item whose deliveries were given no
        // quantity has no relations and leaves CDFILDEST unset.
        if (!b.relations.isEmpty())
            items.SetFieldValue(QStringLiteral("CDFILDEST"),
                                deliveries[b.relations.first().delivery].destination);
        if (movesStock)
            items.SetFieldValue(QStringLiteral("CDFILIMOVI"), branchCode());
        if (!b.batch.isEmpty()) {
            items.SetFieldValue(QStringLiteral("NRLOTEESTQ"), b.batch);
            items.SetFieldValue(QStringLiteral("NRSUBLOTE"), b.subBatch);
        }
        if (placed)
            for (const char* f : {"CDALMOXARIFE", "CDLOCALESTOQ"})
                items.SetFieldValue(QString::fromLatin1(f), TrimmedText(header, f));
        items.Post();
        // Read after Post, so cdsArredonda gets the sequence the posted row holds; that dataset
        // keeps each item's tax on top unrounded, beside its sequence.
        const QString sequence = TrimmedText(items, "NRSEQITPROD");
        afWork.cdsArredonda.Append();
        afWork.cdsArredonda.SetFieldValue(QStringLiteral("VRIMPITMAF"), b.taxOnTop);
        afWork.cdsArredonda.SetFieldValue(QStringLiteral("NRSEQITPROD"), sequence);
        afWork.cdsArredonda.Post();

        auto& relations = r.cdsNFRelacAF;
        for (const entry_af::BuiltRelation& rel : b.relations) {
            const entry_af::AfDelivery& d = deliveries[rel.delivery];
            relations.Append();
            relations.SetFieldValue(QStringLiteral("CDFILIAL"), TrimmedText(items, "CDFILIAL"));
            relations.SetFieldValue(QStringLiteral("NRLANCTONF"), TrimmedText(items, "NRLANCTONF"));
            relations.SetFieldValue(QStringLiteral("CDFILLANC"), d.launching);
            relations.SetFieldValue(QStringLiteral("CDFILDEST"), d.destination);
            relations.SetFieldValue(QStringLiteral("NRAUTOFORN"), d.af);
            relations.SetFieldValue(QStringLiteral("CDPRODUTO"), d.product);
            relations.SetFieldValue(QStringLiteral("CDMARCA"), d.brand);
            relations.SetFieldValue(QStringLiteral("DTPROGENTAF"), d.date);
            // The quantity is the share relateQuantities gave this delivery. The price is the
            // delivery's own, which in the merged case equals the item's to three decimals.
            relations.SetFieldValue(QStringLiteral("QTNFRELACAF"), rel.quantity);
            relations.SetFieldValue(QStringLiteral("VRNFRELACAF"), d.price);
            relations.SetFieldValue(QStringLiteral("CDFORNECED"), supplierCode);
            relations.SetFieldValue(QStringLiteral("IDDELETE"), QStringLiteral("N"));
            relations.Post();
        }
    }

    auto& invoiceCharges = r.cdsItemEncargo;
    for (const entry_af::BuiltCharge& c : body.charges) {
        // A charge code already in the invoice's charges has its value added to that row; any
        // other code gets a new row with its code, name and kind.
        if (invoiceCharges.Locate(QStringLiteral("CDENCARGO"), c.code)) {
            invoiceCharges.Edit();
            invoiceCharges.SetFieldValue(QStringLiteral("VRITEMENCA"),
                                         number(invoiceCharges, "VRITEMENCA") + c.value);
        } else {
            invoiceCharges.Append();
            invoiceCharges.SetFieldValue(QStringLiteral("CDENCARGO"), c.code);
            invoiceCharges.SetFieldValue(QStringLiteral("NMENCARGO"), c.name);
            invoiceCharges.SetFieldValue(QStringLiteral("IDENCARGO"), c.kind);
            invoiceCharges.SetFieldValue(QStringLiteral("VRITEMENCA"), c.value);
        }
        invoiceCharges.Post();
    }

    // When element 15 is "S", PreencheLote runs after all items exist.
    if (afWork.text(15) == u"S")
        PreencheLote();
    if (!qryParamGeral.Active())
        TEntryLookups::Reopen(qryParamGeral, {{QStringLiteral("P_CDFILIAL"), branchCode()}});
    // Without a parameter row, the value is rounded to 2 decimals, and an NRDECITOTANF that is not
    // a number gives 0. With 2 decimals, a running total of 100.00 and item taxes of 1.234 and
    // 2.341 give 100.00 + 1.23 + 2.34 = 103.57.
    const int decimals =
        qryParamGeral.IsEmpty()
            ? 2
            : qryParamGeral.FieldByName(QStringLiteral("NRDECITOTANF")).AsString().toInt();
    header.SetFieldValue(QStringLiteral("VRNOTAFISC"), body.invoiceValue(decimals));

    FinishImportedBody();
    items.First();
    dbgItemProduto->setFocus(Qt::OtherFocusReason);
    // A supplier tax id on the header clears boAFFornBran, which TakeAFSupplier sets when the AF's
    // supplier is blank.
    if (!TrimmedText(header, "NRINSJURNF").isEmpty())
        boAFFornBran = false;
    if (v.param("IDUTRELACFORNAF") == u"S")
        boBlqNFRelFoAF = true;
}

void TfrmLancNFEntrada::FinishImportedBody() {
    // Payables stay available only when the operation type row exists and its IDUTILVENC is "S";
    // otherwise the due-date tab and menu are disabled.
    const bool payables =
        !lookups.qryTipoOperac.IsEmpty() &&
        lookups.qryTipoOperac.FieldByName(QStringLiteral("IDUTILVENC")).AsString() == u"S";
    if (!payables) {
        pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshVencimento), false);
        mnuVencimentos->setEnabled(false);
    }
    panExit();
    // These flags are set even when the import was cancelled; only the success message depends on
    // boCancela.
    boVerifQuali = boModDocFis = boImporta = true;
    if (!boCancela)
        host::MessageDlg(msg("Import_ok"), host::MsgDlgType::Information, host::mbOK);
}
