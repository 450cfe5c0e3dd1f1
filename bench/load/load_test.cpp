// nfe-load: many client hosts against real nfe-appserver processes on loopback, with attackers.
//
//   nfe-load --server build/apps/nfe-appserver/nfe-appserver --db sqlite:/tmp/load.db
//            [--hosts 1000] [--seconds 60] [--think-ms 5000] [--servers 1] [--attack]
//            [--haproxy [--kill-one SECONDS] | --address HOST:PORT]
//
// Each simulated host keeps one keep-alive connection to one server and, with a think time
// drawn around --think-ms, opens the branch's invoice list of the last thirty days, opens a whole
// invoice, or takes and
// gives back an invoice's edit lock (a write). With --attack, at the same time: 200 slow clients
// that each send half a request and then one byte every few seconds, and a stream of requests
// declaring a 1 TB body. The report gives the hosts held, calls per second, read and write
// latency percentiles, errors and the attacks' outcome. The database is migrated and seeded
// when it has no operator yet. Bounded in time; loopback only.
//
// With --haproxy the hosts connect to HAProxy in front of the servers instead of each to one
// server, and --kill-one kills one server with SIGKILL that many seconds into the measured run
// and starts it again 5 s later. A call that fails is sent again with the same request id, as
// the hosts' retry frame does, until it succeeds or half a minute has gone by: the report counts
// the errors the hosts saw, the calls that needed a retry and the calls lost. With --address the
// hosts connect to an installation already running (scripts/cluster's HAProxy), whose database
// --db still names.

#include "bench/support/cluster.h"
#include "bench/support/server_process.h"
#include "platform/db/database.h"
#include "platform/db/migrations.h"
#include "platform/db/password.h"
#include "platform/db/seed.h"
#include "platform/db/statements.h"
#include "platform/rpc/session.h"
#include "platform/rpc/wire.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nfe;
using Clock = std::chrono::steady_clock;

namespace {

const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");
const QString kPassword = QStringLiteral("carga");

void raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Migrates and seeds an empty database; answers some stored invoices of branch 0001.
QList<QString> prepare(const QString& url) {
    bench::prepareDatabase(url, kPassword);
    QList<QString> launches;
    {
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(url), QStringLiteral("load"));
        QSqlQuery q = db::runQuery(db, QStringLiteral("SELECT NRLANCTONF FROM NOTAFISCAL WHERE "
                                                      "CDFILIAL = '0001' ORDER BY NRLANCTONF"));
        while (q.next() && launches.size() < 200)
            launches.append(q.value(0).toString());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("load"));
    return launches;
}

// The log of every call would cost more than the calls: each server's standard error goes to a
// file of its own.
bench::ServerProcess startServer(const QString& binary, const QString& url, int hosts) {
    const QString limit = QString::number(hosts + 1000);
    return bench::startServer(binary, url,
                              {QStringLiteral("--max-connections"), limit,
                               QStringLiteral("--max-connections-per-address"), limit},
                              QStringLiteral("/tmp/nfe-load-server-%1.log"));
}

rpc::Arg s(const QString& v, bool byRef = false) {
    return {rpc::ArgKind::String, byRef, v};
}

struct Stats {
    std::mutex mutex;
    std::vector<double> reads, writes; // milliseconds, retries included
    std::atomic<long> errors{0};       // failed attempts, each followed by a retry or a loss
    std::atomic<long> retried{0};      // calls that needed more than one attempt
    std::atomic<long> asked{0};        // calls whose failures reached the operator's question
    std::atomic<long> lost{0};         // calls that never got an answer
    std::atomic<long> refused{0}; // business refusals (another host holds the invoice): answers
    QStringList firstErrors;
    void add(bool write, double ms) {
        std::lock_guard lock(mutex);
        (write ? writes : reads).push_back(ms);
    }
    void fail(const QString& why) {
        ++errors;
        std::lock_guard lock(mutex);
        if (firstErrors.size() < 5)
            firstErrors << why;
    }
};

struct Host {
    std::unique_ptr<httplib::Client> client;
    QString token;
    Clock::time_point due;
    bool everAnswered = false;
};

// How long a host goes on sending a failed call again: the retry frame's three silent retries,
// then an operator who answers "Sim" to its question after a second's reading, again and again.
constexpr auto kRetryFor = std::chrono::seconds(30);
constexpr int kSilentRetries = 3;

