// Product items, their taxes and the invoice's tax totals, as the server delivers them and as the
// work tables the screen edits.

#include "contract/layouts.h"
#include "entry/items/item_support.h"
#include "entry/records/field_table.h"
#include "entry/records/records_binding.h"
#include "package/module_vars.h"
#include "platform/data/read_only_lift.h"
#include "platform/host/dialogs.h"
#include "platform/host/pictures.h"
#include "platform/host/text_utils.h"

#include <QScopeGuard>

using namespace nfe::data;
using namespace records;
using namespace Cli_dfe99000;

// Declares the item, item-tax and invoice-tax-total datasets and hooks up their events. The
// constructor runs it after the header records and before the document records. cdsItemProImpos
// and cdsImposNFTot get fields only and no handlers. The two work tables and cdsItemProduto get
// indexes and events, and most of their decisions go to the screen through host_.
void TLancNFEntradaRecords::declareItemRecords() {
    // Each entry gives a field name, a display label, visibility flags and a display format.
    // cdsItemProdutoCalcFields fills the two calc entries. IDDELETE is also a field that
    // LocalFields lists for this dataset, so LoadServerPacket adds it empty when a packet lacks
    // it, and ServerPacket drops it again.
    declareFields(cdsItemProduto, nfe::contract::layouts::itemProduto(),
                  {
                      {"CDPRODUTO", nullptr, Hidden},
                      {"NMPRODUTO", "Nome"},
                      {"CDSITUTRIBPR", "CST"},
                      {"SGUNIDADE", "UN"},
                      {"QTITEMPROD", "Quantidade", Shown, "#,##0.000"},
                      {"VRUNITITEM", "Vr. Unitário", Shown, "#,##0.000"},
                      {"VRTOTAITEM", "Valor Total", Shown, "#,##0.00"},
                      {"VRDESCITEM", "Desconto", Shown, "#,##0.00"},
                      {"VRDESPERITEM", "Desconto", Shown, "#,##0.00"},
                      {"IDAVISOSITEM", "OK"},
                      {"CDFILIAL", nullptr, Hidden},
                      {"CDPRODEMIS", nullptr, Hidden},
                      {"IDCONFORITEM", nullptr, Hidden},
                      {"NRLANCTONF", nullptr, Hidden},
                      {"NRSEQITPROD", nullptr, Hidden},
                      {"IDATUVRESTOQ", nullptr, Hidden},
                      {"CDSUFXCFOPPR", nullptr, Hidden},
                      {"VRCONTITEM", nullptr, Hidden},
                      {"VRBRUTITEM", nullptr, Hidden},
                      {"CDPRODANT", nullptr, Hidden},
                      {"CDFILDEST", nullptr, Hidden},
                      {"NRAUTOFORN", nullptr, Hidden},
                      {"CDMARCA", nullptr, Hidden},
                      {"DTPROGENTAF", nullptr, Hidden},
                      calc("ProdOK", ftBoolean, Hidden),
                      {"DSPRODEMIS", nullptr, Hidden},
                      {"IDDELETE", nullptr, Hidden | Fixed},
                      {"CDALMOXARIFE"},
                      {"CDLOCALESTOQ"},
                      {"NRLOTEESTQ"},
                      {"NRSUBLOTE"},
                      {"CDFILIMOVI"},
                      {"CDPRODESTO"},
                      {"CDARVPROD", "Código"},
                      {"CDFISOPEITEM", "CFOP"},
                      calc("VRFATODEVO", ftFloat, Hidden),
                      {"QTITEMORIG", "Qtde. Origem", Hidden, "#,##0.000"},
                      {"VRCONTIORIG", nullptr, Hidden},
                      {"VRDESCORIG", nullptr, Hidden},
                      {"VRFATOCONV", nullptr, Hidden, "#,##0.000"},
                      {"VRBRUTIORIG"},
                      {"QTITRELACNFSUBS", nullptr, Hidden},
                      {"IDITEMORIGEM"},
                      {"IDORIGEMPROD"},
                  });
    // Product codes are typed through the host's product picture.
    cdsItemProduto.FieldByName("CDARVPROD").SetEditMask(host::DBPict(host::kPictProduto));
    // Three named indexes are declared, by sequence, product code and name, and SetIndexFieldNames
    // then orders the rows by item sequence.
    cdsItemProduto.AddIndex(QStringLiteral("cdsItemSequencial"), QStringLiteral("NRSEQITPROD"));
    cdsItemProduto.AddIndex(QStringLiteral("cdsItemProdutoCod"), QStringLiteral("CDARVPROD"));
    cdsItemProduto.AddIndex(QStringLiteral("cdsItemProdutoNome"), QStringLiteral("NMPRODUTO"));
    cdsItemProduto.SetIndexFieldNames(QStringLiteral("NRSEQITPROD"));
    cdsItemProduto.BeforeInsert = bind(this, &R::cdsItemProdutoBeforeInsert);
    cdsItemProduto.AfterInsert = bind(this, &R::cdsItemProdutoAfterInsert);
    cdsItemProduto.BeforePost = bind(this, &R::cdsItemProdutoBeforePost);
    cdsItemProduto.AfterPost = bind(this, &R::cdsItemProdutoAfterPost);
    cdsItemProduto.AfterCancel = bind(this, &R::cdsItemProdutoAfterCancel);
    cdsItemProduto.BeforeDelete = bind(this, &R::cdsItemProdutoBeforeDelete);
    cdsItemProduto.AfterScroll = bind(this, &R::cdsItemProdutoAfterScroll);
    cdsItemProduto.OnCalcFields = bind(this, &R::cdsItemProdutoCalcFields);
    cdsItemProduto.OnNewRecord = bind(this, &R::cdsItemProdutoNewRecord);
    // Quantity, unit price and total each recompute another of the three when validated.
    // boTotaItem keeps the price and quantity handlers out while the total's handler writes the
    // price.
    cdsItemProduto.FieldByName("QTITEMPROD").OnValidate =
        bind(this, &R::cdsItemProdutoQTITEMPRODValidate);
    cdsItemProduto.FieldByName("VRUNITITEM").OnValidate =
        bind(this, &R::cdsItemProdutoVRUNITITEMValidate);
    cdsItemProduto.FieldByName("VRTOTAITEM").OnValidate =
        bind(this, &R::cdsItemProdutoVRTOTAITEMValidate);

    // Holds the item taxes as the server holds them. Nothing here handles its events, and
    // RebuildWorkTables copies it into cdsTrabItProImpos.
    declareFields(cdsItemProImpos, nfe::contract::layouts::itemProImpos(),
                  {
                      {"CDPRODUTO"},
                      {"SGIMPOSTO", "Descrição"},
                      {"VRALIQITEM", "Valor", Shown, "#,##0.00"},
                      {"VRIMPOSTOIT", "Valor", Shown, "#,##0.00"},
                      {"CDFILIAL"},
                      {"NRLANCTONF"},
                      {"NRSEQITPROD"},
                      {"CDIMPOSTO"},
                      {"VRCONTITIMP"},
                      {"VRPERREDBCIT"},
                      {"VRBASECALCIT"},
                      {"VRPARDEDIT"},
                      {"CDFISCALIT"},
                      {"CDSITUTRIBIT"},
                      {"CDSUFXCFOPIT"},
                      {"IDERROSIMPIT"},
                      {"IDAVISIMPIT"},
                      {"IDCONSISTENT"},
                      {"IDTRATIMPO"},
                      {"NRITPROIMPOS"},
                      {"IDVALORINFIT"},
                      {"CDFISCOPERIT"},
                      {"VR1PERREDBCIT"},
                      {"IDTRIMPSTII"},
                      {"CDSITUTRIBITNFE"},
                      {"IDMODBCITNFE"},
                      {"IDMODBCSTITNFE"},
                      {"CDTPCREDPICOITE"},
                      {"CDNATUBCALPCIT"},
                      {"CDENQLEGALIPI"},
                  });

    // The editable copy of the item taxes. IDIMAGEM is a read-only calculated text of 20
    // characters, joined from the warning and error marks.
    declareFields(cdsTrabItProImpos, nfe::contract::layouts::trabItProImpos(),
                  {
                      {"CDFILIMPOIT"},
                      {"NRLANCIMPOIT"},
                      {"CDIMPOSTOIT"},
                      {"VRCONTIMPOIT"},
                      {"VRREDBCIMPOIT", "Per. Red.", Shown, "#,##0.00 %"},
                      {"VRBCALCIMPOIT", "Base Calc.", Shown, "#,##0.00"},
                      {"VRALIQIMPOIT", "Alíquota", Shown, "#,##0.00%"},
                      {"VRPDEDIMPOIT"},
                      {"VRIMPOSIT", "Valor", Shown, "#,##0.00"},
                      {"CDFISCIMPOIT", "C.F"},
                      {"CDSTRIBIMPOIT"},
                      {"IDERRIMPOIT"},
                      {"IDAVISIMPOIT"},
                      {"SGIMPOSTO", "Descrição"},
                      {"IDIMAGEM", "OK", Calc | ReadOnly, nullptr, ftString, 20},
                      {"IDTRATIMPO"},
                      {"NRSEQITPRO"},
                      {"NRSEQIMPOIT"},
                      {"IDVALORINFO"},
                      {"IDPREIMPENTR"},
                      {"CDFOPERIMPOIT"},
                      {"CDSCFOPIMPOIT"},
                      {"CDPRODUTO"},
                      {"VR1REDBCIMPOIT"},
                      {"IDTRIMPSTTI"},
                      {"CDSTRIBITNFE", "Cst NFe"},
                      {"IDMODBCITEMNFE", "Mod. BC. ICMS"},
                      {"IDMODBCSTITENFE", "Mod. BC. ICMS ST"},
                      {"CDTPCREDPICOITE"},
                      {"CDNATUBCALPCIT"},
                      {"VRIMPOSVISUIT", "Valor", Shown, "#,##0.00"},
                      {"CDENQLEGALIPI"},
                  });
    // Rows are listed in tax-code order, and the filter bound below narrows them to the current
    // item.
    cdsTrabItProImpos.AddIndex(QStringLiteral("idxCdImposto"), QStringLiteral("CDIMPOSTOIT"));
    cdsTrabItProImpos.SetIndexName(QStringLiteral("idxCdImposto"));
    cdsTrabItProImpos.BeforeInsert = bind(this, &R::cdsTrabItProImposBeforeInsert);
    cdsTrabItProImpos.BeforePost = bind(this, &R::cdsTrabItProImposBeforePost);
    cdsTrabItProImpos.OnCalcFields = bind(this, &R::cdsTrabItProImposCalcFields);
    // cdsItemProdutoAfterScroll reruns this filter whenever the table is active and filtered, so
    // the rows shown follow the item cursor.
    cdsTrabItProImpos.OnFilterRecord = bind(this, &R::cdsTrabItProImposFilterRecord);
    cdsTrabItProImpos.OnNewRecord = bind(this, &R::cdsTrabItProImposNewRecord);

    // Holds the invoice's tax totals as the server holds them. Like cdsItemProImpos it has no
    // handlers, and RebuildWorkTables fills cdsTrabImposNFTot from it.
    declareFields(cdsImposNFTot, nfe::contract::layouts::imposNFTot(),
                  {
                      {"CDFILIAL"},
                      {"NRLANCTONF"},
                      {"CDIMPOSTO"},
                      {"VRTOTIMPONF"},
                      {"VRTOTBCALCNF"},
                      {"IDERROSIMPTT"},
                      {"IDAVISIMPTT"},
                      {"SGIMPOSTO"},
                      {"IDPRODNOTA"},
                      {"IDCONSISTENT"},
                      {"IDTRATIMPO"},
                  });

    // The work table of the totals holds what GetImpoItem answers and the closing takes back.
    declareFields(cdsTrabImposNFTot, nfe::contract::layouts::impoNFAF(),
                  {
                      {"SGIMPOSTO", "Descrição"},
                      {"VRIMPOSTOT", "Valor", Shown, "#,##0.00"},
                      // Warning marks then error marks, up to five of each: room for both.
                      {"IDIMAGEM", "OK", Calc, nullptr, ftString, 10},
                      {"CDFILIMPTOT", nullptr, Hidden},
                      {"NRLANCIMPTOT", nullptr, Hidden},
                      {"CDIMPOSTOT", nullptr, Hidden},
                      {"IDERROSTOT", nullptr, Hidden},
                      {"IDAVISOSTOT", nullptr, Hidden},
                      {"IDTRATIMPO", nullptr, Hidden},
                      {"VRBCALIMPTOT", nullptr, Hidden},
                      {"IDPRODNOTA"},
                  });
    // Totals are listed in tax-code order.
    cdsTrabImposNFTot.AddIndex(QStringLiteral("idxCdImposto"), QStringLiteral("CDIMPOSTOT"));
    cdsTrabImposNFTot.SetIndexName(QStringLiteral("idxCdImposto"));
    cdsTrabImposNFTot.BeforePost = bind(this, &R::cdsTrabImposNFTotBeforePost);
    cdsTrabImposNFTot.AfterPost = bind(this, &R::cdsTrabImposNFTotAfterPost);
    cdsTrabImposNFTot.OnCalcFields = bind(this, &R::cdsTrabImposNFTotCalcFields);
    cdsTrabImposNFTot.OnNewRecord = bind(this, &R::cdsTrabImposNFTotNewRecord);
}

