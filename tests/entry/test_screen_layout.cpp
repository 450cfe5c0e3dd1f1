// The entry screen as a real window: every control its logic names exists, the header is typed in
// the declared order, and what the datasets hold shows in the list, the header and the grids.

#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "tests/entry/screen_fixture.h"
#include "tests/support/host/qt_warnings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using nfe::data::DataPacket;
using nfe::data::PacketRow;
using nfe::data::TClientDataSet;

namespace {

// A server packet of every data field of dataSet, one row per entry of rows.
DataPacket packetOf(const TClientDataSet& dataSet, const QList<QVariantHash>& rows) {
    // Only fields that are not calculated become columns, each with its name, type and size, in
    // the set's field order.
    DataPacket packet;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const nfe::data::TField& f = dataSet.Fields(i);
        if (!f.Calculated())
            packet.fields.append({f.FieldName(), f.DataType(), f.Size()});
    }
    // Each row is filled column by column from its hash. A field missing from the hash gets an
    // invalid QVariant, so callers list only the fields a test looks at.
    for (const QVariantHash& values : rows) {
        PacketRow row;
        for (const auto& field : packet.fields)
            row.values.append(values.value(field.name));
        packet.rows.append(row);
    }
    return packet;
}

// Midnight of the given day and month in a fixed year. The day comes first here, unlike the
// records tests' day(y, m, d).
QDateTime day(int d, int m) {
    return QDateTime(QDate(2026, m, d), QTime(0, 0));
}

// A list row of a supplier's invoice of March, entered the day after it was issued.
QVariantHash listRow(const char* taxId, const char* name, const char* number, const char* series,
                     int issued, double value, int launch) {
    // The launch number is padded to ten digits with zeros, so 3 becomes 0000000003. DTENTRSAID is
    // the issue day plus one.
    return {{"NRINSJURNF", taxId},
            {"NMRAZSOCFORN", QString::fromUtf8(name)},
            {"NRNOTAFISC", number},
            {"CDSERIEENTR", series},
            {"DTEMISSAO", day(issued, 3)},
            {"DTENTRSAID", day(issued + 1, 3)},
            {"VRNOTAFISC", value},
            {"CDFILIAL", "0001"},
            {"NRLANCTONF", QStringLiteral("%1").arg(launch, 10, 10, QLatin1Char('0'))},
            {"CDTIPOOPER", "01"},
            {"IDTPIJURNF", "J"},
            {"IDORIGDESTNF", "F"}};
}

