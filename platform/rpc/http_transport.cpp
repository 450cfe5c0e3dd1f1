/*
 * Posts encoded calls to /rpc over one httplib client per transport. shared() keeps a process-wide
 * map of weak pointers keyed by host:port, so components bound to one server reuse a transport
 * while any of them holds it. post() serialises use of the client under mutex_, and call() wraps
 * it with encoding and decoding.
 */
#include "platform/rpc/http_transport.h"

#include "platform/rpc/wire.h"

#include <QUrl>
#include <httplib.h>
#include <map>

namespace nfe::rpc {

namespace {

QString hostOf(const QString& text) {
    if (!text.contains(QLatin1String("://")))
        return text.trimmed();
    return QUrl(text.trimmed()).host();
}

} // namespace

HttpTransport::HttpTransport(const QString& host, int port, const Timeouts& timeouts)
    : host_(hostOf(host)), port_(port) {
    // host_ is the parsed host, so a URL with no host also lands here; the message quotes the text
    // as given.
    if (host_.isEmpty() || port <= 0 || port > 65535)
        throw TransportError(
            QStringLiteral("Endereço do servidor de aplicação inválido: \"%1\" porta %2")
                .arg(host)
                .arg(port));
    client_ = std::make_unique<httplib::Client>(host_.toStdString(), port);
    client_->set_keep_alive(true);
    // Without it Nagle and delayed ACK add tens of milliseconds to every small call.
    client_->set_tcp_nodelay(true);
    client_->set_connection_timeout(timeouts.connect);
    client_->set_read_timeout(timeouts.read);
    client_->set_write_timeout(timeouts.write);
}

HttpTransport::~HttpTransport() = default;

std::shared_ptr<HttpTransport> HttpTransport::shared(const QString& host, int port,
                                                     const Timeouts& timeouts) {
    static std::mutex poolMutex;
    static std::map<QString, std::weak_ptr<HttpTransport>> pool;
    const QString key = QStringLiteral("%1:%2").arg(hostOf(host)).arg(port);
    std::lock_guard lock(poolMutex);
    // operator[] inserts an empty weak pointer for a new key; lock() yields null for it and for a
    // transport already destroyed, and both cases build a new one.
    if (auto existing = pool[key].lock())
        return existing;
    auto transport = std::make_shared<HttpTransport>(host, port, timeouts);
    pool[key] = transport;
    return transport;
}

void HttpTransport::dropSocket() {
    std::lock_guard lock(mutex_);
    client_->stop();
}

QString HttpTransport::address() const {
    return QStringLiteral("%1:%2").arg(host_).arg(port_);
}

QByteArray HttpTransport::post(const QByteArray& body) {
    std::unique_lock lock(mutex_);
    auto res = client_->Post("/rpc", body.constData(), size_t(body.size()), "application/cbor");
    // res owns the response, so the lock is released before the status checks and message
    // formatting.
    lock.unlock();
    if (!res)
        throw TransportError(
            QStringLiteral("Sem comunicação com o servidor de aplicação %1 (%2)")
                .arg(address(), QString::fromStdString(httplib::to_string(res.error()))));
    if (res->status != 200)
        throw TransportError(
            QStringLiteral("O servidor de aplicação %1 recusou a requisição (HTTP %2): %3")
                .arg(address())
                .arg(res->status)
                .arg(QString::fromUtf8(res->body.data(), qsizetype(res->body.size()))));
    return QByteArray(res->body.data(), qsizetype(res->body.size()));
}

Answer HttpTransport::call(const RemoteCall& call) {
    const QByteArray body = post(encodeRequest(call));
    try {
        return decodeAnswer(body);
    } catch (const WireError& e) {
        throw TransportError(QStringLiteral("Resposta ilegível do servidor de aplicação %1: %2")
                                 .arg(address(), QString::fromUtf8(e.what())));
    }
}

} // namespace nfe::rpc
