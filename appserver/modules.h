#pragma once

// The five remote data modules of the invoice entry, which apps/ and the test fixtures hand to
// the generic server (it adds the session module itself).

#include "appserver/common/contract_module.h"
#include "platform/rpcserver/dispatcher.h"

#include <memory>
#include <vector>

namespace nfe::appserver {

// "Dfe99000.rdmNFComplemento": invoice entry (lists, records, closing, deletion, imports).
class RdmNFComplemento : public ContractModule {
public:
    RdmNFComplemento();
};

// "Dfe00000.rdmDocFiscEntrada": the branch's fiscal-entry parameters.
class RdmDocFiscEntrada : public ContractModule {
public:
    RdmDocFiscEntrada();
};

// "Est00000.rdmEstoque": the branch's stock rules (release window, inventories, warehouses).
// "Est.rdmInfoProd": product checks and fiscal groups. "Est.rdmAutoriza": supervisor releases.
// Reached by the host's business routines, not by the invoice entry's own calls.
class RdmEstoque : public ContractModule {
public:
    RdmEstoque();
};

class RdmInfoProd : public ContractModule {
public:
    RdmInfoProd();
};

class RdmAutoriza : public ContractModule {
public:
    RdmAutoriza();
};

// The five data modules of the invoice entry.
std::vector<std::unique_ptr<DataModule>> standardModules();

// Adds the five data modules to a server's dispatcher, with the branch-ownership check of the
// methods that name a branch, before the server starts.
void serveStandardModules(rpcserver::Dispatcher& dispatcher);

} // namespace nfe::appserver
