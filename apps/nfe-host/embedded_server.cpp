#include "apps/nfe-host/embedded_server.h"

#include "platform/db/database.h"
#include "platform/db/migrations.h"
#include "platform/db/seed.h"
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
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM OPERADOR")) && q.next() && q.value(0).toInt() > 0;
}

} // namespace

QString defaultDemoDatabaseUrl() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QStringLiteral("sqlite:") + QDir(folder).filePath(QStringLiteral("nfe-demo.db"));
}

std::unique_ptr<nfe::appserver::AppServer> startEmbeddedServer(
    const QString& databaseUrl, const std::function<void(const QString&)>& progress) {
    {
        ScopedConnection connection(databaseUrl, QStringLiteral("host-setup"));
        nfe::db::migrate(connection.db());
        if (!hasOperators(connection.db())) {
            progress(QStringLiteral("Preparando a base de demonstração (primeira execução)..."));
            nfe::db::seed(connection.db());
        }
    }
    progress(QStringLiteral("Iniciando o servidor de aplicação..."));
    nfe::appserver::ServerOptions options;
    options.databaseUrl = databaseUrl;
    options.host = QStringLiteral("127.0.0.1");
    options.port = 0;
    options.threads = 4;
    options.migrate = false; // done above, on this thread
    auto server = std::make_unique<nfe::appserver::AppServer>(options);
    server->start();
    return server;
}

void loadBranchInfo(host::HostContext& context, const QString& databaseUrl) {
    ScopedConnection connection(databaseUrl, QStringLiteral("host-branches"));
    QSqlQuery q(connection.db());
    q.prepare(QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL"));
    q.bindValue(QStringLiteral(":P_CDFILIAL"), context.filiProc);
    if (q.exec() && q.next())
        context.nomeFiliProc = q.value(0).toString();
    q.prepare(QStringLiteral("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = :P_CDOPERADOR"));
    q.bindValue(QStringLiteral(":P_CDOPERADOR"), context.operador);
    if (q.exec() && q.next())
        context.nomeOperador = q.value(0).toString();
    if (q.exec(QStringLiteral("SELECT CDFILIAL, DTPROCESSA FROM DATAPROCFILI")))
        while (q.next())
            context.setDataProc(q.value(0).toString(), q.value(1).toDate());
}
