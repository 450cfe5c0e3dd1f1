// The checks of the invoice header's own fields: company, receiving branch, operation type,
// dates, series, number, fiscal model, total, access key, remittance and carrier. Each looks the
// typed value up, fills what depends on it and refuses with the catalogue's text on the field.

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "entry/validation/header_rules.h"
#include "messages/tmessages.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/business/release.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/text_utils.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

using namespace Cli_dfe99000;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::dsInsert;
using nfe::data::TClientDataSet;

namespace {

// Reads a numeric parameter from the current row of params. No current row, a missing field or a
// null value all give 0, so an unset limit reaches the rules as zero days or zero width. The value
// is cut toward zero, so 30.7 becomes 30.
int paramNumber(const TClientDataSet& params, const char* field) {
    if (!records::HasCurrentRow(params))
        return 0;
    const auto* f = params.FindField(QString::fromLatin1(field));
    return f && !f->IsNull() ? int(f->AsFloat()) : 0;
}

// Gives an invalid QDate when there is no current row or the field is missing or null; callers
// test this with isValid(). Only the date part of the stored date-time is kept.
QDate dateOf(const TClientDataSet& ds, const char* field) {
    if (!records::HasCurrentRow(ds))
        return {};
    const auto* f = ds.FindField(QString::fromLatin1(field));
    return f && !f->IsNull() ? f->AsDateTime().date() : QDate();
}

// Writes a value into a record the screen is typing; a record in browse is left alone.
void SetIfEditing(TClientDataSet& ds, const char* field, const QVariant& value) {
    // Does nothing when the dataset is closed, in browse, or lacks the field, so callers can write
    // into either record without checking its state first.
    if (ds.Active() && ds.Editing() && ds.FindField(QString::fromLatin1(field)))
        ds.SetFieldValue(QString::fromLatin1(field), value);
}

// No other window of the program is in front of the entry screen (an import or a picker).
bool ScreenInFront() {
    // Any application-modal widget counts, including one this screen opened itself.
    return QApplication::activeModalWidget() == nullptr;
}

} // namespace

// ---- common

bool TfrmLancNFEntrada::HeaderEditing() const {
    // The gate most checks open with: outside insert or edit of the header they do nothing, so
    // leaving a field while browsing runs no lookups.
    return records_.cdsNotaFiscal.Active() && records_.cdsNotaFiscal.Editing();
}

// Switches to the form tab first, so the focus can land on a control that is visible.
void TfrmLancNFEntrada::RefuseField(QWidget* control, const QString& text) {
    if (pgcPadrao->currentWidget() != tshFormulario)
        pgcPadrao->setCurrentWidget(tshFormulario);
    // The field is focused and remembered only when it can take the focus; a disabled control is
    // neither focused nor recorded.
    if (control && control->isEnabled()) {
        control->setFocus(Qt::OtherFocusReason);
        refusedField_ = control;
    }
    host::MensErro(text);
    // Always throws after the message, so no code after a RefuseField call runs, and every check
    // below relies on this to stop at the first refusal.
    throw host::EAbort();
}

// ---- company and receiving branch

void TfrmLancNFEntrada::Vd_Empresa(bool required) {
    // Works from the editor's text, not the record, so the check sees exactly what the clerk
    // typed.
    const QString typed = dbeCdEmpresa->text().trimmed();
    if (typed.isEmpty()) {
        if (required)
            RefuseField(dbeCdEmpresa, msg("Empr_Inf"));
        return;
    }
    // A required check on a field that does not have the focus stops here without a lookup. When
    // closing with company "1" typed and the focus elsewhere, only the empty test applies.
    if (required && !dbeCdEmpresa->hasFocus())
        return;
    const QString company = host::Ajusta(typed, 2);
    // The company is written into the romaneio before the lookup, so a code refused on the next
    // lines is already stored there while that record is editing.
    SetIfEditing(records_.cdsRomaneioNF, "CDEMPRESA", company);
    TEntryLookups::Reopen(lookups.qryEmpresa, {{QStringLiteral("P_EMPRESA"), company},
                                               {QStringLiteral("P_TODOS"), QString()}});
    if (lookups.qryEmpresa.IsEmpty())
        RefuseField(dbeCdEmpresa, msg("Empr_Cad"));
    // The company must receive at this branch, under the registration chosen, if any.
    TEntryLookups::Reopen(lookups.qryValidEmpr,
                          {{QStringLiteral("P_CDEMPRESA"), company},
                           {QStringLiteral("P_CDFILIAL"), branchCode()},
                           {QStringLiteral("P_CDINSCESTA"), stInscEsta},
                           {QStringLiteral("P_TCDINSCESTA"),
                            stInscEsta.isEmpty() ? QStringLiteral("T") : QString()}});
    auto& valid = lookups.qryValidEmpr;
    if (valid.IsEmpty())
        RefuseField(dbeCdEmpresa, msg("Empr_Rel"));
    // Registration fields come from the first matching row; a narrower result depends on
    // stInscEsta having been set before the reopen.
    valid.First();
    const QString name = lookups.qryEmpresa.FieldByName(QStringLiteral("NMRAZSOCEMPR")).AsString();
    SetIfEditing(records_.cdsRomaneioNF, "NMRAZSOCEMPR", name);
    // The name is shown even when neither record is editing, because setText does not depend on
    // the record's state.
    dbeNmEmpresa->setText(name);
    auto& header = records_.cdsNotaFiscal;
    SetIfEditing(header, "CDEMPRESA", company);
    SetIfEditing(header, "CDINSCESTA", valid.FieldByName(QStringLiteral("CDINSCESTA")).AsString());
    SetIfEditing(header, "CDINSCMUNI", valid.FieldByName(QStringLiteral("CDINSCMUNI")).AsString());
}

