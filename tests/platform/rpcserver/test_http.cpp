/*
 * Exercises the HTTP front of the RPC server below the RPC layer: malformed CBOR bodies, bad HTTP
 * framing, stalled and slow clients, more keep-alive connections than workers, the health and
 * unknown paths, and a database outage. Most tests start a TestServer, some with a 4096-byte body
 * limit, and after each bad request check that a fresh well-formed call still gets a 200. One test
 * builds an HttpFront directly with handlers that always answer ok. Raw clients send hand-written
 * bytes that a regular HTTP client would not produce.
 */
#include "platform/db/database.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "platform/rpc/wire.h"
#include "platform/rpcserver/http_front.h"
#include "tests/platform/rpc/raw_requests.h"
#include "tests/platform/rpcserver/raw_client.h"
#include "tests/support/server/test_server.h"

#include <QCborStreamWriter>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <thread>
#include <vector>

using namespace nfe;
using namespace nfe::rpc;
using nfe::rpcserver::test::RawClient;

namespace {

std::string bytes(const QByteArray& b) {
    return b.toStdString();
}

// A well-formed call answered by the server, on a connection of its own.
void expectServing(int port) {
    // The echo carries no token, so the server answers with a refusal inside a 200 reply; only the
    // HTTP status is checked here.
    const QByteArray echo =
        encodeRequest({kSessionModule, "Eco", "id-9", "", {Arg{ArgKind::Variant, false, 1}}});
    // A client of its own, so a connection a bad case left broken cannot hide whether the server
    // still serves.
    httplib::Client fresh("127.0.0.1", port);
    auto ok = fresh.Post("/rpc", echo.toStdString(), "application/cbor");
    ASSERT_TRUE(ok) << httplib::to_string(ok.error());
    EXPECT_EQ(ok->status, 200);
}

} // namespace

TEST(Http, MalformedRequestsGet400WithAMessageAndTheServerKeepsServing) {
    WireLimits limits;
    // Small enough that the oversize cases in these tests exceed it.
    limits.maxBodyBytes = 4096;
    nfe::fixture::TestServer server(limits);
    const QByteArray echo =
        encodeRequest({kSessionModule, "Eco", "id-1", "", {Arg{ArgKind::Variant, false, 1}}});
    struct Case {
        const char* name;
        std::string body;
        const char* fragment;
    } cases[] = {
        {"garbage", "hello, server", "inválida"},
        {"empty", "", "corpo vazio"},
        {"truncated CBOR", bytes(echo.left(echo.size() - 3)), "restam"},
        {"wrong types",
         bytes(QByteArray::fromHex("86") + QByteArray::fromHex("6131") + echo.mid(2)),
         "encontrado"},
        {"huge declared array", bytes(QByteArray::fromHex("9b00ffffffffffffff")), "restam"},
        {"huge declared string",
         bytes(QByteArray::fromHex("8601") + QByteArray::fromHex("7b00ffffffffffffff")), "restam"},
        {"deep nesting", bytes(test::nestedArrays(100)), "aninhados"},
    };
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = client.Post("/rpc", c.body, "application/cbor");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 400);
        EXPECT_NE(res->body.find(c.fragment), std::string::npos) << res->body;

        // Still serving: a fresh, well-formed call gets its answer.
        httplib::Client fresh("127.0.0.1", server.port());
        auto ok = fresh.Post("/rpc", bytes(echo), "application/cbor");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200);
        // Reaching NotAuthenticated shows the request was decoded and dispatched, not just
        // accepted at the HTTP level.
        EXPECT_EQ(decodeAnswer(QByteArray::fromStdString(ok->body)).error,
                  ErrorCode::NotAuthenticated);
    }
}

TEST(Http, HealthAnswersAndUnknownPathsSayWhatExists) {
    nfe::fixture::TestServer server;
    httplib::Client client("127.0.0.1", server.port());
    auto health = client.Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    // GET /health needs no session and answers 200 with this exact body.
    EXPECT_EQ(health->body, "ok\n");

    auto other = client.Get("/rpc");
    ASSERT_TRUE(other);
    // GET on the RPC path is an unknown route: a 404 whose body names the accepted POST /rpc.
    EXPECT_EQ(other->status, 404);
    EXPECT_NE(other->body.find("POST /rpc"), std::string::npos);
}

