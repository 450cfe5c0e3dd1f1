#pragma once

// What the entry screen asks about an invoice's items while they are typed.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

// GetNrSeqItProd(branch, launch, product, unit price): the item sequence (NRSEQITPROD) of the
// first item of the stored invoice with that product (CDPRODUTO) and that unit price to the
// cent ("12.50" or "12,50"), empty when none. A return typed against a list of documents takes
// the sequence of the item it returns. Refuses a branch the operator does not work at, a launch
// the branch does not hold and a price that is not a number.
Handlers itemHandlers();

} // namespace nfe::appserver::nf