void TfrmLancNFEntrada::Vd_Filial(bool required) {
    const QString typed = medCdFilial->text().trimmed();
    // Unlike RefuseField, this refusal neither switches tabs nor records the refused field.
    const auto refuse = [this](const QString& text) {
        if (medCdFilial->isEnabled())
            medCdFilial->setFocus(Qt::OtherFocusReason);
        host::MensErro(text);
        throw host::EAbort();
    };
    // The processing date follows the branch typed, whatever the checks find.
    const auto processingDate = qScopeGuard([this] {
        // The guard runs on every way out, including the throw from refuse, and reads the field
        // after the padded code is written back at 360.
        dtDataProc = QDateTime(host::DataProc(medCdFilial->text().trimmed()), QTime(0, 0));
    });
    if (typed.isEmpty()) {
        if (required)
            refuse(msg("Filial_Inf"));
        return;
    }
    if (required && !medCdFilial->hasFocus())
        return;
    stTodos = QStringLiteral("N");
    const QString branch = host::Ajusta(typed, 4);
    medCdFilial->setText(branch);
    TEntryLookups::Reopen(lookups.qryFiliRece, {{QStringLiteral("P_CDFILIAL"), branch}});
    if (lookups.qryFiliRece.IsEmpty())
        refuse(msg("Filial_Cad"));
    edtNmFilial->setText(lookups.qryFiliRece.FieldByName(QStringLiteral("NMFILIAL")).AsString());
    // Invoices typed off-line must be brought in before any is typed here.
    TEntryLookups::Reopen(lookups.qryFiliOffLine, {});
    // Off-line branches exist only when the first row has a non-empty CDFILIAL. Only then is this
    // branch checked for pending off-line invoices, and any such row refuses the branch.
    const bool offLineBranches =
        !lookups.qryFiliOffLine.IsEmpty() &&
        !lookups.qryFiliOffLine.FieldByName(QStringLiteral("CDFILIAL")).AsString().isEmpty();
    if (offLineBranches) {
        TEntryLookups::Reopen(lookups.qryNFOffLine, {{QStringLiteral("P_CDFILIAL"), branch}});
        if (!lookups.qryNFOffLine.IsEmpty() &&
            !lookups.qryNFOffLine.FieldByName(QStringLiteral("CDFILIAL")).AsString().isEmpty())
            refuse(msg("OpBloq_NFOff", "msgPadrao2"));
    }
}

// Refuses a branch whose IDCNTRRESC is "S". An empty field or a branch that is not found passes
// here unchecked.
void TfrmLancNFEntrada::Vd_FiliInat() {
    const QString branch = medCdFilial->text().trimmed();
    if (branch.isEmpty())
        return;
    // The reopen leaves qryFiliRece on this branch's row for later readers.
    TEntryLookups::Reopen(lookups.qryFiliRece,
                          {{QStringLiteral("P_CDFILIAL"), host::Ajusta(branch, 4)}});
    if (!lookups.qryFiliRece.IsEmpty() &&
        lookups.qryFiliRece.FieldByName(QStringLiteral("IDCNTRRESC")).AsString() == u"S") {
        if (medCdFilial->isEnabled())
            medCdFilial->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg("Filial_Inat"));
        throw host::EAbort();
    }
}

