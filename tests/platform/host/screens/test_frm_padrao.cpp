// The maintenance screen base in a real (offscreen) window: its commands, their enabling by the
// main data source's state, the guard around the handlers and the keyboard.

#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/screens/form_fields.h"
#include "platform/host/screens/frm_padrao.h"
#include "platform/host/screens/frm_padrao_grid.h"
#include "platform/host/screens/keyboard.h"
#include "tests/platform/host/host_dataset_fixture.h"
#include "tests/platform/host/screens/screen_test_support.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <stdexcept>

using namespace nfe::data;
using host::TfrmPadrao;

namespace {

// A small supplier screen as the system's screens are built on the base.
class TfrmDemoFornecedor : public TfrmPadrao {
public:
    // Binds dtsPadrao to the given dataset and creates the editors on tshFormulario, each tied to
    // one field. It lays them out with FormFields and sets a tab order that differs from creation
    // order. It also adds the Marcar command that the toolbar test looks up by name.
    explicit TfrmDemoFornecedor(TClientDataSet* cds) {
        setWindowTitle(QStringLiteral("Cadastro de Fornecedores"));
        dtsPadrao->SetDataSet(cds);
        dbeCdForneced = field(QStringLiteral("dbeCdForneced"), QStringLiteral("CDFORNECED"));
        dbeNmForneced = field(QStringLiteral("dbeNmForneced"), QStringLiteral("NMFORNECED"));
        dbeVrLimite = field(QStringLiteral("dbeVrLimite"), QStringLiteral("VRLIMITE"));
        dbdDtCadastro = new host::TDBDateEdit(tshFormulario);
        dbdDtCadastro->setObjectName(QStringLiteral("dbdDtCadastro"));
        dbdDtCadastro->SetDataSource(dtsPadrao);
        dbdDtCadastro->SetDataField(QStringLiteral("DTCADASTRO"));
        dbeCdForneced->setMaximumWidth(80);
        dbeVrLimite->setMaximumWidth(120);
        dbdDtCadastro->setMaximumWidth(120);
        host::FormFields form(tshFormulario);
        form.add(QStringLiteral("&Código:"), dbeCdForneced);
        form.add(QStringLiteral("Ca&dastro:"), dbdDtCadastro);
        form.nextRow();
        form.add(QStringLiteral("&Razão social:"), dbeNmForneced, 3);
        form.nextRow();
        form.add(QStringLiteral("&Limite:"), dbeVrLimite);
        form.finish();
        // The date editor comes second here, although it was created last. The Enter test walks
        // exactly this chain: code, date, name, limit.
        host::SetTabOrder({dbeCdForneced, dbdDtCadastro, dbeNmForneced, dbeVrLimite});
        // AddCommand gives an item and a toolbar button the names mnuMarcar and sbtMarcar. The
        // toolbar test finds both and expects the item's text to keep "&" while the button's text
        // drops it.
        mnuMarcar = AddCommand(QStringLiteral("mnuMarcar"), QStringLiteral("sbtMarcar"),
                               QStringLiteral("&Marcar"), QStyle::SP_DialogYesButton,
                               &TfrmDemoFornecedor::sbtMarcarClick);
        resize(640, 400);
    }

    // Runs the failure hook before the base handler. A throw there skips
    // TfrmPadrao::sbtIncluirClick, which is why the abort test finds the dataset still in browse.
    void sbtIncluirClick() override {
        ++inclusions;
        if (failure)
            failure();
        TfrmPadrao::sbtIncluirClick();
    }
    void sbtMarcarClick() { ++marks; }

