// The AF consistency command: the invoice's AF relations, fetched only for a stored invoice
// whose relations the screen does not hold yet, then the report.

#include "contract/methods.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "package/creators.h"
#include "platform/host/dialogs.h"

using entry_loading::msg;
using entry_loading::TrimmedText;

void TfrmLancNFEntrada::sbtConsisteAFClick() {
    auto& relations = records_.cdsNFRelacAF;
    const QString branch = TrimmedText(records_.cdsNotaFiscal, "CDFILIAL").isEmpty()
                               ? TrimmedText(records_.cdsRomaneioNF, "CDFILIAL")
                               : TrimmedText(records_.cdsNotaFiscal, "CDFILIAL");
    const QString launch = TrimmedText(records_.cdsNotaFiscal, "NRLANCTONF").isEmpty()
                               ? TrimmedText(records_.cdsRomaneioNF, "NRLANCTONF")
                               : TrimmedText(records_.cdsNotaFiscal, "NRLANCTONF");
    // A new invoice's relations exist only on screen: the server has none to give, and the
    // list row of a new invoice names the processing branch, not the invoice's. Only a stored
    // invoice whose relations the screen does not hold is asked for them.
    const bool stored = TLancNFEntradaRecords::IsStoredLaunch(launch);
    const bool held = relations.Active() && !relations.IsEmpty() &&
                      TrimmedText(relations, "CDFILIAL") == branch &&
                      TrimmedText(relations, "NRLANCTONF") == launch;
    if (stored && !held)
        frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetNFRelacAF,
                    {branch, launch}, relations);
    if (!relations.Active() || relations.IsEmpty())
        host::MensErro(msg("NFnaoOriunda"));
    Cli_dfe99600::CriaConsisteAF();
}
