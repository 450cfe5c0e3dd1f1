/*
 * Builds the wait window: a frameless, application-modal tool window with a centred message above
 * a bar that paints its own animation. display sets the text, places and shows the window only
 * when it is hidden, and forces a paint; repaintNow lets a caller refresh the bar while the event
 * loop is busy.
 */
#include "platform/host/progress_window.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace host {

namespace {
constexpr int kPeriodMs = 1500; // one sweep of the busy block across the bar
}

BusyBar::BusyBar(QWidget* parent) : QWidget(parent) {
    clock_.start();
    setObjectName(QStringLiteral("barProgresso"));
}

QSize BusyBar::sizeHint() const {
    return {260, 14};
}

void BusyBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRect(r);
    // The block is a quarter of the inner width and slides from wholly left of the bar to wholly
    // right: with width 259, block 64 and phase 0.5, x = int(0.5 * 323) - 64 = 97. The
    // intersection clips it inside the border.
    const int block = r.width() / 4;
    const double phase = double(clock_.elapsed() % kPeriodMs) / kPeriodMs;
    const int x = int(phase * (r.width() + block)) - block;
    p.fillRect(QRect(x, r.top() + 2, block, r.height() - 3).intersected(r.adjusted(2, 2, -1, -1)),
               palette().color(QPalette::Highlight));
}

ProgressWindow::ProgressWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmShowAvi"));
    setWindowTitle(QStringLiteral("Aguarde..."));
    setWindowModality(Qt::ApplicationModal);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    text_ = new QLabel(frame);
    text_->setObjectName(QStringLiteral("lblTexto"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    bar_ = new BusyBar(frame);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(16, 12, 16, 12);
    inner->addWidget(text_);
    inner->addWidget(bar_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    setMinimumWidth(300);
}

// The animation argument is not used; an empty text shows the window title instead.
void ProgressWindow::display(QWidget* owner, int /*animation*/, const QString& text) {
    text_->setText(text.isEmpty() ? windowTitle() : text);
    adjustSize();
    if (!isVisible()) {
        placeOver(owner);
        show();
        raise();
        // Let the window system map the window so the first paint is seen before the call blocks.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    repaintNow();
}

void ProgressWindow::repaintNow() {
    if (isVisible())
        repaint();
}

void ProgressWindow::placeOver(QWidget* owner) {
    // Centres over the owner's top-level window, else the active window, else the primary screen's
    // available area.
    QWidget* window = owner ? owner->window() : QApplication::activeWindow();
    QRect area;
    if (window && window->isVisible())
        area = window->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    move(area.center() - rect().center());
}

} // namespace host
