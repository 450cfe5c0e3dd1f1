// Closing the invoice: the last checks on screen, the clerk's confirmation, the one remote call
// that stores the whole invoice, and what the screen does with the answer when it was stored.

#include "contract/methods.h"
#include "entry/closing/closing_results.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "entry/records/field_text.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/data/read_only_lift.h"
#include "platform/host/business/release.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/module_codes.h"
#include "platform/host/text_utils.h"
#include "screens/replic_doc/replic_doc.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <exception>

using namespace Cli_dfe99000;
using entry_edit::InvoiceView;
using entry_edit::SetColumnVisible;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::TClientDataSet;
using nfe::rpc::Value;

namespace {

QString S(const char* text) {
    return QString::fromLatin1(text);
}

void SetFirstReadOnly(host::TDBGrid* grid) {
    if (grid->Columns().isEmpty())
        return;
    grid->Column(0).ReadOnly = true;
    grid->Column(0).ButtonStyle = host::cbsNone;
    grid->ColumnsChanged();
}

void PostPending(TClientDataSet& ds) {
    if (ds.Active() && ds.Editing())
        ds.Post();
}

// A dataset's pending changes as the server expects them, or null when it has none.
Value DeltaOrNull(const TClientDataSet& ds) {
    if (!ds.Active() || ds.ChangeCount() == 0)
        return Value();
    return Value(TLancNFEntradaRecords::ServerPacket(ds, ds.Delta()));
}

// A dataset's whole content; an unopened one travels as an empty packet.
Value WholeData(const TClientDataSet& ds) {
    if (!ds.Active())
        return Value(nfe::data::DataPacket{});
    return Value(TLancNFEntradaRecords::ServerPacket(ds, ds.Data()));
}

// Deletes the rows the clerk marked as removed (IDDELETE "S"), so the delta carries them.
void DeleteMarked(TClientDataSet& ds) {
    if (!ds.Active() || ds.ChangeCount() == 0 || !ds.FindField(S("IDDELETE")))
        return;
    ds.First();
    while (!ds.Eof()) {
        if (TrimmedText(ds, "IDDELETE") == u"S")
            ds.Delete();
        else
            ds.Next();
    }
}

bool MethodBuilt(const char* name) {
    const auto* method = nfe::contract::findMethod(
        QString::fromLatin1(nfe::contract::kNFComplemento), QString::fromLatin1(name));
    return method && method->state == nfe::contract::State::Built;
}

// A lookup's value on its current row; empty while it holds no row or lacks the field.
QString LookupText(const nfe::db::TADOIBQuery& query, const char* field) {
    if (!query.Active() || query.IsEmpty() || !query.FindField(S(field)))
        return QString();
    return query.FieldByName(S(field)).AsString().trimmed();
}

QDateTime WholeDay(const QDateTime& moment) {
    return QDateTime(moment.date(), QTime(0, 0));
}

} // namespace

// ---- the confirm command's path

