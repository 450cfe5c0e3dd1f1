/*
 * Runs the application server. start() migrates the database once over a throwaway connection,
 * then builds an HttpFront whose worker threads call serveCall for each RPC body and health for
 * each probe. Each worker opens its own named database connection on first use through
 * threadDatabase. That connection lives in a thread-local slot tagged with the server id, so two
 * servers in one process do not reuse each other's connections. serveCall decodes the body, hands
 * the call to the dispatcher and logs one line per call with its reference and elapsed time; the
 * destructor calls stop().
 */
#include "platform/rpcserver/app_server.h"

#include "platform/db/database.h"
#include "platform/db/migrations.h"
#include "platform/db/statements.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>
#include <mutex>

namespace nfe::rpcserver {

namespace {

// Process-wide counters: server ids tell apart servers in one process, and connection ids keep
// every opened connection name unique, even when a thread reopens after its connection closed.
std::atomic<quint64> nextServerId{1};
std::atomic<quint64> nextConnectionId{1};

// The database connection of one worker thread, closed when the thread ends: QSqlDatabase
// connections may only be used, and removed, by the thread that opened them.
struct ThreadConnection {
    quint64 server = 0;
    QString name;
    ~ThreadConnection() { drop(); }
    void drop() {
        // An empty name means no connection is held, so drop does nothing on a fresh thread or
        // when called a second time.
        if (name.isEmpty())
            return;
        // The handle returned by database() is a temporary destroyed before removeDatabase runs,
        // so no reference to the connection is left when it is removed.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        name.clear();
    }
};
// thread_local, so the destructor runs as each worker thread exits, on that same thread, as Qt
// requires.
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
    // Static, so it is shared by all servers in the process; it serializes the fwrite so lines
    // written here by concurrent workers do not interleave.
    static std::mutex mutex;
    const QByteArray bytes = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) +
                              QLatin1Char(' ') + line + QLatin1Char('\n'))
                                 .toUtf8();
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

QSqlDatabase AppServer::threadDatabase() {
    // Reopens when the slot was filled for a different AppServer or its connection is no longer
    // open; for example, server 2 opening its third connection names it nfe-appserver-2-3.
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
    // A second start() while already serving does nothing.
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
        // Called after the inner block has destroyed db, so no handle to the connection remains
        // when it is unregistered.
        QSqlDatabase::removeDatabase(name);
    }

    HttpLimits limits;
    limits.maxBodyBytes = options_.limits.maxBodyBytes;
    limits.maxConnections = options_.maxConnections;
    limits.maxConnectionsPerAddress = options_.maxConnectionsPerAddress;
    limits.idleTimeout = options_.idleTimeout;
    limits.requestTimeout = options_.requestTimeout;
    // At least two workers whatever threads says; for example, threads = 1 still gives 2.
    limits.workers = std::max(2, options_.threads);
    http_ = std::make_unique<HttpFront>(
        limits, [this](const std::string& body) { return serveCall(body); },
        [this] { return health(); }, [this](const QString& line) { log(line); });
    try {
        port_ = http_->start(options_.host, options_.port);
    } catch (...) {
        http_.reset();
        throw;
    }
}

HttpReply AppServer::health() {
    try {
        QSqlDatabase db = threadDatabase();
        QSqlQuery q(db);
        // A trivial query shows the connection really reaches the database; any failure, including
        // failing to open, becomes 503 with one reference shared by the log line and the reply
        // body.
        db::execOrThrow(q, QStringLiteral("SELECT 1"));
        return {200, kText, "ok\n"};
    } catch (const std::exception& e) {
        const QString reference = QStringLiteral("S%1-%2").arg(id_).arg(nextReference_++);
        log(QStringLiteral("health ref %1 %2").arg(reference, QString::fromUtf8(e.what())));
        return {503, kText,
                QStringLiteral("banco de dados indisponível (referência %1)\n")
                    .arg(reference)
                    .toStdString()};
    }
}

void AppServer::stop() {
    if (!http_)
        return;
    // The front is stopped and destroyed here because its callbacks capture this and must not
    // outlive the server's members.
    http_->stop();
    http_.reset();
}

HttpReply AppServer::serveCall(const std::string& body) {
    QElapsedTimer timer;
    timer.start();
    rpc::RemoteCall call;
    QByteArrayView encodedArgs;
    try {
        // Only a decoding failure answers 400; after decoding, refusals and internal failures
        // alike answer 200 with an encoded answer carrying the error. encodedArgs points into
        // body, which outlives the dispatch.
        call = rpc::decodeRequest(QByteArrayView(body.data(), qsizetype(body.size())),
                                  options_.limits, &encodedArgs);
    } catch (const rpc::WireError& e) {
        log(QStringLiteral("rpc 400 %1").arg(QString::fromUtf8(e.what())));
        return {400, kText, std::string(e.what()) + "\n"};
    }
    const QString what = call.module + QLatin1Char('.') + call.method;
    // Reads carry no request id: the log line and the clerk's message share a server reference.
    const QString reference = call.requestId.isEmpty()
                                  ? QStringLiteral("S%1-%2").arg(id_).arg(nextReference_++)
                                  : call.requestId;
    Outcome outcome;
    try {
        QSqlDatabase db = threadDatabase();
        // call is moved into the dispatcher, so what and reference are computed from it
        // beforehand.
        outcome = dispatcher_.dispatch(db, std::move(call), encodedArgs);
    } catch (...) {
        // The same reference is passed on, so the clerk's message and this call's log line cite
        // the same id.
        outcome = failure(std::current_exception(), reference);
    }
    HttpReply reply{200, "application/cbor",
                    std::string(outcome.body.constData(), size_t(outcome.body.size()))};
    // A zero ErrorCode means success; replayed answers are marked in the log.
    const QString result =
        outcome.error == rpc::ErrorCode{}
            ? (outcome.replayed ? QStringLiteral("ok (resposta repetida)") : QStringLiteral("ok"))
            : QStringLiteral("erro %1: %2").arg(int(outcome.error)).arg(outcome.message);
    const QString detail =
        outcome.detail.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(outcome.detail);
    // Elapsed time is printed in milliseconds with two decimals, from nanoseconds divided by 1e6.
    log(QStringLiteral("rpc %1 ref %2 %3 ms %4%5")
            .arg(what, reference)
            .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 2)
            .arg(result, detail));
    return reply;
}

} // namespace nfe::rpcserver
