// The taxes of a typed invoice of 990 items, item by item as the entry screen asks for them
// (GetImpoItem through the whole server: encode, HTTP, session, read transaction, registry,
// engine, packets, decode, the running totals travelling both ways), next to its baselines
// measured in the same run:
//   InProcess: the same registry reads and engine calls for the same items on one connection,
//              without the wire (what the server does, less the remote call);
//   EngineOnly: the engine alone over the 990 items with their rules already read.
// Always on SQLite; also on PostgreSQL when NFE_BENCH_PG names a server.

#include "appserver/nf_complemento/taxes/engine.h"
#include "appserver/nf_complemento/taxes/registry.h"
#include "bench/support/bench_server.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <map>

using namespace nfe;
namespace taxes = appserver::taxes;

namespace {

// The number of items on the typed invoice. Every benchmark loops this many times per invoice, and
// Setup repeats the active products to fill this many slots.
constexpr int kItems = 990;

// Backend state shared by the three benchmarks. On construction it reads each item's product and
// one supplier through the db of the BenchServer base, so every benchmark takes its items from the
// same queries.
struct Setup : bench::BenchServer {
    QStringList products; // the item's product, by item
    QString supplier;

    explicit Setup(bool postgres) : BenchServer(postgres) {
        QSqlQuery q(db);
        // Ordering by product code gives the same item-to-product assignment from run to run on
        // the same data.
        q.exec(QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE CDNVPRODUTO = 3 AND "
                              "IDPRODATIVPR = 'S' ORDER BY CDPRODUTO"));
        QStringList active;
        while (q.next())
            active << q.value(0).toString();
        // Products repeat in a cycle when fewer are active than there are items: with 400 active
        // products, items 0, 400 and 800 share the first one.
        for (int i = 0; i < kItems; ++i)
            products << active[i % active.size()];
        q.exec(QStringLiteral("SELECT MIN(CDFORNECED) FROM FORNECEDOR"));
        q.next();
        supplier = q.value(0).toString();
    }

    // The branch, company, state registration and operation type are the values itemArgs sends as
    // its first four arguments, so the in-process baselines read the purchase for the same key the
    // remote call receives.
    taxes::PurchaseKey key() const {
        taxes::PurchaseKey k;
        k.branch = QStringLiteral("0001");
        k.company = QStringLiteral("01");
        k.stateRegistration = QStringLiteral("110042490114");
        k.operationType = QStringLiteral("01");
        k.supplier = supplier;
        return k;
    }
    // The item total depends on the index alone and cycles every 37 items: item 0 gives 10.00, and
    // item 40 gives 10 + 3 × 3.17 = 19.51. With quantity 2, half of it is the unit price.
    static double total(int i) { return 10.0 + (i % 37) * 3.17; }
};

// One Setup per backend, fetched by setup() and cleared by the callback main hands to
// runOnBackends.
bench::PerBackend<Setup> setups;

Setup& setup(bool postgres) {
    return setups(postgres);
}

// Builds a String argument. byRef marks it as passed by reference, and f below does the same for a
// Float.
rpc::Arg s(const QString& v, bool byRef = false) {
    return {rpc::ArgKind::String, byRef, v};
}
rpc::Arg f(double v, bool byRef = false) {
    return {rpc::ArgKind::Float, byRef, v};
}

// The 33 positional arguments of GetImpoItem for item i. The first four repeat key(), and the
// fifth is the "001" readRules gets in-process. The 16th, quantity 2, and the by-reference
// half-total at the 22nd match the ItemInput that InProcess builds. The 12th carries the running
// totals.
QList<rpc::Arg> itemArgs(const Setup& b, int i, const rpc::Value& totals) {
    // A four-digit item sequence counted from 1: item 0 gives "0001", and item 989 gives "0990".
    const QString seq = QString::number(i + 1).rightJustified(4, QLatin1Char('0'));
    return {s("0001"),
            s("01"),
            s("110042490114"),
            s("01"),
            s("001", true),
            s(""),
            s(b.products[i]),
            s("00001"),
            {rpc::ArgKind::DateTime, false, rpc::Value(QDateTime(QDate(2026, 12, 1), QTime()))},
            f(Setup::total(i)),
            s(b.supplier),
            {rpc::ArgKind::Variant, false, totals},
            s("N", true),
            s(""),
            s(""),
            f(2),
            s("NOVOCODIGO"),
            s("", true),
            s("N", true),
            s("N", true),
            f(0),
            f(Setup::total(i) / 2, true),
            s("", true),
            s("", true),
            s(seq),
            s("S", true),
            s(""),
            s(""),
            f(0, true),
            f(0),
            s("0001"),
            s("NOVOCODIGO", true),
            s("")};
}