void TfrmLancNFEntrada::ConfirmClosing() {
    const InvoiceView v(records_);
    Vd_FiliInat();
    pendingClosing = QStringLiteral("N");
    Vd_ModDocFisc(false);
    if (TipoOper(8) == u"S" && dbeDescCFOp->text().trimmed().isEmpty())
        RefuseField(dbeDescCFOp, msg2("justInf"));
    // A supplier whose invoices must come from their NF-e file cannot be typed by hand.
    if (v.header("IDORIGDESTNF") == u"F" && TipoOper(13) == u"S" &&
        TrimmedText(cdsParamForne, "IDOBRIMPXMLNF") == u"S" && !boImportaNFe &&
        records_.cdsNotaFiscal.State() == nfe::data::dsInsert && !nfeKeyChecked)
        RefuseField(dbeNumero, msg2("Blq_NFe_ForXML"));
    Atualiza_Valores();
    Vd_ChaveAcesso();
    Vd_ForneNFRemessa(true);
    Vd_NumeroNFRemessa(true);
    vd_Transpor();
    // The lines are chosen now and replicated once the closing stored the invoice: mirrors of a
    // new invoice would otherwise name "NOVOCODIGO", or outlive a closing that failed.
    bool replicate = false;
    if (!mnuReplicDoc->isChecked() && v.param("IDAVNFNREPEN") == u"S" &&
        host::MessageDlg(msg("NF_NRepli"), host::MsgDlgType::Confirmation,
                         host::mbYes | host::mbNo) == host::mrYes) {
        Cli_dfe99400::boAposFechamento = true;
        try {
            Cli_dfe99400::CriaReplicDocNF(branchCode(), v.row("CDFILIAL"), v.row("NRLANCTONF"),
                                          dtInicial, dtFinal, true);
        } catch (...) {
            Cli_dfe99400::boAposFechamento = false;
            throw;
        }
        Cli_dfe99400::boAposFechamento = false;
        replicate = Cli_dfe99400::frmReplicDoc && Cli_dfe99400::frmReplicDoc->ReplicacaoPendente();
    }
    FechaNotaFiscal(QStringLiteral("0"));
    if (replicate && !Existe_Erro() && v.row("NRLANCTONF") != TLancNFEntradaRecords::kNovoCodigo &&
        !v.row("NRLANCTONF").isEmpty() && Cli_dfe99400::frmReplicDoc &&
        Cli_dfe99400::frmReplicDoc->ReplicaAposFechamento(v.row("NRLANCTONF"))) {
        frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetVerifReplic,
                    {v.row("CDFILIAL"), v.row("NRLANCTONF")}, cdsVerifReplic);
        mnuReplicDoc->setChecked(!cdsVerifReplic.IsEmpty());
    }
    // Labels for the goods just received, where the branch prints them on receipt.
    TEntryLookups::Reopen(lookups.qryFiliRece, {{QStringLiteral("P_CDFILIAL"), branchCode()}});
    if (!Existe_Erro() && LookupText(lookups.qryFiliRece, "IDFUNCAOFILI") == u"O" && boHabEtiq &&
        v.param("IDETIQPRODOL") == u"S")
        Cli_dfe99950::CriaGeraEtiq();
    AjustaPanels();
    boImpAFParaXML = false;
    stAuxiliaEntr = QStringLiteral("S");
    if (records_.cdsItemProduto.Active() && !records_.cdsItemProduto.IsEmpty())
        records_.cdsItemProduto.First();
}

// ---- header editors into the invoice

void TfrmLancNFEntrada::Atualiza_Valores() {
    auto& header = records_.cdsNotaFiscal;
    if (!header.Active() || !header.Editing())
        return;
    // What is still being typed in a header box is written as leaving the box would write it.
    // The data-aware boxes have no meta-object of their own: found as line edits, then cast.
    for (auto* box : findChildren<QLineEdit*>()) {
        auto* editor = dynamic_cast<host::TDBEdit*>(box);
        const auto* field = editor ? editor->Field() : nullptr;
        if (field && &field->DataSet() == &header && editor->Link().Pending())
            editor->UpdateRecord();
    }

    // Invoice totals of item taxes that no item carries any more go with them.
    auto& taxes = records_.cdsTrabItProImpos;
    auto& totals = records_.cdsTrabImposNFTot;
    if (taxes.Active() && totals.Active()) {
        const bool filtered = taxes.Filtered();
        taxes.SetFiltered(false);
        const auto restore = qScopeGuard([&] { taxes.SetFiltered(filtered); });
        QSet<QString> carried;
        for (taxes.First(); !taxes.Eof(); taxes.Next())
            carried.insert(TrimmedText(taxes, "CDIMPOSTOIT"));
        totals.First();
        while (!totals.Eof()) {
            if (TrimmedText(totals, "IDPRODNOTA") == u"P" &&
                !carried.contains(TrimmedText(totals, "CDIMPOSTOT")))
                totals.Delete();
            else
                totals.Next();
        }
    }
    auto& items = records_.cdsItemProduto;
    if (items.Active() && !items.IsEmpty()) {
        stCdProdEmiss = TrimmedText(items, "CDPRODEMIS");
        stDsProdEmiss = TrimmedText(items, "DSPRODEMIS");
    }
}

void TfrmLancNFEntrada::AtualizaTabTrab() {
    if (records_.cdsTrabItProImpos.Active() && !records_.cdsTrabItProImpos.IsEmpty() &&
        records_.cdsTrabImposNFTot.Active() && !records_.cdsTrabImposNFTot.IsEmpty())
        return;
    RebuildWorkTables();
}

// ---- the closing