// ---- cdsItemProduto

namespace {

// Reads a field of ds as a number, converting the narrow literal name from Latin-1.
double value(TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsFloat();
}

} // namespace

// This handler and the five after it only forward the event, through host_, to the screen's
// handler of the same name.
void TLancNFEntradaRecords::cdsItemProdutoBeforeInsert(TClientDataSet&) {
    host_->ItemProdutoBeforeInsert();
}

void TLancNFEntradaRecords::cdsItemProdutoAfterInsert(TClientDataSet&) {
    host_->ItemProdutoAfterInsert();
}

void TLancNFEntradaRecords::cdsItemProdutoBeforePost(TClientDataSet&) {
    host_->ItemProdutoBeforePost();
}

void TLancNFEntradaRecords::cdsItemProdutoAfterPost(TClientDataSet&) {
    host_->ItemProdutoAfterPost();
}

void TLancNFEntradaRecords::cdsItemProdutoAfterCancel(TClientDataSet&) {
    host_->ItemProdutoAfterCancel();
}

void TLancNFEntradaRecords::cdsItemProdutoBeforeDelete(TClientDataSet&) {
    host_->ItemProdutoBeforeDelete();
}

void TLancNFEntradaRecords::cdsItemProdutoAfterScroll(TClientDataSet&) {
    // The tax filter compares rows against the current item, so it is rerun before the screen's
    // scroll handler. Whatever that handler reads from cdsTrabItProImpos then already belongs to
    // the new item.
    if (cdsTrabItProImpos.Active() && cdsTrabItProImpos.Filtered())
        cdsTrabItProImpos.Refilter();
    host_->ItemProdutoAfterScroll();
}

