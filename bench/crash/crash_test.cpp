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
#include "tests/support/server/closing_audit.h"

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
    const ClosingRun run = prepareClosingRun(db, items, kFirstNumber);

    const QString log = QStringLiteral("/tmp/nfe-crash-server-%1.log");
    bench::ServerProcess s = bench::startServer(cli.value(server), cli.value(database), {}, log);
    int kills = 0, retries = 0, refused = 0;
    QString token;
    const auto started = std::chrono::steady_clock::now();
    for (int n = 0; n < closings; ++n) {
        Draft d = run.draft;
        d.number = QString::number(run.first + n);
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

    const ClosingAudit r = auditClosings(db, run);
    std::printf("fechamentos %d, itens por nota %d, servidor derrubado %d vezes, reenvios %d, "
                "recusados %d, em %.1f s\n",
                closings, items, kills, retries, refused, seconds);
    std::printf(
        "notas desta execução gravadas %d (esperadas %d), incompletas %d, números repetidos %d, "
        "saldos divergentes %d, lacunas nos lançamentos %d, lançamentos repetidos %d\n",
        r.stored, closings - refused, r.partial, r.repeatedNumbers, r.balanceFaults, r.launchGaps,
        r.launchRepeats);
    const bool ok = r.whole() && r.stored == closings - refused;
    std::printf("%s\n", ok ? "OK" : "FALHOU");
    return ok ? 0 : 1;
}
