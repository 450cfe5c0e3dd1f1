// Deleting a whole invoice: the checks the screen makes before asking the server (inventory,
// service occurrences, the supervisor's release, the NF-e manifestation, the monthly basis), the
// one remote call that takes the invoice and its stock and financial effects out, and what the
// screen does with the result records it answers.

#include "contract/methods.h"
#include "entry/closing/closing_results.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "messages/tmessages.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/business/release.h"
#include "platform/host/business/stock.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/module_codes.h"

#include <QAction>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>

using namespace Cli_dfe99000;
using entry_edit::InvoiceView;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::rpc::Value;

namespace {

// The host's two-button dialog answers this for its first button.
constexpr int kFirstButton = 10;

// The codes that stop a deletion with the catalogue text of the same key.
bool StopsWithOwnText(const QString& code) {
    return code == u"Nao_Excl" || code == u"Amostra_Cad" || code == u"Nota_Emit" ||
           code == u"Lanc_Aprov";
}

bool Holds(nfe::data::TClientDataSet& result, const char* code) {
    return result.Active() && result.Locate(QStringLiteral("CDERRO"), QString::fromLatin1(code));
}

} // namespace

// ---- the delete command

void TfrmLancNFEntrada::sbtExcluirClick() {
    auto& r = records_;
    auto& row = r.cdsRomaneioNF;
    if (!row.Active() || row.IsEmpty())
        return;
    const auto atEnd = qScopeGuard([] { boAlteraNumNF = false; });
    const InvoiceView v(r);
    const QString branch = branchCode();

    if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N")
        host::ValidaInventario(connections_.netEstoque, branch, host::DataProc(branch));
    GetNotaFiscal(v.row("CDFILIAL"), v.row("NRLANCTONF"));

    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetMovOcorr,
                {v.header("CDFILIAL"), v.header("NRLANCTONF")}, cdsMovOcorr);
    if (!cdsMovOcorr.IsEmpty())
        host::MensErro(
            messages::Format(msg("Ocorr_Atend"), {TrimmedText(cdsMovOcorr, "NROCORRMOV")}));

    try {
        SenhaLiberacao();
    } catch (...) {
        DropPendingChanges();
        throw;
    }
    host::Confirma_Liberacao(connections_.netEstoque, connections_.netAutoriza, branch,
                             boAltLiberacao, v.rowDate("DTENTRSAID"), v.row("NRLANCTONF"),
                             &supervisorGrant);
    Vd_FiliInat();
    if (host::MessageDlg(msg("Excl_Lanc"), host::MsgDlgType::Confirmation,
                         host::mbYes | host::mbNo) != host::mrYes) {
        boAltLiberacao = false;
        supervisorGrant = 0;
        return;
    }

    // An NF-e the recipient confirmed, or acknowledged, is deleted only when the clerk insists.
    QString manifestation;
    frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
        manifestation =
            connections_.netLancNFEntrada
                .AppServer(nfe::contract::nf::GetManifestacao,
                           {v.header("CDEMPRESA"), v.header("CDINSCESTA"), v.header("IDTPAMBNFE"),
                            v.header("IDTIPOEMISNFE"), v.header("NRACESSONFE")})
                .toString();
    });
    const QString state = manifestation.left(1);
    if (state == u"4" || state == u"8") {
        const QString named = msg2(QStringLiteral("Manif%1").arg(state).toLatin1().constData());
        if (host::MsgAlertEx(messages::Format(msg2("BloqManif_Exc"), {named}), 3,
                             {msg("Sim"), msg("Nao")}, 2, 0, 0) != kFirstButton) {
            DropPendingChanges();
            return;
        }
    }

    // An invoice inside a monthly calculation basis is taken out by the host's basis screen.
    bool inMonthlyBasis = false;
    frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
        inMonthlyBasis = connections_.netLancNFEntrada
                             .AppServer(nfe::contract::nf::BaseCalcMensal,
                                        {v.row("CDFILIAL"), v.row("NRLANCTONF")})
                             .toBool();
    });
    if (inMonthlyBasis) {
        // The last value is the cancel flag the basis screen may set.
        QVariantList params{branch, v.row("CDFILIAL"), v.row("NRLANCTONF"), false, false};
        // A host without the basis screen has said so; nothing is deleted behind its back.
        if (!host::LoadBPL(host::modules::BaseCalcMensal, params))
            throw host::EAbort();
        if (params.value(4).toBool())
            throw host::EAbort();
    }
    // The replication toggle is the menu item; its toolbar button follows it.
    // The clerk sees the mirrors the deletion takes along; closing the screen instead keeps them.
    if (mnuReplicDoc->isChecked()) {
        Cli_dfe99400::boExclusao = true;
        const auto reset = qScopeGuard([] { Cli_dfe99400::boExclusao = false; });
        Cli_dfe99400::CriaReplicDocNF(branch, v.row("CDFILIAL"), v.row("NRLANCTONF"), dtInicial,
                                      dtFinal, true);
        if (Cli_dfe99400::boCancelado) {
            boReplic = false;
            throw host::EAbort();
        }
        boReplic = true;
    }
    if (!inMonthlyBasis)
        Exclui_NF(QStringLiteral("0"));
}

