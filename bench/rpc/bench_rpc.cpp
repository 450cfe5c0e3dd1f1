// Remote calls over loopback, each figure next to its baseline measured in the same run:
//   small call: a session-checked read call through a connection (encode, HTTP, session lookup,
//               read-only transaction, answer, decode) against a bare cpp-httplib server that
//               echoes the same request bytes;
//   10,000 rows: an answer of 10,000 invoice rows, decoded into a packet, against the bare server
//               sending the same answer bytes with no decoding.

#include "platform/db/database.h"
#include "platform/db/password.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/net_connection.h"
#include "platform/rpc/session.h"
#include "platform/rpc/wire.h"
#include "platform/rpcserver/app_server.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <thread>

using namespace nfe;

namespace {

// Builds an 8-field packet whose values follow only from the row index i, so the same n always
// gives the same bytes. For i = 4 the launch number is "0000000005", the invoice number 100004,
// the value 1001.0, the date four days after the first day (the date cycles over 28 days) and
// QTITENS 4. Every row is Unchanged, and its third member is left empty.
data::DataPacket invoiceRows(int n) {
    data::DataPacket p;
    p.fields = {{"CDFILIAL", data::FieldKind::String, 4},
                {"NRLANCTONF", data::FieldKind::String, 10},
                {"NMRAZSOCFORNNF", data::FieldKind::String, 40},
                {"NRNOTAFISC", data::FieldKind::String, 9},
                {"VRNOTAFISC", data::FieldKind::Float, 0},
                {"DTENTRSAID", data::FieldKind::DateTime, 0},
                {"IDSITUACAO", data::FieldKind::String, 1},
                {"QTITENS", data::FieldKind::Integer, 0}};
    // A fixed day rather than the clock keeps the dates, and so the encoded sizes, the same from
    // run to run.
    const QDateTime day(QDate(2026, 3, 1), QTime(0, 0));
    for (int i = 0; i < n; ++i)
        p.rows.append(
            {data::RowState::Unchanged,
             {QStringLiteral("0001"), QString::number(i + 1).rightJustified(10, QLatin1Char('0')),
              QStringLiteral("Distribuidora de Alimentos São João Ltda"),
              QString::number(100000 + i), 1000.0 + i * 0.25, day.addDays(i % 28),
              QStringLiteral("A"), qint64(i % 40)},
             {}});
    return p;
}

// Serves both methods with Read access under the module name that the connection and the direct
// call both target. Each lambda runs while the module is alive, and "Linhas" reads rows_ through
// the captured this.
class RowsModule : public rpcserver::DataModule {
public:
    RowsModule() : DataModule(QStringLiteral("Bench.rdmLinhas")) {
        add(QStringLiteral("Linhas"), QStringLiteral("I"), rpcserver::Access::Read,
            [this](rpcserver::CallContext&) { return rpc::Value(rows_); });
        // The shape of the smallest loader call: two keys by reference, a short answer.
        add(QStringLiteral("Pequena"), QStringLiteral("S& S&"), rpcserver::Access::Read,
            [](rpcserver::CallContext&) { return rpc::Value(true); });
    }
    // Built once when the module is constructed, so a "Linhas" call times the answer's transport
    // and encoding, not the building of the rows.
    data::DataPacket rows_ = invoiceRows(10'000);
};

// State shared by every benchmark through the global pointer: the real server on a temporary
// SQLite file, a logged-in process session, and a bare HTTP server on its own thread. Members are
// destroyed in reverse order, so the thread is joined and the server released before dir deletes
// the database file.
struct Setup {
    QTemporaryDir dir;
    std::unique_ptr<rpcserver::AppServer> server;
    httplib::Server echo;
    std::thread echoThread;
    int echoPort = 0;
    QByteArray rowsAnswer;

