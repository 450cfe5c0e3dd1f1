#pragma once

// Closing an invoice (FechaNotaFiscal): the whole invoice arrives in one call, is checked again,
// stored in the call's transaction with its stock movements and payable titles, and answered
// with result records: the new launch and stock numbers on success, the errors otherwise (and
// then nothing is stored). The frame stores the answer under the request id, so a retried call
// never stores twice.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

Handlers closingHandlers();

} // namespace nfe::appserver::nf
