// An item's taxes: the server computes them for the posted item (GetImpoItem) from the item, the
// header and the invoice's totals, and the screen merges its answer into the work tables, the
// item's rows into cdsTrabItProImpos and the new totals into cdsTrabImposNFTot.

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/items/item_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/host/business/products.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dialogs.h"
#include "platform/host/numbers_dates.h"

#include <QRadioButton>
#include <QScopeGuard>

using namespace Cli_dfe99000;
using entry_edit::InvoiceView;
using entry_items::cents;
using entry_items::number;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::DataPacket;
using nfe::data::dsInsert;
using nfe::data::TClientDataSet;
using nfe::rpc::Value;
using nfe::rpc::ValueType;

namespace {

// Selects the entry incidences of the header's company, operation type and state registration for
// one fiscal group. GrupoFisc_Incidencia only asks whether any row comes back.
constexpr auto kIncidGrupoFisc = R"(
SELECT A.CDPRODUTO FROM INCIDENCIA A
 WHERE A.IDENTRSAIDIN = 'E' AND A.CDEMPRESA = :P_EMPRESA AND A.CDTIPOOPER = :P_TIPOOPER
   AND A.CDINSCESTA = RTRIM(:P_INSCESTA) AND A.CDGRUPOFISC = :P_CDGRUPOFISC)";

// The taxes that fall on the invoice as a whole rather than on its items (IDPRODNOTA 'C'); an
// incidence without group stands for "no group", which is what a null group parameter asks for.
constexpr auto kInciCorpNota = R"(
SELECT DISTINCT A.CDIMPOSTO, B.SGIMPOSTO, B.IDTRATIMPO FROM INCIDENCIA A, IMPOSTO B
 WHERE A.IDENTRSAIDIN = 'E' AND A.CDEMPRESA = :P_EMPRESA AND A.CDTIPOOPER = :P_TIPOOPER
   AND A.CDIMPOSTO = B.CDIMPOSTO AND B.IDPRODNOTA = 'C' AND A.CDINSCESTA = RTRIM(:P_INSCESTA)
   AND COALESCE(A.CDGRUPOFISC, 'T') = COALESCE(:P_CDGRUPOFISC, 'T')
 ORDER BY A.CDIMPOSTO)";

// PostgreSQL cannot tell the type of a parameter that only meets a literal.
constexpr auto kInciCorpNotaPg = R"(
SELECT DISTINCT A.CDIMPOSTO, B.SGIMPOSTO, B.IDTRATIMPO FROM INCIDENCIA A, IMPOSTO B
 WHERE A.IDENTRSAIDIN = 'E' AND A.CDEMPRESA = :P_EMPRESA AND A.CDTIPOOPER = :P_TIPOOPER
   AND A.CDIMPOSTO = B.CDIMPOSTO AND B.IDPRODNOTA = 'C'
   AND A.CDINSCESTA = RTRIM(CAST(:P_INSCESTA AS VARCHAR))
   AND COALESCE(A.CDGRUPOFISC, 'T') = COALESCE(CAST(:P_CDGRUPOFISC AS VARCHAR), 'T')
 ORDER BY A.CDIMPOSTO)";

// Selects the product-level taxes (IDPRODNOTA 'P'): one tax by code, or every one of them when
// P_TCDIMPOSTO is 'T'.
constexpr auto kImpostoCo = R"(
SELECT CDIMPOSTO, SGIMPOSTO, IDTRATIMPO FROM IMPOSTO
 WHERE ((CDIMPOSTO = :P_CDIMPOSTO) OR (:P_TCDIMPOSTO = 'T')) AND IDPRODNOTA = 'P'
 ORDER BY CDIMPOSTO)";

// Turns a whole number of cents back into currency units, for example 11000 becomes 110.00. The
// subtractions in TotalsWithoutItem work in cents and convert back here.
double reais(qint64 cents) {
    return double(cents) / 100.0;
}

} // namespace

// Sets the SQL of the three tax queries, giving qryInciCorpNota its PostgreSQL text after the
// default one. It also switches on the filter of cdsTrabItProImpos that TotalsWithoutItem relies
// on to see one item's rows.
void TfrmLancNFEntrada::installTaxes() {
    qryIncidGrupoFisc.SetSQL(QString::fromLatin1(kIncidGrupoFisc));
    qryImpostoCo.SetSQL(QString::fromLatin1(kImpostoCo));
    qryInciCorpNota.SetSQL(QString::fromLatin1(kInciCorpNota));
    qryInciCorpNota.SetSQL(nfe::db::Dialect::PostgreSQL, QString::fromLatin1(kInciCorpNotaPg));
    records_.cdsTrabItProImpos.SetFiltered(true);
    installTaxGrids();
}