    Setup() {
        rpcserver::ServerOptions options;
        options.databaseUrl = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("bench.db"));
        // A log that discards everything keeps server messages out of the benchmark table.
        options.log = [](const QString&) {};
        server = std::make_unique<rpcserver::AppServer>(options);
        server->dispatcher().addModule(std::make_unique<RowsModule>());
        server->start();
        {
            // The scope ends the QSqlDatabase handle before removeDatabase below; removing a
            // connection while a handle to it still exists makes Qt warn that it is in use.
            QSqlDatabase db =
                db::openConnection(db::DatabaseUrl::parse(options.databaseUrl), "bench-setup");
            // 1000 iterations keep the one login below cheap; the stored row holds the hash, salt
            // and iteration count that makePasswordHash returned.
            const db::PasswordHash h = db::makePasswordHash(QStringLiteral("bench"), 1000);
            QSqlQuery(db).exec(
                QStringLiteral(
                    "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, DSSENHAHASH, DSSENHASAL, "
                    "NRITERSENHA, IDSUPERVISOR, IDATIVO) VALUES ('BENCH', 'Bench', '%1', "
                    "'%2', %3, 'N', 'S')")
                    .arg(h.hashHex, h.saltHex)
                    .arg(h.iterations));
        }
        QSqlDatabase::removeDatabase("bench-setup");
        // Logs in once for the whole process; smallRequest and the direct call read this session's
        // token.
        rpc::ClientSession::process().login(QStringLiteral("127.0.0.1"), server->port(),
                                            QStringLiteral("BENCH"), QStringLiteral("bench"));

        rpc::Answer answer;
        answer.result = rpc::Value(invoiceRows(10'000));
        // Encoded once here, so the /rows handler sends the answer bytes with no encoding work per
        // request.
        rowsAnswer = rpc::encodeAnswer(answer);
        // No Nagle delay on small loopback messages, and a keep-alive count high enough that one
        // connection serves every iteration instead of being closed after a small count.
        echo.set_tcp_nodelay(true);
        echo.set_keep_alive_max_count(1'000'000);
        echo.Post("/rpc", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "application/cbor");
        });
        echo.Post("/rows", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(rowsAnswer.constData(), size_t(rowsAnswer.size()), "application/cbor");
        });
        // Binding first makes the port known before the listening thread starts. The wait below
        // stops the first benchmark from reaching a socket that is not yet listening.
        echoPort = echo.bind_to_any_port("127.0.0.1");
        echoThread = std::thread([this] { echo.listen_after_bind(); });
        while (!echo.is_running())
            std::this_thread::yield();
    }
    // stop() makes listen_after_bind return, which is what lets the join finish.
    ~Setup() {
        echo.stop();
        echoThread.join();
    }
};

// Set in main before any benchmark runs; every benchmark dereferences it.
Setup* setup = nullptr;

// Caches one connection per module name for the whole process, so repeated benchmark runs reuse it
// and its setup stays out of the timings.
host::TNetConnection& connection(const QString& module) {
    static std::map<QString, std::unique_ptr<host::TNetConnection>> connections;
    auto& c = connections[module];
    if (!c) {
        c = std::make_unique<host::TNetConnection>(QStringLiteral("netBench"));
        c->ServerName = module;
        c->Host = QStringLiteral("127.0.0.1");
        c->Port = setup->server->port();
    }
    return *c;
}

// Each call takes a fresh request id and the session's current token.
QByteArray smallRequest() {
    return rpc::encodeRequest(
        {QStringLiteral("Bench.rdmLinhas"),
         QStringLiteral("Pequena"),
         rpc::nextRequestId(),
         rpc::ClientSession::process().token(),
         {rpc::Arg{rpc::ArgKind::String, true, QStringLiteral("0001")},
          rpc::Arg{rpc::ArgKind::String, true, QStringLiteral("0000012345")}}});
}

// Baseline: one HTTP round trip carrying the same request bytes, encoded once before the loop,
// with no session, transaction or decoding.
void BM_SmallCall_Echo(benchmark::State& state) {
    httplib::Client client("127.0.0.1", setup->echoPort);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string body = smallRequest().toStdString();
    for (auto _ : state) {
        auto res = client.Post("/rpc", body, "application/cbor");
        benchmark::DoNotOptimize(res->body.data());
    }
}

// The strings live outside the loop because the call takes them by reference, as the remote
// method's "S& S&" shape asks.
void BM_SmallCall_Ours(benchmark::State& state) {
    host::TNetConnection& conn = connection(QStringLiteral("Bench.rdmLinhas"));
    QString branch = QStringLiteral("0001");
    QString launch = QStringLiteral("0000012345");
    for (auto _ : state) {
        rpc::Value v =
            conn.AppServer(QStringLiteral("Pequena"), {host::Ref(branch), host::Ref(launch)});
        benchmark::DoNotOptimize(v);
    }
}

