// The entry screen against the demo server: the list, the invoice fetched when the list is left,
// the refresh command and the keys.

#include "package/module_vars.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "remote/call_frame.h"
#include "remote/connections.h"
#include "tests/entry/screen_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

namespace entry::test {
namespace {

// Tests the invoice entry screen against the demo server by driving it as an operator would and
// then checking its datasets, widgets, shared module variables, scripted dialogs and the server's
// call log. The fixture helpers build the starting point. screenWithList loads branch 0001's
// parameters and whole list and enables the form and payables tabs. moveTo puts the list cursor on
// a launch, which runs the screen's scroll handling. calls counts server log lines that name a
// method. Tests compare log counts taken before and after an action. The last test checks that
// database and module-variable changes do not carry from one test into the next.
class ScreenLoadingTest : public EntryScreenTest {
protected:
    // The branch's whole list, as the filter loads it, and the list tab ready to leave.
    TfrmLancNFEntrada& screenWithList() {
        auto& screen = makeScreen();
        // The branch parameters come before the list because list cells depend on them, as the
        // blind-entry test shows for IDOCINFORNF.
        screen.GetParamDFE(QStringLiteral("0001"));
        loadWholeList(screen);
        // Enabled here so tests can switch straight to the form and payables tabs with ChangeTab
        // instead of going through the filter first.
        screen.dtsRomaneioNF->SetEnabled(true);
        for (QWidget* page : {screen.tshFormulario, screen.tshVencimento})
            screen.pgcPadrao->setTabEnabled(screen.pgcPadrao->indexOf(page), true);
        return screen;
    }
    // Matches the method name between word boundaries, so a longer method name that contains it is
    // not counted. The log grows through the whole test, so callers take a count before an action
    // and compare against it afterwards.
    static int calls(const QString& method) {
        return int(server()
                       .log()
                       .filter(QRegularExpression(QStringLiteral("\\b%1\\b").arg(method)))
                       .size());
    }
    // Locate moves the cursor to the row whose NRLANCTONF equals launch. A failed ASSERT_TRUE only
    // returns from this helper, so the calling test carries on after reporting the failure.
    static void moveTo(TfrmLancNFEntrada& screen, const char* launch) {
        auto& list = screen.Records().cdsRomaneioNF;
        ASSERT_TRUE(list.Locate(QStringLiteral("NRLANCTONF"), QString::fromLatin1(launch)));
    }
};

TEST_F(ScreenLoadingTest, ScrollingTheListReconfiguresTheScreenForTheRow) {
    // Runs before the list is loaded, so launch 5 comes back with operation type '11'. The fourth
    // case expects that type's carrier page, index 1, titled "Entrada sem Nota Fiscal".
    server().exec(
        QStringLiteral("UPDATE NOTAFISCAL SET CDTIPOOPER = '11' WHERE NRLANCTONF = '0000000005'"));
    auto& screen = screenWithList();
    // destination, transport and items are the expected current page indexes of nbkDestino,
    // nbkTransport and nbkItensNF. The three strings are the expected group box titles.
    struct Case {
        const char* launch;
        QDate processing;
        bool locked;
        int destination, transport, items;
        const char *counterpart, *carrier, *products;
    } cases[] = {
        {"0000000007", kProcessingDate, false, 1, 0, 0, "Fornecedor",
         "Transportadoras/Volumes Transportados", "Dados do Produto"},
        {"0000000004", kProcessingDate, false, 2, 0, 1, "Fornecedor",
         "Transportadoras/Volumes Transportados", "Notas Fiscais de Simples Remessa"},
        // A return of a type that lists its origins shows the origins' products.
        {"0000000001", kProcessingDate, false, 0, 0, 2, "Cliente",
         "Transportadoras/Volumes Transportados", "Dados do Produto"},
        {"0000000005", kProcessingDate, false, 1, 1, 0, "Fornecedor", "Entrada sem Nota Fiscal",
         "Dados do Produto"},
        // Entered after the day being processed: the branch does not allow later dates.
        {"0000000003", QDate(2024, 4, 1), true, 1, 0, 0, "Fornecedor",
         "Transportadoras/Volumes Transportados", "Dados do Produto"},
    };
    for (const Case& c : cases) {
        // Set before moving because the lock is decided when the row is reached. Processing
        // 2024-04-01 for launch 3 expects boBloqueia true; the other cases use kProcessingDate and
        // expect it false.
        Cli_dfe99000::dtDataProc = QDateTime(c.processing, QTime(0, 0));
        moveTo(screen, c.launch);
        SCOPED_TRACE(c.launch);
        EXPECT_EQ(Cli_dfe99000::boBloqueia, c.locked);
        EXPECT_EQ(screen.nbkDestino->currentIndex(), c.destination);
        EXPECT_EQ(screen.grbFornecedor->title(), QString::fromUtf8(c.counterpart));
        EXPECT_EQ(screen.nbkTransport->currentIndex(), c.transport);
        EXPECT_EQ(screen.grbTransport->title(), QString::fromUtf8(c.carrier));
        EXPECT_EQ(screen.nbkItensNF->currentIndex(), c.items);
        EXPECT_EQ(screen.grbDadosProd->title(), QString::fromUtf8(c.products));
        // Only launch 0000000001, the return, ends in '1', so it alone expects origin page 1.
        EXPECT_EQ(screen.nbkNFOrigem->currentIndex(),
                  QString::fromLatin1(c.launch).endsWith('1') ? 1 : 0)
            << "returns name the invoices they return";
        // Every scroll records the row's CDTIPOOPER as lastOperType, which the typing test below
        // relies on staying put during an insert.
        EXPECT_EQ(
            screen.Records().lastOperType,
            screen.Records().cdsRomaneioNF.FieldByName(QStringLiteral("CDTIPOOPER")).AsString());
    }
}

// Scripted answers, and the server back on its port by the time the clerk is asked.
class ServerBackWhenAsked : public host::test::ScriptedDialogs {
public:
    explicit ServerBackWhenAsked(std::function<void()> back) : back_(std::move(back)) {}
    // Calls back_ before the scripted answer is returned, so the server is reachable again by the
    // time the screen acts on the clerk's choice.
    int msgAlertEx(const QString& text, int type, const QStringList& captions, int a, int b,
                   int c) override {
        back_();
        return ScriptedDialogs::msgAlertEx(text, type, captions, a, b, c);
    }

private:
    std::function<void()> back_;
};

// With the server unreachable the screen still opens: its first call asks whether to reconnect,
// "Sim" loads what the screen needs, "Não" leaves the screen open without it.
TEST_F(ScreenLoadingTest, TheScreenOpensWithTheServerDownAndAsksWhetherToReconnect) {
    // Answer 11 expects cdsImpImpoXML to stay inactive and answer 10 expects it to be active.
    const struct {
        int answer;
        bool loaded;
    } cases[] = {{11, false}, {10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Port 1 makes the screen's first server call fail, which is what raises the reconnect
        // question.
        context.webPort = 1; // nobody listens there
        {
            // asked only lives inside the block. The screen is built while it is in place, so its
            // alert receives the scripted answer.
            ServerBackWhenAsked asked([this] { context.webPort = server().port(); });
            asked.answerAlert(c.answer);
            auto& screen = makeScreen();
            EXPECT_TRUE(screen.isVisible());
            const QStringList alerts = asked.shown(QStringLiteral("alert"));
            // Exactly one alert: a failed first call asks once, and the open does not keep asking.
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_TRUE(
                alerts[0].startsWith(QStringLiteral("Ocorreu um erro na conexão com o servidor:")));
            // Declining to reconnect must not also raise an error dialog.
            EXPECT_TRUE(asked.shown(QStringLiteral("error")).isEmpty());
            EXPECT_EQ(screen.cdsImpImpoXML.Active(), c.loaded);
        }
        // Points the host's dialogs back at the fixture's script after asked is destroyed, so the
        // next case and the fixture never reach a dead object.
        host::setDialogs(&dialogs);
    }
}

TEST_F(ScreenLoadingTest, LeavingTheListFetchesTheWholeInvoiceInOneCall) {
    auto& screen = screenWithList();
    moveTo(screen, "0000000003");
    // The count is taken after the list was loaded and the row reached, so only the call made by
    // leaving the list is measured.
    const int before = calls(QStringLiteral("GetNFDadosGerais"));
    screen.ChangeTab(screen.tshFormulario);
    EXPECT_EQ(calls(QStringLiteral("GetNFDadosGerais")), before + 1);
    // Zero over the whole test: the items arrive inside GetNFDadosGerais and are never fetched
    // separately.
    EXPECT_EQ(calls(QStringLiteral("GetItemProduto")), 0) << "no section fetched on its own";
    const auto& r = screen.Records();
    EXPECT_EQ(r.cdsNotaFiscal.FieldByName(QStringLiteral("NRLANCTONF")).AsString(),
              QStringLiteral("0000000003"));
    for (const auto* ds :
         {&r.cdsItemProduto, &r.cdsContaPagar, &r.cdsItemProImpos, &r.cdsImposNFTot})
        EXPECT_TRUE(ds->Active() && !ds->IsEmpty()) << ds->Name().toStdString();
    // The tax grid shows the current item's rows; the work table holds every item's.
    EXPECT_EQ(r.cdsTrabItProImpos.Data().rows.size(), r.cdsItemProImpos.RecordCount())
        << "the work table is rebuilt from the server's rows";
    EXPECT_TRUE(Cli_dfe99000::boAlteraNF);
    EXPECT_EQ(r.cdsNotaFiscal.State(), nfe::data::dsBrowse) << "loading is not typing";
    EXPECT_FALSE(screen.edtNmFornecedor->text().isEmpty()) << "the supplier lookup follows";
    EXPECT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty());
}

// A new invoice has no counterpart or carrier yet: no name of the invoice shown before may stay.
TEST_F(ScreenLoadingTest, IncluirLeavesNoNameOfTheInvoiceShownBefore) {
    auto& screen = screenWithList();
    moveTo(screen, "0000000003");
    screen.ChangeTab(screen.tshFormulario);
    const QList<QLineEdit*> shown = {screen.edtNmFornecedor, screen.edtNmRazSocTrans,
                                     screen.dbeEndeTrans,    screen.dbeMuniTrans,
                                     screen.dbeUFTrans,      screen.dbeInscEstaTrans};
    // Checked first so the test cannot pass just because the boxes were already empty.
    for (QLineEdit* box : shown)
        ASSERT_FALSE(box->text().isEmpty()) << box->objectName().toStdString();

    screen.sbtIncluirClick();
    ASSERT_EQ(screen.Records().cdsNotaFiscal.State(), nfe::data::dsInsert);
    // The client and issuing-branch names are added because a new invoice must clear them as well.
    for (QLineEdit* box : shown + QList<QLineEdit*>{screen.edtNmCliente, screen.edtNmFiliEmit})
        EXPECT_EQ(box->text(), QString()) << box->objectName().toStdString();
}

// A reversal enters the reversed quantities as changes of the loaded items, so the change log
// keeps them and the items sent at closing carry them with the quantities they replace.
TEST_F(ScreenLoadingTest, AReversalTakesTheOriginQuantitiesAsChanges) {
    const QString invoice = QStringLiteral("NRLANCTONF = '0000000003'");
    // Gives launch 3's entry operation type the IDNFESTCANC flag, which TipoOper(8) reports as "S"
    // below.
    server().exec(QStringLiteral("UPDATE TIPOOPERAC SET IDNFESTCANC = 'S' WHERE IDENTRSAIDOP = 'E' "
                                 "AND CDTIPOOPER IN (SELECT CDTIPOOPER FROM NOTAFISCAL WHERE %1)")
                      .arg(invoice));
    // Makes each origin quantity one more than the item quantity, so a copied value can be told
    // apart from the loaded one.
    server().exec(
        QStringLiteral("UPDATE ITEMPRODUTO SET QTITEMORIG = QTITEMPROD + 1 WHERE %1").arg(invoice));
    auto& screen = screenWithList();
    moveTo(screen, "0000000003");
    ASSERT_EQ(screen.TipoOper(8), QStringLiteral("S"));
    const auto& row = screen.Records().cdsRomaneioNF;
    screen.GetItemProduto(row.FieldByName(QStringLiteral("CDFILIAL")).AsString(),
                          QStringLiteral("0000000003"));

    const auto& items = screen.Records().cdsItemProduto;
    ASSERT_FALSE(items.IsEmpty());
    // Delta is the change log. After the load it must hold one Modified row per item, not an empty
    // log.
    const nfe::data::DataPacket delta = items.Delta();
    EXPECT_EQ(delta.rows.size(), items.RecordCount());
    // Returns -1 when the field is missing, and the ASSERT_GE checks stop the test before that
    // index is used.
    const auto column = [&delta](const char* name) {
        for (qsizetype i = 0; i < delta.fields.size(); ++i)
            if (delta.fields[i].name == QLatin1String(name))
                return i;
        return qsizetype(-1);
    };
    const qsizetype quantity = column("QTITEMPROD"), origin = column("QTITEMORIG");
    ASSERT_GE(quantity, 0);
    ASSERT_GE(origin, 0);
    for (const auto& r : delta.rows) {
        EXPECT_EQ(r.state, nfe::data::RowState::Modified);
        EXPECT_EQ(r.values[quantity], r.values[origin]);
        // Example: an item loaded with quantity 5 has origin 6. The change carries 6 as its value
        // and 5 as its original value.
        EXPECT_EQ(r.original.value(quantity).toDouble() + 1, r.values[origin].toDouble());
    }
}

TEST_F(ScreenLoadingTest, BackToTheListClosesTheInvoiceUnlessTheBranchBoxHasTheFocus) {
    auto& screen = screenWithList();
    const auto& items = screen.Records().cdsItemProduto;
    moveTo(screen, "0000000003");
    screen.ChangeTab(screen.tshFormulario);
    // With focus on the branch box, returning to the list counts as the operator's move to the
    // branch (F12), so the invoice stays loaded.
    screen.medCdFilial->setFocus();
    screen.ChangeTab(screen.tshFolhaDados);
    EXPECT_TRUE(items.Active()) << "the operator went to the branch box (F12), not to the list";

    screen.ChangeTab(screen.tshFormulario);
    // With focus inside the invoice, returning to the list closes the items and payables.
    screen.dbgItemProduto->setFocus();
    screen.ChangeTab(screen.tshFolhaDados);
    EXPECT_FALSE(items.Active());
    EXPECT_FALSE(screen.Records().cdsContaPagar.Active());
}

TEST_F(ScreenLoadingTest, ServerRefusalIsShownAndNothingIsLoaded) {
    auto& screen = screenWithList();
    auto& list = screen.Records().cdsRomaneioNF;
    moveTo(screen, "0000000002");
    list.Edit();
    // Posting a launch the server does not have makes the form's fetch fail in a known way. Branch
    // 0001 appears in the expected message.
    list.SetFieldValue(QStringLiteral("NRLANCTONF"), QStringLiteral("0000009999"));
    list.Post();
    screen.ChangeTab(screen.tshFormulario);
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("Lançamento 0000009999 não encontrado na filial 0001.")});
    EXPECT_FALSE(screen.Records().cdsNotaFiscal.Active());
    EXPECT_FALSE(screen.Records().cdsItemProduto.Active());
}

