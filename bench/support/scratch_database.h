#pragma once

// A migrated, empty database for one benchmark run: a SQLite file in a temporary folder, or a
// database of its own on the PostgreSQL server NFE_TEST_PG names, dropped when the run ends.

#include "platform/db/database.h"
#include "platform/db/migrations.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace nfe::bench {

struct ScratchDatabase {
    explicit ScratchDatabase(bool postgres)
        : name("bench-" + QString::number(QRandomGenerator::system()->generate64(), 36)) {
        if (postgres) {
            admin = db::DatabaseUrl::parse(qEnvironmentVariable("NFE_TEST_PG"));
            url = admin;
            url.database = "nfe_bench_" + name.mid(6);
            adminExec("CREATE DATABASE " + url.database);
        } else {
            url = db::DatabaseUrl::parse("sqlite:" + dir.filePath("bench.db"));
        }
        connection = db::openConnection(url, name);
        db::migrate(connection);
    }
    ~ScratchDatabase() {
        connection.close();
        connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        if (url.dialect == db::Dialect::PostgreSQL)
            adminExec("DROP DATABASE " + url.database + " WITH (FORCE)");
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    void adminExec(const QString& sql) {
        {
            QSqlDatabase a = db::openConnection(admin, name + "-admin");
            QSqlQuery(a).exec(sql);
        }
        QSqlDatabase::removeDatabase(name + "-admin");
    }

    QTemporaryDir dir;
    QString name;
    db::DatabaseUrl url, admin;
    QSqlDatabase connection;
};

} // namespace nfe::bench
