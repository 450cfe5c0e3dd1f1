#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;

namespace host {

// An indeterminate bar drawn from the elapsed time, so a repaint alone moves it: it keeps moving
// while the event loop is blocked by a call, without running the loop (and its timers)
// re-entrantly.
class BusyBar : public QWidget {
public:
    explicit BusyBar(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QElapsedTimer clock_;
};

// The small frameless window shown over the owner form while the module waits for the server.
class ProgressWindow : public QWidget {
public:
    ProgressWindow();

    // Shows (or, when already shown, retitles) the window over owner's window and paints it at
    // once.
    void display(QWidget* owner, int animation, const QString& text);
    void repaintNow();

private:
    void placeOver(QWidget* owner);

    QLabel* text_;
    BusyBar* bar_;
};

} // namespace host