// The screen connects to its server when created: the layout is looked at on the demo server.
class ScreenLayoutTest : public entry::test::EntryScreenTest {
protected:
    // The screen is sized and then shown. The ASSERT stops the test when the window is never
    // exposed, since focus, key clicks and grab need a real window. The 1340 by 640 size is
    // narrowed only by the screenshot test.
    void SetUp() override {
        EntryScreenTest::SetUp();
        screen = &makeScreen();
        screen->resize(1340, 640);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
    }
    // Finds a descendant by object name. It returns nullptr when there is none or it is not a T,
    // so callers rely on names that EveryControlTheLogicNamesExistsOnce checks.
    template <typename T = QWidget> T* child(const char* name) const {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }
    // Replaces the set's rows with a packet that packetOf builds from the given hashes.
    void load(TClientDataSet& dataSet, const QList<QVariantHash>& rows) {
        dataSet.SetData(packetOf(dataSet, rows));
    }
    // A small invoice: a list of three, the header of the first, its items and payables. The
    // rows name stored demo invoices, which the screen fetches when a tab is left.
    void loadInvoice() {
        TLancNFEntradaRecords& rec = screen->Records();
        // Three list rows with launches 3, 2 and 6, in that order. The header loaded next is
        // launch 0000000003, the first of them.
        load(rec.cdsRomaneioNF,
             {listRow("12345678000195", "DISTRIBUIDORA ALFA LTDA", "000123", "1", 5, 1234.56, 3),
              listRow("98765432000110", "ATACADO BETA S/A", "004455", "2", 7, 98.7, 2),
              listRow("11222333000181", "INDÚSTRIA GAMA ME", "000009", "1", 9, 15000.0, 6)});
        // The double braces make a list of one hash, holding the header's values.
        load(rec.cdsNotaFiscal, {{{"CDFILIAL", "0001"},
                                  {"NRLANCTONF", "0000000003"},
                                  {"CDEMPRESA", "01"},
                                  {"CDTIPOOPER", "01"},
                                  {"CDINSCESTA", "110042490114"},
                                  {"NRINSJURNF", "12345678000195"},
                                  {"CDSERIEENTR", "1"},
                                  {"NRNOTAFISC", "000123"},
                                  {"CDMODDOCFISC", "55"},
                                  {"DTEMISSAO", day(5, 3)},
                                  {"DTENTRSAID", day(6, 3)},
                                  {"VRNOTAFISC", 1234.56},
                                  {"CDFISOPENTF", "1102"},
                                  {"DSCDFISOPENF", "COMPRA PARA COMERCIALIZAÇÃO"},
                                  {"IDPGTOFRETE", "1"},
                                  {"NRACESSONFE", "35260312345678000195550010000001231000001234"},
                                  {"NRINSJURTRAN", "44555666000177"},
                                  {"IDORIGDESTNF", "F"}}});
        // The two items' VRTOTAITEM values, 455.00 (10 × 45.5) and 779.56 (20 × 38.978), add up to
        // the header's 1234.56.
        load(rec.cdsItemProduto, {{{"NMPRODUTO", "PARAFUSO SEXTAVADO 1/4"},
                                   {"CDSITUTRIBPR", "000"},
                                   {"SGUNIDADE", "CX"},
                                   {"QTITEMPROD", 10.0},
                                   {"VRUNITITEM", 45.5},
                                   {"VRTOTAITEM", 455.0},
                                   {"VRDESCITEM", 0.0},
                                   {"NRSEQITPROD", "0001"}},
                                  {{"NMPRODUTO", "PORCA SEXTAVADA 1/4"},
                                   {"CDSITUTRIBPR", "000"},
                                   {"SGUNIDADE", "CX"},
                                   {"QTITEMPROD", 20.0},
                                   {"VRUNITITEM", 38.978},
                                   {"VRTOTAITEM", 779.56},
                                   {"VRDESCITEM", 0.0},
                                   {"NRSEQITPROD", "0002"}}});
        // Two payables of 617.28 each, which also add up to 1234.56.
        load(rec.cdsContaPagar, {{{"QTDIASVENPAG", 30.0},
                                  {"DTORIGVENPAG", day(5, 4)},
                                  {"VRORIGPAG", 617.28},
                                  {"IDSTATPAG", "A"}},
                                 {{"QTDIASVENPAG", 60.0},
                                  {"DTORIGVENPAG", day(5, 5)},
                                  {"VRORIGPAG", 617.28},
                                  {"IDSTATPAG", "A"}}});
        // dtsRomaneioNF is enabled before the two tabs are opened.
        screen->dtsRomaneioNF->SetEnabled(true);
        // What the filter does once it found a list.
        for (QWidget* page : {screen->tshFormulario, screen->tshVencimento})
            screen->pgcPadrao->setTabEnabled(screen->pgcPadrao->indexOf(page), true);
        // AtualizaMenus runs after both tabs are enabled, so the menu state reflects them.
        screen->AtualizaMenus();
    }

    host::test::FailOnQtWarnings noWarnings;
    // Set in SetUp from the reference makeScreen returns.
    TfrmLancNFEntrada* screen = nullptr;
};

