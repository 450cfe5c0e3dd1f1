// The small lists of an invoice besides its items: the charges, the documents it cites (the
// simple remittances it bills, the entries without invoice it covers, the origin of a return or
// of a complement) and its additional messages; with the header editors that name the origin.

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "messages/tmessages.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/exit_check.h"
#include "platform/host/guard.h"
#include "platform/host/module_codes.h"
#include "platform/host/searches.h"
#include "platform/host/text_utils.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

using host::connectGuarded;
using namespace Cli_dfe99000;
using entry_loading::msg;
using entry_loading::TrimmedText;
using nfe::data::dsBrowse;
using nfe::data::dsEdit;
using nfe::data::dsInsert;
using nfe::data::TClientDataSet;

namespace {

// Runs enter when the user comes into an editor and exit when they leave it; a refused exit
// puts them back on the editor.
class EditorHooks : public QObject {
public:
    // The filter is parented to the editor, so Qt deletes it with the editor; that is why the
    // wiring below creates these hooks with new and keeps no pointer to them.
    EditorHooks(QWidget* editor, std::function<void()> enter, std::function<void()> exit)
        : QObject(editor), editor_(editor), enter_(std::move(enter)), exit_(std::move(exit)) {
        editor->installEventFilter(this);
    }

protected:
    // Always answers false, so the editor still gets every focus event; the hooks run beside its
    // own handling, never in place of it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != editor_)
            return false;
        // A null hook is skipped, as for the invoice number editor, which has only an exit hook;
        // byUser is reached only for FocusIn or FocusOut because of the short-circuit order.
        if (event->type() == QEvent::FocusIn && enter_ && byUser(event))
            host::guard(enter_);
        else if (event->type() == QEvent::FocusOut && exit_ && byUser(event))
            host::checkOnExit(editor_, static_cast<QFocusEvent*>(event), exit_);
        return false;
    }

    // A focus moved by code (a check sending the user to the field at fault) runs neither hook:
    // two refused fields would otherwise send the focus to each other for ever.
    static bool byUser(QEvent* event) {
        // The cast holds because byUser is only called once the event type has been checked as
        // FocusIn or FocusOut.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        return host::movedByUser(reason);
    }

private:
    // Both the editor whose events are acted on and the parent that owns this filter.
    QWidget* editor_;
    std::function<void()> enter_, exit_;
};

// "BBBB - NNNNNNNNNN": the related entry as the lists show it.
QString entryText(const QString& branch, const QString& number) {
    // For a four-character branch the number starts at index 7, which is where Vd_ItemNotaFisc
    // cuts it back out with mid(7, 10).
    return branch + QStringLiteral(" - ") + host::Ajusta(number, 10);
}

// The origin's series goes where the row keeps it.
void setSeries(TClientDataSet& row, const QString& series) {
    // CDSERIE when the row has that field, else CDSERIEENTR; the return origin editors write
    // through this, the origin editors of types "03" and "14" always use CDSERIEENTR.
    row.SetFieldValue(row.FindField(QStringLiteral("CDSERIE")) ? QStringLiteral("CDSERIE")
                                                               : QStringLiteral("CDSERIEENTR"),
                      series);
}

// The related row names the invoice origin is on (its branch and launch number).
void takeOrigin(TClientDataSet& row, const TClientDataSet& origin) {
    // The origin's keys land in the related row's IT columns, trimmed, which is also the pair the
    // duplicate checks locate on.
    row.SetFieldValue(QStringLiteral("CDFILIALIT"), TrimmedText(origin, "CDFILIAL"));
    row.SetFieldValue(QStringLiteral("NRLANCTONFIT"), TrimmedText(origin, "NRLANCTONF"));
}

// A row being typed or added; a browsing dataset counts as not editing.
bool editing(const TClientDataSet& ds) {
    return ds.State() == dsEdit || ds.State() == dsInsert;
}

} // namespace

// ---- what the records ask

QString TfrmLancNFEntrada::TipoOperCode() const {
    return entry_edit::InvoiceView(records_).operType();
}

// Column 0 of both related-document grids follows the flag; a grid without columns yet is skipped
// because it has no column 0 to change.
void TfrmLancNFEntrada::RelatedEntryColumnEditable(bool editable) {
    for (host::TDBGrid* grid : {dbgItemNotaFisc, dbgItemSemNF}) {
        if (grid->Columns().isEmpty())
            continue;
        grid->Column(0).ReadOnly = !editable;
        grid->ColumnsChanged();
    }
}

// ---- charges

