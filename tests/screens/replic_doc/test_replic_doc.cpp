// The replication screen against the real server and the demo company: replicating a purchase
// by the demo's automatic model from the entry screen's toggle, the model then shown read-only,
// the toggle after a screen closed unconfirmed or a refused call, and the checks of a line
// before it is posted.

#include "package/creators.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/db_grid.h"
#include "screens/replic_doc/replic_doc.h"
#include "tests/entry/screen_fixture.h"
#include "tests/support/host/modal.h"
#include "tests/support/server/nf_calls.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

namespace {

using nfe::data::TClientDataSet;

// A demo purchase of branch 0001 with items that no replication reached yet.
const QString kPurchase = QStringLiteral(
    "SELECT MIN(N.NRLANCTONF) FROM NOTAFISCAL N WHERE N.CDFILIAL = '0001' AND N.CDTIPOOPER = "
    "'01' AND N.IDSTATUS <> 'C' AND N.IDDOCREPLIC IS NULL AND EXISTS (SELECT 1 FROM ITEMPRODUTO "
    "I WHERE I.CDFILIAL = N.CDFILIAL AND I.NRLANCTONF = N.NRLANCTONF)");

class ReplicDocTest : public entry::test::EntryScreenTest {
protected:
    static QString value(const QString& sql) { return nfe::fixture::queryText(server(), sql); }
    static QString text(const TClientDataSet& ds, const char* field) {
        return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
    }
    void TearDown() override {
        delete Cli_dfe99400::frmReplicDoc.data();
        Cli_dfe99400::stCodigo.clear();
        EntryScreenTest::TearDown();
    }
};

} // namespace

// The clerk presses the toggle, types the automatic model's code and confirms: the mirror is
// stored at branch 0003, the toggle stays down, and the replication opens read-only afterwards.
TEST_F(ReplicDocTest, ReplicatingByTheToggleStoresTheMirrorAndKeepsTheToggleDown) {
    const QString purchase = value(kPurchase);
    ASSERT_FALSE(purchase.isEmpty());
    TfrmLancNFEntrada& entry = entryOn(purchase);
    entry.mnuReplicDoc->setEnabled(true);
    int shown = 0;
    host::test::whenModalShows<TfrmReplicDoc>([&](TfrmReplicDoc* d) {
        ++shown;
        EXPECT_TRUE(d->dbgTrabReplicDoc->isEnabled());
        EXPECT_TRUE(d->cdsTrabReplicDoc.IsEmpty()); // no model chosen, no line of the invoice
        d->medCodigo->setText(QStringLiteral("2"));
        d->medCodigoExit();
        EXPECT_EQ(d->medCodigo->text(), QStringLiteral("0002"));
        EXPECT_FALSE(d->edtNmReplicDoc->text().isEmpty());
        EXPECT_EQ(d->cdsTrabReplicDoc.RecordCount(), 1);
        EXPECT_EQ(text(d->cdsTrabReplicDoc, "CDFILIDESTTRD"), QStringLiteral("0003"));
        EXPECT_EQ(text(d->cdsTrabReplicDoc, "NRLANCTONFTRD"), purchase);
        d->sbtConfirmar->click();
        if (d->isVisible())
            d->reject();
    });
    dialogs.answerMessage(host::mrOk);
    entry.sbtReplicDoc->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")), QStringList());
    EXPECT_TRUE(dialogs.shown(QStringLiteral("message"))
                    .contains(QStringLiteral("Replicação de documentos realizada com sucesso.")))
        << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM NOTAFISCAL WHERE CDFILIAL = '0003' AND IDDOCREPLIC = "
                    "'0001" +
                    purchase + "'"),
              QStringLiteral("1"));
    EXPECT_TRUE(entry.mnuReplicDoc->isChecked());

    // The automatic model's replication is shown, not changed.
    host::test::whenModalShows<TfrmReplicDoc>([&](TfrmReplicDoc* d) {
        EXPECT_FALSE(d->dbgTrabReplicDoc->isEnabled());
        EXPECT_FALSE(d->sbtConfirmar->isEnabled());
        d->reject();
    });
    entry.sbtReplicDoc->click();
    EXPECT_TRUE(entry.mnuReplicDoc->isChecked());
}

// The toggle follows the server: up after a screen closed unconfirmed, and up after a refused
// call, whatever the click made of it.
TEST_F(ReplicDocTest, TheToggleNeverStaysDownWithoutAReplication) {
    TfrmLancNFEntrada& entry = entryOn(value(kPurchase));
    entry.mnuReplicDoc->setEnabled(true);
    host::test::whenModalShows<TfrmReplicDoc>([](TfrmReplicDoc* d) { d->reject(); });
    entry.sbtReplicDoc->click();
    EXPECT_FALSE(entry.mnuReplicDoc->isChecked());
    EXPECT_FALSE(entry.sbtReplicDoc->isChecked());

    QSqlQuery revoke(nfe::package::lookupDb());
    ASSERT_TRUE(revoke.exec(QStringLiteral("DELETE FROM OPERFILIAL WHERE CDFILIAL = '0001'")));
    entry.sbtReplicDoc->click();
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")).size(), 1)
        << dialogs.log().join('\n').toStdString();
    EXPECT_FALSE(entry.mnuReplicDoc->isChecked());
    EXPECT_FALSE(entry.sbtReplicDoc->isChecked());
}

