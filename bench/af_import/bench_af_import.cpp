// ConfirmaAF of one AF of 990 items, one open delivery each (the whole server: encode, HTTP,
// session, write transaction, the AF reads, the tax engine per item, packets, decode), next to
// its baseline measured in the same run:
//   InProcess: the same AF reads and the same registry reads and engine calls per item on one
//              connection, without the wire and the answer's packets.
// Always on SQLite; also on PostgreSQL when NFE_BENCH_PG names a server.

#include "appserver/nf_complemento/taxes/engine.h"
#include "appserver/nf_complemento/taxes/registry.h"
#include "bench/support/bench_server.h"

#include <array>
#include <benchmark/benchmark.h>
#include <map>

using namespace nfe;
using bench::execPrinting;
namespace taxes = appserver::taxes;

namespace {

// The number of items, products and delivery rows the setup writes for the one AF numbered kAf.
constexpr int kItems = 990;
const QString kAf = QStringLiteral("0000099001");

// Seeds a backend's database once: it reads branch 0001's state and registration, picks an active
// supplier of the same state, and writes an AF of kItems items on freshly copied products, each
// with one delivery of quantity 2.
struct Setup : bench::BenchServer {
    QString supplier, company = QStringLiteral("01"), registration;

    explicit Setup(bool postgres) : BenchServer(postgres) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT SGESTADO, CDINSCESTA FROM FILIAL WHERE CDFILIAL = '0001'"));
        q.next();
        const QString state = q.value(0).toString();
        registration = q.value(1).toString();
        // Takes the smallest active supplier code in the branch's state, so supplier and branch
        // share a state.
        q.prepare(QStringLiteral("SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE SGESTADO = ? AND "
                                 "IDSITUCADA = 'A'"));
        q.addBindValue(state);
        q.exec();
        q.next();
        supplier = q.value(0).toString();
        // Active products at level 3, in code order; the copies cycle through them.
        q.exec(QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE CDNVPRODUTO = 3 AND "
                              "IDPRODATIVPR = 'S' ORDER BY CDPRODUTO"));
        QStringList active;
        while (q.next())
            active << q.value(0).toString();
        // 990 products of the AF's own, each a copy of a registered one.
        execPrinting(db, QStringLiteral("BEGIN"));
        // The AF header starts with a total of 0. All the inserts run in the one transaction
        // committed at the end.
        execPrinting(db, QStringLiteral("INSERT INTO AUTOFORNE (CDFILDEST, CDFILLANC, "
                                        "NRAUTOFORN, DTAUTOFORN, CDFORNECED, CDEMPRESA, "
                                        "VRTOTALAF) VALUES ('0001', '0001', '%1', "
                                        "'2024-06-01 00:00:00', '%2', '01', 0)")
                             .arg(kAf, supplier));
        // Each copy gets code "B" plus the index padded to 5 digits (i = 7 gives "B00007") and a
        // tree code of "99" in front of that. It takes the name, unit, NCM and origin of the
        // product it copies.
        for (int i = 0; i < kItems; ++i) {
            const QString code = QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0'));
            const QString from = active[i % active.size()];
            execPrinting(db, QStringLiteral("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, "
                                            "CDNVPRODUTO, NMPRODUTO, SGUNIDADE, VRFATOCONV, "
                                            "IDPRODATIVPR, CDNCM, IDORIGMERC) SELECT '%1', "
                                            "'99%1', 3, NMPRODUTO, SGUNIDADE, 1, 'S', CDNCM, "
                                            "IDORIGMERC FROM PRODUTO WHERE CDPRODUTO = '%2'")
                                 .arg(code, from));
            // Prices repeat every 37 items: i = 40 gives 10 + 3 × 3.17 = 19.51, so the item total
            // for quantity 2 is 39.02.
            const double price = 10.0 + (i % 37) * 3.17;
            execPrinting(db, QStringLiteral("INSERT INTO ITEMAUTOFORNE (CDFILDEST, CDFILLANC, "
                                            "NRAUTOFORN, CDPRODUTO, CDMARCA, QTITEMAF, "
                                            "VRPREUNIAF, VRITEMTOTA) VALUES ('0001', '0001', "
                                            "'%1', '%2', '00001', 2, %3, %4)")
                                 .arg(kAf, code)
                                 .arg(price)
                                 .arg(2 * price));
            // One delivery per item, for its whole quantity of 2.
            execPrinting(db, QStringLiteral("INSERT INTO PROGENTAF (CDFILDEST, CDFILLANC, "
                                            "NRAUTOFORN, CDPRODUTO, CDMARCA, DTPROGENTAF, "
                                            "QTPROGENTAF) VALUES ('0001', '0001', '%1', '%2', "
                                            "'00001', '2024-06-20 00:00:00', 2)")
                                 .arg(kAf, code));
        }
        execPrinting(db, QStringLiteral("COMMIT"));
    }

    // The selection packet passed to ConfirmaAF: a single row with IDCHECK "C" for kAf at launch
    // branch 0001.
    data::DataPacket marked() const {
        data::DataPacket p;
        p.fields = {{QStringLiteral("IDCHECK"), data::FieldKind::String, 1},
                    {QStringLiteral("NRAUTOFORN"), data::FieldKind::String, 10},
                    {QStringLiteral("CDFILLANC"), data::FieldKind::String, 4}};
        data::PacketRow r;
        r.values = {QStringLiteral("C"), kAf, QStringLiteral("0001")};
        p.rows << r;
        return p;
    }
};

