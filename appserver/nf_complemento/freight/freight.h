#pragma once

// Freight bills (CT-e, fiscal models 57 and 08) linked to the purchase invoices (operation type
// 01) whose goods they carried. A link is a related-document row (ITEMNOTAFISC) of the purchase
// naming the freight bill, so the purchase's entry screen shows it with its other related
// documents. A freight bill is linked once, with all the purchases it carried, and a purchase to
// the freight bills of one link only: a second link of either side is refused.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

// GetNfTransp(tax id as typed, supplier code, status letter, start date text, end date text,
// start date, end date): the freight bills of the operator's branches, by entry date and
// number, every row unmarked. The tax id, the code and the status narrow the list when given;
// the dates count when their texts hold digits.
rpc::Value freightBills(CallContext& c);

// GetNfCompra(the same seven): the purchase invoices, in the same way.
rpc::Value purchaseInvoices(CallContext& c);

// GetNfTranspAux(branch, launch) and GetNfCompraAux(branch, launch): the freight bills and the
// purchases of the links the launch takes part in, either side; the launch itself when it is a
// freight bill (or a purchase) with no link yet.
rpc::Value linkedFreightBills(CallContext& c);
rpc::Value linkedPurchases(CallContext& c);

// SetConfirma_Altera(purchase list, freight list): "Transp_cad" when a marked freight bill or a
// marked purchase is linked already, else "". Only reads: the screen asks before it confirms,
// and SetConfirma_Transp checks again.
rpc::Value linkTaken(CallContext& c);

// SetConfirma_Transp(purchase list, freight list): links every marked purchase with every marked
// freight bill, all or nothing. Both lists travel so the server needs nothing from an earlier
// call; each marked launch must exist at a branch of the operator, be of its kind, not be
// cancelled and not be linked already. Answers the stored rows (cdsItemNotaFisc's layout).
rpc::Value storeLink(CallContext& c);

Handlers freightHandlers();

} // namespace nfe::appserver::nf
