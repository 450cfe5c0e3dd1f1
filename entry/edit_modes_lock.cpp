// Who may change what of the invoice on screen: the read-only locks of its controls (dates,
// blocks, NF-e files) and the server's edit lock that keeps two operators off one invoice.

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "package/module_vars.h"
#include "platform/host/business/host_link.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"

#include <QPalette>

using namespace Cli_dfe99000;
using namespace entry_edit;
using nfe::data::dsEdit;
using nfe::data::dsInsert;

namespace entry_edit {

QDateTime InvoiceView::date(const nfe::data::TClientDataSet& ds, const char* field) {
    if (!records::HasCurrentRow(ds))
        return {};
    const auto* f = ds.FindField(QString::fromLatin1(field));
    return f && !f->IsNull() ? f->AsDateTime() : QDateTime();
}

bool InvoiceView::operTypeIssuesNumber(const TEntryLookups& lookups) const {
    const auto& q = lookups.qryTipoOperac;
    if (!q.Active() || q.IsEmpty() || !q.FindField(QStringLiteral("IDUTILEMISNF")))
        return false;
    return q.FieldByName(QStringLiteral("CDTIPOOPER")).AsString() == operType() &&
           q.FieldByName(QStringLiteral("IDUTILEMISNF")).AsString() == u"S";
}

void PaintBox(QWidget* box, bool systemFilled) {
    QPalette palette = box->palette();
    const QPalette standard = box->style()->standardPalette();
    palette.setColor(QPalette::Base, systemFilled ? standard.color(QPalette::ToolTipBase)
                                                  : standard.color(QPalette::Base));
    box->setPalette(palette);
}

void SetColumnVisible(host::TDBGrid* grid, const char* field, bool visible) {
    const int column = host::IndiceCol(*grid, QString::fromLatin1(field));
    if (column < 0)
        return;
    grid->Column(column).Visible = visible;
    grid->ColumnsChanged();
}

} // namespace entry_edit

namespace {

const QString kQuantity = QStringLiteral("QTITEMPROD");

// The item fields: only the quantity stays open when quantityOnly, all of them otherwise.
void OpenItemFields(nfe::data::TClientDataSet& items, bool quantityOnly) {
    for (int i = 0; i < items.FieldCount(); ++i) {
        auto& field = items.Fields(i);
        field.SetReadOnly(quantityOnly && field.FieldName() != kQuantity);
    }
}

} // namespace

bool TfrmLancNFEntrada::xmlInvoiceLocked(bool inserting) const {
    const InvoiceView v(records_);
    if (v.param("IDGERNFIGUALXML") != u"S")
        return false;
    return v.header("IDNFGERADAVIAXML") == u"S" ||
           (!inserting && v.row("IDNFGERADAVIAXML") == u"S");
}

