#pragma once

// The edit lock of an invoice: one session at a time changes a stored invoice. The lock lives
// in BLOQLANCTO, keyed by the invoice, so that every application server behind one address sees
// it; a lock whose session has ended or gone idle past the session limit blocks nobody.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

// The refusal an operator reads when another session holds the invoice: the entry screen's own
// catalogue text "Lanc_Bloq", which the screen shows as it stands.
QString lockedByOther();

// BloqueiaLancto(branch, launch): takes the lock, or keeps it when this session already holds
// it; takes over a dead session's lock; refuses with lockedByOther() while another live session
// holds it. Answers true.
rpc::Value lockInvoice(CallContext& c);

// LiberaLancto(branch, launch): drops this session's lock (a lock not held is already free);
// refuses with lockedByOther() when another live session holds it. Answers true.
rpc::Value releaseInvoice(CallContext& c);

// For the methods that store an invoice: refuses with lockedByOther() when another live session
// holds its lock. A free invoice passes; the lock is the screen's promise, not a requirement.
void requireNotLockedByOther(CallContext& c, const QString& branch, const QString& launch);

// The handlers of the edit methods (the lock, the replication check, the manifestation and the
// implantation check), by name.
Handlers editHandlers();

} // namespace nfe::appserver::nf
