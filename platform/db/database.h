#pragma once

// Opening the database behind a URL, on SQLite (the embedded default) or PostgreSQL.
//   sqlite:/home/ana/.local/share/nfe/nfe.db     (or sqlite::memory: for a private in-memory db)
//   postgresql://user:password@host:5432/dbname

#include <QSqlDatabase>
#include <QString>
#include <stdexcept>

namespace nfe::db {

enum class Dialect { SQLite, PostgreSQL };

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DatabaseUrl {
    Dialect dialect = Dialect::SQLite;
    QString path; // SQLite file, or ":memory:"
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString database;

    // Throws DbError on a URL that names no known database.
    static DatabaseUrl parse(const QString& url);
    QString toString() const; // without the password
};

// Opens a new named connection (QSqlDatabase connections belong to the thread that opens them:
// give each thread its own name). SQLite gets WAL, foreign keys and a busy timeout.
// Throws DbError with the driver's message when the database cannot be opened.
QSqlDatabase openConnection(const DatabaseUrl& url, const QString& connectionName);

Dialect dialectOf(const QSqlDatabase& db);

} // namespace nfe::db
