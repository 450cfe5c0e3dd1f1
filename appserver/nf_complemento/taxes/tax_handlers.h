#pragma once

// The taxes of an incoming invoice's items as the entry screen asks for them, computed by the tax
// engine from the tax registry, and the registers around them. All of them only read.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

// GetImpoItem (33 arguments, the screen's item and header): the item's taxes in the layout
// cdsImpoItemAF, the invoice's totals in cdsImpoNFAF (the totals sent, argument 12, with the
// item's taxes added), and "S". The fiscal group (argument 5, by reference) chooses the
// incidences; without one only the incidences without group apply. Refuses what the registers
// do not hold and an incidence the engine cannot compute, naming the tax and the item.
rpc::Value itemTaxes(CallContext& c);

// GetGrpImpFili(branch, group&): the branch's fiscal group per tax (cdsGrupoImpFili); the group
// argument receives the branch's default fiscal group.
rpc::Value branchGroups(CallContext& c);

// GetGrpImpInscEsta(branch, company, state registration, operation type, group&): the fiscal
// groups that have entry incidences for the registration and type (cdsGrpImpInscEsta). An empty
// group argument receives the branch's default group when it is among them, else the first.
rpc::Value registrationGroups(CallContext& c);

// GetEnquadramentoLegal: the IPI legal frameworks (cdsEnqLegalIPI).
rpc::Value ipiFrameworks(CallContext& c);

// GetProxCodProd(branch): an array whose element 1 is the next free product code.
rpc::Value nextProductCode(CallContext& c);

Handlers taxHandlers();

} // namespace nfe::appserver::nf
