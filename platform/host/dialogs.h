#pragma once

// Every dialog, progress window and confirmation the module shows goes through one interface, so
// that the real window toolkit can be swapped for a scripted double in tests (answers queued,
// every shown text recorded) and screen logic is tested without anybody clicking.

#include "platform/host/search_request.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace host {

// The host's silent abort: ends the running action quietly. The guard around every Qt entry point
// swallows it; any other exception becomes an error dialog.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Button set and answers of the standard dialog.
enum MsgDlgButton : int {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64
};
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};

// What a user typed to identify himself for a release: operator code and password.
struct Credentials {
    QString operador;
    QString senha;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows an error text (MensErro's display; MensErro then throws EAbort).
    virtual void showError(const QString& text) = 0;
    // Shows an error with a detail part the user may unfold (ShowDetailError).
    virtual void showDetailError(const QString& text, const QString& detail) = 0;
    // A dialog whose buttons carry the given captions; answers 10 for the first button, 11 for
    // the second, and so on. The trailing integers are passed through as the callers give them.
    virtual int msgAlertEx(const QString& text, int dialogType, const QStringList& captions,
                           int arg1, int arg2, int arg3) = 0;
    // The standard dialog: buttons is an OR of MsgDlgButton; answers a ModalResult.
    virtual int messageDlg(const QString& text, MsgDlgType type, int buttons) = 0;

    // The progress window: animation 6 for server transfers, 0 while reconnecting.
    virtual void showProgress(QWidget* owner, int animation, const QString& text) = 0;
    virtual void hideProgress() = 0;

    // Runs a long blocking call (a server request) so the progress window stays painted while it
    // runs. The real windows run it on a worker thread, which must not touch widgets; the default
    // runs it in place.
    virtual void runBusy(const std::function<void()>& work) { work(); }

    // Asks for a bar code to be read (a scanner types it like a keyboard); empty when cancelled.
    virtual QString readBarCode(const QString& prompt) {
        (void)prompt;
        return QString();
    }

    // Asks an authorised user for operator and password (the supervisor's release); nothing when
    // the user cancels.
    virtual std::optional<Credentials> askCredentials(const QString& title, const QString& prompt) {
        (void)title;
        (void)prompt;
        return std::nullopt;
    }

    // Asks where to save a file (a report as PDF): the chosen path, empty when cancelled.
    // suggested: the proposed file name; filter: "PDF (*.pdf)".
    virtual QString saveFileName(const QString& title, const QString& suggested,
                                 const QString& filter) {
        (void)title;
        (void)suggested;
        (void)filter;
        return QString();
    }

    // A search or pick list over the request's rows; an empty list only shows its message.
    virtual SearchAnswer search(const SearchRequest& request) {
        (void)request;
        return SearchAnswer::cancel();
    }
};

// The dialogs the module uses: the host installs the real ones at start, tests a scripted double.
Dialogs& dialogs();
// Installs d (not owned); nullptr restores the default, which is the real windows.
void setDialogs(Dialogs* d);

// The host's routines, as the screens call them.
// Shows text as an error; with abort true (the usual case) it then throws EAbort so nothing after
// the call runs, with abort false the caller goes on (used where the caller asks again).
void MensErro(const QString& text, bool abort = true);
void ShowDetailError(const QString& text, const QString& detail);
int MsgAlertEx(const QString& text, int dialogType, const QStringList& captions, int arg1, int arg2,
               int arg3);
int MessageDlg(const QString& text, MsgDlgType type, int buttons);
void ActiveShowAvi(QWidget* form, int animation, const QString& text = QString());
void DeactiveShowAvi();
// True between ActiveShowAvi and DeactiveShowAvi.
bool ProgressActive();
// Runs work through the installed dialogs' runBusy; exceptions come back to the caller.
void runBusy(const std::function<void()>& work);

} // namespace host
