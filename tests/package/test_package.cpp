// The package frame: loading the shared library, the entry point, the creators' policies and the
// module variables' values at load.

#include "entry/lanc_nf_entrada.h"
#include "imports/import_screens.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/date_edit.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "screens/filtro_nf_entrada.h"
#include "screens/secondary_screens.h"
#include "tests/entry/screen_fixture.h"
#include "tests/support/host/modal.h"

#include <QApplication>
#include <QLabel>
#include <QLibrary>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Closes the next modal screen as soon as it is shown, as a user pressing Esc or Confirm would.
void answerNextModal(bool accept, std::function<void(QWidget*)> whileOpen = {}) {
    host::test::whenModalShows<QDialog>([accept, whileOpen](QDialog* dialog) {
        if (whileOpen)
            whileOpen(dialog);
        accept ? dialog->accept() : dialog->reject();
    });
}

// The entry screen talks to its server and reads its lookups from the start: the package runs
// against the demo company on an in-process server.
class PackageTest : public entry::test::EntryScreenTest {
protected:
    void TearDown() override {
        delete Cli_dfe99000::frmLancNFEntrada.data();
        EntryScreenTest::TearDown();
    }
};

TEST_F(PackageTest, HostLoadsTheLibraryAndIniProcOpensTheEntryScreenOnce) {
    QMainWindow main;
    auto* mdi = new QMdiArea(&main);
    main.setCentralWidget(mdi);
    main.resize(1200, 800);
    main.show();

    QLibrary library(QStringLiteral(NFE_PACKAGE_PATH));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    using EntryPoint = void (*)();
    auto iniProc = reinterpret_cast<EntryPoint>(library.resolve("IniProc"));
    ASSERT_NE(iniProc, nullptr);

    iniProc();
    QPointer<TfrmLancNFEntrada> first = Cli_dfe99000::frmLancNFEntrada;
    ASSERT_TRUE(first);
    EXPECT_TRUE(Cli_dfe99000::boIdCriado);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Lançamento NF Complemento/Importação"));
    ASSERT_EQ(mdi->subWindowList().size(), 1);
    EXPECT_EQ(mdi->subWindowList().first()->geometry(), mdi->viewport()->rect())
        << "the screen opens over the whole area the host gives it";

    iniProc();
    EXPECT_EQ(Cli_dfe99000::frmLancNFEntrada, first) << "a second IniProc must reuse the screen";
    EXPECT_EQ(mdi->subWindowList().size(), 1);

    // Closing resets the flag, and the next IniProc builds the screen again.
    mdi->subWindowList().first()->close();
    QApplication::processEvents();
    EXPECT_FALSE(Cli_dfe99000::boIdCriado);
    iniProc();
    EXPECT_TRUE(Cli_dfe99000::frmLancNFEntrada);
    EXPECT_EQ(mdi->subWindowList().size(), 1);
}

TEST_F(PackageTest, CancellingTheFilterAtStartClosesTheEntryScreen) {
    context.moduFili = true;
    answerNextModal(false);
    Cli_dfe99000::CriaLancNFEntrada();
    QApplication::processEvents();
    EXPECT_FALSE(Cli_dfe99000::frmLancNFEntrada) << "the entry screen must close";
    EXPECT_FALSE(Cli_dfe99300::boConfirma);
}

