#include "remote/call_frame.h"

#include "messages/catalog.h"
#include "platform/data/dataset.h"
#include "platform/host/dialogs.h"
#include "platform/rpc/check_result.h"
#include "platform/rpc/session.h"
#include "remote/connect_server.h"

namespace nfe::remote {

namespace {

constexpr int kTransferAnimation = 6;
constexpr int kReconnectAnimation = 0;
constexpr int kSilentRetries = 3;
constexpr int kFirstButton = 10;

QString connectionErrorText(const QString& message) {
    return messages::entryText(QStringLiteral("Err_Conex")) + QStringLiteral("\n\n") +
           messages::entryText(QStringLiteral("DsErro")) + message + QStringLiteral("\n\n") +
           messages::entryText(QStringLiteral("Reestab_Conex"));
}

// The server answered and refused for a reason that reconnecting cannot change (a business rule,
// a branch the operator may not see, a method not built): the operator is told, not asked to
// reconnect. A server that failed (database down) or lost the session is worth another try.
bool isRefusal(const std::exception& e) {
    const auto* refused = dynamic_cast<const rpc::ServerError*>(&e);
    return refused && refused->code() != rpc::ErrorCode::ServerFailure &&
           refused->code() != rpc::ErrorCode::NotAuthenticated;
}

} // namespace

CountedConnection::CountedConnection(CallFrame& frame, host::TNetConnection& connection)
    : frame_(frame), connection_(connection) {
    frame_.ConnectServer(connection_, true);
}

CountedConnection::~CountedConnection() {
    try {
        frame_.ConnectServer(connection_, false);
    } catch (...) {
        // Closing only drops a socket; nothing here may replace the operation's own outcome.
    }
}

void CallFrame::ConnectServer(host::TNetConnection& connection, bool connect) {
    remote::ConnectServer(counts, connection, connect);
}

void CallFrame::reconnect(host::TNetConnection& connection, QWidget* owner) {
    host::DeactiveShowAvi();
    host::ActiveShowAvi(owner, kReconnectAnimation);
    try {
        connection.Reconnect();
    } catch (const rpc::RpcError&) {
        // A server still down fails the next try, which counts towards the question; letting this
        // escape would skip the question and end the operation with a raw error.
    }
    host::DeactiveShowAvi();
}

void CallFrame::callWithRetry(host::TNetConnection& connection, const QString& progressText,
                              const std::function<void()>& attempt, QWidget* owner) {
    QWidget* form = owner ? owner : owner_;
    CountedConnection open(*this, connection);
    rpc::RetryScope ids;
    int counter = 0;
    for (;;) {
        ids.startAttempt();
        host::ActiveShowAvi(form, kTransferAnimation, progressText);
        try {
            attempt();
            host::DeactiveShowAvi();
            return;
        } catch (const host::EAbort&) {
            host::DeactiveShowAvi();
            throw;
        } catch (const std::exception& e) {
            if (isRefusal(e)) {
                host::DeactiveShowAvi();
                host::MensErro(static_cast<const rpc::ServerError&>(e).message());
            }
            if (counter != kSilentRetries) {
                ++counter;
                reconnect(connection, form);
                continue;
            }
            host::DeactiveShowAvi();
            const auto* rpcError = dynamic_cast<const rpc::RpcError*>(&e);
            const QString message = rpcError ? rpcError->message() : QString::fromUtf8(e.what());
            const int answer = host::MsgAlertEx(connectionErrorText(message), 2,
                                                {messages::entryText(QStringLiteral("Sim")),
                                                 messages::entryText(QStringLiteral("Nao"))},
                                                1, 20, 0);
            if (answer != kFirstButton)
                throw host::EAbort();
            reconnect(connection, form);
        }
    }
}

void CallFrame::load(host::TNetConnection& connection, const QString& progressText,
                     const QString& method, const QList<host::Param>& params,
                     const std::function<void(data::DataPacket&&)>& setData, QWidget* owner) {
    callWithRetry(
        connection, progressText,
        [&] { setData(host::CheckResultServ(connection.AppServer(method, params), true, 0)); },
        owner);
}

} // namespace nfe::remote

namespace nfe::remote {

void CallFrame::load(host::TNetConnection& connection, const QString& progressText,
                     const QString& method, const QList<host::Param>& params,
                     data::TClientDataSet& target) {
    load(connection, progressText, method, params,
         [&target](data::DataPacket&& p) { target.SetData(std::move(p)); });
}

} // namespace nfe::remote
