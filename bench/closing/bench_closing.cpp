// Closing a typed invoice of 990 items (FechaNotaFiscal through the whole server: encode, HTTP,
// session, every check of the closing, the stored invoice, its stock movements with the average
// cost, and its payables), next to its baseline measured in the same run:
//   RawInserts: every row the closing writes, with the columns it fills, by multi-row
//               statements in one transaction and without a check: the launch counters, the
//               header, items, item taxes, tax totals, the charge, the 12 instalments, the 990
//               stock movements, the balance of each place and the average cost of each product
//               (multi-row upserts) and the 12 payable titles. The least any store of the
//               invoice must do.
// Always on SQLite; also on PostgreSQL when NFE_BENCH_PG names a server.

#include "bench/support/bench_server.h"
#include "platform/db/bulk_insert.h"
#include "tests/support/server/closing_args.h"

#include <QCoreApplication>
#include <QMap>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>

using namespace nfe;
using namespace nfe::fixture::closing_calls;

namespace {

// The number of items in the draft handed to the closing.
constexpr int kItems = 990;

// Prepares a backend once: a supplier and its tax id, a draft of kItems items with 150 of freight
// and 12 instalments, and the processing date moved to today.
struct Setup : bench::BenchServer {
    Draft draft;
    int nextNumber = 500000;

    explicit Setup(bool postgres) : BenchServer(postgres) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = '0001'"));
        q.next();
        const QString state = q.value(0).toString();
        // Takes the smallest active supplier of the branch's state; its tax id goes into the
        // header.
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
        // Active level-3 products in code order. The items cycle through them, so a product recurs
        // in several items.
        q.exec(QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE CDNVPRODUTO = 3 AND "
                              "IDPRODATIVPR = 'S' ORDER BY CDPRODUTO"));
        QStringList products;
        while (q.next())
            products << q.value(0).toString();
        // Quantities cycle from 1 to 7 and unit prices from 3 to 21 in steps of 0.5: i = 10 gives
        // quantity 4 and unit price 8.0.
        for (int i = 0; i < kItems; ++i)
            draft.items << Item{products[i % products.size()], 1.0 + i % 7, 3.0 + (i % 37) * 0.5};
        draft.freight = 150;
        draft.instalments = 12;
        // The draft is entered today: today is the branch's processing day, or the closing
        // would refuse an entry date later than it.
        q.prepare(QStringLiteral("UPDATE DATAPROCFILI SET DTPROCESSA = ?"));
        q.addBindValue(QDateTime(QDate::currentDate(), QTime(0, 0)));
        q.exec();
    }

    // Document numbers count up from 500001, one per closing or raw run, and both benchmarks on a
    // backend share the counter.
    QString number() { return QString::number(++nextNumber); }

    // The call's arguments are built once: what is timed is the closing (the client's encoding,
    // the server's work), not the test fixture assembling its packets. Each closing only takes
    // a document number of its own.
    QList<rpc::Arg> args() {
        // The first call builds the arguments and finds the position of NRNOTAFISC among the
        // fields of the header packet, which is argument 0.
        if (built.isEmpty()) {
            built = closingArgs(draft);
            const QList<data::FieldDesc>& fields = built[0].value.toPacket().fields;
            numberAt =
                std::find_if(fields.cbegin(), fields.cend(),
                             [](const data::FieldDesc& f) { return f.name == u"NRNOTAFISC"; }) -
                fields.cbegin();
        }
        // Each call copies the built arguments and replaces only the header's number.
        QList<rpc::Arg> out = built;
        data::DataPacket header = out[0].value.toPacket();
        header.rows[0].values[numberAt] = number();
        out[0].value = rpc::Value(std::move(header));
        return out;
    }
    // The arguments from the first closingArgs call, reused by every later call.
    QList<rpc::Arg> built;
    // Set by the first args() call.
    qsizetype numberAt = 0; // the header's NRNOTAFISC
};

bench::PerBackend<Setup> setups;

Setup& setup(bool postgres) {
    return setups(postgres);
}

