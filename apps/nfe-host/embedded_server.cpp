/*
 * Prepares the database for an in-process application server and starts that server for the host;
 * it also reads the branch name, operator name and branches' processing dates into the host
 * context. Both database jobs run on the calling thread through short-lived named connections,
 * which are removed when each job ends. startEmbeddedServer migrates, seeds when no operator
 * exists, then starts a four-thread server on a loopback port picked by the system. loadBranchInfo
 * reads names for the branch and operator codes the context already holds.
 */
#include "apps/nfe-host/embedded_server.h"

#include "appserver/demo/demo_closings.h"
#include "appserver/modules.h"
#include "platform/db/database.h"
#include "platform/db/migrations.h"
#include "platform/db/seed.h"
#include "platform/db/statements.h"
#include "platform/host/context.h"

#include <QDir>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {

// Opens a connection for one job on this thread and always closes it.
class ScopedConnection {
public:
    ScopedConnection(const QString& url, const QString& name)
        : name_(name), db_(nfe::db::openConnection(nfe::db::DatabaseUrl::parse(url), name)) {}
    // db_ is reset to an empty handle before removeDatabase, which expects no QSqlDatabase copy of
    // the connection to remain; queries declared after the ScopedConnection are destroyed before
    // this runs.
    ~ScopedConnection() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase& db() { return db_; }

private:
    QString name_;
    QSqlDatabase db_;
};

bool hasOperators(QSqlDatabase& db) {
    QSqlQuery q(db);
    // A failed query also counts as no operators, so it leads to seeding.
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM OPERADOR")) && q.next() &&
           q.value(0).toInt() > 0;
}

} // namespace

QString defaultDemoDatabaseUrl() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The folder is created here because SQLite does not create missing folders for its file.
    QDir().mkpath(folder);
    return QStringLiteral("sqlite:") + QDir(folder).filePath(QStringLiteral("nfe-demo.db"));
}

std::unique_ptr<nfe::rpcserver::AppServer>
startEmbeddedServer(const QString& databaseUrl,
                    const std::function<void(const QString&)>& progress) {
    {
        // The block closes and removes the setup connection before the server starts.
        ScopedConnection connection(databaseUrl, QStringLiteral("host-setup"));
        nfe::db::migrate(connection.db());
        if (!hasOperators(connection.db())) {
            progress(QStringLiteral("Preparando a base de demonstração (primeira execução)..."));
            // Seeds with default SeedOptions, adjusted by withServerPaths.
            nfe::db::seed(connection.db(), nfe::appserver::demo::withServerPaths({}));
        }
    }
    progress(QStringLiteral("Iniciando o servidor de aplicação..."));
    nfe::rpcserver::ServerOptions options;
    options.databaseUrl = databaseUrl;
    options.host = QStringLiteral("127.0.0.1");
    // Port 0 lets the system pick a free port; callers read it back through port().
    options.port = 0;
    options.threads = 4;
    options.migrate = false; // done above, on this thread
    auto server = std::make_unique<nfe::rpcserver::AppServer>(options);
    nfe::appserver::serveStandardModules(server->dispatcher());
    server->start();
    return server;
}

void loadBranchInfo(host::HostContext& context, const QString& databaseUrl) {
    // A failed read throws: a host started without its branches' processing dates would date
    // every invoice wrongly.
    ScopedConnection connection(databaseUrl, QStringLiteral("host-branches"));
    QSqlDatabase& db = connection.db();
    QSqlQuery q = nfe::db::runQuery(
        db, QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = ?"), {context.filiProc});
    // An unknown branch code leaves the name unchanged, without an error.
    if (q.next())
        context.nomeFiliProc = q.value(0).toString();
    q = nfe::db::runQuery(db,
                          QStringLiteral("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?"),
                          {context.operador});
    if (q.next())
        context.nomeOperador = q.value(0).toString();
    // Loads the processing date of every branch, not only the logged-in one.
    q = nfe::db::runQuery(db, QStringLiteral("SELECT CDFILIAL, DTPROCESSA FROM DATAPROCFILI"));
    while (q.next())
        context.setDataProc(q.value(0).toString(), q.value(1).toDate());
}
