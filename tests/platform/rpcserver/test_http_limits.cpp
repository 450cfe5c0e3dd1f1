// The HTTP front's connection limits: how many connections it holds at once, in all and from one
// address, and how long it keeps one that says nothing. Each limit is set small so a handful of
// raw connections reach it.

#include "platform/rpcserver/http_front.h"
#include "tests/platform/rpcserver/raw_client.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using nfe::rpcserver::HttpFront;
using nfe::rpcserver::HttpLimits;
using nfe::rpcserver::HttpReply;
using nfe::rpcserver::test::RawClient;

namespace {

// A front whose every call is answered "ok" at once.
class Front {
public:
    explicit Front(HttpLimits limits)
        : front_(
              limits,
              [](const std::string&) {
                  return HttpReply{200, "text/plain", "ok"};
              },
              [] {
                  return HttpReply{200, "text/plain", "ok"};
              },
              nullptr),
          port_(front_.start(QStringLiteral("127.0.0.1"), 0)) {}
    int port() const { return port_; }

    // A connection that has been answered once, so the front surely holds it.
    std::unique_ptr<RawClient> held(const char* from = nullptr) {
        auto c = std::make_unique<RawClient>(port_, from);
        EXPECT_TRUE(c->connected());
        EXPECT_EQ(c->health(), "HTTP/1.1 200 OK");
        return c;
    }

private:
    HttpFront front_;
    int port_;
};

constexpr auto kNoAnswerWait = std::chrono::seconds(2);

} // namespace

// Past the limit a connection waits, unserved, until one of those held closes; then it is served.
TEST(HttpLimits, NoMoreConnectionsThanTheTotalLimitAreServedAtOnce) {
    HttpLimits limits;
    limits.maxConnections = 4;
    Front front(limits);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 4; ++i)
        held.push_back(front.held());

    RawClient extra(front.port(), nullptr, kNoAnswerWait);
    extra.send("GET /health HTTP/1.1\r\nHost: nfe\r\n\r\n");
    EXPECT_EQ(extra.statusLine(), "") << "served past the limit";

    // The ones held are still served, and a slot given back is taken by the one waiting.
    EXPECT_EQ(held.back()->health(), "HTTP/1.1 200 OK");
    held.pop_back();
    extra.setWait(std::chrono::seconds(10));
    EXPECT_EQ(extra.statusLine(), "HTTP/1.1 200 OK");
}

// One address that opened its share is turned away at once; another address is still served.
TEST(HttpLimits, OneAddressCannotTakeMoreThanItsShare) {
    HttpLimits limits;
    limits.maxConnectionsPerAddress = 2;
    Front front(limits);
    auto first = front.held("127.0.0.1");
    auto second = front.held("127.0.0.1");

    RawClient third(front.port(), "127.0.0.1");
    third.send("GET /health HTTP/1.1\r\nHost: nfe\r\n\r\n");
    EXPECT_TRUE(third.closedByServer());

    auto elsewhere = front.held("127.0.0.2");
    EXPECT_EQ(elsewhere->health(), "HTTP/1.1 200 OK");
    second.reset();
    // The close is noticed by the front's own thread; the address gets its slot back then.
    std::unique_ptr<RawClient> again;
    for (int tries = 0; tries < 100; ++tries) {
        again = std::make_unique<RawClient>(front.port(), "127.0.0.1");
        if (again->health() == "HTTP/1.1 200 OK")
            break;
        again.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(again, nullptr) << "the address never got its slot back";
}

// A connection that says nothing for the idle limit is closed, between requests or inside one;
// one that keeps talking, each pause shorter than the limit, is kept past it.
TEST(HttpLimits, AnIdleConnectionIsClosedAndABusyOneIsKept) {
    HttpLimits limits;
    limits.idleTimeout = std::chrono::seconds(2);
    limits.requestTimeout = std::chrono::hours(1); // only the idle limit closes here
    Front front(limits);

    auto answered = front.held();
    RawClient stalled(front.port());
    ASSERT_TRUE(stalled.connected());
    stalled.send("POST /rpc HTTP/1.1\r\nHo");
    auto busy = front.held();
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < 2 * limits.idleTimeout) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ASSERT_EQ(busy->health(), "HTTP/1.1 200 OK");
    }

    EXPECT_TRUE(answered->closedByServer());
    EXPECT_TRUE(stalled.closedByServer());
    EXPECT_EQ(busy->health(), "HTTP/1.1 200 OK");
}