// The clerk's path from the menu: the filter at start lists the branch's invoices, leaving the
// list opens the invoice with everything stored, and change, cancel and include move between the
// modes with the commands that fit each.
TEST_F(PackageTest, FromTheFilterAtStartToAnInvoiceAndThroughTheModes) {
    context.moduFili = true;
    answerNextModal(true, [](QWidget* dialog) {
        auto* filter = static_cast<TfrmFiltroNFEntrada*>(dialog);
        filter->depEntrIni->SetDate(QDate(2020, 1, 1));
        filter->depEmisIni->SetDate(QDate(2020, 1, 1));
        filter->sbtConfirmarClick();
    });
    Cli_dfe99000::CriaLancNFEntrada();
    QApplication::processEvents();
    TfrmLancNFEntrada* screen = Cli_dfe99000::frmLancNFEntrada.data();
    ASSERT_TRUE(screen);
    auto& r = screen->Records();
    ASSERT_GT(r.cdsRomaneioNF.RecordCount(), 0) << dialogs.log().join('\n').toStdString();
    EXPECT_TRUE(screen->mnuAlterar->isEnabled());
    EXPECT_TRUE(screen->mnuIncluir->isEnabled());
    // On the list the status line counts the invoices listed.
    const QString position = QStringLiteral("Registro 1 de %1").arg(r.cdsRomaneioNF.RecordCount());
    const auto labels = screen->stbPadrao->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel* l) {
        return l->text() == position;
    })) << position.toStdString();

    // The branch's oldest listed invoice with exactly three items.
    const QString branch = r.cdsRomaneioNF.FieldByName(QStringLiteral("CDFILIAL")).AsString();
    const QString launch =
        QString::number(
            server().exec(
                QStringLiteral("SELECT CAST(I.NRLANCTONF AS INTEGER) FROM ITEMPRODUTO I JOIN "
                               "NOTAFISCAL N ON N.CDFILIAL = I.CDFILIAL AND N.NRLANCTONF = "
                               "I.NRLANCTONF WHERE I.CDFILIAL = '%1' GROUP BY I.NRLANCTONF, "
                               "N.DTENTRSAID HAVING COUNT(*) = 3 ORDER BY N.DTENTRSAID LIMIT 1")
                    .arg(branch)))
            .rightJustified(10, QLatin1Char('0'));
    ASSERT_TRUE(r.cdsRomaneioNF.Locate(QStringLiteral("NRLANCTONF"), launch))
        << launch.toStdString();
    screen->mnuFormulario->trigger();
    ASSERT_EQ(screen->pgcPadrao->currentWidget(), screen->tshFormulario);
    EXPECT_EQ(r.cdsNotaFiscal.FieldByName(QStringLiteral("NRLANCTONF")).AsString(), launch);
    // The supplier's CNPJ reads as one, not as fourteen bare digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d\.\d{3}\.\d{3}/\d{4}-\d\d$)"))
                    .match(screen->dbeNrInsJurNF->text())
                    .hasMatch())
        << screen->dbeNrInsJurNF->text().toStdString();
    EXPECT_EQ(r.cdsItemProduto.RecordCount(), 3);

    // The seeded invoices lie before the branch's window: changing one takes a supervisor.
    dialogs.answerCredentials(QStringLiteral("SUPERVISOR"), QStringLiteral("super"));
    screen->mnuAlterar->trigger();
    EXPECT_EQ(r.cdsNotaFiscal.State(), nfe::data::dsEdit) << dialogs.log().join('\n').toStdString();
    EXPECT_TRUE(screen->mnuConfirmar->isEnabled());
    EXPECT_FALSE(screen->mnuIncluir->isEnabled());
    screen->mnuCancelar->trigger();
    EXPECT_EQ(r.cdsNotaFiscal.State(), nfe::data::dsBrowse);

    screen->mnuIncluir->trigger();
    EXPECT_EQ(r.cdsNotaFiscal.State(), nfe::data::dsInsert)
        << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(r.cdsNotaFiscal.FieldByName(QStringLiteral("NRLANCTONF")).AsString(),
              QStringLiteral("NOVOCODIGO"));
    EXPECT_EQ(r.cdsNotaFiscal.FieldByName(QStringLiteral("CDTIPOOPER")).AsString(),
              QStringLiteral("01"));
    screen->mnuCancelar->trigger();
    EXPECT_EQ(r.cdsNotaFiscal.State(), nfe::data::dsBrowse);
    EXPECT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty())
        << dialogs.log().join('\n').toStdString();
}

TEST_F(PackageTest, WithoutBranchModeTheFilterIsNotOpenedAtStart) {
    context.moduFili = false;
    Cli_dfe99000::CriaLancNFEntrada(); // a modal filter would block here and fail the test
    EXPECT_TRUE(Cli_dfe99000::frmLancNFEntrada);
    EXPECT_FALSE(Cli_dfe99300::frmFiltroNFEntrada);
}

