/*
 * Tests invoice deletion in two layers: the pure recomputation of a product's average cost without
 * a deleted invoice's movements, and the DeletaNotaFiscal call made against a running server. The
 * server tests derive from ClosingServer: each closes one or more drafts, sometimes tampers with
 * the database through raw SQL, and then calls the deletion. The dump() snapshot of every affected
 * table is the main oracle. It is taken before a close or before a refused deletion and compared
 * afterwards, so a success must restore the tables and a refusal must change none of them. Audit
 * rows, stock movements and the NOTAEXCLUIDA record are counted separately, because those are
 * expected to grow.
 */
#include "appserver/nf_complemento/deletion/deletion_stock.h"
#include "messages/catalog.h"
#include "tests/support/server/closing_calls.h"
#include "tests/support/server/nf_calls.h"

#include <QSqlError>
#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;
using nfe::appserver::nf::closing::AverageCost;
using nfe::appserver::nf::deletion::Movement;
using nfe::appserver::nf::deletion::withoutDropped;

namespace {

// ---- the average cost without a deleted invoice's movements

TEST(DeletionCost, TheAverageIsWhatItWouldBeHadTheInvoiceNeverBeenClosed) {
    // One table row: the current average, the product's movement history in order, and the average
    // expected once the flagged movements are taken out.
    struct Case {
        const char* name;
        AverageCost now;
        QList<Movement> history;
        AverageCost expected;
    };
    // Each expectation is the current quantity and total value less those of the flagged
    // movements. For "earlier entry", the current stock is 20 units worth 130; dropping 10 units
    // worth 50 leaves 10 worth 80, which is 8 each. For "reversed and re-entered", the flagged
    // movements net to 5 units worth 40, so 15 units worth 110 becomes 10 worth 70, which is 7.
    const Case cases[] = {
        // 10 at 5 then 10 at 8: without the first, 10 at 8.
        {"earlier entry", {20, 6.5}, {{10, 50, true}, {10, 80, false}}, {10, 8}},
        // 10 at 5 then 10 at 8: without the last, the first's 5.
        {"last entry", {20, 6.5}, {{10, 50, false}, {10, 80, true}}, {10, 5}},
        // Stock on hand of 10 at 4 (no movement), then 10 at 6 and 20 at 9: without the middle
        // one, (40 + 180) / 30.
        {"middle entry over opening stock",
         {40, (40 + 60 + 180) / 40.0},
         {{10, 60, true}, {20, 180, false}},
         {30, 220 / 30.0}},
        // An altered invoice: its first entry reversed and entered again, then another's entry.
        {"reversed and re-entered",
         {15, (40 + 70) / 15.0},
         {{10, 50, true}, {-10, -50, true}, {5, 40, true}, {10, 70, false}},
         {10, 7}},
        // Nothing of the invoice in the history: the average stands.
        {"not in the history", {10, 3}, {{10, 30, false}}, {10, 3}},
    };
    for (const Case& c : cases) {
        // Both quantity and unit cost are compared within 1e-9 because the unit cost comes from a
        // division, as in 220 / 30.
        const AverageCost got = withoutDropped(c.now, c.history);
        EXPECT_NEAR(got.quantity, c.expected.quantity, 1e-9) << c.name;
        EXPECT_NEAR(got.unitCost, c.expected.unitCost, 1e-9) << c.name;
    }
}

// ---- DeletaNotaFiscal on a server

class Deletion : public ClosingServer {
public:
    // The release argument defaults to "0", which is no release; "#LIB00200_3#" is passed to
    // release the negative-stock record. A caller passes its own request id only to replay a call.
    Answer remove(const QString& launch, const QString& release = "0",
                  const QString& id = nextRequestId()) {
        return desk_->call("DeletaNotaFiscal", deletionArgs(launch, release), id);
    }
    // Turns the answer's packet into "code" or "code:detail" strings, where column 0 is the code
    // and column 1 the optional detail. A failed answer yields an empty list just as a clean
    // deletion does, so tests that must tell the two apart also check failed() or the message.
    static QStringList codesOf(const Answer& a) {
        QStringList out;
        if (!a.failed())
            for (const data::PacketRow& r : a.result.toPacket().rows)
                out << r.values[0].toString() + (r.values[1].toString().isEmpty()
                                                     ? QString()
                                                     : ":" + r.values[1].toString());
        return out;
    }
    QString closed(const Draft& d) {
        // The EXPECT lets a failed close surface its codes, while the test keeps going with
        // whatever launch was returned.
        const Result r = desk_->close(d);
        EXPECT_FALSE(r.failed()) << r.codes.join(",").toStdString();
        return r.launch;
    }
    // Every row of the tables an invoice and its stock and payables live in, as text.
    QString dump() {
        QStringList out;
        // Stock balances that round to zero are filtered out, so a balance driven back to zero by
        // the reversal compares equal to a row that never existed. CUSTOMEDIO and NOTAFISCAL are
        // read through chosen columns only.
        for (const char* sql :
             {"SELECT CDFILIAL, NRLANCTONF, NRNOTAFISC FROM NOTAFISCAL",
              "SELECT * FROM ITEMPRODUTO", "SELECT * FROM ITEMPROIMPOS", "SELECT * FROM IMPOSNFTOT",
              "SELECT * FROM ITEMENCARGO", "SELECT * FROM CONTAPAGAR", "SELECT * FROM DADOSADIC",
              "SELECT * FROM ITEMNOTAFISC", "SELECT * FROM NFRELACAF", "SELECT * FROM TITULOPAGAR",
              "SELECT CDFILIAL, CDPRODUTO, CDALMOXARIFE, CDLOCALESTOQ, NRLOTEESTQ, QTSALDO FROM "
              "SALDOESTOQUE WHERE ABS(QTSALDO) > 0.000001",
              "SELECT CDFILIAL, CDPRODUTO, QTESTOQUE, VRCUSTOMEDIO FROM CUSTOMEDIO"}) {
            // A fresh named connection is opened for each query, so the snapshot reads what the
            // server has committed.
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "dump");
            {
                QSqlQuery q(db);
                // Ordering by the first three columns makes two dumps of the same data compare
                // equal as text.
                EXPECT_TRUE(q.exec(QString::fromLatin1(sql) + " ORDER BY 1, 2, 3"))
                    << sql << q.lastError().text().toStdString();
                while (q.next()) {
                    QStringList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i).toString();
                    // Each row is prefixed with the table name, taken as the first word after "
                    // FROM ", so a difference points at its table.
                    out << QString::fromLatin1(sql).section(" FROM ", 1).section(' ', 0, 0) + ": " +
                               row.join('|');
                }
            }
            // The handle is cleared, and the inner scope has already destroyed the query, so that
            // removeDatabase finds the connection unused.
            db = {};
            QSqlDatabase::removeDatabase("dump");
        }
        return out.join('\n');
    }
};