void TLancNFEntradaRecords::cdsItemProdutoCalcFields(TClientDataSet& DataSet) {
    put(DataSet, "ProdOK", host_->ResultErroItem(FieldText(DataSet, "CDPRODUTO")));
    const double original = DataSet.FieldByName(QStringLiteral("QTITEMORIG")).AsFloat();
    const double quantity = DataSet.FieldByName(QStringLiteral("QTITEMPROD")).AsFloat();
    // The factor is quantity divided by original quantity, and only when host_->DevolucaoOrigem()
    // holds and an original is set. For example, original 10 and quantity 4 give 0.4. An original
    // of 0 gives 0 instead of dividing by zero.
    put(DataSet, "VRFATODEVO",
        original != 0 && host_->DevolucaoOrigem() ? quantity / original : 0.0);
}

void TLancNFEntradaRecords::cdsItemProdutoNewRecord(TClientDataSet& DataSet) {
    // Only a row being inserted is filled; in any other state the row is left alone.
    if (DataSet.State() != dsInsert)
        return;
    // Branch and launch come from the current header row, or are null when the header is closed or
    // empty.
    put(DataSet, "CDFILIAL", header(QStringLiteral("CDFILIAL")));
    put(DataSet, "NRLANCTONF", header(QStringLiteral("NRLANCTONF")));
    // The sequence is one past inCodiItem, and inContSequencial records the same number. With
    // inCodiItem 3, Ajusta gets 4 and inContSequencial becomes 4. inCodiItem itself is not
    // advanced here.
    put(DataSet, "NRSEQITPROD", host::Ajusta(qint64(inCodiItem) + 1, 4));
    put(DataSet, "IDITEMORIGEM", QStringLiteral("N"));
    // When TipoOper(14) answers S, the original quantity starts at zero instead of null.
    if (host_->TipoOper(14) == u"S")
        put(DataSet, "QTITEMORIG", 0.0);
    inContSequencial = inCodiItem + 1;
}

