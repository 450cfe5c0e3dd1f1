#pragma once

// What the screen-base tests share: a fixture that fails on any Qt warning and installs the
// scripted dialogs, showing and activating a window (focus is tracked offscreen only then), and
// the screenshot a Screenshot* case takes for the documentation (scripts/screenshots).

#include "tests/support/host/qt_warnings.h"
#include "tests/support/host/scripted_dialogs.h"

#include <QDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace host::test {

class ScreenTest : public ::testing::Test {
protected:
    static void showActive(QWidget& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    static void saveScreenshot(QWidget& w, const QString& fileName) {
        const QString dir = qEnvironmentVariable("NFE_SCREENSHOTS");
        if (dir.isEmpty())
            GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
        QDir().mkpath(dir);
        EXPECT_TRUE(w.grab().save(QDir(dir).filePath(fileName)));
    }

    ScriptedDialogs dialogs;

    FailOnQtWarnings qtWarnings_;
};

} // namespace host::test