bool TfrmLancNFEntrada::ManualTaxes() const {
    return InvoiceView(records_).operType() == u"03" || TipoOper(18) == u"S";
}

// ---- the fiscal group

bool TfrmLancNFEntrada::GrupoFisc_Incidencia() {
    const InvoiceView v(records_);
    // Resolved once per invoice: another invoice, type or counterpart resolves it again.
    const QString key = QStringList{v.header("CDFILIAL"), v.header("NRLANCTONF"), v.operType(),
                                    CodigoOrigemNF(), v.header("CDFILIRECE")}
                            .join(u'|');
    // The group is recomputed when nothing is cached or any part of the key changed. For example,
    // moving from launch 100 to launch 101 of the same branch asks Consulta_GrupoFiscal again. An
    // empty group is asked for again on every call.
    if (stGrupoFisc.isEmpty() || key != stGrupoFiscKey) {
        stGrupoFisc = host::Consulta_GrupoFiscal(v.header("IDORIGDESTNF"), CodigoOrigemNF(),
                                                 v.header("CDFILIRECE"), QStringLiteral("E"),
                                                 v.operType(), v.param("CDGRUPOFISC"));
        stGrupoFiscKey = key;
    }
    // The incidence query is reopened on every call, even with a cached group, so the answer
    // follows the header's current company and registration.
    TEntryLookups::Reopen(qryIncidGrupoFisc,
                          {{QStringLiteral("P_EMPRESA"), v.header("CDEMPRESA")},
                           {QStringLiteral("P_TIPOOPER"), v.operType()},
                           {QStringLiteral("P_INSCESTA"), v.header("CDINSCESTA")},
                           {QStringLiteral("P_CDGRUPOFISC"), stGrupoFisc}});
    // True only when the fiscal group has incidences of its own for this header.
    return !qryIncidGrupoFisc.IsEmpty();
}

// Fills the parameters of qryInciCorpNota. It resolves the fiscal group first, which also reopens
// qryIncidGrupoFisc and updates stGrupoFisc.
void TfrmLancNFEntrada::qryInciCorpNotaBeforeOpen() {
    const InvoiceView v(records_);
    const bool grouped = GrupoFisc_Incidencia();
    qryInciCorpNota.ParamByName(QStringLiteral("P_EMPRESA")).AsString = v.header("CDEMPRESA");
    qryInciCorpNota.ParamByName(QStringLiteral("P_TIPOOPER")).AsString = v.operType();
    qryInciCorpNota.ParamByName(QStringLiteral("P_INSCESTA")).AsString = v.header("CDINSCESTA");
    // A group without incidences of its own leaves the invoice to the incidences without group.
    auto& group = qryInciCorpNota.ParamByName(QStringLiteral("P_CDGRUPOFISC"));
    // When cleared, the parameter is null, and the COALESCE in the SQL turns it into 'T'. Only
    // incidences whose own group is null then match.
    if (grouped)
        group.AsString = stGrupoFisc;
    else
        group.Clear();
}

// The query is closed first so that the new parameters take effect on the lookup database.
void TfrmLancNFEntrada::OpenInciCorpNota() {
    qryInciCorpNota.Close();
    qryInciCorpNotaBeforeOpen();
    qryInciCorpNota.SetDatabase(nfe::package::lookupDb());
    qryInciCorpNota.Open();
}

// ---- the item's earlier taxes

namespace {

// Whether the work row is one of the taxes of the NF-e file the invoice was generated from,
// which stay as the file gave them.
bool fileTax(const TfrmLancNFEntrada& s, const TLancNFEntradaRecords& r, const QString& tax) {
    // False whenever the totals do not come from the file or cdsImpImpoXML is closed. Otherwise, a
    // tax code found in the XML taxes marks the row as one to keep.
    if (!entry_items::totalsFromFile(r, boNFImpNFe) || !s.cdsImpImpoXML.Active())
        return false;
    auto& xml = const_cast<TClientDataSet&>(s.cdsImpImpoXML);
    return xml.Lookup(QStringLiteral("CDIMPOSTO"), tax, QStringLiteral("CDIMPOSTO")).isValid();
}

} // namespace

