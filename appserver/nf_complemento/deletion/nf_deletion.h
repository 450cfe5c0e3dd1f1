#pragma once

// Deleting an invoice (DeletaNotaFiscal) and what the delete command asks first: its service
// occurrences (GetMovOcorr) and whether a monthly calculation basis took it in (BaseCalcMensal).
// The deletion runs in the call's transaction and the frame keeps its answer under the request
// id, so a retried call deletes once.

#include "appserver/common/contract_module.h"

#include <QDate>

namespace nfe::appserver::nf {

Handlers deletionHandlers();

// Deletes the mirrors a replication wrote of the invoice, reversing their stock at day, and the
// invoice's replication lines. Each mirror is recorded as deleted, as the invoice would be.
void removeMirrors(CallContext& c, const QString& branch, const QString& launch, const QDate& day);

} // namespace nfe::appserver::nf
