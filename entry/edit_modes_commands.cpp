// The commands that move the screen between its modes: a new invoice, a change of the loaded
// one, confirming and cancelling; and the header's own edit events.

#include "contract/methods.h"
#include "entry/closing/closing_results.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "messages/catalog.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/business/stock.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"
#include "screens/replic_doc/replic_doc.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

using namespace Cli_dfe99000;
using namespace entry_edit;
using nfe::data::dsBrowse;

namespace {

using entry_loading::msg;
using entry_loading::msg2;
// Closes and creates the dataset again, so the new invoice starts from empty records;
// sbtIncluirClick runs it on the header, on every child record and on the item-tax work table
// before appending rows.
void Recreate(nfe::data::TClientDataSet& ds) {
    ds.Close();
    ds.CreateDataSet();
}

// Only the first column's button is changed; a grid with no columns is left alone. Insert sets
// cbsAuto on these three grids, and Cancela puts cbsEllipsis back on the same three.
void SetFirstButton(host::TDBGrid* grid, host::TColumnButtonStyle style) {
    if (grid->Columns().isEmpty())
        return;
    grid->Column(0).ButtonStyle = style;
    grid->ColumnsChanged();
}

// The closing's error marks: hidden until a closing attempt finds something to mark.
void HideErrorMarks(TfrmLancNFEntrada& s) {
    SetColumnVisible(s.dbgItemProImpos, "IDIMAGEM", false);
    SetColumnVisible(s.dbgImposNFTot, "IDIMAGEM", false);
    SetColumnVisible(s.dbgItemProduto, "IDAVISOSITEM", false);
}

} // namespace

// ---- insert

