// When a change of an invoice needs a supervisor: the entry date outside the window the branch
// allows (a supervisor's password), or a day whose stock implantation already ran (the clerk
// confirms). Who may release is the host's business; the screen decides when to ask.

#include "platform/host/business/release.h"

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/dialogs.h"
#include "remote/call_frame.h"
#include "screens/replic_doc/replic_doc.h"

#include <QTabWidget>

using namespace Cli_dfe99000;
using entry_loading::msg;
using entry_loading::TrimmedText;

namespace {

double days(const nfe::data::TClientDataSet& params, const char* field) {
    if (!params.Active() || params.IsEmpty())
        return 0;
    return params.FieldByName(QString::fromLatin1(field)).AsFloat();
}

} // namespace

void TfrmLancNFEntrada::SenhaLiberacao() {
    const auto& params = records_.cdsParamDFE;
    const bool onList = pgcPadrao->currentWidget() == tshFolhaDados;
    const auto& source = onList ? records_.cdsRomaneioNF : records_.cdsNotaFiscal;
    if (!source.Active() || source.IsEmpty())
        return;
    const QDate entry = source.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime().date();
    if (!entry.isValid())
        return;
    const QDate day = dtDataProc.date();
    // A date on a limit is inside the window; the branch's own limits are looked at first.
    const auto before = [&](const char* count) {
        return entry < day.addDays(-qint64(days(params, count)));
    };
    const auto after = [&](const char* count) {
        return entry > day.addDays(qint64(days(params, count)));
    };
    const bool outside =
        (before("NRDIASENTRFIL") && TrimmedText(params, "IDLANCDTMENFIL") == u"S") ||
        (after("NRDIASENTRPDFIL") && TrimmedText(params, "IDLANCDTMAIFIL") == u"S") ||
        (before("NRDIASENTR") && TrimmedText(params, "IDLANCDTMEN") == u"S") ||
        (after("NRDIASENTRPD") && TrimmedText(params, "IDLANCDTMAI") == u"S");
    if (!outside || boAltLiberacao)
        return;
    if (!host::CriaConf_Senha(branchCode(), TrimmedText(records_.cdsRomaneioNF, "NRLANCTONF"),
                              &supervisorGrant))
        throw host::EAbort();
    boAltLiberacao = true;
    boBloqueia = false;
}

void TfrmLancNFEntrada::Verif_Liberacao() {
    const auto& header = records_.cdsNotaFiscal;
    const QString branch = TrimmedText(header, "CDFILIRECE");
    if (branch.isEmpty())
        return;
    const QDateTime entry = header.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime();
    cdsVerifLiberacao.Close();
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::Verif_Liberacao,
                {branch, entry}, cdsVerifLiberacao);
    verifiedEntryDate_ = entry.date();
    bool implanted = false;
    for (cdsVerifLiberacao.First(); !cdsVerifLiberacao.Eof(); cdsVerifLiberacao.Next())
        implanted = implanted || TrimmedText(cdsVerifLiberacao, "CDERRO") == u"Lib00200_2";
    if (!implanted)
        return;
    if (host::MessageDlg(msg("Lanc_Bloq_Impl"), host::MsgDlgType::Confirmation,
                         host::mbYes | host::mbNo) != host::mrYes)
        throw host::EAbort();
    boAlteraLib = true;
}

QString TfrmLancNFEntrada::WithSupervisorGrant(const QString& list) const {
    if (supervisorGrant <= 0)
        return list;
    const QString token = QStringLiteral("LIBSUP=%1#").arg(supervisorGrant);
    return list.endsWith(QLatin1Char('#')) ? list + token : list + QLatin1Char('#') + token;
}

void TfrmLancNFEntrada::SupervisorGrantSpent() {
    if (supervisorGrant <= 0)
        return;
    supervisorGrant = 0;
    boAltLiberacao = false;
}

QString TfrmLancNFEntrada::launchForRelease() const {
    const QString launch = TrimmedText(records_.cdsNotaFiscal, "NRLANCTONF");
    return launch.isEmpty() ? TLancNFEntradaRecords::kNovoCodigo : launch;
}

void TfrmLancNFEntrada::Libera_Alteracao_Replicacao() {
    if (!mnuReplicDoc->isChecked())
        return;
    const entry_edit::InvoiceView v(records_);
    // The closing reads the stored lines: a screen not opened yet is built without showing.
    if (!Cli_dfe99400::frmReplicDoc)
        Cli_dfe99400::CriaReplicDocNF(branchCode(), v.row("CDFILIAL"), v.row("NRLANCTONF"),
                                      dtInicial, dtFinal, false);
    auto& lines = Cli_dfe99400::frmReplicDoc->cdsTrabReplicDoc;
    if (!lines.Active())
        return;
    const nfe::remote::CountedConnection stock(frame_, connections_.netEstoque);
    const nfe::remote::CountedConnection autoriza(frame_, connections_.netAutoriza);
    const QDateTime entry = v.headerDate("DTENTRSAID");
    for (lines.First(); !lines.Eof(); lines.Next()) {
        const QString branch = TrimmedText(lines, "IDENTRSAIDTRD") == u"E"
                                   ? TrimmedText(lines, "CDFILIDESTTRD")
                                   : TrimmedText(lines, "CDFILIORIGTRD");
        // Each branch the mirrors reach is asked on its own: a release granted at one branch
        // says nothing of another's period.
        bool granted = false;
        host::Confirma_Liberacao(connections_.netEstoque, connections_.netAutoriza, branch, granted,
                                 entry);
    }
    lines.First();
}
