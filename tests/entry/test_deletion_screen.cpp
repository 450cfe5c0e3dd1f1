// Deleting an invoice from the entry screen against the in-process server: the invoice closed
// beforehand leaves with its stock and payables and its list row; refusals are shown and change
// nothing; the manifestation question and the negative-stock offer decide what is sent; and a
// supervisor's release made on screen is one the server accepts.

#include "package/module_vars.h"
#include "platform/host/dbctrls/db_grid.h"
#include "tests/entry/stored_invoice_fixture.h"

#include <QRegularExpression>
#include <QTabWidget>
#include <QToolButton>

namespace entry::test {
namespace {

class DeletionScreen : public StoredInvoiceTest {
protected:
    void SetUp() override {
        StoredInvoiceTest::SetUp();
        // A product of the test's own, without stock or cost, so every figure is the test's.
        addProductT001();
    }

    static QString text(const QString& sql) { return nfe::fixture::queryText(server(), sql); }
    static QString where(const QString& launch) {
        return " WHERE CDFILIAL = '0001' AND NRLANCTONF = '" + launch + "'";
    }
    static double balance() {
        return text("SELECT COALESCE(SUM(QTSALDO), 0) FROM SALDOESTOQUE WHERE CDFILIAL = '0001' "
                    "AND CDPRODUTO = 'T001'")
            .toDouble();
    }

    // 10 units of T001 with two instalments, closed at the processing date by another desk;
    // answers its launch.
    static QString closedInvoice(const QString& number) {
        return closedPurchase(number, {{"T001", 10, 5.0}});
    }

    // The delete command as the clerk runs it; the answers to its questions are queued first.
    void remove(TfrmLancNFEntrada& s) {
        try {
            s.sbtExcluirClick();
        } catch (const host::EAbort&) {
        }
    }

    static bool listed(TfrmLancNFEntrada& s, const QString& launch) {
        return s.Records().cdsRomaneioNF.Locate(QStringLiteral("NRLANCTONF"), launch);
    }
    static qint64 stored(const QString& launch) {
        return text("SELECT COUNT(*) FROM NOTAFISCAL" + where(launch)).toLongLong();
    }
};

// The invoice, its payables and its stock entry leave; the list loses its row and shows itself.
TEST_F(DeletionScreen, DeletesTheInvoiceWithItsStockAndPayables) {
    const QString launch = closedInvoice(QStringLiteral("880101"));
    ASSERT_EQ(balance(), 10.0);
    ASSERT_GT(text("SELECT COUNT(*) FROM CONTAPAGAR" + where(launch)).toInt(), 0);
    TfrmLancNFEntrada& s = screenOn(launch);
    const int rows = s.Records().cdsRomaneioNF.RecordCount();

    dialogs.answerMessage(host::mrYes);
    remove(s);
    EXPECT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty())
        << dialogs.log().join('\n').toStdString();
    EXPECT_TRUE(dialogs.shown(QStringLiteral("progress")).contains("Excluindo nota fiscal..."));
    EXPECT_EQ(stored(launch), 0);
    EXPECT_EQ(text("SELECT COUNT(*) FROM CONTAPAGAR" + where(launch)), "0");
    EXPECT_EQ(text("SELECT COUNT(*) FROM TITULOPAGAR" + where(launch)), "0");
    EXPECT_EQ(balance(), 0.0);
    EXPECT_EQ(text("SELECT DSLOG FROM NOTAEXCLUIDA" + where(launch)),
              "Nota fiscal de número de lançamento igual a  " + launch +
                  " pertencente a capa de RE foi excluída.");
    EXPECT_EQ(text("SELECT CDOPERADOR FROM NOTAEXCLUIDA" + where(launch)), "DEMO");

    EXPECT_EQ(s.Records().cdsRomaneioNF.RecordCount(), rows - 1);
    EXPECT_FALSE(listed(s, launch));
    EXPECT_EQ(s.Records().cdsRomaneioNF.ChangeCount(), 0);
    EXPECT_EQ(s.pgcPadrao->currentWidget(), s.tshFolhaDados);
}

// Each refusal is shown and nothing changes: a service occurrence stops before the question, a
// settled instalment is the server's refusal; neither offers to delete with negative stock.
TEST_F(DeletionScreen, ARefusalIsShownAndChangesNothing) {
    const struct {
        const char* name;
        QString setUp;
        int questions;
        QString shown;
    } cases[] = {
        {"service occurrence",
         "INSERT INTO MOVOCORR (CDFILIAL, NRLANCTONF, NROCORRMOV) VALUES ('0001', '%1', "
         "'0000000009')",
         0,
         "error: Nota fiscal não pode ser excluída! Existe ocorrência de atendimento "
         "(0000000009) para esta nota."},
        {"settled instalment", "UPDATE CONTAPAGAR SET IDSTATPAG = 'B' WHERE NRLANCTONF = '%1'", 1,
         "detail: Ocorreu um erro inesperado na tentativa de Fechamento da Nota Fiscal. | "},
    };
    int number = 880110;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString launch = closedInvoice(QString::number(++number));
        server().exec(c.setUp.arg(launch));
        TfrmLancNFEntrada& s = screenOn(launch);
        dialogs.clear();
        for (int i = 0; i < c.questions; ++i)
            dialogs.answerMessage(host::mrYes);
        remove(s);
        const QStringList shown =
            dialogs.log().filter(QRegularExpression(QStringLiteral("^(error|detail|alert)")));
        ASSERT_EQ(shown.size(), 1) << dialogs.log().join('\n').toStdString();
        EXPECT_TRUE(shown.first().startsWith(c.shown)) << shown.first().toStdString();
        EXPECT_EQ(c.questions == 0, !shown.first().contains("baixada"));
        EXPECT_EQ(stored(launch), 1);
        EXPECT_EQ(balance(), 10.0 * (number - 880110));
        EXPECT_TRUE(listed(s, launch));
        EXPECT_FALSE(s.sbtErros->isEnabled());
    }
}

