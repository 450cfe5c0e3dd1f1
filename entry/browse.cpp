// Browsing the invoice list: the screen reconfigured for the current row, the list's own texts,
// the branch panel and the tab changes that fetch or drop the invoice shown.

#include "contract/methods.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "messages/catalog.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Cli_dfe99000;
using namespace entry_loading;
using nfe::data::dsEdit;
using nfe::data::dsInsert;
using nfe::data::TClientDataSet;

namespace {

// An entry date the branch does not let be launched: before the processing date unless earlier
// months are allowed, after it unless later dates are allowed (then up to a number of days).
bool EntryDateLocked(const QDate& entry, const QDate& processing, const TClientDataSet& params) {
    if (!entry.isValid() || !params.Active() || params.IsEmpty())
        return false;
    const auto flag = [&params](const char* field) { return TrimmedText(params, field); };
    const auto days = [&params](const char* field) {
        return qint64(params.FieldByName(QString::fromLatin1(field)).AsFloat());
    };
    if (flag("IDLANCDTMENFIL") == u"N" && flag("IDLANCDTMEN") == u"N" && entry < processing)
        return true;
    if (flag("IDLANCDTMAIFIL") != u"N")
        return entry > processing.addDays(days("NRDIASENTRPDFIL"));
    if (flag("IDLANCDTMAI") == u"N")
        return entry > processing;
    return entry > processing.addDays(days("NRDIASENTRPD"));
}

// Shows or hides field's column in grid.
void ShowColumn(host::TDBGrid* grid, const QString& field, bool visible) {
    const int column = host::IndiceCol(*grid, field);
    if (column < 0 || grid->Columns()[column].Visible == visible)
        return;
    grid->Column(column).Visible = visible;
    grid->ColumnsChanged();
}

bool inside(const QWidget* w, const QWidget* container) {
    return w && (w == container || container->isAncestorOf(w));
}

} // namespace

// ---- the list row

void TfrmLancNFEntrada::cdsRomaneioNFAfterOpen() {
    auto& row = records_.cdsRomaneioNF;
    const bool inserting = records_.cdsNotaFiscal.State() == dsInsert;
    const QString type = TrimmedText(row, "CDTIPOOPER");
    if (!inserting) {
        records_.lastOperType = type.isEmpty() ? QStringLiteral("00") : type;
        currentOperType = type;
    }
    ShowColumn(dbgItemProduto, QStringLiteral("QTITEMORIG"), TipoOper(14) == u"S");
    boSeqItProd = true;
    // A list refreshed by the closing keeps the screen as the closing left it.
    if (boAtuaRoma || !row.Active())
        return;

    if (!inserting)
        boBloqueia =
            EntryDateLocked(row.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime().date(),
                            dtDataProc.date(), records_.cdsParamDFE);
    ControlaBotoes(dtsRomaneioNF);

    ShowCompany(TrimmedText(row, "CDEMPRESA"));

    ShowOperationPanels(type);

    // The counterpart's tax id reads as a CNPJ or a CPF, in the list and in the header.
    const QString taxIdPicture = host::PictPess(TrimmedText(row, "IDTPIJURNF"));
    row.FieldByName(QStringLiteral("NRINSJURNF")).SetEditMask(taxIdPicture);
    if (!records_.cdsNotaFiscal.Editing())
        records_.cdsNotaFiscal.FieldByName(QStringLiteral("NRINSJURNF")).SetEditMask(taxIdPicture);

    AjustaPanels();
    mnuConheTransp->setEnabled(dtsPadrao->Enabled() && !row.IsEmpty() && type == u"01");

    const QString kind = TrimmedText(row, "IDORIGDESTNF");
    nbkDestino->setCurrentIndex(kind == u"C" ? 0 : kind == u"L" ? 2 : 1);
    grbFornecedor->setTitle(msg(kind == u"C" ? "Cliente" : "Fornecedor"));

    // A purchase shows the documents it relates to as soon as its row is chosen.
    if (row.State() == nfe::data::dsBrowse && !row.IsEmpty() && type == u"01") {
        stTp = TrimmedText(row, "IDTPIJURNF");
        stNr = TrimmedText(row, "NRINSJURNF");
        stFili = TrimmedText(row, "CDFILIEMIT");
        GetItemNotaFisc(TrimmedText(row, "CDFILIAL"), TrimmedText(row, "NRLANCTONF"));
        mnuConheTransp->setChecked(HasRelatedDocuments());
    }
}