void TfrmLancNFEntrada::dbgItemEncargoColExit() {
    // Checked only while a charge is being typed or added, and only when the column left is
    // VRITEMENCA: -5 is refused, while 0 or an empty value pass.
    auto& charges = records_.cdsItemEncargo;
    if (!editing(charges))
        return;
    const nfe::data::TField* left = dbgItemEncargo->SelectedField();
    // The focus goes back to the value column before the message, so the clerk ends on the field
    // at fault.
    if (left && left->FieldName() == u"VRITEMENCA" && !left->IsNull() && left->AsFloat() < 0) {
        FocusGridColumn(QStringLiteral("dbgItemEncargo"), QStringLiteral("VRITEMENCA"));
        host::MensErro(msg("ItemEncargo_inv"));
    }
}

// Shared by the charges, tax totals and item tax grids: a browsing grid starts on its first record
// and on its second column.
void TfrmLancNFEntrada::dbgItemEncargoEnter(host::TDBGrid* grid) {
    const host::TDataSource* source = grid->DataSource();
    if (source && source->DataSet() && source->State() == nfe::data::dsBrowse)
        source->DataSet()->First();
    grid->SetSelectedIndex(1);
    const auto& items = records_.cdsItemProduto;
    const auto& stored = records_.cdsImposNFTot;
    // Tax totals with nothing stored yet are rebuilt from the items, but only when there are items
    // to build from.
    if (grid == dbgImposNFTot && (!stored.Active() || stored.IsEmpty()) && items.Active() &&
        !items.IsEmpty())
        RebuildTaxTotalsFromItems();
}

// ---- related documents

// The counterpart the candidate documents must come from: the client's or supplier's tax id,
// else the issuing branch.
void TfrmLancNFEntrada::Vd_ItemNotaFisc() {
    // Candidate documents are of kind "04" for type "05" and "10" for any other type, and come
    // from the counterpart: a client or supplier (origin C or F) by tax id type and number, anyone
    // else by issuing branch.
    const entry_edit::InvoiceView v(records_);
    const QString type = v.operType();
    auto& row = records_.cdsItemNotaFisc;
    QString kind = type == u"05" ? QStringLiteral("04") : QStringLiteral("10");
    const bool byTaxId = v.header("IDORIGDESTNF") == u"C" || v.header("IDORIGDESTNF") == u"F";
    QString idType = byTaxId ? v.header("IDTPIJURNF") : QString();
    QString taxId = byTaxId ? v.header("NRINSJURNF") : QString();
    QString issuer = byTaxId ? QString() : v.header("CDFILIEMIT");
    const QString branch = medCdFilial->text().trimmed();
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetItemNF,
                {branch, host::Ref(kind), host::Ref(idType), host::Ref(taxId), host::Ref(issuer),
                 QString(), QStringLiteral("T")},
                cdsItemNF);

    // Types "03" and "14" and returns name their origin in the header editors, so for them the row
    // only needs a typed invoice number or takes its keys from the origin already looked up.
    const bool originTypes = type == u"03" || type == u"14";
    const bool isReturn = TipoOper(0) == u"S";
    // Every refusal puts the focus on the LANCAMENTO column before the message.
    const auto refuse = [this](const QString& text) {
        FocusGridColumn(QStringLiteral("dbgItemNotaFisc"), QStringLiteral("LANCAMENTO"));
        host::MensErro(text);
    };
    if (editing(row)) {
        if (originTypes) {
            if (dbeNrNotaFisc->text().trimmed().isEmpty())
                refuse(msg("Lanc_Inf"));
        } else if (!isReturn && TrimmedText(row, "LANCAMENTO").isEmpty()) {
            refuse(msg("Lanc_Inf"));
        }
    }
    // A return takes the single outgoing invoice or the listed one according to the radio button;
    // types "03" and "14" take cdsNFOrigem only when the row has no origin yet, so a chosen one is
    // not replaced. Both skip the checks of a typed entry.
    if (originTypes || isReturn) {
        const auto takeFrom = [&row](TClientDataSet& origin) {
            if (!origin.Active() || origin.IsEmpty())
                return;
            takeOrigin(row, origin);
        };
        if (isReturn)
            takeFrom(rbtUnica->isChecked() ? cdsNFOrigSaid : cdsNFOrigLista);
        else if (TrimmedText(row, "CDFILIALIT").isEmpty() &&
                 TrimmedText(row, "NRLANCTONFIT").isEmpty())
            takeFrom(cdsNFOrigem);
        return;
    }

    // A typed entry without a dash is a launch number of the receiving branch: "123" typed on
    // branch "0001" becomes entryText("0001", "123") before it is split.
    QString typed = TrimmedText(row, "LANCAMENTO");
    if (!typed.contains(u'-'))
        typed = entryText(branch, typed);
    const QString entryBranch = typed.mid(0, 4), entryNumber = typed.mid(7, 10);
    // For type "11" an entry that still has rows from GetValidCntPagar is refused.
    if (type == u"11") {
        nfe::data::TClientDataSet payables(QStringLiteral("cdsValidCntPagar"));
        frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetValidCntPagar,
                    {entryBranch, entryNumber}, payables);
        if (!payables.IsEmpty())
            refuse(msg("Lanc_CVenc"));
    }
    // The normalised text is written back so the grid shows the entry in the same form the
    // candidate list uses.
    row.SetFieldValue(QStringLiteral("LANCAMENTO"), typed);
    // The entry must exist on the server, must be among the candidates for this counterpart, and
    // must not already be cited on this invoice.
    nfe::data::TClientDataSet stored(QStringLiteral("cdsValidItNF"));
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetValidItNF,
                {entryBranch, entryNumber}, stored);
    if (stored.IsEmpty())
        refuse(msg("Lanc_Cad"));
    if (!cdsItemNF.Locate(QStringLiteral("DSLANCAMENTO"), typed))
        refuse(msg(type == u"05" ? "Lanc_Inv05" : "Lanc_Inv11"));
    if (stlItemNF.contains(typed))
        refuse(msg("Lanc_JCad"));
    // stlItemNF keeps the entries already cited, which is what the duplicate check above reads.
    stlItemNF.append(typed);
    fillFromCandidate();
}

