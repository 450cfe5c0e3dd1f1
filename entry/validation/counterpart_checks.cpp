// The invoice's counterpart: the client, supplier or issuing branch of the page the operation
// type shows, the supplier's blocks, the default fiscal model, the duplicate-number check made
// when the counterpart group is left, and the handlers of the header panel and its groups.

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "messages/tmessages.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/business/stock.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>

using namespace Cli_dfe99000;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::dsInsert;
using nfe::data::TClientDataSet;
using nfe::db::TADOIBQuery;

namespace {

QString fieldOf(const TADOIBQuery& q, const char* field) {
    // An empty query gives an empty string, so callers compare with "" instead of reading a field
    // when there is no row.
    return q.IsEmpty() ? QString() : q.FieldByName(QString::fromLatin1(field)).AsString();
}

bool oneOf(int value, std::initializer_list<int> values) {
    // True when value appears in the list. For example, oneOf(10, {9, 10, 12}) is true.
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

// ---- which counterpart

QString TfrmLancNFEntrada::CodigoOrigemNF() const {
    // The counterpart kind comes from the first character of the header's IDORIGDESTNF, falling
    // back to the operation type's IDORIGDESTOP when the header has none. "C" returns the client
    // code, "F" the supplier code and "L" the issuing branch; any other value returns an empty
    // string.
    const auto& header = records_.cdsNotaFiscal;
    QString kind = TrimmedText(header, "IDORIGDESTNF").left(1);
    if (kind.isEmpty())
        kind = fieldOf(lookups.qryTipoOperac, "IDORIGDESTOP").trimmed().left(1);
    if (kind == u"C")
        return TrimmedText(header, "CDCLIENTE");
    if (kind == u"F")
        return TrimmedText(header, "CDFORNECED");
    if (kind == u"L")
        return TrimmedText(header, "CDFILIEMIT");
    return {};
}

void TfrmLancNFEntrada::Vd_Origem() {
    // Page 0 checks the client and page 2 the issuing branch. Every other page, page 1 included,
    // checks the supplier with required false.
    switch (nbkDestino->currentIndex()) {
    case 0:
        Vd_Cliente();
        break;
    case 2:
        Vd_FiliEmit();
        break;
    default:
        Vd_Fornecedor(false);
    }
}

// ---- client and issuing branch

void TfrmLancNFEntrada::Vd_Cliente() {
    // Acts only on the client page while the header is being edited. The typed tax id is adjusted,
    // stored in the header, and looked up together with the last client code, stCdCli.
    if (nbkDestino->currentIndex() != 0 || !HeaderEditing())
        return;
    auto& header = records_.cdsNotaFiscal;
    const QString taxId = host::Ajusta_Inscricao(dbeNrInsJurClie->text());
    if (taxId.isEmpty())
        RefuseField(dbeNrInsJurClie, msg("Clie_inf"));
    header.SetFieldValue(QStringLiteral("NRINSJURNF"), taxId);
    auto& client = lookups.qryCliente;
    TEntryLookups::Reopen(client, {{QStringLiteral("P_TODOS"), QStringLiteral("N")},
                                   {QStringLiteral("P_NRINSJURCLIE"), taxId},
                                   {QStringLiteral("P_CDCLIENTE"), stCdCli},
                                   {QStringLiteral("P_TCDCLIENTE"), QString()}});
    if (client.IsEmpty())
        RefuseField(dbeNrInsJurClie, msg("Cliente_Cad"));
    const QString type = fieldOf(client, "IDTPIJURCLIE");
    header.SetFieldValue(QStringLiteral("IDTPIJURNF"), type);
    // The client code is written only when it differs, and stCdCli remembers it for the next
    // lookup. The header's tax id then takes the registry's form, with an edit mask chosen by the
    // client's IDTPIJURCLIE.
    if (fieldOf(client, "CDCLIENTE") != TrimmedText(header, "CDCLIENTE"))
        header.SetFieldValue(QStringLiteral("CDCLIENTE"), fieldOf(client, "CDCLIENTE"));
    stCdCli = fieldOf(client, "CDCLIENTE");
    header.SetFieldValue(QStringLiteral("NRINSJURNF"), fieldOf(client, "NRINSJURCLIE"));
    header.FieldByName(QStringLiteral("NRINSJURNF")).SetEditMask(host::PictPess(type));
    edtNmCliente->setText(fieldOf(client, "NMRAZSOCCLIE"));
}

void TfrmLancNFEntrada::Vd_FiliEmit() {
    // Acts only on page 2 while the header is being edited.
    if (nbkDestino->currentIndex() != 2 || !HeaderEditing())
        return;
    auto& header = records_.cdsNotaFiscal;
    const QString typed = dbeCdFilial->text().trimmed();
    // An empty branch reuses the "Forn_Inf" text, formatted with msg("L").
    if (typed.isEmpty())
        RefuseField(dbeCdFilial, messages::Format(msg("Forn_Inf"), {msg("L")}));
    // The typed branch goes through host::Ajusta with size 4 before it is stored and looked up.
    const QString branch = host::Ajusta(typed, 4);
    header.SetFieldValue(QStringLiteral("CDFILIEMIT"), branch);
    auto& issuer = lookups.qryFiliEmit;
    TEntryLookups::Reopen(issuer, {{QStringLiteral("P_CDFILIAL"), branch}});
    if (issuer.IsEmpty())
        RefuseField(dbeCdFilial, msg("Filial_Cad"));
    // The header's tax id and type are taken from the issuing branch's own registry row.
    header.SetFieldValue(QStringLiteral("NRINSJURNF"), fieldOf(issuer, "NRINSJURFILI"));
    header.SetFieldValue(QStringLiteral("IDTPIJURNF"), fieldOf(issuer, "IDTPIJURFILI"));
    edtNmFiliEmit->setText(fieldOf(issuer, "NMFILIAL"));
}

// ---- supplier

void TfrmLancNFEntrada::RefreshParamForne(const QString& supplier) {
    // Skips the server call for an empty supplier, or for the supplier whose parameters are
    // already loaded. Repeated exits with the same supplier therefore cost nothing.
    if (supplier.isEmpty() || TrimmedText(cdsParamForne, "CDFORNECED") == supplier)
        return;
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetParamForn,
                {supplier}, cdsParamForne);
}

void TfrmLancNFEntrada::Vd_Fornecedor(bool required) {
    // With boCancela set, the whole supplier block is skipped, and only the default model and the
    // insert defaults below run.
    if (!HeaderEditing())
        return;
    auto& header = records_.cdsNotaFiscal;
    const entry_edit::InvoiceView v(records_);
    if (!boCancela) {
        const QString taxId = host::Ajusta_Inscricao(dbeNrInsJurNF->text().trimmed());
        if (taxId.isEmpty()) {
            if (required)
                RefuseField(dbeNrInsJurNF, msg("Forn_Inf"));
            return;
        }
        header.SetFieldValue(QStringLiteral("NRINSJURNF"), taxId);
        auto& supplier = lookups.qryFornecedor;
        // Copies the registry's type, code and tax id into the header only when the code differs
        // from the header's. Passing through again with the same supplier leaves the header as it
        // is.
        const auto takeSupplier = [&] {
            if (fieldOf(supplier, "CDFORNECED") == TrimmedText(header, "CDFORNECED"))
                return;
            header.SetFieldValue(QStringLiteral("IDTPIJURNF"), fieldOf(supplier, "IDTPIJURFORN"));
            header.SetFieldValue(QStringLiteral("CDFORNECED"), fieldOf(supplier, "CDFORNECED"));
            header.SetFieldValue(QStringLiteral("NRINSJURNF"), fieldOf(supplier, "NRINSJURFORN"));
        };

        // An invoice of an AF may come from a supplier related to the AF's.
        const bool relatedAllowed = v.param("IDUTRELACFORNAF") == u"S";
        // Runs when stIdNFImpAF is "S", the typed tax id differs from stNRINSJURFORN, and
        // relations are allowed. The typed supplier must then appear among the rows qryVdForRelFor
        // returns for the stored type and tax id, and the loop stops at the first match.
        if (stIdNFImpAF == u"S" && taxId != stNRINSJURFORN && relatedAllowed) {
            TEntryLookups::Reopen(supplier, {{QStringLiteral("P_NRINSJURFORN"), taxId}});
            if (supplier.IsEmpty())
                RefuseField(dbeNrInsJurNF, msg("Forn_Cad"));
            takeSupplier();
            auto& related = lookups.qryVdForRelFor;
            TEntryLookups::Reopen(related, {{QStringLiteral("P_IDTPIJURFORN"), stIDTPIJURFORN},
                                            {QStringLiteral("P_NRINSJURFORN"), stNRINSJURFORN}});
            bool isRelated = false;
            const QString code = fieldOf(supplier, "CDFORNECED");
            for (related.First(); !related.Eof() && !isRelated; related.Next())
                isRelated = related.FieldByName(QStringLiteral("CDFORNECED")).AsString() == code;
            if (!isRelated)
                RefuseField(dbeNrInsJurNF, msg("Forn_CadRelac"));
        }

        // This lookup runs on every path. After the related check, the same supplier is therefore
        // loaded a second time before its name and parameters are taken.
        TEntryLookups::Reopen(supplier, {{QStringLiteral("P_NRINSJURFORN"), taxId}});
        if (supplier.IsEmpty())
            RefuseField(dbeNrInsJurNF, msg("Forn_Cad"));
        takeSupplier();
        header.FieldByName(QStringLiteral("NRINSJURNF"))
            .SetEditMask(host::PictPess(TrimmedText(header, "IDTPIJURNF")));
        edtNmFornecedor->setText(fieldOf(supplier, "NMRAZSOCFORN"));
        const QString code = fieldOf(supplier, "CDFORNECED");
        // Must run before the checks below, because they read cdsParamForne.
        RefreshParamForne(code);

        if (boBlqNFRelFoAF && stIdNFImpAF == u"S" && relatedAllowed &&
            TrimmedText(cdsParamForne, "IDBLQNFRELAFOAF") == u"S")
            RefuseField(dbeNrInsJurNF, msg("Forn_N_Per"));
        const QString type = v.operType();
        // The purchase block is applied only for type "01", with no modal dialog open, no AF
        // import running and stIdNFImpAF not "S".
        if (v.param("IDBLOQCMPSAFFIL") == u"S" && fieldOf(supplier, "IDBLOQCMPSAFFOR") == u"S" &&
            QApplication::activeModalWidget() == nullptr && !boImportaAF && stIdNFImpAF != u"S" &&
            type == u"01")
            RefuseField(dbeNrInsJurNF, msg("Bloq_NF_For"));

        // The operation types the supplier may be used with.
        if (v.param("IDUTBLOQOPAF") == u"S") {
            TEntryLookups::Reopen(lookups.qryVdTOperForn, {{QStringLiteral("P_CDTIPOOPER"), type},
                                                           {QStringLiteral("P_CDFORNECED"), code}});
            // When no row links this type to the supplier, the message lists the allowed types as
            // code, a dash and the first 10 characters of the name, each followed by " / ". For
            // example, two types give "01-abc / 05-def / ", and no allowed type gives "-".
            if (lookups.qryVdTOperForn.IsEmpty()) {
                auto& allowed = lookups.qryTOperFornDisp;
                TEntryLookups::Reopen(allowed, {{QStringLiteral("P_CDFORNECED"), code}});
                QString list;
                for (allowed.First(); !allowed.Eof(); allowed.Next())
                    list += allowed.FieldByName(QStringLiteral("CDTIPOOPER")).AsString() + u'-' +
                            allowed.FieldByName(QStringLiteral("NMTIPOOPER")).AsString().left(10) +
                            QStringLiteral(" / ");
                if (list.isEmpty())
                    list = QStringLiteral("-");
                RefuseField(dbeNrInsJurNF, messages::Format(msg("TOper_NLib"), {list}));
            }
        }

        if (v.param("IDBLOQFORIRR") == u"S") {
            if (fieldOf(supplier, "IDSITUCADA") == u"I")
                RefuseField(dbeNrInsJurNF, msg("Forn_Ina"));
            // Qualification is fetched only when boVerifQuali is set and cdsQualifForn holds
            // another supplier. The call uses the receiving branch's CDFILCENTCMP and the header's
            // entry date. An empty answer is refused only when IDPERFORNECO is "N".
            if (boVerifQuali && TrimmedText(cdsQualifForn, "CDFORNECED") != code) {
                TEntryLookups::Reopen(lookups.qryFiliRece,
                                      {{QStringLiteral("P_CDFILIAL"), branchCode()}});
                frame_.load(connections_.netLancNFEntrada, QString(),
                            nfe::contract::nf::GetQualifForn,
                            {fieldOf(lookups.qryFiliRece, "CDFILCENTCMP"), code,
                             header.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime()},
                            cdsQualifForn);
                if (cdsQualifForn.IsEmpty() && v.param("IDPERFORNECO") == u"N")
                    RefuseField(dbeNrInsJurNF, msg("Permi_Forn"));
            }
        }
    }

    // The default model is applied when the model box is empty, or when dbeNrInsJurNFExit has
    // flagged a supplier change. The flag is cleared first so the next pass does not repeat it.
    if (boModDocFis && (dbeModDocFis->text().trimmed().isEmpty() || supplierChanged_)) {
        supplierChanged_ = false;
        ModeloPadrao();
    }

    // A new invoice gets its flags set and its null totals zeroed. Default charges are added
    // unless focus is in the charges grid or one of its children.
    if (header.State() == dsInsert) {
        header.SetFieldValue(QStringLiteral("IDBLOQUEADO"), QStringLiteral("N"));
        header.SetFieldValue(QStringLiteral("IDDOCFISCAL"), QStringLiteral("S"));
        header.SetFieldValue(QStringLiteral("IDDOCFINANC"), QStringLiteral("S"));
        for (const char* value : {"VRPRODUTOS", "VRNOTAFISC"})
            if (header.FieldByName(QString::fromLatin1(value)).IsNull())
                header.SetFieldValue(QString::fromLatin1(value), 0.0);
        QWidget* focused = focusWidget();
        if (!(focused && (focused == dbgItemEncargo || dbgItemEncargo->isAncestorOf(focused))))
            AddDefaultCharges();
    }
}

void TfrmLancNFEntrada::ModeloPadrao() {
    // The model counts as electronic when either the parameter or the supplier demands the access
    // key and TipoOper(13) is "S". The server then gets ("S", type, "") when electronic and ("",
    // type, "T") otherwise. The first model returned fills the header and the name box, and an
    // empty answer leaves the header unchanged.
    if (!HeaderEditing())
        return;
    const entry_edit::InvoiceView v(records_);
    const bool electronic = (v.param("IDOBRCHAVACES") == u"S" ||
                             TrimmedText(cdsParamForne, "IDOBRCHAVACESFO") == u"S") &&
                            TipoOper(13) == u"S";
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetModDoc,
                {electronic ? QStringLiteral("S") : QString(), v.operType(),
                 electronic ? QString() : QStringLiteral("T")},
                cdsModDoc);
    if (cdsModDoc.IsEmpty())
        return;
    cdsModDoc.First();
    auto& header = records_.cdsNotaFiscal;
    header.SetFieldValue(QStringLiteral("CDMODDOCFISC"), TrimmedText(cdsModDoc, "CDMODDOCFISC"));
    header.SetFieldValue(QStringLiteral("DSMODDOCFISC"), TrimmedText(cdsModDoc, "DSMODDOCFISC"));
    dbeNmModDocFis->setText(TrimmedText(cdsModDoc, "DSMODDOCFISC"));
}

