/*
 * Checks when an invoice date needs a supervisor's release, and how the server grants and spends
 * such releases. The first test feeds needsRelease a table of dates against hand-built windows.
 * The fixture tests run against a closing server whose processing day is today, with thirty open
 * days back. grant() asks for a release the way the host's dialog does, oldInvoice() closes an
 * invoice and then backdates it 45 days, and remove() deletes an invoice with a #LIBSUP=<id>#
 * token. The tests then count LIBERACAONF and AUDITLIBERACAO rows to show which attempts were
 * refused, which were audited and which spent a grant.
 */
#include "appserver/common/release_grants.h"
#include "tests/support/server/closing_calls.h"
#include "tests/support/server/nf_calls.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;

namespace {

const QString kAutoriza = QStringLiteral("Est.rdmAutoriza");

// With five days either side of p, p-5 and p+5 pass while p-6 and p+6 need a release. The branch
// window's two days are looked at first, so p-3 needs a release even though the general five days
// would allow it.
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
    // never keeps every flag at its default, so only the closed-period date, in the month before
    // p, asks for a release; a date 40 days ahead and an earlier day of p's own month do not.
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

// Adds helpers on top of the closing server to request a grant, to delete an invoice with a
// release token and to read the refusal text of a deletion.
class Releases : public ClosingServer {
public:
    void SetUp() override {
        ClosingServer::SetUp();
        // Today is the processing day and thirty days back are open at the branch; earlier
        // dates need a supervisor.
        server_.exec("UPDATE DATAPROCFILI SET DTPROCESSA = '" +
                     fixture::today().toString(Qt::ISODate) + "'");
        // The cases depend on this 30: closings at 40 days back and deletions at 45 days back fall
        // outside it and must be refused unless a grant is presented.
        server_.exec("UPDATE PARAMDFE SET IDLANCDTMEN = 'S', NRDIASENTR = 30, IDLANCDTMENFIL = "
                     "'N', IDLANCDTMAIFIL = 'N', IDLANCDTMAI = 'N'");
    }
    // id is positive when the grant was given and 0 when it was refused; on a refusal, message
    // holds the server's text.
    struct Granted {
        qint64 id = 0;
        QString message;
    };
    // ConcedeLiberacao as the host's release dialog sends it.
    Granted grant(const QString& launch, const QString& supervisor = "SUPERVISOR",
                  const QString& password = "super", const QString& branch = kBranch) {
        // Builds a string argument; byRef marks the one the server writes back, which here is the
        // trailing empty message slot.
        const auto s = [](const QString& x, bool byRef = false) {
            return Arg{ArgKind::String, byRef, x};
        };
        // A refused supervisor comes back as id 0 with a message, not as a failed answer, so the
        // EXPECT below only catches a call that broke.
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
        // Only one by-reference argument is sent, so the last ref value is the server's message,
        // and it is empty on success.
        for (const auto& r : a.refs)
            g.message = r.value.toString();
        return g;
    }
    Answer remove(const QString& launch, const QString& release) {
        return desk_->call("DeletaNotaFiscal", deletionArgs(launch, release));
    }
    // Returns the second column of the first row: the refusal text, or an empty string when no row
    // came back, which the tests read as the deletion going through. A failed call is prefixed
    // with <refused> so that it neither matches an expected text nor passes an isEmpty check.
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
        // The invoice is closed at today's date, which needs no grant, and only then backdated in
        // the table; closing it at the old date would itself be refused.
        const QString launch = desk_->close(d).launch;
        server_.exec("UPDATE NOTAFISCAL SET DTENTRSAID = '" +
                     fixture::today().addDays(-45).toString(Qt::ISODate) +
                     "' WHERE NRLANCTONF = '" + launch + "'");
        return launch;
    }
};

// A refusal writes an 'R' audit row but no LIBERACAONF row, so one grant and two refusals leave
// one grant, one 'C' event and two 'R' events. CDOPERADOR keeps the logged-in clerk DEMO, not the
// supervisor who signed.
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

