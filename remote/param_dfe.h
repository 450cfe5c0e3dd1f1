#pragma once

// The branch parameters: GetParamDFE into cdsParamDFE and the branch's tax groups (GetImpFili)
// into cdsGrupoImpFili, each through the call frame without a progress text. Nothing is asked of
// the server when cdsParamDFE already holds the branch.

#include <QString>

namespace nfe::data {
class TClientDataSet;
}

namespace nfe::remote {

class CallFrame;
struct EntryConnections;

void GetParamDFE(CallFrame& frame, EntryConnections& connections, const QString& branch,
                 data::TClientDataSet& cdsParamDFE, data::TClientDataSet& cdsGrupoImpFili);

} // namespace nfe::remote