    host::TDBEdit *dbeCdForneced, *dbeNmForneced, *dbeVrLimite;
    host::TDBDateEdit* dbdDtCadastro;
    QAction* mnuMarcar;
    std::function<void()> failure;
    int inclusions = 0, marks = 0;
    QList<int> keysSeen;
    QStringList activations;

protected:
    void FormActivate() override { activations << QStringLiteral("on"); }
    void FormDeactivate() override { activations << QStringLiteral("off"); }
    // Records every key the base hands over. Setting F12 to 0 is how this screen eats it; the F12
    // test then expects focus to stay on the editor.
    void FormKeyDown(int& key, Qt::KeyboardModifiers) override {
        keysSeen << key;
        if (key == Qt::Key_F12)
            key = 0;
    }

private:
    // Creates a TDBEdit on the form page, bound to dtsPadrao and the named field.
    host::TDBEdit* field(const QString& name, const QString& fieldName) {
        auto* e = new host::TDBEdit(tshFormulario);
        e->setObjectName(name);
        e->SetDataSource(dtsPadrao);
        e->SetDataField(fieldName);
        return e;
    }
};

// cds is declared before screen, so the dataset is built first and destroyed after the screen that
// points at it.
class FrmPadrao : public host::test::ScreenTest {
protected:
    // The enabled commands in menu order: Incluir, Alterar, Excluir, Procurar, Verificar,
    // Confirmar, Cancelar; "-" for a disabled one.
    QString enabledCommands() const {
        // i advances on both branches, so each letter keeps its own position. For example, only
        // Incluir and Procurar enabled gives "I--P---".
        QString s;
        const QString letters = QStringLiteral("IAEPVCX");
        int i = 0;
        for (QAction* a :
             {screen.mnuIncluir, screen.mnuAlterar, screen.mnuExcluir, screen.mnuProcurar,
              screen.mnuVerificar, screen.mnuConfirmar, screen.mnuCancelar})
            s += a->isEnabled() ? letters[i++] : (++i, QChar('-'));
        return s;
    }