// One Setup per backend, built on first use and dropped by the reset callback handed to
// runOnBackends.
bench::PerBackend<Setup> setups;

Setup& setup(bool postgres) {
    return setups(postgres);
}

// A string call argument, passed by reference when byRef is set.
rpc::Arg s(const QString& v, bool byRef = false) {
    return {rpc::ArgKind::String, byRef, v};
}

// Times a whole ConfirmaAF call through the server with the same 13 arguments each iteration; the
// AF selection travels in the eighth argument as a variant packet.
void ConfirmaAF990_Server(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    const QList<rpc::Arg> args = {
        s("0001"),
        s(""),
        s(""),
        s("0001"),
        s("NOVOCODIGO"),
        {rpc::ArgKind::DateTime, false, rpc::Value(QDateTime(QDate(2024, 6, 11), QTime()))},
        {rpc::ArgKind::Variant, false, rpc::Value()},
        {rpc::ArgKind::Variant, false, rpc::Value(b.marked())},
        s("01"),
        s("", true),
        s("0"),
        s("NOVOCODIGO", true),
        s("", true)};
    for (auto _ : state) {
        const rpc::Answer a = b.call(QStringLiteral("ConfirmaAF"), args);
        // A failed call, or a first result element other than "OK", stops the benchmark with the
        // message, so a refused run is not timed as a fast one.
        if (a.failed() || a.result.toArray().value(0).toString() != QLatin1String("OK")) {
            state.SkipWithError(a.failed() ? qPrintable(a.message)
                                           : qPrintable(a.result.toArray().value(0).toString()));
            return;
        }
        // Element 6 of the answer is read as a packet, so its rows are consumed.
        benchmark::DoNotOptimize(a.result.toArray().at(6).toPacket().rows.size());
    }
}

// The baseline runs the same reads and engine work per item without the server. It uses operation
// type "01" and fiscal group "001", with no charge share and no sent origin.
void ConfirmaAF990_InProcess(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    taxes::PurchaseKey key;
    key.branch = QStringLiteral("0001");
    key.company = b.company;
    key.stateRegistration = b.registration;
    key.operationType = QStringLiteral("01");
    key.supplier = b.supplier;
    for (auto _ : state) {
        QSqlQuery items(b.db);
        // Each item's open quantity is the scheduled quantity less QTENTREGUE and QTBAIXADA; the
        // items come in product order.
        items.prepare(QStringLiteral(
            "SELECT I.CDPRODUTO, I.VRPREUNIAF, P.QTPROGENTAF - P.QTENTREGUE - P.QTBAIXADA, "
            "R.CDARVPROD, R.NMPRODUTO FROM ITEMAUTOFORNE I JOIN PROGENTAF P ON P.CDFILDEST = "
            "I.CDFILDEST AND P.CDFILLANC = I.CDFILLANC AND P.NRAUTOFORN = I.NRAUTOFORN AND "
            "P.CDPRODUTO = I.CDPRODUTO AND P.CDMARCA = I.CDMARCA JOIN PRODUTO R ON R.CDPRODUTO "
            "= I.CDPRODUTO WHERE I.CDFILDEST = '0001' AND I.NRAUTOFORN = ? ORDER BY I.CDPRODUTO"));
        items.addBindValue(kAf);
        items.exec();
        struct Row {
            QString product;
            double price, open;
        };
        std::vector<Row> rows;
        while (items.next())
            rows.push_back(
                {items.value(0).toString(), items.value(1).toDouble(), items.value(2).toDouble()});
        // The purchase is read once per iteration. Product, rules and computation run once per
        // item, with sequences 1, 2, 3 and so on, unpadded.
        const taxes::Purchase purchase = taxes::readPurchase(b.db, key);
        std::map<QString, taxes::Cents> totals;
        int seq = 0;
        for (const Row& r : rows) {
            const taxes::ProductFacts facts = taxes::readProduct(b.db, r.product, key.branch);
            taxes::ItemInput item;
            item.sequence = QString::number(++seq);
            item.quantity = r.open;
            item.unitPrice = r.price;
            // The item total is the open quantity times the price, rounded to cents: 2 × 19.51 =
            // 39.02.
            item.total = taxes::roundCents(r.open * r.price);
            item.goodsOrigin = facts.goodsOrigin;
            const auto rules = taxes::readRules(b.db, key, purchase, QStringLiteral("001"),
                                                r.product, facts, item.sequence);
            // Sums each tax's value by tax code, so the computed lines are used.
            for (const taxes::TaxLine& l : taxes::computeItem(purchase, item, rules))
                totals[l.code] += l.value;
        }
        benchmark::DoNotOptimize(totals.size());
    }
}

} // namespace

// Runs both benchmarks on each backend and passes the reset of the setups as the callback.
int main(int argc, char** argv) {
    return bench::runOnBackends(argc, argv,
                                {
                                    {"ConfirmaAF990_Server", ConfirmaAF990_Server},
                                    {"ConfirmaAF990_InProcess", ConfirmaAF990_InProcess},
                                },
                                [] { setups.reset(); });
}
