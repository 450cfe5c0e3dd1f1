// The three modes of the screen (browse, insert, edit): which commands, tabs and boxes each one
// offers, and how typing in a child grid turns a browsing invoice into an edit.

#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/guard.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

using namespace Cli_dfe99000;
using namespace entry_edit;
using nfe::data::dsBrowse;
using nfe::data::dsEdit;
using nfe::data::dsInactive;
using nfe::data::dsInsert;
using nfe::data::IsEditing;

namespace {

// The supplier page of the counterpart notebook (client, supplier, issuing branch).
constexpr int kSupplierPage = 1;

void SetTabEnabled(QTabWidget* tabs, QWidget* page, bool enabled) {
    tabs->setTabEnabled(tabs->indexOf(page), enabled);
}

} // namespace

void TfrmLancNFEntrada::installEditModes() {
    // The records keep their own header handlers; the screen's rules run after them.
    auto chain = [](nfe::data::TClientDataSet::TDataSetNotifyEvent& event,
                    std::function<void()> ours) {
        auto previous = event;
        event = [previous, ours](nfe::data::TClientDataSet& ds) {
            if (previous)
                previous(ds);
            ours();
        };
    };
    chain(records_.cdsNotaFiscal.BeforeEdit, [this] { cdsNotaFiscalBeforeEdit(); });
    chain(records_.cdsNotaFiscal.AfterEdit, [this] { cdsNotaFiscalAfterEdit(); });
    for (host::TDataSource* child : {dtsItemProduto, dtsTrabItProImpos, dtsTrabImposNFTot,
                                     dtsItemEncargo, dtsContaPagar, dtsDadosAdic, dtsItemNotaFisc})
        host::connectGuarded(child, &host::TDataSource::stateChanged, this,
                             [this, child] { EditaTabela(child, true); });
}

void TfrmLancNFEntrada::Habilita(bool enable) {
    host::TfrmPadrao::Habilita(enable);
    dtsRomaneioNF->SetEnabled(enable);
    mnuReplicDoc->setEnabled(enable);
}

void TfrmLancNFEntrada::ControlaBotoes(host::TDataSource* dataSource) {
    if (!tshVencimento || !boAlteraNF)
        return; // still being built, or the screen is filling the datasets itself
    // While an invoice is typed its header decides, whichever source asked (a list scroll, a
    // tab change): confirm and cancel must never vanish under an open edit.
    if (dataSource != dtsPadrao && records_.cdsNotaFiscal.Editing())
        dataSource = dtsPadrao;
    const auto state = dataSource ? dataSource->State() : dsInactive;
    const bool browse = state == dsBrowse;
    const bool editing = IsEditing(state);
    const InvoiceView v(records_);

    mnuConfirmar->setEnabled(editing);
    mnuCancelar->setEnabled(editing);
    mnuIncluir->setEnabled(browse);

    // A row may be changed unless it is date-locked, blocked without a released payable, a
    // return typed by the external operator, replicated, or bound to its NF-e file.
    const bool rowOpen = v.listHasRows() && !boBloqueia && v.rowNotBlocked() &&
                         v.row("IDDOCREPLIC").isEmpty() && v.row("DSNOTAFISORIGOL").isEmpty();
    mnuAlterar->setEnabled(browse && rowOpen && v.row("IDNFDEVOOL") != u"S" &&
                           !xmlInvoiceLocked(false));
    mnuExcluir->setEnabled(browse && rowOpen);
    const bool onList = pgcPadrao->currentWidget() == tshFolhaDados;
    mnuProcurar->setEnabled(browse && onList && v.listHasRows());
    mnuVerificar->setEnabled(browse && v.listHasRows());

    mnuImportaAF->setEnabled(browse);
    mnuImportaNFe->setEnabled(browse && v.param("IDTPIMPNFE") == u"C");
    mnuConsisteAF->setEnabled(browse && v.listHasRows());
    mnuFiltro->setEnabled(browse || state == dsInactive);
    mnuReplicDoc->setEnabled(browse && dataSource->Enabled() && v.listHasRows() &&
                             v.rowNotBlocked() && !boBloqueia);
    mnuRateio->setEnabled(browse && v.row("IDSTATUS") != u"C" && v.rowNotBlocked());
    const bool mainShowing = dtsPadrao->Enabled() && v.listHasRows();
    mnuConheTransp->setEnabled(mainShowing && v.operType() == u"01" &&
                               nbkDestino->currentIndex() == kSupplierPage &&
                               !records_.cdsNotaFiscal.Editing());
    mnuAlmoLocal->setEnabled(mainShowing && !v.header("CDALMOXARIFE").isEmpty());
    mnuNFProdRural->setEnabled(state == dsEdit);

    // The day stock evolves from: the processing day, or an earlier entry date being changed.
    dtEvolEstoq = QDateTime(dtDataProc.date(), QTime(0, 0));
    if (state == dsEdit) {
        for (const QDateTime& entry : {v.rowDate("DTENTRSAID"), v.headerDate("DTENTRSAID")})
            if (entry.isValid() && entry < dtEvolEstoq)
                dtEvolEstoq = entry;
    }

    // The list cannot be browsed away from an invoice being typed.
    // Switched before the list tab is disabled, so the tabs never pick another page themselves.
    if (state == dsInsert || (state == dsEdit && onList)) {
        SetTabEnabled(pgcPadrao, tshFormulario, true);
        pgcPadrao->setCurrentWidget(tshFormulario);
    }
    SetTabEnabled(pgcPadrao, tshFolhaDados, !editing);

    paintHeaderBoxes();
    applyCounterpartLock();
    AtualizaMenus();
}

