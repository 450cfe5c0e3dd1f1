#include "platform/db/statement_cache.h"

#include "platform/db/database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <memory>
#include <unordered_map>
#include <vector>

namespace nfe::db {

namespace {

// A server runs a few dozen distinct statements; the cap only guards against a caller building
// texts with values spliced in, which would otherwise grow the cache without end.
constexpr int kMaxStatements = 512;
// Copies of one text open at once: more than this is a loop nesting itself, and gets statements
// of its own that are not kept.
constexpr int kMaxCopies = 4;

const char* const kCacheName = "nfe-statement-cache";

void* nativeHandle(const QSqlDatabase& db) {
    const QVariant h = db.driver()->handle();
    return h.isValid() && h.constData() ? *static_cast<void* const*>(h.constData()) : nullptr;
}

[[noreturn]] void fail(const QSqlQuery& q, const QString& sql) {
    throw DbError(
        (q.lastError().text() + QStringLiteral(" [") + sql + QLatin1Char(']')).toStdString());
}

} // namespace

// A child of the connection's driver, so it goes when the connection is removed. By then the
// driver is no longer reachable from its statements, which therefore free nothing on a
// connection that is gone.
class StatementCache : public QObject {
public:
    explicit StatementCache(QSqlDriver* driver) : QObject(driver) {
        setObjectName(QLatin1String(kCacheName));
    }

    struct Entry {
        std::unique_ptr<QSqlQuery> query;
        bool inUse = false;
    };

    static StatementCache* of(const QSqlDatabase& db, bool create) {
        QSqlDriver* driver = db.driver();
        if (!driver)
            return nullptr;
        // By name: the class has no meta-object of its own for findChild to tell it by.
        auto* cache = static_cast<StatementCache*>(
            driver->findChild<QObject*>(QLatin1String(kCacheName), Qt::FindDirectChildrenOnly));
        if (!cache && create)
            cache = new StatementCache(driver);
        return cache;
    }

    // Statements prepared on an earlier session of the same driver (closed and opened again) are
    // set aside, not destroyed: destroying one would DEALLOCATE its name on the new session,
    // where it does not exist and would abort the transaction under way. They go with the driver.
    void checkSession(void* handle) {
        if (handle == handle_)
            return;
        for (auto& [sql, entries] : statements_)
            for (std::unique_ptr<Entry>& e : entries)
                retired_.push_back(std::move(e));
        statements_.clear();
        count_ = 0;
        handle_ = handle;
    }

    // Only statements no lease holds are freed: a lease still open keeps its statement, which
    // is then set aside like an old session's.
    void clear() {
        for (auto& [sql, entries] : statements_)
            for (std::unique_ptr<Entry>& e : entries)
                if (e->inUse)
                    retired_.push_back(std::move(e));
        statements_.clear();
        count_ = 0;
        handle_ = nullptr;
    }

    std::vector<std::unique_ptr<Entry>>& entries(const QString& sql) { return statements_[sql]; }
    bool hasRoom() const { return count_ < kMaxStatements; }
    void added() { ++count_; }
    int count() const { return count_; }

private:
    void* handle_ = nullptr;
    int count_ = 0;
    // Entries on the heap: a lease points at its entry's flag, which stays where it is while
    // copies are added and after the entry is set aside.
    std::unordered_map<QString, std::vector<std::unique_ptr<Entry>>> statements_;
    std::vector<std::unique_ptr<Entry>> retired_;
};

CachedQuery::CachedQuery(CachedQuery&& other) noexcept
    : query_(other.query_), inUse_(other.inUse_), owned_(other.owned_) {
    other.query_ = nullptr;
    other.inUse_ = nullptr;
    other.owned_ = false;
}

CachedQuery::~CachedQuery() {
    if (!query_)
        return;
    if (owned_) {
        delete query_;
        return;
    }
    // Closes the cursor (SQLite resets the statement, ending its read), so the statement holds
    // nothing of this run when it is lent again. QPSQL streams a forward-only result and only
    // lets go of the rest when its query is destroyed: rows left unread are read off here, or
    // the connection's next statement would find them still pending.
    if (query_->isActive() && query_->driver()->dbmsType() == QSqlDriver::PostgreSQL)
        while (query_->next()) {
        }
    query_->finish();
    if (inUse_)
        *inUse_ = false;
}

namespace {

struct Lent {
    QSqlQuery* query = nullptr;
    bool* inUse = nullptr;
    bool owned = false;
};

QSqlQuery* prepared(QSqlDatabase& db, const QString& sql) {
    auto q = std::make_unique<QSqlQuery>(db);
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        fail(*q, sql);
    return q.release();
}

Lent lend(StatementCache* cache, QSqlDatabase& db, const QString& sql) {
    if (cache) {
        std::vector<std::unique_ptr<StatementCache::Entry>>& entries = cache->entries(sql);
        for (const auto& e : entries)
            if (!e->inUse)
                return {e->query.get(), &e->inUse, false};
        if (entries.size() < kMaxCopies && cache->hasRoom()) {
            auto entry = std::make_unique<StatementCache::Entry>();
            entry->query.reset(prepared(db, sql));
            entries.push_back(std::move(entry));
            cache->added();
            return {entries.back()->query.get(), &entries.back()->inUse, false};
        }
    }
    return {prepared(db, sql), nullptr, true};
}

} // namespace

CachedQuery runCached(QSqlDatabase& db, const QString& sql, const QVariantList& binds) {
    StatementCache* cache = db.isOpen() ? StatementCache::of(db, true) : nullptr;
    if (cache)
        cache->checkSession(nativeHandle(db));
    const Lent lent = lend(cache, db, sql);
    CachedQuery lease(lent.query, lent.inUse, lent.owned);
    if (lent.inUse)
        *lent.inUse = true;
    for (int i = 0; i < binds.size(); ++i)
        lent.query->bindValue(i, binds[i]);
    if (!lent.query->exec())
        fail(*lent.query, sql);
    return lease;
}

void closeConnection(QSqlDatabase& db) {
    if (StatementCache* cache = StatementCache::of(db, false))
        cache->clear();
    db.close();
}

int cachedStatementCount(const QSqlDatabase& db) {
    const StatementCache* cache = StatementCache::of(db, false);
    return cache ? cache->count() : 0;
}

} // namespace nfe::db