// Every control, data source and command that the screen's logic names on this screen.
const char* const kControls[] = {
    // tabs, list and branch
    "pgcPadrao",
    "tshFolhaDados",
    "tshFormulario",
    "tshVencimento",
    "dbgPadrao",
    "dtsPadrao",
    "dtsRomaneioNF",
    "panFilial",
    "lblFilial",
    "medCdFilial",
    "btpFilial",
    "edtNmFilial",
    // header: receiver, operation type, counterpart
    "pan",
    "grbDestReme",
    "lblEmpresa",
    "dbeCdEmpresa",
    "btpEmpresa",
    "dbeNmEmpresa",
    "dbeCdInscEsta",
    "lblTipoOper",
    "dbeCdTipoOper",
    "btpTipoOper",
    "grbFornecedor",
    "nbkDestino",
    "dbeNrInsJurClie",
    "btpCliente",
    "Panel9",
    "dbeNrInsJurNF",
    "btpFornecedor",
    "dbeCdFilial",
    "btpFiliEmit",
    // issue data
    "panEmisData",
    "dbeSerie",
    "btpSerieNF",
    "dbeNumero",
    "dbeModDocFis",
    "btpModDocFisc",
    "dbeNmModDocFis",
    "dbdDtEmissao",
    "dbdEntrSaid",
    "dbeVrNotaFisc",
    "dbeCodiCFOp",
    "dbeDescCFOp",
    "ntbChave",
    "dbeChaveAcesso",
    "dbeChavePServ",
    // carrier, remittance, origin
    "grbTransport",
    "nbkTransport",
    "dbeNrInsJurTran",
    "btpTransport",
    "edtNmRazSocTrans",
    "dbeEndeTrans",
    "dbeMuniTrans",
    "dbeUFTrans",
    "dbeInscEstaTrans",
    "cbbFreteConta",
    "dbgItemSemNF",
    "panDadosNFRemessa",
    "dbeForneNFRemessa",
    "btpForneNFRemessa",
    "dbeNumNFRemessa",
    "panNFOrigem",
    "grbNFOrigem",
    "nbkNFOrigem",
    "dbeCdSerie",
    "dbeNrNotaFisc",
    "btpNotaFiscOrigem",
    "rbtUnica",
    "rbtLista",
    "dbeSerieSaida",
    "dbeNumeroSaida",
    "btpNFSaida",
    "btpLista",
    // items, taxes, charges, additional data, payables
    "grbDadosProd",
    "nbkItensNF",
    "dbgItemProduto",
    "dbgItemNotaFisc",
    "dbgItemsNFForn",
    "grbProdEmiss",
    "dbgItemProImpos",
    "dbgImposNFTot",
    "dbgItemEncargo",
    "dbgDadosAdic",
    "dbgContaPagar",
    "dtsContaPagar",
    "dtsItemNFOrigem",
    "dtsErrosVisual",
    // commands: menu item and toolbar button pairs, then menu-only items
    "mnuIncluir",
    "sbtIncluir",
    "mnuAlterar",
    "sbtAlterar",
    "mnuExcluir",
    "sbtExcluir",
    "mnuProcurar",
    "sbtProcurar",
    "mnuVerificar",
    "sbtVerificar",
    "mnuConfirmar",
    "sbtConfirmar",
    "mnuCancelar",
    "sbtCancelar",
    "mnuImportaAF",
    "sbtImportaAF",
    "mnuImportaNFe",
    "sbtImportaNFe",
    "mnuConsisteAF",
    "sbtConsisteAF",
    "mnuFiltro",
    "sbtFiltro",
    "mnuReplicDoc",
    "sbtReplicDoc",
    "mnuRateio",
    "sbtRateio",
    "mnuConheTransp",
    "sbtConheTransp",
    "mnuAlmoLocal",
    "sbtAlmoLocal",
    "mnuNFProdRural",
    "sbtNFProdRural",
    "mnuErros",
    "sbtErros",
    "mnuErrosLanc",
    "mnuErrosItem",
    "sbtImprimir",
    "pmnImprimir",
    "mnuEspNFEnt",
    "mnuEtiquetaProd",
    "mnuFolhaDados",
    "mnuFormulario",
    "mnuVencimentos",
};

