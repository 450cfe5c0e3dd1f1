// The keys the host forwards while the entry screen is the active one: Enter walks the fields
// like Tab, with the few places where it means something else.

#include "entry/lanc_nf_entrada.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// The grid whose cell (or cell editor) has the focus, if any.
host::TDBGrid* gridOf(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* grid = dynamic_cast<host::TDBGrid*>(w))
            return grid;
    return nullptr;
}

} // namespace

bool TfrmLancNFEntrada::OnMessage(QObject* target, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    // A window over the screen (a search, a filter) takes its own Enter.
    if (auto* w = qobject_cast<QWidget*>(target); w && w->window() != window())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & Qt::ShiftModifier))
        return false;
    QWidget* focus = focusWidget();
    if (!focus || !isAncestorOf(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus))
        return false;
    // After the invoice value come its payables, unless the type has none to type.
    if (focus == dbeVrNotaFisc && pgcPadrao->isTabEnabled(pgcPadrao->indexOf(tshVencimento)) &&
        currentOperType != u"11") {
        ChangeTab(tshVencimento);
        if (pgcPadrao->currentWidget() == tshVencimento)
            dbgContaPagar->setFocus(Qt::TabFocusReason);
        return true;
    }
    // The discount is confirmed in the cell, where the grid recalculates the item.
    if (host::TDBGrid* grid = gridOf(focus);
        grid && (grid == dbgItemProduto || grid == dbgItemsNFForn)) {
        const int column = grid->SelectedIndex();
        if (column >= 0 && column < grid->Columns().size() &&
            grid->Columns()[column].FieldName == Cli_dfe99000::stColunaDesc)
            return false;
    }
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(focus, &tab);
    return true;
}