// The server refuses a closing 40 days back on its own, stores no invoice and audits the refusal
// under FechaNotaFiscal.
TEST_F(Releases, AClosingOutsideTheWindowNeedsAGrantEvenWhenTheClientSkipsTheDialog) {
    Draft d = draft();
    d.entry = fixture::today().addDays(-40);
    const qint64 invoices = count("NOTAFISCAL");
    const Result refused = desk_->close(d);
    EXPECT_EQ(refused.codes, (QStringList{"ERROOUTRO", "OCORR_ERRO"}));
    EXPECT_TRUE(refused.objectOf("ERROOUTRO").contains("exige liberação do supervisor"));
    EXPECT_EQ(count("NOTAFISCAL"), invoices);
    EXPECT_EQ(count("AUDITLIBERACAO", "IDEVENTO = 'R' AND NMOPERACAO = 'FechaNotaFiscal'"), 1);

    // NOVOCODIGO is the launch of an invoice not yet stored; the grant's token travels in the
    // draft's release field.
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

// Every refusal below leaves invoice b in place and writes one 'R' audit row against b. That makes
// six rows, including the case with no grant and the grant issued for invoice a.
TEST_F(Releases, ADeletionOutsideTheWindowTakesOnlyAValidGrantForItsOwnInvoice) {
    const QString a = oldInvoice("777101"), b = oldInvoice("777102");
    const qint64 forA = grant(a).id;
    const qint64 expired = grant(b).id;
    server_.exec("UPDATE LIBERACAONF SET DTHRVALIDADE = '2020-01-01' WHERE NRLIBERACAO = " +
                 QString::number(expired));
    const qint64 otherBranch = grant(b, "SUPERVISOR", "super", "0002").id;
    // A grant for this invoice, made to another clerk.
    const qint64 otherOperator = grant(b).id;
    server_.exec("UPDATE LIBERACAONF SET CDOPERADOR = 'OUTRO' WHERE NRLIBERACAO = " +
                 QString::number(otherOperator));
    // Deletion tokens carry a leading 0 before #LIBSUP=. A bare "0" sends no grant and meets the
    // date refusal itself.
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
        {"grant of another operator", token(otherOperator),
         "A liberação " + QString::number(otherOperator) + " foi concedida a outro operador."},
    };
    for (const Case& c : cases) {
        const Answer refused = remove(b, c.release);
        EXPECT_TRUE(firstObject(refused).startsWith(c.expected))
            << c.name << ": " << firstObject(refused).toStdString();
        EXPECT_EQ(count("NOTAFISCAL", "NRLANCTONF = '" + b + "'"), 1) << c.name;
    }
    EXPECT_EQ(count("AUDITLIBERACAO", "IDEVENTO = 'R' AND NRLANCTONF = '" + b + "'"), 6);
    // A refused attempt does not spend even a real grant: the other operator's grant keeps an
    // empty DTHRUTILIZADA.
    EXPECT_TRUE(text("SELECT DTHRUTILIZADA FROM LIBERACAONF WHERE NRLIBERACAO = " +
                     QString::number(otherOperator))
                    .isEmpty());

    // A fresh grant for b passes every check. The deletion answers no message, removes the
    // invoice, records the grant number in NOTAEXCLUIDA and stamps the grant as used.
    const qint64 forB = grant(b).id;
    EXPECT_TRUE(firstObject(remove(b, token(forB))).isEmpty());
    EXPECT_EQ(count("NOTAFISCAL", "NRLANCTONF = '" + b + "'"), 0);
    EXPECT_EQ(text("SELECT NRLIBERACAO FROM NOTAEXCLUIDA WHERE NRLANCTONF = '" + b + "'"),
              QString::number(forB));
    EXPECT_FALSE(
        text("SELECT DTHRUTILIZADA FROM LIBERACAONF WHERE NRLIBERACAO = " + QString::number(forB))
            .isEmpty());
}

