// The replication screen's model, the loading of its lines and the replication itself.

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/entry_access.h"
#include "entry/lanc_nf_entrada.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/host/business/stock.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "platform/host/text_utils.h"
#include "platform/rpc/check_result.h"
#include "screens/replic_doc/replic_doc.h"
#include "screens/replic_doc/replic_doc_support.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

using nfe::data::TClientDataSet;
using replic_doc::text;

namespace replic_doc {

// Texts come from the message catalog of TfrmReplicDoc, group msgPadrao, by key. They also title
// the search windows and turn the server's month code into text.
QString msg(const char* key) {
    return messages::catalog(QStringLiteral("TfrmReplicDoc"), QStringLiteral("msgPadrao"))
        .Msg(QString::fromLatin1(key));
}

} // namespace replic_doc

using replic_doc::msg;

namespace {

// The entry screen's list record and datasets the replication sends from.
QString entryText(const char* dataset, const char* field) {
    // Empty when no entry screen is open, or when the dataset is closed or empty. Any dataset name
    // other than the two checked reads cdsParamDFE.
    TfrmLancNFEntrada* entry = entry_access::screen();
    if (!entry)
        return {};
    auto& r = entry->Records();
    const TClientDataSet& ds =
        QLatin1String(dataset) == QLatin1String("cdsRomaneioNF")   ? r.cdsRomaneioNF
        : QLatin1String(dataset) == QLatin1String("cdsNotaFiscal") ? r.cdsNotaFiscal
                                                                   : r.cdsParamDFE;
    return ds.Active() && !ds.IsEmpty() ? text(ds, field) : QString();
}

} // namespace

void TfrmReplicDoc::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    // The base show runs first, then FormShow inside host::guard.
    host::guard([this] { FormShow(); });
}

void TfrmReplicDoc::done(int result) {
    // A line being typed is kept, unless the clerk is on the code (which reloads the lines).
    if (cdsTrabReplicDoc.Editing() && !medCodigo->hasFocus() &&
        !host::guard([this] { cdsTrabReplicDoc.Post(); }))
        return;
    // Read by the caller after the screen closes. FormShow also restores the code from stCodigo on
    // the next show.
    Cli_dfe99400::stCodigo = medCodigo->text().trimmed();
    Cli_dfe99400::boCancelado = result != QDialog::Accepted;
    host::TfrmRotiGeral::done(result);
}

void TfrmReplicDoc::LoadLines() {
    // Fetches the lines of branch stFilial for the invoice stFiliLanc/stLancamento. The flag keeps
    // FormShow and Vd_Codigo from fetching again until FechaLinhas clears it.
    frame_.load(
        netLancNFEntrada_, msg("CarReplicDoc"), nfe::contract::nf::GetTrabReplicDoc,
        {host::Ref(Cli_dfe99400::stFilial), host::Ref(Cli_dfe99400::stFiliLanc),
         host::Ref(Cli_dfe99400::stLancamento)},
        [this](const nfe::data::DataPacket& p) { cdsTrabReplicDoc.SetData(p); }, this);
    linesLoaded_ = true;
}

void TfrmReplicDoc::CompleteLines() {
    // The filter is applied for the current code, then switched off so lines outside it are
    // stamped too. Only lines with no launch yet get stFiliLanc and stLancamento; stamped lines
    // keep theirs. completing_ skips the line checks.
    cdsTrabReplicDoc.Refilter();
    cdsTrabReplicDoc.SetFiltered(false);
    completing_ = true;
    for (cdsTrabReplicDoc.First(); !cdsTrabReplicDoc.Eof(); cdsTrabReplicDoc.Next())
        if (text(cdsTrabReplicDoc, "NRLANCTONFTRD").isEmpty()) {
            cdsTrabReplicDoc.Edit();
            cdsTrabReplicDoc.SetFieldValue(QStringLiteral("CDFILIALTRD"), Cli_dfe99400::stFiliLanc);
            cdsTrabReplicDoc.SetFieldValue(QStringLiteral("NRLANCTONFTRD"),
                                           Cli_dfe99400::stLancamento);
            cdsTrabReplicDoc.Post();
        }
    completing_ = false;
    cdsTrabReplicDoc.SetFiltered(true);
    cdsTrabReplicDoc.First();
}

