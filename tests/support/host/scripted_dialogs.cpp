#include "tests/support/host/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace host::test {

ScriptedDialogs::ScriptedDialogs() { setDialogs(this); }

ScriptedDialogs::~ScriptedDialogs() {
    setDialogs(nullptr);
    EXPECT_TRUE(alertAnswers_.empty()) << alertAnswers_.size() << " MsgAlertEx answer(s) unused";
    EXPECT_TRUE(messageAnswers_.empty()) << messageAnswers_.size() << " MessageDlg answer(s) unused";
    EXPECT_TRUE(barCodes_.empty()) << barCodes_.size() << " bar code(s) unread";
}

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

void ScriptedDialogs::unexpected(const QString& line) {
    record(line);
    ADD_FAILURE() << "Dialog shown with no answer queued: " << line.toStdString()
                  << "\nShown so far:\n  " << log_.join(QStringLiteral("\n  ")).toStdString();
    throw std::logic_error("unscripted dialog: " + line.toStdString());
}

void ScriptedDialogs::showError(const QString& text) { record(QStringLiteral("error: ") + text); }

void ScriptedDialogs::showDetailError(const QString& text, const QString& detail) {
    record(QStringLiteral("detail: %1 | %2").arg(text, detail));
}

int ScriptedDialogs::msgAlertEx(const QString& text, int, const QStringList& captions, int, int,
                                int) {
    return answer(alertAnswers_,
                  QStringLiteral("alert: %1 [%2]").arg(text, captions.join(QLatin1Char(','))));
}

int ScriptedDialogs::messageDlg(const QString& text, MsgDlgType, int) {
    return answer(messageAnswers_, QStringLiteral("message: ") + text);
}

void ScriptedDialogs::showProgress(QWidget*, int, const QString& text) {
    record(QStringLiteral("progress: ") + text);
}

void ScriptedDialogs::hideProgress() { record(QStringLiteral("progress hidden")); }

QString ScriptedDialogs::readBarCode(const QString& prompt) {
    return answer(barCodes_, QStringLiteral("barcode: ") + prompt);
}

} // namespace host::test