void TfrmLancNFEntrada::BloqueiaNF(bool lock) {
    const InvoiceView v(records_);
    const bool inserting = records_.cdsNotaFiscal.State() == dsInsert;
    xmlLock_ = xmlInvoiceLocked(inserting);
    // An invoice read from an NF-e file keeps the fields that identify it, even where the
    // branch lets the rest be changed; the file is what the supplier issued.
    xmlKeyLock_ =
        !inserting && (v.row("IDNFGERADAVIAXML") == u"S" || v.header("IDNFGERADAVIAXML") == u"S");
    locked_ = lock;

    const bool readOnly = xmlLock_ || lock;
    // The data-aware controls carry no meta-object of their own: they are told apart by type.
    for (QWidget* page : {tshFormulario, tshVencimento}) {
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (auto* grid = dynamic_cast<host::TDBGrid*>(w))
                grid->SetReadOnlyGrid(readOnly);
            else if (auto* edit = dynamic_cast<host::TDBEdit*>(w))
                edit->SetReadOnlyField(readOnly);
            else if (auto* rich = dynamic_cast<host::TDBRichEdit*>(w))
                rich->Link().SetReadOnly(readOnly);
        }
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{btpSerieNF, btpModDocFisc, btpTransport, cbbFreteConta})
        w->setEnabled(!readOnly);
    if (!xmlLock_ && xmlKeyLock_) {
        for (host::TDBEdit* key : std::initializer_list<host::TDBEdit*>{
                 dbeSerie, dbeNumero, dbeModDocFis, dbdDtEmissao, dbeChaveAcesso})
            key->SetReadOnlyField(true);
        btpSerieNF->setEnabled(false);
        btpModDocFisc->setEnabled(false);
    }

    const bool headerFree = v.header("IDBLOQUEADO") != u"S";
    const bool bound = headerFree && xmlLock_;
    if (bound || (!lock && xmlLock_)) {
        // Only what the file cannot know stays open: the day the goods arrived and how many.
        dbdEntrSaid->SetReadOnlyField(boBloqueia && bound);
        const bool itemsOpen = !lock || v.row("IDBLOQUEADO") != u"S";
        for (host::TDBGrid* grid : {dbgItemProduto, dbgItemsNFForn})
            grid->SetReadOnlyGrid(!itemsOpen);
        OpenItemFields(records_.cdsItemProduto, true);
    } else {
        OpenItemFields(records_.cdsItemProduto, false);
    }
    applyCounterpartLock();
}

void TfrmLancNFEntrada::applyCounterpartLock() {
    const InvoiceView v(records_);
    const bool inserting = records_.cdsNotaFiscal.State() == dsInsert;
    const QString type = v.operType();
    const bool anyLock = xmlLock_ || xmlKeyLock_ || locked_;
    // The counterpart of a type-"03" invoice, or of a type whose counterpart comes from its
    // origin, is not typed once the invoice exists.
    const bool fixedByType = (type == u"03" && !inserting) || TipoOper(6) == u"S";
    dbeNrInsJurNF->SetReadOnlyField(anyLock || fixedByType);
    btpFornecedor->setEnabled(v.param("IDCONSFORNFJ") != u"N" && !anyLock && !fixedByType &&
                              ((type != u"03" && type != u"14") || boInsert) &&
                              TipoOper(0) == u"N");
}

void TfrmLancNFEntrada::takeEditLock() {
    const InvoiceView v(records_);
    const QString branch = v.header("CDFILIAL"), launch = v.header("NRLANCTONF");
    if (!TLancNFEntradaRecords::IsStoredLaunch(launch) ||
        (branch == lockedBranch_ && launch == lockedLaunch_))
        return;
    std::optional<QString> refusal;
    frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
        refusal = host::business::refusalOf([&] {
            connections_.netLancNFEntrada.AppServer(nfe::contract::nf::BloqueiaLancto,
                                                    {branch, launch});
        });
    });
    if (refusal)
        host::MensErro(*refusal); // the header stays as it was: another operator is on it
    lockedBranch_ = branch;
    lockedLaunch_ = launch;
}

void TfrmLancNFEntrada::releaseEditLock() {
    if (lockedLaunch_.isEmpty())
        return;
    const QString branch = lockedBranch_, launch = lockedLaunch_;
    lockedBranch_.clear();
    lockedLaunch_.clear();
    // A lock left behind blocks the others only until this session ends or idles out: the
    // operator is told, but the screen goes on.
    try {
        nfe::remote::CountedConnection open(frame_, connections_.netLancNFEntrada);
        connections_.netLancNFEntrada.AppServer(nfe::contract::nf::LiberaLancto, {branch, launch});
    } catch (const std::exception& e) {
        host::MensErro(QStringLiteral("O lançamento %1 da filial %2 continua reservado para esta "
                                      "sessão no servidor até ela terminar: %3")
                           .arg(launch.trimmed(), branch, QString::fromUtf8(e.what())),
                       false);
    }
}