TEST_F(PackageTest, FlaggedCreatorsReuseTheirScreenAndOthersBuildANewOne) {
    Cli_dfe99000::CriaLancNFEntrada();

    QList<QObject*> seen;
    for (int call = 0; call < 2; ++call) {
        answerNextModal(true, [&](QWidget* w) { seen << w; });
        Cli_dfe99200::CriaImportaAF(QStringLiteral("0001"));
    }
    EXPECT_EQ(seen[0], seen[1]) << "the AF import screen is created once and reused";
    EXPECT_EQ(Cli_dfe99200::stFiliOrigem, QStringLiteral("0001"));

    seen.clear();
    for (int call = 0; call < 2; ++call) {
        answerNextModal(true, [&](QWidget* w) {
            seen << w;
            EXPECT_EQ(w->objectName(), QStringLiteral("frmErros"));
        });
        Cli_dfe99100::CriaErros();
    }
    EXPECT_FALSE(Cli_dfe99100::frmErros) << "the closing-errors screen is freed when it closes";

    // The filter and replication screens live until the entry screen closes.
    answerNextModal(true);
    EXPECT_TRUE(Cli_dfe99300::CriaFiltroNFEntrada());
    EXPECT_TRUE(Cli_dfe99300::frmFiltroNFEntrada);
    Cli_dfe99000::frmLancNFEntrada->close();
    QApplication::processEvents();
    EXPECT_FALSE(Cli_dfe99300::frmFiltroNFEntrada);
}

TEST_F(PackageTest, ReplicationWithoutShowBuildsTheScreenWithoutShowingIt) {
    const QDateTime from(QDate(2026, 11, 1), QTime(0, 0));
    const QDateTime to(QDate(2026, 11, 30), QTime(0, 0));
    Cli_dfe99400::CriaReplicDocNF(QStringLiteral("0001"), QStringLiteral("0002"),
                                  QStringLiteral("0000001234"), from, to, false);
    ASSERT_TRUE(Cli_dfe99400::frmReplicDoc);
    EXPECT_FALSE(Cli_dfe99400::frmReplicDoc->isVisible());
    EXPECT_EQ(Cli_dfe99400::stLancamento, QStringLiteral("0000001234"));
    EXPECT_EQ(Cli_dfe99400::dtFinal, to);
    EXPECT_FALSE(Cli_dfe99400::boShow);
    delete Cli_dfe99400::frmReplicDoc.data();
}

TEST_F(PackageTest, StateRegistrationPickerAnswersItsReturnFlag) {
    answerNextModal(true);
    EXPECT_TRUE(Cli_dfe99250::CriaInscEsta(true));
    EXPECT_TRUE(Cli_dfe99250::boImpAf);

    answerNextModal(false, [](QWidget*) { Cli_dfe99250::boRetorno = false; });
    EXPECT_FALSE(Cli_dfe99250::CriaInscEsta(false));
}

TEST(PackageUnits, ModuleVariablesHoldTheirValuesAtLoad) {
    using namespace Cli_dfe99000;
    // The library's own load already ran the initialization; run the whole cycle again.
    package::finalizeUnits();
    stTodos = QStringLiteral("X");
    package::initializeUnits();
    EXPECT_EQ(stTodos, QStringLiteral("N"));
    EXPECT_EQ(stIdNFImpAF, QStringLiteral("N"));
    EXPECT_EQ(stShowInfoNFE, QStringLiteral("N"));
    EXPECT_EQ(stAuxiliaEntr, QStringLiteral("S"));
    EXPECT_TRUE(stFiltro.isEmpty());
    EXPECT_TRUE(boChange && boAlteraNF && boVerifQuali && boModDocFis && boCodBar &&
                boBlqNFRelFoAF && boLote && boAjustaNr && boSeqItProd);
    EXPECT_FALSE(boIdCriado || boTotaItem || boInsert || boBloqueia || boAtuaRoma || boImporta ||
                 boConsEtiq);
    EXPECT_EQ(inCodigo + inCodiItem + inCodiItemNF, 0);

    // A second initialization while loaded must not reset the state of open screens.
    stTodos = QStringLiteral("S");
    package::initializeUnits();
    EXPECT_EQ(stTodos, QStringLiteral("S"));
    package::finalizeUnits();
}

} // namespace
