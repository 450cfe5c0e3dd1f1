#pragma once

// The matching of an NF-e's items to the system's products: the server's proposal for each item,
// the settings and product list the matching screen reads, and the supplier's codes remembered
// once the clerk confirms a match, so the supplier's next NF-e comes matched.

#include "appserver/common/contract_module.h"

#include <QString>
#include <optional>

namespace nfe::appserver::nf::matching {

// A GTIN worth looking up: 8, 12, 13 or 14 digits. "SEM GTIN" and anything else is none.
std::optional<QString> usableGtin(const QString& ean);

// Whether a unit price drifts further than tolerance percent from the last purchase price. No
// last price, no tolerance or a non-positive one mark nothing.
bool priceDrifts(double unitPrice, double lastPrice, std::optional<double> tolerancePercent);

// GetRelacItenNfe(NF-e items, AF items or null, branch, branch function): the items with the
// product proposed for each, in this order: the AF line the NF-e names (xPed, nItemPed), the
// supplier's code remembered (PRODFORNE), the GTIN. The branch's function is read from the
// branch, not taken from the client.
rpc::Value relatedItems(CallContext& c);

// GetParamIntegra(): the integration setting (cdsParamIntegra).
rpc::Value integrationParameters(CallContext& c);

// GetProdutoOL(): the products an "O" branch may receive (cdsProdutoOL).
rpc::Value olProducts(CallContext& c);

// SetRelacProdForne(related items, branch): remembers each related item's supplier code as the
// product chosen, with its conversion factor. Every row is checked before any is stored.
rpc::Value rememberSupplierCodes(CallContext& c);

Handlers matchingHandlers();

} // namespace nfe::appserver::nf::matching
