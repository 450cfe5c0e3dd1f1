#pragma once

// The host's MDI main window: the module menu loads the invoice package as a shared library and
// calls its entry point; the status bar shows who works where and on which date.

#include <QMainWindow>

class QLibrary;
class QMdiArea;
class ScreenPlaces;

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    // With placesFile the window and its screens open where the clerk left them last time.
    explicit HostWindow(QString packagePath, const QString& placesFile = QString(),
                        QWidget* parent = nullptr);
    ~HostWindow() override;

    QMdiArea* mdiArea() const { return mdi_; }
    // Loads the invoice package (once) and runs its IniProc.
    void openInvoiceEntry();
    // Shows the session in the status bar (operator, branch, date, server).
    void refreshStatus();

private:
    QMdiArea* mdi_;
    QString packagePath_;
    QLibrary* package_ = nullptr;
    ScreenPlaces* places_ = nullptr;
};
