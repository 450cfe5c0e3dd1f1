#pragma once

// The application server's HTTP front: an event-driven listener (libmicrohttpd over epoll) that
// holds thousands of idle keep-alive connections on a couple of polling threads, and hands each
// complete request to a bounded pool of workers sized to the database connections. A client that
// sends slowly or stops half-way holds one connection slot, never a worker, so the others keep
// their normal latency. The framing is checked before any body byte is read:
//  - POST /rpc needs a Content-Length; none (or a chunked body) is 411, a malformed or repeated
//    conflicting one 400, one past the body limit 413, all answered at once (no "100 Continue");
//  - GET /health answers the handler's reply; any other path or verb is 404.
// A connection idle for idleTimeout (between requests, or stalled inside one) is closed, and so
// is one whose request has not wholly arrived requestTimeout after the connection opened or its
// previous request was answered: a client trickling a byte now and then cannot keep a slot.

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace nfe::rpcserver {

struct HttpLimits {
    qint64 maxBodyBytes = 64 * 1024 * 1024;
    unsigned maxConnections = 4000;           // open connections at once, all addresses
    unsigned maxConnectionsPerAddress = 1000; // from one client address
    std::chrono::seconds idleTimeout{15};     // a connection without traffic this long is closed
    std::chrono::seconds requestTimeout{30};  // a request must have arrived whole within this
    int pollThreads = 2;                      // threads that move bytes; they never wait on SQL
    int workers = 16;                         // business calls at once
};

struct HttpReply {
    int status = 200;
    std::string type = "text/plain; charset=utf-8";
    std::string body;
};

class HttpFront {
public:
    using RpcHandler = std::function<HttpReply(const std::string& body)>;
    using HealthHandler = std::function<HttpReply()>;
    using Log = std::function<void(const QString&)>;

    HttpFront(HttpLimits limits, RpcHandler rpc, HealthHandler health, Log log);
    ~HttpFront(); // stops
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Listens on host (an IPv4 address; "localhost" is 127.0.0.1) and port (0: any free port)
    // and answers the bound port. Throws std::runtime_error when the address cannot be bound.
    int start(const QString& host, int port);
    // Stops accepting, lets the calls in progress finish, then closes every connection.
    void stop();

    // The access handler's entry points (libmicrohttpd calls them from its polling threads).
    struct Pending;
    int onRequest(MHD_Connection* connection, const char* url, const char* method,
                  const char* upload, size_t* uploadSize, void** state);
    void onCompleted(MHD_Connection* connection, void** state);
    void onLog(const QString& line) const;
    // A connection opened (true) or closed (false).
    void onConnection(MHD_Connection* connection, bool opened);

private:
    int refuse(MHD_Connection* connection, int status, const QString& why) const;
    void submit(std::function<void()> job);
    void work();
    // Closes the connections whose request is overdue, once a second, until stopped.
    void sweep();
    // The clock of a connection's request starts (again) now, or stops once it arrived whole.
    void restartClock(MHD_Connection* connection);
    void stopClock(MHD_Connection* connection);

    HttpLimits limits_;
    RpcHandler rpc_;
    HealthHandler health_;
    Log log_;
    MHD_Daemon* daemon_ = nullptr;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    int running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;

    // The connections waiting for the rest of a request, with their socket and since when.
    struct Waiting {
        int socket = -1;
        std::chrono::steady_clock::time_point since;
        bool counting = true;
    };
    std::mutex waitingMutex_;
    std::condition_variable sweepWake_;
    std::unordered_map<MHD_Connection*, Waiting> waiting_;
    bool sweeping_ = false;
    std::thread sweeper_;
};

} // namespace nfe::rpcserver
