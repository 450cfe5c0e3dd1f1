// Building an invoice from a held NF-e (GetNFE, the document paths): the header from the
// document, the branch and registration it must be addressed to, the manifestation that blocks
// it, the matching of its items to the system's products (with the AFs' when the invoice comes
// from AFs too), and the items with their taxes, the tax totals, charges, instalments and value.

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/items/detached_handlers.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/pictures.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

#include <QTabWidget>
#include <QToolButton>

using namespace Cli_dfe99000;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::TClientDataSet;
namespace nf = nfe::contract::nf;

namespace {

double number(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsFloat();
}

void set(TClientDataSet& ds, const char* field, const QVariant& value) {
    ds.SetFieldValue(QString::fromLatin1(field), value);
}

// Copies each named field's value into the field of the same name, in the order given.
void copy(TClientDataSet& to, const TClientDataSet& from,
          std::initializer_list<const char*> fields) {
    for (const char* f : fields)
        to.SetFieldValue(QString::fromLatin1(f), from.FieldValue(QString::fromLatin1(f)));
}

// Removes the mask's dots, slashes and dashes, then trims; for example "12.345/6-7" becomes
// "1234567".
QString bareTaxId(QString taxId) {
    return taxId.remove(QLatin1Char('.'))
        .remove(QLatin1Char('/'))
        .remove(QLatin1Char('-'))
        .trimmed();
}

} // namespace

// Asks the server for the held NF-e that matches the typed header, and returns whether the answer
// carried a document. It returns false without calling when the number or the emission date is
// empty, the number has a non-digit, or the bared tax id is empty. nfeWork.take stores the answer,
// so the emptiness of cdsNotaNFe decides the result.
bool TfrmLancNFEntrada::AskHeldNFe() {
    const entry_edit::InvoiceView v(records_);
    const QString number = v.header("NRNOTAFISC");
    if (number.isEmpty() || v.header("DTEMISSAO").isEmpty())
        return false;
    // For example "00123" passes, while "123A" returns false before any server call.
    for (QChar c : number)
        if (!c.isDigit())
            return false;
    QString taxId = bareTaxId(v.header("NRINSJURNF"));
    if (taxId.isEmpty())
        return false;
    nfe::rpc::Value answer;
    frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
        answer = connections_.netLancNFEntrada.AppServer(
            nf::ConfirmaNFE, {v.header("CDEMPRESA"), v.headerDate("DTEMISSAO"), host::Ref(taxId),
                              v.header("CDSERIEENTR"), number});
    });
    nfeWork.take(answer);
    return !nfeWork.cdsNotaNFe.IsEmpty();
}

