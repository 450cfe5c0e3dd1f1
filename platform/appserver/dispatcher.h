#pragma once

// Routes a decoded call to its module's method: checks the module, the method, the argument
// kinds against the method's signatures and the session; runs the handler inside the
// transaction the method declares; and answers a repeated write call (same session, same
// request id) with the answer stored the first time, so a retry never writes twice.

#include "platform/appserver/data_module.h"
#include "platform/appserver/sessions.h"

#include <QByteArray>
#include <QSqlDatabase>

#include <memory>
#include <vector>

namespace nfe::appserver {

struct Outcome {
    QByteArray body;        // the encoded answer
    rpc::ErrorCode error{}; // zero on success
    QString message;        // the refusal's text
    bool replayed = false;  // a stored answer sent again
};

class Dispatcher {
public:
    explicit Dispatcher(SessionStore& sessions); // serves the session module from the start

    // Modules are added before the server starts and never removed.
    void addModule(std::unique_ptr<DataModule> module);
    const DataModule* module(const QString& name) const;
    const std::vector<std::unique_ptr<DataModule>>& modules() const { return modules_; }

    Outcome dispatch(QSqlDatabase& db, rpc::RemoteCall call);

private:
    Outcome run(QSqlDatabase& db, const MethodEntry& entry, rpc::RemoteCall& call, const Session* session);
    Outcome runWrite(QSqlDatabase& db, const MethodEntry& entry, rpc::RemoteCall& call, const Session& session);
    rpc::Answer invoke(QSqlDatabase& db, const MethodEntry& entry, rpc::RemoteCall& call, const Session* session);

    SessionStore& sessions_;
    std::vector<std::unique_ptr<DataModule>> modules_;
};

// The refusal of a method registered with its signature whose behaviour is not built yet.
inline const QString kNotImplemented = QStringLiteral("método ainda não implementado no servidor");

} // namespace nfe::appserver