void Taxes990_GetImpoItem(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    // Each timed iteration types a whole invoice: 990 calls in a row, each sending the previous
    // answer's totals, so the time is the sum of all the round trips.
    for (auto _ : state) {
        rpc::Value totals; // the screen's totals: empty, then each answer's
        for (int i = 0; i < kItems; ++i) {
            const rpc::Answer a = b.transport->call(
                {QStringLiteral("Dfe99000.rdmNFComplemento"), QStringLiteral("GetImpoItem"),
                 rpc::nextRequestId(), b.session.token(), itemArgs(b, i, totals)});
            // The first failed call ends the benchmark with the server's message, so a half-typed
            // invoice is never timed.
            if (a.failed()) {
                state.SkipWithError(qPrintable(a.message));
                return;
            }
            // Element 1 of the answer is the invoice's tax totals, which go back as the next
            // item's running totals.
            totals = a.result.toArray().at(1);
        }
        // Using the row count of the last totals keeps the final answer and its conversion from
        // being optimised away.
        benchmark::DoNotOptimize(totals.toPacket().rows.size());
    }
}

void Taxes990_InProcess(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    const taxes::PurchaseKey key = b.key();
    for (auto _ : state) {
        std::map<QString, taxes::Cents> totals;
        for (int i = 0; i < kItems; ++i) {
            // Read inside the item loop so that each item pays for the same registry reads,
            // matching one remote call per item.
            const taxes::Purchase purchase = taxes::readPurchase(b.db, key);
            const taxes::ProductFacts facts = taxes::readProduct(b.db, b.products[i], key.branch);
            taxes::ItemInput item;
            item.sequence = QString::number(i + 1);
            item.quantity = 2;
            item.unitPrice = Setup::total(i) / 2;
            item.total = taxes::roundCents(Setup::total(i));
            item.goodsOrigin = facts.goodsOrigin;
            const auto rules = taxes::readRules(b.db, key, purchase, QStringLiteral("001"),
                                                b.products[i], facts, item.sequence);
            for (const taxes::TaxLine& l : taxes::computeItem(purchase, item, rules))
                totals[l.code] += l.value;
        }
        benchmark::DoNotOptimize(totals.size());
    }
}

// All registry reads happen once, before timing. Each timed iteration is a single computeInvoice
// over the 990 prepared items.
void Taxes990_EngineOnly(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    const taxes::PurchaseKey key = b.key();
    const taxes::Purchase purchase = taxes::readPurchase(b.db, key);
    std::vector<taxes::InvoiceItem> items(kItems);
    for (int i = 0; i < kItems; ++i) {
        const taxes::ProductFacts facts = taxes::readProduct(b.db, b.products[i], key.branch);
        items[i].item.sequence = QString::number(i + 1);
        items[i].item.quantity = 2;
        items[i].item.total = taxes::roundCents(Setup::total(i));
        items[i].item.goodsOrigin = facts.goodsOrigin;
        items[i].rules = taxes::readRules(b.db, key, purchase, QStringLiteral("001"), b.products[i],
                                          facts, items[i].item.sequence);
    }
    taxes::InvoiceCharges charges;
    charges.freight = 15000;
    for (auto _ : state)
        benchmark::DoNotOptimize(taxes::computeInvoice(purchase, items, charges).totals.size());
}

} // namespace

int main(int argc, char** argv) {
    return bench::runOnBackends(argc, argv,
                                {
                                    {"Taxes990_GetImpoItem", Taxes990_GetImpoItem},
                                    {"Taxes990_InProcess", Taxes990_InProcess},
                                    {"Taxes990_EngineOnly", Taxes990_EngineOnly},
                                },
                                [] { setups.reset(); });
}
