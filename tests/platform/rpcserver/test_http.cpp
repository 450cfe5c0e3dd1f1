#include "platform/rpc/session.h"
#include "platform/rpc/wire.h"
#include "platform/rpcserver/http_front.h"
#include "tests/platform/rpc/raw_requests.h"
#include "tests/support/server/test_server.h"

#include <QCborStreamWriter>
#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nfe;
using namespace nfe::rpc;

namespace {

std::string bytes(const QByteArray& b) {
    return b.toStdString();
}

// A TCP connection that writes exactly what a test says, for framing no HTTP library would send.
// A read waits at most ten seconds: a server that keeps a refused request waiting fails the test
// instead of hanging it.
class RawClient {
public:
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval wait{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    // A write to a connection the server closed fails quietly instead of raising SIGPIPE.
    void send(const std::string& text) {
        (void)!::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    }
    // True when the server closed the connection without answering.
    bool closedByServer() {
        char c;
        const ssize_t n = ::read(fd_, &c, 1);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // The first line of the answer, e.g. "HTTP/1.1 413 Content Too Large"; empty when none came.
    std::string statusLine() {
        std::string got;
        char c;
        while (got.find("\r\n") == std::string::npos && ::read(fd_, &c, 1) == 1)
            got += c;
        return got.substr(0, got.find("\r\n"));
    }

private:
    int fd_;
    bool connected_ = false;
};

// A well-formed call answered by the server, on a connection of its own.
void expectServing(int port) {
    const QByteArray echo =
        encodeRequest({kSessionModule, "Eco", "id-9", "", {Arg{ArgKind::Variant, false, 1}}});
    httplib::Client fresh("127.0.0.1", port);
    auto ok = fresh.Post("/rpc", echo.toStdString(), "application/cbor");
    ASSERT_TRUE(ok) << httplib::to_string(ok.error());
    EXPECT_EQ(ok->status, 200);
}

} // namespace

TEST(Http, MalformedRequestsGet400WithAMessageAndTheServerKeepsServing) {
    WireLimits limits;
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
    EXPECT_EQ(health->body, "ok\n");

    auto other = client.Get("/rpc");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    EXPECT_NE(other->body.find("POST /rpc"), std::string::npos);
}

TEST(Http, BadFramingIsAnsweredAtOnceWhileStalledClientsHoldNoWorker) {
    WireLimits limits;
    limits.maxBodyBytes = 4096;
    nfe::fixture::TestServer server(limits);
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
        EXPECT_NE(client.statusLine().find(c.status), std::string::npos);
        expectServing(server.port());
    }
}

TEST(Http, MoreKeepAliveConnectionsThanWorkersAreAllAnswered) {
    nfe::fixture::TestServer server; // four workers
    const QByteArray echo =
        encodeRequest({kSessionModule, "Eco", "id-1", "", {Arg{ArgKind::Variant, false, 1}}});
    std::vector<std::unique_ptr<httplib::Client>> hosts;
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
    limits.requestTimeout = std::chrono::seconds(2);
    limits.workers = 2;
    nfe::rpcserver::HttpFront front(
        limits,
        [](const std::string&) {
            return nfe::rpcserver::HttpReply{200, "text/plain", "ok"};
        },
        [] {
            return nfe::rpcserver::HttpReply{200, "text/plain", "ok"};
        },
        nullptr);
    const int port = front.start(QStringLiteral("127.0.0.1"), 0);
    RawClient trickler(port);
    ASSERT_TRUE(trickler.connected());
    const std::string request = "POST /rpc HTTP/1.1\r\nHost: nfe\r\nContent-Length: 2\r\n\r\nhi";
    const auto started = std::chrono::steady_clock::now();
    for (char c : request) {
        trickler.send(std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(4))
            break;
    }
    EXPECT_TRUE(trickler.closedByServer());

    RawClient prompt(port);
    prompt.send(request);
    EXPECT_NE(prompt.statusLine().find(" 200 "), std::string::npos);
    front.stop();
}
