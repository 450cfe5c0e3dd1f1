#pragma once

// What the entry screen asks the server while an item is typed, posted or deleted: the product's
// last purchase cost (the price-irregularity warning), whether it is kept in batches, the labels
// and audits of an invoice's items, whether the invoice came from AFs (and from which products),
// and whether the branch keeps fiscal control. All read-only; docs/item-checks.md has the rules.
//
// GetCustoCmpProd(movement branch, stock product): cdsCustoCmpProd, one row: the net unit cost of
//   the branch's latest purchase of the stock product, per stock unit; 0 when it never bought it.
// GetProdFili(movement branch, stock product): cdsVerifLote, one row: IDUTCTRLLOTE "S" when the
//   product is kept in batches at the branch, else "N".
//   Both accept an empty branch (an item without its movement branch yet): cost 0, no batches.
// GetVerifEtiq(branch, launch): cdsEtiqRegera, the labels of the invoice's items.
// GetProdAudit(branch, launch, item): cdsVd_ProdAudit, the item's audits.
// GetVerifAfPiloto(branch, launch): B, an AF the invoice received from goes to the pilot
//   warehouse.
// GetVerifNFImpAF(branch, launch): cdsVerifNFImpAF, the items of the AFs the invoice received
//   from.
// Utiliza_ControleFiscal(branch): S "S" when the branch keeps fiscal control, else "N".
// Each refuses a branch the operator does not work at, and a launch the branch does not hold; a
// new launch ("NOVOCODIGO") has nothing stored and answers empty or false.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

Handlers itemCheckHandlers();

} // namespace nfe::appserver::nf
