#pragma once

// Routes a decoded call to its module's method: checks the module, the method, the argument
// kinds against the method's signatures and the session; runs the handler inside the
// transaction the method declares; and answers a repeated write call (same session, same
// request id) with the answer stored the first time, so a retry never writes twice.

#include "platform/rpcserver/data_module.h"
#include "platform/rpcserver/errors.h"
#include "platform/rpcserver/sessions.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace nfe::rpcserver {

struct Outcome {
    QByteArray body;        // the encoded answer
    rpc::ErrorCode error{}; // zero on success
    QString message;        // the refusal's text
    bool replayed = false;  // a stored answer sent again
    QString detail;         // for the log only: the driver's text, the exception of a failure
};

// The one mapping of the server's failures to the wire (see errors.h): a refusal's text goes to
// the clerk; anything else is logged with reference (the request id) and answered kServerFailure.
Outcome failure(const std::exception_ptr& error, const QString& reference);

class Dispatcher {
public:
    explicit Dispatcher(SessionStore& sessions); // serves the session module from the start

    // Modules are added before the server starts and never removed.
    void addModule(std::unique_ptr<DataModule> module);
    const DataModule* module(const QString& name) const;
    const std::vector<std::unique_ptr<DataModule>>& modules() const { return modules_; }

    // encodedArgs: the call's arguments as they arrived, which a write's request id is bound to.
    Outcome dispatch(QSqlDatabase& db, rpc::RemoteCall call, QByteArrayView encodedArgs);

    // Runs before every method that declares a branch argument, with that argument's text; it
    // refuses (throws) when the session's operator may not work at the branch. The server knows
    // nothing of branches itself: the modules that have them say what ownership means.
    using BranchCheck = std::function<void(CallContext&, const QString& branch)>;
    void setBranchCheck(BranchCheck check) { branchCheck_ = std::move(check); }

private:
    Outcome run(QSqlDatabase& db, const MethodEntry& entry, rpc::RemoteCall& call,
                const Session* session);
    Outcome runWrite(QSqlDatabase& db, const MethodEntry& entry, rpc::RemoteCall& call,
                     QByteArrayView encodedArgs, const Session& session);
    rpc::Answer invoke(QSqlDatabase& db, const MethodEntry& entry, rpc::RemoteCall& call,
                       const Session* session);

    SessionStore& sessions_;
    std::vector<std::unique_ptr<DataModule>> modules_;
    BranchCheck branchCheck_;
};

// The refusal of a method registered with its signature whose behaviour is not built yet.
inline const QString kNotImplemented = QStringLiteral("método ainda não implementado no servidor");

} // namespace nfe::rpcserver