TEST_F(Deletion, DeletingAClosedInvoiceLeavesEveryTableAsBeforeItWasClosed) {
    const QString before = dump();
    // Movements are counted apart from the dump because deletion adds to them rather than
    // restoring them.
    const qint64 movements = count("MOVESTOQUE");
    const QString launch = closed(draft());
    // This guards the comparison below: if closing left the tables unchanged, the final equality
    // would prove nothing.
    ASSERT_NE(dump(), before);

    const Answer a = remove(launch);
    EXPECT_TRUE(codesOf(a).isEmpty())
        << codesOf(a).join(",").toStdString() << a.message.toStdString();
    EXPECT_EQ(dump().toStdString(), before.toStdString());
    // The movements stay, each entry with its reversal; the deletion is on record with its totals.
    EXPECT_EQ(count("MOVESTOQUE"), movements + 4);
    EXPECT_EQ(count("MOVESTOQUE", "NRLANCTONF = '" + launch + "' AND IDTIPOMOV = 'R'"), 2);
    EXPECT_DOUBLE_EQ(
        number("SELECT VRNOTAFISC FROM NOTAEXCLUIDA WHERE NRLANCTONF = '" + launch + "'"), 115.0);
    EXPECT_EQ(text("SELECT CDOPERADOR FROM NOTAEXCLUIDA WHERE NRLANCTONF = '" + launch + "'"),
              "DEMO");
    EXPECT_EQ(text("SELECT QTITENS FROM NOTAEXCLUIDA WHERE NRLANCTONF = '" + launch + "'"), "2");

    // The number stays taken.
    EXPECT_EQ(desk_->close(draft()).launch, nth(2));
}