void TfrmReplicDoc::LoadModel(const QString& code) {
    cdsReplicDoc.Close();
    // Lists models for branch stFilial and the packing list's operation type. An empty code lists
    // them all.
    frame_.load(
        netLancNFEntrada_, msg("ValidReplic"), nfe::contract::nf::GetReplicDoc,
        {host::Ref(Cli_dfe99400::stFilial), entryText("cdsRomaneioNF", "CDTIPOOPER"), code,
         QStringLiteral("N")},
        [this](const nfe::data::DataPacket& p) { cdsReplicDoc.SetData(p); }, this);
}

void TfrmReplicDoc::SetEditable(bool editable) {
    // All seven controls switch together. FormShow re-enables Confirm alone when viewing a
    // deletion.
    for (QWidget* w :
         std::initializer_list<QWidget*>{medCodigo, btpReplicDoc, medCDFilial, btpFilial,
                                         dbgTrabReplicDoc, sbtConfirmar, sbtCancel})
        w->setEnabled(editable);
}

void TfrmReplicDoc::FormShow() {
    // Lines are loaded before the saved code is restored and completed. setText leaves isModified
    // false, so the editingFinished handler does not run Vd_Codigo again.
    medCodigo->setFocus(Qt::OtherFocusReason);
    if (!linesLoaded_)
        LoadLines();
    medCodigo->setText(Cli_dfe99400::stCodigo);
    CompleteLines();
    dtsTrabReplicDoc->SetEnabled(true);
    if (!Cli_dfe99400::stCodigo.isEmpty())
        dbgTrabReplicDoc->setFocus(Qt::OtherFocusReason);
    cdsVerifReplic.Close();
    // Reads any replication already stored for this invoice; it decides below whether the screen
    // may be edited.
    frame_.load(
        netLancNFEntrada_, QString(), nfe::contract::nf::GetVerifReplic,
        {Cli_dfe99400::stFiliLanc, Cli_dfe99400::stLancamento},
        [this](const nfe::data::DataPacket& p) { cdsVerifReplic.SetData(p); }, this);
    // When deleting, everything is read-only except Confirm, which sbtConfirmaClick answers by
    // simply closing.
    if (Cli_dfe99400::boExclusao) {
        SetEditable(false);
        sbtConfirmar->setEnabled(true);
        return;
    }
    if (cdsVerifReplic.IsEmpty()) {
        SetEditable(true);
        return;
    }
    // An automatic model's replication is the model's: it is shown, not changed.
    LoadModel(text(cdsVerifReplic, "NRREPLICDOC"));
    // The screen stays editable unless the stored replication's model is automatic (IDREPLAUTONF
    // "S").
    SetEditable(!(cdsReplicDoc.Active() && !cdsReplicDoc.IsEmpty() &&
                  text(cdsReplicDoc, "IDREPLAUTONF") == u"S"));
}

void TfrmReplicDoc::medCodigoExit() {
    Vd_Codigo();
}

void TfrmReplicDoc::Vd_Codigo() {
    edtNmReplicDoc->clear();
    const QString typed = medCodigo->text().trimmed();
    if (!typed.isEmpty()) {
        // Padded to four, e.g. "7" becomes "0007". The loaded models are searched first, by
        // branch, operation type and code. The server is asked only when the code is not already
        // in cdsReplicDoc.
        const QString code = host::Ajusta(typed, 4);
        medCodigo->setText(code);
        const QString type = entryText("cdsRomaneioNF", "CDTIPOOPER");
        if (!cdsReplicDoc.Active() || cdsReplicDoc.IsEmpty() ||
            !cdsReplicDoc.Locate(QStringLiteral("CDFILIAL;CDTIPOOPER;NRREPLICDOC"),
                                 QVariantList{Cli_dfe99400::stFilial, type, code}))
            LoadModel(code);
        if (cdsReplicDoc.IsEmpty()) {
            medCodigo->setFocus(Qt::OtherFocusReason);
            host::MensErro(msg("Codigo_Cad"));
        }
        edtNmReplicDoc->setText(text(cdsReplicDoc, "DSREPLICDOC"));
    }
    // Lines are loaded if needed and completed even for an empty code, so the filter then shows
    // the invoice's own lines.
    if (!linesLoaded_)
        LoadLines();
    CompleteLines();
}

