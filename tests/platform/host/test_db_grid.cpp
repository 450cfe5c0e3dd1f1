/*
 * Exercises TDBGrid bound through a TDataSource to the suppliers fixture. The model mirrors the
 * dataset's records, formats, titles and alignment, the current row and the cursor follow each
 * other, and text typed into cells goes through the fields. A refused post keeps the grid on the
 * record, and a refused field value reopens the cell with the typed text; either error is shown
 * through ScriptedDialogs. OnEditButtonClick, OnCellStyle and OnColExit are checked for the field
 * or record they see. For the column exit, the test also checks where the next editor opens after
 * the exit moves the selection.
 */
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "tests/platform/host/host_dataset_fixture.h"
#include "tests/support/host/scripted_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace nfe::data;

namespace {

class DBGrid : public ::testing::Test {
protected:
    DBGrid() {
        // Each column gives a field name, a title, a width, two flags and a button style. As the
        // tests below show, a false first flag hides the IDSITUCADA column and a true second flag
        // keeps the code column from taking typing. An empty title still yields a header, Código
        // for the code column.
        grid.SetColumns({
            {QStringLiteral("CDFORNECED"), QString(), 60, true, true, host::cbsAuto},
            {QStringLiteral("NMFORNECED"), QStringLiteral("Razão social"), 0, true, false,
             host::cbsEllipsis},
            {QStringLiteral("IDSITUCADA"), QString(), 0, false, false, host::cbsAuto},
            {QStringLiteral("VRLIMITE"), QString(), 0, true, false, host::cbsAuto},
        });
        grid.SetDataSource(&dts);
    }

    // Reads row r's display texts through the model, one per column, hidden ones included.
    QStringList row(int r) const {
        QStringList texts;
        for (int c = 0; c < grid.model()->columnCount(); ++c)
            texts << grid.model()->index(r, c).data().toString();
        return texts;
    }
    QString current() const { return ds->FieldByName(QStringLiteral("CDFORNECED")).AsString(); }

    std::unique_ptr<TClientDataSet> ds = host::test::suppliersDataSet();
    host::TDataSource dts{nullptr, ds.get()};
    host::test::ScriptedDialogs dlg;
    host::TDBGrid grid;
};

} // namespace

TEST_F(DBGrid, ShowsTheRecordsInOrderWithTheirFormatsAndTitles) {
    ASSERT_EQ(grid.model()->rowCount(), 3);
    // Amounts come back with grouping dots and two decimals, for example 1.234,50.
    EXPECT_EQ(row(0), (QStringList{"0001", "Aços Paraná Ltda", "A", "10,00"}));
    EXPECT_EQ(row(2), (QStringList{"0003", "Parafusos Paraná", "A", "1.234,50"}));
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("Razão social"));
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Código"));
    EXPECT_TRUE(grid.isColumnHidden(2));
    // IndiceCol matches the field name regardless of case and gives -1 for a field that has no
    // column.
    EXPECT_EQ(host::IndiceCol(grid, QStringLiteral("vrlimite")), 3);
    EXPECT_EQ(host::IndiceCol(grid, QStringLiteral("DTCADASTRO")), -1);
    ds->Last();
    // GridText reads the named column on the cursor's record, the last one here.
    EXPECT_EQ(host::GridText(grid, QStringLiteral("VRLIMITE")), QStringLiteral("1.234,50"));
    // Amounts line up on the right, texts stay on the left.
    const auto alignment = [this](int column) {
        return grid.model()->index(0, column).data(Qt::TextAlignmentRole).toInt();
    };
    EXPECT_EQ(alignment(3), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(alignment(1) & Qt::AlignRight);
}

TEST_F(DBGrid, TheCurrentRowFollowsTheCursorBothWays) {
    ds->Last();
    // Moving the dataset moves the grid's row; setting the grid's index moves the cursor back and
    // selects that column's field.
    EXPECT_EQ(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(grid.model()->index(1, 1));
    EXPECT_EQ(current(), QStringLiteral("0002"));
    EXPECT_EQ(grid.SelectedField()->FieldName(), QStringLiteral("NMFORNECED"));
}

TEST_F(DBGrid, ARefusedMoveKeepsTheGridOnTheRecordBeingEdited) {
    // Every post is refused, so any move that has to post fails.
    ds->BeforePost = [](TClientDataSet&) { host::MensErro(QStringLiteral("Limite inválido.")); };
    grid.setCurrentIndex(grid.model()->index(0, 3));
    // setData writes through the field: the dataset enters dsEdit and the cell shows the new
    // amount formatted.
    ASSERT_TRUE(grid.model()->setData(grid.currentIndex(), QStringLiteral("99,5")));
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("VRLIMITE")).AsFloat(), 99.5);
    EXPECT_EQ(grid.model()->index(0, 3).data().toString(), QStringLiteral("99,50"));

    // Leaving the edited record tries to post. The refusal shows one error, and both the cursor
    // and the grid stay on the first row.
    grid.setCurrentIndex(grid.model()->index(2, 3));
    QApplication::processEvents();
    EXPECT_EQ(dlg.shown(QStringLiteral("error")), QStringList{QStringLiteral("Limite inválido.")});
    EXPECT_EQ(current(), QStringLiteral("0001"));
    EXPECT_EQ(grid.currentIndex().row(), 0);
}

