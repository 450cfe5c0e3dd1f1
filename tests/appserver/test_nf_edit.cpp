/*
 * Tests the invoice edit lock taken by BloqueiaLancto and LiberaLancto, along with neighbouring
 * read calls on the same module. Two Desk sessions of the same demo operator act as competing
 * clerks against a seeded TestServer. A small extra module, Teste.rdmGrava, exercises
 * requireNotLockedByOther the way a storing method would. Lock state lives in BLOQLANCTO, keyed by
 * SessionStore::keyOf of the session token. Sessions are aged by rewriting SESSAOOPER's
 * last-access time, which shows that idle or logged-out holders stop blocking others.
 */
#include "appserver/nf_complemento/checks/nf_checks.h"
#include "appserver/nf_complemento/edit_lock/nf_edit_lock.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace nfe;
using namespace nfe::rpc;

namespace {

// The default module of Desk::call; tests of the storing module pass Teste.rdmGrava instead.
const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");
// The refusal text that expectLocked compares exactly against.
QString kLocked() {
    return appserver::nf::lockedByOther();
}

Arg s(const QString& v) {
    return Arg{ArgKind::String, false, v};
}

// A stand-in for a method that stores an invoice: Grava(branch, launch) writes nothing and
// answers true unless the invoice's lock says otherwise.
std::vector<std::unique_ptr<rpcserver::DataModule>> storingModule() {
    struct Storing : rpcserver::DataModule {
        Storing() : DataModule("Teste.rdmGrava") {
            add("Grava", "S S", rpcserver::Access::Write, [](rpcserver::CallContext& c) {
                // Arguments 0 and 1 are the branch and the launch. The check runs before the
                // method returns, so a lock held by another session refuses the call, and true is
                // never answered.
                appserver::nf::requireNotLockedByOther(c, c.text(0), c.text(1));
                return Value(true);
            });
        }
    };
    std::vector<std::unique_ptr<rpcserver::DataModule>> modules;
    modules.push_back(std::make_unique<Storing>());
    return modules;
}

// One operator's session on the server, with its own connection so that two can call at once.
struct Desk {
    // The session logs in as DEMO during construction; every call then carries its token.
    Desk(int port) : port(port), transport("127.0.0.1", port) {
        session.login("127.0.0.1", port, QStringLiteral("DEMO"), fixture::kPassword);
    }
    Answer call(const QString& method, QList<Arg> args, const QString& module = kModule) {
        // Each call takes a fresh request id, so a repeated lock or release is handled as a new
        // request.
        return transport.call({module, method, nextRequestId(), session.token(), std::move(args)});
    }
    Answer lock(const QString& branch, const QString& launch) {
        return call("BloqueiaLancto", {s(branch), s(launch)});
    }
    Answer release(const QString& branch, const QString& launch) {
        return call("LiberaLancto", {s(branch), s(launch)});
    }
    int port;
    ClientSession session;
    HttpTransport transport;
};

// The seeded demo company with two sessions of its demo operator at two desks.
class InvoiceEdit : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        ana_ = std::make_unique<Desk>(server_.port());
        bia_ = std::make_unique<Desk>(server_.port());
        // The first launch of branch 0001 in launch-number order.
        launch_ = launches("0001").value(0);
    }

    // A column of text values read on the server's database.
    QStringList texts(const QString& sql) {
        QStringList out;
        {
            // The connection and query live in an inner scope so that both are gone before
            // removeDatabase runs.
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "read");
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            while (q.next())
                out << q.value(0).toString();
        }
        QSqlDatabase::removeDatabase("read");
        return out;
    }
    QStringList launches(const QString& branch) {
        return texts("SELECT NRLANCTONF FROM NOTAFISCAL WHERE CDFILIAL = '" + branch +
                     "' ORDER BY NRLANCTONF");
    }
    // Counts lock rows across all sessions and invoices.
    qint64 locks() { return server_.exec("SELECT COUNT(*) FROM BLOQLANCTO"); }
    // The desk's session was last seen long past the idle limit.
    void idleOut(const Desk& desk) {
        // The token is stored as SessionStore::keyOf(token), so the update must match on that key
        // and not on the raw token.
        server_.exec(
            "UPDATE SESSAOOPER SET DTHRULTACESSO = '2000-01-01 00:00:00' WHERE DSTOKEN = '" +
            rpcserver::SessionStore::keyOf(desk.session.token()) + "'");
    }

    fixture::TestServer server_{{}, true, storingModule()};
    std::unique_ptr<Desk> ana_, bia_;
    QString launch_;
};

