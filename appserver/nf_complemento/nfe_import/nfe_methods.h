#pragma once

// What the NF-e import screen and the entry screen ask the server about the NF-e documents it
// holds (taken in by the intake). All read; every document is answered only to an operator who
// works at the branch it is addressed to.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

// GetVdNrAcessoNFE(access key, branch): one row (IDIMPORTADA, CDFILIRECE) when the key is held:
// "S" and the branch of the invoice that already carries the key, else "N" and the branch the
// NF-e is addressed to; no row when the key is not held.
rpc::Value heldAccessKey(CallContext& c);

// GetInfoImpXML(access key) and ConfirmaNFE(company, emission date, tax id&, series, number): the
// held NF-e as the import answers it, an array of 6 (header, items, item taxes, charges,
// instalments, manifestation digit), with empty packets and "0" when none is held. A cancelled
// NF-e is refused.
rpc::Value nfeByKey(CallContext& c);
rpc::Value nfeByNumber(CallContext& c);

// GetVdLote(branch): the branch's batch, warehouse and location defaults (cdsVd_Lote).
rpc::Value batchDefaults(CallContext& c);

// GetImpInscEsta(origin code, company, state registration, origin kind): the fiscal group of each
// tax at the operator's branches of that company and registration.
rpc::Value registrationTaxGroups(CallContext& c);

// GetPrimDigCfop(kind followed by tax id, company, state registration): 1 when the supplier is in
// the registration's state, 2 in another state, 3 abroad.
rpc::Value entryCfopFirstDigit(CallContext& c);

// GetEmpreRelac(state registration, branch): the company behind the registration at the branch.
rpc::Value registrationCompany(CallContext& c);

Handlers nfeImportHandlers();

} // namespace nfe::appserver::nf