void TfrmLancNFEntrada::DropPendingChanges() {
    auto& r = records_;
    for (auto* ds : r.InvoiceChildRecords())
        if (ds->Active())
            ds->CancelUpdates();
    if (r.cdsRomaneioNF.Active())
        r.cdsRomaneioNF.Cancel();
    if (r.cdsNotaFiscal.Active())
        r.cdsNotaFiscal.Cancel();
    ControlaBotoes(dtsRomaneioNF);
    reconfigureForListRow();
}

// ---- the remote deletion

void TfrmLancNFEntrada::Exclui_NF(const QString& releaseArg) {
    auto& r = records_;
    auto& row = r.cdsRomaneioNF;
    const InvoiceView v(r);
    const QDateTime entry = v.rowDate("DTENTRSAID");
    const auto dates = entry_closing::ClosingDatesFor(QDateTime(entry.date(), QTime(0, 0)),
                                                      dtEvolEstoq, dtDataProc);
    QDateTime stockDate = dates.stock, postingDate = dates.posting;
    if (cdsRetornoFecha.Active())
        cdsRetornoFecha.EmptyDataSet();
    if (!cdsProdIrreg.Active()) {
        cdsProdIrreg.AddField(QStringLiteral("CDPRODUTO"), nfe::data::ftString, 10);
        cdsProdIrreg.CreateDataSet();
    }
    cdsProdIrreg.EmptyDataSet();
    const QString branch = v.row("CDFILIAL"), launch = v.row("NRLANCTONF");
    GetNotaFiscal(branch, launch);

    QString release = WithSupervisorGrant(releaseArg);
    const QString log = messages::Format(msg2("mens_Log"), {v.header("NRLANCTONF")});
    frame_.callWithRetry(connections_.netLancNFEntrada, msg("Exc_msg"), [&] {
        const Value answer = connections_.netLancNFEntrada.AppServer(
            nfe::contract::nf::DeletaNotaFiscal,
            {branch, launch, v.row("NRLANCESTQ"), branchCode(), entry, host::Ref(stockDate),
             host::Ref(postingDate), v.param("IDESTONLINE"), host::Ref(release),
             v.header("CDALMOXARIFE"), v.header("CDTIPOOPER"), boReplic, v.header("CDINTEGRACAO"),
             v.header("NRACESSONFE"), log, Value(TipoOper(8)), host::Operador()});
        cdsRetornoFecha.Close();
        cdsRetornoFecha.SetData(answer.toPacket());
    });

    if (cdsRetornoFecha.IsEmpty()) {
        // Gone on the server: the grant that let it through is spent with it.
        SupervisorGrantSpent();
        row.Delete();
        row.MergeChangeLog();
        // The count under the list drops with the row.
        RefreshStatus();
        pgcPadrao->setCurrentWidget(tshFolhaDados);
        dbgPadrao->setFocus(Qt::OtherFocusReason);
        if (row.IsEmpty()) {
            MostraListaVazia();
            DisableForInsert();
        }
        return;
    }

    bool stockBlocked = false;
    for (cdsRetornoFecha.First(); !cdsRetornoFecha.Eof(); cdsRetornoFecha.Next()) {
        const QString code = TrimmedText(cdsRetornoFecha, "CDERRO");
        if (code == u"LIB00200_3") {
            stockBlocked = true;
            cdsProdIrreg.Append();
            cdsProdIrreg.SetFieldValue(QStringLiteral("CDPRODUTO"),
                                       TrimmedText(cdsRetornoFecha, "CDOBJETO"));
            cdsProdIrreg.Post();
        } else if (StopsWithOwnText(code)) {
            host::MensErro(msg(code.toLatin1().constData()));
        } else {
            const QString object = TrimmedText(cdsRetornoFecha, "CDOBJETO");
            const int at = cdsRetornoFecha.RecNo();
            const bool refused = Holds(cdsRetornoFecha, "OCORR_ERRO");
            const bool implanted = !refused && Holds(cdsRetornoFecha, "LIB00200_2");
            cdsRetornoFecha.SetRecNo(at);
            if (refused)
                host::ShowDetailError(msg("Erro"), object);
            else if (implanted)
                host::MensErro(msg("Implan_Rea"));
        }
    }
    // The offer to delete with negative stock answers only a stock block: a refusal for another
    // reason has been shown and no release list could lift it.
    if (!stockBlocked)
        return;
    if (v.param("IDPERMESTNEG") != u"S") {
        host::MensErro(msg("Del_Est_Irreg"), false);
        update();
        if (pgcPadrao->currentWidget() != tshFormulario)
            ChangeTab(tshFormulario);
        sbtErros->setEnabled(true);
        mnuErros->setEnabled(true);
        return;
    }
    QString releaseList;
    ResultIrreg(releaseList);
    const QString text = msg("OpcExc") + QStringLiteral("\n\n") + msg("opc_exc1") +
                         QStringLiteral("\n") + msg("opc_exc2");
    if (host::MsgAlertEx(text, 3, {msg("BtnExc1"), msg("BtnExc2")}, 2, 0, 0) == kFirstButton)
        Exclui_NF(releaseList);
}
