#include "platform/db/migrations.h"

#include "platform/db/dialect.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <map>
#include <optional>

static void initSchemaResources() {
    Q_INIT_RESOURCE(schema);
}

namespace nfe::db {
namespace {

// Any fixed number shared by every process that migrates this database.
constexpr qint64 kMigrationLockKey = 0x4E46450001LL;

void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(("Falha no banco de dados: " + q.lastError().text() + "\nComando: " + sql)
                          .toStdString());
}

QString readResource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(("Script de migração ilegível: " + path).toStdString());
    return QString::fromUtf8(f.readAll());
}

std::vector<Migration> loadMigrations() {
    initSchemaResources();
    const QDir dir(QStringLiteral(":/nfe/db/schema"));
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})_(\w+?)(\.sqlite|\.pg)?\.sql$)"));
    std::map<int, Migration> byVersion;
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        const auto m = pattern.match(file);
        if (!m.hasMatch())
            continue;
        Migration& mig = byVersion[m.captured(1).toInt()];
        mig.version = m.captured(1).toInt();
        mig.name = m.captured(2);
        const QString text = readResource(dir.filePath(file));
        const QString only = m.captured(3);
        if (only != QLatin1String(".pg"))
            mig.sqlite = SqlDialect(Dialect::SQLite).expand(text);
        if (only != QLatin1String(".sqlite"))
            mig.postgres = SqlDialect(Dialect::PostgreSQL).expand(text);
    }
    std::vector<Migration> out;
    for (auto& [version, mig] : byVersion)
        out.push_back(std::move(mig));
    return out;
}

bool isApplied(QSqlDatabase& db, int version) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM SCHEMA_VERSION WHERE NRVERSAO = :V"));
    q.bindValue(QStringLiteral(":V"), version);
    if (!q.exec())
        throw DbError(("Falha ao ler SCHEMA_VERSION: " + q.lastError().text()).toStdString());
    return q.next();
}

const char* kCreateVersionTable = "CREATE TABLE IF NOT EXISTS SCHEMA_VERSION ("
                                  " NRVERSAO INTEGER NOT NULL PRIMARY KEY,"
                                  " NMMIGRACAO VARCHAR(80) NOT NULL,"
                                  " DTHRAPLICACAO {TIMESTAMP} NOT NULL DEFAULT CURRENT_TIMESTAMP)";

// Holds PostgreSQL's session-wide migration lock for as long as it lives.
class AdvisoryLock {
public:
    explicit AdvisoryLock(QSqlDatabase& db) : db_(db) {
        exec(db_, QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kMigrationLockKey));
    }
    ~AdvisoryLock() {
        QSqlQuery q(db_);
        q.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kMigrationLockKey));
    }
    AdvisoryLock(const AdvisoryLock&) = delete;
    AdvisoryLock& operator=(const AdvisoryLock&) = delete;

private:
    QSqlDatabase& db_;
};

// Applies one migration inside a write transaction, unless another process got there first.
bool applyOne(QSqlDatabase& db, const SqlDialect& dialect, const Migration& mig) {
    exec(db, dialect.beginWrite());
    try {
        if (isApplied(db, mig.version)) {
            exec(db, QStringLiteral("COMMIT"));
            return false;
        }
        const QString& script = dialect.isPostgres() ? mig.postgres : mig.sqlite;
        for (const QString& statement : splitStatements(script)) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                throw DbError(QStringLiteral("Migração %1 (%2) falhou: %3\nComando: %4")
                                  .arg(mig.version)
                                  .arg(mig.name, q.lastError().text(), statement)
                                  .toStdString());
        }
        QSqlQuery record(db);
        record.prepare(
            QStringLiteral("INSERT INTO SCHEMA_VERSION (NRVERSAO, NMMIGRACAO) VALUES (:V, :N)"));
        record.bindValue(QStringLiteral(":V"), mig.version);
        record.bindValue(QStringLiteral(":N"), mig.name);
        if (!record.exec())
            throw DbError(
                ("Falha ao registrar a migração: " + record.lastError().text()).toStdString());
        record.finish();
        exec(db, QStringLiteral("COMMIT"));
        return true;
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace

const std::vector<Migration>& builtinMigrations() {
    static const std::vector<Migration> migrations = loadMigrations();
    return migrations;
}

int migrate(QSqlDatabase& db) {
    return migrate(db, builtinMigrations());
}

int migrate(QSqlDatabase& db, const std::vector<Migration>& migrations) {
    const SqlDialect dialect = SqlDialect::of(db);
    std::optional<AdvisoryLock> lock;
    if (dialect.isPostgres())
        lock.emplace(db);
    std::vector<const Migration*> ordered;
    for (const Migration& m : migrations)
        ordered.push_back(&m);
    std::sort(ordered.begin(), ordered.end(),
              [](const Migration* a, const Migration* b) { return a->version < b->version; });
    exec(db, dialect.beginWrite());
    exec(db, dialect.expand(QLatin1String(kCreateVersionTable)));
    exec(db, QStringLiteral("COMMIT"));
    int applied = 0;
    for (const Migration* m : ordered)
        applied += applyOne(db, dialect, *m) ? 1 : 0;
    return applied;
}

int schemaVersion(QSqlDatabase& db) {
    QSqlQuery q(db);
    if (!db.tables().contains(QStringLiteral("schema_version"), Qt::CaseInsensitive))
        return 0;
    if (!q.exec(QStringLiteral("SELECT MAX(NRVERSAO) FROM SCHEMA_VERSION")) || !q.next())
        return 0;
    return q.value(0).toInt();
}

} // namespace nfe::db
