#pragma once

// What the entry screen asks the server while the clerk fills the invoice header: the fiscal
// models an operation type accepts, whether the counterpart's document number or the NF-e access
// key is already stored, the origin invoices of a return, and the supplier's qualification and
// EDI status. All of them only read.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

// GetModDoc(electronic mark "S" or "", operation type, all-models mark "T" or ""): the models the
// entry operation type accepts, the proposed one first; electronic ones only when the first mark
// is "S" and the last is not "T".
rpc::Value modelsOfType(CallContext& c);

// GetModDocFis(model, all-models mark "T" or "", electronic mark "S", "T" or "", operation type):
// the model by its code, or every model with "T", among those the type accepts; electronic ones
// only with "S".
rpc::Value modelOfType(CallContext& c);

// GetModFiscEle: as GetModDocFis, electronic models only whatever the third argument says.
rpc::Value electronicModelOfType(CallContext& c);

// GetNrForn(supplier, series, number, "T" insert / "N" edit, invoice branch, launch, insert,
// operation type, branch), GetNrClie and GetNrFilial (client or issuing branch first, without
// the operation type): the invoices the branch received from that counterpart with the same
// series and number, leaving out the invoice being edited.
rpc::Value supplierNumberTaken(CallContext& c);
rpc::Value clientNumberTaken(CallContext& c);
rpc::Value branchNumberTaken(CallContext& c);

// getVdCAcesso(access key, branch followed by launch): the stored invoices, of any branch, that
// carry the key, other than the one named.
rpc::Value accessKeyTaken(CallContext& c);

// GetNFOrigem(number, all-numbers mark, series, all-series mark, branch, identifier type&,
// tax identifier&, issuing branch&): the invoices the branch holds from that counterpart that a
// return or complement may refer to.
rpc::Value originInvoices(CallContext& c);

// GetQualifForn(central purchasing branch, supplier, entry date): the supplier's qualifications
// granted by that branch that are in force on the date.
rpc::Value supplierQualifications(CallContext& c);

// VerifFornEDI(tax identifier): "S" when the supplier sends its invoices by EDI, else "N".
rpc::Value ediSupplier(CallContext& c);

// The handlers of the header look-ups, by name.
Handlers headerLookupHandlers();

} // namespace nfe::appserver::nf
