// The multi-server installation: two nfe-appserver processes behind HAProxy over one PostgreSQL
// database, several hosts (processes of their own) closing invoices while one server is killed
// with SIGKILL. Afterwards every closing is stored exactly once, under its one request id, each
// stock balance moved by the sum of its movements, launch numbers run without gap or repeat, and
// every host is still logged in with the session it started with. Needs NFE_TEST_PG and HAProxy
// (scripts/install-deps).

#include "appserver/demo/demo_closings.h"
#include "bench/support/cluster.h"
#include "tests/support/server/closing_audit.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::fixture::closing_calls;

namespace {

const QString kPassword = QStringLiteral("cluster");
constexpr int kHosts = 4;
constexpr int kClosingsPerHost = 12;
// Invoices of this size travel in more than HAProxy's 16 kB buffer, so HAProxy cannot send a
// closing again itself: one cut short by the kill comes back to the host's retry frame.
constexpr int kItems = 40;

// A database of its own on the PostgreSQL server NFE_TEST_PG names, migrated, seeded with the
// small demo company and dropped at the end, however the test ends.
class PgDatabase {
public:
    PgDatabase() : admin_(db::DatabaseUrl::parse(qEnvironmentVariable("NFE_TEST_PG"))) {
        url_ = admin_;
        url_.database = QStringLiteral("nfe_cluster_%1_%2")
                            .arg(QCoreApplication::applicationPid())
                            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        adminExec(QStringLiteral("CREATE DATABASE ") + url_.database);
        QSqlDatabase db = open();
        db::migrate(db);
        db::SeedOptions small = db::SeedOptions::small();
        small.today = QDate::currentDate(); // the closings are dated today
        small.closeInvoices = appserver::demo::closeDemoInvoices;
        db::seed(db, small);
        db::setOperatorPassword(db, QStringLiteral("DEMO"), kPassword, 1000);
    }
    ~PgDatabase() {
        QSqlDatabase::database(kConnection).close();
        QSqlDatabase::removeDatabase(kConnection);
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(url_.database));
    }

    QString url() const { return url_.toString(); }
    QSqlDatabase open() {
        return QSqlDatabase::contains(kConnection) ? QSqlDatabase::database(kConnection)
                                                   : db::openConnection(url_, kConnection);
    }

private:
    static inline const QString kConnection = QStringLiteral("cluster-test");

    void adminExec(const QString& sql) {
        {
            QSqlDatabase a = db::openConnection(admin_, QStringLiteral("cluster-admin"));
            QSqlQuery q(a);
            if (!q.exec(sql))
                ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cluster-admin"));
    }

    db::DatabaseUrl admin_, url_;
};

// One host process; killed by the kernel should the test itself die.
std::unique_ptr<QProcess> startHost(const QString& address, const QString& url, int first) {
    auto p = std::make_unique<QProcess>();
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QStringLiteral(NFE_CLUSTER_HOST),
             {QStringLiteral("--address"), address, QStringLiteral("--db"), url,
              QStringLiteral("--password"), kPassword, QStringLiteral("--first"),
              QString::number(first), QStringLiteral("--closings"),
              QString::number(kClosingsPerHost), QStringLiteral("--items"),
              QString::number(kItems)});
    return p;
}

int storedSince(QSqlDatabase& db, const ClosingRun& run) {
    return firstText(db, "SELECT COUNT(*) FROM NOTAFISCAL WHERE CDFORNECED = ? AND NRNOTAFISC >= ?",
                     {run.draft.supplier, QString::number(run.first)})
        .toInt();
}

} // namespace