void TfrmLancNFEntrada::sbtIncluirClick() {
    auto& r = records_;
    // Read before the list tab is made current, because that switch changes currentWidget.
    // BloqueiaNF(false) runs only when the operator started the insert from the form.
    const bool fromInvoice = pgcPadrao->currentWidget() == tshFormulario;
    pgcPadrao->setCurrentWidget(tshFolhaDados);
    stShowInfoNFE = QStringLiteral("N");
    if (fromInvoice)
        BloqueiaNF(false);
    Vd_FiliInat();
    boBloqueia = false;
    boNFImpNFe = false;
    // While an NF-e import is running, the key check already done for it is kept.
    if (!boImportaNFe)
        nfeKeyChecked = false;
    stIdNFImpAF = QStringLiteral("N");
    // The state registration is chosen again for each invoice.
    stInscEsta.clear();
    mnuReplicDoc->setChecked(false);
    // The form tab is enabled here so the switch to it at the end of the insert can succeed.
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshFormulario), true);
    mnuFormulario->setEnabled(true);
    boInsert = true;

    // The branch boxes stay disabled for the whole insert; Cancela enables them again unless
    // ModuFili is set.
    for (QWidget* w : std::initializer_list<QWidget*>{lblFilial, medCdFilial, btpFilial})
        w->setEnabled(false);

    // A new header with its defaults (the records' new-record values), its counterpart unknown.
    Recreate(r.cdsNotaFiscal);
    r.cdsNotaFiscal.Append();
    for (auto* q : {&lookups.qryCliente, &lookups.qryFornecedor, &lookups.qryInscrEstad})
        q->Close();
    // Index 1 is the supplier page. It is the same page ControlaBotoes requires before it offers
    // the carrier-document command.
    nbkDestino->setCurrentIndex(1);
    grbFornecedor->setTitle(msg("Fornecedor"));
    // The names follow the new header's codes, still empty: none of the last invoice's may stay.
    RefreshCounterpart();
    RefreshCarrier();

    for (auto* ds : r.InvoiceChildRecords())
        Recreate(*ds);
    Recreate(r.cdsTrabItProImpos);
    // The recreated item table starts with one appended row.
    r.cdsItemNotaFisc.Append();

    // The list shows the new invoice as a row of the receiving branch's company.
    auto& branch = lookups.qryFiliRece;
    // The branch lookup is reopened only when it is closed, empty or holding another branch. A
    // cached row that already matches is reused.
    if (!branch.Active() || branch.IsEmpty() ||
        branch.FieldByName(QStringLiteral("CDFILIAL")).AsString() != branchCode())
        TEntryLookups::Reopen(branch, {{QStringLiteral("P_CDFILIAL"), branchCode()}});
    // When the branch lookup is empty, each copied field receives an empty string instead of a
    // read from a missing row.
    const auto branchValue = [&branch](const char* field) {
        return branch.IsEmpty() ? QString()
                                : branch.FieldByName(QString::fromLatin1(field)).AsString();
    };
    // The list is created only when it is not yet active. Rows already listed stay, and the new
    // invoice is appended after them.
    if (!r.cdsRomaneioNF.Active())
        r.cdsRomaneioNF.CreateDataSet();
    r.cdsRomaneioNF.Append();
    r.cdsRomaneioNF.SetFieldValue(QStringLiteral("CDEMPRESA"), branchValue("CDEMPRESA"));
    r.cdsRomaneioNF.SetFieldValue(QStringLiteral("CDFILIAL"), host::FiliProc());
    // kNovoCodigo marks the list row as an invoice that has no entry number yet.
    r.cdsRomaneioNF.SetFieldValue(QStringLiteral("NRLANCTONF"), TLancNFEntradaRecords::kNovoCodigo);
    for (const char* field : {"CDEMPRESA", "CDINSCESTA", "CDINSCMUNI"})
        r.cdsNotaFiscal.SetFieldValue(QString::fromLatin1(field), branchValue(field));
    auto& company = lookups.qryEmpresa;
    const QString companyCode = branchValue("CDEMPRESA");
    if (!company.Active() || company.IsEmpty() ||
        company.FieldByName(QStringLiteral("CDEMPRESA")).AsString() != companyCode)
        TEntryLookups::Reopen(company, {{QStringLiteral("P_EMPRESA"), companyCode},
                                        {QStringLiteral("P_TODOS"), QString()}});
    // The name stays empty when no company is found, so the box is cleared instead of keeping the
    // previous invoice's company.
    QString companyName;
    if (!company.IsEmpty()) {
        companyName = company.FieldByName(QStringLiteral("NMRAZSOCEMPR")).AsString();
        r.cdsRomaneioNF.SetFieldValue(QStringLiteral("NMRAZSOCEMPR"), companyName);
    }
    dbeNmEmpresa->setText(companyName);

    AjustaPanels();
    pgcPadrao->setCurrentWidget(tshFormulario);
    dbeCdEmpresa->setFocus(Qt::OtherFocusReason);

    inCodigo = 0;
    stContaPagar = QStringLiteral("0");
    HideErrorMarks(*this);
    // The counterpart is not known yet: any person type's tax id may be typed.
    r.cdsNotaFiscal.FieldByName(QStringLiteral("NRINSJURNF"))
        .SetEditMask(host::PictPess(QStringLiteral("I")));
    dbeNrInsJurNF->setMaxLength(20);

    ReopenTipoOperac(host::Ajusta(dbeCdTipoOper->text().trimmed(), 2));
    const auto& types = lookups.qryTipoOperac;
    // The payables tab is offered only when an operation type was found, its IDUTILVENC is not "N"
    // and the IDTRATAVENC parameter is not "N". An empty type lookup disables the tab.
    const bool payables = !types.IsEmpty() &&
                          types.FieldByName(QStringLiteral("IDUTILVENC")).AsString() != u"N" &&
                          InvoiceView(r).param("IDTRATAVENC") != u"N";
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshVencimento), payables);
    AtualizaMenus();

    for (host::TDBGrid* grid : {dbgItemProduto, dbgItemNotaFisc, dbgItemSemNF})
        SetFirstButton(grid, host::cbsAuto);
    // Raised last: the tab changes above must not refresh the supplier of a half-built header.
    supplierRefreshPending = true;
}

// ---- change