void TfrmLancNFEntrada::AddDefaultCharges() {
    auto& charges = records_.cdsItemEncargo;
    const entry_edit::InvoiceView v(records_);
    // Works only for a new header, a type other than "09", and an active but empty charges set.
    // Once rows have been added, later calls from Vd_Fornecedor and grbFornecedorExit add nothing
    // more.
    if (records_.cdsNotaFiscal.State() != dsInsert || v.operType() == u"09" || !charges.Active() ||
        !charges.IsEmpty())
        return;
    TEntryLookups::Reopen(lookups.qryEncargo, {});
    auto& registry = lookups.qryEncargo;
    // Every registry charge gets one row, with its value at 0.0.
    for (registry.First(); !registry.Eof(); registry.Next()) {
        charges.Append();
        for (const char* field : {"CDENCARGO", "NMENCARGO", "IDENCARGO"})
            charges.SetFieldValue(QString::fromLatin1(field),
                                  registry.FieldByName(QString::fromLatin1(field)).AsString());
        charges.SetFieldValue(QStringLiteral("VRITEMENCA"), 0.0);
        charges.Post();
    }
    charges.First();
}

// ---- leaving the counterpart group

void TfrmLancNFEntrada::grbFornecedorExit() {
    if (!HeaderEditing())
        return;
    // Runs the check of the page shown before the series and number checks, since those read the
    // counterpart codes it writes.
    Vd_Origem();
    const entry_edit::InvoiceView v(records_);
    const int type = v.operType().toInt();
    const QString series = v.header("CDSERIEENTR");
    // The series is required when it is empty, the type is not 9, 10 or 12, the series registry
    // has rows, and this branch differs from CDFILIEMIT. For example, type 1 with no series on
    // branch "0001" while the issuer is "0002" is refused.
    if (series.isEmpty() && !oneOf(type, {9, 10, 12})) {
        TEntryLookups::Reopen(lookups.qrySerieEntr, {{QStringLiteral("P_CDSERIE"), QString()}});
        if (!lookups.qrySerieEntr.IsEmpty() && branchCode() != v.header("CDFILIEMIT"))
            RefuseField(dbeSerie, msg("Serie_Inf"));
    }
    // The number check runs when a series exists, or for types 8, 9, 10 and 12 even without one.
    if (!series.isEmpty() || oneOf(type, {8, 9, 10, 12}))
        dbeNumeroExit();

    const QString number = v.header("NRNOTAFISC");
    if (!series.isEmpty() && !number.isEmpty()) {
        // The same counterpart, series and number stored before, other than this invoice.
        const bool inserting = records_.cdsNotaFiscal.State() == dsInsert;
        // An insert sends "T" with an empty branch and launch. An edit sends "N" with the
        // invoice's own branch and launch.
        const QString all = inserting ? QStringLiteral("T") : QStringLiteral("N");
        const QString invoiceBranch = inserting ? QString() : v.header("CDFILIAL");
        const QString launch = inserting ? QString() : v.header("NRLANCTONF");
        namespace nf = nfe::contract::nf;
        TClientDataSet* found = nullptr;
        // The page shown chooses the server check and the set that receives its rows. Only the
        // supplier check is also given the operation type.
        switch (nbkDestino->currentIndex()) {
        case 0:
            frame_.load(connections_.netLancNFEntrada, QString(), nf::GetNrClie,
                        {v.header("CDCLIENTE"), series, number, all, invoiceBranch, launch,
                         inserting, branchCode()},
                        cdsConfNumClie);
            found = &cdsConfNumClie;
            break;
        case 2:
            frame_.load(connections_.netLancNFEntrada, QString(), nf::GetNrFilial,
                        {v.header("CDFILIEMIT"), series, number, all, invoiceBranch, launch,
                         inserting, branchCode()},
                        cdsConfNumFil);
            found = &cdsConfNumFil;
            break;
        default:
            frame_.load(connections_.netLancNFEntrada, QString(), nf::GetNrForn,
                        {v.header("CDFORNECED"), series, number, all, invoiceBranch, launch,
                         inserting, v.operType(), branchCode()},
                        cdsConForn);
            found = &cdsConForn;
        }
        // Any row refuses the number. The message names the first row's receiving branch and its
        // entry date, formatted as dd/MM/yyyy HH:mm:ss.
        if (!found->IsEmpty()) {
            found->First();
            const QString when = found->FieldByName(QStringLiteral("DTENTRSAID"))
                                     .AsDateTime()
                                     .toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
            RefuseField(dbeNumero, msg2("Doc_Inf_P") + u' ' + TrimmedText(*found, "CDFILIRECE") +
                                       QStringLiteral(",\r") + msg2("Data_Ent") + u' ' + when +
                                       u'.');
        }
    }
    // Runs even when no series or number was checked, so a new invoice gets its default charges
    // here as well.
    AddDefaultCharges();
}

