#pragma once

// Replicating an incoming invoice to other branches by a replication model: the models
// (GetReplicDoc), the lines the screen edits (GetTrabReplicDoc) and the replication itself
// (GeraReplicDoc), which writes one mirror document per line in the call's transaction. The
// frame keeps its answer under the request id, so a retried call replicates once.

#include "appserver/common/contract_module.h"

#include <QDate>

namespace nfe::appserver::nf {

// GetReplicDoc(branch&, operation type, model code, "N"): the model of the branch and type.
rpc::Value replicationModel(CallContext& c);

// GetTrabReplicDoc(processing branch&, invoice branch&, launch&): the invoice's stored lines
// (IDDOCREPLIC = branch + launch) followed by every line of the processing branch's models
// (NRREPLICDOC set, no invoice yet), which the screen filters by the chosen code.
rpc::Value replicationLines(CallContext& c);

// GeraReplicDoc (17 arguments, docs/replication.md): checks every line again, then the
// destination budgets and the stock the exit lines take, and writes the mirrors. Answers the
// result records: none when stored without alerts.
rpc::Value replicate(CallContext& c);

// After the origin is closed again: its mirrors are written anew from the stored lines, so that
// they carry what the origin now holds.
void refreshMirrors(CallContext& c, const QString& branch, const QString& launch, const QDate& day);

Handlers replicationHandlers();

} // namespace nfe::appserver::nf