void TfrmLancNFEntrada::sbtAlterarClick() {
    auto& r = records_;
    const InvoiceView v(r);
    stShowInfoNFE = QStringLiteral("N");
    boSeqItProd = true;
    // The inventory check runs only when the stock parameter is not "N" and TipoOper(5) is not
    // "N". cdsNotaFiscalBeforeEdit applies the same test when the edit begins.
    if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N")
        host::ValidaInventario(connections_.netEstoque, branchCode(), dtDataProc);

    Vd_FiliInat();
    // The server is asked about replication only when the command is enabled. The toggle is
    // checked when the answer has a row.
    if (mnuReplicDoc->isEnabled()) {
        frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetVerifReplic,
                    {v.row("CDFILIAL"), v.row("NRLANCTONF")}, cdsVerifReplic);
        mnuReplicDoc->setChecked(!cdsVerifReplic.IsEmpty());
    }
    // If the release password fails, the list row and every active invoice record are cancelled
    // and the commands are rebuilt from the list source. The error is then rethrown, so no edit is
    // started.
    try {
        SenhaLiberacao();
    } catch (...) {
        if (r.cdsRomaneioNF.Active())
            r.cdsRomaneioNF.Cancel();
        for (auto* ds : r.InvoiceRecords())
            if (ds->Active())
                ds->Cancel();
        ControlaBotoes(dtsRomaneioNF);
        reconfigureForListRow();
        throw;
    }

    // The recipient's manifestation of the NF-e: confirmed or only acknowledged asks, denied or
    // unknown refuses.
    const QString manifestation = v.header("IDSTATUSMANIF");
    const auto named = [](const char* key, const char* name) {
        return messages::Format(msg2(key), {msg2(name)});
    };
    // For "1" and "4" the operator is asked to confirm; a return of 11 aborts the change. Any
    // other value, including an empty one, passes with no message.
    if (manifestation == u"1" || manifestation == u"4") {
        const QString text = named("BloqManif_Exc", manifestation == u"1" ? "Manif4" : "Manif8");
        if (host::MsgAlertEx(text, 3, {QStringLiteral("Sim"), QStringLiteral("Não")}, 2, 0, 0) ==
            11)
            throw host::EAbort();
    } else if (manifestation == u"2" || manifestation == u"3") {
        host::MensErro(named("BloqManif_Alt", manifestation == u"2" ? "Manif5" : "Manif6"));
    }

    stModDocFisc = v.header("CDMODDOCFISC");
    // On the payables tab the edit begins in cdsContaPagar, appending when it has no row.
    // Otherwise the header's Edit runs, which goes through the chained BeforeEdit and AfterEdit
    // handlers.
    if (pgcPadrao->currentWidget() == tshVencimento) {
        if (r.cdsContaPagar.IsEmpty())
            r.cdsContaPagar.Append();
        else
            r.cdsContaPagar.Edit();
    } else {
        pgcPadrao->setCurrentWidget(tshFormulario);
        r.cdsNotaFiscal.Edit();
    }
    boInsert = false;
    QWidget* const firstBoxes[] = {dbeNrInsJurClie, dbeNrInsJurNF, dbeCdFilial};
    // The counterpart page index is clamped into 0..2 to pick the box. For example, page 1
    // (supplier) focuses dbeNrInsJurNF. A disabled or hidden box is skipped.
    if (QWidget* first = firstBoxes[qBound(0, nbkDestino->currentIndex(), 2)];
        first->isEnabled() && first->isVisible())
        first->setFocus(Qt::OtherFocusReason);
}

// Runs after the records' own BeforeEdit handler. It is also reached when typing in a child grid
// starts the edit through EditaTabela, so the stock check is repeated here.
void TfrmLancNFEntrada::cdsNotaFiscalBeforeEdit() {
    const InvoiceView v(records_);
    if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N")
        host::ValidaInventario(connections_.netEstoque, branchCode(), dtDataProc);
    if (!boImportaNFe)
        nfeKeyChecked = false;
    // Only a change the operator starts needs the invoice to himself; the screen's own fills
    // run with boAlteraNF off.
    if (boAlteraNF)
        takeEditLock();
}