// Fills the invoice header from the held document cdsNotaNFe. With startNew a new invoice is
// started first, and its entry date is set to the processing date.
void TfrmLancNFEntrada::NFeHeader(const QString& registration, bool startNew) {
    auto& r = records_;
    auto& doc = nfeWork.cdsNotaNFe;
    const entry_edit::InvoiceView v(r);
    // The type fixed by an AF import wins over the header's own type.
    const QString type = stTipoOperImport.isEmpty() ? v.operType() : stTipoOperImport;
    if (startNew) {
        // sbtIncluirClick starts the new invoice before the header is edited below, and stInscEsta
        // keeps the registration for it.
        sbtIncluirClick();
        stInscEsta = registration;
    }
    auto& header = r.cdsNotaFiscal;
    if (!header.Editing())
        header.Edit();
    if (!type.isEmpty()) {
        set(header, "CDTIPOOPER", type);
        dbeCdTipoOper->setText(type);
        currentOperType = type;
        // Reopens qryTipoOperac for the new type; the counterpart kind it returns is not used
        // here.
        OpenTipoOperac(type);
    }
    // The document's company wins, and the header's current company is the fallback.
    QString company = TrimmedText(doc, "CDEMPRESA");
    if (company.isEmpty())
        company = v.header("CDEMPRESA");
    set(header, "CDEMPRESA", company);
    // A registration passed in overrides the document's registration; when both are empty the
    // header keeps its earlier value.
    const QString ie = registration.isEmpty() ? TrimmedText(doc, "CDINSCESTA") : registration;
    if (!ie.isEmpty())
        set(header, "CDINSCESTA", ie);
    // Reads the registration back from the header, so the lookup gets whichever value ended up
    // there.
    OpenInscrEstad(company, TrimmedText(header, "CDINSCESTA"));
    copy(header, doc,
         {"VRPRODUTOS", "DSOBSSTATUSNFE", "NRPROTOCOLONFE", "IDTIPOEMISNFE", "IDTPAMBNFE",
          "DTHRPROTOCOLNFE", "CDMODDOCFISC", "DSMODDOCFISC", "CDSERIEENTR", "NRACESSONFE"});
    const QDateTime protocol = doc.FieldByName(QStringLiteral("DTHRPROTOCOLNFE")).AsDateTime();
    // HORA is filled only when the protocol timestamp is valid and the header has that field. The
    // time is written in the Brazilian Portuguese short time format.
    if (protocol.isValid() && header.FindField(QStringLiteral("HORA")))
        set(header, "HORA",
            QLocale(QLocale::Portuguese, QLocale::Brazil)
                .toString(protocol.time(), QLocale::ShortFormat));
    // The width comes from NRTAMNUMNFUT and is at least 1. toLongLong drops leading zeros before
    // Ajusta, so "000123" goes in as "123", and non-numeric text becomes "0".
    const int width = qMax(1, v.param("NRTAMNUMNFUT").toInt());
    const QString nfNumber =
        host::Ajusta(QString::number(TrimmedText(doc, "NRNOTAFISC").toLongLong()), width);
    set(header, "NRNOTAFISC", nfNumber);
    if (header.FindField(QStringLiteral("NRNOTAFISCALELE")))
        set(header, "NRNOTAFISCALELE", nfNumber);
    set(header, "IDSTATUSNFE", QStringLiteral("P"));
    set(header, "CDFILIRECE", branchCode());
    const QString kind = TrimmedText(doc, "IDTPIJURNF");
    set(header, "IDTPIJURNF", kind);
    set(header, "NRINSJURNF", TrimmedText(doc, "NRINSJURNF"));
    // The tax id's edit mask follows the counterpart kind read from the document.
    header.FieldByName(QStringLiteral("NRINSJURNF")).SetEditMask(host::PictPess(kind));
    set(header, "IDNFGERADAVIAXML", QStringLiteral("S"));
    // An emission date stored by StoreChoice wins over the document's own date.
    if (nfeWork.dtEmissaoNFe.isValid())
        set(header, "DTEMISSAO", nfeWork.dtEmissaoNFe);
    else
        copy(header, doc, {"DTEMISSAO"});
    set(header, "IDSTATUS", QStringLiteral("P"));
    set(header, "IDORIGDESTNF", QStringLiteral("F"));
    set(header, "IDSISTEMA", QStringLiteral("DFE"));
    if (startNew)
        set(header, "DTENTRSAID", QDateTime(dtDataProc.date(), QTime(0, 0)));
    auto& list = r.cdsRomaneioNF;
    // When a romaneio row exists, it copies the header fields it has, so its company, type and
    // dates match what was just written.
    if (list.Active() && !list.IsEmpty()) {
        if (!list.Editing())
            list.Edit();
        for (const char* f : {"CDEMPRESA", "CDTIPOOPER", "DTEMISSAO", "DTENTRSAID"})
            if (list.FindField(QString::fromLatin1(f)))
                list.SetFieldValue(QString::fromLatin1(f),
                                   header.FieldValue(QString::fromLatin1(f)));
        if (list.FindField(QStringLiteral("IDNFGERADAVIAXML")))
            set(list, "IDNFGERADAVIAXML", QStringLiteral("S"));
        list.Post();
    }
    // stIDTPIJURFORN and stNRINSJURFORN keep the document's counterpart, and dbeNrInsJurNFExit
    // then runs on the filled header.
    stIDTPIJURFORN = kind;
    stNRINSJURFORN = TrimmedText(doc, "NRINSJURNF");
    boInsert = false;
    boNFImpNFe = true;
    importedDocument = true;
    dbeNrInsJurNFExit();
    // With IDTRATAVENC 'M' the payables grid is made read-only.
    if (v.param("IDTRATAVENC") == u"M")
        dbgContaPagar->SetReadOnlyGrid(true);
}

