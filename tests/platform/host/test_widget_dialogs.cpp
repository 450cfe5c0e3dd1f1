// The real windows, shown offscreen and driven as a user would.

#include "platform/host/dialogs.h"
#include "platform/host/progress_window.h"
#include "platform/host/widget_dialogs.h"
#include "platform/host/widget_utils.h"
#include "tests/support/host/modal.h"
#include "tests/support/host/qt_warnings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Fails the test on any Qt warning while it runs, except the offscreen platform's own notes on
// what it cannot do.
class WidgetDialogsTest : public ::testing::Test {
protected:
    // Runs drive on the message box once it is up (inside its modal loop).
    static void whenBoxShown(std::function<void(QMessageBox*)> drive) {
        // Delegates to the shared modal helper. The handler fires once the box is up inside its
        // modal loop, so it must be registered before the call that shows the box.
        host::test::whenModalShows<QMessageBox>(std::move(drive));
    }

    // Matches by prefix rather than equality, so a caption with more text after the given words
    // still matches. When no button matches, it records a test failure and returns null.
    static QAbstractButton* buttonCaptioned(QMessageBox* box, const QString& caption) {
        for (QAbstractButton* b : box->buttons())
            if (b->text().startsWith(caption))
                return b;
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }

    host::WidgetDialogs real;

    // Held as a member so that it covers each test from setup to teardown.
    host::test::FailOnQtWarnings qtWarnings_;
};

// Two custom captions: msgAlertEx answers 10 for the first and 11 for the second.
const QStringList kCaptions{QStringLiteral("Exclui"), QStringLiteral("Cancela")};

} // namespace

TEST_F(WidgetDialogsTest, MsgAlertExAnswersTenForTheFirstCaptionElevenForTheSecond) {
    QString title, text;
    whenBoxShown([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        buttonCaptioned(box, QStringLiteral("Cancela"))->click();
    });
    // The box's title and text are the two halves of the "title|message" string, and pressing
    // Cancela answers 11.
    EXPECT_EQ(real.msgAlertEx(QStringLiteral("Exclusão|Excluir a nota?"), 3, kCaptions, 1, 0, 0),
              11);
    EXPECT_EQ(title, QStringLiteral("Exclusão"));
    EXPECT_EQ(text, QStringLiteral("Excluir a nota?"));

    whenBoxShown(
        [&](QMessageBox* box) { buttonCaptioned(box, QStringLiteral("Exclui"))->click(); });
    // Without a bar the whole string becomes the text, and pressing Exclui answers 10.
    EXPECT_EQ(real.msgAlertEx(QStringLiteral("Excluir a nota?"), 3, kCaptions, 1, 0, 0), 10);
}

TEST_F(WidgetDialogsTest, MsgAlertExEscapeRefusesAndTheDefaultButtonFollowsTheFirstNumber) {
    QString preferred;
    whenBoxShown([&](QMessageBox* box) {
        preferred = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    // Escape answers 11, the second caption. With 2 as the number after the captions, the default
    // button is Cancela.
    EXPECT_EQ(real.msgAlertEx(QStringLiteral("Manifestar?"), 3, kCaptions, 2, 0, 0), 11);
    EXPECT_EQ(preferred, QStringLiteral("Cancela"));
}

TEST_F(WidgetDialogsTest, MsgAlertExWithACountdownAnswersTheDefaultByItself) {
    // No handler is registered. With the countdown argument set to 1, the box answers its default
    // by itself (10, for Exclui), so the call returns without any click.
    EXPECT_EQ(real.msgAlertEx(QStringLiteral("Reestabelecer?"), 2, kCaptions, 1, 1, 0), 10);
}

TEST_F(WidgetDialogsTest, MessageDlgAnswersTheButtonPressed) {
    whenBoxShown([&](QMessageBox* box) { buttonCaptioned(box, QStringLiteral("Não"))->click(); });
    // The answer is the mr value of the pressed button, and "Não" is the caption shown for mbNo.
    EXPECT_EQ(real.messageDlg(QStringLiteral("Confirma?"), host::MsgDlgType::Confirmation,
                              host::mbYes | host::mbNo),
              host::mrNo);
    whenBoxShown([&](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    // When Cancel is among the buttons, Escape answers mrCancel.
    EXPECT_EQ(real.messageDlg(QStringLiteral("Gravar?"), host::MsgDlgType::Warning,
                              host::mbYes | host::mbNo | host::mbCancel),
              host::mrCancel);
}

// A short question under a long title is as wide as the title bar needs: the window manager
// shows the caption with the program's name after it.
TEST_F(WidgetDialogsTest, ASmallBoxIsWideEnoughForItsCaption) {
    // The display name is global to the application, so it is saved here and restored once the
    // dialog has returned, keeping it out of later tests.
    const QString saved = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Gestão Empresarial"));
    int width = 0, needed = 0;
    whenBoxShown([&](QMessageBox* box) {
        width = box->width();
        // Both widths are read while the box is shown, before Sim closes it.
        needed = host::CaptionWidth(box);
        buttonCaptioned(box, QStringLiteral("Sim"))->click();
    });
    real.messageDlg(QStringLiteral("Confirmação da Entrada Empresarial|Confirma?"),
                    host::MsgDlgType::Confirmation, host::mbYes | host::mbNo);
    QGuiApplication::setApplicationDisplayName(saved);
    // A needed width above 300 shows that the long caption, not the short question, sets the
    // width. The box must then be at least that wide.
    EXPECT_GT(needed, 300);
    EXPECT_GE(width, needed);
}

TEST_F(WidgetDialogsTest, ErrorsShowTheirTitleMessageAndDetail) {
    QString title, text, detail;
    whenBoxShown([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        detail = box->detailedText();
        box->accept();
    });
    // The box is titled "Erro", and the second argument becomes its detailed text.
    real.showDetailError(QStringLiteral("Erro ao fechar a nota."), QStringLiteral("ERROOUTRO"));
    EXPECT_EQ(title, QStringLiteral("Erro"));
    EXPECT_EQ(text, QStringLiteral("Erro ao fechar a nota."));
    EXPECT_EQ(detail, QStringLiteral("ERROOUTRO"));
}

TEST_F(WidgetDialogsTest, ProgressWindowShowsOverTheFormAndANestedShowReplacesTheText) {
    QWidget form;
    form.resize(640, 480);
    form.show();
    // The two shows come one after another. The test then finds a visible frmShowAvi carrying the
    // second text, so the second show updated the text in place.
    real.showProgress(&form, 6, QStringLiteral("Recebendo nota fiscal (Corpo) do servidor..."));
    real.showProgress(&form, 6, QStringLiteral("Recebendo nota fiscal (Produtos) do servidor..."));
    QWidget* progress = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmShowAvi") && w->isVisible())
            progress = w;
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->findChild<QLabel*>(QStringLiteral("lblTexto"))->text(),
              QStringLiteral("Recebendo nota fiscal (Produtos) do servidor..."));
    // The progress window's centre falls inside the form's frame, so the window is placed over the
    // form.
    EXPECT_TRUE(form.frameGeometry().contains(progress->geometry().center()));

    // A call that fails while the window is up comes back to the caller with its error.
    EXPECT_THROW(real.runBusy([] { throw std::runtime_error("timeout"); }), std::runtime_error);
    int result = 0;
    // The callback has run by the time runBusy returns, so result is already 7.
    real.runBusy([&] { result = 7; });
    EXPECT_EQ(result, 7);

    // A single hide after two shows is enough to hide the window.
    real.hideProgress();
    EXPECT_FALSE(progress->isVisible());
}
