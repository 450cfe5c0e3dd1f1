#pragma once

// Prepared statements kept per database connection, keyed by their SQL text. Preparing costs a
// parse on SQLite and a PREPARE plus a DEALLOCATE round trip on PostgreSQL; a server answers the
// same few statements all day on the same connection, so each is prepared once:
//
//   CachedQuery q = runCached(db, "SELECT ... WHERE CDFILIAL = ?", {branch});
//   while (q->next()) use(q->value(0));
//
// A statement is lent to one CachedQuery at a time: while its rows are being read, a second run
// of the same text gets a statement of its own. The lease closes the cursor and gives the
// statement back when it ends, which must be before its connection is removed. The cache belongs to
// the connection's driver, so a connection removed and opened again under the same name starts
// empty. A connection closed to be opened again in place is closed with closeConnection, which
// empties its cache first: the native handle of the new session may lie at the old one's address,
// and a statement prepared on the old session would fail on the new one (on PostgreSQL ending the
// transaction under way).

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace nfe::db {

class CachedQuery {
public:
    CachedQuery(CachedQuery&& other) noexcept;
    CachedQuery& operator=(CachedQuery&&) = delete;
    CachedQuery(const CachedQuery&) = delete;
    ~CachedQuery();

    QSqlQuery& query() { return *query_; }
    QSqlQuery* operator->() { return query_; }

private:
    friend CachedQuery runCached(QSqlDatabase&, const QString&, const QVariantList&);
    CachedQuery(QSqlQuery* query, bool* inUse, bool owned)
        : query_(query), inUse_(inUse), owned_(owned) {}

    QSqlQuery* query_;
    bool* inUse_;
    bool owned_; // a statement beyond the cache's room, dropped after this run
};

// Takes sql's prepared statement from db's cache (preparing it the first time), binds the values
// in order and runs it forward-only. Throws DbError naming the statement, as runQuery does.
CachedQuery runCached(QSqlDatabase& db, const QString& sql, const QVariantList& binds = {});

// Frees db's cached statements while its session is still there, then closes it.
void closeConnection(QSqlDatabase& db);

// How many prepared statements db's cache holds now (for tests and benchmarks).
int cachedStatementCount(const QSqlDatabase& db);

} // namespace nfe::db