void TfrmLancNFEntrada::cdsNotaFiscalAfterEdit() {
    auto& header = records_.cdsNotaFiscal;
    // A header that already has pending changes travels with them anyway, so it is left untouched.
    if (header.ChangeCount() != 0)
        return;
    // Touches the products' value so the header travels with the changes even when only its
    // children were changed; the closing computes the real value.
    auto& products = header.FieldByName(QStringLiteral("VRPRODUTOS"));
    // For example, VRPRODUTOS 0 with VRNOTAFISC 150 becomes 150, and VRPRODUTOS 80 becomes 0.
    products.SetValue(
        products.AsFloat() == 0 ? header.FieldByName(QStringLiteral("VRNOTAFISC")).AsFloat() : 0.0);
}

// ---- confirm

void TfrmLancNFEntrada::sbtConfirmarClick() {
    // All confirming, including the closing and its checks, is delegated to ConfirmClosing.
    ConfirmClosing();
}

void TfrmLancNFEntrada::NotAvailableYet() {
    host::MensErro(QStringLiteral(
        "Esta operação ainda não está disponível nesta versão. Nenhuma alteração foi gravada."));
}

void TfrmLancNFEntrada::sbtReplicDocClick() {
    auto& r = records_;
    const InvoiceView v(r);
    // The toggle shows whether the server holds a replication of the invoice: after a refusal or
    // an error it goes back to the last answer, never down for a replication that is not there.
    bool replicated = !cdsVerifReplic.IsEmpty() &&
                      records::FieldText(cdsVerifReplic, "NRLANCTONFTRD") == v.row("NRLANCTONF");
    // Reloads the server's answer and updates both the toggle and the value the catch block
    // restores.
    const auto follow = [&] {
        frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetVerifReplic,
                    {v.row("CDFILIAL"), v.row("NRLANCTONF")}, cdsVerifReplic);
        replicated = !cdsVerifReplic.IsEmpty();
        mnuReplicDoc->setChecked(replicated);
    };
    try {
        if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N")
            host::ValidaInventario(connections_.netEstoque, branchCode(), dtDataProc);
        if (mnuReplicDoc->isEnabled())
            follow();
        // The header's entry date is preferred; the list row's date is used when the header has
        // none.
        const QDateTime entry = v.headerDate("DTENTRSAID").isValid() ? v.headerDate("DTENTRSAID")
                                                                     : v.rowDate("DTENTRSAID");
        // The entry date is cut to midnight, then combined with dtEvolEstoq and dtDataProc to give
        // the stock start and posting end used for the replication.
        const auto dates = entry_closing::ClosingDatesFor(QDateTime(entry.date(), QTime(0, 0)),
                                                          dtEvolEstoq, dtDataProc);
        dtInicial = dates.stock;
        dtFinal = dates.posting;
        if (Cli_dfe99400::frmReplicDoc)
            Cli_dfe99400::frmReplicDoc->FechaLinhas();
        Cli_dfe99400::boAposFechamento = false;
        Cli_dfe99400::CriaReplicDocNF(branchCode(), v.row("CDFILIAL"), v.row("NRLANCTONF"),
                                      dtInicial, dtFinal, true);
        // Asked again after creating, so the toggle shows what the server now holds.
        follow();
    } catch (...) {
        mnuReplicDoc->setChecked(replicated);
        throw;
    }
}

// ---- cancel

