#pragma once

// The scripted stand-in for the host's windows: a test queues the answers it expects to give,
// runs the screen logic, then compares the record of every text shown. A dialog that asks for an
// answer nobody queued fails the test at once, and so does a queued answer left unused.

#include "platform/host/dialogs.h"
#include "tests/support/host/qt_printers.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <variant>

namespace host::test {

// One MsgAlertEx call with everything it was given.
struct AlertCall {
    QString text;
    int dialogType = 0;
    QStringList captions;
    int arg1 = 0, arg2 = 0, arg3 = 0;
};

class ScriptedDialogs : public Dialogs {
public:
    // Installs itself as the module's dialogs; the destructor restores the real ones.
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Queues the answer of the next MsgAlertEx (10 first button, 11 second...).
    ScriptedDialogs& answerAlert(int code);
    // Queues the answer of the next MessageDlg (a ModalResult).
    ScriptedDialogs& answerMessage(int result);

    // Queues what the next operator-and-password dialog answers, or that the user cancels it.
    ScriptedDialogs& answerCredentials(const QString& op, const QString& password);
    ScriptedDialogs& cancelCredentials();

    // Queues what the next bar-code prompt reads (empty: the user cancels).
    ScriptedDialogs& answerBarCode(const QString& read);
    // The path the next save-file question answers (empty: the user cancels).
    ScriptedDialogs& answerSaveFile(const QString& path);

    // Queues the outcome of the next search or pick list that has rows to show.
    ScriptedDialogs& answerSearch(SearchAnswer answer);
    // Picks the first row whose texts include text (a single-choice search).
    ScriptedDialogs& pickRowWith(const QString& text);

    // Everything shown, in order, one line each:
    //   "error: <text>", "detail: <text> | <detail>", "alert: <text> [<caption>,<caption>]",
    //   "message: <text>", "progress: <text>", "progress hidden", "barcode: <prompt>",
    //   "search: <title> (<n> rows)", "search: <title> (empty: <message>)",
    //   "credentials: <title> | <prompt>".
    const QStringList& log() const { return log_; }
    // The lines of one kind, without their prefix ("error", "alert", "progress"...).
    QStringList shown(const QString& kind) const;
    // Every MsgAlertEx call in order, for checks on the dialog type and the trailing numbers.
    const QVector<AlertCall>& alertCalls() const { return alertCalls_; }
    void clear() {
        log_.clear();
        alertCalls_.clear();
    }

    void showError(const QString& text) override;
    void showDetailError(const QString& text, const QString& detail) override;
    int msgAlertEx(const QString& text, int dialogType, const QStringList& captions, int arg1,
                   int arg2, int arg3) override;
    int messageDlg(const QString& text, MsgDlgType type, int buttons) override;
    void showProgress(QWidget* owner, int animation, const QString& text) override;
    void hideProgress() override;
    QString readBarCode(const QString& prompt) override;
    QString saveFileName(const QString& title, const QString& suggested,
                         const QString& filter) override;
    std::optional<Credentials> askCredentials(const QString& title, const QString& prompt) override;
    SearchAnswer search(const SearchRequest& request) override;
    // The last request that had rows, to check what the user would have seen.
    const SearchRequest& lastSearch() const { return lastSearch_; }

protected:
    // Fails the running test and stops the action: an unscripted question has no sane answer.
    [[noreturn]] void unexpected(const QString& line);
    void record(const QString& line) { log_ << line; }
    // Records line and hands out the next queued answer.
    template <typename T> T answer(std::deque<T>& queue, const QString& line) {
        if (queue.empty())
            unexpected(line);
        record(line);
        T given = std::move(queue.front());
        queue.pop_front();
        return given;
    }

private:
    std::deque<int> alertAnswers_;
    std::deque<int> messageAnswers_;
    std::deque<QString> barCodes_;
    std::deque<QString> saveFiles_;
    std::deque<std::optional<Credentials>> credentials_;
    // A search answer, or the text of the row to pick once the rows are known.
    std::deque<std::variant<SearchAnswer, QString>> searches_;
    SearchRequest lastSearch_;
    QStringList log_;
    QVector<AlertCall> alertCalls_;
};

} // namespace host::test