// The header's editors in the order Tab (and Enter) walks them.
const char* const kHeaderOrder[] = {
    "medCdFilial",     "dbeCdEmpresa",   "dbeCdInscEsta",   "dbeCdTipoOper", "dbeNrInsJurClie",
    "dbeNrInsJurNF",   "dbeCdFilial",    "dbeSerie",        "dbeNumero",     "dbeModDocFis",
    "dbdDtEmissao",    "dbdEntrSaid",    "dbeVrNotaFisc",   "dbeCodiCFOp",   "dbeDescCFOp",
    "dbeChaveAcesso",  "dbeChavePServ",  "dbeNrInsJurTran", "cbbFreteConta", "dbeForneNFRemessa",
    "dbeNumNFRemessa", "dbeCdSerie",     "dbeNrNotaFisc",   "rbtUnica",      "rbtLista",
    "dbeSerieSaida",   "dbeNumeroSaida", "dbgItemProduto",
};

} // namespace

// findChildren counts every descendant with that name, so this fails for a missing control and
// also for a duplicate one.
TEST_F(ScreenLayoutTest, EveryControlTheLogicNamesExistsOnce) {
    for (const char* name : kControls)
        EXPECT_EQ(screen->findChildren<QObject*>(QString::fromLatin1(name)).size(), 1) << name;
    // A toolbar button is made from its menu item, so it carries the item's caption.
    EXPECT_EQ(child<QAction>("mnuConfirmar")->text(), QStringLiteral("&Fechar NF"));
    // The menu caption keeps its & marker, while the tool button's text shows without it.
    EXPECT_EQ(child<QToolButton>("sbtConfirmar")->text(), QStringLiteral("Fechar NF"));
    // tabText takes a zero-based index, so 2 is the third tab.
    EXPECT_EQ(screen->pgcPadrao->tabText(2), QStringLiteral("Vencimento"));
    EXPECT_EQ(screen->grbDadosProd->title(), QStringLiteral("Dados do Produto"));
}

TEST_F(ScreenLayoutTest, HeaderIsWalkedInTheDeclaredOrder) {
    QStringList expected, walked;
    for (const char* name : kHeaderOrder)
        expected << QString::fromLatin1(name);
    // The walk starts at medCdFilial and follows nextInFocusChain once around the whole chain.
    // Names not in kHeaderOrder are skipped, and a name met again is kept only the first time.
    QWidget* start = child("medCdFilial");
    QWidget* w = start;
    do {
        if (expected.contains(w->objectName()) && !walked.contains(w->objectName()))
            walked << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    // Equal lists mean each header editor is in the chain and is first reached in the declared
    // order. A missing or swapped editor fails.
    EXPECT_EQ(walked, expected);
}

TEST_F(ScreenLayoutTest, ListShowsItsVisibleColumnsWithTheirTitlesAndPtBrValues) {
    loadInvoice();
    // Seven titles, so the model must have seven columns. Hidden fields such as CDFILIAL of
    // cdsRomaneioNF make no column.
    const QStringList titles = {"Inscrição",    "Razão Social", "Nº da NF", "Série",
                                "Data Emissão", "Data Entrada", "Valor NF"};
    QAbstractItemModel* model = screen->dbgPadrao->model();
    ASSERT_EQ(model->columnCount(), titles.size());
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString(), titles[i]) << i;
    EXPECT_EQ(model->rowCount(), 3);
    // Column 6 is Valor NF: 1234.56 shows as 1.234,56, with dots grouping thousands and a comma
    // before the decimals. Column 4 of row 1 is the Data Emissão of the second list row.
    EXPECT_EQ(model->index(0, 6).data().toString(), QStringLiteral("1.234,56"));
    EXPECT_EQ(model->index(2, 6).data().toString(), QStringLiteral("15.000,00"));
    EXPECT_EQ(model->index(1, 4).data().toString(), QStringLiteral("07/03/2026"));
}

