/*
 * Carries out the late-bound call. AppServer turns Params into Args, call() sends them through
 * exchange(), which connects first when no transport is held, and by-reference values come back
 * into args and then, through each Param's assign, into the caller's variables. connect() keeps
 * the shared transport only after a Conecta check on the session module succeeds, so Connected()
 * means that check passed.
 */
#include "platform/rpc/net_connection.h"

#include "platform/rpc/session.h"

namespace host {

using namespace nfe::rpc;

void Param::assign(const Value& v) const {
    if (assign_)
        assign_(v);
}

Param Ref(QString& s) {
    return Param(ArgKind::String, s, [&s](const Value& v) {
        // A reply of another type clears the variable instead of leaving its old value.
        s = v.type() == ValueType::String ? v.toString() : QString();
    });
}

Param Ref(QDateTime& d) {
    return Param(ArgKind::DateTime, d.isValid() ? Value(d) : Value(), [&d](const Value& v) {
        d = v.type() == ValueType::DateTime ? v.toDateTime() : QDateTime();
    });
}

Param Ref(double& d) {
    return Param(ArgKind::Float, d,
                 [&d](const Value& v) { d = v.type() == ValueType::Float ? v.toDouble() : 0.0; });
}

Param Ref(Value& value) {
    return Param(ArgKind::Variant, value, [&value](const Value& v) { value = v; });
}

TNetConnection::TNetConnection(const QString& name, QObject* parent)
    : QObject(parent), session_(&ClientSession::process()) {
    setObjectName(name);
}

TNetConnection::~TNetConnection() = default;

void TNetConnection::SetConnected(bool connected) {
    if (!connected) {
        transport_.reset();
        return;
    }
    try {
        connect();
    } catch (const RpcError&) {
        // Only RpcError is swallowed, and only when ThrowException is false; transport_ stays
        // empty, so the next AppServer connects again.
        if (ThrowException)
            throw;
    }
}

void TNetConnection::connect() {
    if (transport_)
        return;
    if (OnBeforeConnect)
        OnBeforeConnect(*this);
    auto transport = HttpTransport::shared(Host, Port, timeouts_);
    RemoteCall check{kSessionModule,
                     QStringLiteral("Conecta"),
                     freshRequestId(),
                     session_->token(),
                     {Arg{ArgKind::String, false, ServerName}}};
    Answer answer;
    worker_.run([&] { answer = transport->call(check); });
    throwIfFailed(answer);
    // Stored only after the check, so a refused session leaves the connection closed.
    transport_ = std::move(transport);
}

void TNetConnection::Reconnect() {
    if (transport_)
        transport_->dropSocket();
    SetConnected(false);
    SetConnected(true);
}

Answer TNetConnection::exchange(const RemoteCall& call) {
    connect();
    Answer answer;
    // The local copy keeps the transport alive for the whole exchange even if transport_ is reset
    // meanwhile.
    std::shared_ptr<HttpTransport> transport = transport_;
    worker_.run([&] { answer = transport->call(call); });
    return answer;
}

Value TNetConnection::call(const QString& method, QList<Arg>& args) {
    RemoteCall remote{ServerName, method, nextRequestId(), session_->token(), args};
    const Answer answer = exchange(remote);
    throwIfFailed(answer);
    for (const RefValue& ref : answer.refs) {
        // decodeAnswer already orders the indexes but cannot know how many arguments this call
        // had; a ref must name one of them, and one sent by reference.
        if (ref.index < 0 || ref.index >= args.size() || !args[ref.index].byRef)
            throw TransportError(
                QStringLiteral("O servidor devolveu o argumento %1 de %2, que não é por referência")
                    .arg(ref.index + 1)
                    .arg(method));
        args[ref.index].value = ref.value;
    }
    return answer.result;
}

Value TNetConnection::AppServer(const QString& method, const QList<Param>& params) {
    QList<Arg> args;
    args.reserve(params.size());
    for (const Param& p : params)
        args.append(p.arg());
    Value result = call(method, args);
    // call() wrote the ref values into args, so args[i] pairs with params[i]; by-value arguments
    // are never assigned.
    for (qsizetype i = 0; i < params.size(); ++i)
        if (args[i].byRef)
            params[i].assign(args[i].value);
    return result;
}

Value TNetConnection::AppServer(const QString& method, std::initializer_list<Param> params) {
    return AppServer(method, QList<Param>(params));
}

} // namespace host