// Reads the current record of cdsItemNF, so callers must have positioned it first with Locate; the
// candidate's VRNOTA becomes the row's VRNOTAFISC.
void TfrmLancNFEntrada::fillFromCandidate() {
    auto& row = records_.cdsItemNotaFisc;
    takeOrigin(row, cdsItemNF);
    row.SetFieldValue(QStringLiteral("LANCAMENTO"), TrimmedText(cdsItemNF, "DSLANCAMENTO"));
    for (const char* field : {"CDSERIEENTR", "NRNOTAFISC", "NMRAZSOCFORN"})
        row.SetFieldValue(QString::fromLatin1(field), TrimmedText(cdsItemNF, field));
    row.SetFieldValue(QStringLiteral("VRNOTAFISC"),
                      cdsItemNF.FieldByName(QStringLiteral("VRNOTA")).AsFloat());
}

// The candidates offered in a list: each chosen one not yet cited becomes a row.
void TfrmLancNFEntrada::dbgItemNotaFiscEditButtonClick() {
    // Loads the same candidates as Vd_ItemNotaFisc, with the same kind and counterpart rules.
    const entry_edit::InvoiceView v(records_);
    QString kind = v.operType() == u"05" ? QStringLiteral("04") : QStringLiteral("10");
    const bool byTaxId = v.header("IDORIGDESTNF") == u"C" || v.header("IDORIGDESTNF") == u"F";
    QString idType = byTaxId ? v.header("IDTPIJURNF") : QString();
    QString taxId = byTaxId ? v.header("NRINSJURNF") : QString();
    QString issuer = byTaxId ? QString() : v.header("CDFILIEMIT");
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetItemNF,
                {medCdFilial->text().trimmed(), host::Ref(kind), host::Ref(idType),
                 host::Ref(taxId), host::Ref(issuer), QString(), QStringLiteral("T")},
                cdsItemNF);
    host::TDataSource source(nullptr, &cdsItemNF);
    QString chosen;
    // The choice comes back as one comma-separated string of DSLANCAMENTO values; a cancelled
    // search adds nothing.
    if (!host::PesquisaListaMsg(source, QStringLiteral("DSLANCAMENTO"), msg("Nota"), chosen, false))
        return;
    auto& rows = records_.cdsItemNotaFisc;
    // A half-typed row is dropped before rows are appended, so it is not posted with them.
    if (rows.State() != dsBrowse)
        rows.Cancel();
    // The related-row checks are off while the chosen rows are appended; the scope guard turns
    // them back on even when an append throws.
    records_.SetRelatedDocumentChecks(false);
    const auto restore = qScopeGuard([this] { records_.SetRelatedDocumentChecks(true); });
    // An entry that is not a candidate, or whose branch and launch pair is already a row, is
    // skipped; each new one is appended, filled, posted and noted in stlItemNF.
    for (const QString& entry : chosen.split(u',', Qt::SkipEmptyParts)) {
        if (!cdsItemNF.Locate(QStringLiteral("DSLANCAMENTO"), entry))
            continue;
        const QVariantList key{TrimmedText(cdsItemNF, "CDFILIAL"),
                               TrimmedText(cdsItemNF, "NRLANCTONF")};
        if (rows.Locate(QStringLiteral("CDFILIALIT;NRLANCTONFIT"), key))
            continue;
        rows.Append();
        fillFromCandidate();
        rows.Post();
        if (!stlItemNF.contains(entry))
            stlItemNF.append(entry);
    }
}

