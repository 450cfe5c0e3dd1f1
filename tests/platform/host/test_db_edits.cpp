// The data-aware editors in a real (offscreen) window, typed into as a user would.

#include "platform/host/date_edit.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dialogs.h"
#include "platform/host/tax_ids.h"
#include "tests/platform/host/host_dataset_fixture.h"
#include "tests/support/host/scripted_dialogs.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace nfe::data;

namespace {

// One TDataSource over the suppliers dataset feeds two TDBEdit boxes and a date box. They sit
// inside a shown, active window, so focus and key events behave as they would for a user.
class DBEdits : public ::testing::Test {
protected:
    void SetUp() override {
        // The 99.99 edit mask makes the code box's idle text differ from the text it shows while
        // being edited.
        ds->FieldByName(QStringLiteral("CDFORNECED")).SetEditMask(QStringLiteral("99.99"));
        auto* layout = new QVBoxLayout(&form);
        for (auto* e : {&code, &name})
            e->SetDataSource(&dts);
        code.SetDataField(QStringLiteral("CDFORNECED"));
        name.SetDataField(QStringLiteral("NMFORNECED"));
        date.SetDataSource(&dts);
        date.SetDataField(QStringLiteral("DTCADASTRO"));
        layout->addWidget(&code);
        layout->addWidget(&name);
        layout->addWidget(&date);
        form.show();
        form.activateWindow();
        // Focus only moves inside an active window, so the test stops here if the window never
        // becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    // Types into w (replacing what it shows) and leaves it with Tab.
    static void typeAndLeave(QWidget* w, const QString& text) {
        w->setFocus();
        // Ctrl+A then Delete clears whatever the box shows, so the typed text replaces it rather
        // than being appended.
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Delete);
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Tab);
        // Runs the events posted by the focus change, so the value written on leaving is in the
        // field before the caller checks it.
        QApplication::processEvents();
    }

    QString value(const char* field) const {
        return ds->FieldByName(QString::fromLatin1(field)).AsString();
    }

    // Members are built in declaration order and destroyed in reverse, so the editors go before
    // the data source and the dataset they point at.
    std::unique_ptr<TClientDataSet> ds = host::test::suppliersDataSet();
    host::TDataSource dts{nullptr, ds.get()};
    // Records every dialog the editors raise; the tests read it back through log() and shown().
    host::test::ScriptedDialogs dlg;
    QWidget form;
    host::TDBEdit code, name;
    host::TDBDateEdit date;
};

} // namespace

TEST_F(DBEdits, ShowTheDisplayFormWhileIdleAndTheValueWhileEditing) {
    name.setFocus();
    // With focus elsewhere the code box shows the masked display form; once focused it shows the
    // bare stored value.
    EXPECT_EQ(code.text(), QStringLiteral("00.01"));
    code.setFocus();
    EXPECT_EQ(code.text(), QStringLiteral("0001"));
    // Moving the cursor refreshes both bound boxes with the next record.
    ds->Next();
    EXPECT_EQ(code.text(), QStringLiteral("0002"));
    EXPECT_EQ(name.text(), QStringLiteral("Borrachas Sul S/A"));
}

TEST_F(DBEdits, TypingEditsTheRecordAndLeavingWritesTheValue) {
    typeAndLeave(&name, QStringLiteral("Acos Sul"));
    // Typing alone put the dataset into dsEdit, and leaving the box wrote the text into the field
    // before any Post.
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(value("NMFORNECED"), QStringLiteral("Acos Sul"));
    ds->Post();
    // An empty log means the post raised no dialog.
    EXPECT_TRUE(dlg.log().isEmpty());
}

TEST_F(DBEdits, ARefusedValueKeepsTheUserOnTheFieldWithWhatWasTyped) {
    // The validator raises an error for any name starting with X.
    ds->FieldByName(QStringLiteral("NMFORNECED")).OnValidate = [](TField& f) {
        if (f.AsString().startsWith(QLatin1Char('X')))
            host::MensErro(QStringLiteral("Nome inválido."));
    };
    typeAndLeave(&name, QStringLiteral("Xis"));
    EXPECT_EQ(dlg.shown(QStringLiteral("error")), QStringList{QStringLiteral("Nome inválido.")});
    // The refusal keeps focus and the typed text in the box, while the field keeps the first
    // record's old name.
    EXPECT_TRUE(name.hasFocus());
    EXPECT_EQ(name.text(), QStringLiteral("Xis"));
    EXPECT_EQ(value("NMFORNECED"), QStringLiteral("Aços Paraná Ltda"));

    QTest::keyClick(&name, Qt::Key_Escape); // gives up the typed text
    EXPECT_EQ(name.text(), QStringLiteral("Aços Paraná Ltda"));
}

TEST_F(DBEdits, PostTakesWhatIsStillBeingTyped) {
    name.setFocus();
    QTest::keyClicks(&name, QStringLiteral(" ME"));
    // Post must take the uncommitted text from the focused box before writing, since the box was
    // never left and the suffix still has to reach the field.
    ds->Post();
    EXPECT_EQ(value("NMFORNECED"), QStringLiteral("Aços Paraná Ltda ME"));
}

