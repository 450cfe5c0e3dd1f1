/*
 * Loads a branch's parameters and its tax groups through the call frame, each call retried as the
 * frame retries.
 */
#include "remote/param_dfe.h"

#include "contract/methods.h"
#include "platform/data/dataset.h"
#include "remote/call_frame.h"
#include "remote/connections.h"

namespace nfe::remote {

void GetParamDFE(CallFrame& frame, EntryConnections& connections, const QString& branch,
                 data::TClientDataSet& cdsParamDFE, data::TClientDataSet& cdsGrupoImpFili) {
    // Only the current row's CDFILIAL is compared, and cdsGrupoImpFili is not checked, so on a
    // match it keeps whatever it already held.
    if (cdsParamDFE.Active() && !cdsParamDFE.IsEmpty() &&
        cdsParamDFE.FieldByName("CDFILIAL").AsString() == branch)
        return;
    // Both stay counted open across the two calls.
    CountedConnection docFisc(frame, connections.netDocFiscEntr);
    // Each load counts its connection again (1, 2, 1), so these two holders keep both open between
    // the calls instead of closing and reopening them.
    CountedConnection lanc(frame, connections.netLancNFEntrada);
    frame.load(connections.netDocFiscEntr, QString(), contract::dfe::GetParamDFE, {branch},
               cdsParamDFE);
    frame.load(connections.netLancNFEntrada, QString(), contract::nf::GetImpFili, {branch},
               cdsGrupoImpFili);
}

} // namespace nfe::remote
