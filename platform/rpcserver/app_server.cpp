#include "platform/rpcserver/app_server.h"

#include "platform/db/database.h"
#include "platform/db/migrations.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>
#include <httplib.h>
#include <mutex>

namespace nfe::rpcserver {

namespace {

std::atomic<quint64> nextServerId{1};
std::atomic<quint64> nextConnectionId{1};

// The database connection of one worker thread, closed when the thread ends: QSqlDatabase
// connections may only be used, and removed, by the thread that opened them.
struct ThreadConnection {
    quint64 server = 0;
    QString name;
    ~ThreadConnection() { drop(); }
    void drop() {
        if (name.isEmpty())
            return;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        name.clear();
    }
};
thread_local ThreadConnection threadConnection;

constexpr const char* kText = "text/plain; charset=utf-8";

} // namespace

AppServer::AppServer(ServerOptions options)
    : options_(std::move(options)), sessions_(options_.sessionIdle), dispatcher_(sessions_),
      id_(nextServerId++) {}

AppServer::~AppServer() {
    stop();
}

void AppServer::log(const QString& line) const {
    if (options_.log) {
        options_.log(line);
        return;
    }
    static std::mutex mutex;
    const QByteArray bytes = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) +
                              QLatin1Char(' ') + line + QLatin1Char('\n'))
                                 .toUtf8();
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

QSqlDatabase AppServer::threadDatabase() {
    if (threadConnection.server != id_ ||
        !QSqlDatabase::database(threadConnection.name, false).isOpen()) {
        threadConnection.drop();
        const QString name = QStringLiteral("nfe-appserver-%1-%2").arg(id_).arg(nextConnectionId++);
        db::openConnection(db::DatabaseUrl::parse(options_.databaseUrl), name);
        threadConnection.server = id_;
        threadConnection.name = name;
    }
    return QSqlDatabase::database(threadConnection.name, false);
}

void AppServer::start() {
    if (http_)
        return;
    {
        // Migrate once, before any worker touches the schema.
        const QString name = QStringLiteral("nfe-appserver-%1-start").arg(id_);
        {
            QSqlDatabase db =
                db::openConnection(db::DatabaseUrl::parse(options_.databaseUrl), name);
            if (options_.migrate)
                db::migrate(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    http_ = std::make_unique<httplib::Server>();
    auto& http = *http_;
    const int threads = std::max(2, options_.threads);
    http.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    // Nagle plus delayed ACK would add tens of milliseconds to every small answer.
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(100000);
    http.set_keep_alive_timeout(options_.keepAlive.count());
    http.set_read_timeout(options_.readTimeout.count());
    http.set_write_timeout(60);
    http.set_payload_max_length(size_t(options_.limits.maxBodyBytes));

    http.Post("/rpc", [this](const httplib::Request& req, httplib::Response& res) {
        std::string body;
        std::string type;
        serveCall(req.body, body, res.status, type);
        res.set_content(std::move(body), type.c_str());
    });
    http.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
        try {
            QSqlDatabase db = threadDatabase();
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT 1")))
                throw std::runtime_error("SELECT 1 falhou");
            res.set_content("ok\n", kText);
        } catch (const std::exception& e) {
            res.status = 503;
            res.set_content(std::string("banco de dados indisponível: ") + e.what() + "\n", kText);
        }
    });
    http.set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty())
            return;
        QString message;
        if (res.status == 413) {
            // The body was refused before it was read: a malformed request like any other.
            res.status = 400;
            message = QStringLiteral("requisição inválida: corpo maior que o máximo de %1 bytes")
                          .arg(options_.limits.maxBodyBytes);
        } else if (res.status == 404) {
            message =
                QStringLiteral("caminho desconhecido: %1 %2 (use POST /rpc ou GET /health)")
                    .arg(QString::fromStdString(req.method), QString::fromStdString(req.path));
        } else {
            message = QStringLiteral("requisição HTTP recusada (%1)").arg(res.status);
        }
        log(QStringLiteral("http %1 %2").arg(res.status).arg(message));
        res.set_content((message + QLatin1Char('\n')).toStdString(), kText);
    });
    http.set_exception_handler([this](const httplib::Request&, httplib::Response& res,
                                      std::exception_ptr ep) {
        QString why = QStringLiteral("erro desconhecido");
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        } catch (...) {
        }
        const QString reference = QStringLiteral("S%1-%2").arg(id_).arg(nextReference_++);
        log(QStringLiteral("http 500 ref %1 %2").arg(reference, why));
        res.status = 500;
        res.set_content((kServerFailure.arg(reference) + QLatin1Char('\n')).toStdString(), kText);
    });

    const std::string host = options_.host.toStdString();
    if (options_.port == 0) {
        port_ = http.bind_to_any_port(host);
    } else {
        port_ = http.bind_to_port(host, options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        http_.reset();
        throw std::runtime_error(QStringLiteral("não foi possível escutar em %1:%2")
                                     .arg(options_.host)
                                     .arg(options_.port)
                                     .toStdString());
    }
    listenerEnded_ = false;
    listener_ = std::thread([this] {
        http_->listen_after_bind();
        listenerEnded_ = true;
    });
}

void AppServer::stop() {
    if (!http_)
        return;
    // stop() before the listener is running would be lost: wait until it is.
    while (!http_->is_running() && !listenerEnded_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    http_->stop();
    if (listener_.joinable())
        listener_.join();
    http_.reset();
}

void AppServer::serveCall(const std::string& body, std::string& out, int& status,
                          std::string& type) {
    QElapsedTimer timer;
    timer.start();
    rpc::RemoteCall call;
    try {
        call = rpc::decodeRequest(QByteArrayView(body.data(), qsizetype(body.size())),
                                  options_.limits);
    } catch (const rpc::WireError& e) {
        status = 400;
        type = kText;
        out = std::string(e.what()) + "\n";
        log(QStringLiteral("rpc 400 %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    const QString what = call.module + QLatin1Char('.') + call.method;
    // Reads carry no request id: the log line and the clerk's message share a server reference.
    const QString reference = call.requestId.isEmpty()
                                  ? QStringLiteral("S%1-%2").arg(id_).arg(nextReference_++)
                                  : call.requestId;
    Outcome outcome;
    try {
        QSqlDatabase db = threadDatabase();
        outcome = dispatcher_.dispatch(db, std::move(call));
    } catch (...) {
        outcome = failure(std::current_exception(), reference);
    }
    status = 200;
    type = "application/cbor";
    out.assign(outcome.body.constData(), size_t(outcome.body.size()));
    const QString result =
        outcome.error == rpc::ErrorCode{}
            ? (outcome.replayed ? QStringLiteral("ok (resposta repetida)") : QStringLiteral("ok"))
            : QStringLiteral("erro %1: %2").arg(int(outcome.error)).arg(outcome.message);
    const QString detail =
        outcome.detail.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(outcome.detail);
    log(QStringLiteral("rpc %1 ref %2 %3 ms %4%5")
            .arg(what, reference)
            .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 2)
            .arg(result, detail));
}

} // namespace nfe::rpcserver