// Returns a copy of the invoice's tax totals with the current item's rows subtracted, leaving the
// work tables themselves untouched. With the totals closed, it returns an empty packet of the
// impoNFAF layout.
DataPacket TfrmLancNFEntrada::TotalsWithoutItem() {
    auto& work = records_.cdsTrabItProImpos;
    auto& totals = records_.cdsTrabImposNFTot;
    if (!totals.Active())
        return DataPacket{nfe::contract::layouts::impoNFAF(), {}};
    TClientDataSet copy;
    copy.SetData(totals.Data());
    if (work.Active()) {
        // Refiltered first so that RecordCount and ValueAt see the rows of the item now current,
        // not those of an earlier one.
        work.Refilter();
        // The filter shows the current item's rows only.
        for (int recNo = 1; recNo <= work.RecordCount(); ++recNo) {
            const auto at = [&](const char* f) {
                return work.ValueAt(recNo, work.FieldByName(QString::fromLatin1(f)));
            };
            const QString tax = at("CDIMPOSTOIT").toString().trimmed();
            // File taxes keep their share in the totals, and a tax with no matching total row is
            // skipped.
            if (fileTax(*this, records_, tax) || !copy.Locate(QStringLiteral("CDIMPOSTOT"), tax))
                continue;
            copy.Edit();
            // For example, a VRIMPOSTOT of 150.00 and an item value of 40.00 give 15000 − 4000 =
            // 11000 cents, which is stored as 110.00. The base of calculation is reduced the same
            // way.
            copy.SetFieldValue(
                QStringLiteral("VRIMPOSTOT"),
                reais(cents(number(copy, "VRIMPOSTOT")) - cents(at("VRIMPOSIT").toDouble())));
            copy.SetFieldValue(
                QStringLiteral("VRBCALIMPTOT"),
                reais(cents(number(copy, "VRBCALIMPTOT")) - cents(at("VRBCALCIMPOIT").toDouble())));
            copy.Post();
        }
    }
    return copy.Data();
}

// The reduced totals are taken before anything is deleted, because they are read from the rows
// about to go. Then every row except the file taxes is deleted, and the totals are replaced by
// that copy.
void TfrmLancNFEntrada::RemoveItemTaxes() {
    auto& work = records_.cdsTrabItProImpos;
    auto& totals = records_.cdsTrabImposNFTot;
    if (!work.Active())
        return;
    const DataPacket without = TotalsWithoutItem();
    // The loop advances with Next only past kept rows; after a Delete it reads whichever row has
    // become current.
    for (work.First(); !work.Eof();) {
        if (fileTax(*this, records_, TrimmedText(work, "CDIMPOSTOIT")))
            work.Next();
        else
            work.Delete();
    }
    if (totals.Active())
        TLancNFEntradaRecords::LoadServerPacket(totals, without);
}

// ---- asking the server

