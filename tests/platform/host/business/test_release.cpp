/*
 * Tests the supervisor release flow of Confirma_Liberacao and CriaConf_Senha against the suite's
 * shared server, with scripted dialogs answering the password prompt and catching error boxes.
 * Each test queues credentials or a cancel on dialogs, calls the routine, then checks the flag or
 * grant it hands back, the errors shown, and the rows in LIBERACAOESTQ or LIBERACAONF. The server
 * and its database outlive every test, so row counts are compared with a snapshot taken just
 * before the call rather than with fixed totals.
 */
#include "platform/host/business/release.h"
#include "tests/platform/host/business/business_fixture.h"

using namespace host;
using host::test::BusinessTest;

namespace {

// Counts every stock release in the shared table; tests read it before and after a call, so rows
// left by earlier tests do not matter.
const QString kReleases = QStringLiteral("SELECT COUNT(*) FROM LIBERACAOESTQ");

} // namespace

// The branch's period runs from 01/06/2024 to its processing date 11/06/2024, both inside.
TEST_F(BusinessTest, ReleaseIsAskedOnlyOutsideTheBranchPeriod) {
    // 01/06 and 11/06 are the two ends of the period and must ask nothing; 31/05 and 12/06 are one
    // day outside and must each prompt once and record exactly one release.
    struct Case {
        QDate date;
        bool asks;
    } cases[] = {{QDate(2024, 6, 1), false},
                 {QDate(2024, 6, 11), false},
                 {QDate(2024, 5, 31), true},
                 {QDate(2024, 6, 12), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        // Cleared on each pass so the dialog count covers only this date; credentials are queued
        // only for the dates expected to ask.
        dialogs.clear();
        if (c.asks)
            dialogs.answerCredentials("SUPERVISOR", "super");
        const qint64 before = count(kReleases);
        bool boAltLiberacao = false;
        Confirma_Liberacao(netEstoque, netAutoriza, "0001", boAltLiberacao, c.date);
        EXPECT_EQ(boAltLiberacao, c.asks);
        EXPECT_EQ(dialogs.log().size(), c.asks ? 1 : 0);
        EXPECT_EQ(count(kReleases), before + (c.asks ? 1 : 0));
        // Whether or not it asked, the call must leave both connections closed.
        EXPECT_FALSE(netEstoque.Connected());
        EXPECT_FALSE(netAutoriza.Connected());
    }
    // Every release row in the table, not just those written here, must name DEMO as operator and
    // SUPERVISOR as the one who released it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM LIBERACAOESTQ WHERE CDOPERADOR = 'DEMO' AND CDOPERSUPER "
                    "= 'SUPERVISOR'"),
              count(kReleases));
}

TEST_F(BusinessTest, ReleaseAlreadyGrantedAsksNothing) {
    // A flag already true skips the prompt even for a date far outside the period, and stays true.
    bool boAltLiberacao = true;
    Confirma_Liberacao(netEstoque, netAutoriza, "0001", boAltLiberacao, QDate(2023, 1, 1));
    EXPECT_TRUE(dialogs.log().isEmpty());
    EXPECT_TRUE(boAltLiberacao);
}

TEST_F(BusinessTest, RefusedReleaseShowsTheReasonAndStops) {
    struct Case {
        const char* op;
        const char* password;
        QString shown;
    } cases[] = {
        {"SUPERVISOR", "errada", "Operador ou senha inválidos."},
        {"NINGUEM", "super", "Operador ou senha inválidos."},
        {"DEMO", "demo", "O operador DEMO não é supervisor e não pode liberar a operação."},
        {"SUPFIL", "supfil", "O supervisor SUPFIL não tem acesso à filial 0001."},
    };
    // Taken once for all four cases, since none of the refusals may write a release row.
    const qint64 before = count(kReleases);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        dialogs.clear();
        // Bad password, unknown operator, an operator who is not a supervisor, and SUPFIL, a
        // supervisor of 0002 only, each end in EAbort with exactly one error message.
        dialogs.answerCredentials(c.op, c.password);
        bool boAltLiberacao = false;
        EXPECT_THROW(
            Confirma_Liberacao(netEstoque, netAutoriza, "0001", boAltLiberacao, QDate(2024, 5, 2)),
            EAbort);
        EXPECT_FALSE(boAltLiberacao);
        EXPECT_EQ(dialogs.shown("error"), QStringList{c.shown});
    }
    EXPECT_EQ(count(kReleases), before);
}

