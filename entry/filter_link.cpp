// The entry screen's side of the invoice list filter: opening it, loading the list it asks for
// and setting the screen up for what the list holds.

#include "contract/methods.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/records/field_text.h"
#include "messages/catalog.h"
#include "package/creators.h"
#include "platform/data/packet.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/numbers_dates.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace {

QDateTime dayOf(const QDate& date) {
    // An empty box travels as a null date: that end of the period is open.
    return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
}

} // namespace

void TfrmLancNFEntrada::sbtFiltroClick() {
    setFilterConfirmed(false);
    setInsertOnStart(false);
    Cli_dfe99300::CriaFiltroNFEntrada();
    followFilter();
}

void TfrmLancNFEntrada::followFilter() {
    // The markers answer one run of the filter: left set, the branch panel's next exit would
    // skip its own filter and start another new invoice.
    setFilterConfirmed(false);
    if (insertOnStart()) {
        setInsertOnStart(false);
        sbtIncluirClick();
    }
}

bool TfrmLancNFEntrada::FiltroAtivo() const {
    return focusWidget() == medCdFilial;
}

void TfrmLancNFEntrada::GetRomaneioNF(QString branch, QString series, QString operTypes,
                                      QString taxId, QString fromBranch, QString kind,
                                      const QDate& entryFrom, const QDate& entryTo,
                                      const QDate& issueFrom, const QDate& issueTo,
                                      QString noIssuePeriod, QString customer) {
    // Every argument travels by reference, as the server declares them; the server takes the
    // counterpart kind after the four dates.
    QDateTime from = dayOf(entryFrom), to = dayOf(entryTo), issued = dayOf(issueFrom),
              issuedTo = dayOf(issueTo);
    using host::Ref;
    frame_.load(
        connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetRomaneioNF,
        {Ref(branch), Ref(series), Ref(operTypes), Ref(taxId), Ref(fromBranch), Ref(from), Ref(to),
         Ref(issued), Ref(issuedTo), Ref(kind), Ref(noIssuePeriod), Ref(customer)},
        [this](nfe::data::DataPacket&& packet) {
            TLancNFEntradaRecords::LoadServerPacket(records_.cdsRomaneioNF, std::move(packet));
        },
        // The progress shows over the filter when the filter asked for the list.
        QApplication::activeModalWidget());
}

void TfrmLancNFEntrada::showFilteredList() {
    dtsRomaneioNF->SetEnabled(true);
    auto& list = records_.cdsRomaneioNF;
    if (!list.Active() || list.IsEmpty()) {
        MostraListaVazia();
        return;
    }
    ControlaBotoes(dtsRomaneioNF);
    const bool branchFree = !host::ModuFili();
    for (QWidget* w : std::initializer_list<QWidget*>{panFilial, lblFilial, medCdFilial, btpFilial})
        w->setEnabled(branchFree);
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshFormulario), true);
    OpenTipoOperac(records::TrimmedText(list, "CDTIPOOPER"));

    // Payables exist when the invoice's type uses them and the branch handles them; "M" means the
    // branch keeps them by hand elsewhere, so they are only shown.
    const auto& params = records_.cdsParamDFE;
    const QString handling = params.Active() && !params.IsEmpty()
                                 ? records::TrimmedText(params, "IDTRATAVENC")
                                 : QString();
    const bool payables = records::TrimmedText(list, "IDUTILVENC") != QLatin1String("N") &&
                          handling != QLatin1String("N");
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshVencimento), payables);
    dbgContaPagar->SetReadOnlyGrid(handling == QLatin1String("M"));
    AtualizaMenus();
}

void TfrmLancNFEntrada::MostraListaVazia() {
    for (QAction* command : {mnuAlterar, mnuExcluir, mnuProcurar, mnuVerificar})
        command->setEnabled(false);
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshFolhaDados), true);
    pgcPadrao->setCurrentWidget(tshFolhaDados);
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshFormulario), false);
    pgcPadrao->setTabEnabled(pgcPadrao->indexOf(tshVencimento), false);
    AtualizaMenus();
    for (QAction* tab : {mnuFormulario, mnuVencimentos})
        tab->setEnabled(false);
    mnuFolhaDados->setChecked(true);
}

void TfrmLancNFEntrada::openEmptyList() {
    auto& list = records_.cdsRomaneioNF;
    if (list.Active())
        list.Close();
    list.CreateDataSet();
    dtsRomaneioNF->SetEnabled(true);
    MostraListaVazia();
}

void TfrmLancNFEntrada::Vd_Periodo(QLineEdit* start, QLineEdit* end) {
    const QDate from = host::DateSetText(start->text()).toDate();
    const QDate to = host::DateSetText(end->text()).toDate();
    // The period's noun ("emissão", "entrada") is the catalogue's text for the start box's name.
    const QString what = messages::entryText(start->objectName());
    const auto refuse = [&](QLineEdit* box, const QString& key) {
        box->setFocus(Qt::OtherFocusReason);
        host::MensErro(messages::Format(messages::entryText(key), {what, what}));
    };
    if (!from.isValid() && to.isValid())
        refuse(start, QStringLiteral("DtInicial_Inf"));
    if (from.isValid() && !to.isValid())
        refuse(end, QStringLiteral("DtFinal_Inf"));
    if (from.isValid() && to < from)
        refuse(end, QStringLiteral("DtFinal_inv"));
}
