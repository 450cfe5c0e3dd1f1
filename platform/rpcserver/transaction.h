#pragma once

// One transaction per call, read-only or read-write as the method declares. Read-only is
// enforced by the database, not just promised: PostgreSQL's READ ONLY transaction, SQLite's
// query_only. A write on SQLite takes the write lock at the start (BEGIN IMMEDIATE), so two
// writers queue on the busy timeout instead of failing when the second one upgrades its lock.

#include "platform/rpcserver/data_module.h"

#include <QSqlDatabase>

namespace nfe::rpcserver {

class Transaction {
public:
    Transaction(QSqlDatabase& db, Access access); // throws std::runtime_error when BEGIN fails
    ~Transaction();                               // rolls back unless committed
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit(); // throws std::runtime_error when COMMIT fails
    void rollback();

private:
    void exec(const char* sql);
    void end(const char* sql);
    QSqlDatabase& db_;
    Access access_;
    bool sqlite_;
    bool open_ = false;
};

} // namespace nfe::rpcserver