// ---- origin lookups

// stTp, stNr, stFili and the branch the lookups name, from the invoice's counterpart.
QString TfrmLancNFEntrada::OriginCounterpart(bool forExitSearch, bool operTypeMatters) {
    // Sets stTp, stNr and stFili for the origin lookups and returns the branch they name. A client
    // or supplier gives its tax id and the receiving branch; any other counterpart swaps the two
    // branches when TipoOper(8) is "S", or when operTypeMatters and the type is "03".
    const entry_edit::InvoiceView v(records_);
    const QString receiving = medCdFilial->text().trimmed();
    if (v.header("IDORIGDESTNF") == u"C" || v.header("IDORIGDESTNF") == u"F") {
        stTp = v.header("IDTPIJURNF");
        stNr = v.header("NRINSJURNF");
        stFili = forExitSearch ? QStringLiteral("T") : QString();
        return receiving;
    }
    // For a counterpart that is not a client or supplier, forExitSearch decides whether stTp and
    // stNr are "T" or empty; stNr copies stTp either way.
    stTp = forExitSearch ? QStringLiteral("T") : QString();
    stNr = stTp;
    const bool cancelledOrigin = TipoOper(8) == u"S" || (operTypeMatters && v.operType() == u"03");
    if (!cancelledOrigin) {
        // Example: origin "B", TipoOper(8) "N" and type "05": stFili is the receiving branch and
        // the issuing branch is returned.
        stFili = receiving;
        return v.header("CDFILIEMIT");
    }
    stFili = v.header("CDFILIEMIT");
    return receiving;
}

void TfrmLancNFEntrada::LoadNFOrigem(const QString& number, const QString& allNumbers,
                                     const QString& series, const QString& allSeries) {
    // stTp, stNr and stFili go in as they stand, so OriginCounterpart, or code that set them
    // itself, must run first.
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetNFOrigem,
                {number, allNumbers, series, allSeries, medCdFilial->text().trimmed(),
                 host::Ref(stTp), host::Ref(stNr), host::Ref(stFili)},
                cdsNFOrigem);
}

void TfrmLancNFEntrada::LoadNFOrigSaid(QString branchText, const QString& series,
                                       const QString& number, const QString& allSeries,
                                       const QString& allNumbers) {
    // TipoOrigem runs before the load, whose arguments include stListaOrigEntr and
    // stListaOrigSaid.
    TipoOrigem();
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetNFOrigSaid,
                {host::Ref(branchText), host::Ref(stTp), host::Ref(stNr), host::Ref(stFili), series,
                 number, host::Ref(stListaOrigEntr), host::Ref(stListaOrigSaid),
                 dbeCdTipoOper->text().trimmed(), TipoOper(4), TipoOper(8), allSeries, allNumbers},
                cdsNFOrigSaid);
}

void TfrmLancNFEntrada::LoadItemNotaFisc(const QString& branch, const QString& launch) {
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetItemNotaFisc,
                {branch, launch, host::Ref(stTp), host::Ref(stNr), host::Ref(stFili)},
                records_.cdsItemNotaFisc);
}

// The invoice's items come from its origin when it has none yet.
void TfrmLancNFEntrada::ReloadItemsFromOrigin() {
    // Items already on the invoice are kept; only an invoice with no items yet reloads them.
    if (records_.cdsItemProduto.Active() && !records_.cdsItemProduto.IsEmpty())
        return;
    const entry_edit::InvoiceView v(records_);
    GetItemProduto(v.header("CDFILIAL"), v.header("NRLANCTONF"));
}

// The related-document row under edit (put in edit when browsing; one is added when none).
TClientDataSet& TfrmLancNFEntrada::RelatedRowForEdit() {
    // A missing dataset is created, an empty browsing one gets a new row, a browsing one is put in
    // edit, and one already in edit or insert is returned as it is.
    auto& row = records_.cdsItemNotaFisc;
    if (!row.Active())
        row.CreateDataSet();
    if (row.IsEmpty() && row.State() == dsBrowse)
        row.Append();
    else if (row.State() == dsBrowse)
        row.Edit();
    return row;
}

// ---- origin invoice of types "03" and "14"

