// Seeding the demo's closed invoices through the application server's closing (taxes from the
// engine, instalments, stock and costs as a clerk's closing makes them), against a plain
// multi-row insert of ready-made invoice rows (generated beforehand, outside the timing): what
// making the demo by the system's own rules costs over writing rows. Run on SQLite, and on
// PostgreSQL when NFE_TEST_PG names a server. Arguments of each figure: number of invoices.

#include "appserver/demo/demo_closings.h"
#include "bench/support/plain_insert.h"
#include "bench/support/scratch_database.h"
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
struct Fixture : nfe::bench::ScratchDatabase {
    explicit Fixture(bool postgres) : ScratchDatabase(postgres) {
        options.invoices = 0;
        context = std::make_unique<SeedContext>(connection, options);
        QSqlQuery(connection).exec("BEGIN");
        seedReference(*context);
        seedTaxes(*context);
        QSqlQuery(connection).exec("COMMIT");
    }
    // The seeding context holds queries on the connection: it goes before the database does.
    ~Fixture() { context.reset(); }
    SeedOptions options;
    std::unique_ptr<SeedContext> context;
};

void runOurs(benchmark::State& state, bool postgres) {
    for (auto _ : state) {
        Fixture f(postgres);
        f.options.invoices = int(state.range(0));
        f.options.closeInvoices = nfe::appserver::demo::closeDemoInvoices;
        QElapsedTimer timer;
        timer.start();
        QSqlQuery(f.connection).exec("BEGIN");
        seedInvoices(*f.context);
        QSqlQuery(f.connection).exec("COMMIT");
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
        QSqlQuery(f.connection).exec("BEGIN");
        plainInsert(f.connection, "NOTAFISCAL", kInvoiceColumns, rows.headers);
        plainInsert(f.connection, "ITEMPRODUTO", kItemColumns, rows.items);
        plainInsert(f.connection, "ITEMPROIMPOS", kItemTaxColumns, rows.itemTaxes);
        plainInsert(f.connection, "IMPOSNFTOT", kTaxTotalColumns, rows.taxTotals);
        plainInsert(f.connection, "ITEMENCARGO", kChargeColumns, rows.charges);
        plainInsert(f.connection, "CONTAPAGAR", kPayableColumns, rows.payables);
        plainInsert(f.connection, "DADOSADIC", kNoteColumns, rows.notes);
        QSqlQuery(f.connection).exec("COMMIT");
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
            ->Arg(500)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("SeedInvoices/plain_insert/" + db).c_str(), runBaseline,
                                     postgres)
            ->Arg(500)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseManualTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