TEST_F(ScreenLoadingTest, RowWithoutLaunchFetchesOnlyItsPayables) {
    auto& screen = screenWithList();
    auto& list = screen.Records().cdsRomaneioNF;
    moveTo(screen, "0000000002");
    list.Edit();
    // An empty launch leaves nothing to fetch for the invoice, so only the payables call may
    // happen.
    list.SetFieldValue(QStringLiteral("NRLANCTONF"), QString());
    list.Post();
    const int whole = calls(QStringLiteral("GetNFDadosGerais"));
    const int payables = calls(QStringLiteral("GetContaPagar"));
    screen.ChangeTab(screen.tshVencimento);
    EXPECT_EQ(calls(QStringLiteral("GetNFDadosGerais")), whole);
    EXPECT_EQ(calls(QStringLiteral("GetContaPagar")), payables + 1);
    EXPECT_TRUE(screen.Records().cdsContaPagar.Active());
    EXPECT_FALSE(screen.Records().cdsNotaFiscal.Active());
    // With no invoice loaded, boVenc is expected false.
    EXPECT_FALSE(Cli_dfe99000::boVenc);
}

TEST_F(ScreenLoadingTest, RefreshReRunsTheListOnItsTabAndReloadsTheInvoiceElsewhere) {
    auto& screen = screenWithList();
    int reRuns = 0;
    // Replacing ReRunList with a counter shows whether refresh reran the list without re-querying
    // the server.
    screen.ReRunList = [&reRuns] { ++reRuns; };
    moveTo(screen, "0000000003");
    screen.sbtVerificarClick();
    EXPECT_EQ(reRuns, 1);

    screen.ChangeTab(screen.tshFormulario);
    // Index into the log so that only calls made by the second refresh are read.
    const int from = int(server().log().size());
    // Cleared so the progress messages compared below come from this refresh alone.
    dialogs.clear();
    screen.sbtVerificarClick();
    EXPECT_EQ(reRuns, 1);
    // Each section is named by its catalogue text, which is not always its key.
    QStringList sections;
    for (const char* section :
         {"Corpo", "Documentos relacionados...", "Produtos", "Encargos", "Conta pagar",
          "Dados Adicionais", "Totalização de impostos", "Impostos por produto"})
        sections << QStringLiteral("Recebendo nota fiscal (%1) do servidor...")
                        .arg(QString::fromUtf8(section));
    EXPECT_EQ(dialogs.shown(QStringLiteral("progress")).filter(QStringLiteral("Recebendo nota")),
              sections);
    QStringList loaders;
    // A log line naming several methods adds each one in the inner list's order. The expected list
    // therefore also proves one call per section, in sequence.
    for (const QString& line : server().log().mid(from))
        for (const char* method :
             {"GetNotaFiscal", "GetItemNotaFisc", "GetItemProduto", "GetItemEncargo",
              "GetContaPagar", "GetDadosAdic", "GetImposNFTot", "GetItemProImpos"})
            if (line.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(method))))
                loaders << method;
    EXPECT_EQ(loaders,
              (QStringList{"GetNotaFiscal", "GetItemNotaFisc", "GetItemProduto", "GetItemEncargo",
                           "GetContaPagar", "GetDadosAdic", "GetImposNFTot", "GetItemProImpos"}));
    EXPECT_EQ(screen.Records().cdsNotaFiscal.FieldByName(QStringLiteral("NRLANCTONF")).AsString(),
              QStringLiteral("0000000003"));
}