void TfrmLancNFEntrada::AjustaPanels() {
    const QString type = currentOperType;
    const auto& row = records_.cdsRomaneioNF;
    const QString launch = TrimmedText(row, "NRLANCTONF");
    int related = 0;
    if (TLancNFEntradaRecords::IsStoredLaunch(launch)) {
        frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
            const auto answer = connections_.netLancNFEntrada.AppServer(
                nfe::contract::nf::GetCountNFOrig, {TrimmedText(row, "CDFILIAL"), launch});
            related = answer.type() == nfe::rpc::ValueType::Integer ? int(answer.toInteger()) : 0;
        });
    }
    // The shipment panel belongs to orders on another's account; the origin panel to returns,
    // types that name an origin and invoices that already relate documents.
    const bool shipment = type == u"14" || TipoOper(15) == u"S";
    const bool origin = type == u"03" || type == u"14" || TipoOper(0) == u"S" ||
                        TipoOper(2) == u"S" || TipoOper(4) == u"S" || related > 0;
    panDadosNFRemessa->setVisible(shipment);
    panNFOrigem->setVisible(origin);
    // The order the operator fills them in: the shipment before the origin it came from.
    if (auto* stack = qobject_cast<QVBoxLayout*>(panNFOrigem->parentWidget()->layout())) {
        const bool shipmentFirst = type == u"14";
        stack->removeWidget(panDadosNFRemessa);
        stack->removeWidget(panNFOrigem);
        stack->addWidget(shipmentFirst ? panDadosNFRemessa : panNFOrigem);
        stack->addWidget(shipmentFirst ? panNFOrigem : panDadosNFRemessa);
    }
}

// ---- the list grid's texts

std::optional<QString>
TfrmLancNFEntrada::ListCellText(const QString& field,
                                const std::function<QVariant(const QString&)>& rowValue) const {
    const auto value = [&rowValue](const char* name) {
        return rowValue(QString::fromLatin1(name)).toString().trimmed();
    };
    const QString kind = value("IDORIGDESTNF");
    // A branch that has the supplier's data typed blind hides it on the day it is entered.
    const bool hidden =
        TrimmedText(records_.cdsParamDFE, "IDOCINFORNF") == u"S" &&
        rowValue(QStringLiteral("DTENTRSAID")).toDateTime().date() == dtDataProc.date();
    if (field == u"NRINSJURNF") {
        if (kind == u"L")
            return value("CDFILIEMIT");
        QString formatted =
            host::FormatMaskText(host::PictPess(value("IDTPIJURNF")), value("NRINSJURNF"));
        if (hidden)
            formatted.chop(3);
        return formatted;
    }
    if (field == u"NMRAZSOCFORN")
        return value(kind == u"L" ? "NMFILIAL" : kind == u"C" ? "NMRAZSOCCLIE" : "NMRAZSOCFORN");
    if (field == u"NRNOTAFISC" || field == u"DTEMISSAO") {
        if (hidden)
            return QString();
        return std::nullopt;
    }
    return std::nullopt;
}

// ---- the branch panel

void TfrmLancNFEntrada::panFilialExit() {
    // The branch typed must exist; its processing date becomes the screen's.
    if (medCdFilial->text().trimmed().isEmpty()) {
        if (medCdFilial->isEnabled())
            medCdFilial->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg("Filial_Inf"));
    }
    Vd_Filial(false);
    const QString branch = medCdFilial->text().trimmed();

    if (!records_.cdsRomaneioNF.Editing()) {
        GetParamDFE(branch);
        const bool confirmed = filterConfirmed() || Cli_dfe99300::CriaFiltroNFEntrada();
        const auto& list = records_.cdsRomaneioNF;
        if (!confirmed || !list.Active() || list.IsEmpty()) {
            if (!host::ModuFili()) {
                medCdFilial->setFocus(Qt::OtherFocusReason);
            } else {
                dtsRomaneioNF->SetEnabled(true);
                dbgPadrao->setFocus(Qt::OtherFocusReason);
            }
        }
        followFilter();
    }

    dbeCodiCFOp->setEnabled(false);
    dbeDescCFOp->setEnabled(
        !(TrimmedText(records_.cdsParamDFE, "IDBLOQCFOPNF") == u"S" && TipoOper(11) != u"S"));
}

// ---- tabs

