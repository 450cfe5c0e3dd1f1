#pragma once

// The server's three kinds of failure, mapped to the wire in one place (Dispatcher::failure):
//  - a business refusal (Refusal, or any rpc::ServerError a module or the session store throws):
//    its code and Portuguese text go to the clerk as they stand;
//  - a database failure (db::DbError): the driver's text and the statement go to the log with
//    the request's reference; the clerk reads kServerFailure with that reference;
//  - a programming error (std::logic_error, anything else): the same as a database failure.
// Whatever the kind, the call's transaction is rolled back: nothing of it is stored.

#include "platform/rpc/call.h"

namespace nfe::rpcserver {

class Refusal : public rpc::ServerError {
public:
    // key: the catalogue entry the text comes from, when it has one (for the log).
    explicit Refusal(const QString& message, QString key = {})
        : rpc::ServerError(rpc::ErrorCode::Refused, message), key_(std::move(key)) {}
    const QString& key() const { return key_; }

private:
    QString key_;
};

// What the clerk reads when the server fails; %1 is the reference the log line carries.
inline const QString kServerFailure =
    QStringLiteral("Falha no servidor de aplicação; nada foi gravado. Informe ao suporte a "
                   "referência %1.");

} // namespace nfe::rpcserver
