// Closing a typed invoice of 990 items (FechaNotaFiscal through the whole server: encode, HTTP,
// session, every check of the closing, the stored invoice, its stock movements with the average
// cost, and its payables), next to its baseline measured in the same run:
//   RawInserts: the same header, items, item taxes and 12 instalments written by multi-row
//               inserts in one transaction, without a check or a stock movement: the least any
//               store of the invoice must do.
// Always on SQLite; also on PostgreSQL when NFE_BENCH_PG names a server.

#include "bench/support/bench_server.h"
#include "platform/db/bulk_insert.h"
#include "tests/support/server/closing_args.h"

#include <QCoreApplication>
#include <array>
#include <benchmark/benchmark.h>

using namespace nfe;
using namespace nfe::fixture::closing_calls;

namespace {

constexpr int kItems = 990;

struct Setup : bench::BenchServer {
    Draft draft;
    int nextNumber = 500000;

    explicit Setup(bool postgres) : BenchServer(postgres) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = '0001'"));
        q.next();
        const QString state = q.value(0).toString();
        q.exec(QStringLiteral("SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE SGESTADO = '%1' AND "
                              "IDSITUCADA = 'A'")
                   .arg(state));
        q.next();
        draft.supplier = q.value(0).toString();
        q.exec(QStringLiteral("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = '%1'")
                   .arg(draft.supplier));
        q.next();
        draft.taxId = q.value(0).toString();
        // The items' hand-laid taxes carry the ICMS a regular supplier highlights.
        q.exec(QStringLiteral("UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = 'N' WHERE CDFORNECED = "
                              "'%1'")
                   .arg(draft.supplier));
        q.exec(QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE CDNVPRODUTO = 3 AND "
                              "IDPRODATIVPR = 'S' ORDER BY CDPRODUTO"));
        QStringList products;
        while (q.next())
            products << q.value(0).toString();
        for (int i = 0; i < kItems; ++i)
            draft.items << Item{products[i % products.size()], 1.0 + i % 7, 3.0 + (i % 37) * 0.5};
        draft.freight = 150;
        draft.instalments = 12;
    }

    QString number() { return QString::number(++nextNumber); }
};

std::array<std::unique_ptr<Setup>, 2> setups;

Setup& setup(bool postgres) {
    auto& s = setups[postgres ? 1 : 0];
    if (!s)
        s = std::make_unique<Setup>(postgres);
    return *s;
}

void Closing990_FechaNotaFiscal(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state) {
        Draft d = b.draft;
        d.number = b.number();
        const rpc::Answer a =
            b.transport->call({kModule, QStringLiteral("FechaNotaFiscal"), rpc::nextRequestId(),
                               b.session.token(), closingArgs(d)});
        if (a.failed() || a.result.type() != rpc::ValueType::Packet) {
            state.SkipWithError(qPrintable(a.message));
            return;
        }
        for (const data::PacketRow& r : a.result.toPacket().rows)
            if (r.values[0].toString() == u"OCORR_ERRO") {
                state.SkipWithError("the closing was refused");
                return;
            }
    }
}

void Closing990_RawInserts(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state) {
        const QString launch = QStringLiteral("9%1").arg(b.number()).rightJustified(10, u'0');
        b.db.transaction();
        QSqlQuery header(b.db);
        header.prepare(QStringLiteral(
            "INSERT INTO NOTAFISCAL (CDFILIAL, NRLANCTONF, CDFILIRECE, IDSTATUS, IDENTRSAIDOP, "
            "CDTIPOOPER, IDORIGDESTNF, IDTPIJURNF, NRINSJURNF, CDFORNECED, CDSERIEENTR, "
            "NRNOTAFISC, DTEMISSAO, DTENTRSAID, VRNOTAFISC) VALUES ('0001', ?, '0001', 'F', 'E', "
            "'01', 'F', 'J', ?, ?, '1', ?, ?, ?, ?)"));
        const QDateTime day(QDate::currentDate(), QTime(0, 0));
        header.addBindValue(launch);
        header.addBindValue(b.draft.taxId);
        header.addBindValue(b.draft.supplier);
        header.addBindValue(launch.right(6));
        header.addBindValue(day);
        header.addBindValue(day);
        header.addBindValue(invoiceValue(b.draft));
        header.exec();
        db::BulkInsert items(b.db, QStringLiteral("ITEMPRODUTO"),
                             {"CDFILIAL", "NRLANCTONF", "NRSEQITPROD", "CDPRODUTO", "QTITEMPROD",
                              "VRUNITITEM", "VRTOTAITEM"});
        db::BulkInsert taxes(b.db, QStringLiteral("ITEMPROIMPOS"),
                             {"CDFILIAL", "NRLANCTONF", "NRSEQITPROD", "CDIMPOSTO", "NRITPROIMPOS",
                              "CDPRODUTO", "VRBASECALCIT", "VRALIQITEM", "VRIMPOSTOIT"});
        taxes.after(items);
        int seq = 0;
        for (const Item& i : b.draft.items) {
            const QString s = QString::number(++seq).rightJustified(4, u'0');
            const double total = round2(i.quantity * i.unit);
            items.add({QStringLiteral("0001"), launch, s, i.product, i.quantity, i.unit, total});
            for (const QString& code : i.taxes)
                taxes.add({QStringLiteral("0001"), launch, s, code, QStringLiteral("1"), i.product,
                           total, 18.0, round2(total * 0.18)});
        }
        items.flush();
        taxes.flush();
        db::BulkInsert payables(b.db, QStringLiteral("CONTAPAGAR"),
                                {"CDFILIAL", "NRLANCTONF", "NRSEQVENPAG", "NRPARCELAPAG",
                                 "QTDIASVENPAG", "DTORIGVENPAG", "VRORIGPAG", "IDSTATPAG"});
        for (int p = 1; p <= b.draft.instalments; ++p)
            payables.add({QStringLiteral("0001"), launch,
                          QString::number(p).rightJustified(2, u'0'),
                          QString::number(p).rightJustified(2, u'0'), 30.0 * p, day.addDays(30 * p),
                          invoiceValue(b.draft) / b.draft.instalments, QStringLiteral("A")});
        payables.flush();
        b.db.commit();
    }
}

void registerAll(const char* backend, bool postgres) {
    const auto add = [&](const char* name, bench::BenchFn fn) {
        bench::addTimed(backend, name, fn, postgres);
    };
    add("Closing990_FechaNotaFiscal", Closing990_FechaNotaFiscal);
    add("Closing990_RawInserts", Closing990_RawInserts);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runOnBackends(argc, argv, registerAll, [] {
        for (auto& s : setups)
            s.reset();
    });
}
