/*
 * Tests how CallFrame wraps remote calls against a live test server. Nested callWithRetry and
 * ConnectServer move a per-connection open count up and down, and the connection closes when the
 * count returns to zero unless it was opened as kept. A lost connection gets three silent retries
 * and then the reconnect question. A retried write is stored only once, and a refusal is shown
 * once with no retry. The Frame fixture logs a session in, binds one named connection to it and
 * sends every connect to the test server, while Dialogs records each alert's numeric arguments
 * alongside the scripted answers.
 */
#include "platform/host/context.h"
#include "platform/rpc/session.h"
#include "remote/call_frame.h"
#include "remote/connect_server.h"
#include "remote/connections.h"
#include "tests/support/host/scripted_dialogs.h"
#include "tests/support/server/test_server.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace nfe;
using nfe::fixture::kTestModule;
using nfe::remote::CallFrame;
using nfe::remote::connectionCount;

namespace {

// Records the connection dialog's shape on top of the scripted answers.
class Dialogs : public host::test::ScriptedDialogs {
public:
    QStringList shapes;
    int msgAlertEx(const QString& text, int type, const QStringList& captions, int a, int b,
                   int c) override {
        // Only the numeric arguments are kept, as one space-separated string per alert, so a test
        // can check the dialog's shape apart from its text; the base call still gives the scripted
        // answer.
        shapes << QStringLiteral("%1 %2 %3 %4").arg(type).arg(a).arg(b).arg(c);
        return ScriptedDialogs::msgAlertEx(text, type, captions, a, b, c);
    }
};

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        session.login(QStringLiteral("127.0.0.1"), app.port(), fixture::kOperator,
                      fixture::kPassword);
        conn.ServerName = kTestModule;
        conn.setSession(&session);
        // Runs before every connect, reconnects included, so each attempt reaches this fixture's
        // server; a test replaces it to make one particular connect fail.
        conn.OnBeforeConnect = [this](host::TNetConnection& c) {
            c.Host = QStringLiteral("127.0.0.1");
            c.Port = app.port();
        };
    }

    // The connection's open count as text, read from frame.counts entries of the form
    // "netLancNFEntrada=0".
    QString count() const { return connectionCount(frame.counts, conn.Name()); }

    // A loader of n rows into target, as the entry screen's loaders run.
    void loadRows(int n, data::DataPacket& target) {
        // Target is assigned only inside the callback, so a load that never completes leaves the
        // caller's packet untouched.
        frame.load(conn, QStringLiteral("Recebendo nota fiscal (Produtos) do servidor..."),
                   QStringLiteral("Linhas"), {n}, [&](const data::DataPacket& p) { target = p; });
    }

    fixture::TestServer app;
    rpc::ClientSession session;
    host::TNetConnection conn{QStringLiteral("netLancNFEntrada")};
    CallFrame frame;
    Dialogs dialogs;
};

const QString kConnectionError =
    QStringLiteral("Ocorreu um erro na conexão com o servidor:\n\nErro: falha simulada\n\nDeseja "
                   "reestabelecer essa conexão?");

} // namespace

TEST_F(Frame, NestedOperationsKeepTheConnectionOpenUntilTheOuterEnds) {
    QStringList seen;
    // The outer call opens the connection and counts 1 and the inner one counts 2. After the inner
    // call ends the count is back to 1 with the connection still up; only when the outer call ends
    // does it reach 0 and close.
    frame.callWithRetry(conn, QStringLiteral("externa"), [&] {
        seen << count();
        frame.callWithRetry(conn, QStringLiteral("interna"), [&] {
            seen << count();
            conn.AppServer("Linhas", {1});
        });
        seen << count() + (conn.Connected() ? "+" : "-");
    });
    seen << count() + (conn.Connected() ? "+" : "-");
    EXPECT_EQ(seen, QStringList({"1", "2", "1+", "0-"}));
    // The connection's entry stays in counts at 0 rather than being removed.
    EXPECT_EQ(frame.counts, QStringList{"netLancNFEntrada=0"});
}

TEST_F(Frame, ClosingAtZeroStaysAtZeroAndCloses) {
    conn.SetConnected(true);
    // Closing with the count already at 0 still closes a connection marked connected, and a second
    // close keeps the count at 0.
    frame.ConnectServer(conn, false);
    EXPECT_EQ(count(), "0");
    EXPECT_FALSE(conn.Connected());
    frame.ConnectServer(conn, false);
    EXPECT_EQ(frame.counts, QStringList{"netLancNFEntrada=0"});
}