// Times FechaNotaFiscal through the transport, with a fresh request id and the session's token on
// each call.
void Closing990_FechaNotaFiscal(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state) {
        const rpc::Answer a =
            b.transport->call({kModule, QStringLiteral("FechaNotaFiscal"), rpc::nextRequestId(),
                               b.session.token(), b.args()});
        // The answer must be a packet. A row whose first value is OCORR_ERRO marks a refusal,
        // which also stops the benchmark.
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

// The baseline writes the closing's rows directly, in one transaction per iteration.
void Closing990_RawInserts(benchmark::State& state, bool postgres) {
    Setup& b = setup(postgres);
    for (auto _ : state) {
        // The launch is "9" followed by the next document number, padded to 10: number 500002
        // gives "0009500002". The header's NRNOTAFISC is its last 6 characters, "500002", and the
        // same launch serves as the stock launch.
        const QString launch = QStringLiteral("9%1").arg(b.number()).rightJustified(10, u'0');
        b.db.transaction();
        // The two launch counters the closing moves (invoice and stock launch), in one statement.
        QSqlQuery counters(b.db);
        counters.exec(QStringLiteral("UPDATE SEQLANCTO SET NRULTIMO = NRULTIMO + 1 WHERE CDFILIAL "
                                     "= '0001' AND IDSEQUENCIA IN ('NF', 'ES')"));
        QSqlQuery header(b.db);
        header.prepare(QStringLiteral(
            "INSERT INTO NOTAFISCAL (CDFILIAL, NRLANCTONF, CDFILIRECE, IDSTATUS, IDENTRSAIDOP, "
            "CDTIPOOPER, IDORIGDESTNF, IDTPIJURNF, NRINSJURNF, CDFORNECED, CDSERIEENTR, "
            "NRNOTAFISC, DTEMISSAO, DTENTRSAID, VRNOTAFISC, CDEMPRESA, CDMODDOCFISC, VRPRODUTOS, "
            "NRLANCESTQ, CDOPERADOR, DTLANCAMENNF, DTHRREGISTRO) VALUES ('0001', ?, '0001', 'F', "
            "'E', '01', 'F', 'J', ?, ?, '1', ?, ?, ?, ?, '01', '01', ?, ?, 'DEMO', ?, ?)"));
        // Issue and entry dates are today at midnight; the registration columns take the current
        // time.
        const QDateTime day(QDate::currentDate(), QTime(0, 0));
        const QDateTime now = QDateTime::currentDateTime();
        header.addBindValue(launch);
        header.addBindValue(b.draft.taxId);
        header.addBindValue(b.draft.supplier);
        header.addBindValue(launch.right(6));
        header.addBindValue(day);
        header.addBindValue(day);
        header.addBindValue(invoiceValue(b.draft));
        // VRPRODUTOS is the invoice value less the freight.
        header.addBindValue(invoiceValue(b.draft) - b.draft.freight);
        header.addBindValue(launch);
        header.addBindValue(now);
        header.addBindValue(now);
        header.exec();
        // Items and their taxes are collected in bulk inserts, and the items are flushed first.
        db::BulkInsert items(b.db, QStringLiteral("ITEMPRODUTO"),
                             {"CDFILIAL", "NRLANCTONF", "NRSEQITPROD", "CDPRODUTO", "QTITEMPROD",
                              "VRUNITITEM", "VRTOTAITEM", "VRDESCITEM", "CDFISOPEITEM",
                              "VRFATOCONV"});
        db::BulkInsert taxes(b.db, QStringLiteral("ITEMPROIMPOS"),
                             {"CDFILIAL", "NRLANCTONF", "NRSEQITPROD", "CDIMPOSTO", "NRITPROIMPOS",
                              "CDPRODUTO", "VRBASECALCIT", "VRALIQITEM", "VRIMPOSTOIT",
                              "CDFISCALIT", "CDSITUTRIBIT"});
        taxes.after(items);
        int seq = 0;
        for (const Item& i : b.draft.items) {
            // Item sequences are padded to 4 digits: the tenth item is "0010".
            const QString s = QString::number(++seq).rightJustified(4, u'0');
            const double total = round2(i.quantity * i.unit);
            items.add({QStringLiteral("0001"), launch, s, i.product, i.quantity, i.unit, total, 0.0,
                       b.draft.cfop, 1.0});
            // Every tax of an item is laid at 18% of the item's total: a total of 32.00 gives
            // 5.76.
            for (const QString& code : i.taxes)
                taxes.add({QStringLiteral("0001"), launch, s, code, QStringLiteral("1"), i.product,
                           total, 18.0, round2(total * 0.18), QStringLiteral("1"),
                           QStringLiteral("000")});
        }
        items.flush();
        taxes.flush();
        db::BulkInsert totals(b.db, QStringLiteral("IMPOSNFTOT"),
                              {"CDFILIAL", "NRLANCTONF", "CDIMPOSTO", "VRTOTIMPONF"});
        totals.after(items);
        // The per-tax totals add the same per-item rounded values and round the sum again. The
        // QMap emits the rows in tax-code order.
        QMap<QString, double> perTax;
        for (const Item& i : b.draft.items)
            for (const QString& code : i.taxes)
                perTax[code] += round2(round2(i.quantity * i.unit) * 0.18);
        for (auto it = perTax.cbegin(); it != perTax.cend(); ++it)
            totals.add({QStringLiteral("0001"), launch, it.key(), round2(it.value())});
        totals.flush();
        // The freight is stored as a single charge row.
        db::BulkInsert charge(b.db, QStringLiteral("ITEMENCARGO"),
                              {"CDFILIAL", "NRLANCTONF", "CDENCARGO", "VRITEMENCA"});
        charge.add({QStringLiteral("0001"), launch, QStringLiteral("01"), b.draft.freight});
        charge.flush();
        db::BulkInsert payables(b.db, QStringLiteral("CONTAPAGAR"),
                                {"CDFILIAL", "NRLANCTONF", "NRSEQVENPAG", "NRPARCELAPAG",
                                 "QTDIASVENPAG", "DTORIGVENPAG", "VRORIGPAG", "IDSTATPAG",
                                 "CDTPCTPAGAR", "CDCLASSFINA"});
        db::BulkInsert titles(b.db, QStringLiteral("TITULOPAGAR"),
                              {"CDFILIAL", "NRLANCTONF", "NRSEQVENPAG", "NRPARCELAPAG",
                               "CDFORNECED", "DTVENCIMENTO", "VRTITULO", "IDSITUACAO",
                               "DTHRREGISTRO"});
        // The payable and its title share the sequence and the instalment number. A due date falls
        // every 30 days from today.
        for (int p = 1; p <= b.draft.instalments; ++p) {
            const QString seq = QString::number(p).rightJustified(2, u'0');
            // Each instalment is an equal, unrounded twelfth of the invoice value: an invoice of
            // 1200 gives 100, due at 30, 60 and so on up to 360 days.
            const double part = invoiceValue(b.draft) / b.draft.instalments;
            payables.add({QStringLiteral("0001"), launch, seq, seq, 30.0 * p, day.addDays(30 * p),
                          part, QStringLiteral("A"), QStringLiteral("000001"), b.draft.account});
            titles.add({QStringLiteral("0001"), launch, seq, seq, b.draft.supplier,
                        day.addDays(30 * p), part, QStringLiteral("A"), now});
        }
        payables.flush();
        titles.flush();
        // The stock: one movement per item, then each place's balance and each product's
        // average cost moved once, by multi-row upserts.
        db::BulkInsert movements(b.db, QStringLiteral("MOVESTOQUE"),
                                 {"CDFILIAL", "NRLANCTONF", "NRLANCESTQ", "NRSEQITPROD",
                                  "CDPRODUTO", "CDALMOXARIFE", "CDLOCALESTOQ", "NRLOTEESTQ",
                                  "NRSUBLOTE", "DTMOVESTQ", "QTMOVESTQ", "VRCUSTOMOV", "IDTIPOMOV",
                                  "IDESTORNADO", "CDOPERADOR", "DTHRREGISTRO", "CDFILIALNF"});
        // Quantity and cost summed per product, because products recur across items.
        QMap<QString, std::pair<double, double>> perProduct; // quantity, cost
        seq = 0;
        // Each movement's cost is the item's rounded total, and both launch columns carry the same
        // launch.
        for (const Item& i : b.draft.items) {
            const QString s = QString::number(++seq).rightJustified(4, u'0');
            const double cost = round2(i.quantity * i.unit);
            movements.add({QStringLiteral("0001"), launch, launch, s, i.product,
                           QStringLiteral("000001"), QStringLiteral("000001"), QStringLiteral(""),
                           QStringLiteral(""), day, i.quantity, cost, QStringLiteral("E"),
                           QStringLiteral("N"), QStringLiteral("DEMO"), now,
                           QStringLiteral("0001")});
            perProduct[i.product].first += i.quantity;
            perProduct[i.product].second += cost;
        }
        movements.flush();
        db::BulkInsert balances(b.db, QStringLiteral("SALDOESTOQUE"),
                                {"CDFILIAL", "CDPRODUTO", "CDALMOXARIFE", "CDLOCALESTOQ",
                                 "NRLOTEESTQ", "NRSUBLOTE", "QTSALDO"});
        // On an existing place the quantity is added to the balance.
        balances.setConflictClause(QStringLiteral(
            "ON CONFLICT (CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, NRSUBLOTE) "
            "DO UPDATE SET QTSALDO = SALDOESTOQUE.QTSALDO + EXCLUDED.QTSALDO"));
        db::BulkInsert averages(
            b.db, QStringLiteral("CUSTOMEDIO"),
            {"CDFILIAL", "CDPRODUTO", "QTESTOQUE", "VRCUSTOMEDIO", "DTHRREGISTRO"});
        // An existing average-cost row adds the quantity but takes this invoice's cost over
        // quantity as its average: 8 units costing 64.00 give 8.00.
        averages.setConflictClause(QStringLiteral(
            "ON CONFLICT (CDFILIAL, CDPRODUTO) DO UPDATE SET QTESTOQUE = CUSTOMEDIO.QTESTOQUE + "
            "EXCLUDED.QTESTOQUE, VRCUSTOMEDIO = EXCLUDED.VRCUSTOMEDIO, DTHRREGISTRO = "
            "EXCLUDED.DTHRREGISTRO"));
        for (auto it = perProduct.cbegin(); it != perProduct.cend(); ++it) {
            balances.add({QStringLiteral("0001"), it.key(), QStringLiteral("000001"),
                          QStringLiteral("000001"), QStringLiteral(""), QStringLiteral(""),
                          it->first});
            averages.add(
                {QStringLiteral("0001"), it.key(), it->first, it->second / it->first, now});
        }
        balances.flush();
        averages.flush();
        // All of the iteration's rows are committed together.
        b.db.commit();
    }
}

} // namespace

// Runs both benchmarks on each backend and passes the reset of the setups as the callback.
int main(int argc, char** argv) {
    return bench::runOnBackends(argc, argv,
                                {
                                    {"Closing990_FechaNotaFiscal", Closing990_FechaNotaFiscal},
                                    {"Closing990_RawInserts", Closing990_RawInserts},
                                },
                                [] { setups.reset(); });
}
