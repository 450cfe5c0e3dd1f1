#pragma once

// TNetConnection: the host's connection component. Bound to one remote data module by its
// ServerName, it opens a connection to the application server, checks the session there, and
// calls the module's methods by name with positional arguments.

#include "platform/rpc/call.h"
#include "platform/rpc/call_worker.h"
#include "platform/rpc/http_transport.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>

namespace nfe::rpc {
class ClientSession;
}

namespace host {

// One argument of a late-bound call. Built from a value it travels by value with the kind the C++
// type implies (QString S, QDateTime D, double F, bool B, int I, a packet, array or Value V);
// built with Ref() it travels by reference and receives the value the server sends back.
class Param {
public:
    Param(const QString& s) : arg_{nfe::rpc::ArgKind::String, false, s} {}
    Param(const char* s) : arg_{nfe::rpc::ArgKind::String, false, QString::fromUtf8(s)} {}
    Param(const QDateTime& d) : arg_{nfe::rpc::ArgKind::DateTime, false, d} {}
    Param(double d) : arg_{nfe::rpc::ArgKind::Float, false, d} {}
    Param(bool b) : arg_{nfe::rpc::ArgKind::Boolean, false, b} {}
    Param(int i) : arg_{nfe::rpc::ArgKind::Integer, false, i} {}
    Param(const nfe::data::DataPacket& p) : arg_{nfe::rpc::ArgKind::Variant, false, p} {}
    Param(const nfe::rpc::Value& v) : arg_{nfe::rpc::ArgKind::Variant, false, v} {}

    const nfe::rpc::Arg& arg() const { return arg_; }
    // Writes the server's new value into the caller's variable (by-reference arguments only).
    void assign(const nfe::rpc::Value& v) const;

    friend Param Ref(QString& s);
    friend Param Ref(QDateTime& d);
    friend Param Ref(double& d);
    friend Param Ref(nfe::rpc::Value& v);

private:
    Param(nfe::rpc::ArgKind kind, const nfe::rpc::Value& v,
          std::function<void(const nfe::rpc::Value&)> a)
        : arg_{kind, true, v}, assign_(std::move(a)) {}
    nfe::rpc::Arg arg_;
    std::function<void(const nfe::rpc::Value&)> assign_;
};

Param Ref(QString& s);
Param Ref(QDateTime& d);
Param Ref(double& d);
Param Ref(nfe::rpc::Value& v);

class TNetConnection : public QObject {
public:
    explicit TNetConnection(const QString& name = {}, QObject* parent = nullptr);
    ~TNetConnection() override;

    QString ServerName;
    QString Host;
    int Port = 0;
    // false: a failed connect leaves the connection closed without an exception; the next call
    // connects again and reports its own failure, where the caller can retry or give up.
    bool ThrowException = true;
    // Runs before every connect; the screens set Host and Port from the host's WebURL/WebPort here.
    std::function<void(TNetConnection&)> OnBeforeConnect;

    // The component's name (netLancNFEntrada...), as the reference counts know it.
    QString Name() const { return objectName(); }

    bool Connected() const { return transport_ != nullptr; }
    // true: connects and checks that the server answers, knows ServerName and accepts the session;
    // stays disconnected when not, and throws unless ThrowException is false. false: drops the
    // connection.
    void SetConnected(bool connected);
    // Drops and re-opens the connection, its socket included.
    void Reconnect();

    // The late-bound call: ServerName's method with the arguments in order. Connects first when
    // needed. Writes the by-reference arguments back and answers the result. Throws
    // nfe::rpc::TransportError or nfe::rpc::ServerError.
    nfe::rpc::Value AppServer(const QString& method, std::initializer_list<Param> params = {});
    nfe::rpc::Value AppServer(const QString& method, const QList<Param>& params);
    // The call as it will travel, by-reference values answered in args.
    nfe::rpc::Value call(const QString& method, QList<nfe::rpc::Arg>& args);

    // The session whose token the calls carry (the process's unless set).
    void setSession(nfe::rpc::ClientSession* session) { session_ = session; }
    void setTimeouts(const nfe::rpc::Timeouts& t) { timeouts_ = t; }

private:
    // Connects whatever ThrowException says: a call cannot go on without the connection.
    void connect();
    nfe::rpc::Answer exchange(const nfe::rpc::RemoteCall& call);

    std::shared_ptr<nfe::rpc::HttpTransport> transport_;
    nfe::rpc::CallWorker worker_;
    nfe::rpc::ClientSession* session_;
    nfe::rpc::Timeouts timeouts_;
};

} // namespace host