// The arithmetic keeps the exact products and quotients; the item's post checks the total.
void TLancNFEntradaRecords::cdsItemProdutoQTITEMPRODValidate(TField&) {
    // Skipped while cdsItemProdutoVRTOTAITEMValidate holds boTotaItem.
    if (boTotaItem)
        return;
    const double quantity = value(cdsItemProduto, "QTITEMPROD");
    // The price or total follows the quantity even where the NF-e keeps the clerk off them.
    const nfe::data::ReadOnlyLift derived(cdsItemProduto);
    // When the totals come from the file, the total stays and the price is derived. A total of 100
    // over quantity 4 gives 25, and quantity 0 is treated as 1, giving 100. Otherwise the price
    // stays and the total follows, so quantity 4 at 2.5 gives 10.
    if (entry_items::totalsFromFile(*this, false))
        put(cdsItemProduto, "VRUNITITEM",
            value(cdsItemProduto, "VRTOTAITEM") / (quantity == 0 ? 1.0 : quantity));
    else
        put(cdsItemProduto, "VRTOTAITEM", quantity * value(cdsItemProduto, "VRUNITITEM"));
}

void TLancNFEntradaRecords::cdsItemProdutoVRUNITITEMValidate(TField&) {
    // Returns while boTotaItem is set, or when totalsFromFile answers true for boNFImpNFe.
    // Otherwise the total follows the price, so quantity 3 at 1.5 gives 4.5.
    if (boTotaItem || entry_items::totalsFromFile(*this, boNFImpNFe))
        return;
    put(cdsItemProduto, "VRTOTAITEM",
        value(cdsItemProduto, "QTITEMPROD") * value(cdsItemProduto, "VRUNITITEM"));
}

