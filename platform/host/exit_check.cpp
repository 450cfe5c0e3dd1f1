#include "platform/host/exit_check.h"

#include "platform/host/guard.h"

#include <QApplication>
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

namespace {

class UserEnter : public QObject {
public:
    UserEnter(QWidget* control, std::function<void()> enter)
        : QObject(control), control_(control), enter_(std::move(enter)) {
        control->installEventFilter(this);
        // The application tells of a focus change after its focus-in event: until then this
        // still names the control the focus came from.
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { last_ = now; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_ || event->type() != QEvent::FocusIn ||
            !movedByUser(static_cast<QFocusEvent*>(event)->reason()))
            return false;
        const bool fromInside = last_ && (last_ == control_ || control_->isAncestorOf(last_));
        if (!fromInside)
            guard(enter_);
        return false;
    }

private:
    QWidget* control_;
    QPointer<QWidget> last_;
    std::function<void()> enter_;
};

} // namespace

void onUserEnter(QWidget* control, std::function<void()> enter) {
    new UserEnter(control, std::move(enter));
}

} // namespace host