// ---- operation type

void TfrmLancNFEntrada::Vd_TpOper() {
    const QString typed = dbeCdTipoOper->text().trimmed();
    // There is no required flag: an empty operation type is always refused.
    if (typed.isEmpty())
        RefuseField(dbeCdTipoOper, msg("Oper_Inf"));
    const QString code = host::Ajusta(typed, 2);
    SetIfEditing(records_.cdsNotaFiscal, "CDTIPOOPER", code);
    // The typed code is kept before the lookup, and Vd_BloqueiaNfCMP reads it from here.
    currentOperType = code;
    ReopenTipoOperac(stTodos == u"T" ? QString() : code);
    auto& types = lookups.qryTipoOperac;
    // While a search lists every type the row of the code typed is the one that counts.
    bool found = false;
    // The loop's Next() runs once more after the match is set, so the cursor ends past the
    // matching row; the lines below move it back onto that row.
    for (types.First(); !types.Eof() && !found; types.Next())
        found = types.FieldByName(QStringLiteral("CDTIPOOPER")).AsString() == code;
    if (!found)
        RefuseField(dbeCdTipoOper, msg("Oper_Cad"));
    if (stTodos == u"T") {
        // This loop ends because found has already proved the code is among the rows.
        for (types.First(); types.FieldByName(QStringLiteral("CDTIPOOPER")).AsString() != code;)
            types.Next();
    } else {
        // A filtered query holds only the typed code, so its first row is the type.
        types.First();
    }
    const auto type = [&types](const char* field) {
        return types.FieldByName(QString::fromLatin1(field)).AsString();
    };
    SetIfEditing(records_.cdsRomaneioNF, "NMTIPOOPER", type("NMTIPOOPER"));
    const QString kind = type("IDORIGDESTOP").trimmed();
    auto& header = records_.cdsNotaFiscal;
    // An empty origin in the type is stored as "F".
    SetIfEditing(header, "IDORIGDESTNF", kind.isEmpty() ? QStringLiteral("F") : kind);
    SetIfEditing(header, "IDGERAVENC", type("IDGERAVENC"));
    SetIfEditing(header, "IDUTILVENC", type("IDUTILVENC"));

    // Runs after currentOperType is set and while qryTipoOperac sits on the typed type's row,
    // which is where it reads IDEXIGEAF.
    Vd_BloqueiaNfCMP();

    // A type sold to an unregistered consumer takes its default supplier as the counterpart.
    if (HeaderEditing() && type("IDINFCPFCNPJNF") == u"S" && !boIncluiFiltro) {
        TEntryLookups::Reopen(lookups.qryFornePadr,
                              {{QStringLiteral("P_CDFORNECED"), type("CDFORNECEDPADR")}});
        if (!lookups.qryFornePadr.IsEmpty()) {
            header.SetFieldValue(
                QStringLiteral("NRINSJURNF"),
                lookups.qryFornePadr.FieldByName(QStringLiteral("NRINSJURFORN")).AsString());
            // Calls the counterpart's exit directly, so the default supplier is checked and filled
            // as if the clerk had typed it and left the field.
            dbeNrInsJurNFExit();
        }
    }
}

void TfrmLancNFEntrada::Vd_BloqueiaNfCMP() {
    // Imports from an AF skip every blocking rule below.
    if (boImportaAF)
        return;
    const QString branch = branchCode();
    // Loads the branch parameters only when they are not open yet; parameters already open are
    // reused as they are.
    if (!records_.cdsParamDFE.Active())
        GetParamDFE(branch);
    TEntryLookups::Reopen(lookups.qryParamCMPProd1, {{QStringLiteral("P_CDFILIAL"), branch}});
    // Without a product released from the AF the branch does not take invoices without one.
    const bool releasesWithoutAF = !lookups.qryParamCMPProd1.IsEmpty();
    const entry_edit::InvoiceView v(records_);
    const QString type = currentOperType;
    const auto& types = lookups.qryTipoOperac;
    const bool typeDemandsAF = types.Active() && !types.IsEmpty() &&
                               types.FieldByName(QStringLiteral("IDEXIGEAF")).AsString() == u"S";
    // With IDUTBLOQOPAF set, any type other than "01" is judged only by its own IDEXIGEAF mark,
    // and the return skips the CMP rules. Type "01" falls through to those rules.
    if (v.param("IDUTBLOQOPAF") == u"S" && type != u"01") {
        if (typeDemandsAF && ScreenInFront() && !releasesWithoutAF)
            RefuseField(dbeCdTipoOper, msg("Blq_NF_TOPER"));
        return;
    }
    if (v.param("IDBLOQCMPSAFFIL") == u"S")
        return; // the supplier's own rule applies instead
    // DSPARFILFIS is read by its second character; for example "NS" gives 'S', and the branch
    // blocks.
    const bool branchBlocks =
        v.param("IDBLOQCMPSAF") == u"S" || v.param("DSPARFILFIS").mid(1, 1) == u"S";
    // Checks are skipped while a modal window is in front, and a branch with a product released
    // from the AF is never blocked.
    if (branchBlocks && ScreenInFront() && !releasesWithoutAF && type == u"01")
        RefuseField(dbeCdTipoOper, msg("Blq_NF_CMP"));
}