TEST_F(Deletion, LaterEntriesOfTheSameProductAreValuedAgainWithoutTheDeletedOne) {
    // Each cost is the net value (IPI added and credited again) less the credited ICMS 18%, PIS
    // 1% and COFINS 1%.
    Draft first = draft(); // T001: 50,00 + 5,00 of freight - 9,00 - 0,50 - 0,50 = 45,00
    const QString launch = closed(first);
    Draft second = draft();
    second.number = "777002";
    second.freight = 0;
    second.items = {{"T001", 10, 8.0}}; // 80,00 - 14,40 - 0,80 - 0,80 = 64,00
    closed(second);
    Draft third = draft();
    third.number = "777003";
    third.freight = 0;
    third.items = {{"T001", 5, 10.0}}; // 50,00 - 9,00 - 0,50 - 0,50 = 40,00
    closed(third);
    // Before the deletion, 25 units are worth 45 + 64 + 40 = 149.
    EXPECT_NEAR(averageCost("T001"), (45 + 64 + 40) / 25.0, 1e-9);

    ASSERT_TRUE(codesOf(remove(launch)).isEmpty());
    // After the deletion, the later two entries are revalued alone: 15 units worth 104.
    EXPECT_DOUBLE_EQ(balance("T001"), 15);
    EXPECT_NEAR(averageCost("T001"), (64 + 40) / 15.0, 1e-9);
    EXPECT_DOUBLE_EQ(number("SELECT QTESTOQUE FROM CUSTOMEDIO WHERE CDFILIAL = '0001' AND "
                            "CDPRODUTO = 'T001'"),
                     15);
    // T002 came only with the deleted invoice: no stock and no cost left.
    EXPECT_DOUBLE_EQ(balance("T002"), 0);
    // Having no CUSTOMEDIO row at all, rather than a row with zero stock, is what the test
    // requires.
    EXPECT_EQ(count("CUSTOMEDIO", "CDPRODUTO = 'T002'"), 0);
}

TEST_F(Deletion, EachObstacleAnswersItsRecordAndDeletesNothing) {
    struct Case {
        const char* name;
        std::function<void(const QString& launch)> setUp;
        // The expected value is the comma-joined code list, with every %1 replaced by the launch
        // before comparing.
        QString expected; // %1: the launch
    };
    // Builds a setUp that fills the launch into every %1 of the statement before running it.
    const auto sql = [this](const QString& text) {
        return [this, text](const QString& launch) { server_.exec(text.arg(launch)); };
    };
    const QDateTime today(fixture::today(), QTime(0, 0));
    // Every case expects the deletion to be answered with a code record, without erroring, and to
    // leave the tables, NOTAEXCLUIDA and stock untouched while logging exactly one refusal audit.
    const Case cases[] = {
        {"service occurrence",
         sql("INSERT INTO MOVOCORR (NROCORRMOV, CDFILIAL, NRLANCTONF) VALUES ('%1', '0001', "
             "'%1')"),
         "OCORR_ERRO:Nota fiscal não pode ser excluída! Existe ocorrência de atendimento (%1) "
         "para esta nota."},
        {"settled title",
         sql("UPDATE TITULOPAGAR SET IDSITUACAO = 'B' WHERE NRLANCTONF = '%1' AND NRSEQVENPAG = "
             "'02'"),
         "OCORR_ERRO:Nota fiscal não pode ser excluída: a(s) parcela(s) 02 já foi(ram) "
         "baixada(s)."},
        {"replicated from another branch",
         sql("UPDATE NOTAFISCAL SET IDDOCREPLIC = '00020000000007' WHERE NRLANCTONF = '%1'"),
         "OCORR_ERRO:Nota fiscal replicada da filial 0002: exclua-a na origem."},
        {"implantation done",
         [&](const QString&) {
             // The implantation row is removed at the end of each iteration, so it does not block
             // the cases that follow.
             bound("INSERT INTO IMPLANTESTQ (CDFILIAL, DTIMPLANT) VALUES ('0001', ?)", {today});
         },
         "LIB00200_2"},
        {"negative stock",
         sql("UPDATE SALDOESTOQUE SET QTSALDO = 4 WHERE CDFILIAL = '0001' AND CDPRODUTO = "
             "'T001'"),
         "LIB00200_3:T001"},
        {"closed period without a release",
         [&](const QString& launch) {
             bound("UPDATE NOTAFISCAL SET DTENTRSAID = ? WHERE NRLANCTONF = ?",
                   {QDateTime(QDate(2020, 1, 10), QTime(0, 0)), launch});
         },
         "OCORR_ERRO:Data de entrada 10/01/2020 fora do período permitido para a filial 0001: a "
         "operação exige liberação do supervisor."},
    };
    int n = 0;
    for (const Case& c : cases) {
        Draft d = draft();
        // Each case closes its own invoice under a distinct number (778001, 778002, …), so earlier
        // tampering cannot leak into later cases.
        d.number = QString::number(778000 + ++n);
        const QString launch = closed(d);
        c.setUp(launch);
        const qint64 refusals = count("AUDITLIBERACAO", "IDEVENTO = 'R'");
        const QString before = dump();
        const Answer a = remove(launch);
        EXPECT_EQ(codesOf(a).join(",").toStdString(),
                  QString(c.expected).replace("%1", launch).toStdString())
            << c.name;
        EXPECT_EQ(dump().toStdString(), before.toStdString()) << c.name;
        EXPECT_EQ(count("NOTAEXCLUIDA", "NRLANCTONF = '" + launch + "'"), 0) << c.name;
        // A refusal by record is audited with IDEVENTO 'R', unlike the outright refusals of the
        // next test.
        EXPECT_EQ(count("AUDITLIBERACAO", "IDEVENTO = 'R'"), refusals + 1) << c.name;
        server_.exec("DELETE FROM IMPLANTESTQ");
    }
}