TEST_F(BusinessTest, CancelledReleaseStopsSilently) {
    // Cancelling the prompt aborts as well, but shows no error.
    dialogs.cancelCredentials();
    bool boAltLiberacao = false;
    EXPECT_THROW(
        Confirma_Liberacao(netEstoque, netAutoriza, "0001", boAltLiberacao, QDate(2024, 7, 1)),
        EAbort);
    EXPECT_TRUE(dialogs.shown("error").isEmpty());
    EXPECT_FALSE(boAltLiberacao);
}

// The confirmation of one invoice is a grant the server records for it, for this operator.
TEST_F(BusinessTest, PasswordConfirmationOfAnInvoiceIsAGrantForIt) {
    // SUPFIL supervises only branch 0002, so this confirmation succeeds and the one for 0001 below
    // is refused.
    dialogs.answerCredentials("SUPFIL", "supfil");
    qint64 grant = 0;
    EXPECT_TRUE(CriaConf_Senha("0002", "0000000042", &grant));
    ASSERT_GT(grant, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIBERACAONF WHERE NRLIBERACAO = %1 AND "
                                   "CDFILIAL = '0002' AND NRLANCTONF = '0000000042' AND "
                                   "CDOPERADOR = 'DEMO' AND CDOPERSUPER = 'SUPFIL'")
                        .arg(grant)),
              1);

    // Preset to -1 so the check for 0 proves a refusal overwrites the out value.
    grant = -1;
    dialogs.answerCredentials("SUPFIL", "supfil");
    EXPECT_FALSE(CriaConf_Senha("0001", "0000000042", &grant));
    EXPECT_EQ(dialogs.shown("error"),
              QStringList{"O supervisor SUPFIL não tem acesso à filial 0001."});
    EXPECT_EQ(grant, 0);

    dialogs.cancelCredentials();
    // The grant pointer may be left out; a cancelled prompt makes the call return false.
    EXPECT_FALSE(CriaConf_Senha("0002", "0000000042"));
    EXPECT_EQ(dialogs.shown("error").size(), 1);
}

// Named an invoice, the stock release is a grant for it too; a refusal stops as before.
TEST_F(BusinessTest, StockReleaseOfANamedInvoiceIsAGrantForIt) {
    // Naming an invoice moves the release into LIBERACAONF under the returned number; the stock
    // release count must not change.
    const qint64 before = count(kReleases);
    dialogs.answerCredentials("SUPERVISOR", "super");
    bool boAltLiberacao = false;
    qint64 grant = 0;
    Confirma_Liberacao(netEstoque, netAutoriza, "0001", boAltLiberacao, QDate(2024, 5, 2),
                       "NOVOCODIGO", &grant);
    EXPECT_TRUE(boAltLiberacao);
    ASSERT_GT(grant, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM LIBERACAONF WHERE NRLIBERACAO = %1 AND "
                                   "NRLANCTONF = 'NOVOCODIGO'")
                        .arg(grant)),
              1);
    EXPECT_EQ(count(kReleases), before);

    dialogs.clear();
    // A wrong password still aborts with the usual message and leaves netAutoriza closed, even
    // with an invoice named.
    dialogs.answerCredentials("SUPERVISOR", "errada");
    boAltLiberacao = false;
    EXPECT_THROW(Confirma_Liberacao(netEstoque, netAutoriza, "0001", boAltLiberacao,
                                    QDate(2024, 5, 2), "0000000042", &grant),
                 EAbort);
    EXPECT_EQ(dialogs.shown("error"), QStringList{"Operador ou senha inválidos."});
    EXPECT_FALSE(boAltLiberacao);
    EXPECT_FALSE(netAutoriza.Connected());
}
