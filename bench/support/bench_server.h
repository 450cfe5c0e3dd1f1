#pragma once

// The application server a benchmark calls: on a SQLite file of its own, or on a fresh database
// created on the PostgreSQL server NFE_BENCH_PG names (dropped at the end), migrated, seeded with
// the small demo company and logged in as the demo operator. The benchmark also reads the
// database directly through `db`.

#include "appserver/demo/demo_closings.h"
#include "appserver/modules.h"
#include "platform/db/database.h"
#include "platform/db/seed.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "platform/rpcserver/app_server.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

namespace nfe::bench {

// One fixture per backend (SQLite, PostgreSQL), made on first use and shared by the cases that
// run on it; reset() drops them while the application object still lives.
template <class Setup> class PerBackend {
public:
    Setup& operator()(bool postgres) {
        auto& s = setups_[postgres ? 1 : 0];
        if (!s)
            s = std::make_unique<Setup>(postgres);
        return *s;
    }
    void reset() { setups_ = {}; }

private:
    std::array<std::unique_ptr<Setup>, 2> setups_;
};

inline void execPrinting(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
}

class BenchServer {
public:
    explicit BenchServer(bool postgres)
        : connection(postgres ? QStringLiteral("bench-pg") : QStringLiteral("bench-sqlite")) {
        if (postgres) {
            admin = db::DatabaseUrl::parse(qEnvironmentVariable("NFE_BENCH_PG"));
            url = admin;
            url.database = QStringLiteral("nfe_bench_") +
                           QString::number(QRandomGenerator::system()->generate64(), 36);
            adminExec(QStringLiteral("CREATE DATABASE ") + url.database);
        } else {
            url = db::DatabaseUrl::parse(QStringLiteral("sqlite:") +
                                         dir.filePath(QStringLiteral("bench.db")));
        }
        rpcserver::ServerOptions options;
        options.databaseUrl = url.toString();
        options.threads = 2;
        options.log = [](const QString&) {};
        server = std::make_unique<rpcserver::AppServer>(options);
        appserver::serveStandardModules(server->dispatcher());
        server->start(); // migrates
        db = db::openConnection(url, connection);
        db::SeedOptions seedOptions = db::SeedOptions::small();
        seedOptions.closeInvoices = appserver::demo::closeDemoInvoices;
        db::seed(db, seedOptions);
        db::setOperatorPassword(db, QStringLiteral("DEMO"), kPassword, 1000);
        session.login(QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("DEMO"),
                      kPassword);
        transport =
            std::make_unique<rpc::HttpTransport>(QStringLiteral("127.0.0.1"), server->port());
    }

    ~BenchServer() {
        transport.reset();
        server->stop();
        server.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        if (url.dialect == db::Dialect::PostgreSQL)
            adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(url.database));
    }

    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    void adminExec(const QString& sql) {
        const QString name = connection + QStringLiteral("-admin");
        {
            QSqlDatabase a = db::openConnection(admin, name);
            execPrinting(a, sql);
        }
        QSqlDatabase::removeDatabase(name);
    }

    rpc::Answer call(const QString& method, QList<rpc::Arg> args) {
        return transport->call({QStringLiteral("Dfe99000.rdmNFComplemento"), method,
                                rpc::nextRequestId(), session.token(), std::move(args)});
    }

    static constexpr const char* kPassword = "bench";

    QTemporaryDir dir;
    db::DatabaseUrl url, admin;
    std::unique_ptr<rpcserver::AppServer> server;
    rpc::ClientSession session;
    std::unique_ptr<rpc::HttpTransport> transport;
    QSqlDatabase db;
    const QString connection;
};

using BenchFn = void (*)(benchmark::State&, bool postgres);

// Registers fn as "backend/name", timed on the wall clock with the whole process's CPU beside it.
// With repetitions, the fastest run is the one least disturbed by other work on a shared machine.
inline void addTimed(const char* backend, const char* name, BenchFn fn, bool postgres) {
    benchmark::RegisterBenchmark((QByteArray(backend) + '/' + name).constData(), fn, postgres)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        });
}

struct NamedBench {
    const char* name;
    BenchFn fn;
};

// A benchmark program's main: every benchmark on SQLite and, when NFE_BENCH_PG is set, on
// PostgreSQL; teardown runs before the application object goes.
inline int runOnBackends(int argc, char** argv, std::initializer_list<NamedBench> benches,
                         const std::function<void()>& teardown) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::pair<const char*, bool> backends[] = {{"SQLite", false}, {"PostgreSQL", true}};
    for (const auto& [backend, postgres] : backends) {
        if (postgres && qEnvironmentVariableIsEmpty("NFE_BENCH_PG"))
            continue;
        for (const NamedBench& b : benches)
            addTimed(backend, b.name, b.fn, postgres);
    }
    benchmark::RunSpecifiedBenchmarks();
    teardown();
    return 0;
}

} // namespace nfe::bench