nfe::data::DataPacket TfrmReplicDoc::VisibleLines() {
    // Walks the dataset under its filter, so only the lines the grid shows are sent. Each row is
    // marked Unchanged and holds values in the packet's field order. The cursor returns to its
    // bookmark when that row still exists.
    nfe::data::DataPacket all = cdsTrabReplicDoc.Data();
    nfe::data::DataPacket out{all.fields, {}};
    const auto bookmark = cdsTrabReplicDoc.GetBookmark();
    for (cdsTrabReplicDoc.First(); !cdsTrabReplicDoc.Eof(); cdsTrabReplicDoc.Next()) {
        nfe::data::PacketRow row{nfe::data::RowState::Unchanged, {}, {}};
        for (const nfe::data::FieldDesc& f : all.fields)
            row.values << cdsTrabReplicDoc.FieldByName(f.name).Value();
        out.rows << row;
    }
    if (cdsTrabReplicDoc.BookmarkValid(bookmark))
        cdsTrabReplicDoc.GotoBookmark(bookmark);
    return out;
}

void TfrmReplicDoc::sbtConfirmaClick() {
    if (Cli_dfe99400::boExclusao)
        return; // the clerk saw the mirrors that go with the invoice
    if (cdsTrabReplicDoc.Editing())
        cdsTrabReplicDoc.Post();
    if (cdsTrabReplicDoc.IsEmpty())
        return; // nothing to replicate: the screen closes
    // Warehouses and locations are required now where the lines' branches keep them.
    for (cdsTrabReplicDoc.First(); !cdsTrabReplicDoc.Eof(); cdsTrabReplicDoc.Next()) {
        // Each line is re-checked with warehouse and location required, and posted with
        // completing_ set so the other checks do not rerun. A refusal throws out of the loop with
        // that line still in edit.
        cdsTrabReplicDoc.Edit();
        Vd_Almox(true);
        Vd_Local(true);
        completing_ = true;
        cdsTrabReplicDoc.Post();
        completing_ = false;
    }
    // The optional mirror branch is checked again before anything is sent.
    Vd_FilialEsp();
    // From the confirm path of an invoice being edited, the lines are only marked pending;
    // ReplicaAposFechamento sends them after the closing.
    if (Cli_dfe99400::boAposFechamento) {
        pending_ = true;
        return;
    }
    // Ends with EAbort when the screen was created hidden or the replication was not stored. It
    // returns normally only after a stored replication.
    if (!Cli_dfe99400::boShow || !GeraReplicacao(true))
        throw host::EAbort();
}

void TfrmReplicDoc::sbtCancelClick() {
    // CancelUpdates discards every change not yet merged into the lines. Clearing the code makes
    // the filter show the invoice's own lines again.
    cdsTrabReplicDoc.CancelUpdates();
    medCodigo->clear();
    edtNmReplicDoc->clear();
    cdsTrabReplicDoc.Refilter();
    medCodigo->setFocus(Qt::OtherFocusReason);
}

bool TfrmReplicDoc::ReplicaAposFechamento(const QString& launch) {
    pending_ = false;
    // Lines still stamped with the old launch move to the new one. Their IDDOCREPLIC, when set,
    // becomes stFiliLanc + launch (e.g. "0001" + "000123" gives "0001000123"), so the filter keeps
    // showing them. stLancamento keeps the new launch for the call.
    const QString was = Cli_dfe99400::stLancamento;
    Cli_dfe99400::stLancamento = launch;
    cdsTrabReplicDoc.SetFiltered(false);
    completing_ = true;
    for (cdsTrabReplicDoc.First(); !cdsTrabReplicDoc.Eof(); cdsTrabReplicDoc.Next())
        if (text(cdsTrabReplicDoc, "NRLANCTONFTRD") == was) {
            cdsTrabReplicDoc.Edit();
            cdsTrabReplicDoc.SetFieldValue(QStringLiteral("NRLANCTONFTRD"), launch);
            if (!text(cdsTrabReplicDoc, "IDDOCREPLIC").isEmpty())
                cdsTrabReplicDoc.SetFieldValue(QStringLiteral("IDDOCREPLIC"),
                                               Cli_dfe99400::stFiliLanc + launch);
            cdsTrabReplicDoc.Post();
        }
    completing_ = false;
    cdsTrabReplicDoc.SetFiltered(true);
    return GeraReplicacao(true);
}

