#pragma once

// The edit lock of an invoice: one session at a time changes a stored invoice. The lock lives
// in BLOQLANCTO, keyed by the invoice, so that every application server behind one address sees
// it; a lock whose session has ended or gone idle past the session limit blocks nobody.

#include "platform/appserver/data_module.h"

namespace nfe::appserver::nf {

// The refusal an operator reads when another session holds the invoice. Kept word for word
// equal to the entry screen's catalogue entry "Lanc_Bloq": the server cannot read the client's
// catalogues, and the screen shows the server's text as it stands.
inline const QString kLockedByOther =
    QStringLiteral("Operação bloqueada. Lançamento em alteração por outro usuário.");

// BloqueiaLancto(branch, launch): takes the lock, or keeps it when this session already holds
// it; takes over a dead session's lock; refuses with kLockedByOther while another live session
// holds it. Answers true.
rpc::Value lockInvoice(CallContext& c);

// LiberaLancto(branch, launch): drops this session's lock (a lock not held is already free);
// refuses with kLockedByOther when another live session holds it. Answers true.
rpc::Value releaseInvoice(CallContext& c);

// For the methods that store an invoice: refuses with kLockedByOther when another live session
// holds its lock. A free invoice passes; the lock is the screen's promise, not a requirement.
void requireNotLockedByOther(CallContext& c, const QString& branch, const QString& launch);

// The handlers of the edit methods (the lock, the replication check and the manifestation) by
// name; empty for any other method.
Handler editHandler(const QString& method);

} // namespace nfe::appserver::nf