    std::unique_ptr<TClientDataSet> cds = host::test::suppliersDataSet();
    TfrmDemoFornecedor screen{cds.get()};
};

TEST_F(FrmPadrao, EachToolbarButtonFollowsItsMenuItemAndRunsTheSameHandler) {
    showActive(screen);
    const QStringList names{"Incluir",   "Alterar",   "Excluir",  "Procurar",
                            "Verificar", "Confirmar", "Cancelar", "Marcar"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        auto* item = screen.findChild<QAction*>(QStringLiteral("mnu") + name);
        auto* button = screen.findChild<QToolButton*>(QStringLiteral("sbt") + name);
        ASSERT_TRUE(item && button);
        EXPECT_EQ(item->text(), QStringLiteral("&") + name);
        EXPECT_EQ(button->text(), name);
        EXPECT_TRUE(screen.mnuManutencao->actions().contains(item));
        item->setEnabled(false);
        EXPECT_FALSE(button->isEnabled());
        item->setEnabled(true);
        EXPECT_TRUE(button->isEnabled());
        // The toolbar lays its buttons out again on its next turn of the event loop.
        item->setVisible(false);
        QApplication::processEvents();
        EXPECT_FALSE(button->isVisible());
        item->setVisible(true);
        QApplication::processEvents();
        EXPECT_TRUE(button->isVisible());
    }
    // A screen renames a command on the item alone.
    screen.mnuConfirmar->setText(QStringLiteral("&Fechar NF"));
    EXPECT_EQ(screen.sbtConfirmar->text(), QStringLiteral("Fechar NF"));
    screen.mnuMarcar->trigger();
    QTest::mouseClick(screen.findChild<QToolButton*>(QStringLiteral("sbtMarcar")), Qt::LeftButton);
    EXPECT_EQ(screen.marks, 2);
}

// The cases run in order on one dataset, each state reached from the one before it. The expected
// strings use enabledCommands' letters.
TEST_F(FrmPadrao, DefaultEnablingFollowsTheMainDataSourceState) {
    struct Case {
        const char* state;
        std::function<void()> enter;
        QString expected;
    };
    const Case cases[] = {
        {"browse with records", [&] { cds->First(); }, QStringLiteral("IAEPV--")},
        {"edit", [&] { cds->Edit(); }, QStringLiteral("-----CX")},
        {"insert", [&] { cds->Append(); }, QStringLiteral("-----CX")},
        {"browse, empty", [&] { cds->EmptyDataSet(); }, QStringLiteral("I--PV--")},
        {"inactive", [&] { cds->Close(); }, QStringLiteral("I--P---")},
        {"data source disabled",
         [&] {
             // Re-creating the dataset after the inactive case makes it active again. The disabled
             // data source alone then explains the same "I--P---".
             cds->CreateDataSet();
             screen.dtsPadrao->SetEnabled(false);
         },
         QStringLiteral("I--P---")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // A pending edit or insert is cancelled before the next case. Otherwise the insert case
        // would start from edit, and EmptyDataSet would start from insert.
        if (cds->State() == dsEdit || cds->State() == dsInsert)
            cds->Cancel();
        c.enter();
        EXPECT_EQ(enabledCommands(), c.expected);
    }
}

// Deletes down to one record, where change and delete stay on. Deleting that last record through
// the screen turns them off and leaves "I--PV--".
TEST_F(FrmPadrao, DeletingTheLastRecordTurnsOffChangeAndDelete) {
    while (cds->RecordCount() > 1)
        cds->Delete();
    EXPECT_EQ(enabledCommands(), QStringLiteral("IAEPV--"));
    // The answer is queued before the trigger, so the delete confirmation gets Yes.
    dialogs.answerMessage(host::mrYes);
    screen.mnuExcluir->trigger();
    EXPECT_TRUE(cds->IsEmpty());
    EXPECT_EQ(enabledCommands(), QStringLiteral("I--PV--"));
}

// Habilita(true) enables all seven, including Confirmar and Cancelar in browse, so it does not
// restore the state-based enabling. The toolbar button follows its item when disabled.
TEST_F(FrmPadrao, HabilitaTurnsTheBaseCommandsOffAndOnTogether) {
    screen.Habilita(false);
    EXPECT_EQ(enabledCommands(), QStringLiteral("-------"));
    EXPECT_FALSE(screen.sbtIncluir->isEnabled());
    screen.Habilita(true);
    EXPECT_EQ(enabledCommands(), QStringLiteral("IAEPVCX"));
}

// EAbort from a handler shows nothing and leaves the state, record, page and commands unchanged.
// Any other exception is shown as an error and also leaves browse. The screen keeps working once
// the hook is cleared.
TEST_F(FrmPadrao, AnAbortingHandlerLeavesTheScreenAsItWasAnotherErrorIsShown) {
    showActive(screen);
    const int recNo = cds->RecNo();
    screen.failure = [] { throw host::EAbort(); };
    screen.mnuIncluir->trigger();
    EXPECT_EQ(screen.inclusions, 1);
    EXPECT_TRUE(dialogs.log().isEmpty());
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->RecNo(), recNo);
    EXPECT_EQ(screen.pgcPadrao->currentWidget(), screen.tshFolhaDados);
    EXPECT_EQ(enabledCommands(), QStringLiteral("IAEPV--"));

    screen.failure = [] { throw std::runtime_error("Fornecedor bloqueado."); };
    // A real mouse click on the button goes through the same guard as triggering the item.
    QTest::mouseClick(screen.sbtIncluir, Qt::LeftButton);
    EXPECT_EQ(dialogs.log(), QStringList{QStringLiteral("error: Fornecedor bloqueado.")});
    EXPECT_EQ(cds->State(), dsBrowse);

    // The screen goes on working afterwards.
    screen.failure = nullptr;
    screen.mnuIncluir->trigger();
    EXPECT_EQ(cds->State(), dsInsert);
}

// Incluir switches to the form page and focuses the code editor. Confirm posts the typed record,
// so RecordCount grows by one.
TEST_F(FrmPadrao, IncludeEditsOnTheFormConfirmPostsEscCancels) {
    showActive(screen);
    const int count = cds->RecordCount();
    screen.mnuIncluir->trigger();
    EXPECT_EQ(screen.pgcPadrao->currentWidget(), screen.tshFormulario);
    EXPECT_EQ(QApplication::focusWidget(), screen.dbeCdForneced);
    QTest::keyClicks(screen.dbeCdForneced, QStringLiteral("0009"));
    QTest::keyClick(screen.dbeCdForneced, Qt::Key_Return);
    screen.sbtConfirmar->click();
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->RecordCount(), count + 1);

    screen.mnuAlterar->trigger();
    ASSERT_EQ(cds->State(), dsEdit);
    // Esc is sent to whichever widget Alterar focused, and the edit is cancelled from there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(enabledCommands(), QStringLiteral("IAEPV--"));
}