// ---- leaving the supplier identifier

void TfrmLancNFEntrada::dbeNrInsJurNFExit() {
    auto& header = records_.cdsNotaFiscal;
    // Compares the last typed id with the header's value before validation runs. A difference sets
    // supplierChanged_, which Vd_Fornecedor, called next, uses to reapply the default model.
    if (lastSupplierTyped_ != TrimmedText(header, "NRINSJURNF"))
        supplierChanged_ = true;
    lastSupplierTyped_ = dbeNrInsJurNF->text().trimmed();
    Vd_Fornecedor(false);
    if (!HeaderEditing())
        return;
    const entry_edit::InvoiceView v(records_);
    const auto& types = lookups.qryTipoOperac;

    // The CPF/CNPJ step runs only when TipoOper(6) is "S", outside an NF-e import and outside a
    // cancellation.
    if (TipoOper(6) == u"S" && !boImportaNFe && !boCancela)
        Cli_dfe99010::CpfCnpj(QStringLiteral("NRCPFCNPJNF"), dbeNrInsJurNF,
                              fieldOf(types, "DSOPERNFAVISTA"), v.header("NRCPFCNPJNF"));

    // A new supplier may pay in other terms: the instalments are offered to be made again when
    // the supplier typed differs from the one the invoice had and from the one last left here.
    // Passing through the box again asks nothing, so a habitual "yes" cannot throw away
    // instalments typed by hand.
    const auto& total = header.FieldByName(QStringLiteral("VRNOTAFISC"));
    const QString supplierNow = TrimmedText(header, "NRINSJURNF");
    const QVariant supplierBefore = header.FieldByName(QStringLiteral("NRINSJURNF")).OldValue();
    // For example, if the invoice held "A" and "B" is typed, the offer is made and supplierLeft_
    // becomes "B". Leaving the box again with "B" asks nothing. A new invoice, whose old value is
    // null, counts as a change.
    const bool newSupplier =
        (supplierBefore.isNull() || supplierBefore.toString().trimmed() != supplierNow) &&
        supplierNow != supplierLeft_;
    supplierLeft_ = supplierNow;
    const bool fromXml =
        v.header("IDNFGERADAVIAXML") == u"S" && TrimmedText(cdsParamForne, "IMPVENCXML") == u"S";
    const bool equalToXml = boNFImpNFe && v.param("IDGERNFIGUALXML") == u"S";
    // The offer also needs a non-null, non-zero total and IDUTILVENC other than "N". It is not
    // made during an AF import, for instalments taken from the XML, or for an invoice generated
    // equal to its XML.
    const bool offer = newSupplier && !total.IsNull() && fieldOf(types, "IDUTILVENC") != u"N" &&
                       !boImportaAF && !fromXml && !equalToXml && total.AsFloat() != 0;
    if (offer && host::MessageDlg(msg("GeraVenc"), host::MsgDlgType::Confirmation,
                                  host::mbYes | host::mbNo) == host::mrYes) {
        auto& payables = records_.cdsContaPagar;
        // Existing payables are deleted one at a time from the first until the set is empty, and
        // then regenerated. The guard clears boGeraVenc even if GravaVencimento throws.
        if (payables.Active())
            while (!payables.IsEmpty()) {
                payables.First();
                payables.Delete();
            }
        // Only these instalments skip the checks of one typed by hand.
        boGeraVenc = true;
        const auto regenerated = qScopeGuard([] { boGeraVenc = false; });
        GravaVencimento();
    }

    // A supplier that sends its invoices by EDI must have them imported, not typed.
    const QString integration = v.param("IDUTILINTNFF");
    // Integration counts as on when IDUTILINTNFF is "S", or when it is "G" and IDUTILINTNFG is
    // also "S".
    const bool integrates =
        integration == u"S" || (integration == u"G" && v.param("IDUTILINTNFG") == u"S");
    const QString taxId = v.header("NRINSJURNF");
    // The EDI question is asked of the server only for type "01" with a tax id and no import
    // running. The call goes through callWithRetry, and an answer of "S" is refused.
    if (!integrates && v.operType() == u"01" && !taxId.isEmpty() && !boImportaAF && !boImportaNFe) {
        QString edi;
        frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
            edi = connections_.netLancNFEntrada.AppServer(nfe::contract::nf::VerifFornEDI, {taxId})
                      .toString();
        });
        if (edi == u"S")
            RefuseField(dbeNrInsJurNF, msg("Forne_Edi"));
    }

    // Reloads the supplier by the header's tax id when Vd_Fornecedor left the lookup empty.
    if (lookups.qryFornecedor.IsEmpty())
        TEntryLookups::Reopen(lookups.qryFornecedor, {{QStringLiteral("P_NRINSJURFORN"), taxId}});

    // A supplier not yet approved may only deliver what an AF relates.
    if (TrimmedText(cdsParamForne, "IDFORNEHOMO") == u"N") {
        // For a supplier marked "N", the item grid stays enabled only when no AF import is running
        // and the server returns no AF relation for this invoice. Any other mark enables the grid.
        bool enable = !boImportaAF;
        if (enable) {
            frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetNFRelacAF,
                        {v.header("CDFILIAL"), v.header("NRLANCTONF")},
                        [this](const nfe::data::DataPacket& p) {
                            TLancNFEntradaRecords::LoadServerPacket(records_.cdsNFRelacAF, p);
                        });
            enable = records_.cdsNFRelacAF.IsEmpty();
        }
        dbgItemProduto->setEnabled(enable);
    } else {
        dbgItemProduto->setEnabled(true);
    }
}

