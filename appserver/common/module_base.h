#pragma once

// The framework's names every data module of this server writes its methods with.

#include "contract/layouts.h"
#include "contract/methods.h"
#include "platform/rpcserver/data_module.h"

namespace nfe::appserver {

using rpcserver::Access;
using rpcserver::CallContext;
using rpcserver::DataModule;
using rpcserver::Handler;
using rpcserver::MethodEntry;
using rpcserver::Session;

namespace layouts = contract::layouts;

} // namespace nfe::appserver