void TLancNFEntradaRecords::cdsItemProdutoVRTOTAITEMValidate(TField&) {
    // Set before the price is written so the price and quantity handlers stay out. The reset
    // lambda captures nothing, so the flag is shared rather than held per object.
    boTotaItem = true;
    // The guard clears the flag on every exit, including an exception, so a failed write cannot
    // leave those handlers switched off.
    const auto done = qScopeGuard([] { boTotaItem = false; });
    const double quantity = value(cdsItemProduto, "QTITEMPROD");
    // Only a positive quantity derives a price: a total of 90 over 3 gives 30. With zero or
    // negative quantity the price keeps its old value.
    if (quantity > 0)
        put(cdsItemProduto, "VRUNITITEM", value(cdsItemProduto, "VRTOTAITEM") / quantity);
}

// ---- cdsTrabItProImpos

void TLancNFEntradaRecords::cdsTrabItProImposBeforeInsert(TClientDataSet&) {
    // The item-tax rules refuse taxes typed by hand here when the invoice forbids them.
}

void TLancNFEntradaRecords::cdsTrabItProImposBeforePost(TClientDataSet&) {
    // Forwards the event to the screen's handler through host_.
    host_->TrabItProImposBeforePost();
}

void TLancNFEntradaRecords::cdsTrabItProImposCalcFields(TClientDataSet& DataSet) {
    // Joins the warning marks and then the error marks.
    put(DataSet, "IDIMAGEM",
        FieldText(DataSet, "IDAVISIMPOIT") + FieldText(DataSet, "IDERRIMPOIT"));
}