// The same call without the connection component: no hop to the call thread, no local event loop.
void BM_SmallCall_OursDirect(benchmark::State& state) {
    // One call object, request id included, is sent again on every iteration.
    rpc::HttpTransport transport(QStringLiteral("127.0.0.1"), setup->server->port());
    const rpc::RemoteCall call{
        QStringLiteral("Bench.rdmLinhas"),
        QStringLiteral("Pequena"),
        rpc::nextRequestId(),
        rpc::ClientSession::process().token(),
        {rpc::Arg{rpc::ArgKind::String, true, QStringLiteral("0001")},
         rpc::Arg{rpc::ArgKind::String, true, QStringLiteral("0000012345")}}};
    for (auto _ : state) {
        rpc::Answer a = transport.call(call);
        benchmark::DoNotOptimize(a);
    }
}

// Sends an empty body; the timing covers only receiving the prebuilt 10,000-row bytes.
void BM_Rows10k_BareBytes(benchmark::State& state) {
    httplib::Client client("127.0.0.1", setup->echoPort);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        auto res = client.Post("/rows", "", "application/cbor");
        benchmark::DoNotOptimize(res->body.data());
    }
}

void BM_Rows10k_Ours(benchmark::State& state) {
    host::TNetConnection& conn = connection(QStringLiteral("Bench.rdmLinhas"));
    for (auto _ : state) {
        // The handler ignores the argument and always returns the packet built in the module.
        rpc::Value v = conn.AppServer(QStringLiteral("Linhas"), {10'000});
        benchmark::DoNotOptimize(v.toPacket().rows.size());
    }
}

// Where the time of the 10,000-row answer goes: the answer's encoding and decoding alone.
void BM_Rows10k_EncodeDecode(benchmark::State& state) {
    // No network at all: an encode and a decode of the same answer the server sends.
    rpc::Answer answer;
    answer.result = rpc::Value(invoiceRows(10'000));
    for (auto _ : state) {
        const rpc::Answer back = rpc::decodeAnswer(rpc::encodeAnswer(answer));
        benchmark::DoNotOptimize(back.result.toPacket().rows.size());
    }
}
// Registered before the benchmarks at the end of the file, so these two run first.
BENCHMARK(BM_Rows10k_EncodeDecode)->UseRealTime()->Unit(benchmark::kMillisecond);

// The packet codec alone, to tell the call's own wrapping from the rows' encoding.
void BM_Rows10k_PacketCodecOnly(benchmark::State& state) {
    const data::DataPacket rows = invoiceRows(10'000);
    for (auto _ : state) {
        const data::DataPacket back = data::decodePacket(data::encodePacket(rows));
        benchmark::DoNotOptimize(back.rows.size());
    }
}
BENCHMARK(BM_Rows10k_PacketCodecOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps each benchmark's real time per iteration, to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by benchmark_name(), which gets "/real_time" appended under UseRealTime; this is why
    // main asks for those names. A run of 0.5 s over 10,000 iterations stores 50 µs.
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
    }
};

void printRatio(const RatioReporter& r, const char* what, const std::string& ours,
                const std::string& base) {
    // When a name is missing, tries once more with "_median" appended; the find check limits this
    // to one retry. If that name is missing too, nothing is printed.
    if (!r.seconds.count(ours) || !r.seconds.count(base)) {
        // With --benchmark_repetitions the medians stand for the runs.
        if (ours.find("_median") == std::string::npos)
            printRatio(r, what, ours + "_median", base + "_median");
        return;
    }
    const double a = r.seconds.at(ours), b = r.seconds.at(base);
    // The ratio is ours over baseline: 120 µs against 40 µs prints 3.00x.
    std::printf("%-28s ours %10.1f us   baseline %10.1f us   ratio %.2fx\n", what, a * 1e6, b * 1e6,
                a / b);
}

} // namespace

BENCHMARK(BM_SmallCall_Echo)->UseRealTime();
BENCHMARK(BM_SmallCall_Ours)->UseRealTime();
BENCHMARK(BM_SmallCall_OursDirect)->UseRealTime();
BENCHMARK(BM_Rows10k_BareBytes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rows10k_Ours)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Created before Setup and destroyed after it, so the server and its SQL connections end while
    // the application object still exists.
    QCoreApplication app(
        argc, argv); // SQL driver plugins; calls then wait in a local event loop, as on screen
    benchmark::Initialize(&argc, argv);
    // Built after Initialize has parsed the flags and before any benchmark runs; lives until main
    // returns, after Shutdown.
    Setup s;
    setup = &s;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "small call vs bare echo", "BM_SmallCall_Ours/real_time",
               "BM_SmallCall_Echo/real_time");
    printRatio(reporter, "10,000 rows vs bare bytes", "BM_Rows10k_Ours/real_time",
               "BM_Rows10k_BareBytes/real_time");
    benchmark::Shutdown();
    return 0;
}