// A grant is spent only by the deletion it lets through: when something else refuses the
// deletion the grant stays valid, and lets the deletion through once that obstacle is gone.
TEST_F(Releases, AValidGrantIsNotSpentWhenAnotherObstacleRefusesTheDeletion) {
    // setUp creates the obstacle for a launch, and code is the value expected in the first column
    // of the refusal row.
    struct Case {
        const char* name;
        std::function<void(const QString& launch)> setUp;
        QString cleanUp; // %1: the launch
        QString code;    // the record that refuses
    };
    // Turns an SQL template into a setUp closure; text is captured by value because the closure
    // outlives this call.
    const auto sql = [this](const QString& text) {
        return [this, text](const QString& launch) {
            server_.exec(QString(text).replace("%1", launch));
        };
    };
    // This is the day oldInvoice moves each invoice to, so the implantation and item-audit rows
    // fall on the invoice's entry day.
    const QDateTime entryDay(fixture::today().addDays(-45), QTime(0, 0));
    const Case cases[] = {
        {"service occurrence",
         sql("INSERT INTO MOVOCORR (NROCORRMOV, CDFILIAL, NRLANCTONF) VALUES ('%1', '0001', "
             "'%1')"),
         "DELETE FROM MOVOCORR WHERE NRLANCTONF = '%1'", "OCORR_ERRO"},
        {"settled title",
         sql("UPDATE TITULOPAGAR SET IDSITUACAO = 'B' WHERE NRLANCTONF = '%1' AND NRSEQVENPAG = "
             "'01'"),
         "UPDATE TITULOPAGAR SET IDSITUACAO = 'A' WHERE NRLANCTONF = '%1'", "OCORR_ERRO"},
        {"implantation of the entry day",
         [&](const QString&) {
             bound("INSERT INTO IMPLANTESTQ (CDFILIAL, DTIMPLANT) VALUES ('0001', ?)", {entryDay});
         },
         "DELETE FROM IMPLANTESTQ", "LIB00200_2"},
        {"negative stock",
         sql("UPDATE SALDOESTOQUE SET QTSALDO = 4 WHERE CDFILIAL = '0001' AND CDPRODUTO = "
             "'T001'"),
         "UPDATE SALDOESTOQUE SET QTSALDO = 10 WHERE CDFILIAL = '0001' AND CDPRODUTO = 'T001'",
         "LIB00200_3"},
        {"audited item",
         [&](const QString& launch) {
             bound("INSERT INTO AUDITITEMNF (CDFILIAL, NRLANCTONF, NRSEQITPROD, NRAUDITORIA, "
                   "DTAUDITORIA) VALUES ('0001', ?, '0001', '0000000001', ?)",
                   {launch, entryDay});
         },
         "DELETE FROM AUDITITEMNF WHERE NRLANCTONF = '%1'", "Nao_Excl"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ++n gives each of the five cases its own number, from 777201 to 777205.
        const QString launch = oldInvoice(QString::number(777200 + ++n));
        const qint64 id = grant(launch).id;
        const QString release = "0#LIBSUP=" + QString::number(id) + "#";
        const QString spent =
            "SELECT DTHRUTILIZADA FROM LIBERACAONF WHERE NRLIBERACAO = " + QString::number(id);
        c.setUp(launch);
        const Answer refused = remove(launch, release);
        // An obstacle is reported as a row in the answer, not as a failed call. The ASSERTs stop
        // the test before an empty packet is read.
        ASSERT_FALSE(refused.failed()) << refused.message.toStdString();
        ASSERT_FALSE(refused.result.toPacket().rows.isEmpty());
        EXPECT_EQ(refused.result.toPacket().rows.first().values[0].toString(), c.code);
        EXPECT_TRUE(text(spent).isEmpty());
        EXPECT_EQ(
            count("AUDITLIBERACAO", "IDEVENTO = 'U' AND NRLIBERACAO = " + QString::number(id)), 0);

        // Once the obstacle is removed, the very same token lets the deletion through, and only
        // then is the grant spent.
        server_.exec(QString(c.cleanUp).replace("%1", launch));
        EXPECT_TRUE(firstObject(remove(launch, release)).isEmpty());
        EXPECT_EQ(count("NOTAFISCAL", "NRLANCTONF = '" + launch + "'"), 0);
        EXPECT_FALSE(text(spent).isEmpty());
    }
}

} // namespace
