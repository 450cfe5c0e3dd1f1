#include "appserver/common/release_grants.h"
#include "tests/support/server/closing_calls.h"
#include "tests/support/server/nf_calls.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;

namespace {

const QString kAutoriza = QStringLiteral("Est.rdmAutoriza");

TEST(ReleaseWindow, ADateNeedsASupervisorBeyondAWindowItsFlagAllowsOrInAClosedPeriod) {
    using appserver::releases::DateWindow;
    const QDate p(2026, 12, 13);
    DateWindow general; // five days either side with a release
    general.processing = p;
    general.before = general.after = true;
    general.daysBefore = general.daysAfter = 5;
    DateWindow branch = general; // the branch's own two days back are looked at first
    branch.beforeBranch = true;
    branch.daysBeforeBranch = 2;
    DateWindow never; // no flag allows anything with a release
    never.processing = p;
    struct Case {
        const char* name;
        const DateWindow& window;
        QDate date;
        bool needs;
    };
    const Case cases[] = {
        {"processing day", general, p, false},
        {"on the earlier limit", general, p.addDays(-5), false},
        {"a day before the limit", general, p.addDays(-6), true},
        {"on the later limit", general, p.addDays(5), false},
        {"a day after the limit", general, p.addDays(6), true},
        {"the branch's limit is shorter", branch, p.addDays(-3), true},
        {"closed period", general, QDate(2026, 11, 30), true},
        {"no flag, later date", never, p.addDays(40), false},
        {"no flag, earlier date in the month", never, QDate(2026, 12, 1), false},
        {"no flag, closed period", never, QDate(2026, 11, 30), true},
        {"no date typed", general, QDate(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(appserver::releases::needsRelease(c.date, c.window), c.needs) << c.name;
}

class Releases : public ClosingServer {
public:
    void SetUp() override {
        ClosingServer::SetUp();
        // Today is the processing day and thirty days back are open at the branch; earlier
        // dates need a supervisor.
        server_.exec("UPDATE DATAPROCFILI SET DTPROCESSA = '" +
                     fixture::today().toString(Qt::ISODate) + "'");
        server_.exec("UPDATE PARAMDFE SET IDLANCDTMEN = 'S', NRDIASENTR = 30, IDLANCDTMENFIL = "
                     "'N', IDLANCDTMAIFIL = 'N', IDLANCDTMAI = 'N'");
    }
    struct Granted {
        qint64 id = 0;
        QString message;
    };
    // ConcedeLiberacao as the host's release dialog sends it.
    Granted grant(const QString& launch, const QString& supervisor = "SUPERVISOR",
                  const QString& password = "super", const QString& branch = kBranch) {
        const auto s = [](const QString& x, bool byRef = false) {
            return Arg{ArgKind::String, byRef, x};
        };
        const Answer a = desk_->transport.call(
            {kAutoriza,
             "ConcedeLiberacao",
             nextRequestId(),
             desk_->session.token(),
             {s(branch), s(launch), s(supervisor), s(password),
              Arg{ArgKind::DateTime, false, QDateTime(fixture::today(), QTime(0, 0))},
              s("Entrada fora do período"), s("", true)}});
        EXPECT_FALSE(a.failed()) << a.message.toStdString();
        Granted g{a.result.toInteger(), {}};
        for (const auto& r : a.refs)
            g.message = r.value.toString();
        return g;
    }
    Answer remove(const QString& launch, const QString& release) {
        const QDateTime today(fixture::today(), QTime(0, 0));
        return desk_->call(
            "DeletaNotaFiscal",
            fixture::nfArgs("DeletaNotaFiscal",
                            {kBranch, launch, "", kBranch, today, today, today, "S", release, "",
                             "01", false, "", "", "", Value("N"), "DEMO"}));
    }
    static QString firstObject(const Answer& a) {
        if (a.failed())
            return "<refused> " + a.message;
        const auto rows = a.result.toPacket().rows;
        return rows.isEmpty() ? QString() : rows.first().values[1].toString();
    }
    // A closed invoice moved back to a date outside the window.
    QString oldInvoice(const QString& number) {
        Draft d = draft();
        d.number = number;
        const QString launch = desk_->close(d).launch;
        server_.exec("UPDATE NOTAFISCAL SET DTENTRSAID = '" +
                     fixture::today().addDays(-45).toString(Qt::ISODate) +
                     "' WHERE NRLANCTONF = '" + launch + "'");
        return launch;
    }
};

TEST_F(Releases, ASupervisorWithHisPasswordIsGrantedOthersAreRefusedAndEveryOneIsAudited) {
    const Granted ok = grant("0000000042");
    EXPECT_GT(ok.id, 0);
    EXPECT_TRUE(ok.message.isEmpty());
    EXPECT_EQ(
        text("SELECT CDOPERSUPER FROM LIBERACAONF WHERE NRLIBERACAO = " + QString::number(ok.id)),
        "SUPERVISOR");
    EXPECT_EQ(
        text("SELECT CDOPERADOR FROM LIBERACAONF WHERE NRLIBERACAO = " + QString::number(ok.id)),
        "DEMO");
    EXPECT_EQ(count("AUDITLIBERACAO", "IDEVENTO = 'C'"), 1);

    const Granted wrongPassword = grant("0000000042", "SUPERVISOR", "errada");
    EXPECT_EQ(wrongPassword.id, 0);
    EXPECT_EQ(wrongPassword.message, "Operador ou senha inválidos.");
    const Granted notSupervisor = grant("0000000042", "DEMO", fixture::kPassword);
    EXPECT_EQ(notSupervisor.id, 0);
    EXPECT_EQ(notSupervisor.message,
              "O operador DEMO não é supervisor e não pode liberar a operação.");
    EXPECT_EQ(count("AUDITLIBERACAO", "IDEVENTO = 'R'"), 2);
    EXPECT_EQ(count("LIBERACAONF"), 1);
}

TEST_F(Releases, AClosingOutsideTheWindowNeedsAGrantEvenWhenTheClientSkipsTheDialog) {
    Draft d = draft();
    d.entry = fixture::today().addDays(-40);
    const qint64 invoices = count("NOTAFISCAL");
    const Result refused = desk_->close(d);
    EXPECT_EQ(refused.codes, (QStringList{"ERROOUTRO", "OCORR_ERRO"}));
    EXPECT_TRUE(refused.objectOf("ERROOUTRO").contains("exige liberação do supervisor"));
    EXPECT_EQ(count("NOTAFISCAL"), invoices);
    EXPECT_EQ(count("AUDITLIBERACAO", "IDEVENTO = 'R' AND NMOPERACAO = 'FechaNotaFiscal'"), 1);

    const Granted g = grant("NOVOCODIGO");
    d.release = "#LIBSUP=" + QString::number(g.id) + "#";
    const Result closedWithGrant = desk_->close(d);
    ASSERT_FALSE(closedWithGrant.failed()) << closedWithGrant.codes.join(",").toStdString();
    EXPECT_EQ(count("AUDITLIBERACAO", "IDEVENTO = 'U'"), 1);

    // Spent: it lets no second invoice through.
    d.number = "777009";
    const Result reused = desk_->close(d);
    EXPECT_EQ(reused.objectOf("ERROOUTRO"),
              "A liberação " + QString::number(g.id) + " já foi utilizada.");
}

TEST_F(Releases, ADeletionOutsideTheWindowTakesOnlyAValidGrantForItsOwnInvoice) {
    const QString a = oldInvoice("777101"), b = oldInvoice("777102");
    const qint64 forA = grant(a).id;
    const qint64 expired = grant(b).id;
    server_.exec("UPDATE LIBERACAONF SET DTHRVALIDADE = '2020-01-01' WHERE NRLIBERACAO = " +
                 QString::number(expired));
    const qint64 otherBranch = grant(b, "SUPERVISOR", "super", "0002").id;
    const auto token = [](qint64 id) { return "0#LIBSUP=" + QString::number(id) + "#"; };
    struct Case {
        const char* name;
        QString release;
        QString expected;
    };
    const Case cases[] = {
        {"no grant", "0", "Data de entrada"},
        {"forged id", token(987654), "A liberação 987654 não existe."},
        {"expired", token(expired),
         "A liberação " + QString::number(expired) +
             " expirou; peça nova liberação ao "
             "supervisor."},
        {"grant for another invoice", token(forA),
         "A liberação " + QString::number(forA) +
             " foi concedida para outro lançamento ou "
             "filial."},
        {"grant for another branch", token(otherBranch),
         "A liberação " + QString::number(otherBranch) +
             " foi concedida para outro lançamento "
             "ou filial."},
    };
    for (const Case& c : cases) {
        const Answer refused = remove(b, c.release);
        EXPECT_TRUE(firstObject(refused).startsWith(c.expected))
            << c.name << ": " << firstObject(refused).toStdString();
        EXPECT_EQ(count("NOTAFISCAL", "NRLANCTONF = '" + b + "'"), 1) << c.name;
    }
    EXPECT_EQ(count("AUDITLIBERACAO", "IDEVENTO = 'R' AND NRLANCTONF = '" + b + "'"), 5);

    const qint64 forB = grant(b).id;
    EXPECT_TRUE(firstObject(remove(b, token(forB))).isEmpty());
    EXPECT_EQ(count("NOTAFISCAL", "NRLANCTONF = '" + b + "'"), 0);
    EXPECT_EQ(text("SELECT NRLIBERACAO FROM NOTAEXCLUIDA WHERE NRLANCTONF = '" + b + "'"),
              QString::number(forB));
    EXPECT_FALSE(
        text("SELECT DTHRUTILIZADA FROM LIBERACAONF WHERE NRLIBERACAO = " + QString::number(forB))
            .isEmpty());
}

} // namespace
