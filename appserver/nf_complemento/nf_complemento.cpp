#include "appserver/modules.h"
#include "appserver/nf_complemento/edit_lock/nf_edit_lock.h"
#include "appserver/nf_complemento/loaders/nf_loaders.h"

namespace nfe::appserver {

namespace {

// The handlers of every concern of the module, one table.
Handlers handlers() {
    Handlers all = nf::loaderHandlers();
    all.insert(nf::editHandlers());
    return all;
}

} // namespace

RdmNFComplemento::RdmNFComplemento() : ContractModule(contract::kNFComplemento, handlers()) {}

} // namespace nfe::appserver
