#pragma once

// How the business routines reach the application server. A routine handed a screen's connection
// opens it for the call and closes it after, unless it was already open; a routine handed none
// opens a connection of its own to the host's server (WebURL, WebPort) for the one call.

#include "platform/rpc/call.h"
#include "platform/rpc/net_connection.h"

#include <QString>
#include <optional>

namespace host::business {

// Connects the connection when it is not connected and drops it again on leaving the scope.
class OpenForCall {
public:
    explicit OpenForCall(TNetConnection& connection);
    ~OpenForCall();
    OpenForCall(const OpenForCall&) = delete;
    OpenForCall& operator=(const OpenForCall&) = delete;

private:
    TNetConnection& connection_;
    bool opened_ = false;
};

// One call on a fresh connection to the module at the host's server address.
nfe::rpc::Value callHost(const QString& module, const QString& method, const QList<Param>& params);

// Runs the call and answers the text of a server refusal (ErrorCode::Refused), or nothing when the
// call passed. Transport failures and other server errors go on to the caller's guard.
template <typename Call> std::optional<QString> refusalOf(Call&& call) {
    try {
        call();
    } catch (const nfe::rpc::ServerError& e) {
        if (e.code() != nfe::rpc::ErrorCode::Refused)
            throw;
        return e.message();
    }
    return std::nullopt;
}

} // namespace host::business
