#pragma once

// The matching screen's rules over its datasets, apart from the widgets so each can be tried on
// its own: merging the AF items the screen receives, and the AF relations built from the
// matched NF-e items.

#include "platform/data/dataset.h"

#include <QString>

namespace rel_pro_af_nfe {

// Merges every row of aux (the AF items as received) into merged by destination branch,
// launching branch, AF, product and brand: a row whose unit price equals the merged one's to 3
// decimals adds its quantity, total and discount; any other becomes a row of its own. products
// gets one row per AF product, keeping the brand, AF and date of its earliest planned delivery.
void MergeAF(nfe::data::TClientDataSet& aux, nfe::data::TClientDataSet& merged,
             nfe::data::TClientDataSet& products);

// Rebuilds relations (the entry screen's cdsNFRelacAF) from the matched NF-e items and the AF
// deliveries as received: each item relates, to the deliveries of its product (CDINFADPROD),
// what it brings in the product's units (quantity times the conversion factor), earliest
// delivery first and never more than a delivery still has open; two items of one product share
// the deliveries. Rows are stamped with the invoice's branch and launch "NOVOCODIGO".
void RelacionaAF(nfe::data::TClientDataSet& items, nfe::data::TClientDataSet& deliveries,
                 nfe::data::TClientDataSet& relations, const QString& branch);

} // namespace rel_pro_af_nfe