// ---- the header panel and the issue data

void TfrmLancNFEntrada::panEmisDataExit() {
    // The checks apply only to a supplier-origin invoice being edited whose TipoOper(0) is not
    // "S".
    if (!HeaderEditing())
        return;
    const entry_edit::InvoiceView v(records_);
    if (v.header("IDORIGDESTNF") != u"F" || TipoOper(0) == u"S")
        return;
    // A supplier whose invoices must come from their NF-e file cannot have one typed.
    if (TipoOper(13) == u"S" && TrimmedText(cdsParamForne, "IDOBRIMPXMLNF") == u"S" &&
        !boNFImpNFe && boInsert && QApplication::activeModalWidget() == nullptr)
        RefuseField(dbeNumero, msg2("Blq_NFe_ForXML"));
    // An AF or NF-e import builds its body once the emission data are known. Leaving the panel for
    // the item grid has already started a blank first item there: it is not an item yet.
    auto& items = records_.cdsItemProduto;
    // For example, a single row in insert with an empty CDARVPROD counts as blank. GetNFE then
    // runs as if there were no items, unless the invoice is marked as typed by hand.
    const bool blankFirst = items.Active() && items.State() == nfe::data::dsInsert &&
                            items.RecordCount() <= 1 && TrimmedText(items, "CDARVPROD").isEmpty();
    // An invoice whose NF-e the server holds is built from the document, imported or typed.
    if (items.Active() && (items.IsEmpty() || blankFirst) && !nfeWork.boLancManual)
        GetNFE();
}

