/*
 * Drives the RPC server end to end through a running test server: each test sends calls over
 * HttpTransport, raw encoded posts or a TNetConnection, then checks the Answer's code and message,
 * the server log and row counts read back with server.exec. The Calls fixture builds a fresh
 * TestServer and logs its ClientSession in before every test. Its call helper opens a new
 * transport per call and uses the session's current token unless a token is given. The tests cover
 * refusal without a session, dispatch errors, replaying answers by request id, purging kept
 * answers, read-only calls, call logging and concurrent retries.
 */
#include "appserver/modules.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/net_connection.h"
#include "platform/rpc/session.h"
#include "platform/rpc/wire.h"
#include "tests/support/server/test_server.h"

#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace nfe;
using namespace nfe::rpc;
using nfe::fixture::kOperator;
using nfe::fixture::kPassword;
using nfe::fixture::kTestModule;

namespace {

// Members are constructed before SetUp runs, so server.port() is already valid when SetUp logs the
// session in.
class Calls : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before every test, so session.token() holds a live token unless a test ends the
        // session; a refused login throws ServerError, as the next test shows, and the test then
        // fails before its body runs.
        session.login(QStringLiteral("127.0.0.1"), server.port(), kOperator, kPassword);
    }

    // Default arguments are evaluated on each call, so every call gets a fresh request id. The
    // token default is the literal sentinel "<session>", compared at call time, so a call made
    // after a re-login sends the new token. Any other value, including an empty string, is sent as
    // given.
    Answer call(const QString& module, const QString& method, QList<Arg> args,
                const QString& id = nextRequestId(),
                const QString& token = QStringLiteral("<session>")) {
        // A new transport for each call, so calls within one test share no connection.
        HttpTransport transport(QStringLiteral("127.0.0.1"), server.port());
        return transport.call({module, method, id,
                               token == QLatin1String("<session>") ? session.token() : token,
                               args});
    }

    nfe::fixture::TestServer server;
    ClientSession session;
};

// Shorthand for a plain String argument. The false flag gives the S mark in the dispatcher's
// messages, while true gives S&.
Arg s(const QString& v) {
    return {ArgKind::String, false, v};
}

} // namespace

// Both refusals must look the same, with equal code and equal message, so the answer does not show
// whether the operator exists. The refused session keeps an empty token, and the fixture's session
// stays logged in.
TEST_F(Calls, LoginRefusesWrongPasswordAndUnknownOperatorAlike) {
    ClientSession other;
    // Placeholder errors that the catches overwrite; if a login wrongly succeeds, the placeholder
    // code stays and the LoginRefused checks fail.
    ServerError wrongPassword(ErrorCode{}, {}), unknownOperator(ErrorCode{}, {});
    try {
        other.login(QStringLiteral("127.0.0.1"), server.port(), kOperator,
                    QStringLiteral("errada"));
    } catch (const ServerError& e) {
        wrongPassword = e;
    }
    try {
        other.login(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("NINGUEM"),
                    kPassword);
    } catch (const ServerError& e) {
        unknownOperator = e;
    }
    EXPECT_EQ(wrongPassword.code(), ErrorCode::LoginRefused);
    EXPECT_EQ(unknownOperator.code(), ErrorCode::LoginRefused);
    EXPECT_EQ(wrongPassword.message(), unknownOperator.message());
    EXPECT_TRUE(other.token().isEmpty());
    EXPECT_FALSE(session.token().isEmpty());
}

TEST_F(Calls, CallsWithoutAValidSessionAreRefusedBeforeAnyLookup) {
    // Whatever is asked, a caller without a session learns nothing of what the server serves.
    const QString nf = QStringLiteral("Dfe99000.rdmNFComplemento");
    // The cases range from a module that does not exist to calls that would succeed with a
    // session, so any lookup done before the session check would show up as a different error.
    const struct Case {
        const char* name;
        QString module, method;
        QList<Arg> args;
    } cases[] = {
        {"unknown module", "Dfe99000.rdmOutro", "GetNotaFiscal", {}},
        {"unknown method", nf, "ApagaTudo", {}},
        {"wrong arguments", nf, "GetNotaFiscal", {s("0001")}},
        {"declared, not built", nf, "GetEmpreRelac", {s("0001"), s("0000000001")}},
        {"real read", nf, "GetImpImpo", {}},
        {"real write", kTestModule, "Conta", {s("a")}},
        {"connection check", kSessionModule, "Conecta", {s("Est.rdmNada")}},
    };
    // Each case runs twice, once with an empty token and once with a token no login issued: 7
    // cases times 2 tokens gives 14 calls, and each must be NotAuthenticated.
    for (const QString& token : {QString(), QStringLiteral("inventado")})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " token '" + token.toStdString() + "'");
            const Answer a = call(c.module, c.method, c.args, nextRequestId(), token);
            EXPECT_EQ(a.error, ErrorCode::NotAuthenticated);
            // The refusal must not echo the module, the method or the argument-mismatch wording
            // the dispatcher uses in the next test, so it reveals nothing of what exists.
            EXPECT_FALSE(a.message.contains(c.module) || a.message.contains(c.method) ||
                         a.message.contains(QStringLiteral("esperados")))
                << a.message.toStdString();
        }
    // The Conta case would add a TESTE_CONTA row if its handler ran; zero rows shows that no
    // refused call reached a handler.
    EXPECT_EQ(server.exec(QStringLiteral("SELECT COUNT(*) FROM TESTE_CONTA")), 0);
}