void TfrmLancNFEntrada::dbeCdSerieEnter() {
    // boAjustaNr makes the number typed next be adjusted to the configured length; a pick from a
    // search button clears it again.
    if (!HeaderEditing())
        return;
    Vd_Origem();
    boAjustaNr = true;
}

void TfrmLancNFEntrada::dbeCdSerieExit() {
    // An empty series is refused except for type "14" and for returns; a series is written into
    // the related row before its origin is looked up.
    if (!HeaderEditing() || !dbeCdSerie->isEnabled())
        return;
    const QString type = entry_edit::InvoiceView(records_).operType();
    const QString series = dbeCdSerie->text().trimmed();
    if (series.isEmpty()) {
        if (type != u"14" && TipoOper(0) != u"S")
            RefuseField(dbeCdSerie, msg("SerieOrigem_Inf"));
        return;
    }
    RelatedRowForEdit().SetFieldValue(QStringLiteral("CDSERIEENTR"), series);
    // Types "03" and "14" look up incoming origins with the number argument "T"; other types look
    // up outgoing ones only when DevolucaoOrigem() is true, and any other type stops after storing
    // the series.
    if (type == u"03" || type == u"14") {
        OriginCounterpart(false, true);
        LoadNFOrigem(QString(), QStringLiteral("T"), series, QString());
        if (cdsNFOrigem.IsEmpty())
            RefuseField(dbeCdSerie, msg("SerieOrigem_Cad"));
    } else if (DevolucaoOrigem()) {
        const QString branchText = OriginCounterpart(false, true);
        LoadNFOrigSaid(branchText, series, QStringLiteral("T"), QString(), QStringLiteral("T"));
        if (cdsNFOrigSaid.IsEmpty())
            RefuseField(dbeCdSerie, msg("SerieOrigem_Cad"));
    }
}

void TfrmLancNFEntrada::dbeNrNotaFiscExit() {
    if (!HeaderEditing() || !dbeNrNotaFisc->isEnabled())
        return;
    const QString type = entry_edit::InvoiceView(records_).operType();
    QString number = dbeNrNotaFisc->text().trimmed();
    if (number.isEmpty()) {
        if (type != u"14" && TipoOper(0) != u"S")
            RefuseField(dbeNrNotaFisc, msg("NFOrigem_Inf"));
        return;
    }
    // The length comes from NRTAMNUMNFUT in the DFE parameters, and the adjustment is made only
    // after the series editor was entered.
    if (boAjustaNr)
        number = host::Ajusta(number, TrimmedText(records_.cdsParamDFE, "NRTAMNUMNFUT").toInt());
    auto& row = RelatedRowForEdit();
    row.SetFieldValue(QStringLiteral("NRNOTAFISC"), number);
    // Types "03" and "14" always take the found origin's keys; a return takes them only when the
    // row has none yet, and any other type stops without reloading items.
    if (type == u"03" || type == u"14") {
        OriginCounterpart(false, true);
        LoadNFOrigem(number, QString(), dbeCdSerie->text().trimmed(), QString());
        if (cdsNFOrigem.IsEmpty())
            RefuseField(dbeNrNotaFisc, msg("NFOrigem_Cad"));
        takeOrigin(row, cdsNFOrigem);
    } else if (!DevolucaoOrigem()) {
        return;
    } else {
        const QString branchText = OriginCounterpart(false, true);
        LoadNFOrigSaid(branchText, dbeSerieSaida->text().trimmed(), number, QString(), QString());
        if (cdsNFOrigSaid.IsEmpty())
            RefuseField(dbeNrNotaFisc, msg("NFOrigem_Cad"));
        if (TrimmedText(row, "NRLANCTONFIT").isEmpty()) {
            takeOrigin(row, cdsNFOrigSaid);
        }
    }
    ReloadItemsFromOrigin();
}

// ---- origin of returns

void TfrmLancNFEntrada::rbtUnicaClick() {
    // A single origin enables its series, number and search editors and disables the list button.
    for (QWidget* w : std::initializer_list<QWidget*>{dbeSerieSaida, dbeNumeroSaida, btpNFSaida})
        w->setEnabled(true);
    entry_edit::PaintBox(dbeSerieSaida, false);
    entry_edit::PaintBox(dbeNumeroSaida, false);
    btpLista->setEnabled(false);
}

