/*
 * Builds the host's main window around an MDI area. A Fiscal menu entry loads the invoice package
 * on first use and calls its IniProc, and a window menu arranges the screens the package opens.
 * The loaded library is kept for the window's life. The status bar text is assembled from the host
 * context accessors, so refreshStatus has to be called again after the session changes.
 */
#include "apps/nfe-host/host_window.h"

#include "platform/host/context.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"

#include <QAction>
#include <QLabel>
#include <QLibrary>
#include <QLocale>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>

HostWindow::HostWindow(QString packagePath, QWidget* parent)
    : QMainWindow(parent), mdi_(new QMdiArea(this)), packagePath_(std::move(packagePath)) {
    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(QStringLiteral("Gestão Empresarial"));
    mdi_->setObjectName(QStringLiteral("mdiPrincipal"));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);

    QMenu* fiscal = menuBar()->addMenu(QStringLiteral("&Fiscal"));
    QAction* entry = fiscal->addAction(QStringLiteral("&Lançamento NF Complemento/Importação"));
    entry->setObjectName(QStringLiteral("actLancNFEntrada"));
    // Ctrl+E opens the entry the same way as the menu.
    entry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    host::connectGuarded(entry, &QAction::triggered, this, [this] { openInvoiceEntry(); });
    fiscal->addSeparator();
    QAction* quit = fiscal->addAction(QStringLiteral("&Sair"));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* windows = menuBar()->addMenu(QStringLiteral("&Janela"));
    connect(windows->addAction(QStringLiteral("&Cascata")), &QAction::triggered, mdi_,
            &QMdiArea::cascadeSubWindows);
    connect(windows->addAction(QStringLiteral("&Lado a lado")), &QAction::triggered, mdi_,
            &QMdiArea::tileSubWindows);
    connect(windows->addAction(QStringLiteral("&Fechar todas")), &QAction::triggered, mdi_,
            &QMdiArea::closeAllSubWindows);

    resize(1366, 768);
    // Reads the context at construction, so the context must be filled before the window is built.
    refreshStatus();
}

HostWindow::~HostWindow() {
    // The package's screens go before the package's code does.
    mdi_->closeAllSubWindows();
    // The area is deleted explicitly so that its subwindows go before package_ is touched below.
    delete mdi_;
    mdi_ = nullptr;
    // The package stays loaded until the process ends: Qt keeps pointers into its code (meta
    // objects, resources) that an unload would leave dangling.
    delete package_;
}

void HostWindow::openInvoiceEntry() {
    if (!package_) {
        auto library = std::make_unique<QLibrary>(packagePath_);
        if (!library->load())
            host::MensErro(QStringLiteral("Não foi possível carregar o módulo de notas fiscais de "
                                          "entrada.\n%1")
                               .arg(library->errorString()));
        package_ = library.release();
    }
    using EntryPoint = void (*)();
    // The entry point is looked up on every call; the cast expects a function that takes no
    // arguments and returns nothing.
    auto iniProc = reinterpret_cast<EntryPoint>(package_->resolve("IniProc"));
    if (!iniProc)
        host::MensErro(QStringLiteral("O módulo %1 não exporta IniProc.").arg(packagePath_));
    iniProc();
}

void HostWindow::refreshStatus() {
    // A fixed Brazilian locale formats the processing date whatever the default locale is.
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    const QString branch = host::FiliProc();
    const QString text =
        QStringLiteral("Operador: %1 - %2    Filial: %3 - %4    Data: %5    Servidor: %6:%7")
            .arg(host::Operador(), host::NomeOperador(), branch, host::NomeFiliProc(),
                 br.toString(host::DataProc(branch), QStringLiteral("dd/MM/yyyy")), host::WebURL())
            .arg(host::WebPort());
    statusBar()->showMessage(text);
}