void TfrmLancNFEntrada::FechaNotaFiscal(const QString& releaseArg) {
    auto& r = records_;
    auto& header = r.cdsNotaFiscal;
    const InvoiceView v(r);
    // The items of an invoice bound to its NF-e are read-only to the clerk; what the closing
    // itself writes into them (the launch it was given, names looked up again) must go through.
    const nfe::data::ReadOnlyLift ownWrites(r.cdsItemProduto);
    // However the closing ends the flags return to rest; one stopped by an error leaves the
    // invoice in edit, so the clerk can correct it.
    const int pending = std::uncaught_exceptions();
    bool cancelled = false;
    const auto atEnd = qScopeGuard([&] {
        boAlteraNF = true;
        boInsert = false;
        boAtuaNovoCod = false;
        if (std::uncaught_exceptions() > pending && !cancelled && header.Active() &&
            !header.IsEmpty() && !header.Editing())
            header.Edit();
    });

    // 1-3
    PostPending(r.cdsTrabItProImpos);
    SetColumnVisible(dbgItemProduto, "QTITEMORIG", TipoOper(14) == u"S");
    if (!v.row("IDDOCREPLIC").isEmpty())
        host::MensErro(msg2("NF_REPLICADA"));
    boAlteraNF = false;
    closingDialogActive = true;

    // 4: closing a stored invoice again needs the release its entry date asks for.
    const bool inserting = header.State() == nfe::data::dsInsert ||
                           !TLancNFEntradaRecords::IsStoredLaunch(v.header("NRLANCTONF"));
    if (!inserting && closedOnce) {
        try {
            SenhaLiberacao();
        } catch (...) {
            for (auto* ds : r.InvoiceChildRecords())
                if (ds->Active())
                    ds->CancelUpdates();
            if (r.cdsRomaneioNF.Active())
                r.cdsRomaneioNF.Cancel();
            header.Cancel();
            cancelled = true;
            ControlaBotoes(dtsRomaneioNF);
            reconfigureForListRow();
            throw;
        }
    }
    // 5-6
    if (pgcPadrao->currentWidget() == tshVencimento)
        PostPending(r.cdsContaPagar);
    // The header's own checks in the closing's order, the invoice value and ValidaCampos with
    // them.
    CheckHeaderForClosing();
    // 7-8: the item still being typed is posted as the clerk's own post would: its taxes are
    // asked of the server then, and a closing that stopped tracking changes would store it
    // without them.
    if (r.cdsItemProduto.Active() && r.cdsItemProduto.Editing()) {
        boAlteraNF = true;
        const auto tracked = qScopeGuard([] { boAlteraNF = false; });
        r.cdsItemProduto.Post();
    }
    PostPending(r.cdsTrabItProImpos);
    // 9
    Vd_DataVenc();
    Vd_NFOrigObrig();

    // 10: an invoice needs its items, or the documents it stands for.
    const QString type = v.operType();
    auto& items = r.cdsItemProduto;
    const bool noItems = !items.Active() || items.IsEmpty();
    if (noItems && type != u"05" && !(v.param("IDNFOUTRASNF") == u"S" && type == u"11")) {
        pgcPadrao->setCurrentWidget(tshFormulario);
        nbkItensNF->setCurrentIndex(0);
        FocusGridColumn(QStringLiteral("dbgItemProduto"), QStringLiteral("CDARVPROD"));
        if (!boPertFili) {
            boPertFili = true;
            throw host::EAbort();
        }
        host::MensErro(msg("Item_Cad"));
    }
    auto& related = r.cdsItemNotaFisc;
    const bool noRelated =
        !related.Active() || related.IsEmpty() ||
        (related.RecordCount() == 1 && TrimmedText(related, "NRLANCTONFIT").isEmpty());
    if (noRelated && type == u"05") {
        nbkItensNF->setCurrentIndex(1);
        RefuseField(dbgItemNotaFisc, msg("Itens_Inf"));
    }
    if (noRelated && type == u"11") {
        nbkTransport->setCurrentIndex(1);
        RefuseField(dbgItemSemNF, msg("ItemSemNF_Inf"));
    }
    // 11
    if (type == u"03" || type == u"05" || type == u"11")
        PostPending(related);

    // 12: payables generated at closing when the clerk left none.
    ReopenTipoOperac(type);
    const auto typeField = [this](const char* field) {
        return LookupText(lookups.qryTipoOperac, field);
    };
    auto& payables = r.cdsContaPagar;
    const QString origin = v.header("IDORIGDESTNF");
    if ((!payables.Active() || payables.IsEmpty()) && typeField("IDUTILVENC") != u"N" &&
        (typeField("IDGERAVENC") != u"N" || boVencAF) && (origin.isEmpty() || origin == u"F")) {
        if (header.FieldByName(QStringLiteral("VRNOTAFISC")).AsFloat() != 0) {
            if (LookupText(lookups.qryFornecedor, "IDTPFORPGTFO").isEmpty())
                host::MessageDlg(msg("Forn_Vista"), host::MsgDlgType::Information, host::mbOK);
            boAlteraNF = true;
            GravaVencimento();
            boAlteraNF = false;
        } else {
            host::MessageDlg(msg("VrNota_zero"), host::MsgDlgType::Information, host::mbOK);
        }
    }
    PostPending(items);
    // 13-14: every live item's CST and CFOP, where the branch keeps fiscal control; returns,
    // type "03" and import invoices carry the fiscal codes of their origin or their file.
    if (TipoOper(0) != u"S" && v.operType() != u"03" && TipoOper(18) != u"S" &&
        UtilizaControleFiscal()) {
        if (TipoOper(8) == u"N" && records::FieldText(cdsParamForne, "IDSIMPLESNACIONAL") != u"S" &&
            TipoOper(10) == u"S")
            Vd_CstItem();
        if (TipoOper(11) == u"S" && TipoOper(8) == u"N")
            Vd_CfopItem();
    }

    // 15-16
    pgcPadrao->setCurrentWidget(tshFormulario);
    QWidget* const issuers[] = {dbeNrInsJurClie, dbeNrInsJurNF, dbeCdFilial};
    QWidget* issuer = issuers[qBound(0, nbkDestino->currentIndex(), 2)];
    (issuer->isEnabled() ? issuer : static_cast<QWidget*>(dbeSerie))
        ->setFocus(Qt::OtherFocusReason);
    host::Confirma_Liberacao(connections_.netEstoque, connections_.netAutoriza, branchCode(),
                             boAltLiberacao, v.headerDate("DTENTRSAID"), launchForRelease(),
                             &supervisorGrant);
    Libera_Alteracao_Replicacao();
    if (!boAlteraLib)
        Verif_Liberacao();
    // 17
    if (TipoOper(8) == u"S") {
        PostPending(r.cdsDadosAdic);
        if (!r.cdsDadosAdic.Active() || r.cdsDadosAdic.IsEmpty() ||
            TrimmedText(r.cdsDadosAdic, "DSDADOADIC").isEmpty())
            RefuseField(dbgDadosAdic, msg2("Mens_Adic"));
    }
    // 18
    if (host::MessageDlg(msg("Confirma"), host::MsgDlgType::Confirmation,
                         host::mbYes | host::mbNo) != host::mrYes) {
        boAltLiberacao = false;
        supervisorGrant = 0;
        throw host::EAbort();
    }

    // 19: the stock moves at the entry date, never after the stock evolution date; the posting
    // date is the latest of the entry date, the processing day and the stock evolution date.
    boIncluiFiltro = false;
    PostPending(header);
    const QDateTime entry = WholeDay(v.headerDate("DTENTRSAID"));
    const auto dates = entry_closing::ClosingDatesFor(entry, dtEvolEstoq, dtDataProc);
    QDateTime stockDate = dates.stock, postingDate = dates.posting;
    PostPending(r.cdsItemEncargo);
    PostPending(r.cdsContaPagar);
    PostPending(r.cdsDadosAdic);
    PostPending(related);
    PostPending(r.cdsTrabImposNFTot);

    // 20
    DeleteMarked(r.cdsNFRelacAF);
    boManipStatus = true;
    DeleteMarked(items);
    boManipStatus = false;
    // 21
    if (v.param("IDUTILNFELANCNF") == u"S" && stShowInfoNFE == u"N" &&
        !v.header("NRACESSONFE").isEmpty()) {
        stShowInfoNFE = QStringLiteral("S");
        Cli_dfe99240::CriaInfoNFe();
    }

    // 22: the packets, deltas where only the changes travel.
    Value a1 = DeltaOrNull(header), a2 = DeltaOrNull(items), a3 = WholeData(related),
          a4 = DeltaOrNull(r.cdsItemEncargo), a5 = DeltaOrNull(payables),
          a6 = DeltaOrNull(r.cdsDadosAdic), a7 = WholeData(r.cdsTrabItProImpos),
          a8 = WholeData(r.cdsTrabImposNFTot), a9 = DeltaOrNull(r.cdsNFRelacAF),
          a10 = WholeData(items);
    for (auto* ds : {&cdsRetornoFecha, &r.cdsErrosVisual, &cdsProdIrreg})
        if (ds->Active())
            ds->EmptyDataSet();

    // 23: apportionment marks; a stored invoice keeps its own apportionment unless asked.
    QString apportion1 = QStringLiteral("N"), apportion2 = QStringLiteral("P");
    const QString branch = v.header("CDFILIAL"), launch = v.header("NRLANCTONF");
    if (TLancNFEntradaRecords::IsStoredLaunch(launch)) {
        apportion1 = QStringLiteral("S");
        apportion2 = QStringLiteral("N");
        if (MethodBuilt(nfe::contract::nf::GetRateioNF)) {
            frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetRateioNF,
                        {branch, launch}, cdsRateioNF);
            if (!cdsRateioNF.IsEmpty() &&
                host::MessageDlg(msg2("Rat_Aut"), host::MsgDlgType::Confirmation,
                                 host::mbYes | host::mbNo) != host::mrYes)
                apportion2 = QStringLiteral("S");
        }
    }

    // 24-25
    QString release = WithSupervisorGrant(releaseArg), protocol, stockLaunch = v.row("NRLANCESTQ");
    const Value devolution(TipoOper(0)), stockCancelled(TipoOper(8));
    Value answer;
    frame_.callWithRetry(connections_.netLancNFEntrada, msg("FechaNF"), [&] {
        answer = connections_.netLancNFEntrada.AppServer(
            nfe::contract::nf::FechaNotaFiscal,
            {host::Ref(a1),
             host::Ref(a2),
             host::Ref(a3),
             host::Ref(a4),
             host::Ref(a5),
             host::Ref(a6),
             host::Ref(a7),
             host::Ref(a8),
             host::Ref(a9),
             host::Ref(a10),
             v.header("CDFILIRECE"),
             entry,
             v.param("IDESTONLINE"),
             host::Ref(stockDate),
             host::Ref(postingDate),
             stockLaunch,
             header.FieldByName(QStringLiteral("VRPRODUTOS")).AsFloat(),
             host::Ref(release),
             type,
             host::Operador(),
             v.param("IDNFOUTRASNF"),
             v.header("CDSERIEENTR"),
             host::FiliProc(),
             returnChosen,
             header.FieldByName(QStringLiteral("VRNOTAFISC")).AsFloat(),
             devolution,
             nbkDestino->currentIndex() == 2,
             v.header("CDINTEGRACAO"),
             cdsItemNFe.Active() ? WholeData(cdsItemNFe) : Value(),
             host::Ref(apportion1),
             host::Ref(apportion2),
             stockCancelled,
             v.param("IDPERVISIMPSCRE"),
             host::Ref(protocol),
             host::Ref(stShowInfoNFE)});
        cdsRetornoFecha.Close();
        cdsRetornoFecha.SetData(answer.toPacket());
    });
    boHabEtiq = true;
    monthlyBasisAsked = false;
    apportionMark2_ = apportion2;

    if (Existe_Erro()) {
        closedOnce = false;
        ReadClosingErrors();
    } else {
        ClosingSucceeded();
    }
    FinishClosing();
}

