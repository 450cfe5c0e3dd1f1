#include "platform/rpc/session.h"

#include "platform/rpc/http_transport.h"

#include <QUuid>

namespace nfe::rpc {

namespace {

thread_local RetryScope* currentScope = nullptr;

QString freshId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

ClientSession& ClientSession::process() {
    static ClientSession session;
    return session;
}

void ClientSession::login(const QString& host, int port, const QString& operatorCode,
                          const QString& password) {
    HttpTransport transport(host, port);
    RemoteCall call{
        kSessionModule,
        QStringLiteral("Login"),
        nextRequestId(),
        {},
        {Arg{ArgKind::String, false, operatorCode}, Arg{ArgKind::String, false, password}}};
    const Answer answer = transport.call(call);
    throwIfFailed(answer);
    if (answer.result.type() != ValueType::String)
        throw TransportError(QStringLiteral("O servidor de aplicação não devolveu a sessão"));
    setToken(answer.result.toString());
}

void ClientSession::logout(const QString& host, int port) {
    const QString t = token();
    setToken({});
    if (t.isEmpty())
        return;
    try {
        HttpTransport transport(host, port);
        transport.call({kSessionModule, QStringLiteral("Logout"), nextRequestId(), t, {}});
    } catch (const RpcError&) {
        // The session expires on the server by itself; leaving must not fail for it.
    }
}

QString ClientSession::token() const {
    QMutexLocker lock(&mutex_);
    return token_;
}

void ClientSession::setToken(const QString& token) {
    QMutexLocker lock(&mutex_);
    token_ = token;
}

QString freshRequestId() {
    return freshId();
}

QString nextRequestId() {
    if (!currentScope)
        return freshId();
    return currentScope->base_ + QLatin1Char('.') + QString::number(currentScope->next_++);
}

// A scope opened inside another's attempt takes its base from the outer numbering, so when the
// outer operation is retried the inner calls repeat their ids too.
RetryScope::RetryScope() : base_(nextRequestId()), outer_(currentScope) {
    currentScope = this;
}

RetryScope::~RetryScope() {
    currentScope = outer_;
}

} // namespace nfe::rpc