// A list origin clears the single editors and, on a row being edited, the origin keys, since each
// listed invoice becomes a row of its own.
void TfrmLancNFEntrada::rbtListaClick() {
    for (QWidget* w : std::initializer_list<QWidget*>{dbeSerieSaida, dbeNumeroSaida, btpNFSaida})
        w->setEnabled(false);
    dbeSerieSaida->clear();
    dbeNumeroSaida->clear();
    entry_edit::PaintBox(dbeSerieSaida, true);
    entry_edit::PaintBox(dbeNumeroSaida, true);
    btpLista->setEnabled(true);
    auto& row = records_.cdsItemNotaFisc;
    if (editing(row)) {
        row.SetFieldValue(QStringLiteral("CDFILIALIT"), QVariant());
        row.SetFieldValue(QStringLiteral("NRLANCTONFIT"), QVariant());
    }
}

void TfrmLancNFEntrada::dbeSerieSaidaEnter() {
    // The single origin of a return is entered as the origin of types "03" and "14".
    dbeCdSerieEnter();
}

// Unlike the origin series editor, an empty return series is not refused here; it is still written
// to the row before DevolucaoOrigem() decides whether it is looked up.
void TfrmLancNFEntrada::dbeSerieSaidaExit() {
    const QString series = dbeSerieSaida->text().trimmed();
    if (!HeaderEditing() || !dbeSerieSaida->isEnabled() || series.isEmpty())
        return;
    setSeries(RelatedRowForEdit(), series);
    if (!DevolucaoOrigem())
        return;
    // operTypeMatters is false here, so type "03" does not swap the branches for return origins.
    const QString branchText = OriginCounterpart(false, false);
    LoadNFOrigSaid(branchText, series, QStringLiteral("T"), QString(), QStringLiteral("T"));
    if (cdsNFOrigSaid.IsEmpty())
        RefuseField(dbeSerieSaida, msg("SerieOrigem_Cad"));
}

void TfrmLancNFEntrada::dbeNumeroSaidaExit() {
    QString number = dbeNumeroSaida->text().trimmed();
    if (!HeaderEditing() || !dbeNumeroSaida->isEnabled() || number.isEmpty())
        return;
    // The same length adjustment as the origin number editor, read from NRTAMNUMNFUT.
    if (boAjustaNr)
        number = host::Ajusta(number, TrimmedText(records_.cdsParamDFE, "NRTAMNUMNFUT").toInt());
    auto& row = RelatedRowForEdit();
    row.SetFieldValue(QStringLiteral("NRNOTAFISC"), number);
    if (!DevolucaoOrigem())
        return;
    const QString branchText = OriginCounterpart(false, false);
    LoadNFOrigSaid(branchText, dbeSerieSaida->text().trimmed(), number, QString(), QString());
    if (cdsNFOrigSaid.IsEmpty())
        RefuseField(dbeNumeroSaida, msg("NFOrigem_Cad"));
    // An origin already on the row is kept; only an empty one takes the keys of the found outgoing
    // invoice.
    if (TrimmedText(row, "NRLANCTONFIT").isEmpty()) {
        takeOrigin(row, cdsNFOrigSaid);
    }
    ReloadItemsFromOrigin();
}

// A return chosen against a list of outgoing invoices: each chosen one becomes a related row.
void TfrmLancNFEntrada::btpListaClick() {
    // The counterpart is worked out here and assigned after TipoOrigem runs: a branch counterpart
    // gives "T" for tax id type and number and the issuing branch, a client or supplier the
    // reverse.
    const entry_edit::InvoiceView v(records_);
    const bool byBranch = !(v.header("IDORIGDESTNF") == u"C" || v.header("IDORIGDESTNF") == u"F");
    QString tp = byBranch ? QStringLiteral("T") : v.header("IDTPIJURNF");
    QString nr = byBranch ? QStringLiteral("T") : v.header("NRINSJURNF");
    QString fili = byBranch ? v.header("CDFILIEMIT") : QStringLiteral("T");
    TipoOrigem();
    stTp = tp;
    stNr = nr;
    stFili = fili;
    const QString listBranch = v.row("CDFILIAL"), listLaunch = v.row("NRLANCTONF");
    // The invoice's current related rows are loaded first so the duplicate check below finds them.
    LoadItemNotaFisc(listBranch, listLaunch);
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetNFOrigLista,
                {medCdFilial->text().trimmed(), host::Ref(tp), host::Ref(nr), host::Ref(fili),
                 host::Ref(stListaOrigEntr), host::Ref(stListaOrigSaid), v.row("CDTIPOOPER"),
                 TipoOper(4)},
                cdsNFOrigLista);
    host::TDataSource source(nullptr, &cdsNFOrigLista);
    // stListDevol receives the choice as a comma-separated string and keeps it, which
    // Vd_NFOrigObrig reads to tell whether a list was chosen.
    if (!host::PesquisaLista(source, QStringLiteral("DSLANCAMENTO"), stListDevol))
        return;
    auto& rows = records_.cdsItemNotaFisc;
    if (!rows.Active())
        rows.CreateDataSet();
    records_.SetRelatedDocumentChecks(false);
    const auto restore = qScopeGuard([this] { records_.SetRelatedDocumentChecks(true); });
    // any is set for every chosen entry found among the candidates, duplicates included, so the
    // items reload whenever one of them was found.
    bool any = false;
    for (const QString& entry : stListDevol.split(u',', Qt::SkipEmptyParts)) {
        if (!cdsNFOrigLista.Locate(QStringLiteral("DSLANCAMENTO"), entry))
            continue;
        any = true;
        const QVariantList key{TrimmedText(cdsNFOrigLista, "CDFILIAL"),
                               TrimmedText(cdsNFOrigLista, "NRLANCTONF")};
        // A pair already present is skipped, and any edit the Locate left open on the rows is
        // cancelled.
        if (rows.Locate(QStringLiteral("CDFILIALIT;NRLANCTONFIT"), key)) {
            if (editing(rows))
                rows.Cancel();
            continue;
        }
        rows.Append();
        rows.SetFieldValue(QStringLiteral("CDFILIALIT"), key[0]);
        rows.SetFieldValue(QStringLiteral("NRLANCTONFIT"), key[1]);
        rows.Post();
    }
    // The items are reloaded for this invoice's branch and launch, the pair the related rows were
    // loaded for.
    if (any)
        GetItemProduto(listBranch, listLaunch);
}

