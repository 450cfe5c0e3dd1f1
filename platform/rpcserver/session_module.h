#pragma once

// Login, logout, the connection check and an echo: the module every server has, whatever
// business modules it serves. Its Login is the one method reachable without a session.

#include "platform/rpcserver/data_module.h"

#include <functional>

namespace nfe::rpcserver {

class SessionModule : public DataModule {
public:
    // serves tells whether the server has a module of the given name.
    explicit SessionModule(std::function<bool(const QString&)> serves);
};

} // namespace nfe::rpcserver