TEST_F(ScreenLoadingTest, EnterOnTheInvoiceValueOpensThePayablesUnlessTheTypeHasNone) {
    auto& screen = screenWithList();
    moveTo(screen, "0000000003");
    screen.ChangeTab(screen.tshFormulario);
    // FormActivate installs the key filter returned by MsgEventForm, and FormDeactivate removes it
    // again.
    screen.FormActivate();
    ASSERT_TRUE(host::MsgEventForm());
    // Type '01' expects Enter to open the payables tab; type '11' expects it to stay on the form.
    const std::pair<const char*, bool> cases[] = {{"01", true}, {"11", false}};
    for (const auto& [type, toPayables] : cases) {
        SCOPED_TRACE(type);
        // Back to the form on every pass, because the first case leaves it for the payables tab.
        screen.ChangeTab(screen.tshFormulario);
        screen.currentOperType = QString::fromLatin1(type);
        screen.dbeVrNotaFisc->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // true means the filter consumed the key, so Enter never reaches the edit box as a plain
        // Return.
        EXPECT_TRUE(host::MsgEventForm()(screen.dbeVrNotaFisc, &enter));
        EXPECT_EQ(screen.pgcPadrao->currentWidget() == screen.tshVencimento, toPayables);
        EXPECT_NE(screen.focusWidget(), screen.dbeVrNotaFisc) << "moved on as with Tab";
    }
    screen.FormDeactivate();
    EXPECT_FALSE(host::MsgEventForm());
}