// Refuses the document when it names another branch or another state registration. Branch codes
// are compared after Ajusta to width 4 and registrations after Ajusta to width 20. A document
// registration of "ISENTO" matches any header value that starts with ISENTO in any case. An empty
// registration in the document skips the second check.
void TfrmLancNFEntrada::CheckNFeAddressee() {
    auto& doc = nfeWork.cdsNotaNFe;
    const entry_edit::InvoiceView v(records_);
    const QString named = TrimmedText(doc, "CDFILIRECE");
    if (!named.isEmpty() && host::Ajusta(named, 4) != host::Ajusta(branchCode(), 4))
        RefuseField(dbdEntrSaid, msg2("NF_N_PERT_FIL"));
    const QString ie = TrimmedText(doc, "CDINSCESTA");
    if (ie.isEmpty())
        return;
    const QString ours = v.header("CDINSCESTA");
    const bool same = ie.toUpper() == u"ISENTO" ? ours.left(6).toUpper() == u"ISENTO"
                                                : host::Ajusta(ie, 20) == host::Ajusta(ours, 20);
    if (!same)
        RefuseField(dbdEntrSaid, msg2("NF_N_PERT_FIL"));
}

// Builds the whole invoice from the held NF-e. The order is: branch defaults, header, addressee
// checks, body load, manifestation check, item matching, items with their taxes, tax totals,
// charges, optional instalments and the invoice value. withAF also loads the AF work, takes the
// registration of the company related to the document's, and matches the items against
// cdsItemAutF.
void TfrmLancNFEntrada::BuildBodyFromNFe(bool withAF) {
    auto& r = records_;
    auto& header = r.cdsNotaFiscal;
    const entry_edit::InvoiceView v(r);
    entry_items::DetachedItemHandlers detached(r.cdsItemProduto);
    host::ActiveShowAvi(this, 0, msg("Verific_AF_Clie"));
    // Hide's destructor closes the progress notice on every exit, the early return after Cancela
    // included.
    struct Hide {
        ~Hide() { host::DeactiveShowAvi(); }
    } hide;
    boNFImpNFe = true;

    // The branch's batch, warehouse and location defaults must exist before stock moves.
    frame_.load(connections_.netLancNFEntrada, QString(), nf::GetVdLote, {branchCode()},
                nfeWork.cdsVd_Lote);
    const auto& lote = nfeWork.cdsVd_Lote;
    // An error is shown when the branch uses a warehouse or a stock location but has none
    // registered.
    if (TrimmedText(lote, "IDUTILALMOX") == u"S" && TrimmedText(lote, "CDALMOXARIFE").isEmpty())
        host::MensErro(msg("Almox_Cad"));
    if (TrimmedText(lote, "IDUTILLCESTQ") == u"S" && TrimmedText(lote, "CDLOCALESTOQ").isEmpty())
        host::MensErro(msg("Local_Cad"));
    nfeWork.batchFlag = TrimmedText(lote, "IDUTILLOTE");
    nfeWork.dtEmissaoNFe = nfeWork.cdsNotaNFe.FieldByName(QStringLiteral("DTEMISSAO")).AsDateTime();

    QString registration = stInscEsta;
    if (withAF) {
        stIdNFImpAF = QStringLiteral("S");
        LoadAFWork();
        TClientDataSet related;
        frame_.load(connections_.netLancNFEntrada, QString(), nf::GetEmpreRelac,
                    {TrimmedText(nfeWork.cdsNotaNFe, "CDINSCESTA"), branchCode()}, related);
        if (related.Active() && !related.IsEmpty())
            registration = TrimmedText(related, "CDINSCESTA");
    }
    // With startNew false, NFeHeader edits the current header instead of starting a new invoice.
    NFeHeader(registration, false);
    CheckNFeAddressee();
    nfeWork.loadBody();

    // Denied, cancelled, unknown or not carried out: the recipient's manifestation refuses it.
    const QString blocking = entry_nfe::blockingManifestation(nfeWork.manifestation);
    // The %s in the message is replaced with the text filed under the manifestation's own key in
    // the second catalogue.
    if (!blocking.isEmpty())
        host::MensErro(
            msg2("BloqManif_Inc").replace(QStringLiteral("%s"), msg2(blocking.toLatin1())));

    frame_.load(
        connections_.netLancNFEntrada, QString(), nf::GetImpInscEsta,
        {CodigoOrigemNF(), v.header("CDEMPRESA"), v.header("CDINSCESTA"), v.header("IDORIGDESTNF")},
        nfeWork.cdsGrupoImpInscEsta);

    // Without AF the matcher gets an invalid QVariant for the AF items.
    const QVariant afItems =
        withAF ? QVariant::fromValue(nfe::rpc::Value(cdsItemAutF.Data())) : QVariant();
    const QVariant matched = Cli_dfe99230::CriaRelProAFNFe(
        QVariant::fromValue(nfe::rpc::Value(nfeWork.cdsItemNFe.Data())), afItems);
    boAlteraNumNF = Cli_dfe99230::boControleFecha;
    // When boControleFecha is false or the result is not a Value, Cancela runs and no item is
    // built.
    if (!Cli_dfe99230::boControleFecha || !matched.canConvert<nfe::rpc::Value>()) {
        Cancela();
        return;
    }

    // With IDGERNFIGUALXML 'S', the server gives the CFOP's first digit for this counterpart (kind
    // plus bare tax id), company and registration. Each item's CFOP then keeps characters 2 to 4
    // of the document's CFOP; for example, digit 1 with "5102" gives "1102".
    const bool equalToXml = v.param("IDGERNFIGUALXML") == u"S";
    int firstCfopDigit = 0;
    if (equalToXml) {
        nfe::rpc::Value digit;
        frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
            digit = connections_.netLancNFEntrada.AppServer(
                nf::GetPrimDigCfop,
                {TrimmedText(header, "IDTPIJURNF") + bareTaxId(TrimmedText(header, "NRINSJURNF")),
                 v.header("CDEMPRESA"), v.header("CDINSCESTA")});
        });
        firstCfopDigit = int(digit.toInteger());
    }
    auto& nfeItems = nfeWork.cdsItemNFe;
    // The matched rows replace the document's item list, and the loop below reads them.
    nfeItems.SetData(matched.value<nfe::rpc::Value>().toPacket());
    // With AF, cdsImpImpoXML is closed before GetImpImpo, so fileTaxes depends on whatever that
    // call leaves open.
    if (withAF)
        cdsImpImpoXML.Close();
    GetImpImpo();

    // All four working sets are recreated empty, so a rebuild never adds to rows left from an
    // earlier attempt.
    for (TClientDataSet* ds :
         {&r.cdsItemProduto, &r.cdsItemEncargo, &r.cdsTrabItProImpos, &r.cdsTrabImposNFTot}) {
        ds->Close();
        ds->CreateDataSet();
    }
    // The AF relation rows are kept only when the invoice also comes from AFs.
    if (!withAF)
        r.cdsNFRelacAF.EmptyDataSet();

    auto& items = r.cdsItemProduto;
    auto& work = r.cdsTrabItProImpos;
    auto& taxes = nfeWork.cdsImposNFe;
    const bool movesStock = v.param("IDCTRLESTQ") != u"N";
    const bool placed = sbtAlmoLocal->isEnabled();
    // Item taxes are copied when equalToXml is true, or when cdsImpImpoXML has rows; in the second
    // case only the taxes listed there are copied.
    const bool fileTaxes = equalToXml || (cdsImpImpoXML.Active() && !cdsImpImpoXML.IsEmpty());
    const host::TDBPicture picture = host::DBPictObj(host::kPictProduto);
    for (nfeItems.First(); !nfeItems.Eof(); nfeItems.Next()) {
        // Free items of the document are not invoiced.
        if (number(nfeItems, "VRUNITITEM") == 0)
            continue;
        // Ajusta to width 4 gives the item sequence, which the item and its tax rows share.
        const QString sequence = host::Ajusta(TrimmedText(nfeItems, "NRSEQITPROD"), 4);
        items.Append();
        set(items, "NRSEQITPROD", sequence);
        set(items, "CDPRODUTO", TrimmedText(nfeItems, "CDINFADPROD"));
        set(items, "NMPRODUTO", TrimmedText(nfeItems, "NMPRODIMP"));
        set(items, "SGUNIDADE", TrimmedText(nfeItems, "SGUNIDADE"));
        set(items, "CDARVPROD", TrimmedText(nfeItems, "CDARVPROD"));
        // Vd_Produto runs once the product fields are set on the new row.
        Vd_Produto(false);
        set(items, "CDPRODEMIS", picture.Formata(TrimmedText(nfeItems, "CDARVPROD")));
        set(items, "DSPRODEMIS", TrimmedText(nfeItems, "NMPRODIMP"));
        copy(items, nfeItems, {"VRTOTAITEM", "QTITEMPROD", "VRUNITITEM", "VRDESCITEM"});
        if (items.FindField(QStringLiteral("IDORIGEMPROD")))
            copy(items, nfeItems, {"IDORIGEMPROD"});
        if (equalToXml) {
            set(items, "CDSITUTRIBPR", TrimmedText(nfeItems, "CDSITUTRIBPR"));
            const QString cfop = TrimmedText(nfeItems, "CDFISOPEITEM");
            set(items, "CDFISOPEITEM", QString::number(firstCfopDigit) + cfop.mid(1, 3));
        }
        if (movesStock)
            set(items, "CDFILIMOVI", branchCode());
        // VRFATOCONV is taken only when qryValidProd is open, has a row and has that field.
        // VRBRUTITEM below is the total less the discount, e.g. 100 - 5 = 95.
        if (qryValidProd.Active() && !qryValidProd.IsEmpty() &&
            qryValidProd.FindField(QStringLiteral("VRFATOCONV")))
            set(items, "VRFATOCONV",
                qryValidProd.FieldByName(QStringLiteral("VRFATOCONV")).AsFloat());
        set(items, "IDATUVRESTOQ", QStringLiteral("S"));
        set(items, "VRBRUTITEM", number(nfeItems, "VRTOTAITEM") - number(nfeItems, "VRDESCITEM"));
        set(items, "VRCONTITEM", 0.0);
        set(items, "IDCONFORITEM", QStringLiteral("S"));
        set(items, "IDDELETE", QStringLiteral("N"));
        // Warehouse and location are copied from the header only while their button is enabled.
        if (placed)
            for (const char* f : {"CDALMOXARIFE", "CDLOCALESTOQ"})
                items.SetFieldValue(QString::fromLatin1(f), TrimmedText(header, f));
        if (withAF) {
            set(items, "NRAUTOFORN", TrimmedText(nfeItems, "NRAUTOFORN"));
            set(items, "CDMARCA", TrimmedText(nfeItems, "CDMARCA"));
            set(items, "DTPROGENTAF", nfeItems.FieldValue(QStringLiteral("DTPROGENTAF")));
        }

        if (fileTaxes) {
            const QString cfop = TrimmedText(items, "CDFISOPEITEM");
            for (taxes.First(); !taxes.Eof(); taxes.Next()) {
                // The document's tax rows are matched by its raw sequence text, while the work row
                // is stored under the padded sequence.
                if (TrimmedText(taxes, "NRSEQIMPOIT") != TrimmedText(nfeItems, "NRSEQITPROD"))
                    continue;
                const QString tax = TrimmedText(taxes, "CDIMPOSTOIT");
                if (!equalToXml && !cdsImpImpoXML.Locate(QStringLiteral("CDIMPOSTO"), tax))
                    continue;
                // A CST whose length is not 2 keeps its second and third characters for the NF-e
                // situation, e.g. "010" gives "10". CDFISCIMPOIT is "1" for a positive tax value
                // and "2" otherwise.
                const QString cst = TrimmedText(taxes, "CDSITUTRIBIT");
                work.Append();
                set(work, "NRSEQIMPOIT", sequence);
                set(work, "CDPRODUTO", TrimmedText(items, "CDPRODUTO"));
                copy(work, taxes, {"CDIMPOSTOIT", "SGIMPOSTO", "IDTRATIMPO", "IDPREIMPENTR"});
                set(work, "VRALIQIMPOIT", number(taxes, "VRALIQITEM"));
                set(work, "VRIMPOSIT", number(taxes, "VRIMPOSTOIT"));
                set(work, "VRIMPOSVISUIT", number(taxes, "VRIMPOSTOIT"));
                set(work, "VRREDBCIMPOIT", number(taxes, "VRPERREDBCIT"));
                set(work, "VRCONTIMPOIT", number(taxes, "VRCONTITIMP"));
                set(work, "VRBCALCIMPOIT", number(taxes, "VRBASECALCIT"));
                // Each row's situation comes from its own CST, never from the previous row's.
                set(work, "CDSTRIBITNFE", cst.size() == 2 ? cst : cst.mid(1, 2));
                set(work, "CDSTRIBIMPOIT", cst);
                set(work, "IDMODBCITEMNFE", TrimmedText(taxes, "IDMODBCITNFE"));
                set(work, "IDMODBCSTITENFE", TrimmedText(taxes, "IDMODBCSTITNFE"));
                set(work, "CDFOPERIMPOIT", cfop);
                set(work, "IDVALORINFO", QStringLiteral("S"));
                set(work, "CDFISCIMPOIT",
                    number(taxes, "VRIMPOSTOIT") > 0 ? QStringLiteral("1") : QStringLiteral("2"));
                set(work, "IDTRIMPSTTI", QStringLiteral("0"));
                work.Post();
            }
        }
        items.Post();
    }

    // Tax totals from the item taxes.
    auto& totals = r.cdsTrabImposNFTot;
    // The filter is lifted so that every work row counts, and is restored after the loop. Rows of
    // the same tax add into one total row; for example, two rows of one tax with 10 and 5 give
    // VRIMPOSTOT 15.
    const bool filtered = work.Filtered();
    work.SetFiltered(false);
    for (work.First(); !work.Eof(); work.Next()) {
        const QString tax = TrimmedText(work, "CDIMPOSTOIT");
        if (totals.Locate(QStringLiteral("CDIMPOSTOT"), tax)) {
            totals.Edit();
            set(totals, "VRIMPOSTOT", number(totals, "VRIMPOSTOT") + number(work, "VRIMPOSIT"));
            set(totals, "VRBCALIMPTOT",
                number(totals, "VRBCALIMPTOT") + number(work, "VRBCALCIMPOIT"));
        } else {
            totals.Append();
            set(totals, "CDIMPOSTOT", tax);
            copy(totals, work, {"SGIMPOSTO", "IDTRATIMPO"});
            set(totals, "VRIMPOSTOT", number(work, "VRIMPOSIT"));
            set(totals, "VRBCALIMPTOT", number(work, "VRBCALCIMPOIT"));
            set(totals, "IDPRODNOTA", QStringLiteral("P"));
        }
        totals.Post();
    }
    work.SetFiltered(filtered);

    auto& charges = r.cdsItemEncargo;
    auto& docCharges = nfeWork.cdsEncargoNFe;
    // Document charges with the same code add into one charge row.
    for (docCharges.First(); !docCharges.Eof(); docCharges.Next()) {
        const QString code = TrimmedText(docCharges, "CDENCARGO");
        if (charges.Locate(QStringLiteral("CDENCARGO"), code)) {
            charges.Edit();
            set(charges, "VRITEMENCA",
                number(charges, "VRITEMENCA") + number(docCharges, "VRITEMENCA"));
        } else {
            charges.Append();
            copy(charges, docCharges, {"CDENCARGO", "NMENCARGO", "IDENCARGO", "VRITEMENCA"});
        }
        charges.Post();
    }
    // Instalments are copied only when IDGERNFIGUALXML or the supplier's IMPVENCXML is 'S', and
    // they replace any payables already there.
    if (equalToXml || TrimmedText(cdsParamForne, "IMPVENCXML") == u"S") {
        auto& payables = r.cdsContaPagar;
        if (!payables.Active())
            payables.CreateDataSet();
        payables.EmptyDataSet();
        auto& dup = nfeWork.cdsVencNFe;
        for (dup.First(); !dup.Eof(); dup.Next()) {
            payables.Append();
            copy(payables, dup,
                 {"NRSEQVENPAG", "NRPARCELAPAG", "CDTPCTPAGAR", "QTDIASVENPAG", "DTORIGVENPAG",
                  "VRORIGPAG"});
            payables.Post();
        }
    }

    // PreencheLote runs only when the branch's IDUTILLOTE, read earlier, is 'S'.
    if (nfeWork.batchFlag == u"S")
        PreencheLote();
    // The invoice value is taken from the document itself, not summed from the items built above.
    if (!header.Editing())
        header.Edit();
    set(header, "VRNOTAFISC", number(nfeWork.cdsNotaNFe, "VRNOTAFISC"));
    FinishImportedBody();
    // Only a new invoice built equal to the XML is passed to BloqueiaNF(true).
    if (equalToXml && header.State() == nfe::data::dsInsert)
        BloqueiaNF(true);
    // Leaves the items positioned on their first row.
    items.First();
}