TEST_F(Calls, LogoutAndIdleExpiryEndTheSession) {
    // Eco succeeds first with the fixture's token, so the session was live before it is aged.
    EXPECT_FALSE(call(kSessionModule, "Eco", {Arg{ArgKind::Variant, false, 1}}).failed());
    // No WHERE clause: every session's last access is moved far into the past, which the server
    // must treat as idle past its limit.
    server.exec(QStringLiteral("UPDATE SESSAOOPER SET DTHRULTACESSO = '2000-01-01T00:00:00.000'"));
    const Answer expired = call(kSessionModule, "Eco", {Arg{ArgKind::Variant, false, 1}});
    EXPECT_EQ(expired.error, ErrorCode::NotAuthenticated);
    // An expiry refusal carries its own wording, checked by this fragment.
    EXPECT_TRUE(expired.message.contains(QStringLiteral("inatividade")));

    // Re-login issues a new token, which call picks up through the sentinel; Logout then ends that
    // session and the next Eco is refused.
    session.login(QStringLiteral("127.0.0.1"), server.port(), kOperator, kPassword);
    EXPECT_FALSE(call(kSessionModule, "Logout", {}).failed());
    EXPECT_EQ(call(kSessionModule, "Eco", {Arg{ArgKind::Variant, false, 1}}).error,
              ErrorCode::NotAuthenticated);
}

TEST_F(Calls, DispatcherRefusesWhatTheTablesDoNotDeclare) {
    const QString nf = QStringLiteral("Dfe99000.rdmNFComplemento");
    // In the fragments a String argument is written S, a by-reference one S&, and an Integer I.
    // GetNotaFiscal accepts either two by-reference strings or two plain ones, so mixing one of
    // each is refused like a wrong kind.
    struct Case {
        const char* name;
        QString module, method;
        QList<Arg> args;
        ErrorCode code;
        QString fragment;
    } cases[] = {
        {"unknown module",
         "Dfe99000.rdmOutro",
         "GetNotaFiscal",
         {},
         ErrorCode::UnknownModule,
         "Dfe99000.rdmOutro"},
        {"unknown method", nf, "ApagaTudo", {}, ErrorCode::UnknownMethod, "ApagaTudo"},
        {"too few",
         nf,
         "GetNotaFiscal",
         {s("0001")},
         ErrorCode::BadArguments,
         "esperados (S& S&) ou (S S)"},
        {"wrong kind",
         nf,
         "GetNotaFiscal",
         {s("0001"), Arg{ArgKind::Integer, false, 12}},
         ErrorCode::BadArguments,
         "recebidos (S I)"},
        {"mixed marks",
         nf,
         "GetNotaFiscal",
         {s("0001"), Arg{ArgKind::String, true, QStringLiteral("1")}},
         ErrorCode::BadArguments,
         "recebidos (S S&)"},
        {"declared, not built",
         kTestModule,
         "Planejado",
         {Arg{ArgKind::String, true, QStringLiteral("0001")}, s("0000000001"), s("1"), s("E")},
         ErrorCode::NotImplemented,
         rpcserver::kNotImplemented},
        {"by-reference signature",
         kTestModule,
         "PlanejadoRef",
         {Arg{ArgKind::String, true, QStringLiteral("0001")},
          Arg{ArgKind::String, true, QStringLiteral("1")},
          Arg{ArgKind::String, true, QStringLiteral("2")}},
         ErrorCode::NotImplemented,
         rpcserver::kNotImplemented},
        {"connection to a module not served",
         kSessionModule,
         "Conecta",
         {s("Est.rdmNada")},
         ErrorCode::UnknownModule,
         "Est.rdmNada"},
    };
    // Only a fragment is matched, so the message may carry more text around it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = call(c.module, c.method, c.args);
        EXPECT_EQ(a.error, c.code);
        EXPECT_TRUE(a.message.contains(c.fragment)) << a.message.toStdString();
    }
}