void TfrmLancNFEntrada::TipoOrigem() {
    // The value of TipoOper(3) is split by entry_rules into the two lists the screen keeps.
    const auto lists = entry_rules::splitOriginOperations(TipoOper(3));
    stListaOrigEntr = lists.entries;
    stListaOrigSaid = lists.exits;
}

// ---- dates

void TfrmLancNFEntrada::Vd_DataEmiss(bool required) {
    if (!HeaderEditing())
        return;
    const auto& header = records_.cdsNotaFiscal;
    const QDate issue = dateOf(header, "DTEMISSAO");
    if (!issue.isValid()) {
        if (required)
            RefuseField(dbdDtEmissao, msg("DtEmis_Inf"));
        return;
    }
    // A disabled date still passes the required test above but skips the day limits.
    if (!dbdDtEmissao->isEnabled())
        return;
    const auto& params = records_.cdsParamDFE;
    // Limits missing from the parameters reach the verdict as 0 through paramNumber; boAvisDtEmis
    // carries an earlier accepted warning into the verdict.
    switch (entry_rules::issueDateVerdict(issue, dateOf(header, "DTENTRSAID"),
                                          paramNumber(params, "NRDIASBLOQDTEMI"),
                                          paramNumber(params, "NRDIASAVISDTEMI"), boAvisDtEmis)) {
    case entry_rules::IssueDateVerdict::Blocked:
        // RefuseField throws, so a Blocked verdict never goes on into the warning.
        RefuseField(dbdDtEmissao, msg("DtEmis_Bloq"));
    case entry_rules::IssueDateVerdict::Warn:
        // A result of 11 only sends the focus back to the date. Any other result sets
        // boAvisDtEmis, which is passed to the next verdict.
        if (host::MsgAlertEx(msg("DtEmis_Avis"), 3, {msg("Sim"), msg("Nao")}, 2, 0, 0) == 11)
            dbdDtEmissao->setFocus(Qt::OtherFocusReason);
        else
            boAvisDtEmis = true;
        break;
    case entry_rules::IssueDateVerdict::Ok:
        break;
    }
}

