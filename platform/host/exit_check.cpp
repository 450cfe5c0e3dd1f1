#include "platform/host/exit_check.h"

#include "platform/host/guard.h"

#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace host {

bool checkOnExit(QWidget* control, const QFocusEvent* event, const std::function<void()>& check) {
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return true;
    if (guard(check))
        return true;
    // After the focus change under way has finished, or it would take the focus away again.
    QPointer<QWidget> back(control);
    QTimer::singleShot(0, control, [back] {
        if (back)
            back->setFocus(Qt::OtherFocusReason);
    });
    return false;
}

bool movedByUser(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
}

} // namespace host
