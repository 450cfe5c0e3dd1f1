#pragma once

// One keep-alive HTTP connection to an application server, carrying encoded calls.

#include "platform/rpc/call.h"

#include <QString>
#include <chrono>
#include <memory>
#include <mutex>

namespace httplib {
class Client;
}

namespace nfe::rpc {

struct Timeouts {
    std::chrono::seconds connect{5};
    // A closing stores a whole invoice with its stock moves: give the server time.
    std::chrono::seconds read{300};
    std::chrono::seconds write{60};
};

class HttpTransport {
public:
    // The process's connection to that server, shared by every component bound to it: one
    // keep-alive socket per server instead of one per data module, so a host holds one server
    // thread, not five. Calls through it are serialised.
    static std::shared_ptr<HttpTransport> shared(const QString& host, int port,
                                                 const Timeouts& timeouts = {});

    // host: a name or address, or a URL such as "http://erp.example:8080" (its host is taken).
    HttpTransport(const QString& host, int port, const Timeouts& timeouts = {});
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Sends the call and decodes the answer (which may be a refusal: see Answer::failed).
    // Throws TransportError when the server cannot be reached or answers outside the protocol.
    Answer call(const RemoteCall& call);
    // The raw exchange, for tools and tests: POST /rpc with the body, answers the body of a 200.
    QByteArray post(const QByteArray& body);

    QString address() const;
    // Closes the socket; the next call opens a new one.
    void dropSocket();

private:
    std::mutex mutex_;
    QString host_;
    int port_;
    std::unique_ptr<httplib::Client> client_;
};

} // namespace nfe::rpc
