#pragma once

// Where the clerk left the windows: the main window and every screen (a sub-window of the MDI
// area, or a dialog of its own) open again with the size and position they had when last
// closed. The places live in a per-user settings file, one entry per screen's object name.

#include <QObject>
#include <QSettings>

class QMainWindow;
class QWidget;

class ScreenPlaces : public QObject {
public:
    // Puts main back where it was (or fills its screen the first time) and watches every screen
    // the application shows from now on.
    ScreenPlaces(QMainWindow& main, const QString& file);

    // The file kept in the user's configuration folder.
    static QString defaultFile();
    // Writes the main window's place; called before it goes.
    void keepMainWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore(QWidget& frame, const QString& key);
    void keep(const QWidget& frame, const QString& key);

    QMainWindow& main_;
    QSettings settings_;
};
