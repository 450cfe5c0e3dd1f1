// nfe-crash-test: closings against a real nfe-appserver that is killed (SIGKILL) at random
// moments and started again, then a check of what the database holds.
//
//   nfe-crash-test --server build/apps/nfe-appserver/nfe-appserver --db sqlite:/tmp/crash.db
//                  [--closings 100] [--items 20] [--seed 1]
//
// Each closing is a new invoice of branch 0001 with its own document number; a call that the
// kill cut short is sent again, with the same request id, once the server is back. At the end,
// every invoice of the run must be wholly stored (its items, item taxes, payables and stock
// movements all there) or absent, every stock balance the run touched must have moved by exactly
// the sum of the run's movements, and no document or launch number may repeat. Exits 1 when a
// check fails. Loopback only.

#include "bench/support/server_process.h"
#include "platform/rpc/http_transport.h"
#include "tests/support/server/closing_args.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <atomic>
#include <cmath>
#include <csignal>
#include <map>

using namespace nfe;
using namespace nfe::fixture::closing_calls;

namespace {

const QString kPassword = QStringLiteral("queda");
constexpr int kFirstNumber = 930000;

QString text(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q = db::runQuery(db, sql);
    return q.next() ? q.value(0).toString() : QString();
}

// Per stock place of branch 0001: its balance.
std::map<QString, double> balances(QSqlDatabase& db) {
    std::map<QString, double> out;
    QSqlQuery q = db::runQuery(
        db, QStringLiteral("SELECT CDPRODUTO || '|' || CDALMOXARIFE || '|' || CDLOCALESTOQ || "
                           "'|' || NRLOTEESTQ || '|' || NRSUBLOTE, QTSALDO FROM SALDOESTOQUE "
                           "WHERE CDFILIAL = '0001'"));
    while (q.next())
        out[q.value(0).toString()] = q.value(1).toDouble();
    return out;
}

struct Run {
    Draft draft;
    std::map<QString, double> before;
};

// A supplier of the branch's state that highlights ICMS, and the products the items cycle over.
Run setUp(QSqlDatabase& db, int items) {
    Run r;
    const QString state = text(db, "SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = '0001'");
    r.draft.supplier = text(db, "SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE SGESTADO = '" +
                                    state + "' AND IDSITUCADA = 'A'");
    r.draft.taxId = text(db, "SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = '" +
                                 r.draft.supplier + "'");
    db::runQuery(db, "UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = 'N' WHERE CDFORNECED = '" +
                         r.draft.supplier + "'");
    QSqlQuery q = db::runQuery(db, QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE "
                                                  "CDNVPRODUTO = 3 AND IDPRODATIVPR = 'S' ORDER BY "
                                                  "CDPRODUTO"));
    QStringList products;
    while (q.next())
        products << q.value(0).toString();
    for (int i = 0; i < items; ++i)
        r.draft.items << Item{products[i % products.size()], 1.0 + i % 5, 2.0 + (i % 11) * 0.5};
    r.draft.instalments = 3;
    r.before = balances(db);
    return r;
}

// The run's invoices already stored (a database used before keeps them): numbering goes on.
int storedBefore(QSqlDatabase& db, const Draft& d) {
    return text(db, QStringLiteral("SELECT COUNT(*) FROM NOTAFISCAL WHERE CDFORNECED = '%1' AND "
                                   "NRNOTAFISC >= '%2'")
                        .arg(d.supplier)
                        .arg(kFirstNumber))
        .toInt();
}

struct Report {
    int stored = 0, partial = 0, repeatedNumbers = 0, balanceFaults = 0;
};

