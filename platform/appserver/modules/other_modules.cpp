/*
 * Builds the data modules the server hosts: a fresh instance of each of five module classes,
 * always in the same order, owned by the returned vector.
 */
#include "platform/appserver/modules/modules.h"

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

} // namespace nfe::appserver
