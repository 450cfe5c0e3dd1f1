#pragma once

// What the entry screen asks the server before it lets an invoice be changed or deleted: the
// replications already made of it, and the recipient's manifestation of its NF-e.

#include "platform/appserver/data_module.h"
#include "platform/data/packet.h"

namespace nfe::appserver::nf {

// cdsVerifReplic: one row per replication line made of an invoice.
const QList<data::FieldDesc>& verifReplicLayout();

// GetVerifReplic(branch, launch): the invoice's replication lines; empty when it has none.
rpc::Value replicationsOf(CallContext& c);

// GetManifestacao(company, state registration, environment, emission type, access key): the
// manifestation status digit ("1" to "8") of the NF-e, or an empty text when the server knows
// none for it.
rpc::Value manifestationOf(CallContext& c);

} // namespace nfe::appserver::nf
