#include "appserver/common/query_packet.h"
#include "appserver/modules.h"

namespace nfe::appserver {

namespace {

QString selectOf(const QList<data::FieldDesc>& fields, const QString& rest) {
    QStringList names;
    for (const data::FieldDesc& f : fields)
        names << f.name;
    return QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QLatin1Char(' ') + rest;
}

// GetParamDFE: one row for a branch with parameters, none for a branch without.
rpc::Value branchParameters(CallContext& c) {
    static const QString sql =
        selectOf(layouts::paramDFE(), QStringLiteral("FROM PARAMDFE WHERE CDFILIAL = ?"));
    return rpc::Value(queryPacket(c.db, sql, {c.text(0)}, layouts::paramDFE()));
}

} // namespace

RdmDocFiscEntrada::RdmDocFiscEntrada()
    : ContractModule(contract::kDocFiscEntrada, {{"GetParamDFE", branchParameters}}) {}

} // namespace nfe::appserver
