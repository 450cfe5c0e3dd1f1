#include "platform/rpcserver/http_front.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace nfe::rpcserver {

// One request between its headers and its reply: the body as it arrives, then the reply a worker
// computed while the connection was suspended.
struct HttpFront::Pending {
    bool health = false;
    std::string body;
    bool submitted = false;
    HttpReply reply;
};

namespace {

MHD_Result accessHandler(void* cls, MHD_Connection* connection, const char* url, const char* method,
                         const char* /*version*/, const char* upload, size_t* uploadSize,
                         void** state) {
    return static_cast<HttpFront*>(cls)->onRequest(connection, url, method, upload, uploadSize,
                                                   state)
               ? MHD_YES
               : MHD_NO;
}

void completedHandler(void* cls, MHD_Connection* connection, void** state,
                      MHD_RequestTerminationCode) {
    static_cast<HttpFront*>(cls)->onCompleted(connection, state);
}

void connectionHandler(void* cls, MHD_Connection* connection, void**,
                       MHD_ConnectionNotificationCode code) {
    static_cast<HttpFront*>(cls)->onConnection(connection, code == MHD_CONNECTION_NOTIFY_STARTED);
}

void logHandler(void* cls, const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    static_cast<const HttpFront*>(cls)->onLog(QString::fromUtf8(line).trimmed());
}

MHD_Result queue(MHD_Connection* connection, const HttpReply& reply) {
    MHD_Response* response = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type.c_str());
    const MHD_Result queued = MHD_queue_response(connection, unsigned(reply.status), response);
    MHD_destroy_response(response);
    return queued;
}

// The Content-Length headers of a request: how many, and whether they all say the same.
struct Lengths {
    int count = 0;
    std::string first;
    bool conflicting = false;
};

MHD_Result collectLength(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* lengths = static_cast<Lengths*>(cls);
    if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) != 0)
        return MHD_YES;
    if (lengths->count++ == 0)
        lengths->first = value ? value : "";
    else if (lengths->first != (value ? value : ""))
        lengths->conflicting = true;
    return MHD_YES;
}

// A declared length as a number; -1 for anything but plain decimal digits.
long long declaredLength(const std::string& text) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

HttpFront::HttpFront(HttpLimits limits, RpcHandler rpc, HealthHandler health, Log log)
    : limits_(limits), rpc_(std::move(rpc)), health_(std::move(health)), log_(std::move(log)) {}

HttpFront::~HttpFront() {
    stop();
}

int HttpFront::start(const QString& host, int port) {
    if (daemon_)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    const QByteArray ip =
        (host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host).toLatin1();
    if (inet_pton(AF_INET, ip.constData(), &address.sin_addr) != 1)
        throw std::runtime_error(
            QStringLiteral("endereço de escuta inválido: %1 (use um endereço IPv4)")
                .arg(host)
                .toStdString());

    stopping_ = false;
    for (int i = 0; i < std::max(1, limits_.workers); ++i)
        workers_.emplace_back([this] { work(); });

    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
            MHD_USE_ERROR_LOG,
        uint16_t(port), nullptr, nullptr, &accessHandler, this, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr*>(&address), MHD_OPTION_THREAD_POOL_SIZE,
        unsigned(std::max(1, limits_.pollThreads)), MHD_OPTION_CONNECTION_LIMIT,
        limits_.maxConnections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        limits_.maxConnectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT,
        unsigned(limits_.idleTimeout.count()), MHD_OPTION_NOTIFY_COMPLETED, &completedHandler, this,
        MHD_OPTION_NOTIFY_CONNECTION, &connectionHandler, this, MHD_OPTION_EXTERNAL_LOGGER,
        &logHandler, this, MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u, MHD_OPTION_END);
    if (!daemon_) {
        stop();
        throw std::runtime_error(
            QStringLiteral("não foi possível escutar em %1:%2").arg(host).arg(port).toStdString());
    }
    {
        std::lock_guard lock(waitingMutex_);
        sweeping_ = true;
    }
    sweeper_ = std::thread([this] { sweep(); });
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info ? int(info->port) : port;
}

void HttpFront::stop() {
    MHD_socket listening = MHD_INVALID_SOCKET;
    if (daemon_) {
        // No new connections while the calls in progress finish: the listening socket is handed
        // back to us, and shutting it makes a client's connect fail at once instead of waiting in
        // the backlog of a server that will never accept it. It is closed only once the daemon
        // stopped: its polling thread may still hold it in its epoll set until then.
        listening = MHD_quiesce_daemon(daemon_);
        if (listening != MHD_INVALID_SOCKET)
            ::shutdown(listening, SHUT_RDWR);
    }
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
    {
        std::lock_guard lock(waitingMutex_);
        sweeping_ = false;
    }
    sweepWake_.notify_all();
    if (sweeper_.joinable())
        sweeper_.join();
    if (daemon_) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
    if (listening != MHD_INVALID_SOCKET)
        ::close(listening);
}

void HttpFront::submit(std::function<void()> job) {
    {
        std::unique_lock lock(mutex_);
        if (!stopping_) {
            jobs_.push_back(std::move(job));
            lock.unlock();
            wake_.notify_one();
            return;
        }
    }
    // A request that arrives on a kept connection while the server stops has no worker left:
    // answer it here, so no connection stays suspended when the listener is torn down.
    job();
}

void HttpFront::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++running_;
        }
        job();
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        idle_.notify_all();
    }
}

