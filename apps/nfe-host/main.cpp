// nfe-host: the ERP client's main window.
//   nfe-host                          demo: in-process server over a SQLite file, demo login
//   nfe-host --db URL                 in-process server over that database, login dialog
//   nfe-host --server HOST:PORT       a running nfe-appserver, login dialog

#include "apps/nfe-host/embedded_server.h"
#include "apps/nfe-host/host_screens.h"
#include "apps/nfe-host/host_window.h"
#include "apps/nfe-host/login_dialog.h"
#include "platform/host/context.h"
#include "platform/host/dialogs.h"
#include "platform/rpc/session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

namespace {

// The package sits next to the program once installed, and in the build tree while developing.
QString packagePath() {
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libRez_ada99000.so"));
    // A library next to the executable wins; otherwise the path fixed at build time is used.
    return QFileInfo::exists(beside) ? beside : QStringLiteral(NFE_PACKAGE_PATH);
}

int fail(const QString& message) {
    // The message box has no parent because it may appear before any window exists.
    QMessageBox::critical(nullptr, QStringLiteral("Gestão Empresarial"), message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // This is the same application name nfe-appserver sets, so the demo database sits in the same
    // per-user data folder.
    QApplication::setApplicationName(QStringLiteral("nfe"));
    QApplication::setApplicationDisplayName(QStringLiteral("Gestão Empresarial"));
    // Brazilian Portuguese becomes the default locale for every date and number the screens
    // format.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Cliente do ERP: lançamento de notas fiscais de entrada"));
    cli.addHelpOption();
    const QCommandLineOption serverOption(QStringLiteral("server"),
                                          QStringLiteral("Servidor de aplicação (host:porta)."),
                                          QStringLiteral("host:porta"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"),
        QStringLiteral("Banco de dados (sqlite:/arquivo ou postgresql://...)."),
        QStringLiteral("url"));
    const QCommandLineOption openOption(
        QStringLiteral("open"), QStringLiteral("Abre o lançamento de notas fiscais ao entrar."));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"), QStringLiteral("Salva uma imagem da janela principal e sai."),
        QStringLiteral("arquivo.png"));
    cli.addOptions({serverOption, dbOption, openOption, screenshotOption});
    cli.process(app);

    host::HostContext context;
    // The context is made global before screens are registered and before the session fills it.
    host::setContext(&context);
    registerHostScreens(context);

    // Demo mode applies only when neither --server nor --db is given.
    const bool demo = !cli.isSet(serverOption) && !cli.isSet(dbOption);
    // With --server alone the URL stays empty, so no branch data is read from a database later.
    const QString databaseUrl = cli.isSet(dbOption) ? cli.value(dbOption)
                                : demo              ? defaultDemoDatabaseUrl()
                                                    : QString();

    // With --server, --db names the database the screens' lookups read directly.
    context.databaseUrl = databaseUrl;

    std::unique_ptr<nfe::rpcserver::AppServer> embedded;
    QString serverAddress = cli.value(serverOption);
    // Without --server an in-process server runs over databaseUrl, which is either the --db value
    // or the demo file.
    if (!cli.isSet(serverOption)) {
        try {
            embedded = startEmbeddedServer(
                databaseUrl, [](const QString& step) { host::ActiveShowAvi(nullptr, 6, step); });
            host::DeactiveShowAvi();
        } catch (const std::exception& e) {
            host::DeactiveShowAvi();
            return fail(QStringLiteral("Não foi possível iniciar o servidor de aplicação.\n%1")
                            .arg(QString::fromUtf8(e.what())));
        }
        // The login dialog is offered the embedded server's loopback address and its system-chosen
        // port.
        serverAddress = QStringLiteral("127.0.0.1:%1").arg(embedded->port());
    }

    if (demo) {
        try {
            host::ActiveShowAvi(nullptr, 6,
                                QStringLiteral("Entrando como operador de demonstração..."));
            // The demo logs in with fixed credentials, branch 0001 and today's date; embedded is
            // always set here, because demo implies no --server.
            loginAndFillContext(context, QStringLiteral("127.0.0.1"), embedded->port(),
                                QStringLiteral("DEMO"), QStringLiteral("demo"),
                                QStringLiteral("0001"), QDate::currentDate());
            host::DeactiveShowAvi();
        } catch (const std::exception& e) {
            host::DeactiveShowAvi();
            return fail(QString::fromUtf8(e.what()));
        }
        context.moduFili = true;
    } else {
        LoginDialog login(context);
        login.setServer(serverAddress);
        // Cancelling the login ends the program with status 0.
        if (login.exec() != QDialog::Accepted)
            return 0;
        context.moduFili = true;
    }
    // Branch names and dates are read only when a database URL is known; a failure only warns,
    // because the session can still work.
    if (!databaseUrl.isEmpty()) {
        try {
            loadBranchInfo(context, databaseUrl);
        } catch (const std::exception& e) {
            // The session works without them, but every date the screens propose would be
            // today's instead of the branch's processing date: the operator must know.
            QMessageBox::warning(
                nullptr, QStringLiteral("NF de Entrada"),
                QStringLiteral("Não foi possível ler as filiais e as datas de "
                               "processamento do banco de dados; as telas usarão a "
                               "data de hoje.\n\n%1")
                    .arg(QString::fromUtf8(e.what())));
        }
    }

    HostWindow window(packagePath());
    window.show();
    if (demo || cli.isSet(openOption))
        QTimer::singleShot(0, &window, [&window] { window.openInvoiceEntry(); });

    if (cli.isSet(screenshotOption)) {
        // For the documentation: the window as the user sees it once the entry screen is open.
        const QString file = cli.value(screenshotOption);
        // The 1.5-second delay lets the entry screen draw before the grab; exit(0) then ends the
        // event loop.
        QTimer::singleShot(1500, &window, [&window, file] {
            window.grab().save(file);
            QApplication::exit(0);
        });
    }

    const int result = app.exec();
    // Logging out runs after the event loop ends, whether the window was closed or the screenshot
    // timer ended it.
    nfe::rpc::ClientSession::process().logout(context.webURL, context.webPort);
    return result;
}
