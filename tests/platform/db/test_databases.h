#pragma once

// Fresh, empty databases for storage tests: a SQLite file in a temporary folder, and, when the
// environment variable NFE_TEST_PG names a PostgreSQL server, a database created with a random
// name on it and dropped afterwards (the server may hold anything else).

#include "platform/db/database.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

namespace nfe::db::testing {

// The backends a storage suite runs on: always "sqlite", plus "postgresql" when NFE_TEST_PG is set.
std::vector<std::string> availableBackends();

class ScratchDatabase {
public:
    explicit ScratchDatabase(const std::string& backend);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    QSqlDatabase& db() { return db_; }
    const DatabaseUrl& url() const { return url_; }
    // Another connection to the same database (for a second thread or process stand-in).
    QSqlDatabase openAnother(const QString& connectionName) const;

private:
    DatabaseUrl url_;
    DatabaseUrl adminUrl_;
    std::unique_ptr<QTemporaryDir> dir_;
    QString connectionName_;
    QSqlDatabase db_;
};

} // namespace nfe::db::testing
