/*
 * Routes the host's dialog routines to one Dialogs object: the installed one when set, otherwise a
 * single lazily created widget implementation. A file-level flag records whether a progress window
 * is open between ActiveShowAvi and DeactiveShowAvi.
 */
#include "platform/host/dialogs.h"

#include "platform/host/widget_dialogs.h"

namespace host {

namespace {

Dialogs* installed = nullptr;
bool progressActive = false;

// Never destroyed: its windows belong to the application object, which goes first at exit.
Dialogs& realDialogs() {
    static auto* real = new WidgetDialogs;
    return *real;
}

} // namespace

Dialogs& dialogs() {
    return installed ? *installed : realDialogs();
}

void setDialogs(Dialogs* d) {
    installed = d;
    // A newly installed set starts with no progress window counted as open.
    progressActive = false;
}

void MensErro(const QString& text, bool abort) {
    dialogs().showError(text);
    // The error is shown before the throw, so the user sees it even though the action ends.
    if (abort)
        throw EAbort();
}

void ShowDetailError(const QString& text, const QString& detail) {
    dialogs().showDetailError(text, detail);
}

int MsgAlertEx(const QString& text, int dialogType, const QStringList& captions, int arg1, int arg2,
               int arg3) {
    return dialogs().msgAlertEx(text, dialogType, captions, arg1, arg2, arg3);
}

int MessageDlg(const QString& text, MsgDlgType type, int buttons) {
    return dialogs().messageDlg(text, type, buttons);
}

void ActiveShowAvi(QWidget* form, int animation, const QString& text) {
    // The flag is set before showProgress is called.
    progressActive = true;
    dialogs().showProgress(form, animation, text);
}

void DeactiveShowAvi() {
    progressActive = false;
    dialogs().hideProgress();
}

bool ProgressActive() {
    return progressActive;
}

void runBusy(const std::function<void()>& work) {
    dialogs().runBusy(work);
}

} // namespace host
