#pragma once

// The data modules every application server serves: the session module and the five remote
// data modules of the invoice entry.

#include "platform/appserver/data_module.h"

#include <functional>
#include <memory>
#include <vector>

namespace nfe::appserver {

// Login, logout, the connection check and an echo. Its Login is the one method reachable
// without a session. serves tells whether the server has a module of the given name.
class SessionModule : public DataModule {
public:
    explicit SessionModule(std::function<bool(const QString&)> serves);
};

// "Dfe99000.rdmNFComplemento": invoice entry (lists, records, closing, deletion, imports).
class RdmNFComplemento : public DataModule {
public:
    RdmNFComplemento();
};

// "Dfe00000.rdmDocFiscEntrada": the branch's fiscal-entry parameters.
class RdmDocFiscEntrada : public DataModule {
public:
    RdmDocFiscEntrada();
};

// "Est00000.rdmEstoque": the branch's stock rules (release window, inventories, warehouses).
// "Est.rdmInfoProd": product checks and fiscal groups. "Est.rdmAutoriza": supervisor releases.
// Reached by the host's business routines, not by the invoice entry's own calls.
class RdmEstoque : public DataModule {
public:
    RdmEstoque();
};

class RdmInfoProd : public DataModule {
public:
    RdmInfoProd();
};

class RdmAutoriza : public DataModule {
public:
    RdmAutoriza();
};

// The five data modules of the invoice entry (the dispatcher adds the session module itself).
std::vector<std::unique_ptr<DataModule>> standardModules();

} // namespace nfe::appserver
