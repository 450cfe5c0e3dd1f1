#pragma once

// Fails the running test on any Qt warning while it lives: a widget test that makes Qt complain
// has a fault even when its assertions pass. The offscreen platform's notes about what it cannot
// do are not warnings about our code.

#include <QtGlobal>
#include <gtest/gtest.h>

namespace host::test {

class FailOnQtWarnings {
public:
    FailOnQtWarnings() : previous_(qInstallMessageHandler(&check)) {}
    ~FailOnQtWarnings() { qInstallMessageHandler(previous_); }
    FailOnQtWarnings(const FailOnQtWarnings&) = delete;
    FailOnQtWarnings& operator=(const FailOnQtWarnings&) = delete;

private:
    static void check(QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (msg.startsWith(QStringLiteral("This plugin does not support")))
            return;
        if (type != QtDebugMsg && type != QtInfoMsg)
            ADD_FAILURE() << "Qt warning: " << msg.toStdString();
    }
    QtMessageHandler previous_;
};

} // namespace host::test
