// The freight-bill toggle of the entry screen and what the freight-bill screen reads of it. A
// purchase's links to the freight bills that carried it are among its related documents
// (cdsItemNotaFisc), so the toggle stays down while the invoice has any.

#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/records/field_text.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/business/stock.h"
#include "platform/host/date_edit.h"
#include "screens/filtro_nf_entrada.h"

#include <QAction>

using namespace Cli_dfe99000;
using records::TrimmedText;

namespace {

// Related documents that name a launch (a blank row the grid keeps for typing does not count).
bool hasRelatedDocuments(nfe::data::TClientDataSet& related) {
    if (!related.Active())
        return false;
    const nfe::data::TField& launch = related.FieldByName(QStringLiteral("NRLANCTONFIT"));
    for (int recNo = 1; recNo <= related.RecordCount(); ++recNo)
        if (!related.ValueAt(recNo, launch).toString().trimmed().isEmpty())
            return true;
    return false;
}

} // namespace

bool TfrmLancNFEntrada::HasRelatedDocuments() {
    return hasRelatedDocuments(records_.cdsItemNotaFisc);
}

void TfrmLancNFEntrada::sbtConheTranspClick() {
    // The toggle has already moved when the handler runs; an error puts it back.
    const bool down = mnuConheTransp->isChecked();
    try {
        const entry_edit::InvoiceView v(records_);
        if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N")
            host::ValidaInventario(connections_.netEstoque, branchCode(), dtDataProc);
        if (!down && HeaderEditing()) {
            // Releasing it on an invoice being typed drops its current related document.
            auto& related = records_.cdsItemNotaFisc;
            if (related.Active() && !related.IsEmpty())
                related.Delete();
            return;
        }
        // Viewing keeps the toggle down: the invoice still has its link.
        mnuConheTransp->setChecked(true);
        const auto& row = records_.cdsRomaneioNF;
        const QString origin = TrimmedText(row, "IDORIGDESTNF");
        const bool party = origin == u"C" || origin == u"F";
        stTp = party ? TrimmedText(row, "IDTPIJURNF") : QString();
        stNr = party ? TrimmedText(row, "NRINSJURNF") : QString();
        stFili = party ? QString() : TrimmedText(row, "CDFILIEMIT");
        GetItemNotaFisc(TrimmedText(row, "CDFILIAL"), TrimmedText(row, "NRLANCTONF"));
        Cli_dfe99700::CriaConheTransp(down);
        mnuConheTransp->setChecked(hasRelatedDocuments(records_.cdsItemNotaFisc));
    } catch (...) {
        mnuConheTransp->setChecked(!down);
        throw;
    }
}

std::pair<QString, QString> TfrmLancNFEntrada::CurrentRelatedDocument() const {
    const auto& related = records_.cdsItemNotaFisc;
    return {TrimmedText(related, "CDFILIALIT"), TrimmedText(related, "NRLANCTONFIT")};
}

std::pair<QDate, QDate> TfrmLancNFEntrada::ListEntryPeriod() const {
    TfrmFiltroNFEntrada* filter = Cli_dfe99300::frmFiltroNFEntrada.data();
    if (!filter)
        return {};
    return {filter->depEntrIni->Date(), filter->depEntrFim->Date()};
}

void TfrmLancNFEntrada::FreightLinked() {
    // The link is stored; a closing of this invoice keeps it whatever its list still shows, but
    // the clerk sees it now.
    const auto& row = records_.cdsRomaneioNF;
    GetItemNotaFisc(TrimmedText(row, "CDFILIAL"), TrimmedText(row, "NRLANCTONF"));
    mnuConheTransp->setChecked(hasRelatedDocuments(records_.cdsItemNotaFisc));
}
