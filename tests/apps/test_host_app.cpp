// The host program's windows against a real application server: the login fills the host
// context, a refused login keeps the dialog open with the reason, and the module menu loads the
// package from its shared library into the MDI area.

#include "apps/nfe-host/host_window.h"
#include "apps/nfe-host/login_dialog.h"
#include "platform/host/context.h"
#include "platform/rpc/session.h"
#include "tests/support/host/scripted_dialogs.h"
#include "tests/support/server/demo_seed.h"
#include "tests/support/server/test_server.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets its own test server, a host context that is current only while the test runs, and
// scripted dialogs that record what was shown.
class HostApp : public ::testing::Test {
protected:
    void SetUp() override { host::setContext(&context); }
    // Clearing the current context here stops a later test from reaching this fixture's context
    // after it is destroyed.
    void TearDown() override { host::setContext(nullptr); }

    // Fills the login dialog as the operator would and presses Enter.
    void logIn(LoginDialog& dialog, const QString& password) {
        // Points the dialog at the fixture server on the loopback address, as "host:port".
        dialog.setServer(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        dialog.findChild<QLineEdit*>(QStringLiteral("edtOperador"))
            ->setText(nfe::fixture::kOperator);
        dialog.findChild<QLineEdit*>(QStringLiteral("edtSenha"))->setText(password);
        // The branch is typed unpadded; the first test expects it to be stored as 0002.
        dialog.findChild<QLineEdit*>(QStringLiteral("edtFilial"))->setText(QStringLiteral("2"));
        dialog.findChild<QDateEdit*>(QStringLiteral("dteDataProc"))->setDate(QDate(2026, 11, 30));
        // accept() is where the login runs. The tests show that it closes on success and stays
        // shown on a refused password.
        dialog.accept();
    }

    nfe::fixture::TestServer server;
    host::HostContext context;
    host::test::ScriptedDialogs dialogs;
};

// A correct password accepts the dialog and fills the operator, the padded branch, that branch's
// processing date and the server port. It also leaves the process-wide session holding a token.
TEST_F(HostApp, LoginFillsTheHostContext) {
    LoginDialog dialog(context);
    logIn(dialog, nfe::fixture::kPassword);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(context.operador, nfe::fixture::kOperator);
    EXPECT_EQ(context.filiProc, QStringLiteral("0002")) << "the branch is padded to its width";
    EXPECT_EQ(context.dataProc(QStringLiteral("0002")), QDate(2026, 11, 30));
    EXPECT_EQ(context.webPort, server.port());
    EXPECT_FALSE(nfe::rpc::ClientSession::process().token().isEmpty());
}

// The dialog is shown first, so the later isVisible check proves that the refused login kept it
// open.
TEST_F(HostApp, ARefusedLoginKeepsTheDialogOpenWithTheReason) {
    LoginDialog dialog(context);
    dialog.show();
    logIn(dialog, QStringLiteral("errada"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    auto* reason = dialog.findChild<QLabel*>(QStringLiteral("lblErro"));
    EXPECT_TRUE(reason->text().contains(QStringLiteral("Operador ou senha inválidos")))
        << reason->text().toStdString();
    // The wrong password is cleared from its field.
    EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("edtSenha"))->text().isEmpty());
    EXPECT_TRUE(context.operador.isEmpty());
}

TEST_F(HostApp, TheModuleMenuOpensTheEntryScreenInTheMdiArea) {
    // The entry screen reads its lookups and the branch's parameters as it opens.
    nfe::fixture::seedDemoCompany(server);
    // The dialog is bypassed here: the process session logs in directly and the context is filled
    // by hand, as a login would fill it.
    nfe::rpc::ClientSession::process().login("127.0.0.1", server.port(), "DEMO",
                                             nfe::fixture::kPassword);
    context.filiProc = QStringLiteral("0001");
    context.webPort = server.port();
    context.databaseUrl = server.url();
    HostWindow window(QStringLiteral(NFE_PACKAGE_PATH));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.openInvoiceEntry();
    ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(window.mdiArea()->subWindowList().first()->widget()->objectName(),
              QStringLiteral("frmLancNFEntrada"));
    // A second open must bring back the same subwindow, not add one.
    window.openInvoiceEntry();
    EXPECT_EQ(window.mdiArea()->subWindowList().size(), 1) << "the entry screen is reused";
    EXPECT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty())
        << dialogs.log().join('\n').toStdString();
    // Clears the process session's token so later tests start logged out.
    nfe::rpc::ClientSession::process().setToken({});
}

TEST_F(HostApp, AMissingPackageIsReportedNotFatal) {
    // With a package path that does not exist, opening throws EAbort after exactly one error
    // dialog.
    HostWindow window(QStringLiteral("/nao/existe/libRez_ada99000.so"));
    EXPECT_THROW(window.openInvoiceEntry(), host::EAbort);
    ASSERT_EQ(dialogs.shown(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(dialogs.shown(QStringLiteral("error"))
                    .first()
                    .contains(QStringLiteral("Não foi possível carregar")));
}

} // namespace