TEST_F(Frame, ThreeSilentRetriesThenTheQuestionThenAgainAfterSim) {
    // Five failures followed by success. The first try and three silent retries make four failed
    // calls before the first question. The attempt after the first answer fails and asks again,
    // and the sixth call succeeds, hence six calls and two identical alerts.
    app.counter->failuresLeft = 5;
    dialogs.answerAlert(10).answerAlert(10);
    data::DataPacket target;
    loadRows(3, target);

    EXPECT_EQ(app.counter->calls, 6);
    EXPECT_EQ(target.rows.size(), 3);
    EXPECT_EQ(dialogs.shown("alert"), QStringList(2, kConnectionError + " [Sim,Não]"));
    EXPECT_EQ(dialogs.shapes, QStringList(2, "2 1 20 0"));
    EXPECT_EQ(count(), "0");
    EXPECT_FALSE(conn.Connected());
    // Each silent retry hides the transfer, shows the reconnection without text, hides it.
    const QStringList progress = dialogs.shown("progress");
    EXPECT_EQ(progress.count(QStringLiteral("Recebendo nota fiscal (Produtos) do servidor...")), 6);
    EXPECT_EQ(progress.count(QString()), 5);
    const QStringList& log = dialogs.log();
    const qsizetype firstAlert = log.indexOf(
        QRegularExpression("alert: .*", QRegularExpression::DotMatchesEverythingOption));
    ASSERT_GT(firstAlert, 0);
    // The progress window is hidden just before the question appears, and it is also hidden at the
    // very end.
    EXPECT_EQ(log[firstAlert - 1], "progress hidden");
    EXPECT_EQ(log.last(), "progress hidden");
}

TEST_F(Frame, NaoAbandonsSilentlyAndLeavesTheDatasetsAsTheyWere) {
    data::DataPacket loaded;
    loadRows(2, loaded);
    const data::DataPacket before = loaded;

    // Failures outlast every retry, so the load ends at the question; the five calls are the
    // earlier successful load plus four failed tries.
    app.counter->failuresLeft = 100;
    dialogs.answerAlert(11);
    EXPECT_THROW(loadRows(5, loaded), host::EAbort);
    // The loader's callback never ran, so the rows from the earlier load remain.
    EXPECT_EQ(loaded, before);
    EXPECT_EQ(app.counter->calls, 1 + 4);
    EXPECT_EQ(count(), "0");
    EXPECT_FALSE(conn.Connected());
    // Hidden before the question; nothing shown after it.
    EXPECT_TRUE(dialogs.log().last().startsWith("alert: "));
    EXPECT_EQ(dialogs.log()[dialogs.log().size() - 2], "progress hidden");
}

TEST_F(Frame, ASilentAbortInsideTheAttemptIsNotRetried) {
    int attempts = 0;
    // An EAbort thrown by the attempt itself leaves at once: one attempt, no question, count
    // restored to 0.
    EXPECT_THROW(frame.callWithRetry(conn, "x",
                                     [&] {
                                         ++attempts;
                                         throw host::EAbort();
                                     }),
                 host::EAbort);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(count(), "0");
}