void TfrmLancNFEntrada::Vd_DataEntr(bool required, bool fetchParameters) {
    auto& params = records_.cdsParamDFE;
    const QString branch = branchCode();
    const auto refreshParameters = [&] {
        params.Close();
        GetParamDFE(branch);
    };
    QDate processing;
    // The parameters are reloaded before the editing test, so a call with fetchParameters reloads
    // them even when the header is not editing.
    if (fetchParameters) {
        refreshParameters();
        processing = dateOf(params, "DTPROCESSA");
    } else {
        // Without a reload, the processing date is taken for the processing branch when ModuFili
        // holds, and otherwise for this branch.
        processing = host::DataProc(host::ModuFili() ? host::FiliProc() : branch);
    }
    if (!HeaderEditing())
        return;
    auto& header = records_.cdsNotaFiscal;
    const QDate entry = dateOf(header, "DTENTRSAID");
    // A missing date that is not required skips the window, but the processing date below is still
    // written.
    if (!entry.isValid() && required)
        RefuseField(dbdEntrSaid, msg("DtEntr_Inf"));
    // A required check on a disabled date skips the window; a check that is not required always
    // applies it.
    if (entry.isValid() && (!required || dbdEntrSaid->isEnabled())) {
        // The parameters are reloaded here when 514 did not, so the window always reads freshly
        // loaded values.
        if (!fetchParameters)
            refreshParameters();
        const entry_edit::InvoiceView v(records_);
        entry_rules::EntryWindow window;
        // Each rule has a general value and a branch value, the latter read from the fields ending
        // in FIL.
        window.laterAllowed = v.param("IDLANCDTMAI");
        window.laterAllowedBranch = v.param("IDLANCDTMAIFIL");
        window.earlierAllowed = v.param("IDLANCDTMEN");
        window.earlierAllowedBranch = v.param("IDLANCDTMENFIL");
        window.daysBefore = paramNumber(params, "NRDIASENTR");
        window.daysBeforeBranch = paramNumber(params, "NRDIASENTRFIL");
        window.daysAfter = paramNumber(params, "NRDIASENTRPD");
        window.daysAfterBranch = paramNumber(params, "NRDIASENTRPDFIL");
        entry_rules::EntryDateCase c;
        c.entry = entry;
        c.processing = processing;
        c.launched = dateOf(header, "DTLANCAMENNF");
        c.issue = dateOf(header, "DTEMISSAO");
        c.changing = header.State() != dsInsert;
        c.released = boAltLiberacao;
        // entryDateProblem gives a message key, or null when the date is accepted.
        if (const char* key = entry_rules::entryDateProblem(c, window))
            RefuseField(dbdEntrSaid, msg(key));
    }
    // The release check runs for every valid entry date, including when the window was skipped; it
    // may set supervisorGrant through the pointer.
    if (entry.isValid())
        host::Confirma_Liberacao(connections_.netEstoque, connections_.netAutoriza, branch,
                                 boAltLiberacao, entry, launchForRelease(), &supervisorGrant);
    // The launch date is replaced with the processing date at midnight whenever that date is
    // valid, even when no entry date was typed.
    if (processing.isValid())
        header.SetFieldValue(QStringLiteral("DTLANCAMENNF"), QDateTime(processing, QTime(0, 0)));
}

// ---- series, number, model and total

void TfrmLancNFEntrada::Vd_Serie() {
    if (!HeaderEditing())
        return;
    stTodos = QStringLiteral("N");
    TEntryLookups::Reopen(lookups.qrySerieEntr, {{QStringLiteral("P_CDSERIE"), QString()}});
    const entry_edit::InvoiceView v(records_);
    const QString series = dbeSerie->text().trimmed();
    if (series.isEmpty()) {
        // An empty series passes for types 9, 10, 12 and 13, when this branch is the emitting
        // branch, or for a document imported from an AF. Type 5 from another branch with no import
        // is refused.
        const int type = v.operType().toInt();
        const bool withoutSeries = type == 9 || type == 10 || type == 12 || type == 13;
        const bool importedFromAF = boAFFornBran && importedDocument;
        if (!withoutSeries && branchCode() != v.header("CDFILIEMIT") && !importedFromAF)
            RefuseField(dbeSerie, msg("Serie_Inf"));
        return;
    }
    TEntryLookups::Reopen(lookups.qryVdSerieEntr, {{QStringLiteral("P_CDSERIEENTR"), series}});
    if (lookups.qryVdSerieEntr.IsEmpty())
        RefuseField(dbeSerie, msg("Serie_Cad"));
}

void TfrmLancNFEntrada::Vd_Numero() {
    if (!HeaderEditing())
        return;
    auto& header = records_.cdsNotaFiscal;
    const entry_edit::InvoiceView v(records_);
    const QString number = dbeNumero->text().trimmed();
    // The raw text is stored first, so the header holds it even when the number is then refused.
    header.SetFieldValue(QStringLiteral("NRNOTAFISC"), number);
    const int width = paramNumber(records_.cdsParamDFE, "NRTAMNUMNFUT");
    if (entry_rules::invoiceNumberInvalid(number, width))
        RefuseField(dbeNumero, u'"' + number + u'"' + msg("Num_Inv"));
    if (!number.isEmpty()) {
        // A number from an XML-generated invoice is kept as typed; any other is adjusted to the
        // width parameter, which is 0 when unset.
        if (v.header("IDNFGERADAVIAXML") != u"S")
            header.SetFieldValue(QStringLiteral("NRNOTAFISC"), host::Ajusta(number, width));
    } else {
        const int type = v.operType().toInt();
        // Type 8 may omit the number here, in addition to the types that may omit the series.
        const bool withoutNumber = type == 8 || type == 9 || type == 10 || type == 12 || type == 13;
        if (!withoutNumber && !v.operTypeIssuesNumber(lookups) &&
            branchCode() != v.header("CDFILIEMIT"))
            RefuseField(dbeNumero, msg("Nume_Inf"));
    }
    // Only a new record with no model gets the default model, after the number is settled.
    if (header.State() == dsInsert && dbeModDocFis->text().trimmed().isEmpty())
        ModeloPadrao();
}

