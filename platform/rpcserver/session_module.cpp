#include "platform/rpcserver/session_module.h"

#include "platform/rpc/session.h"
#include "platform/rpcserver/sessions.h"

namespace nfe::rpcserver {

SessionModule::SessionModule(std::function<bool(const QString&)> serves)
    : DataModule(rpc::kSessionModule) {
    add(QStringLiteral("Login"), QStringLiteral("S S"), Access::Write,
        [](CallContext& c) { return rpc::Value(c.sessions.login(c.db, c.text(0), c.text(1))); });
    add(QStringLiteral("Logout"), QString(), Access::Write, [](CallContext& c) {
        c.sessions.logout(c.db, c.token);
        return rpc::Value(true);
    });
    // What a connection asks when it opens: the session is valid (the dispatcher checked it)
    // and the server serves the module the connection is bound to.
    add(QStringLiteral("Conecta"), QStringLiteral("S"), Access::Read, [serves](CallContext& c) {
        if (!serves(c.text(0)))
            throw rpc::ServerError(
                rpc::ErrorCode::UnknownModule,
                QStringLiteral("Módulo remoto desconhecido no servidor de aplicação: %1")
                    .arg(c.text(0)));
        return rpc::Value(true);
    });
    add(QStringLiteral("Eco"), QStringLiteral("V"), Access::Read,
        [](CallContext& c) { return c.arg(0); });
}

} // namespace nfe::rpcserver