void expectOk(const Answer& a, const char* step) {
    EXPECT_FALSE(a.failed()) << step << ": " << a.message.toStdString();
}
void expectLocked(const Answer& a, const char* step) {
    EXPECT_EQ(int(a.error), int(ErrorCode::Refused)) << step;
    EXPECT_EQ(a.message.toStdString(), kLocked().toStdString()) << step;
}

} // namespace

TEST_F(InvoiceEdit, OneSessionAtATimeHoldsTheLock) {
    const struct {
        Desk* desk;
        const char* method;
        bool granted;
        const char* step;
    } steps[] = {
        {ana_.get(), "BloqueiaLancto", true, "a free invoice is taken"},
        {ana_.get(), "BloqueiaLancto", true, "the holder takes it again"},
        {bia_.get(), "BloqueiaLancto", false, "another session is refused"},
        {bia_.get(), "LiberaLancto", false, "another session may not release it"},
        {ana_.get(), "LiberaLancto", true, "the holder releases it"},
        {ana_.get(), "LiberaLancto", true, "releasing a free invoice changes nothing"},
        {bia_.get(), "BloqueiaLancto", true, "a released invoice is free again"},
        {ana_.get(), "BloqueiaLancto", false, "and now the first session is refused"},
    };
    // The steps are order-dependent. Each relies on the lock state the previous steps left, ending
    // with the second desk as holder.
    for (const auto& step : steps) {
        const Answer a = step.desk->call(step.method, {s("0001"), s(launch_)});
        if (step.granted)
            expectOk(a, step.step);
        else
            expectLocked(a, step.step);
    }
    // Taking the lock again by the holder must not add a second row.
    EXPECT_EQ(locks(), 1);
}

TEST_F(InvoiceEdit, EndedAndIdleSessionsBlockNobody) {
    const QStringList ours = launches("0001");
    expectOk(ana_->lock("0001", ours[0]), "first lock");
    expectOk(ana_->lock("0001", ours[1]), "second lock");
    ana_->session.logout("127.0.0.1", server_.port());
    // Logging out removes the session's lock rows rather than just marking them stale.
    EXPECT_EQ(locks(), 0) << "logging out releases every lock of the session";
    expectOk(bia_->lock("0001", ours[0]), "taken after the holder logged out");

    Desk carla(server_.port());
    // A third session is refused while the holder is still active, which shows that the take-over
    // below is caused by idling alone.
    expectLocked(carla.lock("0001", ours[0]), "the new holder is live");
    idleOut(*bia_);
    expectOk(carla.lock("0001", ours[0]), "taken over from an idle session");
    // The take-over replaces the idle holder's row: one row remains, and it belongs to the new
    // session.
    EXPECT_EQ(texts("SELECT DSTOKEN FROM BLOQLANCTO"),
              QStringList{rpcserver::SessionStore::keyOf(carla.session.token())});
    // Once its session is idled out, the former holder is rejected at authentication, before any
    // lock logic.
    EXPECT_EQ(bia_->release("0001", ours[0]).error, ErrorCode::NotAuthenticated);
}