// Checked only while the header is edited and TipoOper(2) is "S": list mode needs a chosen list
// and single mode a typed outgoing number.
void TfrmLancNFEntrada::Vd_NFOrigObrig() {
    if (!HeaderEditing() || TipoOper(2) != u"S")
        return;
    if (rbtLista->isChecked() && btpLista->isEnabled() && stListDevol.isEmpty()) {
        rbtLista->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg("Said_Inf"));
    }
    if (rbtUnica->isChecked() && dbeNumeroSaida->isEnabled() &&
        dbeNumeroSaida->text().trimmed().isEmpty())
        RefuseField(dbeNumeroSaida, msg("Said_Inf"));
}

void TfrmLancNFEntrada::grbNFOrigemExit() {
    Vd_NFOrigObrig();
}

// ---- additional data

void TfrmLancNFEntrada::dbgDadosAdicEditButtonClick() {
    // The message lookup is reopened and its two columns relabelled before it is offered.
    TEntryLookups::Reopen(lookups.qryMensagem, {});
    auto& messages = lookups.qryMensagem.DataSet();
    if (auto* f = messages.FindField(QStringLiteral("CDMENSAGEM")))
        f->SetDisplayLabel(QStringLiteral("Código"));
    if (auto* f = messages.FindField(QStringLiteral("DSMENSAGEM")))
        f->SetDisplayLabel(QStringLiteral("Mensagem"));
    host::TDataSource source(nullptr, &messages);
    if (!host::Pesquisar_Plus(source, msg("Mensagem")))
        return;
    auto& row = records_.cdsDadosAdic;
    // A row being inserted stays in insert; only a browsing row is put in edit before the message
    // code and text are copied.
    if (row.State() == dsBrowse)
        row.Edit();
    row.SetFieldValue(QStringLiteral("CDMENSAGEM"), TrimmedText(messages, "CDMENSAGEM"));
    row.SetFieldValue(QStringLiteral("DSDADOADIC"), TrimmedText(messages, "DSMENSAGEM"));
}

// ---- apportionment

void TfrmLancNFEntrada::sbtRateioClick() {
    // The apportionment module gets the invoice's branch, launch and company, in that order.
    const entry_edit::InvoiceView v(records_);
    host::LoadBPL(host::modules::RateioProduto,
                  QVariantList{v.row("CDFILIAL"), v.row("NRLANCTONF"), v.row("CDEMPRESA")});
}

// ---- wiring