void TfrmLancNFEntrada::paintHeaderBoxes() {
    const InvoiceView v(records_);
    const int type = v.operType().toInt();
    const bool typed = type == 9 || type == 10 || type == 12 || type == 13;
    // Information colour: the system fills the box; window colour: the operator types it.
    PaintBox(dbeSerie, type != 14 && !typed);
    PaintBox(dbeNumero, type != 14 && !typed && type != 8 && !v.operTypeIssuesNumber(lookups));
    PaintBox(dbeModDocFis, type != 9 && type != 10);
}

void TfrmLancNFEntrada::AtualizaMenus() {
    if (!tshVencimento)
        return; // still being built
    const std::pair<QAction*, QWidget*> tabs[] = {{mnuFolhaDados, tshFolhaDados},
                                                  {mnuFormulario, tshFormulario},
                                                  {mnuVencimentos, tshVencimento}};
    for (const auto& [item, page] : tabs) {
        item->setEnabled(pgcPadrao->isTabEnabled(pgcPadrao->indexOf(page)));
        item->setChecked(pgcPadrao->currentWidget() == page);
    }
}

void TfrmLancNFEntrada::DisableForInsert() {
    if (!host::ModuFili()) {
        medCdFilial->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QAction* command : {mnuAlterar, mnuExcluir, mnuProcurar, mnuVerificar})
        command->setEnabled(false);
    for (QWidget* page : {tshFolhaDados, tshFormulario, tshVencimento})
        SetTabEnabled(pgcPadrao, page, false);
    for (QAction* item : {mnuFolhaDados, mnuFormulario, mnuVencimentos})
        item->setEnabled(false);
    mnuFolhaDados->setChecked(true);
}

void TfrmLancNFEntrada::EditaTabela(host::TDataSource* dataSource, bool enable) {
    const auto state = dataSource->State();
    // Rows the screen writes itself (work tables, loaded sections) are no operator's change.
    if (!enable || !boAlteraNF || (state != dsEdit && state != dsInsert) ||
        records_.cdsNotaFiscal.State() != dsBrowse)
        return;
    try {
        records_.cdsNotaFiscal.Edit();
    } catch (...) {
        // The header refused (locked by another session, a stock count...): the child's typing
        // must not survive without it.
        dataSource->DataSet()->Cancel();
        throw;
    }
}

void TfrmLancNFEntrada::dtsPadraoStateChange(host::TDataSource& sender) {
    if (!tshVencimento)
        return; // still being built
    // The header's first opening comes before any edit: the edit hooks are in place in time.
    if (!editModesInstalled_) {
        editModesInstalled_ = true;
        installEditModes();
    }
    ControlaBotoes(dtsPadrao);
    const auto state = sender.State();
    // The branch cannot change under an invoice being typed.
    const bool editing = IsEditing(state);
    for (QWidget* w : std::initializer_list<QWidget*>{lblFilial, medCdFilial, btpFilial})
        w->setEnabled(!host::ModuFili() && !editing);
    for (const char* name : {"lblEmpresa", "lblTipoOper"})
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(name)))
            label->setEnabled(state == dsInsert);
    for (QWidget* w :
         std::initializer_list<QWidget*>{btpEmpresa, dbeCdEmpresa, btpTipoOper, dbeCdTipoOper})
        w->setEnabled(state == dsInsert);
    if (state == dsEdit && !boAlteraLib) {
        try {
            Verif_Liberacao();
        } catch (...) {
            cancelEditFailure();
            throw;
        }
    }
}

void TfrmLancNFEntrada::cancelEditFailure() {
    // Back to the list row as it was before the edit began.
    records_.cdsRomaneioNF.Cancel();
    records_.cdsNotaFiscal.Cancel();
    records_.cdsContaPagar.Cancel();
    records_.cdsItemProduto.Cancel();
    ControlaBotoes(dtsRomaneioNF);
    reconfigureForListRow();
}

void TfrmLancNFEntrada::reconfigureForListRow() {
    cdsRomaneioNFAfterOpen();
}