// What is refused outright, as an error and not a record: the call names an invoice the clerk may
// not delete, or a stock date the screen could not have sent. Nothing changes, not even an audit.
TEST_F(Deletion, RefusedOutrightChangingNothing) {
    const QString launch = closed(draft());
    const QDateTime today(fixture::today(), QTime(0, 0));
    struct Case {
        const char* name;
        std::function<QList<Arg>()> args;
        QString message; // its start
    };
    const Case cases[] = {
        {"a branch the operator does not work at",
         [&] {
             server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = "
                          "'0001'");
             return deletionArgs(launch);
         },
         "O operador DEMO não tem acesso à filial 0001."},
        {"a launch never stored", [&] { return deletionArgs("0000999999"); },
         "Lançamento 0000999999 não encontrado na filial 0001."},
        {"the new-record mark", [&] { return deletionArgs("NOVOCODIGO"); },
         "Lançamento não informado"},
        {"a stock date after the entry date",
         [&] {
             QList<Arg> args = deletionArgs(launch);
             // Argument 5 is the stock date. Moving it one day past the entry date, or three days
             // back, takes it out of the accepted window.
             args[5].value = Value(today.addDays(1));
             return args;
         },
         "Data de estoque"},
        {"a stock date before the entry and processing days",
         [&] {
             QList<Arg> args = deletionArgs(launch);
             args[5].value = Value(today.addDays(-3));
             return args;
         },
         "Data de estoque"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = dump();
        const qint64 audits = count("AUDITLIBERACAO"), movements = count("MOVESTOQUE");
        const Answer a = desk_->call("DeletaNotaFiscal", c.args());
        // These refusals come back as ErrorCode::Refused with a message, not as a packet of codes.
        EXPECT_EQ(int(a.error), int(ErrorCode::Refused)) << a.message.toStdString();
        EXPECT_TRUE(a.message.startsWith(c.message)) << a.message.toStdString();
        EXPECT_EQ(dump().toStdString(), before.toStdString());
        EXPECT_EQ(count("AUDITLIBERACAO"), audits);
        EXPECT_EQ(count("MOVESTOQUE"), movements);
        EXPECT_EQ(count("NOTAEXCLUIDA"), 0);
        server_.exec("INSERT INTO OPERFILIAL (CDOPERADOR, CDFILIAL) SELECT 'DEMO', '0001' WHERE "
                     "NOT EXISTS (SELECT 1 FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND "
                     "CDFILIAL = '0001')");
    }
    // The invoice itself could be deleted all along.
    EXPECT_TRUE(codesOf(remove(launch)).isEmpty());
}

// Two conditions must both hold for the deletion to go through: the branch parameter IDPERMESTNEG
// set to 'S', and the record code in the release list. The first call shows that the release alone
// is ignored.
TEST_F(Deletion, NegativeStockPassesOnlyWhenTheBranchAllowsItAndTheClerkReleasesIt) {
    const QString launch = closed(draft());
    server_.exec("UPDATE SALDOESTOQUE SET QTSALDO = 4 WHERE CDFILIAL = '0001' AND CDPRODUTO = "
                 "'T001'");
    // Not allowed at the branch: the release list changes nothing.
    EXPECT_EQ(codesOf(remove(launch, "#LIB00200_3#")), QStringList{"LIB00200_3:T001"});
    server_.exec("UPDATE PARAMDFE SET IDPERMESTNEG = 'S' WHERE CDFILIAL = '0001'");
    // Allowed, but the clerk has not chosen to go on yet.
    EXPECT_EQ(codesOf(remove(launch)), QStringList{"LIB00200_3:T001"});
    const Answer a = remove(launch, "#LIB00200_3#");
    EXPECT_TRUE(codesOf(a).isEmpty()) << a.message.toStdString();
    // The invoice held 10 units of T001, so the tampered balance of 4 ends at -6.
    EXPECT_DOUBLE_EQ(balance("T001"), -6);
    EXPECT_EQ(count("NOTAFISCAL", "NRLANCTONF = '" + launch + "'"), 0);
}