TEST(Http, BadFramingIsAnsweredAtOnceWhileStalledClientsHoldNoWorker) {
    WireLimits limits;
    limits.maxBodyBytes = 4096;
    nfe::fixture::TestServer server(limits);
    // The header is left open: each case adds its own length lines and the closing blank line.
    const std::string head = "POST /rpc HTTP/1.1\r\nHost: nfe\r\n";
    const struct {
        const char* name;
        std::string request;
        const char* status;
    } cases[] = {
        {"oversize by length", head + "Content-Length: 1000000000000\r\n\r\n", " 413 "},
        {"100-continue over the limit",
         head + "Content-Length: 5000\r\nExpect: 100-continue\r\n\r\n", " 413 "},
        {"missing length", head + "\r\n", " 411 "},
        {"chunked body", head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         " 411 "},
        {"negative length", head + "Content-Length: -5\r\n\r\n", " 400 "},
        {"conflicting lengths", head + "Content-Length: 5\r\nContent-Length: 7\r\n\r\nhello",
         " 400 "},
    };
    // More stalled requests than the server has workers: a half-sent header and a half-sent body.
    std::vector<std::unique_ptr<RawClient>> stalled;
    // Twelve stalled connections alternate a header cut off mid-line with a full header whose
    // 100-byte body sends only one byte.
    for (int i = 0; i < 12; ++i) {
        stalled.push_back(std::make_unique<RawClient>(server.port()));
        stalled.back()->send(i % 2 ? head + "Content-Length: 100\r\n\r\n{"
                                   : "POST /rpc HTTP/1.1\r\nHo");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server.port());
        ASSERT_TRUE(client.connected());
        client.send(c.request);
        // The code is matched with spaces around it, so it cannot match digits inside another
        // number.
        EXPECT_NE(client.statusLine().find(c.status), std::string::npos);
        // Checked after every case, so a case that wedged the server fails at once.
        expectServing(server.port());
    }
}

TEST(Http, MoreKeepAliveConnectionsThanWorkersAreAllAnswered) {
    nfe::fixture::TestServer server; // four workers
    const QByteArray echo =
        encodeRequest({kSessionModule, "Eco", "id-1", "", {Arg{ArgKind::Variant, false, 1}}});
    std::vector<std::unique_ptr<httplib::Client>> hosts;
    // Forty keep-alive clients against four workers; the second round reuses the open connections,
    // so connections kept alive between requests must not each hold a worker.
    for (int i = 0; i < 40; ++i) {
        hosts.push_back(std::make_unique<httplib::Client>("127.0.0.1", server.port()));
        hosts.back()->set_keep_alive(true);
    }
    for (int round = 0; round < 2; ++round)
        for (auto& host : hosts) {
            auto res = host->Post("/rpc", echo.toStdString(), "application/cbor");
            ASSERT_TRUE(res) << httplib::to_string(res.error());
            EXPECT_EQ(res->status, 200);
        }
}

// A client that keeps sending a byte now and then never trips the idle limit; the request limit
// cuts it, while a request sent at a normal pace on another connection is answered.
TEST(Http, ARequestTrickledInSlowerThanTheRequestLimitIsCut) {
    nfe::rpcserver::HttpLimits limits;
    // A 2 s limit for a whole request, with only two workers.
    limits.requestTimeout = std::chrono::seconds(2);
    limits.workers = 2;
    // One handler is given the body and the other takes no argument; both answer 200 ok at once.
    nfe::rpcserver::HttpFront front(
        limits,
        [](const std::string&) {
            return nfe::rpcserver::HttpReply{200, "text/plain", "ok"};
        },
        [] {
            return nfe::rpcserver::HttpReply{200, "text/plain", "ok"};
        },
        nullptr);
    // Port 0 leaves the choice to the system; start returns the port to use.
    const int port = front.start(QStringLiteral("127.0.0.1"), 0);
    RawClient trickler(port);
    ASSERT_TRUE(trickler.connected());
    const std::string request = "POST /rpc HTTP/1.1\r\nHost: nfe\r\nContent-Length: 2\r\n\r\nhi";
    const auto started = std::chrono::steady_clock::now();
    // The request is 54 bytes; at one byte every 250 ms it would take about 13.5 s, far past the 2
    // s limit. The loop gives up at 4 s so the test does not wait for every byte.
    for (char c : request) {
        trickler.send(std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(4))
            break;
    }
    EXPECT_TRUE(trickler.closedByServer());

    // The same request sent at once on a new connection is answered, so the cut ended only the
    // slow one.
    RawClient prompt(port);
    prompt.send(request);
    EXPECT_NE(prompt.statusLine().find(" 200 "), std::string::npos);
    front.stop();
}