// A line is checked before it is posted, in the screen's order; the first fault stops it.
TEST_F(ReplicDocTest, ALineIsCheckedBeforePostingInOrder) {
    TfrmLancNFEntrada& entry = entryOn(value(kPurchase));
    (void)entry;
    Cli_dfe99400::stFilial = Cli_dfe99400::stFiliLanc = QStringLiteral("0001");
    Cli_dfe99400::stLancamento = value(kPurchase);
    Cli_dfe99400::boShow = true;
    TfrmReplicDoc s;
    s.show();
    struct Case {
        const char *origin, *destination, *direction, *type, *warehouse;
        QString refusal;
    };
    const Case cases[] = {
        {"", "0002", "E", "05", "", "Filial origem deve ser informada."},
        {"9999", "0002", "E", "05", "", "Filial origem não cadastrada."},
        {"1", "", "E", "05", "", "Filial destino deve ser informada."},
        {"1", "9999", "E", "05", "", "Filial destino não cadastrada."},
        {"1", "2", "", "05", "", "Entrada/Saída deve ser informada."},
        {"1", "1", "E", "05", "", "Filial destino deve ser diferente da filial origem."},
        {"1", "2", "E", "", "", "Tipo de operação deve ser informado."},
        {"1", "2", "E", "99", "", "Tipo de operação não cadastrado."},
        {"1", "2", "E", "5", "999999", "Almoxarifado não cadastrado para filial informada."},
        {"1", "2", "E", "5", "000001", ""},
    };
    auto& lines = s.cdsTrabReplicDoc;
    for (const Case& c : cases) {
        lines.Append();
        for (const auto& [field, v] : {std::pair{"CDFILIORIGTRD", c.origin},
                                       {"CDFILIDESTTRD", c.destination},
                                       {"IDENTRSAIDTRD", c.direction},
                                       {"CDTIPOOPERTRD", c.type},
                                       {"CDALMOXARTRD", c.warehouse}})
            lines.SetFieldValue(QString::fromLatin1(field), QString::fromLatin1(v));
        EXPECT_EQ(refusal([&] { lines.Post(); }), c.refusal) << c.origin << c.destination;
        if (lines.Editing())
            lines.Cancel();
    }
    // The posted line took the padded codes and the names it shows beside them.
    lines.Last();
    EXPECT_EQ(text(lines, "CDFILIORIGTRD"), QStringLiteral("0001"));
    EXPECT_EQ(text(lines, "CDTIPOOPERTRD"), QStringLiteral("05"));
    EXPECT_TRUE(lines.FieldByName(QStringLiteral("CDFILIDESTTRD"))
                    .DisplayText()
                    .startsWith(QStringLiteral("0002 - ")));
}

// From the confirm path of a new invoice the lines are only collected; they are replicated once
// the closing has given the invoice its launch, and name that launch.
TEST_F(ReplicDocTest, TheConfirmPathReplicatesOnlyAfterTheClosingNumberedTheInvoice) {
    const QString purchase = value(kPurchase);
    entryOn(purchase);
    Cli_dfe99400::stFilial = Cli_dfe99400::stFiliLanc = QStringLiteral("0001");
    Cli_dfe99400::stLancamento = QStringLiteral("NOVOCODIGO");
    Cli_dfe99400::boShow = true;
    Cli_dfe99400::boAposFechamento = true;
    TfrmReplicDoc s;
    s.show();
    s.medCodigo->setText(QStringLiteral("2"));
    s.medCodigoExit();
    EXPECT_EQ(refusal([&] { s.sbtConfirmaClick(); }), QString());
    Cli_dfe99400::boAposFechamento = false;
    EXPECT_TRUE(s.ReplicacaoPendente());
    const QString mirrors = QStringLiteral(
        "SELECT COUNT(*) FROM NOTAFISCAL WHERE CDFILIAL = '0003' AND IDDOCREPLIC = '0001%1'");
    EXPECT_EQ(value(mirrors.arg(purchase)), QStringLiteral("0"));

    dialogs.answerMessage(host::mrOk);
    EXPECT_TRUE(s.ReplicaAposFechamento(purchase));
    EXPECT_FALSE(s.ReplicacaoPendente());
    EXPECT_EQ(value(mirrors.arg(purchase)), QStringLiteral("1"));
}

// The picture in docs/replication.md: the transfer model's two lines for a demo purchase.
TEST_F(ReplicDocTest, Screenshot) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    QDir().mkpath(folder);
    entryOn(value(kPurchase));
    Cli_dfe99400::stFilial = Cli_dfe99400::stFiliLanc = QStringLiteral("0001");
    Cli_dfe99400::stLancamento = value(kPurchase);
    Cli_dfe99400::boShow = true;
    TfrmReplicDoc s;
    s.show();
    s.medCodigo->setText(QStringLiteral("0001"));
    s.medCodigoExit();
    s.medCDFilial->setText(QStringLiteral("0002"));
    s.Vd_FilialEsp();
    QApplication::processEvents();
    EXPECT_TRUE(s.grab().save(QDir(folder).filePath(QStringLiteral("replication.png"))));
}
