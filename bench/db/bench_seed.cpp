// Seeding closed invoices with our generator and bulk writer, against a plain multi-row insert
// of the very same rows (generated beforehand, outside the timing). Run on SQLite, and on
// PostgreSQL when NFE_TEST_PG names a server. Arguments of each figure: number of invoices.

#include "bench/support/plain_insert.h"
#include "platform/db/database.h"
#include "platform/db/dialect.h"
#include "platform/db/migrations.h"
#include "platform/db/seed_context.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace nfe::db;
using namespace nfe::db::seeding;

namespace {

using nfe::bench::plainInsert;

// A fresh database with everything but the invoices.
struct Fixture {
    explicit Fixture(bool postgres) {
        name = "bench-" + QString::number(QRandomGenerator::system()->generate64(), 36);
        if (postgres) {
            admin = DatabaseUrl::parse(qEnvironmentVariable("NFE_TEST_PG"));
            url = admin;
            url.database =
                "nfe_bench_" + QString::number(QRandomGenerator::system()->generate64(), 36);
            adminExec("CREATE DATABASE " + url.database);
        } else {
            url = DatabaseUrl::parse("sqlite:" + dir.filePath("bench.db"));
        }
        db = openConnection(url, name);
        migrate(db);
        options.invoices = 0;
        context = std::make_unique<SeedContext>(db, options);
        QSqlQuery(db).exec("BEGIN");
        seedReference(*context);
        QSqlQuery(db).exec("COMMIT");
    }
    ~Fixture() {
        context.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        if (url.dialect == Dialect::PostgreSQL)
            adminExec("DROP DATABASE " + url.database + " WITH (FORCE)");
    }
    void adminExec(const QString& sql) {
        {
            QSqlDatabase a = openConnection(admin, name + "-admin");
            QSqlQuery(a).exec(sql);
        }
        QSqlDatabase::removeDatabase(name + "-admin");
    }
    QTemporaryDir dir;
    DatabaseUrl url, admin;
    QString name;
    QSqlDatabase db;
    SeedOptions options;
    std::unique_ptr<SeedContext> context;
};

void runOurs(benchmark::State& state, bool postgres) {
    for (auto _ : state) {
        Fixture f(postgres);
        f.options.invoices = int(state.range(0));
        QElapsedTimer timer;
        timer.start();
        QSqlQuery(f.db).exec("BEGIN");
        seedInvoices(*f.context);
        QSqlQuery(f.db).exec("COMMIT");
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["invoices/s"] = benchmark::Counter(double(state.range(0)) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

void runBaseline(benchmark::State& state, bool postgres) {
    for (auto _ : state) {
        Fixture f(postgres);
        const InvoiceRows rows = makeInvoiceRows(*f.context, 0, int(state.range(0)));
        QElapsedTimer timer;
        timer.start();
        QSqlQuery(f.db).exec("BEGIN");
        plainInsert(f.db, "NOTAFISCAL", kInvoiceColumns, rows.headers);
        plainInsert(f.db, "ITEMPRODUTO", kItemColumns, rows.items);
        plainInsert(f.db, "ITEMPROIMPOS", kItemTaxColumns, rows.itemTaxes);
        plainInsert(f.db, "IMPOSNFTOT", kTaxTotalColumns, rows.taxTotals);
        plainInsert(f.db, "ITEMENCARGO", kChargeColumns, rows.charges);
        plainInsert(f.db, "CONTAPAGAR", kPayableColumns, rows.payables);
        plainInsert(f.db, "DADOSADIC", kNoteColumns, rows.notes);
        QSqlQuery(f.db).exec("COMMIT");
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["invoices/s"] = benchmark::Counter(double(state.range(0)) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool pg = !qEnvironmentVariableIsEmpty("NFE_TEST_PG");
    for (bool postgres : {false, true}) {
        if (postgres && !pg)
            continue;
        const std::string db = postgres ? "postgresql" : "sqlite";
        benchmark::RegisterBenchmark(("SeedInvoices/ours/" + db).c_str(), runOurs, postgres)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("SeedInvoices/plain_insert/" + db).c_str(), runBaseline,
                                     postgres)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