Report check(QSqlDatabase& db, const Run& run, int items, int first) {
    Report r;
    QSqlQuery q = db::runQuery(
        db,
        QStringLiteral("SELECT N.NRLANCTONF, (SELECT COUNT(*) FROM ITEMPRODUTO I WHERE "
                       "I.CDFILIAL = N.CDFILIAL AND I.NRLANCTONF = N.NRLANCTONF), (SELECT "
                       "COUNT(*) FROM ITEMPROIMPOS T WHERE T.CDFILIAL = N.CDFILIAL AND "
                       "T.NRLANCTONF = N.NRLANCTONF), (SELECT COUNT(*) FROM CONTAPAGAR P "
                       "WHERE P.CDFILIAL = N.CDFILIAL AND P.NRLANCTONF = N.NRLANCTONF), "
                       "(SELECT COUNT(*) FROM MOVESTOQUE M WHERE M.CDFILIALNF = N.CDFILIAL AND "
                       "M.NRLANCTONF = N.NRLANCTONF) FROM NOTAFISCAL N WHERE N.CDFILIAL = "
                       "'0001' AND N.CDFORNECED = ? AND N.NRNOTAFISC >= ?"),
        {run.draft.supplier, QString::number(first)});
    while (q.next()) {
        ++r.stored;
        const int taxes = items * int(run.draft.items.first().taxes.size());
        if (q.value(1).toInt() != items || q.value(2).toInt() != taxes ||
            q.value(3).toInt() != run.draft.instalments || q.value(4).toInt() != items) {
            ++r.partial;
            std::fprintf(stderr, "incompleto: lançamento %s\n", qPrintable(q.value(0).toString()));
        }
    }
    r.repeatedNumbers =
        text(db, QStringLiteral("SELECT COUNT(*) FROM (SELECT NRNOTAFISC FROM NOTAFISCAL WHERE "
                                "CDFORNECED = '%1' GROUP BY NRNOTAFISC HAVING COUNT(*) > 1) X")
                     .arg(run.draft.supplier))
            .toInt();
    // The run's movements, per place, against what each balance moved.
    std::map<QString, double> moved;
    QSqlQuery m = db::runQuery(
        db,
        QStringLiteral("SELECT M.CDPRODUTO || '|' || M.CDALMOXARIFE || '|' || "
                       "M.CDLOCALESTOQ || '|' || M.NRLOTEESTQ || '|' || M.NRSUBLOTE, "
                       "SUM(M.QTMOVESTQ) FROM MOVESTOQUE M JOIN NOTAFISCAL N ON N.CDFILIAL = "
                       "M.CDFILIALNF AND N.NRLANCTONF = M.NRLANCTONF WHERE M.CDFILIAL = '0001' "
                       "AND N.CDFORNECED = ? AND N.NRNOTAFISC >= ? GROUP BY 1"),
        {run.draft.supplier, QString::number(first)});
    while (m.next())
        moved[m.value(0).toString()] = m.value(1).toDouble();
    const std::map<QString, double> after = balances(db);
    for (const auto& [place, quantity] : moved) {
        const auto was = run.before.find(place);
        const double start = was == run.before.end() ? 0.0 : was->second;
        const auto now = after.find(place);
        if (now == after.end() || std::abs(now->second - start - quantity) > 1e-6) {
            ++r.balanceFaults;
            std::fprintf(stderr, "saldo: %s moveu %.3f, movimentos somam %.3f\n", qPrintable(place),
                         now == after.end() ? 0.0 : now->second - start, quantity);
        }
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("nfe-appserver"),
                                    QStringLiteral("path"));
    const QCommandLineOption database(QStringLiteral("db"), QStringLiteral("URL do banco"),
                                      QStringLiteral("url"));
    const QCommandLineOption closingsOption(QStringLiteral("closings"),
                                            QStringLiteral("fechamentos"), QStringLiteral("n"),
                                            QStringLiteral("100"));
    const QCommandLineOption itemsOption(QStringLiteral("items"), QStringLiteral("itens por nota"),
                                         QStringLiteral("n"), QStringLiteral("20"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("semente"),
                                        QStringLiteral("n"), QStringLiteral("1"));
    cli.addOptions({server, database, closingsOption, itemsOption, seedOption});
    cli.addHelpOption();
    cli.process(app);
    if (!cli.isSet(server) || !cli.isSet(database))
        cli.showHelp(2);
    const int closings = cli.value(closingsOption).toInt();
    const int items = cli.value(itemsOption).toInt();
    QRandomGenerator random(cli.value(seedOption).toUInt());

    bench::prepareDatabase(cli.value(database), kPassword);
    QSqlDatabase db =
        db::openConnection(db::DatabaseUrl::parse(cli.value(database)), QStringLiteral("check"));
    Run run = setUp(db, items);
    const int first = kFirstNumber + storedBefore(db, run.draft);

    const QString log = QStringLiteral("/tmp/nfe-crash-server-%1.log");
    bench::ServerProcess s = bench::startServer(cli.value(server), cli.value(database), {}, log);
    int kills = 0, retries = 0, refused = 0;
    QString token;
    const auto started = std::chrono::steady_clock::now();
    for (int n = 0; n < closings; ++n) {
        Draft d = run.draft;
        d.number = QString::number(first + n);
        const QString id = rpc::nextRequestId();
        // A kill at a random moment of this closing, or none: about one closing in two.
        std::atomic<bool> done{false};
        std::thread killer;
        const bool kill = random.bounded(2) == 0;
        const int after = int(random.bounded(1, 40));
        if (kill)
            killer = std::thread([&, after] {
                std::this_thread::sleep_for(std::chrono::milliseconds(after));
                if (!done)
                    ::kill(pid_t(s.process->processId()), SIGKILL);
            });
        for (int attempt = 0;; ++attempt) {
            QString failure;
            try {
                // The host keeps its session over a restart: sessions live in the database.
                if (token.isEmpty()) {
                    rpc::ClientSession session;
                    session.login(QStringLiteral("127.0.0.1"), s.port, QStringLiteral("DEMO"),
                                  kPassword);
                    token = session.token();
                }
                rpc::HttpTransport transport(QStringLiteral("127.0.0.1"), s.port);
                const rpc::Answer a = transport.call(
                    {kModule, QStringLiteral("FechaNotaFiscal"), id, token, closingArgs(d)});
                if (a.error == rpc::ErrorCode::NotAuthenticated)
                    token.clear();
                if (!a.failed()) {
                    for (const data::PacketRow& row : a.result.toPacket().rows)
                        refused += row.values[0].toString() == u"OCORR_ERRO" ? 1 : 0;
                    break;
                }
                failure = a.message;
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            // The server went away: wait for the kill to finish, start it again, send again.
            done = true;
            if (killer.joinable())
                killer.join();
            s.process->waitForFinished(5000);
            if (s.process->state() == QProcess::NotRunning) {
                ++kills;
                s = bench::startServer(cli.value(server), cli.value(database), {}, log);
            }
            if (attempt > 5) {
                std::fprintf(stderr, "o fechamento %d falhou: %s\n", n, qPrintable(failure));
                return 1;
            }
            ++retries;
        }
        done = true;
        if (killer.joinable())
            killer.join();
        if (s.process->state() == QProcess::NotRunning) { // killed right after answering
            ++kills;
            s = bench::startServer(cli.value(server), cli.value(database), {}, log);
        }
    }
    s.process->kill();
    s.process->waitForFinished(5000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const Report r = check(db, run, items, first);
    std::printf("fechamentos %d, itens por nota %d, servidor derrubado %d vezes, reenvios %d, "
                "recusados %d, em %.1f s\n",
                closings, items, kills, retries, refused, seconds);
    std::printf(
        "notas desta execução gravadas %d (esperadas %d), incompletas %d, números repetidos %d, "
        "saldos divergentes %d\n",
        r.stored, closings - refused, r.partial, r.repeatedNumbers, r.balanceFaults);
    const bool ok = r.partial == 0 && r.repeatedNumbers == 0 && r.balanceFaults == 0 &&
                    r.stored == closings - refused;
    std::printf("%s\n", ok ? "OK" : "FALHOU");
    return ok ? 0 : 1;
}
