#include "appserver/common/nf_access.h"
#include "appserver/modules.h"

namespace nfe::appserver {

std::vector<std::unique_ptr<DataModule>> standardModules() {
    std::vector<std::unique_ptr<DataModule>> modules;
    modules.push_back(std::make_unique<RdmNFComplemento>());
    modules.push_back(std::make_unique<RdmDocFiscEntrada>());
    modules.push_back(std::make_unique<RdmEstoque>());
    modules.push_back(std::make_unique<RdmInfoProd>());
    modules.push_back(std::make_unique<RdmAutoriza>());
    return modules;
}

void serveStandardModules(rpcserver::Dispatcher& dispatcher) {
    for (auto& m : standardModules())
        dispatcher.addModule(std::move(m));
    // A method that names a branch runs only for an operator who works at it.
    dispatcher.setBranchCheck(nf::requireBranch);
}

} // namespace nfe::appserver