// The tax grid shows the taxes of the item under the cursor.
void TLancNFEntradaRecords::cdsTrabItProImposFilterRecord(TClientDataSet& DataSet, bool& Accept) {
    // With no item table open or no item row, every tax row is rejected and the grid stays empty.
    const bool item = cdsItemProduto.Active() && !cdsItemProduto.IsEmpty();
    // The row being judged is read directly: it may be the first of a still empty table.
    Accept = item && DataSet.FieldByName(QStringLiteral("NRSEQIMPOIT")).AsString() ==
                         FieldText(cdsItemProduto, "NRSEQITPROD");
}

void TLancNFEntradaRecords::cdsTrabItProImposNewRecord(TClientDataSet& DataSet) {
    // Branch and launch come from the header, or are null when it is closed or empty.
    put(DataSet, "CDFILIMPOIT", header(QStringLiteral("CDFILIAL")));
    put(DataSet, "NRLANCIMPOIT", header(QStringLiteral("NRLANCTONF")));
    const bool item = cdsItemProduto.Active() && !cdsItemProduto.IsEmpty();
    // Tying the row to the current item lets the filter accept it. With no item the value stays
    // null, and the filter rejects the row anyway.
    put(DataSet, "NRSEQIMPOIT",
        item ? cdsItemProduto.FieldValue(QStringLiteral("NRSEQITPROD")) : QVariant());
    put(DataSet, "NRSEQITPRO", QStringLiteral("1"));
    // These amounts start at zero instead of null; the rate and the tax value are not among them.
    for (const char* zero :
         {"VRCONTIMPOIT", "VRREDBCIMPOIT", "VR1REDBCIMPOIT", "VRBCALCIMPOIT", "VRPDEDIMPOIT"})
        put(DataSet, zero, 0.0);
}

// ---- cdsTrabImposNFTot

void TLancNFEntradaRecords::cdsTrabImposNFTotBeforePost(TClientDataSet&) {
    // Forwards the event to the screen's handler through host_, as the after-post handler below
    // also does.
    host_->TrabImposNFTotBeforePost();
}

void TLancNFEntradaRecords::cdsTrabImposNFTotAfterPost(TClientDataSet&) {
    host_->TrabImposNFTotAfterPost();
}

void TLancNFEntradaRecords::cdsTrabImposNFTotCalcFields(TClientDataSet& DataSet) {
    put(DataSet, "IDIMAGEM", FieldText(DataSet, "IDAVISOSTOT") + FieldText(DataSet, "IDERROSTOT"));
}

// Rows added while dbgImposNFTot is not focused, or while boAlteraNF is false, go through.
// Otherwise EAbort stops the new row before any field is filled.
void TLancNFEntradaRecords::cdsTrabImposNFTotNewRecord(TClientDataSet& DataSet) {
    // Totals come from the tax computation; typing one into the grid is not allowed.
    if (focused(QStringLiteral("dbgImposNFTot")) && boAlteraNF)
        throw host::EAbort();
    // Branch and launch come from the header, and the calculation base starts at zero.
    put(DataSet, "CDFILIMPTOT", header(QStringLiteral("CDFILIAL")));
    put(DataSet, "NRLANCIMPTOT", header(QStringLiteral("NRLANCTONF")));
    put(DataSet, "VRBCALIMPTOT", 0.0);
}
