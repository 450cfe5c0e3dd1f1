#pragma once

// Deleting an invoice (DeletaNotaFiscal) and what the delete command asks first: its service
// occurrences (GetMovOcorr) and whether a monthly calculation basis took it in (BaseCalcMensal).
// The deletion runs in the call's transaction and the frame keeps its answer under the request
// id, so a retried call deletes once.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

Handlers deletionHandlers();

} // namespace nfe::appserver::nf
