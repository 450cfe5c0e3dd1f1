#pragma once

// The application server: HTTP in front of the dispatcher. POST /rpc takes one encoded call and
// answers its encoded answer; GET /health answers whether the server and its database are up.
// Each worker thread of the pool holds its own database connection. Runs as the nfe-appserver
// process or inside another process on a loopback port (the demo host, the tests).

#include "platform/rpc/wire.h"
#include "platform/rpcserver/dispatcher.h"
#include "platform/rpcserver/http_front.h"
#include "platform/rpcserver/sessions.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace nfe::rpcserver {

struct ServerOptions {
    QString databaseUrl; // sqlite:/path/file.db or postgresql://user@host:port/db
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;     // 0: any free port, see AppServer::port()
    int threads = 16; // business calls at once, each with its own database connection
    std::chrono::seconds sessionIdle = std::chrono::hours(8);
    // Connections: idle ones cost a few kilobytes, not a thread (see http_front.h).
    unsigned maxConnections = 4000;
    unsigned maxConnectionsPerAddress = 1000;
    std::chrono::seconds idleTimeout{15};    // between requests, or stalled inside one
    std::chrono::seconds requestTimeout{30}; // a request must have arrived whole within this
    rpc::WireLimits limits;
    bool migrate = true; // apply the schema migrations at start
    // One line per call; default: standard error.
    std::function<void(const QString&)> log;
};

class AppServer {
public:
    explicit AppServer(ServerOptions options);
    ~AppServer(); // stops
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;

    // Add modules before start().
    Dispatcher& dispatcher() { return dispatcher_; }

    // Opens the database (and migrates it), binds and starts serving on a thread of its own.
    // Throws std::runtime_error when the database cannot be opened or the address is taken.
    void start();
    int port() const { return port_; }
    // Finishes the calls in progress and stops. Safe to call twice.
    void stop();

private:
    HttpReply serveCall(const std::string& body);
    HttpReply health();
    QSqlDatabase threadDatabase();
    void log(const QString& line) const;

    ServerOptions options_;
    SessionStore sessions_;
    Dispatcher dispatcher_;
    std::unique_ptr<HttpFront> http_;
    int port_ = 0;
    quint64 id_;
    std::atomic<quint64> nextReference_{1};
};

} // namespace nfe::rpcserver
