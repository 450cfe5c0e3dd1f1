// The search window, shown offscreen and driven with the keyboard.

#include "platform/host/search_dialog.h"
#include "platform/host/widget_dialogs.h"
#include "tests/support/host/modal.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using host::SearchAnswer;
using host::SearchDialog;
using host::SearchRequest;

namespace {

SearchRequest suppliers(bool multi = false) {
    SearchRequest r;
    r.title = QStringLiteral("Fornecedores");
    r.emptyMessage = QStringLiteral("Não há fornecedores cadastrados.");
    r.headers = QStringList{QStringLiteral("Código"), QStringLiteral("Nome")};
    r.rows = {{"0001", "Aços Paraná Ltda"},
              {"0002", "Borrachas Sul S/A"},
              {"0003", "Parafusos Paraná"},
              {"0004", "Tintas Norte"}};
    r.multiSelect = multi;
    return r;
}

// Shows the dialog, lets drive type into it once it is active, runs it to its end.
SearchAnswer run(const SearchRequest& request, const std::function<void(SearchDialog&)>& drive) {
    SearchDialog dialog(request);
    // The drive runs from a zero-delay timer so that it fires inside exec()'s event loop, after
    // the dialog is on screen. If the window never becomes active, the timer rejects the dialog,
    // so exec() returns instead of hanging the test.
    QTimer::singleShot(0, &dialog, [&] {
        if (QTest::qWaitForWindowActive(&dialog))
            drive(dialog);
        else
            dialog.reject();
    });
    dialog.exec();
    // The answer is read only after exec() has returned, so it holds whatever the drive's keys or
    // the rejection left in it.
    return dialog.answer();
}

} // namespace

TEST(SearchDialog, TypingNarrowsTheRowsAndEnterTakesTheCurrentOne) {
    int shown = -1;
    const SearchAnswer a = run(suppliers(), [&](SearchDialog& d) {
        QTest::keyClicks(d.filterEdit(), QStringLiteral("PARANA")); // any case, no accent
        // The count comes from the grid's model after typing, so it counts only the filtered rows.
        // "PARANA" matches row 0 and row 2, which gives 2.
        shown = d.grid()->model()->rowCount();
        QTest::keyClick(d.filterEdit(), Qt::Key_Down);
        QTest::keyClick(d.filterEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(a.picked);
    // Rows in the answer index the request's unfiltered list. The matches are rows 0 and 2, and
    // Down moves from the first match to the second, which is row 2.
    EXPECT_EQ(a.rows, QVector<int>{2}); // the second match is the third row of the list
}

TEST(SearchDialog, EscapeGivesUpAndEnterOnNoMatchWaits) {
    const SearchAnswer a = run(suppliers(), [](SearchDialog& d) {
        QTest::keyClicks(d.filterEdit(), QStringLiteral("zzz"));
        QTest::keyClick(d.filterEdit(), Qt::Key_Return);
        // With no row matching, Return leaves the dialog open. The check runs before Escape closes
        // it.
        EXPECT_TRUE(d.isVisible());
        QTest::keyClick(d.filterEdit(), Qt::Key_Escape);
    });
    EXPECT_FALSE(a.picked);
}

TEST(SearchDialog, PickListsMarkRowsWithTheSpaceBar) {
    SearchRequest r = suppliers(true);
    // Row 3 starts out marked. The keys never touch it, so the answer keeps it beside row 0 and
    // comes out as {0, 3}.
    r.marked = {3};
    const SearchAnswer a = run(r, [](SearchDialog& d) {
        QTest::keyClick(d.filterEdit(), Qt::Key_Space); // marks the first row
        QTest::keyClick(d.filterEdit(), Qt::Key_Down);
        QTest::keyClick(d.filterEdit(), Qt::Key_Space); // and the second
        QTest::keyClick(d.filterEdit(), Qt::Key_Space); // unmarks it again
        QTest::keyClick(d.filterEdit(), Qt::Key_Return);
    });
    EXPECT_TRUE(a.picked);
    EXPECT_EQ(a.rows, (QVector<int>{0, 3}));
}

TEST(SearchDialog, AnEmptyListShowsItsMessageAndPicksNothing) {
    SearchRequest r = suppliers();
    r.rows.clear();
    QString title, text;
    // The handler is registered before the search runs because the box is modal. It records the
    // title and text, then accepts the box so that search() can return.
    host::test::whenModalShows<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    // This goes through WidgetDialogs rather than SearchDialog directly. On that path an empty
    // list brings up the message box, and the answer comes back unpicked.
    host::WidgetDialogs real;
    EXPECT_FALSE(real.search(r).picked);
    EXPECT_EQ(title, QStringLiteral("Fornecedores"));
    EXPECT_EQ(text, QStringLiteral("Não há fornecedores cadastrados."));
}