// Half of the invoices start free, half locked by an idle session: both the first take and the
// take-over must end with one holder.
TEST_F(InvoiceEdit, TwoSessionsRacingForAnInvoiceLeaveOneHolder) {
    // The first three invoices start free; the last three are locked by a session that is then
    // idled out.
    const QStringList raced = launches("0001").mid(0, 6);
    Desk idle(server_.port());
    for (const QString& launch : raced.mid(3))
        expectOk(idle.lock("0001", launch), "stale lock");
    idleOut(idle);
    for (const QString& launch : raced) {
        // The counter makes each thread wait until both have started, so the two lock calls reach
        // the server as close together as the threads allow.
        std::atomic<int> ready{0};
        Answer answers[2];
        const auto race = [&](Desk* desk, Answer* out) {
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            *out = desk->lock("0001", launch);
        };
        std::thread first(race, ana_.get(), &answers[0]);
        std::thread second(race, bia_.get(), &answers[1]);
        first.join();
        second.join();
        // Exactly one of the two answers may succeed, whether the invoice was free or held by the
        // idle session.
        const int won = int(!answers[0].failed()) + int(!answers[1].failed());
        ASSERT_EQ(won, 1) << launch.toStdString() << ": " << answers[0].message.toStdString()
                          << " / " << answers[1].message.toStdString();
        expectLocked(answers[0].failed() ? answers[0] : answers[1], "the loser");
    }
    // Six raced invoices leave one lock each; the idle session's three rows were replaced, not
    // kept alongside.
    EXPECT_EQ(locks(), 6);
}

TEST_F(InvoiceEdit, LocksNeedAStoredInvoiceOfTheOperatorsBranch) {
    // Removing access to branch 0002 makes its invoice foreign for the first case and for the
    // release call below.
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    const QString foreign = launches("0002").value(0);
    const struct {
        QString branch, launch;
        const char* words;
    } cases[] = {
        {"0002", foreign, "não tem acesso à filial 0002"},
        {"0001", "9999999999", "Lançamento 9999999999 não encontrado"},
        {"0001", "NOVOCODIGO", "Lançamento não informado"},
    };
    for (const auto& c : cases) {
        const Answer a = ana_->lock(c.branch, c.launch);
        EXPECT_EQ(a.error, ErrorCode::Refused) << c.words;
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(c.words))) << a.message.toStdString();
    }
    // A release is checked against the branch as well, so it cannot be used to probe a foreign
    // invoice either.
    EXPECT_EQ(ana_->release("0002", foreign).error, ErrorCode::Refused);
    EXPECT_EQ(locks(), 0);
}

TEST_F(InvoiceEdit, ReplicationCheckAnswersTheInvoicesReplicationLines) {
    const QStringList ours = launches("0001");
    // Sequences are inserted as 002 then 001, so the answer's 001-first order comes from the
    // server's sorting, not from insertion order.
    for (const char* seq : {"002", "001"})
        server_.exec(QStringLiteral(
                         "INSERT INTO TRABREPLICDOC (CDFILIALTRD, NRLANCTONFTRD, NRSEQITREPL, "
                         "CDFILIORIGTRD, CDFILIDESTTRD, IDENTRSAIDTRD, CDTIPOOPERTRD, NRREPLICDOC, "
                         "IDDOCREPLIC, NRLANCTONFGER) VALUES ('0001', '%1', '%2', '0001', '0002', "
                         "'E', '01', '0007', '0001%1', '0000000042')")
                         .arg(ours[0], seq));
    const Answer replicated = ana_->call("GetVerifReplic", {s("0001"), s(ours[0])});
    ASSERT_FALSE(replicated.failed()) << replicated.message.toStdString();
    const data::DataPacket p = replicated.result.toPacket();
    EXPECT_EQ(p.fields, contract::layouts::verifReplic());
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0].values[2].toString(), "001");
    // Column 8 carries IDDOCREPLIC, inserted as "0001" followed by the launch.
    EXPECT_EQ(p.rows[1].values[8].toString(), "0001" + ours[0]);

    const Answer plain = ana_->call("GetVerifReplic", {s("0001"), s(ours[1])});
    ASSERT_FALSE(plain.failed()) << plain.message.toStdString();
    EXPECT_TRUE(plain.result.toPacket().rows.isEmpty());

    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    EXPECT_EQ(ana_->call("GetVerifReplic", {s("0002"), s(launches("0002").value(0))}).error,
              ErrorCode::Refused);
}

