/*
 * Builds the standard maintenance screen: a menu and a toolbar that share one QAction per command,
 * a tab widget with a read-only list and a form page, and a status bar showing the mode and the
 * current record. The state of dtsPadrao decides which commands are enabled, through
 * ControlaBotoes on each state change and each change of the rows, while RefreshStatus updates the
 * status labels on scrolling and state changes. The Form hooks run inside guard from Qt's show,
 * activation, close and key events.
 */
#include "platform/host/screens/frm_padrao.h"

#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "platform/host/screens/keyboard.h"
#include "platform/host/searches.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace host {

using nfe::data::dsBrowse;
using nfe::data::dsEdit;
using nfe::data::dsInactive;
using nfe::data::dsInsert;

// dtsPadrao is created first because buildPages binds the grid to it, and buildCommands must run
// before ControlaBotoes, which enables the actions it creates.
TfrmPadrao::TfrmPadrao(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmPadrao"));
    dtsPadrao = new TDataSource(this);
    dtsPadrao->setObjectName(QStringLiteral("dtsPadrao"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    mnuPadrao = new QMenuBar(this);
    mnuPadrao->setObjectName(QStringLiteral("mnuPadrao"));
    column->addWidget(mnuPadrao);
    tlbPadrao = new QToolBar(this);
    tlbPadrao->setObjectName(QStringLiteral("tlbPadrao"));
    tlbPadrao->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tlbPadrao->setIconSize(QSize(24, 24));
    tlbPadrao->setMovable(false);
    column->addWidget(tlbPadrao);
    buildCommands();
    buildPages();
    column->addWidget(pgcPadrao, 1);
    stbPadrao = new QStatusBar(this);
    stbPadrao->setObjectName(QStringLiteral("stbPadrao"));
    stbPadrao->setSizeGripEnabled(false);
    lblModo_ = new QLabel(stbPadrao);
    lblModo_->setObjectName(QStringLiteral("lblModo"));
    lblModo_->setMinimumWidth(110);
    lblRegistro_ = new QLabel(stbPadrao);
    lblRegistro_->setObjectName(QStringLiteral("lblRegistro"));
    for (QLabel* l : {lblModo_, lblRegistro_})
        l->setContentsMargins(6, 0, 12, 0);
    stbPadrao->addPermanentWidget(lblModo_);
    stbPadrao->addPermanentWidget(lblRegistro_);
    column->addWidget(stbPadrao);

    // The state-change hook is a callback field, not a signal, and the destructor clears it.
    dtsPadrao->OnStateChange = [this](TDataSource& sender) { dtsPadraoStateChange(sender); };
    // Rows come and go without a change of state (a delete, a reload): change and delete need a
    // record, so the commands are looked at again.
    connectGuarded(dtsPadrao, &TDataSource::dataSetChanged, this,
                   [this] { ControlaBotoes(dtsPadrao); });
    connect(dtsPadrao, &TDataSource::scrolled, this, &TfrmPadrao::RefreshStatus);
    connect(dtsPadrao, &TDataSource::stateChanged, this, &TfrmPadrao::RefreshStatus);
    // This first call sets the commands before any signal has arrived.
    ControlaBotoes(dtsPadrao);
    RefreshStatus();
}

TfrmPadrao::~TfrmPadrao() {
    dtsPadrao->OnStateChange = nullptr; // the dataset may outlive the screen's virtual handlers
    dtsPadrao->SetDataSet(nullptr);
}

void TfrmPadrao::buildCommands() {
    mnuManutencao = mnuPadrao->addMenu(QStringLiteral("&Manutenção"));
    mnuManutencao->setObjectName(QStringLiteral("mnuManutencao"));
    struct Pair {
        QAction** item;
        QToolButton** button;
        const char* name;
        const char* caption;
        QStyle::StandardPixmap icon;
        void (TfrmPadrao::*handler)();
        bool separatorBefore;
    };
    // Each row makes one command, whose menu item and toolbar button are named "mnu" and "sbt"
    // plus the name; a separator goes into both the menu and the toolbar before Procurar and
    // before Confirmar.
    const Pair pairs[] = {
        {&mnuIncluir, &sbtIncluir, "Incluir", "&Incluir", QStyle::SP_FileIcon,
         &TfrmPadrao::sbtIncluirClick, false},
        {&mnuAlterar, &sbtAlterar, "Alterar", "&Alterar", QStyle::SP_FileDialogDetailedView,
         &TfrmPadrao::sbtAlterarClick, false},
        {&mnuExcluir, &sbtExcluir, "Excluir", "&Excluir", QStyle::SP_TrashIcon,
         &TfrmPadrao::sbtExcluirClick, false},
        {&mnuProcurar, &sbtProcurar, "Procurar", "&Procurar", QStyle::SP_FileDialogContentsView,
         &TfrmPadrao::sbtProcurarClick, true},
        {&mnuVerificar, &sbtVerificar, "Verificar", "&Verificar", QStyle::SP_BrowserReload,
         &TfrmPadrao::sbtVerificarClick, false},
        {&mnuConfirmar, &sbtConfirmar, "Confirmar", "&Confirmar", QStyle::SP_DialogApplyButton,
         &TfrmPadrao::sbtConfirmarClick, true},
        {&mnuCancelar, &sbtCancelar, "Cancelar", "&Cancelar", QStyle::SP_DialogCancelButton,
         &TfrmPadrao::sbtCancelarClick, false},
    };
    for (const Pair& p : pairs) {
        if (p.separatorBefore) {
            mnuManutencao->addSeparator();
            tlbPadrao->addSeparator();
        }
        const QString name = QString::fromLatin1(p.name);
        *p.item = AddCommand(QStringLiteral("mnu") + name, QStringLiteral("sbt") + name,
                             QString::fromUtf8(p.caption), p.icon, p.handler);
        *p.button = ButtonOf(*p.item);
    }
}

void TfrmPadrao::buildPages() {
    pgcPadrao = new QTabWidget(this);
    pgcPadrao->setObjectName(QStringLiteral("pgcPadrao"));
    pgcPadrao->setDocumentMode(true);
    tshFolhaDados = new QWidget(pgcPadrao);
    tshFolhaDados->setObjectName(QStringLiteral("tshFolhaDados"));
    auto* list = new QVBoxLayout(tshFolhaDados);
    list->setContentsMargins(6, 6, 6, 6);
    // The grid is bound to dtsPadrao, so it shows the same rows the commands act on.
    dbgPadrao = new TDBGrid(tshFolhaDados);
    dbgPadrao->setObjectName(QStringLiteral("dbgPadrao"));
    dbgPadrao->SetDataSource(dtsPadrao);
    // The list only shows; records are edited on the form.
    dbgPadrao->SetReadOnlyGrid(true);
    dbgPadrao->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgPadrao->setAlternatingRowColors(true);
    dbgPadrao->verticalHeader()->setDefaultSectionSize(dbgPadrao->fontMetrics().height() + 8);
    list->addWidget(dbgPadrao);
    tshFormulario = new QWidget(pgcPadrao);
    tshFormulario->setObjectName(QStringLiteral("tshFormulario"));
    pgcPadrao->addTab(tshFolhaDados, QStringLiteral("Lista"));
    pgcPadrao->addTab(tshFormulario, QStringLiteral("Formulário"));
}

// menu defaults to the Manutenção menu; the handler is connected through connectGuarded, so an
// exception from it ends as a message.
QAction* TfrmPadrao::AddCommand(const QString& mnuName, const QString& sbtName,
                                const QString& caption, QStyle::StandardPixmap icon,
                                void (TfrmPadrao::*handler)(), QMenu* menu) {
    auto* item = new QAction(style()->standardIcon(icon), caption, this);
    item->setObjectName(mnuName);
    (menu ? menu : mnuManutencao)->addAction(item);
    // The toolbar makes the button from the item: caption, enabled and visible follow it.
    tlbPadrao->addAction(item);
    // The button exists only after addAction, so it is named here.
    ButtonOf(item)->setObjectName(sbtName);
    connectGuarded(item, &QAction::triggered, this, handler);
    return item;
}

QToolButton* TfrmPadrao::ButtonOf(QAction* command) const {
    // Null when command is not on tlbPadrao or its widget is not a tool button.
    return qobject_cast<QToolButton*>(tlbPadrao->widgetForAction(command));
}

// Turns all seven commands on or off at once, whatever the dataset state; the next ControlaBotoes
// call sets them again.
void TfrmPadrao::Habilita(bool enable) {
    for (QAction* a :
         {mnuIncluir, mnuAlterar, mnuExcluir, mnuProcurar, mnuVerificar, mnuConfirmar, mnuCancelar})
        a->setEnabled(enable);
}

void TfrmPadrao::ControlaBotoes(TDataSource* dataSource) {
    // A missing data source counts as inactive.
    const TDataSetState state = dataSource ? dataSource->State() : dsInactive;
    const bool browse = state == dsBrowse;
    // DataSet() is dereferenced only in browse state, and hasRecord is false in every other state.
    const bool hasRecord = browse && !dataSource->DataSet()->IsEmpty();
    // Incluir and Procurar are on in inactive and browse states, Alterar and Excluir only on a
    // browsed non-empty dataset, Verificar in browse only, and Confirmar and Cancelar in the
    // states IsEditing accepts.
    mnuIncluir->setEnabled(browse || state == dsInactive);
    mnuProcurar->setEnabled(browse || state == dsInactive);
    mnuAlterar->setEnabled(hasRecord);
    mnuExcluir->setEnabled(hasRecord);
    mnuVerificar->setEnabled(browse);
    mnuConfirmar->setEnabled(IsEditing(state));
    mnuCancelar->setEnabled(IsEditing(state));
    AtualizaMenus();
}

void TfrmPadrao::dtsPadraoStateChange(TDataSource& sender) {
    ControlaBotoes(&sender);
}

void TfrmPadrao::SetStatus(const QString& text) {
    stbPadrao->showMessage(text);
}

void TfrmPadrao::RefreshStatus() {
    // The mode comes from dtsPadrao, while the record position comes from StatusSource, which can
    // be another source.
    const TDataSetState state = dtsPadrao->State();
    switch (state) {
    case dsInsert:
        lblModo_->setText(QStringLiteral("Incluindo"));
        break;
    case dsEdit:
        lblModo_->setText(QStringLiteral("Alterando"));
        break;
    case dsInactive:
        lblModo_->clear();
        break;
    default:
        lblModo_->setText(QStringLiteral("Consultando"));
    }
    TDataSource* source = StatusSource();
    const auto* ds = source ? source->DataSet() : nullptr;
    const TDataSetState shownState = source ? source->State() : dsInactive;
    // While inserting, the count grows by one: 3 rows with a record being appended show "de 4".
    if (shownState == dsInactive || !ds || ds->RecordCount() == 0)
        lblRegistro_->clear();
    else
        lblRegistro_->setText(QStringLiteral("Registro %1 de %2")
                                  .arg(ds->RecNo())
                                  .arg(ds->RecordCount() + (shownState == dsInsert ? 1 : 0)));
}

void TfrmPadrao::ShowEditor() {
    pgcPadrao->setCurrentWidget(tshFormulario);
    // Walks the focus chain from the form page and focuses the first visible, enabled descendant
    // that takes Tab focus; when none does, the page is shown and the focus stays where it was.
    for (QWidget* w = tshFormulario->nextInFocusChain(); w != tshFormulario;
         w = w->nextInFocusChain()) {
        if (tshFormulario->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TfrmPadrao::sbtIncluirClick() {
    if (auto* ds = dtsPadrao->DataSet()) {
        // A dataset that is not active is created before the append; with no dataset the click
        // does nothing.
        if (!ds->Active())
            ds->CreateDataSet();
        ds->Append();
        ShowEditor();
    }
}

void TfrmPadrao::sbtAlterarClick() {
    if (auto* ds = dtsPadrao->DataSet(); ds && !ds->IsEmpty()) {
        ds->Edit();
        ShowEditor();
    }
}

void TfrmPadrao::sbtExcluirClick() {
    auto* ds = dtsPadrao->DataSet();
    if (!ds || ds->IsEmpty())
        return;
    // The record is deleted only on Yes.
    if (MessageDlg(QStringLiteral("Confirma a exclusão do registro?"), MsgDlgType::Confirmation,
                   mbYes | mbNo) == mrYes)
        ds->Delete();
}

void TfrmPadrao::sbtProcurarClick() {
    // The list the user browses, which a screen may point at another source than dtsPadrao.
    Procura(*dbgPadrao);
}

void TfrmPadrao::sbtConfirmarClick() {
    // Confirmar and Cancelar do nothing when the dataset is not being edited.
    if (auto* ds = dtsPadrao->DataSet(); ds && ds->Editing())
        ds->Post();
}

void TfrmPadrao::sbtCancelarClick() {
    if (auto* ds = dtsPadrao->DataSet(); ds && ds->Editing())
        ds->Cancel();
}

// The default hook takes no key; a screen overrides it and sets key to 0 to consume one.
void TfrmPadrao::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    (void)key;
    (void)shift;
}

void TfrmPadrao::keyPressEvent(QKeyEvent* event) {
    // Only keys the focused control did not want arrive here.
    int key = event->key();
    // A hook that throws (guard answers false) or zeroes key ends the handling here; otherwise
    // Enter may act as Tab, and Escape may cancel.
    if (!guard([&] { FormKeyDown(key, event->modifiers()); }) || key == 0)
        return;
    if (EnterAsTab(event))
        return;
    // Escape with no modifiers cancels an edit through the action, so the guarded sbtCancelarClick
    // runs, and nothing happens when Cancelar is disabled.
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        IsEditing(dtsPadrao->State()) && mnuCancelar->isEnabled()) {
        mnuCancelar->trigger();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmPadrao::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // shown_ makes the MDI connection and FormShow happen on the first show only, not each time
    // the screen is shown again.
    if (!shown_) {
        shown_ = true;
        // Inside the MDI area every child hears its main window's activation; what counts is
        // its own sub-window becoming the active one.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            connect(sub, &QMdiSubWindow::windowStateChanged, this,
                    [this](Qt::WindowStates, Qt::WindowStates now) {
                        followActivation(now.testFlag(Qt::WindowActive));
                    });
        guard([this] { FormShow(); });
    }
}

void TfrmPadrao::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Outside an MDI sub-window, the screen follows its own window's activation instead.
    if (event->type() == QEvent::ActivationChange && !qobject_cast<QMdiSubWindow*>(parentWidget()))
        followActivation(isActiveWindow());
}

void TfrmPadrao::followActivation(bool active) {
    // Repeated notices of the same activation state are dropped, so FormActivate and
    // FormDeactivate alternate.
    if (active == active_)
        return;
    active_ = active;
    guard([&] { active ? FormActivate() : FormDeactivate(); });
}

void TfrmPadrao::closeEvent(QCloseEvent* event) {
    // FormClose refuses the close by throwing, and guard then answers false.
    if (guard([this] { FormClose(); }))
        event->accept();
    else
        event->ignore(); // a refusing close handler keeps the screen and its data
}

} // namespace host