void TfrmLancNFEntrada::Vd_ModDocFisc(bool required) {
    if (!HeaderEditing())
        return;
    const QString typed = dbeModDocFis->text().trimmed();
    if (typed.isEmpty()) {
        if (required)
            RefuseField(dbeModDocFis, msg("DocFisc_Inf"));
        return;
    }
    if (required && !dbeModDocFis->hasFocus())
        return;
    auto& header = records_.cdsNotaFiscal;
    const QString model = host::Ajusta(typed, 2);
    header.SetFieldValue(QStringLiteral("CDMODDOCFISC"), model);
    const entry_edit::InvoiceView v(records_);
    // The key counts as required when either the supplier's parameter or the general parameter
    // says "S".
    const bool keyRequired =
        TrimmedText(cdsParamForne, "IDOBRCHAVACESFO") == u"S" || v.param("IDOBRCHAVACES") == u"S";
    const bool electronic = keyRequired && TipoOper(13) == u"S";
    namespace nf = nfe::contract::nf;
    // An electronic model is looked up with GetModFiscEle and "S"; any other with GetModDocFis and
    // "T". The operation type is sent in both cases.
    frame_.load(
        connections_.netLancNFEntrada, QString(), electronic ? nf::GetModFiscEle : nf::GetModDocFis,
        {model, QString(), electronic ? QStringLiteral("S") : QStringLiteral("T"), v.operType()},
        cdsModDocFisc);
    if (cdsModDocFisc.IsEmpty())
        RefuseField(dbeModDocFis, msg("DocFisc_Cad"));
    const QString name = TrimmedText(cdsModDocFisc, "DSMODDOCFISC");
    dbeNmModDocFis->setText(name);
    header.SetFieldValue(QStringLiteral("DSMODDOCFISC"), name);
}

void TfrmLancNFEntrada::Vd_ValorNF() {
    if (!HeaderEditing())
        return;
    const auto& total = records_.cdsNotaFiscal.FieldByName(QStringLiteral("VRNOTAFISC"));
    if (total.IsNull())
        RefuseField(dbeVrNotaFisc, msg("VrNF_inf"));
    // A return may carry a negative total; nothing else may. Zero is accepted.
    if (total.AsFloat() < 0 && entry_edit::InvoiceView(records_).operType() != u"03")
        RefuseField(dbeVrNotaFisc, msg("VrNF_menor"));
}

// ---- access key

