#pragma once

// Acting on a modal dialog a test is about to open with exec(): the action waits until the dialog
// is really the active modal window, as a user would, rather than firing at the first turn of
// whatever event loop runs first (a server call's wait loop runs before the dialog is shown).
// When the dialog does not come, the test fails instead of hanging.

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace host::test {

template <typename Dialog = QDialog>
void whenModalShows(std::function<void(Dialog*)> act, int timeoutMs = 10000) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, deadline] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        } else if (deadline.hasExpired()) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog of the expected kind was shown";
            // Whatever modal window is up instead would keep the test waiting in it for ever.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    poll->start();
}

} // namespace host::test