void TfrmLancNFEntrada::panExit() {
    const entry_edit::InvoiceView v(records_);
    // When the header is not being edited, the parameters and the operation type are reloaded for
    // this branch and the boxes are repainted. Types 9, 10, 12 and 13 pass false for both series
    // and number, and type 8 passes false for the number only.
    if (!HeaderEditing()) {
        GetParamDFE(branchCode());
        ReopenTipoOperac(currentOperType);
        const int type = currentOperType.toInt();
        const bool bothTyped = oneOf(type, {9, 10, 12, 13});
        entry_edit::PaintBox(dbeSerie, !bothTyped);
        entry_edit::PaintBox(dbeNumero, !bothTyped && type != 8);
        return;
    }
    // The inventory is checked unless IDCTRLESTQ or TipoOper(5) is "N".
    if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N")
        host::ValidaInventario(connections_.netEstoque, branchCode(), dtDataProc);
    Vd_BloqueiaNfCMP();
    // The company and the operation type are chosen when the invoice is started.
    const bool inserting = records_.cdsNotaFiscal.State() == dsInsert;
    dbeCdEmpresa->setEnabled(inserting);
    dbeCdTipoOper->setEnabled(inserting);
    // When the parameter demands a warehouse, none is set and CriaAlmoLocal fails, the invoice is
    // cancelled and nothing further runs.
    if (v.param("IDUTILALLONF") == u"S" && v.header("CDALMOXARIFE").isEmpty() &&
        !Cli_dfe99800::CriaAlmoLocal()) {
        Cancela();
        return;
    }
    // On the supplier page, with an id already typed and TipoOper(6) not "S", the supplier exit
    // logic runs again, so leaving the panel applies it without passing through the box.
    if (TipoOper(6) != u"S" && nbkDestino->currentIndex() == 1 &&
        !dbeNrInsJurNF->text().trimmed().isEmpty())
        dbeNrInsJurNFExit();
    // The key notebook shows page 1 when TipoOper(7) is "S" and page 0 otherwise.
    ntbChave->setCurrentIndex(TipoOper(7) == u"S" ? 1 : 0);
}

bool TfrmLancNFEntrada::DevolucaoOrigem() const {
    // True only when TipoOper(0) is "S" and either the exit-number box holds text or TipoOper(1)
    // is "S".
    if (TipoOper(0) != u"S")
        return false;
    return !dbeNumeroSaida->text().trimmed().isEmpty() || TipoOper(1) == u"S";
}