TEST_F(ScreenLayoutTest, LoadedHeaderShowsInItsEditors) {
    loadInvoice();
    const std::pair<const char*, const char*> shown[] = {
        {"dbeCdEmpresa", "01"},
        {"dbeCdTipoOper", "01"},
        {"dbeCdInscEsta", "110042490114"},
        {"dbeSerie", "1"},
        {"dbeNumero", "000123"},
        {"dbeModDocFis", "55"},
        {"dbdDtEmissao", "05/03/2026"},
        {"dbdEntrSaid", "06/03/2026"},
        {"dbeVrNotaFisc", "1.234,56"},
        {"dbeCodiCFOp", "1102"},
        {"dbeDescCFOp", "COMPRA PARA COMERCIALIZAÇÃO"},
    };
    for (const auto& [name, text] : shown)
        EXPECT_EQ(child<QLineEdit>(name)->text(), QString::fromUtf8(text)) << name;
    // IDPGTOFRETE 1 shows as the combo's Destinatário item, the same text the field's DisplayText
    // gives.
    EXPECT_EQ(child<QComboBox>("cbbFreteConta")->currentText(), QStringLiteral("Destinatário"));
    // Both grids show one row per loaded record: two items and two payables.
    EXPECT_EQ(screen->dbgItemProduto->model()->rowCount(), 2);
    EXPECT_EQ(screen->dbgContaPagar->model()->rowCount(), 2);
}

TEST_F(ScreenLayoutTest, RecordsSeeTheFocusTheOpenTabAndTheBranchBox) {
    loadInvoice();
    // It matches the CDFILIAL of the loaded rows.
    EXPECT_EQ(screen->BranchBoxText(), QStringLiteral("0001")) << "shown with the screen";
    // FocusGridColumn switches to the tab holding dbgItemProduto, focuses the grid and selects the
    // named column, as the next three checks show.
    screen->FocusGridColumn(QStringLiteral("dbgItemProduto"), QStringLiteral("QTITEMPROD"));
    EXPECT_EQ(screen->ActivePageName(), QStringLiteral("tshFormulario"));
    EXPECT_EQ(screen->ActiveControlName(), QStringLiteral("dbgItemProduto"));
    EXPECT_EQ(screen->dbgItemProduto->SelectedField()->FieldName(), QStringLiteral("QTITEMPROD"));

    // Focusing a control on another tab switches to that tab too.
    screen->FocusControl(QStringLiteral("dbgContaPagar"));
    EXPECT_EQ(screen->ActivePageName(), QStringLiteral("tshVencimento"));
    EXPECT_EQ(screen->ActiveControlName(), QStringLiteral("dbgContaPagar"));
}

TEST_F(ScreenLayoutTest, F12GoesBackToTheBranchBoxUnlessAnInvoiceIsBeingTyped) {
    loadInvoice();
    screen->FocusControl(QStringLiteral("dbeNumero"));
    // The key goes to the focused editor. While the header is only browsed, F12 returns focus to
    // medCdFilial.
    QTest::keyClick(screen->focusWidget(), Qt::Key_F12);
    EXPECT_EQ(screen->ActiveControlName(), QStringLiteral("medCdFilial"));

    screen->FocusControl(QStringLiteral("dbeNumero"));
    // With cdsNotaFiscal in edit state, the same key leaves focus on dbeNumero. The Cancel after
    // it returns the set to browse.
    screen->Records().cdsNotaFiscal.Edit();
    QTest::keyClick(screen->focusWidget(), Qt::Key_F12);
    EXPECT_EQ(screen->ActiveControlName(), QStringLiteral("dbeNumero"));
    screen->Records().cdsNotaFiscal.Cancel();
}

