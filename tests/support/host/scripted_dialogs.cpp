/*
 * Implements the scripted dialogs. Each answerX call pushes onto a deque of its own kind and
 * returns *this so that calls chain. Each overridden dialog method either only records a log line
 * (errors, progress) or goes through answer(), which records the line and pops the front of its
 * queue. A question whose queue is empty goes to unexpected(), which fails the test and throws.
 * The destructor checks every queue is empty, so answers that were queued but never asked for fail
 * the test too.
 */
#include "tests/support/host/scripted_dialogs.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

namespace host::test {

// Registration happens at construction, so the object must exist before the screen code asks its
// first question.
ScriptedDialogs::ScriptedDialogs() {
    setDialogs(this);
}

// It unregisters first. Then each queue still holding answers is reported as a separate non-fatal
// failure with its count, e.g. two unused alert answers give "2 MsgAlertEx answer(s) unused".
ScriptedDialogs::~ScriptedDialogs() {
    setDialogs(nullptr);
    EXPECT_TRUE(alertAnswers_.empty()) << alertAnswers_.size() << " MsgAlertEx answer(s) unused";
    EXPECT_TRUE(messageAnswers_.empty())
        << messageAnswers_.size() << " MessageDlg answer(s) unused";
    EXPECT_TRUE(barCodes_.empty()) << barCodes_.size() << " bar code(s) unread";
    EXPECT_TRUE(saveFiles_.empty()) << saveFiles_.size() << " save-file answer(s) unused";
    EXPECT_TRUE(credentials_.empty()) << credentials_.size() << " credential answer(s) unused";
    EXPECT_TRUE(searches_.empty()) << searches_.size() << " search answer(s) unused";
}

// Answers come back in the order queued: answerAlert(10).answerAlert(11) hands 10 to the first
// msgAlertEx and 11 to the second.
ScriptedDialogs& ScriptedDialogs::answerAlert(int code) {
    alertAnswers_.push_back(code);
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerMessage(int result) {
    messageAnswers_.push_back(result);
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerBarCode(const QString& read) {
    barCodes_.push_back(read);
    return *this;
}

ScriptedDialogs& ScriptedDialogs::answerSearch(SearchAnswer answer) {
    searches_.emplace_back(std::move(answer));
    return *this;
}

// Only the text is stored; the row index is found in search() once the request's rows are known.
ScriptedDialogs& ScriptedDialogs::pickRowWith(const QString& text) {
    searches_.emplace_back(text);
    return *this;
}

// A line starting with "kind: " yields its text after that prefix, and a line equal to kind alone
// yields an empty entry. For example, shown("error") on "error: Falha" gives "Falha", while
// shown("progress") skips "progress hidden", which has no colon.
QStringList ScriptedDialogs::shown(const QString& kind) const {
    QStringList lines;
    const QString prefix = kind + QStringLiteral(": ");
    for (const QString& line : log_) {
        if (line.startsWith(prefix))
            lines << line.mid(prefix.size());
        else if (line == kind)
            lines << QString();
    }
    return lines;
}

// The line is logged first so it appears in the dump below. The throw stops the screen code, since
// returning any value would let it carry on as if the user had answered.
void ScriptedDialogs::unexpected(const QString& line) {
    record(line);
    ADD_FAILURE() << "Dialog shown with no answer queued: " << line.toStdString()
                  << "\nShown so far:\n  " << log_.join(QStringLiteral("\n  ")).toStdString();
    throw std::logic_error("unscripted dialog: " + line.toStdString());
}

void ScriptedDialogs::showError(const QString& text) {
    record(QStringLiteral("error: ") + text);
}

void ScriptedDialogs::showDetailError(const QString& text, const QString& detail) {
    record(QStringLiteral("detail: %1 | %2").arg(text, detail));
}

// Every call is kept in alertCalls_ before the queue is checked, so even an unscripted alert
// appears there. The log line joins the captions with commas, e.g. "alert: Save? [Yes,No]".
int ScriptedDialogs::msgAlertEx(const QString& text, int dialogType, const QStringList& captions,
                                int arg1, int arg2, int arg3) {
    alertCalls_.append({text, dialogType, captions, arg1, arg2, arg3});
    return answer(alertAnswers_,
                  QStringLiteral("alert: %1 [%2]").arg(text, captions.join(QLatin1Char(','))));
}

// The dialog type and buttons are dropped; only the text reaches the log.
int ScriptedDialogs::messageDlg(const QString& text, MsgDlgType, int) {
    return answer(messageAnswers_, QStringLiteral("message: ") + text);
}

void ScriptedDialogs::showProgress(QWidget*, int, const QString& text) {
    record(QStringLiteral("progress: ") + text);
}

void ScriptedDialogs::hideProgress() {
    record(QStringLiteral("progress hidden"));
}

ScriptedDialogs& ScriptedDialogs::answerCredentials(const QString& op, const QString& password) {
    credentials_.push_back(Credentials{op, password});
    return *this;
}

ScriptedDialogs& ScriptedDialogs::cancelCredentials() {
    credentials_.push_back(std::nullopt);
    return *this;
}

// A std::nullopt queued by cancelCredentials is handed back as the cancelled outcome.
std::optional<Credentials> ScriptedDialogs::askCredentials(const QString& title,
                                                           const QString& prompt) {
    return answer(credentials_, QStringLiteral("credentials: %1 | %2").arg(title, prompt));
}

ScriptedDialogs& ScriptedDialogs::answerSaveFile(const QString& path) {
    saveFiles_.push_back(path);
    return *this;
}

// The filter argument is neither logged nor checked.
QString ScriptedDialogs::saveFileName(const QString& title, const QString& suggested,
                                      const QString&) {
    return answer(saveFiles_, QStringLiteral("save: %1 (%2)").arg(title, suggested));
}

QString ScriptedDialogs::readBarCode(const QString& prompt) {
    return answer(barCodes_, QStringLiteral("barcode: ") + prompt);
}

SearchAnswer ScriptedDialogs::search(const SearchRequest& request) {
    // A request with no rows never consumes a queued answer: it logs its empty message and
    // cancels. Tests therefore queue answers only for searches that show rows.
    if (request.rows.isEmpty()) {
        record(QStringLiteral("search: %1 (empty: %2)").arg(request.title, request.emptyMessage));
        return SearchAnswer::cancel();
    }
    lastSearch_ = request;
    const auto given =
        answer(searches_,
               QStringLiteral("search: %1 (%2 rows)").arg(request.title).arg(request.rows.size()));
    // A ready SearchAnswer is returned as queued, without being checked against the rows.
    if (const auto* ready = std::get_if<SearchAnswer>(&given))
        return *ready;
    const QString& text = std::get<QString>(given);
    // Otherwise it picks the first row, in request order, where any cell contains the text as a
    // case-sensitive substring: "12" matches a cell "A120".
    for (int i = 0; i < request.rows.size(); ++i)
        if (std::any_of(request.rows[i].begin(), request.rows[i].end(),
                        [&](const QString& cell) { return cell.contains(text); }))
            return SearchAnswer::pick(i);
    // A text that matches no row fails the test but returns cancel instead of throwing, so the
    // screen code goes on.
    ADD_FAILURE() << "No row of the search holds " << text.toStdString();
    return SearchAnswer::cancel();
}

} // namespace host::test
