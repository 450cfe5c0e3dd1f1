#include "entry/browse_events.h"

#include "entry/lanc_nf_entrada.h"
#include "platform/host/guard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

class EventHook : public QObject {
public:
    using Handler = std::function<bool(QObject*, QEvent*)>;
    EventHook(QObject* parent, Handler handler) : QObject(parent), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

private:
    Handler handler_;
};

} // namespace

namespace {

// The tab a key press would open: Ctrl+Tab and Ctrl+PgDown move right, Ctrl+Shift+Tab and
// Ctrl+PgUp left (on the tab bar itself the arrow keys too), skipping disabled tabs; -1 if none.
int tabAfterKey(const QTabBar& bar, const QKeyEvent& key, bool onBar) {
    const bool ctrl = key.modifiers() & Qt::ControlModifier;
    int step = 0;
    if ((ctrl && key.key() == Qt::Key_Tab) || (ctrl && key.key() == Qt::Key_PageDown) ||
        (onBar && key.key() == Qt::Key_Right))
        step = 1;
    else if ((ctrl && key.key() == Qt::Key_Backtab) || (ctrl && key.key() == Qt::Key_PageUp) ||
             (onBar && key.key() == Qt::Key_Left))
        step = -1;
    if (step == 0)
        return -1;
    const int count = bar.count();
    for (int i = 1; i < count; ++i) {
        const int index = ((bar.currentIndex() + step * i) % count + count) % count;
        if (bar.isTabEnabled(index))
            return index;
    }
    return -1;
}

} // namespace

void installTabVeto(TfrmLancNFEntrada& screen) {
    QTabBar* bar = screen.pgcPadrao->tabBar();
    // Whether leaving the current tab for index is allowed; a refused check keeps the tab.
    const auto allowed = [&screen, bar](int index) {
        if (index < 0 || index == bar->currentIndex() || !bar->isTabEnabled(index))
            return true;
        bool ok = false;
        host::guard([&] { ok = screen.pgcPadraoChanging(index); });
        return ok;
    };
    auto* mouse = new EventHook(bar, [bar, allowed](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress)
            return !allowed(bar->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        if (event->type() == QEvent::KeyPress)
            return !allowed(tabAfterKey(*bar, *static_cast<QKeyEvent*>(event), true));
        return false;
    });
    bar->installEventFilter(mouse);
    // Ctrl+Tab reaches the tab widget from whichever of its children has the focus.
    auto* keys = new EventHook(screen.pgcPadrao, [bar, allowed](QObject*, QEvent* event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        return !allowed(tabAfterKey(*bar, *static_cast<QKeyEvent*>(event), false));
    });
    screen.pgcPadrao->installEventFilter(keys);
}

void installBranchPanelExit(TfrmLancNFEntrada& screen) {
    QPointer<TfrmLancNFEntrada> guardScreen(&screen);
    auto* hook = new EventHook(&screen, [guardScreen](QObject*, QEvent* event) {
        if (event->type() != QEvent::FocusOut)
            return false;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
            reason != Qt::MouseFocusReason)
            return false;
        // Where the focus lands is known only once the change is over.
        QTimer::singleShot(0, guardScreen, [guardScreen] {
            QWidget* now = QApplication::focusWidget();
            if (!guardScreen || !now || !guardScreen->isAncestorOf(now) ||
                guardScreen->panFilial->isAncestorOf(now))
                return;
            host::guard([&] { guardScreen->panFilialExit(); });
        });
        return false;
    });
    screen.medCdFilial->installEventFilter(hook);
}