void TfrmLancNFEntrada::CriaImpostos() {
    const InvoiceView v(records_);
    auto& items = records_.cdsItemProduto;
    // An NF-e import with IDGERNFIGUALXML "S" skips the computation entirely: the server is not
    // asked and the work tables stay as they are.
    if (boNFImpNFe && v.param("IDGERNFIGUALXML") == u"S")
        return;
    QString alteration = boAlteraNF ? QStringLiteral("S") : QStringLiteral("N");
    QString returnMark = QStringLiteral("N"), listText, listMark = QStringLiteral("N"),
            listInsert = QStringLiteral("N");
    auto& origin = records_.cdsItemNFOrigem;
    const bool originRow = records::HasCurrentRow(origin);
    double unit = 0, originTotal = 0;
    QString batch = TrimmedText(items, "NRLOTEESTQ"), subBatch = TrimmedText(items, "NRSUBLOTE");
    // For a return, the list marks are set only when the list option is checked, with listInsert
    // "S" only while the header is being inserted. The origin row's batch replaces the item's only
    // when the origin has one.
    if (DevolucaoOrigem()) {
        returnMark = QStringLiteral("S");
        if (rbtLista->isChecked()) {
            listText = stListDevol;
            listMark = QStringLiteral("S");
            if (records_.cdsNotaFiscal.State() == dsInsert)
                listInsert = QStringLiteral("S");
        }
        unit = host::RoundDec(number(items, "VRUNITITEM"), 2);
        if (originRow && !TrimmedText(origin, "NRLOTEESTQ").isEmpty()) {
            batch = TrimmedText(origin, "NRLOTEESTQ");
            subBatch = TrimmedText(origin, "NRSUBLOTE");
        }
    } else {
        // Without an origin document the item's own price is the one to send.
        unit = host::RoundDec(
            originRow ? number(origin, "VRUNITITEM") : number(items, "VRUNITITEM"), 2);
        originTotal = originRow ? number(origin, "VRTOTAITEM") : 0.0;
    }
    // Called to refresh stGrupoFisc, which is sent below as the item's group.
    GrupoFisc_Incidencia();

    auto& net = connections_.netLancNFEntrada;
    // The next product code is fetched only while it is unknown or still the new-code marker. A
    // reply without a second element leaves it as it was.
    if (stProxCodProd.isEmpty() || stProxCodProd == TLancNFEntradaRecords::kNovoCodigo) {
        frame_.callWithRetry(net, QString(), [&] {
            const Value answer =
                net.AppServer(nfe::contract::nf::GetProxCodProd, {v.header("CDFILIAL")});
            if (answer.type() == ValueType::Array && answer.toArray().size() > 1)
                stProxCodProd = answer.toArray().at(1).toString();
        });
    }

    auto& related = records_.cdsItemNotaFisc;
    QString group = stGrupoFisc;
    // The totals sent leave out this item's earlier taxes, so the server's new totals count the
    // item once.
    const DataPacket totals = TotalsWithoutItem();
    Value answer;
    frame_.callWithRetry(net, msg2("GetImpoItem"), [&] {
        answer = net.AppServer(
            nfe::contract::nf::GetImpoItem,
            {v.header("CDFILIRECE"),
             v.header("CDEMPRESA"),
             v.header("CDINSCESTA"),
             dbeCdTipoOper->text().trimmed().isEmpty() ? v.operType()
                                                       : dbeCdTipoOper->text().trimmed(),
             host::Ref(group),
             TrimmedText(items, "CDARVPROD"),
             TrimmedText(items, "CDPRODUTO"),
             TrimmedText(items, "CDMARCA"),
             records_.cdsNotaFiscal.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime(),
             number(items, "VRTOTAITEM"),
             v.header("CDFORNECED"),
             totals,
             host::Ref(returnMark),
             TrimmedText(related, "NRLANCTONFIT"),
             TrimmedText(related, "CDFILIALIT"),
             number(items, "QTITEMPROD"),
             TrimmedText(items, "NRLANCTONF"),
             host::Ref(listText),
             host::Ref(listMark),
             host::Ref(listInsert),
             number(items, "QTITEMORIG"),
             host::Ref(unit),
             host::Ref(batch),
             host::Ref(subBatch),
             TrimmedText(items, "NRSEQITPROD"),
             host::Ref(alteration),
             v.header("CDFILIEMIT"),
             v.header("CDCLIENTE"),
             host::Ref(originTotal),
             number(items, "VRDESCITEM"),
             TrimmedText(items, "CDFILIAL"),
             host::Ref(stProxCodProd),
             TrimmedText(items, "IDORIGEMPROD")});
    });
    // Any answer that is not an array whose first two elements are packets, with a third element,
    // returns here and leaves the work tables untouched.
    if (answer.type() != ValueType::Array || answer.toArray().size() < 3 ||
        answer.toArray().at(0).type() != ValueType::Packet ||
        answer.toArray().at(1).type() != ValueType::Packet)
        return;
    cdsImpoItemAF.SetData(answer.toArray().at(0).toPacket());
    cdsImpoNFAF.SetData(answer.toArray().at(1).toPacket());
    const bool alters = answer.toArray().at(2).toString() == u"S";

    // The merge is the computation's, not the clerk's: it does not count as a change.
    boAlteraNF = false;
    // Runs on every exit from here on, including a throw, and sets boAlteraNF from the server's
    // third element ("S" gives true).
    const auto done = qScopeGuard([alters] { boAlteraNF = alters; });
    auto& work = records_.cdsTrabItProImpos;
    if (!work.Active())
        work.CreateDataSet();
    // The item's earlier rows all go: their values were taken out of the totals sent.
    for (work.First(); !work.Eof();) {
        if (fileTax(*this, records_, TrimmedText(work, "CDIMPOSTOIT")))
            work.Next();
        else
            work.Delete();
    }
    const QString type = v.operType();
    // An item with no quantity and no value, under type "03" or with attribute 9 set to "S", gets
    // no tax rows.
    const bool nothing = number(items, "QTITEMPROD") <= 0 && number(items, "VRTOTAITEM") <= 0 &&
                         (type == u"03" || TipoOper(9) == u"S");
    if (!nothing)
        mergeItemTaxes(/*fromServer=*/true);
    // The totals are replaced by the server's whether or not any rows were merged.
    TLancNFEntradaRecords::LoadServerPacket(records_.cdsTrabImposNFTot, cdsImpoNFAF.Data());
}

