#pragma once

// TfrmPadrao: the base of the maintenance screens (an MDI child). A menu bar and a toolbar carry
// the commands in pairs: the menu item (mnuXxx, a QAction) is the command, and its toolbar button
// (sbtXxx) is made from it, so the button always follows the item's caption, enabled and visible
// state. Below them the page control pgcPadrao holds the list tab tshFolhaDados with the grid
// dbgPadrao and the form tab tshFormulario; the main data source dtsPadrao drives the commands'
// enabling, and a status line shows the mode and the current record.
//
// Every command runs its handler inside the host's guard: the silent abort ends it quietly, any
// other exception becomes an error dialog.

#include "platform/host/dbctrls/data_source.h"

#include <QStyle>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace host {

class TDBGrid;

class TfrmPadrao : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPadrao(QWidget* parent = nullptr);
    ~TfrmPadrao() override;

    // Adds a command pair: the menu item mnuName in menu (the maintenance menu when null) and its
    // toolbar button sbtName. The handler runs inside the guard.
    QAction* AddCommand(const QString& mnuName, const QString& sbtName, const QString& caption,
                        QStyle::StandardPixmap icon, void (TfrmPadrao::*handler)(),
                        QMenu* menu = nullptr);
    template <typename Screen>
    QAction* AddCommand(const QString& mnuName, const QString& sbtName, const QString& caption,
                        QStyle::StandardPixmap icon, void (Screen::*handler)(),
                        QMenu* menu = nullptr) {
        return AddCommand(mnuName, sbtName, caption, icon,
                          static_cast<void (TfrmPadrao::*)()>(handler), menu);
    }
    // The toolbar button made for a command.
    QToolButton* ButtonOf(QAction* command) const;

    // Enables or disables the base's commands together (the screen's own commands are added by
    // the screens that override it).
    virtual void Habilita(bool enable);
    // Recomputes the commands for the state of dataSource: inactive, only include and search;
    // browse, everything but confirm and cancel (change and delete need a record); edit or
    // insert, only confirm and cancel.
    virtual void ControlaBotoes(TDataSource* dataSource);
    // Brings the menus in line with the tabs after the commands were recomputed; nothing here.
    virtual void AtualizaMenus() {}

    // Shows text in the status line's message part.
    void SetStatus(const QString& text);

    // The commands and their buttons, as the screens name them.
    QMenuBar* mnuPadrao;
    QMenu* mnuManutencao;
    QToolBar* tlbPadrao;
    QAction *mnuIncluir, *mnuAlterar, *mnuExcluir, *mnuProcurar, *mnuVerificar, *mnuConfirmar,
        *mnuCancelar;
    QToolButton *sbtIncluir, *sbtAlterar, *sbtExcluir, *sbtProcurar, *sbtVerificar, *sbtConfirmar,
        *sbtCancelar;
    QTabWidget* pgcPadrao;
    QWidget* tshFolhaDados;
    QWidget* tshFormulario;
    TDBGrid* dbgPadrao;
    TDataSource* dtsPadrao;
    QStatusBar* stbPadrao;

    // The command handlers. The defaults work on dtsPadrao's dataset: include appends and shows
    // the form, change edits, delete asks and deletes, search opens the list search, confirm posts,
    // cancel cancels; refresh has nothing to reload here.
    virtual void sbtIncluirClick();
    virtual void sbtAlterarClick();
    virtual void sbtExcluirClick();
    virtual void sbtProcurarClick();
    virtual void sbtVerificarClick() {}
    virtual void sbtConfirmarClick();
    virtual void sbtCancelarClick();

protected:
    // Runs whenever the main data source changes state; the default recomputes the commands.
    virtual void dtsPadraoStateChange(TDataSource& sender);
    // Sees every key that the focused control left alone, before Enter, Esc and the rest are
    // handled; setting key to 0 eats it. Screens use it for F12 and their own shortcuts.
    virtual void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    // Where editing happens after include or change: the form tab and its first field.
    virtual void ShowEditor();
    // The first time the screen is shown, and when it is closed (throwing keeps it open).
    virtual void FormShow() {}
    virtual void FormClose() {}
    // The screen became, or stopped being, the one the user works in: its MDI sub-window was
    // activated or left, or, on its own, its window was.
    virtual void FormActivate() {}
    virtual void FormDeactivate() {}

    // The status line: the mode of dtsPadrao and the position in StatusSource's records (the
    // main data source unless the screen shows another list).
    void RefreshStatus();
    virtual TDataSource* StatusSource() { return dtsPadrao; }

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildCommands();
    void buildPages();
    void followActivation(bool active);

    QLabel* lblModo_;
    QLabel* lblRegistro_;
    bool shown_ = false;
    bool active_ = false;
};

} // namespace host