TEST_F(Calls, EveryDataModuleIsServed) {
    // Conecta on the session module must succeed for each of the five module names; a failure
    // prints the module name and the server's message.
    for (const char* module : {"Dfe99000.rdmNFComplemento", "Dfe00000.rdmDocFiscEntrada",
                               "Est00000.rdmEstoque", "Est.rdmInfoProd", "Est.rdmAutoriza"}) {
        const Answer a = call(kSessionModule, "Conecta", {s(module)});
        EXPECT_FALSE(a.failed()) << module << ": " << a.message.toStdString();
    }
}

TEST_F(Calls, RepeatedWriteIdAnswersTheFirstAnswerWithoutWritingAgain) {
    const QString id = nextRequestId();
    HttpTransport transport(QStringLiteral("127.0.0.1"), server.port());
    // Posting the same encoded bytes twice keeps id, token and arguments identical, so the second
    // post is a true retry.
    const RemoteCall first{kTestModule, "Conta", id, session.token(), {s("a")}};
    const QByteArray firstAnswer = transport.post(encodeRequest(first));
    const QByteArray again = transport.post(encodeRequest(first));
    // The retry returns the first answer byte for byte, and Conta ran once: result 1, one row, and
    // the last log line carries the replay marker.
    EXPECT_EQ(again, firstAnswer);
    EXPECT_EQ(decodeAnswer(again).result, Value(1));
    EXPECT_EQ(server.exec(QStringLiteral("SELECT COUNT(*) FROM TESTE_CONTA")), 1);
    EXPECT_TRUE(server.log().last().contains(QStringLiteral("resposta repetida")));

    // A new id writes; the same id from another session is refused, not answered.
    EXPECT_EQ(call(kTestModule, "Conta", {s("b")}).result, Value(2));
    ClientSession other;
    other.login(QStringLiteral("127.0.0.1"), server.port(), kOperator, kPassword);
    // Same id under another session's token is RequestIdReused, not a replay of the first answer,
    // and no row is written, so the count stays 2.
    const Answer stolen = call(kTestModule, "Conta", {s("c")}, id, other.token());
    EXPECT_EQ(stolen.error, ErrorCode::RequestIdReused);
    EXPECT_EQ(server.exec(QStringLiteral("SELECT COUNT(*) FROM TESTE_CONTA")), 2);
}

TEST_F(Calls, ARequestIdAnswersOnlyTheCallItWasFirstSentWith) {
    const QString id = nextRequestId();
    HttpTransport transport(QStringLiteral("127.0.0.1"), server.port());
    const QByteArray first =
        transport.post(encodeRequest({kTestModule, "Conta", id, session.token(), {s("a")}}));
    // ASSERT so the conflict checks below run only when a first answer is stored under the id.
    ASSERT_EQ(decodeAnswer(first).result, Value(1));
    const struct Case {
        const char* name;
        QString method;
        QList<Arg> args;
    } others[] = {
        {"other arguments", "Conta", {s("b")}},
        {"other method", "ContaEFalha", {s("a")}},
    };
    // Reusing the id in the same session with other arguments or another method is
    // RequestIdConflict, distinct from the other-session RequestIdReused, and the message names
    // the id.
    for (const Case& c : others) {
        SCOPED_TRACE(c.name);
        const Answer a = call(kTestModule, c.method, c.args, id);
        EXPECT_EQ(a.error, ErrorCode::RequestIdConflict);
        EXPECT_TRUE(a.message.contains(id)) << a.message.toStdString();
    }
    // The true retry is still answered, byte for byte, and nothing ran twice.
    EXPECT_EQ(transport.post(encodeRequest({kTestModule, "Conta", id, session.token(), {s("a")}})),
              first);
    EXPECT_EQ(server.exec(QStringLiteral("SELECT COUNT(*) FROM TESTE_CONTA")), 1);

    // The call is bound as it arrived: a by-reference argument the handler changed still matches.
    const QString refId = nextRequestId();
    const QList<Arg> refArgs{Arg{ArgKind::String, true, QStringLiteral("b")}};
    // ContaRef takes one by-reference String. The retry sends refArgs exactly as first sent; it
    // must get the stored answer, and only one more row is written, so the count is 2.
    const Answer written = call(kTestModule, "ContaRef", refArgs, refId);
    ASSERT_FALSE(written.failed()) << written.message.toStdString();
    EXPECT_EQ(call(kTestModule, "ContaRef", refArgs, refId), written);
    EXPECT_EQ(server.exec(QStringLiteral("SELECT COUNT(*) FROM TESTE_CONTA")), 2);
}

