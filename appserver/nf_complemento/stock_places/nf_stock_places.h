#pragma once

// Where an invoice's goods are kept: the warehouse, location and batch of each item, which the
// warehouse/location picker of the entry screen shows beside the warehouse and location it sets.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

// GetProdAlmoLoca(branch, launch): the invoice's items in the layout ProdAlmoLoca, by item
// sequence, each with its product's tree code and name. A new invoice (empty launch or
// "NOVOCODIGO") has none stored yet and answers no rows. Refuses a branch the operator does not
// work at and a launch the branch does not hold.
Handlers stockPlaceHandlers();

} // namespace nfe::appserver::nf
