/*
 * Loads a branch's document parameters and its tax groups into the caller's two datasets. Both
 * loads are skipped when the parameters dataset already holds rows for that branch.
 */
#include "server/param_dfe.h"

#include "platform/data/dataset.h"
#include "server/call_frame.h"
#include "server/connections.h"

namespace nfe::server {

void GetParamDFE(CallFrame& frame, EntryConnections& connections, const QString& branch,
                 data::TClientDataSet& cdsParamDFE, data::TClientDataSet& cdsGrupoImpFili) {
    // Only cdsParamDFE is checked, so cdsGrupoImpFili is left untouched whenever that branch's
    // parameters are already loaded. An inactive or empty dataset always reloads.
    if (cdsParamDFE.Active() && !cdsParamDFE.IsEmpty() && cdsParamDFE.FieldByName("CDFILIAL").AsString() == branch)
        return;
    // Both stay counted open across the two calls.
    CountedConnection docFisc(frame, connections.netDocFiscEntr);
    CountedConnection lanc(frame, connections.netLancNFEntrada);
    frame.load(connections.netDocFiscEntr, QString(), QStringLiteral("GetParamDFE"), {branch}, cdsParamDFE);
    frame.load(connections.netLancNFEntrada, QString(), QStringLiteral("GetImpFili"), {branch}, cdsGrupoImpFili);
}

} // namespace nfe::server