bool TfrmLancNFEntrada::pgcPadraoChanging(int newIndex) {
    if (newIndex == pgcPadrao->currentIndex() || !records_.cdsNotaFiscal.Editing() || !RunExitCheck)
        return true;
    // The field being left is checked as if the operator had tabbed out of it.
    QWidget* focus = focusWidget();
    QWidget* page = pgcPadrao->currentWidget();
    QWidget* control = nullptr;
    for (QWidget* w = focus; w && !control; w = w->parentWidget())
        if (dynamic_cast<host::TDBGrid*>(w))
            control = w;
    if (!control && page == tshFormulario &&
        (inside(focus, grbFornecedor) || inside(focus, grbDestReme)) &&
        (dynamic_cast<host::TDBEdit*>(focus) || dynamic_cast<host::TDBMaskEdit*>(focus)))
        control = focus;
    if (!control || !inside(control, page))
        return true;
    try {
        RunExitCheck(control);
        return true;
    } catch (const host::EAbort&) {
        return false; // the check has shown its message
    } catch (const std::exception& e) {
        host::MessageDlg(QString::fromUtf8(e.what()), host::MsgDlgType::Error, host::mbOK);
        return false;
    }
}

void TfrmLancNFEntrada::ChangeTab(QWidget* page) {
    if (pgcPadrao->currentWidget() != page && pgcPadraoChanging(pgcPadrao->indexOf(page)))
        pgcPadrao->setCurrentWidget(page);
}

void TfrmLancNFEntrada::pgcPadraoChange() {
    // One repaint for everything the change sets up.
    setUpdatesEnabled(false);
    const auto repaint = qScopeGuard([this] { setUpdatesEnabled(true); });
    auto& row = records_.cdsRomaneioNF;
    auto& header = records_.cdsNotaFiscal;
    QWidget* page = pgcPadrao->currentWidget();

    grbFornecedor->setTitle(msg(nbkDestino->currentIndex() == 0 ? "Cliente" : "Fornecedor"));
    const bool returnOfOperator = TrimmedText(row, "IDNFDEVOOL") == u"S" &&
                                  TrimmedText(row, "IDDOCREPLIC").isEmpty() &&
                                  !TrimmedText(row, "DSNOTAFISORIGOL").isEmpty();
    const bool lock = TrimmedText(row, "IDBLOQUEADO") == u"S" || boBloqueia || returnOfOperator;
    BloqueiaNF(header.State() == dsInsert ? false : lock);

    // Coming back to the invoice being typed checks its fiscal model against what changed.
    if (page == tshFormulario && header.Editing())
        Vd_ModDocFisc(false);

    const QString branch = TrimmedText(row, "CDFILIAL"), launch = TrimmedText(row, "NRLANCTONF");
    if (page != tshFolhaDados && row.Active() && !row.IsEmpty()) {
        if (launch.isEmpty()) {
            if (page == tshVencimento && header.State() != dsEdit) {
                boVenc = true;
                const auto done = qScopeGuard([] { boVenc = false; });
                GetContaPagar(branch, launch);
            }
        } else if (!header.Editing() && GetNFDadosGerais()) {
            ShowCompany(TrimmedText(header, "CDEMPRESA"));
            RefreshCounterpart();
            RebuildWorkTables();
            OpenInscrEstad(TrimmedText(header, "CDEMPRESA"), TrimmedText(header, "CDINSCESTA"));
            RefreshCarrier();
        }
    } else if (page == tshFolhaDados && focusWidget() != medCdFilial) {
        // The invoice's records live only while it is shown.
        for (TClientDataSet* ds : records_.InvoiceChildRecords())
            ds->Close();
        records_.cdsImposNFTot.Close();
        records_.cdsTrabItProImpos.Close();
    }
    AtualizaMenus();

    if (supplierRefreshPending) {
        supplierRefreshPending = false;
        RefreshSupplierParameters();
    }
}

void TfrmLancNFEntrada::RefreshSupplierParameters() {
    const auto& header = records_.cdsNotaFiscal;
    // A cancelled new invoice leaves no stored invoice whose supplier could be read again.
    const QString launch = TrimmedText(header, "NRLANCTONF");
    if (TrimmedText(header, "CDFILIAL").isEmpty() || !TLancNFEntradaRecords::IsStoredLaunch(launch))
        return;
    TEntryLookups::Reopen(lookups.qryFornecedor,
                          {{QStringLiteral("P_NRINSJURFORN"), TrimmedText(header, "NRINSJURNF")}});
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetParamForn,
                {TrimmedText(header, "CDFORNECED")}, cdsParamForne);
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetNFRelacAF,
                {TrimmedText(header, "CDFILIAL"), TrimmedText(header, "NRLANCTONF")},
                [this](const nfe::data::DataPacket& p) {
                    TLancNFEntradaRecords::LoadServerPacket(records_.cdsNFRelacAF, p);
                });
}