TEST_F(DBEdits, AReadOnlyFieldCannotBeTypedInto) {
    ds->FieldByName(QStringLiteral("NMFORNECED")).SetReadOnly(true);
    name.Link().SetReadOnly(false); // refresh
    name.setFocus();
    QTest::keyClicks(&name, QStringLiteral("zz"));
    // Keys are ignored, the text stays as it was and the dataset never leaves dsBrowse.
    EXPECT_EQ(name.text(), QStringLiteral("Aços Paraná Ltda"));
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(DBEdits, DateEditReadsTypedDatesAndRefusesImpossibleOnes) {
    // Digits alone are read as day, month and year, and the box shows them back with slashes.
    typeAndLeave(&date, QStringLiteral("31122026"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("DTCADASTRO")).AsDateTime().date(),
              QDate(2026, 12, 31));
    EXPECT_EQ(date.text(), QStringLiteral("31/12/2026"));

    // A day the month does not have raises exactly one error dialog and leaves the date stored
    // before in the field.
    typeAndLeave(&date, QStringLiteral("31022026"));
    EXPECT_EQ(dlg.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("'31/02/2026' não é uma data válida.")});
    EXPECT_EQ(ds->FieldByName(QStringLiteral("DTCADASTRO")).AsDateTime().date(),
              QDate(2026, 12, 31));

    // Escape drops the refused text, and leaving an empty box then clears the field to null.
    QTest::keyClick(&date, Qt::Key_Escape);
    typeAndLeave(&date, QString());
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("DTCADASTRO")).IsNull());
}

TEST_F(DBEdits, AMoneyBoxShowsThousandsDotsAndTakesTypingWithOrWithoutThem) {
    // A format without grouping, as a header's amount may declare it.
    ds->FieldByName(QStringLiteral("VRLIMITE")).SetDisplayFormat(QStringLiteral("###0.00"));
    // The form is its parent, so the form deletes it.
    auto* money = new host::TDBEdit(&form);
    form.layout()->addWidget(money);
    money->show();
    money->SetDataSource(&dts);
    money->SetDataField(QStringLiteral("VRLIMITE"));

    // Each case types a text and checks the stored double and the text shown back. Grouping dots
    // are optional when typing and the comma is the decimal separator. For example, 999,9 is
    // stored as 999.9 and shown as 999,90, despite the format's lack of grouping.
    const struct {
        const char* typed;
        double stored;
        const char* shown;
    } cases[] = {
        {"19.367,81", 19367.81, "19.367,81"},
        {"19367,81", 19367.81, "19.367,81"},
        {"999,9", 999.9, "999,90"},
        {"-1234567,5", -1234567.5, "-1.234.567,50"},
    };
    for (const auto& c : cases) {
        typeAndLeave(money, QString::fromUtf8(c.typed));
        EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("VRLIMITE")).AsFloat(), c.stored)
            << c.typed;
        EXPECT_EQ(money->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
    // After the loop the stored value is the last case's negative amount; focus shows it without
    // grouping or padded decimals.
    money->setFocus(); // typed in again: the bare number, no dots to step over
    EXPECT_EQ(money->text(), QStringLiteral("-1234567,5"));
    EXPECT_TRUE(dlg.log().isEmpty()) << dlg.log().join('\n').toStdString();
}

TEST(DBComboBox, AChoiceStoresItsValue) {
    auto ds = host::test::suppliersDataSet();
    host::TDataSource dts(nullptr, ds.get());
    host::TDBComboBox combo;
    combo.SetDataSource(&dts);
    combo.SetDataField(QStringLiteral("IDSITUCADA"));
    // Display texts and stored codes pair up by position, so item 1 shows Inativo and stores I.
    combo.SetItems({QStringLiteral("Ativo"), QStringLiteral("Inativo")},
                   {QStringLiteral("A"), QStringLiteral("I")});
    EXPECT_EQ(combo.currentText(), QStringLiteral("Ativo"));
    combo.setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the test emits it itself to stand in for a
    // user's choice.
    Q_EMIT combo.activated(1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("IDSITUCADA")).AsString(), QStringLiteral("I"));
    ds->Next(); // posts
    EXPECT_EQ(combo.currentText(), QStringLiteral("Inativo"));
    ds->Next();
    EXPECT_EQ(combo.currentText(), QStringLiteral("Ativo"));
    ds->First();
    EXPECT_EQ(combo.currentText(), QStringLiteral("Inativo"));
}

// TDateEditPlus is tested without a field. An impossible day with a two-digit year keeps focus and
// raises one error. A date set in code lets Tab move on and is shown with a four-digit year.
TEST(DateEditPlus, RefusesAnImpossibleDateWhenLeftAndReadsTheRest) {
    host::test::ScriptedDialogs dlg;
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* start = new host::TDateEditPlus(&form);
    auto* other = new QLineEdit(&form);
    layout->addWidget(start);
    layout->addWidget(other);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_TRUE(start->IsEmpty());
    EXPECT_FALSE(start->Date().isValid());

    start->setFocus();
    QTest::keyClicks(start, QStringLiteral("310226"));
    QTest::keyClick(start, Qt::Key_Tab);
    QApplication::processEvents();
    // Tab did not move focus because the date was refused.
    EXPECT_TRUE(start->hasFocus());
    EXPECT_EQ(dlg.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("'31/02/26' não é uma data válida.")});

    start->SetDate(QDate(2026, 3, 1));
    QTest::keyClick(start, Qt::Key_Tab);
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(start->Date(), QDate(2026, 3, 1));
    EXPECT_EQ(start->text(), QStringLiteral("01/03/2026"));
}