// A write's answer is kept two days for its retries, then purged at a login (the one write every
// operator makes); an answer younger than that still answers its retry.
TEST_F(Calls, KeptAnswersAreGoneAfterTwoDaysAndKeptBefore) {
    const QString old = nextRequestId(), young = nextRequestId();
    ASSERT_EQ(call(kTestModule, "Conta", {s("a")}, old).result, Value(1));
    ASSERT_EQ(call(kTestModule, "Conta", {s("b")}, young).result, Value(2));
    const QDateTime now = QDateTime::currentDateTime();
    // Moves a kept answer's registration time to hoursAgo before now. For example, 49 puts it one
    // hour past the two-day mark and 47 one hour short of it.
    const auto storedAt = [&](const QString& id, qint64 hoursAgo) {
        server.exec(QStringLiteral("UPDATE REQUISICAORPC SET DTHRREGISTRO = '%1' WHERE "
                                   "IDREQUISICAO = '%2'")
                        .arg(now.addSecs(-hoursAgo * 3600).toString(Qt::ISODateWithMs), id));
    };
    storedAt(old, 49);
    storedAt(young, 47);
    const auto kept = [&](const QString& id) {
        return server.exec(
            QStringLiteral("SELECT COUNT(*) FROM REQUISICAORPC WHERE IDREQUISICAO = '%1'").arg(id));
    };
    // The backdated row still exists before the next login, so the login's purge is what removes
    // it.
    ASSERT_EQ(kept(old), 1);

    ClientSession other;
    // A login by another session runs the purge: the 49-hour answer goes and the 47-hour one
    // stays.
    other.login(QStringLiteral("127.0.0.1"), server.port(), kOperator, kPassword);
    EXPECT_EQ(kept(old), 0);
    EXPECT_EQ(kept(young), 1);
    // Retrying young with its first arguments replays result 2, and the row count stays 2, so
    // nothing ran again.
    EXPECT_EQ(call(kTestModule, "Conta", {s("b")}, young).result, Value(2));
    EXPECT_EQ(server.exec(QStringLiteral("SELECT COUNT(*) FROM TESTE_CONTA")), 2);
}

TEST_F(Calls, AFailedWriteLeavesNothingAndCanBeRetried) {
    const QString id = nextRequestId();
    // Both attempts use one id and get the same Refused answer; with no answer kept, the second
    // attempt is a new run, not a replay.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Answer a = call(kTestModule, "ContaEFalha", {s("a")}, id);
        EXPECT_EQ(a.error, ErrorCode::Refused);
        EXPECT_EQ(a.message, QStringLiteral("recusado de propósito"));
    }
    // No TESTE_CONTA row shows the handler's write was undone; no REQUISICAORPC row shows no
    // answer was kept for the failed id.
    EXPECT_EQ(server.exec(QStringLiteral("SELECT COUNT(*) FROM TESTE_CONTA")), 0);
    EXPECT_EQ(server.exec(QStringLiteral("SELECT COUNT(*) FROM REQUISICAORPC")), 0);
}

TEST_F(Calls, AReadMethodCannotWrite) {
    const QString id = nextRequestId();
    const Answer a = call(kTestModule, "GravaLendo", {}, id);
    // A write inside a read method fails as ServerFailure, and the message is kServerFailure with
    // only the request id filled in.
    EXPECT_EQ(a.error, ErrorCode::ServerFailure);
    // The clerk reads the server's own text with the reference; the driver's text and the
    // statement go to the log under that reference only.
    EXPECT_EQ(a.message, rpcserver::kServerFailure.arg(id));
    const QStringList log = server.log();
    ASSERT_FALSE(log.isEmpty());
    // The last log line ties the request id to the refused statement, which is how the message's
    // reference is traced.
    EXPECT_TRUE(log.last().contains(id) &&
                log.last().contains(QStringLiteral("INSERT INTO TESTE_CONTA")))
        << log.last().toStdString();
    EXPECT_EQ(server.exec(QStringLiteral("SELECT COUNT(*) FROM TESTE_CONTA")), 0);
    // The connection's read-only mode ends with the call: the next write on the same worker works.
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(call(kTestModule, "Conta", {s("a")}).failed());
}