TEST_F(Deletion, RetriedWithTheSameRequestIdDeletesOnceAndThenRefusesClearly) {
    const QString launch = closed(draft());
    const QString id = nextRequestId();
    // The same request id is sent twice. The second call must receive the first call's answer, not
    // perform a second deletion and not be refused.
    const Answer first = remove(launch, "0", id);
    const Answer retry = remove(launch, "0", id);
    EXPECT_TRUE(codesOf(first).isEmpty());
    EXPECT_TRUE(codesOf(retry).isEmpty()) << retry.message.toStdString();
    EXPECT_EQ(count("NOTAEXCLUIDA", "NRLANCTONF = '" + launch + "'"), 1);
    EXPECT_EQ(count("MOVESTOQUE", "NRLANCTONF = '" + launch + "' AND IDTIPOMOV = 'R'"), 2);
    // A single set of reversals brings T001 back to zero; a double deletion would leave -10.
    EXPECT_DOUBLE_EQ(balance("T001"), 0);

    const qint64 movements = count("MOVESTOQUE");
    // With a new request id the call is a fresh request, and it is refused with who deleted the
    // invoice and when.
    const Answer again = remove(launch);
    ASSERT_TRUE(again.failed());
    EXPECT_TRUE(again.message.startsWith("O lançamento " + launch +
                                         " da filial 0001 já foi "
                                         "excluído por DEMO em"))
        << again.message.toStdString();
    EXPECT_EQ(count("MOVESTOQUE"), movements);
}

TEST_F(Deletion, AnInvoiceAnotherClerkIsEditingIsRefused) {
    const QString launch = closed(draft());
    // A separate desk has its own session, so its lock counts as another clerk's.
    Desk other(server_.port());
    ASSERT_FALSE(other.call("BloqueiaLancto", fixture::nfArgs("BloqueiaLancto", {kBranch, launch}))
                     .failed());
    const Answer a = remove(launch);
    ASSERT_TRUE(a.failed());
    EXPECT_EQ(a.message, messages::entryText("Lanc_Bloq"));
    EXPECT_EQ(count("NOTAFISCAL", "NRLANCTONF = '" + launch + "'"), 1);
    // Once the other clerk lets go, the invoice goes.
    other.call("LiberaLancto", fixture::nfArgs("LiberaLancto", {kBranch, launch}));
    EXPECT_TRUE(codesOf(remove(launch)).isEmpty());
}

// GetMovOcorr and BaseCalcMensal must reflect rows inserted straight into MOVOCORR and BASECALCNF,
// which shows they query the tables on each call.
TEST_F(Deletion, OccurrencesAndMonthlyBasisAreAnsweredFromTheDatabase) {
    const QString launch = closed(draft());
    const auto occurrences = [&] {
        return fixture::packetColumn(
            desk_->call("GetMovOcorr", fixture::nfArgs("GetMovOcorr", {kBranch, launch})),
            "NROCORRMOV");
    };
    const auto inBasis = [&] {
        return desk_->call("BaseCalcMensal", fixture::nfArgs("BaseCalcMensal", {kBranch, launch}))
            .result.toBool();
    };
    EXPECT_TRUE(occurrences().isEmpty());
    EXPECT_FALSE(inBasis());
    server_.exec("INSERT INTO MOVOCORR (NROCORRMOV, CDFILIAL, NRLANCTONF) VALUES ('0000000009', "
                 "'0001', '" +
                 launch + "')");
    server_.exec("INSERT INTO BASECALCNF (CDFILIAL, NRANO, NRMES, CDFILIALNF, NRLANCTONF) VALUES "
                 "('0001', 2026, 1, '0001', '" +
                 launch + "')");
    EXPECT_EQ(occurrences(), QStringList{"0000000009"});
    EXPECT_TRUE(inBasis());
}

} // namespace
