/*
 * Covers the host layer's error path. MensErro shows an error and, by default, ends the action
 * with a silent abort. guard runs an action and returns whether it finished; other exceptions
 * become error dialogs, shown after the progress window and busy cursor are gone. connectGuarded
 * runs slots inside guard with the arguments they take. ScriptedDialogs queues answers and logs
 * each dialog in order, failing the test on an unanswered question or an unused answer.
 */
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "tests/support/host/scripted_dialogs.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdexcept>

using host::test::ScriptedDialogs;

TEST(MensErro, ShowsTheTextAndStopsTheActionUnlessAskedToGoOn) {
    ScriptedDialogs dlg;
    QStringList steps;
    // With its default second argument MensErro throws out of the lambda, so the step after it
    // never runs and guard returns false.
    EXPECT_FALSE(host::guard([&] {
        host::MensErro(QStringLiteral("Fornecedor não cadastrado."));
        steps << QStringLiteral("after abort");
    }));
    // Passing false shows the error but returns, so the action goes on and guard returns true.
    EXPECT_TRUE(host::guard([&] {
        host::MensErro(QStringLiteral("Lote deve ser informado."), false);
        steps << QStringLiteral("after re-prompt");
    }));
    EXPECT_EQ(steps, QStringList{QStringLiteral("after re-prompt")});
    EXPECT_EQ(dlg.log(), (QStringList{QStringLiteral("error: Fornecedor não cadastrado."),
                                      QStringLiteral("error: Lote deve ser informado.")}));
}

TEST(Guard, SwallowsTheSilentAbortAndShowsOtherErrors) {
    ScriptedDialogs dlg;
    // EAbort ends the action without any dialog.
    EXPECT_FALSE(host::guard([] { throw host::EAbort(); }));
    EXPECT_TRUE(dlg.log().isEmpty());
    EXPECT_FALSE(host::guard([] { throw std::runtime_error("Conexão recusada pelo servidor."); }));
    // A thrown value that is not an exception gets a generic text.
    EXPECT_FALSE(host::guard([] { throw 42; }));
    EXPECT_EQ(dlg.shown(QStringLiteral("error")),
              (QStringList{QStringLiteral("Conexão recusada pelo servidor."),
                           QStringLiteral("Erro inesperado.")}));
}

TEST(Guard, AnEndedActionLeavesNoProgressWindowNorBusyCursor) {
    ScriptedDialogs dlg;
    // The busy cursor set before the guard must be gone after the action fails.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    host::guard([] {
        host::ActiveShowAvi(nullptr, 6, QStringLiteral("Gravando nota fiscal..."));
        throw std::runtime_error("falhou");
    });
    EXPECT_FALSE(host::ProgressActive());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The progress window goes before the error is shown, so the error is not hidden behind it.
    EXPECT_EQ(dlg.log(),
              (QStringList{QStringLiteral("progress: Gravando nota fiscal..."),
                           QStringLiteral("progress hidden"), QStringLiteral("error: falhou")}));
}

TEST(Guard, AnInnerAbortEndsOnlyTheInnerAction) {
    ScriptedDialogs dlg;
    bool outerFinished = false;
    // The inner guard catches its own abort, so the outer action completes and returns true.
    EXPECT_TRUE(host::guard([&] {
        host::guard([] { host::MensErro(QStringLiteral("Série inválida.")); });
        outerFinished = true;
    }));
    EXPECT_TRUE(outerFinished);
}

namespace {
class Form : public QObject {
public:
    int clicks = 0;
    void sbtIncluirClick() {
        ++clicks;
        host::MensErro(QStringLiteral("Operação bloqueada."));
    }
};
} // namespace

TEST(ConnectGuarded, SlotsRunInsideTheGuardWithTheArgumentsTheyTake) {
    ScriptedDialogs dlg;
    QPushButton button;
    Form form;
    bool seenChecked = false;
    // A slot taking no arguments connects to a signal carrying a bool, while the lambda takes the
    // bool and sees it true.
    host::connectGuarded(&button, &QPushButton::clicked, &form, &Form::sbtIncluirClick);
    host::connectGuarded(&button, &QPushButton::clicked, &form, [&](bool checked) {
        seenChecked = checked;
        throw std::runtime_error("Erro ao gravar.");
    });
    button.setCheckable(true);
    button.click();
    EXPECT_EQ(form.clicks, 1);
    EXPECT_TRUE(seenChecked);
    // Both slots ran and each error was shown, so one slot's failure does not stop the other.
    EXPECT_EQ(dlg.log(), (QStringList{QStringLiteral("error: Operação bloqueada."),
                                      QStringLiteral("error: Erro ao gravar.")}));
}

TEST(ScriptedDialogs, AnswersInOrderAndRecordsEveryText) {
    ScriptedDialogs dlg;
    // Answers are queued per kind and used in order: the two alerts get 11 then 10, and the
    // message gets mrYes.
    dlg.answerAlert(11).answerAlert(10).answerMessage(host::mrYes);
    const QStringList yesNo{QStringLiteral("Sim"), QStringLiteral("Não")};
    EXPECT_EQ(host::MsgAlertEx(QStringLiteral("Confirma?"), 3, yesNo, 2, 0, 0), 11);
    EXPECT_EQ(host::MsgAlertEx(QStringLiteral("Reconectar?"), 2, yesNo, 1, 20, 0), 10);
    EXPECT_EQ(host::MessageDlg(QStringLiteral("Excluir?"), host::MsgDlgType::Confirmation,
                               host::mbYes | host::mbNo),
              host::mrYes);
    // Each progress call logs its text, and the single hide is logged once after both.
    host::ActiveShowAvi(nullptr, 6, QStringLiteral("A"));
    host::ActiveShowAvi(nullptr, 6, QStringLiteral("B"));
    host::DeactiveShowAvi();
    host::ShowDetailError(QStringLiteral("Erro"), QStringLiteral("ORA-1"));
    EXPECT_EQ(dlg.log(), (QStringList{
                             QStringLiteral("alert: Confirma? [Sim,Não]"),
                             QStringLiteral("alert: Reconectar? [Sim,Não]"),
                             QStringLiteral("message: Excluir?"),
                             QStringLiteral("progress: A"),
                             QStringLiteral("progress: B"),
                             QStringLiteral("progress hidden"),
                             QStringLiteral("detail: Erro | ORA-1"),
                         }));
    // alertCalls keeps each MsgAlertEx call's arguments for later checks.
    ASSERT_EQ(dlg.alertCalls().size(), 2);
    const host::test::AlertCall& reconnect = dlg.alertCalls()[1];
    EXPECT_EQ(reconnect.dialogType, 2);
    EXPECT_EQ(QVector<int>({reconnect.arg1, reconnect.arg2, reconnect.arg3}),
              QVector<int>({1, 20, 0}));
}

TEST(ScriptedDialogs, AnUnscriptedQuestionOrAnUnusedAnswerFailsTheTest) {
    // A MessageDlg with nothing queued is reported as a non-fatal failure naming the dialog, even
    // from inside guard.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dlg;
            host::guard([] {
                host::MessageDlg(QStringLiteral("Excluir?"), host::MsgDlgType::Warning,
                                 host::mbYes | host::mbNo);
            });
        },
        "no answer queued: message: Excluir?");
    // An answer still queued when ScriptedDialogs is destroyed fails the test.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs dlg;
            dlg.answerAlert(10);
        },
        "MsgAlertEx answer(s) unused");
}