TEST_F(Frame, ARetriedWriteIsStoredOnce) {
    // The write reaches the server but its answer is lost on the way back (the check after it
    // fails): the retry repeats the request id and gets the stored answer.
    int attempts = 0;
    rpc::Value answer;
    // The first attempt's write is stored and then a transport error is thrown. The retry resends
    // under the same request id, and the server returns the stored answer 1 instead of inserting a
    // second row.
    frame.callWithRetry(conn, "gravando", [&] {
        answer = conn.AppServer("Conta", {QStringLiteral("nf")});
        if (++attempts == 1)
            throw rpc::TransportError(QStringLiteral("resposta perdida"));
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(answer, rpc::Value(1));
    EXPECT_EQ(app.exec("SELECT COUNT(*) FROM TESTE_CONTA"), 1);
}

// The reconnect after the lost answer fails, so the next attempt connects on its first call:
// that connection check must not take a number, or the write after it gets a new id and is
// stored a second time.
TEST_F(Frame, ARetriedWriteKeepsItsIdWhenTheAttemptHasToConnectFirst) {
    int connects = 0;
    conn.OnBeforeConnect = [&](host::TNetConnection& c) {
        c.Host = QStringLiteral("127.0.0.1");
        // Connect 1 is the first call, connect 2 is the reconnect after the lost answer (refused
        // on port 1), and connect 3 is made by the second attempt's first call, so connects ends
        // at 3.
        c.Port = ++connects == 2 ? 1 : app.port(); // the first reconnect finds nobody listening
    };
    int attempts = 0;
    frame.callWithRetry(conn, "gravando", [&] {
        conn.AppServer("Linhas", {1});
        conn.AppServer("Conta", {QStringLiteral("nf")});
        if (++attempts == 1)
            throw rpc::TransportError(QStringLiteral("resposta perdida"));
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(connects, 3);
    EXPECT_EQ(app.exec("SELECT COUNT(*) FROM TESTE_CONTA"), 1);
}

TEST_F(Frame, AServerThatIsDownCountsAsFailedTriesNotAsARawError) {
    conn.SetConnected(true);
    // The connection is marked up but nothing answers, so the failure takes the retry-and-question
    // path; the single alert carries the transport's "Sem comunicação" text rather than escaping
    // as an exception of its own.
    app.server().stop();
    dialogs.answerAlert(11);
    data::DataPacket target;
    EXPECT_THROW(loadRows(1, target), host::EAbort);
    ASSERT_EQ(dialogs.shown("alert").size(), 1);
    EXPECT_TRUE(dialogs.shown("alert")[0].startsWith(
        "Ocorreu um erro na conexão com o servidor:\n\nErro: Sem comunicação"));
    EXPECT_EQ(count(), "0");
}

TEST(EntryConnections, OpenWithKeepConnectedCountsEachOnceAndCloseDropsAll) {
    fixture::TestServer app;
    rpc::ClientSession::process().login("127.0.0.1", app.port(), fixture::kOperator,
                                        fixture::kPassword);
    host::HostContext context;
    context.webPort = app.port();
    host::setContext(&context);
    host::test::ScriptedDialogs dialogs;

    nfe::remote::EntryConnections connections;
    CallFrame frame;
    // With true, each entry connection is opened once in this order and left open at count 1.
    connections.open(frame, true);
    EXPECT_EQ(frame.counts, QStringList({"netEstoque=1", "netDocFiscEntr=1", "netLancNFEntrada=1",
                                         "netInfoProd=1", "netAutoriza=1"}));
    // An operation leaves a kept connection open.
    frame.callWithRetry(connections.netLancNFEntrada, "x", [] {});
    EXPECT_TRUE(connections.netLancNFEntrada.Connected());
    EXPECT_EQ(connectionCount(frame.counts, "netLancNFEntrada"), "1");

    connections.close();
    for (host::TNetConnection* c : connections.inOpeningOrder())
        EXPECT_FALSE(c->Connected()) << c->Name().toStdString();
    // Only two progress windows appear: one with an empty caption during open and the operation's
    // caption "x"; close shows none.
    EXPECT_EQ(dialogs.log(),
              QStringList({"progress: ", "progress hidden", "progress: x", "progress hidden"}));
    // The context and the session token are process-wide, so both are reset so they do not carry
    // into later tests.
    host::setContext(nullptr);
    rpc::ClientSession::process().setToken({});
}

// A refusal is the server's answer, not a lost connection: it is shown once, never retried and
// never offered as "reconnect?"; the connection count is restored.
TEST_F(Frame, ARefusalIsShownOnceWithoutRetriesOrTheReconnectQuestion) {
    // The server refuses ContaEFalha. The result is one error dialog with the server's text, no
    // reconnect alert, one entry in the server log and the count back at 0.
    EXPECT_THROW(frame.callWithRetry(conn, QStringLiteral("gravando"),
                                     [&] { conn.AppServer("ContaEFalha", {QStringLiteral("x")}); }),
                 host::EAbort);
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")), QStringList{"recusado de propósito"});
    EXPECT_TRUE(dialogs.shown(QStringLiteral("alert")).isEmpty());
    EXPECT_EQ(app.log().filter(QStringLiteral("ContaEFalha")).size(), 1);
    EXPECT_EQ(count(), QStringLiteral("0"));
}