TEST_F(Calls, ConnectionCallsByNameAndWritesReferencesBack) {
    host::TNetConnection conn(QStringLiteral("netTeste"));
    conn.ServerName = kTestModule;
    conn.setSession(&session);
    int beforeConnect = 0;
    // Host and Port are set only in this hook, so the connection has no address until it runs; the
    // counter records how many times each connect runs it.
    conn.OnBeforeConnect = [&](host::TNetConnection& c) {
        ++beforeConnect;
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = server.port();
    };
    QString text = QStringLiteral("nota fiscal de entrada");
    // Ref passes text by reference: the server's uppercased value is written back into text. This
    // first call also connects, running the hook once.
    EXPECT_EQ(conn.AppServer("Maiusculas", {host::Ref(text)}), Value(true));
    EXPECT_EQ(text, QStringLiteral("NOTA FISCAL DE ENTRADA"));
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(beforeConnect, 1);

    try {
        // A string where Linhas takes an integer must throw ServerError with BadArguments;
        // ADD_FAILURE catches a call that returns instead.
        conn.AppServer("Linhas", {QStringLiteral("não é inteiro")});
        ADD_FAILURE() << "accepted";
    } catch (const ServerError& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadArguments);
    }
    // Reconnect runs the hook again, so the count becomes 2; Linhas with 3 then returns a packet
    // of three rows.
    conn.Reconnect();
    EXPECT_EQ(beforeConnect, 2);
    EXPECT_EQ(conn.AppServer("Linhas", {3}).toPacket().rows.size(), 3);
}

TEST_F(Calls, ConnectingToAStoppedServerIsATransportError) {
    host::TNetConnection conn(QStringLiteral("netTeste"));
    conn.ServerName = kTestModule;
    conn.setSession(&session);
    conn.Host = QStringLiteral("127.0.0.1");
    conn.Port = server.port();
    // The server stops after the address is set, so the connect fails in transport and throws
    // TransportError, not ServerError, and leaves the connection disconnected.
    server.server().stop();
    EXPECT_THROW(conn.SetConnected(true), TransportError);
    EXPECT_FALSE(conn.Connected());
}

TEST_F(Calls, EveryCallIsLoggedWithModuleMethodDurationAndOutcome) {
    call(kTestModule, "Conta", {s("a")});
    call(kTestModule, "Nada", {});
    const QStringList log = server.log();
    ASSERT_GE(log.size(), 2);
    // The success line must end with the reference, a duration in ms and "ok", as the regex
    // requires; the line for Nada, a failing call, carries the error marker checked below.
    EXPECT_TRUE(log[log.size() - 2].contains(
        QRegularExpression(QStringLiteral("Teste.rdmContador.Conta ref \\S+ [0-9.]+ ms ok$"))))
        << log[log.size() - 2].toStdString();
    EXPECT_TRUE(log.last().contains(QStringLiteral("Teste.rdmContador.Nada")));
    EXPECT_TRUE(log.last().contains(QStringLiteral("erro 4")));
}

TEST_F(Calls, WindowsKeepRepaintingWhileACallWaits) {
    host::TNetConnection conn(QStringLiteral("netTeste"));
    conn.ServerName = kTestModule;
    conn.setSession(&session);
    conn.Host = QStringLiteral("127.0.0.1");
    conn.Port = server.port();
    conn.SetConnected(true);
    // A timer stands for a paint event: it only fires if the caller's thread runs its events,
    // and the call waits for it.
    QTimer::singleShot(0, [&] { server.counter->signal(); });
    // AguardaSinal answers only after the counter is signalled, and only the timer signals it, so
    // this call returns true only if AppServer keeps the caller's event loop running while it
    // waits.
    EXPECT_EQ(conn.AppServer("AguardaSinal", {}), Value(true));
}

TEST_F(Calls, TwinWritesArrivingTogetherWriteOnce) {
    // A client that timed out and retried while its first try still runs: both carry one id.
    const QByteArray request =
        encodeRequest({kTestModule, "Conta", nextRequestId(), session.token(), {s("a")}});
    std::vector<std::thread> twins;
    std::vector<QByteArray> answers(4);
    // Each thread posts on its own transport, so the four requests can reach the server at the
    // same time.
    for (size_t i = 0; i < answers.size(); ++i)
        twins.emplace_back([&, i] {
            HttpTransport transport(QStringLiteral("127.0.0.1"), server.port());
            answers[i] = transport.post(request);
        });
    for (std::thread& t : twins)
        t.join();
    // All four twins see result 1, and only one row is written.
    for (const QByteArray& a : answers)
        EXPECT_EQ(decodeAnswer(a).result, Value(1));
    EXPECT_EQ(server.exec(QStringLiteral("SELECT COUNT(*) FROM TESTE_CONTA")), 1);
}