TEST_F(DBGrid, ReadOnlyColumnsAndFieldsTakeNoTyping) {
    // Editability comes from the column's read-only flag and also from the field's own read-only
    // state, read when flags is asked.
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
    ds->FieldByName(QStringLiteral("NMFORNECED")).SetReadOnly(true);
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(DBGrid, TheRecordBeingInsertedShowsAtItsPlace) {
    // Append adds a fourth row at the end and makes it current. Its cells start empty and follow
    // the fields as they are set, and Cancel removes the row again.
    ds->Append();
    ASSERT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    EXPECT_EQ(row(3).value(0), QString());
    ds->FieldByName(QStringLiteral("CDFORNECED")).SetAsString(QStringLiteral("0009"));
    EXPECT_EQ(row(3).value(0), QStringLiteral("0009"));
    ds->Cancel();
    EXPECT_EQ(grid.model()->rowCount(), 3);
}

TEST_F(DBGrid, TypingInACellWritesThroughTheFieldAndDownPastTheEndAppends) {
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
    grid.setCurrentIndex(grid.model()->index(2, 1));
    // The editor takes focus, which is how the test finds it.
    QTest::keyClick(&grid, Qt::Key_F2); // opens the cell's editor
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Parafusos Sul"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits a closed editor's text on the next turn
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NMFORNECED")).AsString(),
              QStringLiteral("Parafusos Sul"));

    // Down from the last row appends a blank record; Escape cancels it and three records remain.
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NMFORNECED")).AsString(), QString());
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST_F(DBGrid, ARefusedCellValueReopensTheCellWithWhatWasTyped) {
    // A negative limit makes validation raise an error.
    ds->FieldByName(QStringLiteral("VRLIMITE")).OnValidate = [](TField& f) {
        if (f.AsFloat() < 0)
            host::MensErro(QStringLiteral("Limite negativo."));
    };
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setCurrentIndex(grid.model()->index(1, 3));
    grid.edit(grid.currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("-5"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Two event turns are given, so both the commit of the closed editor and the reopening of the
    // cell have run.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(dlg.shown(QStringLiteral("error")), QStringList{QStringLiteral("Limite negativo.")});
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor && editor->parentWidget() == grid.viewport()); // the cell is open again
    EXPECT_EQ(editor->text(), QStringLiteral("-5"));
    // The field keeps the second record's old amount.
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("VRLIMITE")).AsFloat(), 0.0);
}

TEST_F(DBGrid, TheEllipsisButtonRunsTheSearchInsideTheGuard) {
    int clicks = 0;
    // The handler checks that it sees the ellipsis column's field, then throws; the error becomes
    // a dialog instead of escaping the key press.
    grid.OnEditButtonClick = [&](host::TDBGrid& g) {
        ++clicks;
        EXPECT_EQ(g.SelectedField()->FieldName(), QStringLiteral("NMFORNECED"));
        throw std::runtime_error("Pesquisa indisponível.");
    };
    grid.SetSelectedIndex(1);
    // Ctrl+Return presses the cell's button. On the amount column, which has no button, nothing
    // fires, so the count stays at one.
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier);
    grid.SetSelectedIndex(3); // no button there
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dlg.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("Pesquisa indisponível.")});
}

TEST_F(DBGrid, CellStylesSeeTheirOwnRecord) {
    QStringList inactive;
    // The hook gets the cell being painted, and Value reads that row's record rather than the
    // cursor's; only the second record holds I.
    grid.OnCellStyle = [&](host::TDBGrid&, const host::TGridCell& cell,
                           QStyleOptionViewItem& option) {
        if (cell.Value(QStringLiteral("IDSITUCADA")).toString() == QLatin1String("I")) {
            option.palette.setColor(QPalette::Text, Qt::red);
            const QString code = cell.Value(QStringLiteral("CDFORNECED")).toString();
            if (!inactive.contains(code))
                inactive << code;
        }
    };
    grid.resize(500, 200);
    // grab renders the grid, which calls the style hook for each painted cell.
    grid.grab();
    EXPECT_EQ(inactive, QStringList{QStringLiteral("0002")});
}

// A column exit sees the column being left, as it checks that column; when it moves the cursor on
// (as the product's exit goes to the quantity), Tab's editor opens where it moved, once.
TEST_F(DBGrid, TheColumnExitSeesTheColumnLeftAndTabFollowsWhereItMoves) {
    QStringList left;
    // The exit handler records the field being left and, from the name column, jumps to the amount
    // column.
    grid.OnColExit = [&](host::TDBGrid& g) {
        left << g.SelectedField()->FieldName();
        if (g.SelectedField()->FieldName() == QLatin1String("NMFORNECED"))
            g.SetSelectedIndex(3);
    };
    grid.show();
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setCurrentIndex(grid.model()->index(0, 1));
    left.clear();
    grid.edit(grid.currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(left, QStringList{QStringLiteral("NMFORNECED")});
    // The selection is on the amount column, and the editor now open lies over that cell, so Tab
    // opened it where the exit moved.
    EXPECT_EQ(grid.currentIndex().column(), 3);
    EXPECT_EQ(grid.SelectedField()->FieldName(), QStringLiteral("VRLIMITE"));
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor && editor->parentWidget() == grid.viewport());
    EXPECT_EQ(editor->geometry().x(), grid.visualRect(grid.currentIndex()).x());
}