// The database drops the server's connections and refuses new ones, as in a restart or a
// failover: /health answers 503 for the balancer, and once the database takes connections again
// the server serves health checks and calls again without being restarted.
TEST(Http, HealthAnswers503WhileTheDatabaseIsDownAndTheServerRecoversWithIt) {
    // Skipped unless a PostgreSQL admin URL is given, since the test takes that database down.
    if (qEnvironmentVariableIsEmpty("NFE_TEST_PG"))
        GTEST_SKIP() << "needs a PostgreSQL server to take down (NFE_TEST_PG)";
    nfe::fixture::TestServer server;
    const QString database = db::DatabaseUrl::parse(server.url()).database;
    // Runs one statement on a separate admin connection. The inner scope destroys the query and
    // the handle before removeDatabase, as Qt requires no live handles to a connection being
    // removed.
    const auto admin = [](const QString& sql) {
        {
            QSqlDatabase pg = db::openConnection(
                db::DatabaseUrl::parse(qEnvironmentVariable("NFE_TEST_PG")), "health-admin");
            QSqlQuery q(pg);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase("health-admin");
    };
    ClientSession session;
    session.login(QStringLiteral("127.0.0.1"), server.port(), nfe::fixture::kOperator,
                  nfe::fixture::kPassword);
    // Every worker opens its connection: four calls at once hold the four workers.
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            HttpTransport transport(QStringLiteral("127.0.0.1"), server.port());
            // Each call must succeed; the four run at the same time, so every worker opens its
            // connection before the outage.
            EXPECT_FALSE(transport
                             .call({nfe::fixture::kTestModule,
                                    "Espera",
                                    nextRequestId(),
                                    session.token(),
                                    {Arg{ArgKind::Integer, false, 300}}})
                             .failed());
        });
    for (std::thread& t : callers)
        t.join();
    const auto echo = [&] {
        HttpTransport transport(QStringLiteral("127.0.0.1"), server.port());
        return transport.call({kSessionModule,
                               "Eco",
                               nextRequestId(),
                               session.token(),
                               {Arg{ArgKind::Variant, false, 1}}});
    };
    httplib::Client client("127.0.0.1", server.port());
    auto up = client.Get("/health");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->status, 200);

    // Refuses new connections first, then ends the existing ones, so the workers' attempts to
    // reconnect fail too.
    admin(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(database));
    admin(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                         "datname = '%1'")
              .arg(database));
    // Six rounds, each of which must give 503 with the outage text and a ServerFailure for the
    // echo.
    for (int i = 0; i < 6; ++i) {
        auto down = client.Get("/health");
        ASSERT_TRUE(down);
        EXPECT_EQ(down->status, 503);
        EXPECT_NE(down->body.find("banco de dados indisponível"), std::string::npos) << down->body;
        EXPECT_EQ(echo().error, ErrorCode::ServerFailure);
    }
    // The health failure is logged under a reference.
    EXPECT_FALSE(server.log().filter(QStringLiteral("health ref ")).isEmpty());

    admin(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(database));
    // A worker may find its dead connection once more; after that it opens a new one.
    int inARow = 0;
    // Counts rounds in a row where both the echo and health succeed, and any failure resets it. Up
    // to 40 tries are allowed to reach 8 in a row, leaving room for workers that find their dead
    // connection once.
    for (int tries = 0; tries < 40 && inARow < 8; ++tries) {
        const bool called = !echo().failed();
        auto health = client.Get("/health");
        const bool served = called && health && health->status == 200;
        inARow = served ? inARow + 1 : 0;
    }
    EXPECT_EQ(inARow, 8) << "the server did not recover with the database";
}