void TfrmLancNFEntrada::installDocuments() {
    // The charges, tax totals and item tax grids share one enter handler, and both
    // related-document grids share one edit-button handler.
    dbgItemEncargo->OnColExit = [this](host::TDBGrid&) { dbgItemEncargoColExit(); };
    for (host::TDBGrid* grid : {dbgItemEncargo, dbgImposNFTot, dbgItemProImpos})
        host::onUserEnter(grid, [this, grid] { dbgItemEncargoEnter(grid); });
    for (host::TDBGrid* grid : {dbgItemNotaFisc, dbgItemSemNF})
        grid->OnEditButtonClick = [this](host::TDBGrid&) { dbgItemNotaFiscEditButtonClick(); };
    dbgDadosAdic->OnEditButtonClick = [this](host::TDBGrid&) { dbgDadosAdicEditButtonClick(); };

    // The invoice number editor has no enter hook, and the return number editor reuses the return
    // series enter hook, so entering either return editor sets boAjustaNr as well.
    new EditorHooks(
        dbeCdSerie, [this] { dbeCdSerieEnter(); }, [this] { dbeCdSerieExit(); });
    new EditorHooks(dbeNrNotaFisc, nullptr, [this] { dbeNrNotaFiscExit(); });
    new EditorHooks(
        dbeSerieSaida, [this] { dbeSerieSaidaEnter(); }, [this] { dbeSerieSaidaExit(); });
    new EditorHooks(
        dbeNumeroSaida, [this] { dbeSerieSaidaEnter(); }, [this] { dbeNumeroSaidaExit(); });
    connectGuarded(rbtUnica, &QRadioButton::clicked, this, [this] { rbtUnicaClick(); });
    connectGuarded(rbtLista, &QRadioButton::clicked, this, [this] { rbtListaClick(); });
    connectGuarded(btpLista, &QToolButton::clicked, this, [this] { btpListaClick(); });

    // The data sources are parented to the form and live as long as it does.
    btpNotaFiscOrigem->SetDataSource(new host::TDataSource(this, &cdsNFOrigem));
    // After OriginCounterpart, a counterpart that is not a client or supplier always searches by
    // the issuing branch: with TipoOper(8) "N", stFili first gets the receiving branch and is then
    // replaced by CDFILIEMIT.
    btpNotaFiscOrigem->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        if (HeaderEditing())
            Vd_Origem();
        const entry_edit::InvoiceView v(records_);
        OriginCounterpart(false, false);
        if (!(v.header("IDORIGDESTNF") == u"C" || v.header("IDORIGDESTNF") == u"F"))
            stFili = v.header("CDFILIEMIT");
        LoadItemNotaFisc(v.row("CDFILIAL"), v.row("NRLANCTONF"));
        // Empty number and series with "T" for both "all" arguments, unlike the exit editors,
        // which pass a typed series or number.
        LoadNFOrigem(QString(), QStringLiteral("T"), QString(), QStringLiteral("T"));
    };
    // The picked origin fills the related row and the header editors alike; boAjustaNr is cleared
    // so leaving the number editor does not adjust the picked number.
    btpNotaFiscOrigem->AfterPesq = [this](host::TBtnPesquisa&) {
        auto& row = RelatedRowForEdit();
        row.SetFieldValue(QStringLiteral("NRNOTAFISC"), TrimmedText(cdsNFOrigem, "NRNOTAFISC"));
        row.SetFieldValue(QStringLiteral("CDSERIEENTR"), TrimmedText(cdsNFOrigem, "CDSERIEENTR"));
        takeOrigin(row, cdsNFOrigem);
        dbeCdSerie->setText(TrimmedText(cdsNFOrigem, "CDSERIEENTR"));
        dbeNrNotaFisc->setText(TrimmedText(cdsNFOrigem, "NRNOTAFISC"));
        boAjustaNr = false;
    };
    btpNFSaida->SetDataSource(new host::TDataSource(this, &cdsNFOrigSaid));
    btpNFSaida->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        if (HeaderEditing())
            Vd_Origem();
        // forExitSearch is true here, so a client or supplier gets "T" in stFili and any other
        // counterpart "T" in stTp and stNr.
        const QString branchText = OriginCounterpart(true, false);
        const entry_edit::InvoiceView v(records_);
        LoadItemNotaFisc(v.row("CDFILIAL"), v.row("NRLANCTONF"));
        LoadNFOrigSaid(branchText, QString(), QStringLiteral("L"), QStringLiteral("T"),
                       QStringLiteral("T"));
    };
    // The outgoing series goes through setSeries, so it lands in whichever series field the row
    // has, and the return editors show the pick.
    btpNFSaida->AfterPesq = [this](host::TBtnPesquisa&) {
        auto& row = RelatedRowForEdit();
        row.SetFieldValue(QStringLiteral("NRNOTAFISC"), TrimmedText(cdsNFOrigSaid, "NRNOTAFISC"));
        setSeries(row, TrimmedText(cdsNFOrigSaid, "CDSERIE"));
        takeOrigin(row, cdsNFOrigSaid);
        dbeSerieSaida->setText(TrimmedText(cdsNFOrigSaid, "CDSERIE"));
        dbeNumeroSaida->setText(TrimmedText(cdsNFOrigSaid, "NRNOTAFISC"));
        boAjustaNr = false;
    };
}