// Alterar focuses the first editor, and Return walks the tab order. Keypad Enter on the last
// editor moves focus away too. Shift+Enter, the grid and a toolbar button keep the focus.
TEST_F(FrmPadrao, EnterMovesLikeTabOnEditorsButNotOnButtonsOrInTheGrid) {
    showActive(screen);
    screen.mnuAlterar->trigger();
    const QList<QWidget*> chain{screen.dbeCdForneced, screen.dbdDtCadastro, screen.dbeNmForneced,
                                screen.dbeVrLimite};
    ASSERT_EQ(QApplication::focusWidget(), chain.first());
    for (int i = 1; i < chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), chain[i]) << i;
    }
    QTest::keyClick(screen.dbeVrLimite, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_NE(QApplication::focusWidget(), screen.dbeVrLimite);
    // Cancelling leaves edit before the cases that must not move focus.
    screen.mnuCancelar->trigger();

    // Shift+Enter and Enter on a button or in the list leave the focus where it is.
    screen.dbeNmForneced->setFocus();
    QTest::keyClick(screen.dbeNmForneced, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), screen.dbeNmForneced);
    screen.pgcPadrao->setCurrentWidget(screen.tshFolhaDados);
    for (QWidget* w :
         {static_cast<QWidget*>(screen.dbgPadrao), static_cast<QWidget*>(screen.sbtIncluir)}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
    }
}

// For the documentation: a record being changed, the cursor in its last field.
TEST_F(FrmPadrao, ScreenshotOfARecordBeingChanged) {
    showActive(screen);
    screen.mnuAlterar->trigger();
    screen.dbeVrLimite->setFocus();
    // Skipped by ScreenTest unless NFE_SCREENSHOTS names a folder.
    saveScreenshot(screen, QStringLiteral("screen-bases.png"));
}

// F12 reaches FormKeyDown once and is eaten there, so focus stays put. The typed "7" is consumed
// by the editor and never reaches FormKeyDown, so the list keeps one key.
TEST_F(FrmPadrao, FormKeyDownSeesTheKeysTheControlsLeaveAndMayEatThem) {
    showActive(screen);
    screen.mnuAlterar->trigger();
    QTest::keyClick(screen.dbeCdForneced, Qt::Key_F12);
    EXPECT_EQ(screen.keysSeen, QList<int>{Qt::Key_F12});
    EXPECT_EQ(QApplication::focusWidget(), screen.dbeCdForneced);
    // Typing stays with the editor.
    QTest::keyClicks(screen.dbeCdForneced, QStringLiteral("7"));
    EXPECT_EQ(screen.keysSeen.size(), 1);
}

// Both screens share cds. The screen created second is added first. Activating it and then the
// other one gives the first "on" then "off", and the other ends activated.
TEST_F(FrmPadrao, InTheMdiAreaOnlyTheActiveSubWindowsScreenIsActivated) {
    QMdiArea area;
    auto* other = new TfrmDemoFornecedor(cds.get());
    auto* first = new TfrmDemoFornecedor(cds.get());
    QMdiSubWindow* firstWindow = area.addSubWindow(first);
    QMdiSubWindow* otherWindow = area.addSubWindow(other);
    area.resize(800, 600);
    showActive(area);
    area.setActiveSubWindow(firstWindow);
    area.setActiveSubWindow(otherWindow);
    EXPECT_EQ(first->activations, (QStringList{"on", "off"}));
    EXPECT_EQ(other->activations.last(), QStringLiteral("on"));
    area.closeAllSubWindows();
}

// The grid variant hides the form tab and leaves the grid editable. Incluir inserts with focus in
// the grid, a value is set on the field directly, and Confirmar posts it.
TEST_F(FrmPadrao, TheGridScreenEditsInTheListItself) {
    host::TfrmPadraoGrid grid;
    grid.dtsPadrao->SetDataSet(cds.get());
    showActive(grid);
    EXPECT_FALSE(grid.pgcPadrao->isTabVisible(grid.pgcPadrao->indexOf(grid.tshFormulario)));
    EXPECT_FALSE(grid.dbgPadrao->ReadOnlyGrid());
    const int count = cds->RecordCount();
    grid.mnuIncluir->trigger();
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_EQ(QApplication::focusWidget(), grid.dbgPadrao);
    cds->FieldByName(QStringLiteral("CDFORNECED")).SetAsString(QStringLiteral("0010"));
    grid.mnuConfirmar->trigger();
    EXPECT_EQ(cds->RecordCount(), count + 1);
    grid.dtsPadrao->SetDataSet(nullptr);
}

} // namespace
