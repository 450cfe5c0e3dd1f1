/*
 * Scopes one database transaction to the object's lifetime: the constructor opens it in the mode
 * that the access and dialect call for, commit ends it, and the destructor rolls back whatever was
 * not committed. On SQLite a read runs under query_only, which end resets whichever way the
 * transaction finishes.
 */
#include "platform/rpcserver/transaction.h"

#include "platform/db/database.h"
#include "platform/db/statements.h"

#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

namespace nfe::rpcserver {

Transaction::Transaction(QSqlDatabase& db, Access access)
    : db_(db), access_(access), sqlite_(db::dialectOf(db) == db::Dialect::SQLite) {
    if (!sqlite_) {
        exec(access == Access::Write ? "BEGIN" : "BEGIN READ ONLY");
    } else if (access == Access::Write) {
        exec("BEGIN IMMEDIATE");
    } else {
        exec("PRAGMA query_only = ON");
        try {
            exec("BEGIN");
        } catch (...) {
            QSqlQuery(db_).exec(QStringLiteral("PRAGMA query_only = OFF"));
            throw;
        }
    }
    open_ = true;
}

Transaction::~Transaction() {
    if (open_)
        rollback();
}

void Transaction::commit() {
    try {
        end("COMMIT");
    } catch (...) {
        // SQLite keeps the transaction open when COMMIT fails; never hand the connection back so.
        QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

void Transaction::rollback() {
    try {
        end("ROLLBACK");
    } catch (const std::exception&) {
        // A failed rollback leaves nothing to undo: the database dropped the transaction.
    }
}

void Transaction::end(const char* sql) {
    if (!open_)
        return;
    // Cleared before the statement runs, so the destructor never retries a failed COMMIT or
    // ROLLBACK.
    open_ = false;
    struct ResetQueryOnly {
        Transaction* t;
        ~ResetQueryOnly() {
            if (t->sqlite_ && t->access_ == Access::Read)
                QSqlQuery(t->db_).exec(QStringLiteral("PRAGMA query_only = OFF"));
        }
    } reset{this};
    exec(sql);
}

void Transaction::exec(const char* sql) {
    QSqlQuery q(db_);
    db::execOrThrow(q, QString::fromLatin1(sql));
}

} // namespace nfe::rpcserver