TEST_F(ScreenLoadingTest, ListHidesTheSupplierDataTypedBlindOnTheDayOfEntry) {
    auto& screen = makeScreen();
    auto& params = screen.Records().cdsParamDFE;
    screen.GetParamDFE(QStringLiteral("0001"));
    // daysBefore 0 means entered on the day being processed. Only that day hides the data when
    // blind entry is on.
    const QDateTime today(kProcessingDate, QTime(0, 0));
    const QVariantHash supplier = {{"IDORIGDESTNF", "F"},
                                   {"IDTPIJURNF", "J"},
                                   {"NRINSJURNF", "12345678000195"},
                                   {"NMRAZSOCFORN", "ALFA LTDA"},
                                   {"NMRAZSOCCLIE", "CLIENTE"},
                                   {"NMFILIAL", "FILIAL"},
                                   {"CDFILIEMIT", "0002"},
                                   {"DTENTRSAID", today}};
    struct Case {
        const char* blind;
        const char* kind;
        int daysBefore;
        const char* field;
        // nullopt means ListCellText gives no text of its own and the grid shows the value as
        // usual. An empty QString means the cell is blanked.
        std::optional<QString> shown;
    } cases[] = {
        {"N", "F", 0, "NRINSJURNF", QStringLiteral("12.345.678/0001-95")},
        {"N", "L", 0, "NRINSJURNF", QStringLiteral("0002")},
        {"N", "C", 0, "NMRAZSOCFORN", QStringLiteral("CLIENTE")},
        {"N", "L", 0, "NMRAZSOCFORN", QStringLiteral("FILIAL")},
        {"N", "F", 0, "NRNOTAFISC", std::nullopt},
        {"S", "F", 0, "NRINSJURNF", QStringLiteral("12.345.678/0001")},
        {"S", "F", 0, "NRNOTAFISC", QString()},
        {"S", "F", 0, "DTEMISSAO", QString()},
        {"S", "F", 1, "NRNOTAFISC", std::nullopt}, // entered earlier: shown
        {"S", "F", 0, "VRNOTAFISC", std::nullopt},
    };
    for (const Case& c : cases) {
        // The parameter is rewritten before each case, because ListCellText reads IDOCINFORNF when
        // a cell is drawn.
        params.Edit();
        params.SetFieldValue(QStringLiteral("IDOCINFORNF"), QString::fromLatin1(c.blind));
        params.Post();
        QVariantHash row = supplier;
        row[QStringLiteral("IDORIGDESTNF")] = QString::fromLatin1(c.kind);
        row[QStringLiteral("DTENTRSAID")] = today.addDays(-c.daysBefore);
        const auto shown = screen.ListCellText(QString::fromLatin1(c.field),
                                               [&row](const QString& f) { return row.value(f); });
        EXPECT_EQ(shown, c.shown) << c.blind << ' ' << c.kind << ' ' << c.field;
    }
}

