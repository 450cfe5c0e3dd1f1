#include "appserver/common/query_packet.h"
#include "appserver/modules.h"

namespace nfe::appserver {

namespace {

// GetParamDFE: one row for a branch with parameters, none for a branch without.
rpc::Value branchParameters(CallContext& c) {
    static const QString sql = selectOf(layouts::paramDFE(), QStringLiteral("T")) +
                               QStringLiteral(" FROM PARAMDFE T WHERE T.CDFILIAL = ?");
    return rpc::Value(queryPacket(c.db, sql, {c.text(0)}, layouts::paramDFE()));
}

} // namespace

RdmDocFiscEntrada::RdmDocFiscEntrada()
    : ContractModule(contract::kDocFiscEntrada, {{"GetParamDFE", branchParameters}}) {}

} // namespace nfe::appserver
