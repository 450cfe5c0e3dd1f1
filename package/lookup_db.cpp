/*
 * Returns the calling thread's connection to the database the host names, opening it on first use
 * and reopening it when the host's URL has changed or the connection is no longer open.
 */
#include "package/lookup_db.h"

#include "platform/db/database.h"
#include "platform/host/context.h"

#include <QThread>

namespace nfe::package {

QSqlDatabase lookupDb() {
    const QString url = host::DatabaseUrl();
    if (url.isEmpty())
        throw db::DbError("Nenhum banco de dados de consulta foi configurado para esta estação.");
    // QSqlDatabase connections belong to the thread that opened them.
    const QString name = QStringLiteral("nfe-lookups-%1").arg(quintptr(QThread::currentThreadId()));
    thread_local QString openedUrl;
    if (QSqlDatabase::contains(name)) {
        {
            // The handle lives in its own block so it is released before removeDatabase runs,
            // because Qt expects a connection to be unused when it is removed.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (openedUrl == url && db.isOpen())
                return db;
        }
        QSqlDatabase::removeDatabase(name);
    }
    QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(url), name);
    openedUrl = url;
    return db;
}

} // namespace nfe::package