int HttpFront::refuse(MHD_Connection* connection, int status, const QString& why) const {
    onLog(QStringLiteral("http %1 %2").arg(status).arg(why));
    HttpReply reply{status, "text/plain; charset=utf-8", (why + QLatin1Char('\n')).toStdString()};
    return queue(connection, reply) == MHD_YES;
}

int HttpFront::onRequest(MHD_Connection* connection, const char* url, const char* method,
                         const char* upload, size_t* uploadSize, void** state) {
    auto* pending = static_cast<Pending*>(*state);
    if (!pending) {
        // Headers only: every refusal is decided here, before a byte of the body is read, so
        // a client that announced too much is never answered "100 Continue".
        const bool rpc =
            std::strcmp(url, "/rpc") == 0 && std::strcmp(method, MHD_HTTP_METHOD_POST) == 0;
        const bool health =
            std::strcmp(url, "/health") == 0 && std::strcmp(method, MHD_HTTP_METHOD_GET) == 0;
        if (!rpc && !health)
            return refuse(
                connection, MHD_HTTP_NOT_FOUND,
                QStringLiteral("caminho desconhecido: %1 %2 (use POST /rpc ou GET /health)")
                    .arg(QString::fromUtf8(method), QString::fromUtf8(url)));
        if (rpc) {
            if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                            MHD_HTTP_HEADER_TRANSFER_ENCODING))
                return refuse(
                    connection, MHD_HTTP_LENGTH_REQUIRED,
                    QStringLiteral(
                        "requisição inválida: corpo em partes não é aceito; envie Content-Length"));
            Lengths lengths;
            MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectLength, &lengths);
            if (lengths.count == 0)
                return refuse(
                    connection, MHD_HTTP_LENGTH_REQUIRED,
                    QStringLiteral("requisição inválida: falta o cabeçalho Content-Length"));
            const long long length = declaredLength(lengths.first);
            if (lengths.conflicting || length < 0)
                return refuse(connection, MHD_HTTP_BAD_REQUEST,
                              QStringLiteral("requisição inválida: Content-Length incorreto"));
            if (length > limits_.maxBodyBytes)
                return refuse(
                    connection, MHD_HTTP_CONTENT_TOO_LARGE,
                    QStringLiteral("requisição inválida: corpo maior que o máximo de %1 bytes")
                        .arg(limits_.maxBodyBytes));
        }
        pending = new Pending;
        pending->health = health;
        if (rpc)
            pending->body.reserve(size_t(declaredLength(MHD_lookup_connection_value(
                connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH))));
        *state = pending;
        return true;
    }
    if (*uploadSize > 0) {
        // The library stops at the declared length, which is within the limit.
        pending->body.append(upload, *uploadSize);
        *uploadSize = 0;
        return true;
    }
    if (!pending->submitted) {
        // The whole request is here: a worker answers it while the connection sleeps, so a slow
        // database never holds a polling thread.
        pending->submitted = true;
        stopClock(connection);
        MHD_suspend_connection(connection);
        submit([this, connection, pending] {
            try {
                pending->reply = pending->health ? health_() : rpc_(pending->body);
            } catch (const std::exception& e) {
                pending->reply = {500, "text/plain; charset=utf-8",
                                  std::string("falha interna do servidor de aplicação\n")};
                onLog(QStringLiteral("http 500 %1").arg(QString::fromUtf8(e.what())));
            }
            MHD_resume_connection(connection);
        });
        return true;
    }
    return queue(connection, pending->reply) == MHD_YES;
}

void HttpFront::onCompleted(MHD_Connection* connection, void** state) {
    delete static_cast<Pending*>(*state);
    *state = nullptr;
    // The next request on a kept connection has the whole time again.
    restartClock(connection);
}

void HttpFront::onConnection(MHD_Connection* connection, bool opened) {
    std::lock_guard lock(waitingMutex_);
    if (!opened) {
        waiting_.erase(connection);
        return;
    }
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    waiting_[connection] = {info ? int(info->connect_fd) : -1, std::chrono::steady_clock::now()};
}

void HttpFront::restartClock(MHD_Connection* connection) {
    std::lock_guard lock(waitingMutex_);
    if (auto it = waiting_.find(connection); it != waiting_.end()) {
        it->second.since = std::chrono::steady_clock::now();
        it->second.counting = true;
    }
}

void HttpFront::stopClock(MHD_Connection* connection) {
    std::lock_guard lock(waitingMutex_);
    if (auto it = waiting_.find(connection); it != waiting_.end())
        it->second.counting = false;
}

void HttpFront::sweep() {
    std::unique_lock lock(waitingMutex_);
    while (sweeping_) {
        sweepWake_.wait_for(lock, std::chrono::seconds(1));
        const auto now = std::chrono::steady_clock::now();
        for (auto& [connection, w] : waiting_) {
            if (!w.counting || w.socket < 0 || now - w.since < limits_.requestTimeout)
                continue;
            // Shutting the socket down makes the polling thread see the peer gone and close the
            // connection itself; the socket stays ours until its close is notified, under this
            // lock, so it cannot be another connection's by then.
            ::shutdown(w.socket, SHUT_RDWR);
            w.counting = false;
            onLog(QStringLiteral("http request not received whole within %1 s: connection closed")
                      .arg(limits_.requestTimeout.count()));
        }
    }
}

void HttpFront::onLog(const QString& line) const {
    if (log_)
        log_(line);
}

} // namespace nfe::rpcserver
