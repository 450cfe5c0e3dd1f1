#pragma once

#include "platform/host/dialogs.h"

#include <QPointer>

namespace host {

class ProgressWindow;

// The real windows: message boxes over the active window and the progress window.
class WidgetDialogs : public Dialogs {
public:
    WidgetDialogs();
    ~WidgetDialogs() override;

    void showError(const QString& text) override;
    void showDetailError(const QString& text, const QString& detail) override;
    int msgAlertEx(const QString& text, int dialogType, const QStringList& captions, int arg1,
                   int arg2, int arg3) override;
    int messageDlg(const QString& text, MsgDlgType type, int buttons) override;
    void showProgress(QWidget* owner, int animation, const QString& text) override;
    void hideProgress() override;
    void runBusy(const std::function<void()>& work) override;
    QString readBarCode(const QString& prompt) override;
    QString saveFileName(const QString& title, const QString& suggested,
                         const QString& filter) override;
    SearchAnswer search(const SearchRequest& request) override;
    std::optional<Credentials> askCredentials(const QString& title, const QString& prompt) override;

private:
    // Not owned: a top-level window that must not outlive the application object.
    QPointer<ProgressWindow> progress_;
};

} // namespace host
