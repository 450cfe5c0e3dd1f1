#pragma once

// What the entry screen asks the server before it lets an invoice be changed or deleted: the
// replications already made of it, the recipient's manifestation of its NF-e, and whether the
// day's stock implantation was already run for its entry date.

#include "appserver/common/module_base.h"
#include "platform/data/packet.h"

namespace nfe::appserver::nf {

// GetVerifReplic(branch, launch): the invoice's replication lines; empty when it has none.
rpc::Value replicationsOf(CallContext& c);

// GetManifestacao(company, state registration, environment, emission type, access key): the
// manifestation status digit ("1" to "8") of the NF-e, or an empty text when the server knows
// none for it.
rpc::Value manifestationOf(CallContext& c);

// Verif_Liberacao(receiving branch, entry date): one row with CDERRO "Lib00200_2" when the branch
// has run the stock implantation of that day; no row otherwise.
rpc::Value implantationCheckOf(CallContext& c);

} // namespace nfe::appserver::nf
