/*
 * Connects a screen's connection for one scope and drops it only when this scope was the one that
 * connected it. Standalone calls go over a connection built per call from the module name and the
 * host's server address.
 */
#include "platform/host/business/host_link.h"

#include "platform/host/context.h"

namespace host::business {

OpenForCall::OpenForCall(TNetConnection& connection) : connection_(connection) {
    if (!connection_.Connected()) {
        connection_.SetConnected(true);
        opened_ = true;
    }
}

OpenForCall::~OpenForCall() {
    if (opened_)
        connection_.SetConnected(false);
}

nfe::rpc::Value callHost(const QString& module, const QString& method, const QList<Param>& params) {
    TNetConnection connection;
    connection.ServerName = module;
    connection.Host = WebURL();
    connection.Port = WebPort();
    return connection.AppServer(method, params);
}

} // namespace host::business
