#pragma once

// A data module whose method table is the contract's: every method the contract lists for the
// module is registered with its signatures, access and branch argument, and the module attaches
// its handlers by name. A handler the contract does not list, a built method without handler or
// a planned one with a handler is a programming error the server refuses to start with.

#include "appserver/common/module_base.h"

#include <QHash>

namespace nfe::appserver {

using Handlers = QHash<QString, Handler>;

class ContractModule : public DataModule {
protected:
    ContractModule(const char* moduleName, const Handlers& handlers);
};

} // namespace nfe::appserver
