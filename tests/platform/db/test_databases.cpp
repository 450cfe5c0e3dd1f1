/*
 * Supplies the backend list and the ScratchDatabase lifecycle for storage tests. PostgreSQL
 * databases are created and dropped through a separate short-lived admin connection to the server
 * URL in NFE_TEST_PG. SQLite uses a file in a temporary folder that the object owns. Connection
 * names carry a random base-36 suffix, so several scratch databases and threads can coexist in one
 * process.
 */
#include "tests/platform/db/test_databases.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

namespace nfe::db::testing {

std::vector<std::string> availableBackends() {
    std::vector<std::string> backends{"sqlite"};
    if (!qEnvironmentVariableIsEmpty("NFE_TEST_PG"))
        backends.emplace_back("postgresql");
    return backends;
}

namespace {

QString uniqueSuffix() {
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

void adminExec(const DatabaseUrl& admin, const QString& sql) {
    const QString name = QStringLiteral("nfe-test-admin-") + uniqueSuffix();
    {
        QSqlDatabase db = openConnection(admin, name);
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw std::runtime_error((sql + ": " + q.lastError().text()).toStdString());
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

ScratchDatabase::ScratchDatabase(const std::string& backend)
    : connectionName_(QStringLiteral("nfe-test-") + uniqueSuffix()) {
    if (backend == "postgresql") {
        adminUrl_ = DatabaseUrl::parse(qEnvironmentVariable("NFE_TEST_PG"));
        url_ = adminUrl_;
        url_.database = QStringLiteral("nfe_test_") + uniqueSuffix();
        // The database name is a fixed prefix plus lowercase base-36 digits, so it can go into the
        // statement unquoted.
        adminExec(adminUrl_, QStringLiteral("CREATE DATABASE %1").arg(url_.database));
    } else {
        dir_ = std::make_unique<QTemporaryDir>();
        url_ = DatabaseUrl::parse(QStringLiteral("sqlite:") +
                                  dir_->filePath(QStringLiteral("test.db")));
    }
    db_ = openConnection(url_, connectionName_);
}

QSqlDatabase ScratchDatabase::openAnother(const QString& connectionName) const {
    return openConnection(url_, connectionName);
}

ScratchDatabase::~ScratchDatabase() {
    // The handle is closed and released before removeDatabase, for the same reason as in
    // adminExec. The PostgreSQL drop runs last, and WITH (FORCE) ends any sessions still attached.
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    if (url_.dialect == Dialect::PostgreSQL) {
        try {
            adminExec(adminUrl_,
                      QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(url_.database));
        } catch (const std::exception&) {
            // A database left behind on a test server is harmless; the test result matters more.
        }
    }
}

} // namespace nfe::db::testing
