// The entry screen's menus and toolbar: the base's maintenance commands (confirm is "Fechar NF",
// the closing of the invoice), the tabs as menu items, the screen's own operations with their
// buttons, and the print button's drop-down.

#include "entry/lanc_nf_entrada.h"
#include "platform/host/guard.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

using host::connectGuarded;

namespace {

// Appends an action with the given caption to the menu and names it from the Latin-1 name, so the
// form's code can keep the returned pointer while the object stays findable by name.
QAction* MenuItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

} // namespace

// Changes or extends mnuConfirmar, mnuPadrao and tlbPadrao without creating them, so these must
// already exist when this runs.
void TfrmLancNFEntrada::buildCommands() {
    mnuConfirmar->setText(QStringLiteral("&Fechar NF"));

    // The "Exibir" menu has one item per tab of the screen, added in tab order, each wired to its
    // own click handler.
    mnuExibir = mnuPadrao->addMenu(QStringLiteral("&Exibir"));
    mnuExibir->setObjectName(QStringLiteral("mnuExibir"));
    mnuFolhaDados = MenuItem(mnuExibir, "mnuFolhaDados", QStringLiteral("R&omaneio"));
    mnuFormulario = MenuItem(mnuExibir, "mnuFormulario", QStringLiteral("&Nota Fiscal"));
    mnuVencimentos = MenuItem(mnuExibir, "mnuVencimentos", QStringLiteral("&Vencimentos"));
    // All three tab items are made checkable, so each can show an on or off state.
    for (QAction* tab : {mnuFolhaDados, mnuFormulario, mnuVencimentos})
        tab->setCheckable(true);
    connectGuarded(mnuFolhaDados, &QAction::triggered, this, [this] { mnuFolhaDadosClick(); });
    connectGuarded(mnuFormulario, &QAction::triggered, this, [this] { mnuFormularioClick(); });
    connectGuarded(mnuVencimentos, &QAction::triggered, this, [this] { mnuVencimentosClick(); });

    mnuOperacoes = mnuPadrao->addMenu(QStringLiteral("&Operações"));
    mnuOperacoes->setObjectName(QStringLiteral("mnuOperacoes"));
    // The separator divides what the toolbar already holds from what is added after it.
    tlbPadrao->addSeparator();
    using S = TfrmLancNFEntrada;
    // Derives both object names from one suffix, so "ImportaAF" gives the menu item "mnuImportaAF"
    // and the button "sbtImportaAF". It passes the handler and mnuOperacoes to AddCommand, stores
    // ButtonOf(item) through the reference into the caller's button member, and returns the action
    // for the caller's menu member.
    auto command = [this](const char* name, const QString& caption, QStyle::StandardPixmap icon,
                          void (S::*handler)(), QToolButton*& button) {
        const QString suffix = QString::fromLatin1(name);
        QAction* item = AddCommand(QStringLiteral("mnu") + suffix, QStringLiteral("sbt") + suffix,
                                   caption, icon, handler, mnuOperacoes);
        button = ButtonOf(item);
        return item;
    };
    mnuImportaAF = command("ImportaAF", QStringLiteral("Importar &AF"), QStyle::SP_ArrowDown,
                           &S::sbtImportaAFClick, sbtImportaAF);
    mnuImportaNFe = command("ImportaNFe", QStringLiteral("Importar N&F-e"),
                            QStyle::SP_DialogOpenButton, &S::sbtImportaNFeClick, sbtImportaNFe);
    mnuConsisteAF = command("ConsisteAF", QStringLiteral("Con&sistir AF"),
                            QStyle::SP_DialogYesButton, &S::sbtConsisteAFClick, sbtConsisteAF);
    mnuFiltro = command("Filtro", QStringLiteral("&Filtrar"), QStyle::SP_FileDialogListView,
                        &S::sbtFiltroClick, sbtFiltro);
    mnuFiltro->setIconText(QStringLiteral("Filtrar"));
    mnuReplicDoc = command("ReplicDoc", QStringLiteral("&Replicar"), QStyle::SP_FileLinkIcon,
                           &S::sbtReplicDocClick, sbtReplicDoc);
    // Stays down while the closing is to replicate the invoice.
    mnuReplicDoc->setCheckable(true);
    mnuRateio = command("Rateio", QStringLiteral("Ra&teio"), QStyle::SP_FileDialogInfoView,
                        &S::sbtRateioClick, sbtRateio);
    mnuConheTransp = command("ConheTransp", QStringLiteral("Con&hecimento de Transporte"),
                             QStyle::SP_DriveNetIcon, &S::sbtConheTranspClick, sbtConheTransp);
    // Stays down while the invoice has related documents (its freight bills).
    mnuConheTransp->setCheckable(true);
    mnuAlmoLocal = command("AlmoLocal", QStringLiteral("Almo&xarifado/Localização"),
                           QStyle::SP_DirHomeIcon, &S::sbtAlmoLocalClick, sbtAlmoLocal);
    mnuNFProdRural =
        command("NFProdRural", QStringLiteral("Nota Fiscal Referenciada de Produtor Rural"),
                QStyle::SP_FileDialogNewFolder, &S::sbtNFProdRuralClick, sbtNFProdRural);
    // Short names under the toolbar icons, so every button fits beside the base's.
    const std::pair<QAction*, const char*> shortNames[] = {
        {mnuImportaAF, "Imp. AF"},      {mnuImportaNFe, "Imp. NF-e"},
        {mnuConsisteAF, "Consist. AF"}, {mnuConheTransp, "Conhec."},
        {mnuAlmoLocal, "Almox./Local"}, {mnuNFProdRural, "Prod. Rural"}};
    // Only iconText changes, so the long captions stay in the Operações menu while the toolbar
    // shows the short ones.
    for (const auto& [item, text] : shortNames)
        item->setIconText(QString::fromUtf8(text));
    // The separator sets the error commands apart from the operations above.
    mnuOperacoes->addSeparator();
    mnuErros = command("Erros", QStringLiteral("&Visualizar Erros"), QStyle::SP_MessageBoxWarning,
                       &S::sbtErrosClick, sbtErros);
    mnuErros->setIconText(QStringLiteral("Erros"));
    // The errors command starts disabled, and nothing in this method enables it.
    mnuErros->setEnabled(false);
    // The two error items are plain menu entries, not made through command, so they get no toolbar
    // buttons and are wired here one by one.
    mnuErrosLanc = MenuItem(mnuOperacoes, "mnuErrosLanc", QStringLiteral("Erros no Fe&chamento"));
    mnuErrosItem = MenuItem(mnuOperacoes, "mnuErrosItem", QStringLiteral("Erros no I&tem"));
    connectGuarded(mnuErrosLanc, &QAction::triggered, this, [this] { mnuErrosLancClick(); });
    connectGuarded(mnuErrosItem, &QAction::triggered, this, [this] { mnuErrosItemClick(); });

    // Printing offers two host reports; the button drops them down below itself.
    pmnImprimir = new QMenu(this);
    // The menu is parented to the form, so Qt deletes it with the form.
    pmnImprimir->setObjectName(QStringLiteral("pmnImprimir"));
    mnuEspNFEnt =
        MenuItem(pmnImprimir, "mnuEspNFEnt", QStringLiteral("Espelho de Notas Fiscais de Entrada"));
    mnuEtiquetaProd =
        MenuItem(pmnImprimir, "mnuEtiquetaProd", QStringLiteral("Etiqueta de Produtos"));
    connectGuarded(mnuEspNFEnt, &QAction::triggered, this, [this] { mnuEspNFEntClick(); });
    connectGuarded(mnuEtiquetaProd, &QAction::triggered, this, [this] { mnuEtiquetaProdClick(); });
    // The print button is a plain QToolButton, not made through command, so it has no item in the
    // Operações menu. It takes the same text-under-icon style as the other buttons.
    sbtImprimir = new QToolButton(tlbPadrao);
    sbtImprimir->setObjectName(QStringLiteral("sbtImprimir"));
    sbtImprimir->setText(QStringLiteral("Imprimir"));
    sbtImprimir->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    sbtImprimir->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connectGuarded(sbtImprimir, &QToolButton::clicked, this, [this] { sbtImprimirClick(); });
    // The separator and button are appended, so printing sits after everything the toolbar holds
    // at this point.
    tlbPadrao->addSeparator();
    tlbPadrao->addWidget(sbtImprimir);
}