TEST_F(ScreenLoadingTest, ProcurarSearchesTheListAsItShowsAndGoesToThePickedInvoice) {
    auto& screen = screenWithList();
    auto& list = screen.Records().cdsRomaneioNF;
    moveTo(screen, "0000000007");
    // RecNo counts from 1 and the search rows from 0, so row is the zero-based index the pick
    // answer uses.
    const int row = list.RecNo() - 1;
    const QString taxId = host::GridText(*screen.dbgPadrao, QStringLiteral("NRINSJURNF"));
    ASSERT_TRUE(taxId.contains(QLatin1Char('/'))) << "a supplier's CNPJ in its picture";
    // Moving to the first row makes the pick itself responsible for bringing the cursor back to
    // launch 7.
    list.First();
    ASSERT_TRUE(screen.mnuProcurar->isEnabled());

    dialogs.answerSearch(host::SearchAnswer::pick(row));
    screen.mnuProcurar->trigger();
    EXPECT_EQ(list.FieldByName(QStringLiteral("NRLANCTONF")).AsString(), u"0000000007");
    const host::SearchRequest& shown = dialogs.lastSearch();
    QStringList titles;
    for (int c = 0; c < screen.dbgPadrao->model()->columnCount(); ++c)
        titles << screen.dbgPadrao->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(shown.headers, titles);
    EXPECT_EQ(shown.rows.size(), list.RecordCount());
    // The search row must hold the CNPJ as the grid pictures it, with dots, slash and dash, not
    // the stored digits.
    EXPECT_TRUE(shown.rows.value(row).contains(taxId))
        << shown.rows.value(row).join('|').toStdString();
    EXPECT_EQ(dialogs.shown(QStringLiteral("search")),
              QStringList{QStringLiteral("Procurar (%1 rows)").arg(list.RecordCount())});

    // The screen's Enter-as-Tab leaves the search window's Enter, which picks the row, alone.
    screen.dbgPadrao->setFocus();
    screen.FormActivate();
    QDialog search(&screen);
    auto* typed = new QLineEdit(&search);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // false means the filter let the key through, so Enter inside another window still reaches
    // that window.
    EXPECT_FALSE(host::MsgEventForm()(typed, &enter));
    screen.FormDeactivate();
}

