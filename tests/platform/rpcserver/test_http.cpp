#include "platform/rpc/session.h"
#include "platform/rpc/wire.h"
#include "tests/platform/rpc/raw_requests.h"
#include "tests/support/server/test_server.h"

#include <QCborStreamWriter>
#include <gtest/gtest.h>
#include <httplib.h>

using namespace nfe;
using namespace nfe::rpc;

namespace {

std::string bytes(const QByteArray& b) {
    return b.toStdString();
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
        {"truncated CBOR", bytes(echo.left(echo.size() - 3)), "além do fim"},
        {"wrong types",
         bytes(QByteArray::fromHex("86") + QByteArray::fromHex("6131") + echo.mid(2)),
         "tipo CBOR errado"},
        {"huge declared array", bytes(QByteArray::fromHex("9b00ffffffffffffff")), "além do fim"},
        {"huge declared string",
         bytes(QByteArray::fromHex("8601") + QByteArray::fromHex("7b00ffffffffffffff")),
         "além do fim"},
        {"deep nesting", bytes(test::nestedArrays(100)), "aninhados"},
        {"oversized body", std::string(5000, '\x80'), "máximo de 4096 bytes"},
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
