#include "entry/browse_events.h"

#include "entry/lanc_nf_entrada.h"
#include "platform/host/guard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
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

void installTabVeto(TfrmLancNFEntrada& screen) {
    QTabBar* bar = screen.pgcPadrao->tabBar();
    auto* hook = new EventHook(bar, [&screen, bar](QObject*, QEvent* event) {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        const int index = bar->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index < 0 || index == bar->currentIndex() || !bar->isTabEnabled(index))
            return false;
        bool allowed = false;
        host::guard([&] { allowed = screen.pgcPadraoChanging(index); });
        return !allowed; // eaten: the tab stays
    });
    bar->installEventFilter(hook);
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