TEST_F(ScreenLayoutTest, DiscountColumnShowsTheFieldTheBranchAsksFor) {
    for (host::TDBGrid* grid : {screen->dbgItemProduto, screen->dbgItemsNFForn}) {
        // IndiceCol gives a negative index for a column the grid lacks. By default both grids
        // carry VRDESCITEM and not VRDESPERITEM.
        EXPECT_GE(host::IndiceCol(*grid, QStringLiteral("VRDESCITEM")), 0);
        EXPECT_LT(host::IndiceCol(*grid, QStringLiteral("VRDESPERITEM")), 0);
    }
    // One call swaps the column in both grids.
    screen->ShowDiscountColumn(QStringLiteral("VRDESPERITEM"));
    for (host::TDBGrid* grid : {screen->dbgItemProduto, screen->dbgItemsNFForn}) {
        EXPECT_LT(host::IndiceCol(*grid, QStringLiteral("VRDESCITEM")), 0);
        EXPECT_GE(host::IndiceCol(*grid, QStringLiteral("VRDESPERITEM")), 0);
    }
}

TEST_F(ScreenLayoutTest, TabMenuItemsFollowTheTabs) {
    // Before any list is loaded, the tab's menu item is disabled.
    EXPECT_FALSE(child<QAction>("mnuFormulario")->isEnabled()) << "no list opened yet";
    loadInvoice();
    // Triggering the menu item opens its tab, and the check mark moves to it from mnuFolhaDados.
    child<QAction>("mnuVencimentos")->trigger();
    EXPECT_EQ(screen->pgcPadrao->currentWidget(), screen->tshVencimento);
    EXPECT_TRUE(child<QAction>("mnuVencimentos")->isChecked());
    EXPECT_FALSE(child<QAction>("mnuFolhaDados")->isChecked());
}

// Pictures of the three tabs for the documentation, taken when NFE_SCREENSHOTS names a folder.
TEST_F(ScreenLayoutTest, ScreenshotsOfTheThreeTabs) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    // Without the variable the test is skipped, so ordinary runs write no files.
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    loadInvoice();
    // The width its creator gives it inside the host's window on a 1366 x 768 display.
    screen->resize(1100, 640);
    // mkpath creates the folder and any missing parents, and it also succeeds when the folder
    // already exists.
    QDir().mkpath(folder);
    const std::pair<QWidget*, const char*> tabs[] = {
        {screen->tshFolhaDados, "entry-romaneio.png"},
        {screen->tshFormulario, "entry-nota-fiscal.png"},
        {screen->tshVencimento, "entry-vencimento.png"}};
    for (const auto& [page, file] : tabs) {
        screen->pgcPadrao->setCurrentWidget(page);
        // processEvents lets the tab change be laid out and painted before grab copies the widget.
        QApplication::processEvents();
        // The screen must not have widened itself past the width just set while the tab's contents
        // were laid out.
        EXPECT_LE(screen->width(), 1100) << "wider than the host gives it";
        // grab renders the whole screen widget. save picks the format from the .png suffix and
        // returns false on failure, which fails the expectation.
        EXPECT_TRUE(screen->grab().save(QDir(folder).filePath(QString::fromLatin1(file)))) << file;
    }
}

// A name longer than its box reads from its start, also when the same name is shown again (as
// leaving the company's code does).
TEST(LookupBoxes, ALongNameReadsFromItsStart) {
    QWidget form;
    // The box is built on a bare QWidget, so this test runs without the entry screen.
    QLineEdit* box = entry_layout::LookupBox(&form, "dbeNmEmpresa", 8);
    const QString name = QStringLiteral("Comercial Horizonte Alimentos S.A.");
    // On the second pass the text equals the current text, and the cursor must still be at 0.
    for (int i = 0; i < 2; ++i) {
        box->setText(name);
        EXPECT_EQ(box->cursorPosition(), 0) << i;
    }
}