// An invoice inside a monthly calculation basis is left to the host's basis screen, which gets
// the invoice and a cancel flag; a host without that screen says so. Nothing is deleted here.
TEST_F(DeletionScreen, AnInvoiceInAMonthlyBasisGoesToTheHostsBasisScreen) {
    const QString launch = closedInvoice(QStringLiteral("880125"));
    server().exec("INSERT INTO BASECALCNF (CDFILIAL, NRANO, NRMES, CDFILIALNF, NRLANCTONF) "
                  "VALUES ('0001', 2024, 6, '0001', '" +
                  launch + "')");
    TfrmLancNFEntrada& s = screenOn(launch);
    dialogs.answerMessage(host::mrYes);
    remove(s);
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
              QStringList{"Módulo FIS_BCMENSAL não está disponível neste sistema."});
    EXPECT_EQ(stored(launch), 1);

    QVariantList received;
    context.registerModule(QStringLiteral("FIS_BCMENSAL"), [&](QVariantList& params) {
        received = params;
        params[4] = true;
    });
    dialogs.clear();
    dialogs.answerMessage(host::mrYes);
    remove(s);
    EXPECT_EQ(received, (QVariantList{"0001", "0001", launch, false, false}));
    EXPECT_EQ(stored(launch), 1);
    EXPECT_TRUE(listed(s, launch));
}

// A confirmed NF-e asks once more; "Não" sends nothing.
TEST_F(DeletionScreen, NoToTheManifestationQuestionDeletesNothing) {
    const QString launch = closedInvoice(QStringLiteral("880120"));
    server().exec("UPDATE NOTAFISCAL SET NRACESSONFE = "
                  "'35231149647316000169550010000661061151600085', IDSTATUSMANIF = '4'" +
                  where(launch));
    TfrmLancNFEntrada& s = screenOn(launch);
    dialogs.answerMessage(host::mrYes).answerAlert(11);
    remove(s);
    EXPECT_EQ(dialogs.shown(QStringLiteral("alert")),
              QStringList{"Atenção! Nota Fiscal com manifestação Operação Confirmada. Deseja "
                          "confirmar a operação? [Sim,Não]"});
    EXPECT_EQ(stored(launch), 1);
    EXPECT_TRUE(listed(s, launch));
}

// Six of the ten units left the stock: a branch that forbids negative stock shows why and leads
// to the errors; one that allows it offers to delete anyway, and accepting sends the stock
// release and deletes.
TEST_F(DeletionScreen, NegativeStockIsShownOrOfferedAsTheBranchAllows) {
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "forbidden");
        const QString launch = closedInvoice(allowed ? "880131" : "880130");
        server().exec(QStringLiteral("UPDATE SALDOESTOQUE SET QTSALDO = 4 WHERE CDPRODUTO = "
                                     "'T001'"));
        server().exec(QStringLiteral("UPDATE PARAMDFE SET IDPERMESTNEG = '%1' WHERE CDFILIAL = "
                                     "'0001'")
                          .arg(allowed ? "S" : "N"));
        TfrmLancNFEntrada& s = screenOn(launch);
        dialogs.clear();
        dialogs.answerMessage(host::mrYes);
        if (allowed)
            dialogs.answerAlert(10);
        remove(s);
        if (allowed) {
            ASSERT_EQ(dialogs.alertCalls().size(), 1) << dialogs.log().join('\n').toStdString();
            EXPECT_EQ(dialogs.alertCalls().first().captions, (QStringList{"Exclui", "Cancela"}));
            EXPECT_TRUE(dialogs.alertCalls().first().text.contains(
                "[Exclui] Exclui todos os produtos da nota fiscal, gerando estoque negativo."));
            EXPECT_EQ(stored(launch), 0);
            EXPECT_EQ(balance(), -6.0);
            EXPECT_FALSE(listed(s, launch));
        } else {
            EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
                      QStringList{"Não foi possível deletar a nota fiscal: alguns itens gerariam "
                                  "valores negativos para o estoque caso fossem excluídos."});
            EXPECT_EQ(stored(launch), 1);
            EXPECT_EQ(balance(), 4.0);
            EXPECT_EQ(s.cdsProdIrreg.RecordCount(), 1);
            EXPECT_FALSE(s.ResultErroItem(QStringLiteral("T001")));
            EXPECT_TRUE(s.sbtErros->isEnabled());
            EXPECT_EQ(s.pgcPadrao->currentWidget(), s.tshFormulario);
        }
    }
}

