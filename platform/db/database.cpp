#include "platform/db/database.h"

#include "platform/db/statements.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace nfe::db {

DatabaseUrl DatabaseUrl::parse(const QString& text) {
    DatabaseUrl url;
    if (text.startsWith(QLatin1String("sqlite:"))) {
        url.dialect = Dialect::SQLite;
        url.path = text.mid(7);
        if (url.path.startsWith(QLatin1String("//")))
            url.path = url.path.mid(2);
        if (url.path.isEmpty())
            throw DbError("URL de banco SQLite sem arquivo: " + text.toStdString());
        return url;
    }
    const QUrl parsed(text, QUrl::StrictMode);
    if (parsed.isValid() && (parsed.scheme() == QLatin1String("postgresql") ||
                             parsed.scheme() == QLatin1String("postgres"))) {
        url.dialect = Dialect::PostgreSQL;
        url.host = parsed.host().isEmpty() ? QStringLiteral("127.0.0.1") : parsed.host();
        url.port = parsed.port(5432);
        url.user = parsed.userName();
        url.password = parsed.password();
        url.database = parsed.path().mid(1);
        if (url.database.isEmpty())
            url.database = QStringLiteral("postgres");
        return url;
    }
    throw DbError("URL de banco de dados não reconhecida: " + text.toStdString());
}

QString DatabaseUrl::toString() const {
    if (dialect == Dialect::SQLite)
        return QStringLiteral("sqlite:") + path;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

QSqlDatabase openConnection(const DatabaseUrl& url, const QString& connectionName) {
    const bool sqlite = url.dialect == Dialect::SQLite;
    QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? "QSQLITE" : "QPSQL", connectionName);
    if (sqlite) {
        db.setDatabaseName(url.path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db.setHostName(url.host);
        db.setPort(url.port);
        db.setUserName(url.user);
        db.setPassword(url.password);
        db.setDatabaseName(url.database);
    }
    if (!db.open()) {
        const QString why = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DbError("Não foi possível abrir o banco de dados " + url.toString().toStdString() +
                      ": " + why.toStdString());
    }
    // A session without its settings would store wrong values quietly: refuse to hand it out.
    // SQLite: WAL lets readers go on while the application server writes; foreign keys are off
    // by default and the schema relies on them. PostgreSQL: QPSQL sends date-times as UTC and
    // reads a TIMESTAMP back as UTC, so the session must agree or every value shifts by the
    // server's offset; "already exists, skipping" notices would go to every process's stderr.
    const QStringList settings =
        sqlite ? QStringList{QStringLiteral("PRAGMA journal_mode=WAL"),
                             QStringLiteral("PRAGMA foreign_keys=ON"),
                             QStringLiteral("PRAGMA synchronous=NORMAL")}
               : QStringList{QStringLiteral("SET TIME ZONE 'UTC'"),
                             QStringLiteral("SET client_min_messages TO WARNING")};
    try {
        QSqlQuery q(db);
        for (const QString& sql : settings)
            execOrThrow(q, sql);
    } catch (const DbError&) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

Dialect dialectOf(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QPSQL") ? Dialect::PostgreSQL : Dialect::SQLite;
}

} // namespace nfe::db