TEST(Cluster, AServerKilledUnderClosingsLosesNothing) {
    if (qEnvironmentVariableIsEmpty("NFE_TEST_PG"))
        GTEST_SKIP() << "needs a PostgreSQL server shared by the application servers (NFE_TEST_PG)";
    ASSERT_FALSE(bench::findHaproxy().isEmpty()) << "haproxy is missing: run scripts/install-deps";

    PgDatabase database;
    QSqlDatabase db = database.open();
    const ClosingRun run = prepareClosingRun(db, kItems, 500000);
    QTemporaryDir logs;
    // The servers' and HAProxy's logs outlive a failed run, to be read.
    const auto keepLogsOnFailure = qScopeGuard([&] {
        if (::testing::Test::HasFailure()) {
            logs.setAutoRemove(false);
            std::printf("logs kept in %s\n", qPrintable(logs.path()));
        }
    });
    std::unique_ptr<bench::Cluster> cluster;
    try {
        cluster = std::make_unique<bench::Cluster>(
            bench::ClusterOptions{QStringLiteral(NFE_APPSERVER),
                                  database.url(),
                                  QStringLiteral(NFE_SOURCE_DIR "/scripts/haproxy.cfg.in"),
                                  logs.path(),
                                  2,
                                  {QStringLiteral("--threads"), QStringLiteral("4")}});
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    const QString address = QStringLiteral("127.0.0.1:%1").arg(cluster->port());

    std::vector<std::unique_ptr<QProcess>> hosts;
    for (int h = 0; h < kHosts; ++h)
        hosts.push_back(startHost(address, database.url(), run.first + h * kClosingsPerHost));

    // The kill lands while every host is closing, after a third of the closings are stored, and
    // while the server has calls under way.
    const int total = kHosts * kClosingsPerHost;
    const auto anyHostRunning = [&] {
        return std::any_of(hosts.begin(), hosts.end(),
                           [](const auto& p) { return p->state() != QProcess::NotRunning; });
    };
    int storedAtKill = 0;
    while (anyHostRunning() && (storedAtKill = storedSince(db, run)) < total / 3)
        QThread::msleep(20);
    while (anyHostRunning() && cluster->callsUnderWay(0) == 0)
        QThread::msleep(5);
    cluster->kill(0);

    QStringList summaries;
    int hostRetries = 0;
    for (auto& host : hosts) {
        // Not a speed limit: a hung host must end the test, not CI.
        if (!host->waitForFinished(300000))
            host->kill();
        const QString out = QString::fromUtf8(host->readAllStandardOutput()).trimmed();
        summaries << out;
        hostRetries +=
            QRegularExpression(QStringLiteral("retried=(\\d+)")).match(out).captured(1).toInt();
        EXPECT_EQ(host->exitCode(), 0) << host->readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("closed=%1 ").arg(kClosingsPerHost)))
            << out.toStdString() << "\n"
            << host->readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("abandoned=0 "))) << out.toStdString();
        EXPECT_TRUE(out.endsWith(QStringLiteral("logged-in=1")))
            << "the host lost its session: " << out.toStdString();
    }
    const long haproxyRetries = cluster->retries();
    std::printf("stored before the kill %d of %d; hosts: %s; HAProxy retries %ld\n", storedAtKill,
                total, qPrintable(summaries.join(QStringLiteral(" | "))), haproxyRetries);
    EXPECT_GT(storedAtKill, 0);
    EXPECT_GT(hostRetries + haproxyRetries, 0) << "no call was cut short by the kill";
    EXPECT_LT(storedAtKill, total) << "every closing was done before the server was killed";

    const ClosingAudit audit = auditClosings(db, run);
    EXPECT_EQ(audit.stored, total);
    EXPECT_EQ(audit.partial, 0);
    EXPECT_EQ(audit.repeatedNumbers, 0);
    EXPECT_EQ(audit.balanceFaults, 0);
    EXPECT_EQ(audit.launchGaps, 0);
    EXPECT_EQ(audit.launchRepeats, 0);

    // One request id per closing, each kept with its answer, so a retry anywhere was answered
    // from it: one session per host, each with its own closings.
    QSqlQuery ids = db::runQuery(
        db, QStringLiteral("SELECT COUNT(*), COUNT(DSRESPOSTA) FROM REQUISICAORPC WHERE NMMETODO "
                           "LIKE '%.FechaNotaFiscal' GROUP BY DSTOKEN"));
    QStringList perSession;
    while (ids.next())
        perSession << ids.value(0).toString() + QLatin1Char('/') + ids.value(1).toString();
    const QString each = QStringLiteral("%1/%1").arg(kClosingsPerHost);
    EXPECT_EQ(perSession.join(QLatin1Char(' ')).toStdString(),
              QStringList(kHosts, each).join(QLatin1Char(' ')).toStdString());
}