// One call as the retry frame makes it: a failure to reach a server, an HTTP error from HAProxy
// or a server failure is sent again with the same request id, so a write already stored is
// answered, not done twice.
bool call(Host& h, const QString& method, QList<rpc::Arg> args, Stats& stats, bool write,
          bool record) {
    const std::string body =
        rpc::encodeRequest({kModule, method, rpc::nextRequestId(), h.token, std::move(args)})
            .toStdString();
    const auto start = Clock::now();
    for (int attempt = 0;; ++attempt) {
        if (attempt > kSilentRetries) {
            stats.asked += attempt == kSilentRetries + 1;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        auto res = h.client->Post("/rpc", body, "application/cbor");
        QString failure;
        rpc::Answer a;
        if (!res || res->status != 200) {
            failure = res ? QStringLiteral("HTTP %1").arg(res->status)
                          : QString::fromStdString(httplib::to_string(res.error()));
        } else {
            a = rpc::decodeAnswer(QByteArray::fromStdString(res->body));
            if (a.error == rpc::ErrorCode::ServerFailure)
                failure = method + QStringLiteral(": ") + a.message;
        }
        if (failure.isEmpty()) {
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            stats.retried += attempt > 0;
            h.everAnswered = true;
            if (a.error == rpc::ErrorCode::Refused) {
                ++stats.refused;
                return false;
            }
            if (a.failed()) {
                ++stats.lost;
                stats.fail(method + QStringLiteral(": ") + a.message);
                return false;
            }
            if (record)
                stats.add(write, ms);
            return true;
        }
        stats.fail(failure);
        if (Clock::now() - start > kRetryFor) {
            ++stats.lost;
            return false;
        }
    }
}

// One host's turn: the list 60% of the time, a whole invoice 30%, the edit lock 10%.
void act(Host& h, const QList<QString>& launches, Stats& stats, bool record) {
    auto* random = QRandomGenerator::global();
    const QString launch = launches.at(int(random->bounded(launches.size())));
    const int pick = int(random->bounded(100));
    const rpc::Arg noDate{rpc::ArgKind::DateTime, true, rpc::Value()};
    if (pick < 60) {
        // The list as a clerk opens it: the branch's entries of the last thirty days.
        const QDate today = QDate::currentDate();
        const rpc::Arg from{rpc::ArgKind::DateTime, true,
                            rpc::Value(QDateTime(today.addDays(-30), QTime(0, 0)))};
        const rpc::Arg to{rpc::ArgKind::DateTime, true, rpc::Value(QDateTime(today, QTime(0, 0)))};
        call(h, QStringLiteral("GetRomaneioNF"),
             {s("0001", true), s("T", true), s("T", true), s("", true), s("", true), from, to,
              noDate, noDate, s("", true), s("T", true), s("", true)},
             stats, false, record);
    } else if (pick < 90) {
        const rpc::Arg v{rpc::ArgKind::Variant, false, rpc::Value(QStringLiteral("N"))};
        call(h, QStringLiteral("GetNFDadosGerais"),
             {s("0001"), s(launch), s("J"), s(""), s(""), s("N", true), v, v, s("F"), v,
              s("BROWSE", true), s("", true)},
             stats, false, record);
    } else if (call(h, QStringLiteral("BloqueiaLancto"), {s("0001"), s(launch)}, stats, true,
                    record)) {
        call(h, QStringLiteral("LiberaLancto"), {s("0001"), s(launch)}, stats, true, record);
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Slow clients: each sends half a request, then a byte every few seconds, for the whole run; one
// the server cuts (its request deadline) is opened again at once, so the attack never lets up.
struct SlowClients {
    int openAtEnd = 0; // still connected when the run ended
    int cut = 0;       // closed by the server and opened again
};

int openSlowClient(const sockaddr_in& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const std::string half = "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{";
    (void)!::write(fd, half.data(), half.size());
    return fd;
}

// True while the server keeps the connection: nothing to read (no answer, no close).
bool stillHeld(int fd) {
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

SlowClients slowClients(int port, int count, Clock::time_point end) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fds;
    for (int i = 0; i < count; ++i)
        fds.push_back(openSlowClient(a));
    SlowClients out;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        for (int& fd : fds) {
            if (fd >= 0 && stillHeld(fd) && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1)
                continue;
            if (fd >= 0) {
                ::close(fd);
                ++out.cut;
            }
            fd = openSlowClient(a);
        }
    }
    for (int fd : fds) {
        out.openAtEnd += fd >= 0 && stillHeld(fd);
        if (fd >= 0)
            ::close(fd);
    }
    return out;
}

// Oversize requests: each declares a 1 TB body; a success of the attack is any answer other than
// an immediate 413 (a "100 Continue", or a server that waits for the body).
struct Oversize {
    std::atomic<int> sent{0}, refused{0}, succeeded{0};
};

void oversizeAttacks(int port, Oversize& out, Clock::time_point end) {
    while (Clock::now() < end) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval wait{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            const std::string head =
                "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000000\r\n"
                "Expect: 100-continue\r\n\r\n";
            (void)!::write(fd, head.data(), head.size());
            char buffer[64] = {};
            const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
            ++out.sent;
            if (n > 0 && std::string(buffer).find(" 413 ") != std::string::npos)
                ++out.refused;
            else
                ++out.succeeded;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Carga de muitos hosts contra nfe-appserver."));
    cli.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("Executável nfe-appserver."),
                                    QStringLiteral("caminho"));
    const QCommandLineOption database(QStringLiteral("db"), QStringLiteral("URL do banco."),
                                      QStringLiteral("url"));
    const QCommandLineOption hostsOption(QStringLiteral("hosts"),
                                         QStringLiteral("Hosts simulados."), QStringLiteral("n"),
                                         QStringLiteral("1000"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Duração medida."), QStringLiteral("s"),
                                           QStringLiteral("60"));
    const QCommandLineOption thinkOption(
        QStringLiteral("think-ms"),
        QStringLiteral("Intervalo médio entre chamadas de um host (0: sem pausa)."),
        QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption serversOption(QStringLiteral("servers"),
                                           QStringLiteral("Processos servidores."),
                                           QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption attack(QStringLiteral("attack"),
                                    QStringLiteral("Ataques ao mesmo tempo."));
    const QCommandLineOption haproxyOption(
        QStringLiteral("haproxy"),
        QStringLiteral(
            "Hosts ligados ao HAProxy na frente dos servidores (scripts/haproxy.cfg.in)."));
    const QCommandLineOption killOption(
        QStringLiteral("kill-one"),
        QStringLiteral("Com --haproxy: derruba um servidor (SIGKILL) aos S segundos da medição e "
                       "o reinicia 5 s depois."),
        QStringLiteral("s"));
    const QCommandLineOption addressOption(
        QStringLiteral("address"),
        QStringLiteral("Hosts ligados a uma instalação já em execução, em vez de servidores "
                       "próprios."),
        QStringLiteral("host:porta"));
    cli.addOptions({server, database, hostsOption, secondsOption, thinkOption, serversOption,
                    attack, haproxyOption, killOption, addressOption});
    cli.process(app);
    if ((!cli.isSet(server) && !cli.isSet(addressOption)) || !cli.isSet(database) ||
        (cli.isSet(killOption) && !cli.isSet(haproxyOption)))
        cli.showHelp(2);
    raiseOpenFileLimit();

    const int hosts = cli.value(hostsOption).toInt();
    const int seconds = cli.value(secondsOption).toInt();
    const int think = cli.value(thinkOption).toInt();
    const int serverCount = std::max(1, cli.value(serversOption).toInt());
    const int killAt = cli.isSet(killOption) ? cli.value(killOption).toInt() : -1;
    const QList<QString> launches = prepare(cli.value(database));
    if (launches.isEmpty()) {
        std::fprintf(stderr, "nfe-load: a filial 0001 não tem notas\n");
        return 2;
    }
    // Where the hosts connect: each server, or HAProxy in front of them all.
    std::vector<bench::ServerProcess> servers;
    std::unique_ptr<bench::Cluster> cluster;
    std::vector<int> ports;
    QString hostAddress = QStringLiteral("127.0.0.1");
    if (cli.isSet(addressOption)) {
        const QString a = cli.value(addressOption);
        hostAddress = a.section(QLatin1Char(':'), 0, 0);
        ports.push_back(a.section(QLatin1Char(':'), 1).toInt());
    } else if (cli.isSet(haproxyOption)) {
        QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("nfe-load-cluster-XXXXXX")));
        folder.setAutoRemove(false);
        const QString limit = QString::number(hosts + 1000);
        try {
            cluster = std::make_unique<bench::Cluster>(
                bench::ClusterOptions{cli.value(server),
                                      cli.value(database),
                                      QStringLiteral(NFE_SOURCE_DIR "/scripts/haproxy.cfg.in"),
                                      folder.path(),
                                      serverCount,
                                      {QStringLiteral("--max-connections"), limit,
                                       QStringLiteral("--max-connections-per-address"), limit}});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "nfe-load: %s\n", e.what());
            return 2;
        }
        std::fprintf(stderr, "nfe-load: HAProxy em 127.0.0.1:%d, registros em %s\n",
                     cluster->port(), qPrintable(folder.path()));
        ports.push_back(cluster->port());
    } else {
        for (int i = 0; i < serverCount; ++i) {
            servers.push_back(startServer(cli.value(server), cli.value(database), hosts));
            ports.push_back(servers.back().port);
        }
    }
    std::vector<QString> tokens;
    for (int port : ports)
        tokens.push_back(bench::login(hostAddress, port, kPassword));

    // Hosts, spread over the addresses and over client threads; each thread serves its hosts in
    // the order they fall due.
    std::vector<Host> all(static_cast<size_t>(hosts));
    const auto start = Clock::now();
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < hosts; ++i) {
        const size_t address = size_t(i) % ports.size();
        all[size_t(i)].client =
            std::make_unique<httplib::Client>(hostAddress.toStdString(), ports[address]);
        all[size_t(i)].client->set_keep_alive(true);
        all[size_t(i)].client->set_tcp_nodelay(true);
        all[size_t(i)].client->set_read_timeout(30);
        all[size_t(i)].token = tokens[address];
        all[size_t(i)].due =
            start + std::chrono::milliseconds(think > 0 ? random->bounded(think) : 0);
    }
    // The first seconds warm the connections up; only calls after them are measured.
    const auto measureFrom = start + std::chrono::milliseconds(std::max(think, 1000));
    const auto end = measureFrom + std::chrono::seconds(seconds);
    Stats stats;
    std::atomic<long> measuredCalls{0};
    // Few threads: the generator shares the cores with the server it measures.
    const int threads = std::clamp(think > 0 ? hosts / 40 : hosts, 1, 64);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            while (Clock::now() < end) {
                Host* next = nullptr;
                for (size_t i = size_t(t); i < all.size(); i += size_t(threads))
                    if (!next || all[i].due < next->due)
                        next = &all[i];
                if (!next)
                    return;
                std::this_thread::sleep_until(std::min(next->due, end));
                if (Clock::now() >= end)
                    break;
                const bool record = Clock::now() >= measureFrom;
                act(*next, launches, stats, record);
                if (record)
                    ++measuredCalls;
                const int pause = think > 0 ? think / 2 + int(random->bounded(think)) : 0;
                next->due = Clock::now() + std::chrono::milliseconds(pause);
            }
        });

    std::optional<SlowClients> slow;
    Oversize oversize;
    std::vector<std::thread> attackers;
    if (cli.isSet(attack)) {
        attackers.emplace_back([&] { slow = slowClients(ports[0], 200, end); });
        attackers.emplace_back([&] { oversizeAttacks(ports[0], oversize, end); });
    }
    // The kill and the restart come from this thread: the cluster's processes die with the
    // thread that started them.
    if (killAt >= 0 && measureFrom + std::chrono::seconds(killAt) < end) {
        const auto since = [&] {
            return std::chrono::duration<double>(Clock::now() - measureFrom).count();
        };
        std::this_thread::sleep_until(measureFrom + std::chrono::seconds(killAt));
        cluster->kill(0);
        std::fprintf(stderr, "nfe-load: servidor na porta %d derrubado aos %.1f s\n",
                     cluster->serverPort(0), since());
        std::this_thread::sleep_for(std::chrono::seconds(5));
        cluster->restart(0);
        std::fprintf(stderr, "nfe-load: servidor reiniciado aos %.1f s\n", since());
    }
    for (std::thread& w : workers)
        w.join();
    for (std::thread& a : attackers)
        a.join();

    int held = 0;
    for (const Host& h : all)
        held += h.everAnswered;
    const double rps = double(measuredCalls) / seconds;
    std::printf(
        "| servers | hosts | think ms | hosts answered | calls/s | read p50 ms | read p99 ms | "
        "write p50 ms | write p99 ms | refused | errors seen | calls retried | operator asked | "
        "lost | slow "
        "clients open at end/cut | oversize refused/sent | attacks that succeeded |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    std::printf(
        "| %d | %d | %d | %d | %.0f | %.1f | %.1f | %.1f | %.1f | %ld | %ld | %ld | %ld | %ld | "
        "%s | %d/%d | %d |\n",
        serverCount, hosts, think, held, rps, percentile(stats.reads, 0.5),
        percentile(stats.reads, 0.99), percentile(stats.writes, 0.5),
        percentile(stats.writes, 0.99), stats.refused.load(), stats.errors.load(),
        stats.retried.load(), stats.asked.load(), stats.lost.load(),
        slow ? qPrintable(QStringLiteral("%1/%2").arg(slow->openAtEnd).arg(slow->cut)) : "-",
        oversize.refused.load(), oversize.sent.load(), oversize.succeeded.load());
    if (cluster)
        std::printf("HAProxy: chamadas reenviadas %ld\n", cluster->retries());
    for (const QString& e : stats.firstErrors)
        std::fprintf(stderr, "erro: %s\n", qPrintable(e));

    all.clear();
    cluster.reset();
    for (bench::ServerProcess& s : servers) {
        s.process->terminate();
        s.process->waitForFinished(10000);
    }
    return stats.lost > 0 ? 1 : 0;
}