TEST_F(InvoiceEdit, ManifestationComesFromTheNfeStoreThenTheInvoice) {
    const QString key = texts("SELECT MIN(NRACESSONFE) FROM NOTANFE").value(0);
    const QString company = texts("SELECT CDEMPRESA FROM FILIAL WHERE CDFILIAL = '0001'").value(0);
    const QString registration =
        texts("SELECT CDINSCESTA FROM FILIAL WHERE CDFILIAL = '0001'").value(0);
    // The store row is given status 4 in environment 1. The invoice header is given a different
    // 44-digit key with status 2, so the answer shows which source was used.
    server_.exec("UPDATE NOTANFE SET IDSTATUSMANIF = '4', IDTPAMBNFE = '1' WHERE NRACESSONFE = '" +
                 key + "'");
    const QString headerKey = QString(44, QLatin1Char('9'));
    server_.exec("UPDATE NOTAFISCAL SET NRACESSONFE = '" + headerKey +
                 "', IDSTATUSMANIF = '2' WHERE CDFILIAL = '0001' AND NRLANCTONF = '" + launch_ +
                 "'");
    const auto manifestation = [&](const QString& forCompany, const QString& environment,
                                   const QString& forKey) {
        // The arguments are company, state registration, environment, an empty fourth value, and
        // the access key.
        return ana_->call("GetManifestacao",
                          {s(forCompany), s(registration), s(environment), s(""), s(forKey)});
    };
    const struct {
        QString environment, key, status;
        const char* why;
    } cases[] = {
        {"1", key, "4", "the NF-e store's manifestation"},
        {"", key, "4", "no environment given"},
        {"2", key, "", "another environment's document"},
        {"1", headerKey, "2", "the invoice header's copy"},
        {"1", QString(44, QLatin1Char('8')), "", "an unknown key"},
        {"1", "", "", "no key"},
    };
    for (const auto& c : cases) {
        const Answer a = manifestation(company, c.environment, c.key);
        ASSERT_FALSE(a.failed()) << c.why << ": " << a.message.toStdString();
        EXPECT_EQ(a.result.toString(), c.status) << c.why;
    }
    // A company the operator cannot reach is refused outright rather than answered with an empty
    // status.
    const Answer foreign = manifestation("99", "1", key);
    EXPECT_EQ(foreign.error, ErrorCode::Refused);
    EXPECT_TRUE(foreign.message.contains("não tem acesso")) << foreign.message.toStdString();
}

TEST_F(InvoiceEdit, StoringRespectsAnotherSessionsLock) {
    // Calls the test-only Grava method. It succeeds unless another live session holds the
    // invoice's lock.
    const auto store = [&](Desk& desk, const QString& launch) {
        return desk.call("Grava", {s("0001"), s(launch)}, "Teste.rdmGrava");
    };
    const QString other = launches("0001").value(1);
    // Storing with no lock held succeeds, so the lock is required only to block other sessions,
    // not to store.
    expectOk(store(*bia_, launch_), "a free invoice is stored");
    expectOk(ana_->lock("0001", launch_), "lock");
    expectOk(store(*ana_, launch_), "the holder stores");
    expectLocked(store(*bia_, launch_), "another session may not store");
    expectOk(store(*bia_, other), "other invoices are not held");
    idleOut(*ana_);
    // Once the holder has idled out, its lock no longer blocks storing, without anyone having to
    // take the lock over first.
    expectOk(store(*bia_, launch_), "an idle holder blocks nobody");
}