TEST_F(ScreenLoadingTest, LeavingTheBranchPanelRefusesAnUnknownBranch) {
    auto& screen = makeScreen();
    const std::pair<const char*, const char*> cases[] = {
        {"", "Filial de origem deve ser informada"},
        {"77", "Filial não cadastrada"},
    };
    for (const auto& [typed, error] : cases) {
        dialogs.clear();
        screen.medCdFilial->setText(QString::fromLatin1(typed));
        // An empty box and the unknown branch 77 both abort leaving, each with exactly one error
        // dialog.
        EXPECT_THROW(screen.panFilialExit(), host::EAbort) << typed;
        EXPECT_EQ(dialogs.shown(QStringLiteral("error")), QStringList{QString::fromUtf8(error)});
    }
    // A filter confirmed meanwhile is not asked again; its empty list sends the operator back.
    screen.medCdFilial->setText(QStringLiteral("1"));
    screen.setFilterConfirmed(true);
    screen.dbgPadrao->setFocus();
    screen.panFilialExit();
    // "1" is padded to "0001" and the branch name is looked up.
    EXPECT_EQ(screen.medCdFilial->text(), QStringLiteral("0001"));
    EXPECT_EQ(screen.edtNmFilial->text(), QStringLiteral("Matriz São Paulo"));
    // The empty list puts focus back in the branch box and clears the confirmation, so the next
    // exit will ask again.
    EXPECT_EQ(screen.focusWidget(), screen.medCdFilial);
    EXPECT_FALSE(screen.filterConfirmed());
}