// ---- a stored invoice

void TfrmLancNFEntrada::ClosingSucceeded() {
    auto& r = records_;
    auto& header = r.cdsNotaFiscal;
    closedOnce = true;
    SupervisorGrantSpent();
    QString launch, stockLaunch;
    for (cdsRetornoFecha.First(); !cdsRetornoFecha.Eof(); cdsRetornoFecha.Next()) {
        const QString code = TrimmedText(cdsRetornoFecha, "CDERRO");
        if (code == u"AVISO_ERRO" || code == u"NOTAFISCAL")
            Atualiza_ErrosAvisos();
        else if (code == u"NF_N_APROV")
            host::MessageDlg(msg2("NF_N_APROV"), host::MsgDlgType::Information, host::mbOK);
        else if (code == u"NRLANCTONF")
            launch = TrimmedText(cdsRetornoFecha, "CDOBJETO");
        else if (code == u"NRLANCESTQ")
            stockLaunch = TrimmedText(cdsRetornoFecha, "CDOBJETO");
    }
    const QString type = TrimmedText(header, "CDTIPOOPER");
    ConfereErros(false);
    for (auto* ds : {&cdsRetornoFecha, &r.cdsErrosVisual, &cdsProdIrreg})
        if (ds->Active())
            ds->EmptyDataSet();

    // The new number goes into the invoice and every row still waiting for it.
    const bool wasNew = TrimmedText(header, "NRLANCTONF") == TLancNFEntradaRecords::kNovoCodigo;
    if (!launch.isEmpty() && wasNew) {
        boAtuaNovoCod = true;
        header.Edit();
        header.SetFieldValue(QStringLiteral("NRLANCTONF"), launch);
        header.SetFieldValue(QStringLiteral("IDUTILVENC"),
                             LookupText(lookups.qryTipoOperac, "IDUTILVENC"));
        header.Post();
        for (auto* ds : {&r.cdsItemProduto, &r.cdsContaPagar}) {
            if (!ds->Active())
                continue;
            for (ds->First(); !ds->Eof(); ds->Next()) {
                if (TrimmedText(*ds, "NRLANCTONF") != TLancNFEntradaRecords::kNovoCodigo)
                    continue;
                ds->Edit();
                ds->SetFieldValue(QStringLiteral("NRLANCTONF"), launch);
                ds->Post();
            }
        }
        boAtuaNovoCod = false;
        r.rememberedLaunch = launch;
    }
    const QString branch = TrimmedText(header, "CDFILIAL");
    const QString stored = TrimmedText(header, "NRLANCTONF");
    if (type == u"11" && (!r.cdsItemProduto.Active() || r.cdsItemProduto.IsEmpty()) &&
        TrimmedText(r.cdsParamDFE, "IDNFOUTRASNF") == u"S") {
        host::ActiveShowAvi(this, 6, msg("GetItensNF"));
        const auto hide = qScopeGuard([] { host::DeactiveShowAvi(); });
        GetItemProduto(branch, stored);
    }
    for (auto* ds : r.InvoiceRecords())
        if (ds->Active())
            ds->MergeChangeLog();
    if (r.cdsTrabItProImpos.Active())
        r.cdsTrabItProImpos.MergeChangeLog();

    // What the server stored, as it stored it.
    GetNotaFiscal(branch, stored);
    GetItemProImpos(branch, stored);
    GetImposNFTot(branch, stored, TrimmedText(header, "CDFORNECED"));
    GetDadosAdic(branch, stored);
    AtualizaTabTrab();
    // Rebuilt from what was stored, the work tables have nothing left to send.
    for (auto* ds : {&r.cdsTrabItProImpos, &r.cdsTrabImposNFTot})
        if (ds->Active())
            ds->MergeChangeLog();

    // The list row shows the stored invoice.
    auto& row = r.cdsRomaneioNF;
    if (row.Active() && !row.IsEmpty()) {
        boAtuaRoma = true;
        const auto restore = qScopeGuard([] { boAtuaRoma = false; });
        if (!row.Editing())
            row.Edit();
        for (const char* field :
             {"CDFILIAL", "NRLANCTONF", "DTENTRSAID", "CDSERIEENTR", "CDEMPRESA", "VRNOTAFISC",
              "CDFILIRECE", "IDTPIJURNF", "IDSTATUS", "NRINSJURNF", "IDENTRSAIDOP", "IDBLOQUEADO",
              "NRNOTAFISC", "CDTIPOOPER", "DTEMISSAO", "CDFILIEMIT", "IDORIGDESTNF",
              "IDNFGERADAVIAXML"})
            if (row.FindField(S(field)) && header.FindField(S(field)))
                row.SetFieldValue(S(field), header.FieldValue(S(field)));
        const auto fromLookup = [&row](const char* field, const nfe::db::TADOIBQuery& source) {
            if (row.FindField(S(field)) && !LookupText(source, field).isEmpty())
                row.SetFieldValue(S(field), LookupText(source, field));
        };
        fromLookup("NMTIPOOPER", lookups.qryTipoOperac);
        fromLookup("IDUTILVENC", lookups.qryTipoOperac);
        fromLookup("NMRAZSOCFORN", lookups.qryFornecedor);
        fromLookup("NMRAZSOCCLIE", lookups.qryCliente);
        fromLookup("NMFILIAL", lookups.qryFiliEmit);
        if (!stockLaunch.isEmpty() && row.FindField(QStringLiteral("NRLANCESTQ")) &&
            (TrimmedText(row, "NRLANCESTQ").isEmpty() ||
             TrimmedText(row, "NRLANCESTQ") == TLancNFEntradaRecords::kNovoCodigo))
            row.SetFieldValue(QStringLiteral("NRLANCESTQ"), stockLaunch);
        row.Post();
        row.MergeChangeLog();
    }
    inCodiItem = 0;
    inCodiItemNF = 0;
    // The invoice is stored: the edit is over and its lock goes back.
    releaseEditLock();

    pgcPadrao->setCurrentWidget(tshFormulario);
    boAlteraNF = true;
    ControlaBotoes(dtsRomaneioNF);
    for (QWidget* w : std::initializer_list<QWidget*>{lblFilial, medCdFilial, btpFilial})
        w->setEnabled(!host::ModuFili());
    sbtErros->setEnabled(false);
    mnuErros->setEnabled(false);

    const InvoiceView v(r);
    if (v.param("DSPARFILFIS").startsWith(u'S') && MethodBuilt(nfe::contract::nf::GeraArqExp))
        frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
            connections_.netLancNFEntrada.AppServer(nfe::contract::nf::GeraArqExp,
                                                    {branchCode(), v.headerDate("DTENTRSAID")});
        });
    if (MethodBuilt(nfe::contract::nf::GeraBaixaTotal))
        frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
            connections_.netLancNFEntrada.AppServer(nfe::contract::nf::GeraBaixaTotal,
                                                    {WholeData(r.cdsItemProduto),
                                                     WholeData(cdsEntrega), totalWriteOff,
                                                     v.row("CDFILIAL"), v.row("NRLANCTONF")});
        });
    if (cdsEntrega.Active())
        cdsEntrega.EmptyDataSet();
    totalWriteOff = false;
    if ((TipoOper(0) == u"S" || type == u"16") && v.header("IDORIGDESTNF") != u"L" &&
        MethodBuilt(nfe::contract::nf::GetOcorrAtend)) {
        const QString relatedBranch = TrimmedText(r.cdsItemNotaFisc, "CDFILIALIT");
        const QString relatedLaunch = TrimmedText(r.cdsItemNotaFisc, "NRLANCTONFIT");
        frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
            connections_.netLancNFEntrada.AppServer(
                nfe::contract::nf::GetOcorrAtend,
                {v.header("IDORIGDESTNF"), v.header("CDCLIENTE"), v.header("CDFORNECED"),
                 v.header("CDFILIEMIT"), relatedBranch, relatedLaunch, host::FiliProc(),
                 host::Operador(), host::NomeOperador(), v.row("CDFILIAL"), v.row("NRLANCTONF")});
        });
    }
    boVencAF = false;
    importedDocument = false;
    supplierRefreshPending = true;
}

void TfrmLancNFEntrada::FinishClosing() {
    stlItemNF.clear();
    if (dtsRomaneioNF->State() == nfe::data::dsEdit ||
        dtsRomaneioNF->State() == nfe::data::dsInsert)
        if (!records_.cdsNotaFiscal.Editing())
            records_.cdsNotaFiscal.Edit();
    for (host::TDBGrid* grid : {dbgItemProduto, dbgItemNotaFisc, dbgItemSemNF})
        SetFirstReadOnly(grid);
    stModDocFisc.clear();
    if (TrimmedText(records_.cdsParamDFE, "IDAVNFNOCORR") == u"S" && closingDialogActive)
        host::LoadBPL(host::modules::OcorrenciaNF, {QString(), QString(), QString()});
    if (pendingClosing == u"N") {
        pendingClosing = QStringLiteral("S");
        const InvoiceView v(records_);
        if (apportionMark2_ == u"S")
            host::LoadBPL(host::modules::RateioProduto,
                          {v.row("CDFILIAL"), v.row("NRLANCTONF"), v.row("CDEMPRESA")});
    }
}