void TfrmLancNFEntrada::sbtCancelarClick() {
    auto& r = records_;
    // The child row the operator is typing in is dropped on its own; the invoice stays in edit.
    const auto typingIn = [this](std::initializer_list<QWidget*> grids) {
        // True when the focused widget is one of the grids or sits inside one.
        QWidget* focused = focusWidget();
        return std::any_of(grids.begin(), grids.end(), [focused](QWidget* grid) {
            return focused && (focused == grid || grid->isAncestorOf(focused));
        });
    };
    const std::pair<bool, nfe::data::TClientDataSet*> children[] = {
        {pgcPadrao->currentWidget() == tshVencimento, &r.cdsContaPagar},
        {typingIn({dbgItemProduto, dbgItemsNFForn}), &r.cdsItemProduto},
        {typingIn({dbgItemEncargo}), &r.cdsItemEncargo},
        {typingIn({dbgDadosAdic}), &r.cdsDadosAdic},
        {typingIn({dbgItemProImpos}), &r.cdsTrabItProImpos},
        {typingIn({dbgItemNotaFisc, dbgItemSemNF}), &r.cdsItemNotaFisc},
        {typingIn({dbgImposNFTot}), &r.cdsTrabImposNFTot},
    };
    // Checked in list order, and only the first child found editing is cancelled. Each click drops
    // one child row and leaves the header's edit open.
    for (const auto& [applies, ds] : children) {
        if (applies && ds->Active() && ds->Editing()) {
            ds->Cancel();
            return;
        }
    }

    // When boRetornoInscEsta is set, the operator must confirm. Answering no only sets boAlteraNF
    // back on and keeps the whole edit.
    if (boRetornoInscEsta && host::MessageDlg(msg("Cancel"), host::MsgDlgType::Confirmation,
                                              host::mbYes | host::mbNo) != host::mrYes) {
        boAlteraNF = true;
        return;
    }
    Cancela();
    stIdNFImpAF = QStringLiteral("N");
    stIDTPIJURFORN.clear();
    stNRINSJURFORN.clear();
    supplierRefreshPending = true;
    boNFImpNFe = false;

    stTodos = QStringLiteral("N");
    Cli_dfe99400::stCodigo.clear();
    // An empty list in browse leaves nothing to show, so only the insert path stays open.
    if (dtsRomaneioNF->State() == dsBrowse && r.cdsRomaneioNF.IsEmpty())
        DisableForInsert();
    boAlteraNumNF = false;
    boConsEtiq = false;
}

void TfrmLancNFEntrada::Cancela() {
    auto& r = records_;
    boCancela = true;
    boImpAFParaXML = false;
    boIncluiFiltro = false;
    SetColumnVisible(dbgItemProduto, "IDAVISOSITEM", false);
    stAuxiliaEntr = QStringLiteral("S");
    stShowInfoNFE = QStringLiteral("N");
    // While off, EditaTabela and ControlaBotoes ignore the state changes the cancels below cause.
    // It is set back on before ControlaBotoes is called.
    boAlteraNF = false;
    // The header is cancelled before the list row, and the edit lock is released only after both.
    if (r.cdsNotaFiscal.Active())
        r.cdsNotaFiscal.Cancel();
    if (r.cdsRomaneioNF.Active())
        r.cdsRomaneioNF.Cancel();
    releaseEditLock();
    if (r.cdsRomaneioNF.Active() && !r.cdsRomaneioNF.IsEmpty())
        reconfigureForListRow();
    // Drops every change still pending in the invoice records, not just the current row's edit.
    for (auto* ds : r.InvoiceRecords())
        if (ds->Active())
            ds->CancelUpdates();
    for (QWidget* w : std::initializer_list<QWidget*>{lblFilial, medCdFilial, btpFilial})
        w->setEnabled(!host::ModuFili());
    for (host::TDBGrid* grid : {dbgItemProduto, dbgItemNotaFisc, dbgItemSemNF})
        SetFirstButton(grid, host::cbsEllipsis);
    mnuErros->setEnabled(false);
    boAlteraNF = true;

    // Taken after the cancels: a cancelled new invoice's appended list row may no longer count.
    const bool hasRows = r.cdsRomaneioNF.Active() && !r.cdsRomaneioNF.IsEmpty();
    // A cancelled new invoice leaves no header whose supplier could be read again.
    if (r.cdsNotaFiscal.IsEmpty())
        supplierRefreshPending = false;
    // The list tab is enabled before it is made current, and ControlaBotoes runs while it shows.
    // Both tabs are then left enabled only when the list has rows.
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshFolhaDados), true);
    pgcPadrao->setCurrentWidget(tshFolhaDados);
    ControlaBotoes(dtsRomaneioNF);
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshFolhaDados), hasRows);
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshFormulario), hasRows);
    AtualizaMenus();

    boInsert = false;
    boVencAF = false;
    stlItemNF.clear();
    // These per-edit flags are cleared last, after the mode changes above that may still read
    // them.
    boAltLiberacao = boAlteraLib = boCancela = boNFImpNFe = boAlteraNumNF = false;
    supervisorGrant = 0;
}