TEST_F(ScreenLoadingTest, RefusedLeavingCheckKeepsTheTab) {
    auto& screen = screenWithList();
    moveTo(screen, "0000000003");
    screen.ChangeTab(screen.tshFormulario);
    // A throwing check stands in for a failed field validation. Its text is expected as the
    // message shown.
    screen.RunExitCheck = [](QWidget*) { throw std::runtime_error("Fornecedor não cadastrado."); };
    screen.Records().cdsNotaFiscal.Edit();
    screen.dbeNrInsJurNF->setFocus();
    // Scripts the OK answer to the message the failed check raises.
    dialogs.answerMessage(host::mbOK);
    screen.ChangeTab(screen.tshFolhaDados);
    EXPECT_EQ(screen.pgcPadrao->currentWidget(), screen.tshFormulario);
    EXPECT_EQ(dialogs.shown(QStringLiteral("message")), QStringList{"Fornecedor não cadastrado."});
    // The keyboard's way to the next tab runs the same check.
    screen.pgcPadrao->setTabEnabled(screen.pgcPadrao->indexOf(screen.tshVencimento), true);
    dialogs.answerMessage(host::mbOK);
    // Ctrl+Tab must be refused in the same way, which raises a second message.
    QTest::keyClick(screen.dbeNrInsJurNF, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(screen.pgcPadrao->currentWidget(), screen.tshFormulario);
    EXPECT_EQ(dialogs.shown(QStringLiteral("message")).size(), 2);

    screen.RunExitCheck = [](QWidget*) {};
    screen.ChangeTab(screen.tshFolhaDados);
    EXPECT_EQ(screen.pgcPadrao->currentWidget(), screen.tshFolhaDados);
    // Leaves edit mode so the fixture's teardown does not meet a pending edit.
    screen.Records().cdsNotaFiscal.Cancel();
}

TEST_F(ScreenLoadingTest, ScrollingWhileANewInvoiceIsTypedKeepsItsLockAndType) {
    auto& screen = screenWithList();
    auto& r = screen.Records();
    moveTo(screen, "0000000007");
    r.cdsNotaFiscal.CreateDataSet();
    r.cdsNotaFiscal.Append();
    // Values that launch 4 would not produce, since the first test expects it to be unlocked. Any
    // recomputation during the scroll would therefore show up.
    r.lastOperType = QStringLiteral("11");
    Cli_dfe99000::boBloqueia = true;
    Cli_dfe99000::dtDataProc = QDateTime(kProcessingDate, QTime(0, 0));
    moveTo(screen, "0000000004");
    EXPECT_TRUE(Cli_dfe99000::boBloqueia);
    EXPECT_EQ(r.lastOperType, QStringLiteral("11"));
    r.cdsNotaFiscal.Cancel();
}

// What a test changes in the database or the module variables, even when it stops half-way,
// does not reach the next test.
TEST_F(ScreenLoadingTest, EachTestStartsFromTheSeededCompanyAndTheVariablesAtLoad) {
    server().exec(QStringLiteral("UPDATE PARAMDFE SET IDOCINFORNF = 'X'"));
    Cli_dfe99000::boBloqueia = true;
    Cli_dfe99000::stTodos = QStringLiteral("S");
    // Calling TearDown and SetUp directly reproduces the boundary between two tests inside one
    // test.
    TearDown();
    SetUp();
    const QString changed = QStringLiteral("SELECT COUNT(*) FROM PARAMDFE WHERE IDOCINFORNF = 'X'");
    // exec returns the count here; 0 means PARAMDFE was restored to its seeded values.
    EXPECT_EQ(server().exec(changed), 0);
    EXPECT_FALSE(Cli_dfe99000::boBloqueia);
    EXPECT_EQ(Cli_dfe99000::stTodos, QStringLiteral("N"));
}

} // namespace
} // namespace entry::test