void TfrmLancNFEntrada::Vd_ChaveAcesso() {
    if (!HeaderEditing())
        return;
    const entry_edit::InvoiceView v(records_);
    const QString type = v.operType();
    const bool keyRequired =
        TrimmedText(cdsParamForne, "IDOBRCHAVACESFO") == u"S" || v.param("IDOBRCHAVACES") == u"S";
    // The model's own mark says whether it is an electronic document.
    const QString model = v.header("CDMODDOCFISC");
    // The model is reloaded only when cdsModDocFisc holds a different one, so a model just loaded
    // by Vd_ModDocFisc is reused.
    if (!model.isEmpty() && TrimmedText(cdsModDocFisc, "CDMODDOCFISC") != model)
        frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetModDocFis,
                    {model, QString(), QStringLiteral("T"), type}, cdsModDocFisc);
    const bool nfeModel = !model.isEmpty() && TrimmedText(cdsModDocFisc, "IDMODDOCNFE") == u"S";
    // The key is demanded only when all four hold: origin "F", an NF-e model, TipoOper(13) equal
    // to "S", and keyRequired.
    const bool keyDemanded =
        v.header("IDORIGDESTNF") == u"F" && nfeModel && TipoOper(13) == u"S" && keyRequired;

    // When TipoOper(7) is "S", only the service key is checked, and the supplier lookups and the
    // NF-e key checks below do not run.
    if (TipoOper(7) == u"S") {
        if (keyDemanded && v.header("CDCHAVEACESNFPS").isEmpty())
            RefuseField(dbeChavePServ, msg2("ChavePS_Inf"));
        return;
    }

    TEntryLookups::Reopen(lookups.qryFornecedor,
                          {{QStringLiteral("P_NRINSJURFORN"), v.header("NRINSJURNF")}});
    // The supplier parameters are refreshed here, before IDVERINSFORCHNFE is read at 684.
    RefreshParamForne(v.header("CDFORNECED"));

    const QString key = records::FieldText(records_.cdsNotaFiscal, "NRACESSONFE");
    const bool filled = !key.trimmed().isEmpty();
    if (filled) {
        // The local shape check runs before any server call.
        if (const char* problem = entry_rules::accessKeyShapeProblem(key))
            RefuseField(dbeChaveAcesso, msg2(problem));
        const QString invoice = v.row("CDFILIAL") + v.row("NRLANCTONF");
        // The key goes to the server with branch and launch number joined as one text; any row
        // returned refuses the key as already registered.
        frame_.load(connections_.netLancNFEntrada,
                    QStringLiteral("Verificando a chave de acesso..."),
                    nfe::contract::nf::getVdCAcesso, {key, invoice}, cdsVdCAcesso);
        if (!cdsVdCAcesso.IsEmpty())
            RefuseField(dbeChaveAcesso, msg2("Chave_Cad"));
        entry_rules::KeyExpectation expected;
        expected.series = v.header("CDSERIEENTR");
        expected.issue = dateOf(records_.cdsNotaFiscal, "DTEMISSAO");
        // The issuer is compared only when the supplier's parameter asks for it; otherwise
        // expected.issuerId stays as constructed.
        if (TrimmedText(cdsParamForne, "IDVERINSFORCHNFE") == u"S")
            expected.issuerId = dbeNrInsJurNF->text();
        expected.number = dbeNumero->text();
        if (const char* problem = entry_rules::accessKeyPartsProblem(key, expected))
            RefuseField(dbeChaveAcesso, msg2(problem));
    } else if (keyDemanded) {
        RefuseField(dbeChaveAcesso, msg2("Chave_Inf"));
    }

    // The recipient's manifestation is looked up only for a typed key on a new record, with the
    // call wrapped in callWithRetry.
    if (filled && records_.cdsNotaFiscal.State() == dsInsert) {
        QString status;
        frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
            status = connections_.netLancNFEntrada
                         .AppServer(nfe::contract::nf::GetManifestacao,
                                    {v.header("CDEMPRESA"), v.header("CDINSCESTA"),
                                     QStringLiteral("1"), QString(), key})
                         .toString();
        });
        // Denied or cancelled NF-e, or one the recipient declared unknown or not performed.
        const QString code = status.left(1);
        // For example, status "5..." gives code "5", block "BloqManif_Inc" and the name text
        // msg2("Manif5"), which is formatted into the message. Status "1" does not block.
        const char* block = code == u"2" || code == u"3"   ? "Bloq_Inc"
                            : code == u"5" || code == u"6" ? "BloqManif_Inc"
                                                           : nullptr;
        if (block) {
            const QString named = msg2(QStringLiteral("Manif%1").arg(code).toLatin1().constData());
            RefuseField(dbeChaveAcesso, messages::Format(msg2(block), {named}));
        }
    }
}

// ---- remittance and carrier

void TfrmLancNFEntrada::Vd_ForneNFRemessa(bool required) {
    // Both remittance checks apply only when TipoOper(15) is "S" and the header is editing.
    if (TipoOper(15) != u"S" || !HeaderEditing())
        return;
    // The tax id is normalised by Ajusta_Inscricao before the empty test, so it is that result,
    // not the raw text, that must be non-empty.
    const QString taxId = host::Ajusta_Inscricao(dbeForneNFRemessa->text());
    if (taxId.isEmpty()) {
        if (required)
            RefuseField(dbeForneNFRemessa, msg2("FORNE_NF_REMESSA_DEVE_INF"));
        return;
    }
    auto& supplier = lookups.qryVdForneNFRemessa;
    TEntryLookups::Reopen(supplier, {{QStringLiteral("P_NRINSJURFORN"), taxId}});
    if (supplier.IsEmpty())
        RefuseField(dbeForneNFRemessa, msg2("FORNE_NF_REMESSA_NAO_CAD"));
    auto& header = records_.cdsNotaFiscal;
    // A found supplier fills the three remittance fields of the header from its row.
    header.SetFieldValue(QStringLiteral("CDFORNECEDREME"),
                         supplier.FieldByName(QStringLiteral("CDFORNECED")).AsString());
    header.SetFieldValue(QStringLiteral("IDTPIJURFORREME"),
                         supplier.FieldByName(QStringLiteral("IDTPIJURFORN")).AsString());
    header.SetFieldValue(QStringLiteral("NRINSJURFORREME"),
                         supplier.FieldByName(QStringLiteral("NRINSJURFORN")).AsString());
}