// An entry date beyond the branch's window (30 days back) asks for the supervisor's password,
// one in a closed month asks the stock release: either way the grant recorded for the invoice
// goes with the deletion, the server accepts it and spends it. A wrong password deletes nothing.
TEST_F(DeletionScreen, ASupervisorsReleaseOnScreenIsOneTheServerAccepts) {
    const struct {
        const char* name;
        QDate entry;
        QString password;
        bool deleted;
    } cases[] = {
        {"beyond the window", QDate(2024, 5, 1), "super", true},
        {"closed month", QDate(2024, 5, 20), "super", true},
        {"wrong password", QDate(2024, 5, 1), "errada", false},
    };
    int number = 880140;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString launch = closedInvoice(QString::number(++number));
        server().exec("UPDATE NOTAFISCAL SET DTENTRSAID = '" + c.entry.toString(Qt::ISODate) + "'" +
                      where(launch));
        TfrmLancNFEntrada& s = screenOn(launch);
        dialogs.clear();
        dialogs.answerCredentials(QStringLiteral("SUPERVISOR"), c.password);
        if (c.deleted)
            dialogs.answerMessage(host::mrYes);
        remove(s);
        EXPECT_EQ(dialogs.shown(QStringLiteral("credentials")).size(), 1);
        EXPECT_EQ(stored(launch), c.deleted ? 0 : 1) << dialogs.log().join('\n').toStdString();
        EXPECT_EQ(listed(s, launch), !c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
                      QStringList{"Operador ou senha inválidos."});
            continue;
        }
        const QString grant = text("SELECT NRLIBERACAO FROM NOTAEXCLUIDA" + where(launch));
        EXPECT_FALSE(grant.isEmpty());
        EXPECT_FALSE(
            text("SELECT DTHRUTILIZADA FROM LIBERACAONF WHERE NRLIBERACAO = " + grant).isEmpty());
        EXPECT_EQ(s.supervisorGrant, 0);
        EXPECT_FALSE(Cli_dfe99000::boAltLiberacao);
    }
}

// A stored invoice dated beyond the window is altered with the supervisor's password and closed
// again: the grant goes with the closing, which the server accepts and spends.
TEST_F(DeletionScreen, AnAlterationReleasedOnScreenIsClosedByTheServer) {
    const QString launch = closedInvoice(QStringLiteral("880150"));
    server().exec("UPDATE NOTAFISCAL SET DTENTRSAID = '2024-05-01', DTEMISSAO = '2024-05-01', "
                  "DTLANCAMENNF = '2024-05-01', CDINSCESTA = (SELECT CDINSCESTA FROM FILIAL WHERE "
                  "CDFILIAL = '0001')" +
                  where(launch));
    TfrmLancNFEntrada& s = screenOn(launch);
    s.ChangeTab(s.tshFormulario);
    dialogs.clear();
    dialogs.answerCredentials(QStringLiteral("SUPERVISOR"), QStringLiteral("super"));
    s.sbtAlterarClick();
    ASSERT_TRUE(s.Records().cdsNotaFiscal.Editing()) << dialogs.log().join('\n').toStdString();
    const qint64 grant = s.supervisorGrant;
    ASSERT_GT(grant, 0);

    dialogs.answerMessage(host::mrYes);
    try {
        s.sbtConfirmarClick();
    } catch (const host::EAbort&) {
    }
    EXPECT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty())
        << dialogs.log().join('\n').toStdString();
    EXPECT_FALSE(s.Records().cdsNotaFiscal.Editing());
    EXPECT_FALSE(
        text("SELECT DTHRUTILIZADA FROM LIBERACAONF WHERE NRLIBERACAO = " + QString::number(grant))
            .isEmpty());
    EXPECT_EQ(
        text("SELECT NMOPERACAO FROM LIBERACAONF WHERE NRLIBERACAO = " + QString::number(grant)),
        "FechaNotaFiscal");
    // Spent: changing the invoice again asks the supervisor again.
    EXPECT_EQ(s.supervisorGrant, 0);
    EXPECT_FALSE(Cli_dfe99000::boAltLiberacao);
}

} // namespace
} // namespace entry::test