bool TfrmReplicDoc::GeraReplicacao(bool check) {
    if (cdsTrabReplicDoc.Editing())
        cdsTrabReplicDoc.Post();
    // Reset so an earlier answer is never read as this one.
    cdsIrregEst.SetData({nfe::contract::layouts::retornoFecha(), {}});
    TfrmLancNFEntrada* entry = entry_access::screen();
    // The invoice's products are sent only when the entry screen is open with its items loaded;
    // otherwise an empty packet is sent.
    const nfe::data::DataPacket items = entry && entry->Records().cdsItemProduto.Active()
                                            ? entry->Records().cdsItemProduto.Data()
                                            : nfe::data::DataPacket{};
    const nfe::data::DataPacket lines = VisibleLines();
    QString company, series;
    // Company and series are sent only for a typed mirror branch that its lookup found.
    if (!medCDFilial->text().trimmed().isEmpty() && qryFilGerEsp.Active() &&
        !qryFilGerEsp.IsEmpty()) {
        company = text(qryFilGerEsp.DataSet(), "CDEMPRESA");
        series = text(qryFilGerEsp.DataSet(), "CDSERIE");
    }
    nfe::rpc::Value delta;
    frame_.callWithRetry(
        netLancNFEntrada_, msg("GravaReplicDoc"),
        [&] {
            // The operation type is the invoice's when set, else the packing list's. The answer
            // goes through host::CheckResultServ into cdsIrregEst.
            const nfe::rpc::Value answer = netLancNFEntrada_.AppServer(
                nfe::contract::nf::GeraReplicDoc,
                {host::Ref(delta), host::Ref(Cli_dfe99400::stFilial),
                 host::Ref(Cli_dfe99400::stFiliLanc), host::Ref(Cli_dfe99400::stLancamento),
                 int(lines.rows.size()), host::Ref(Cli_dfe99400::stFiliProc), items, lines,
                 host::Ref(Cli_dfe99400::dtInicial), host::Ref(Cli_dfe99400::dtFinal),
                 entryText("cdsNotaFiscal", "CDTIPOOPER").isEmpty()
                     ? entryText("cdsRomaneioNF", "CDTIPOOPER")
                     : entryText("cdsNotaFiscal", "CDTIPOOPER"),
                 entryText("cdsParamDFE", "IDESTONLINE"), entryText("cdsRomaneioNF", "NRLANCESTQ"),
                 check, medCDFilial->text().trimmed(), company, series});
            cdsIrregEst.SetData(host::CheckResultServ(answer));
        },
        this);
    // Merging after the call makes the sent lines the base, so a later Limpar cannot undo them.
    cdsTrabReplicDoc.MergeChangeLog();
    if (cdsIrregEst.IsEmpty()) {
        host::MessageDlg(msg("Replic_Ok"), host::MsgDlgType::Information, host::mbOK);
        return true;
    }
    cdsIrregEst.First();
    // The first answer row drives the outcome. ORC1 and ORC2 report a blocked budget for the month
    // whose text is looked up by the CDOBJETO3 code.
    const QString code = text(cdsIrregEst, "CDERRO");
    const QString month = msg(text(cdsIrregEst, "CDOBJETO3").toLatin1().constData());
    if (code == u"ORC1")
        host::MensErro(messages::Format(msg("LancC_Bloq"), {month}));
    if (code == u"ORC2")
        host::MensErro(messages::Format(msg("LancD_Bloq"), {month}));
    if (code == u"ORC3" || code == u"ORC4") {
        // The percentage is written in Brazilian form with two decimals, e.g. 12.5 becomes
        // "12,50".
        const QString percent =
            QLocale(QLocale::Portuguese, QLocale::Brazil)
                .toString(cdsIrregEst.FieldByName(QStringLiteral("CDOBJETO5")).AsFloat(), 'f', 2);
        host::MessageDlg(
            messages::Format(msg(code == u"ORC3" ? "Alert_Cons" : "Alert_Desp"),
                             {text(cdsIrregEst, "CDOBJETO"), percent, QStringLiteral("%")}),
            host::MsgDlgType::Warning, host::mbOK);
        // The alert travels with a stored replication; the answer says whether it was stored.
        if (!cdsIrregEst.Locate(QStringLiteral("CDERRO"), QStringLiteral("REPLIC_OK")))
            return false;
        host::MessageDlg(msg("Replic_Ok"), host::MsgDlgType::Information, host::mbOK);
        return true;
    }
    // Irregular stock: accepted once, the server is asked again and its answer read again.
    if (!check)
        host::MensErro(msg("Replic_NOk"));
    // The irregular stock launch is created from the packing list's stock launch. If the clerk
    // declines, the replication is not stored. Otherwise the same lines are sent again with check
    // false.
    if (!host::CriaLancIrreg(entryText("cdsRomaneioNF", "NRLANCESTQ"), this))
        return false;
    return GeraReplicacao(false);
}