void TfrmLancNFEntrada::Vd_NumeroNFRemessa(bool required) {
    if (TipoOper(15) != u"S" || !HeaderEditing())
        return;
    const QString number = dbeNumNFRemessa->text().trimmed();
    if (number.isEmpty()) {
        if (required)
            RefuseField(dbeNumNFRemessa, msg2("NUM_NF_REMESSA_DEVE_INF"));
        return;
    }
    // The number is stored trimmed, without any width adjustment.
    records_.cdsNotaFiscal.SetFieldValue(QStringLiteral("NRNFREMESSA"), number);
}

// This check runs without the editing test, and an empty carrier is accepted.
void TfrmLancNFEntrada::vd_Transpor() {
    const QString carrier = TrimmedText(records_.cdsNotaFiscal, "NRINSJURTRAN");
    if (carrier.isEmpty())
        return;
    TEntryLookups::Reopen(lookups.qryPesqTransp, {{QStringLiteral("P_NRINSJURTRAN"), carrier},
                                                  {QStringLiteral("P_TODOS"), QString()}});
    if (lookups.qryPesqTransp.IsEmpty())
        RefuseField(dbeNrInsJurTran, msg2("transpInv"));
    // RefreshCarrier is reached only for a carrier that was found.
    RefreshCarrier();
}

// ---- before closing

void TfrmLancNFEntrada::ValidaCampos() {
    const entry_edit::InvoiceView v(records_);
    const auto& types = lookups.qryTipoOperac;
    const bool needsTaxId = types.Active() && !types.IsEmpty() &&
                            types.FieldByName(QStringLiteral("IDINFCPFCNPJNF")).AsString() == u"S";
    // When the operation type needs a CPF/CNPJ and none is stored, the prompt is opened on the
    // form tab; the field is refused only if it is still empty afterwards.
    if (needsTaxId && v.header("NRCPFCNPJNF").isEmpty()) {
        pgcPadrao->setCurrentWidget(tshFormulario);
        Cli_dfe99010::CpfCnpj(QStringLiteral("NRCPFCNPJNF"), dbeNrInsJurNF,
                              types.FieldByName(QStringLiteral("DSOPERNFAVISTA")).AsString(),
                              v.header("NRCPFCNPJNF"));
        if (v.header("NRCPFCNPJNF").isEmpty())
            RefuseField(dbeNrInsJurNF, msg("CPFCNPJ_Inf"));
    }
    const int type = v.operType().toInt();
    // The origin is read from the current row while the emitting branch is read from the header.
    const bool fromOtherBranch =
        v.row("IDORIGDESTNF") == u"L" && v.header("CDFILIEMIT") != branchCode();
    // Here a series is demanded for type 13, which Vd_Serie lets go without one.
    if (v.header("CDSERIEENTR").isEmpty() && fromOtherBranch && type != 9 && type != 10 &&
        type != 12)
        RefuseField(dbeSerie, msg("Serie_Inf"));
    if (dbeCdInscEsta->text().trimmed().isEmpty())
        RefuseField(dbeCdInscEsta, msg("Insc_Inf"));
    // The model is required except for types 9 and 10.
    Vd_ModDocFisc(type != 9 && type != 10);
    // Runs the number's exit, which re-checks it and may set the default model.
    dbeNumeroExit();
}

void TfrmLancNFEntrada::CheckHeaderForClosing() {
    // Company and type are re-checked only while the type editor is enabled.
    if (dbeCdTipoOper->isEnabled()) {
        Vd_Empresa(true);
        Vd_TpOper();
    }
    // The counterpart is checked by the destination page: 0 checks the client, 2 the emitting
    // branch, and any other the supplier as required.
    switch (nbkDestino->currentIndex()) {
    case 0:
        Vd_Cliente();
        break;
    case 2:
        Vd_FiliEmit();
        break;
    default:
        Vd_Fornecedor(true);
    }
    Vd_Serie();
    Vd_Numero();
    Vd_DataEmiss(true);
    // fetchParameters is set, so the branch parameters are reloaded before the date window is
    // applied.
    Vd_DataEntr(true, true);
    Vd_ValorNF();
    // The counterpart group's exit also runs at closing, after the single fields are checked.
    grbFornecedorExit();
    ValidaCampos();
}
