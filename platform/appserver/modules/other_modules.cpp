#include "platform/appserver/modules/modules.h"

namespace nfe::appserver {

RdmEstoque::RdmEstoque() : DataModule(QStringLiteral("Est00000.rdmEstoque")) {}

RdmInfoProd::RdmInfoProd() : DataModule(QStringLiteral("Est.rdmInfoProd")) {}

RdmAutoriza::RdmAutoriza() : DataModule(QStringLiteral("Est.rdmAutoriza")) {}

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