// Appends one row to cdsTrabItProImpos for each tax in cdsImpoItemAF that matches the current
// item's product and brand. It skips file taxes and any tax already present for the item's
// sequence. With fromServer, it zeroes the rate under type "03" and copies the fields that only
// GetImpoItem supplies.
void TfrmLancNFEntrada::mergeItemTaxes(bool fromServer) {
    auto& items = records_.cdsItemProduto;
    auto& work = records_.cdsTrabItProImpos;
    const InvoiceView v(records_);
    const QString product = TrimmedText(items, "CDPRODUTO"), brand = TrimmedText(items, "CDMARCA"),
                  sequence = TrimmedText(items, "NRSEQITPROD");
    // Reads the same parameter as VisibleTaxValue, but here a hidden value is stored as 0.0 rather
    // than null.
    const bool hideWithoutCredit = v.param("IDPERVISIMPSCRE") == u"N";
    for (int recNo = 1; recNo <= cdsImpoItemAF.RecordCount(); ++recNo) {
        const auto at = [&](const char* f) {
            return cdsImpoItemAF.ValueAt(recNo, cdsImpoItemAF.FieldByName(QString::fromLatin1(f)));
        };
        const auto text = [&](const char* f) { return at(f).toString().trimmed(); };
        // Rows of other products or brands in the answer are ignored.
        if (text("CDPRODUTO") != product || text("CDMARCA") != brand)
            continue;
        const QString tax = text("CDIMPOSTOIT");
        // The sequence and tax code together guard against duplicates: merging the same answer a
        // second time appends nothing.
        if (fileTax(*this, records_, tax) ||
            work.Locate(QStringLiteral("NRSEQIMPOIT;CDIMPOSTOIT"), QVariantList{sequence, tax}))
            continue;
        work.Append();
        const auto set = [&work](const char* f, const QVariant& value) {
            work.SetFieldValue(QString::fromLatin1(f), value);
        };
        set("CDPRODUTO", product);
        set("NRSEQIMPOIT", sequence);
        for (const char* same : {"CDIMPOSTOIT", "SGIMPOSTO", "IDTRATIMPO", "IDPREIMPENTR"})
            set(same, at(same));
        set("VRALIQIMPOIT",
            fromServer && v.operType() == u"03" ? QVariant(0.0) : at("VRALIQIMPOIT"));
        // A blank fiscal code is stored as "1", which is never hidden.
        const QString fiscal =
            text("CDFISCIMPOIT").isEmpty() ? QStringLiteral("1") : text("CDFISCIMPOIT");
        set("CDFISCIMPOIT", fiscal);
        set("VRIMPOSIT", at("VRIMPOSIT"));
        set("VRIMPOSVISUIT", hideWithoutCredit && (fiscal == u"2" || fiscal == u"3")
                                 ? QVariant(0.0)
                                 : at("VRIMPOSIT"));
        // Several server fields land under different work-table names, for example CDSITUTRIBIT
        // goes to CDSTRIBIMPOIT.
        if (fromServer) {
            for (const char* same : {"VRCONTIMPOIT", "VRBCALCIMPOIT", "VRPDEDIMPOIT",
                                     "VRREDBCIMPOIT", "CDTPCREDPICOITE", "CDNATUBCALPCIT"})
                set(same, at(same));
            set("IDTRIMPSTTI", at("IDTRIMPSTII"));
            set("CDSTRIBIMPOIT", at("CDSITUTRIBIT"));
            set("CDFOPERIMPOIT", at("CDFISCOPERIT"));
            set("CDSCFOPIMPOIT", at("CDSUFXCFOPIT"));
            set("CDSTRIBITNFE", at("CDSITUTRIBITNFE"));
            set("IDMODBCITEMNFE", at("IDMODBCITNFE"));
            set("IDMODBCSTITENFE", at("IDMODBCSTITNFE"));
        }
        work.Post();
    }
}

// Merges the last server answer kept in cdsImpoItemAF again without calling the server, and loads
// its totals when cdsImpoNFAF is open. It deletes no earlier rows; the duplicate check in
// mergeItemTaxes keeps rows already present.
void TfrmLancNFEntrada::CriaImpostosServ() {
    if (!cdsImpoItemAF.Active())
        return;
    auto& work = records_.cdsTrabItProImpos;
    if (!work.Active())
        work.CreateDataSet();
    mergeItemTaxes(/*fromServer=*/false);
    if (cdsImpoNFAF.Active())
        TLancNFEntradaRecords::LoadServerPacket(records_.cdsTrabImposNFTot, cdsImpoNFAF.Data());
}
