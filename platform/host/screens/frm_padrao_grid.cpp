/*
 * Turns the base maintenance screen into one edited in its grid: the constructor hides the form
 * tab and the tab bar and makes the grid editable cell by cell, and ShowEditor sends include and
 * change to the grid.
 */
#include "platform/host/screens/frm_padrao_grid.h"

#include "platform/host/dbctrls/db_grid.h"

#include <QAbstractItemView>
#include <QTabBar>
#include <QTabWidget>

namespace host {

TfrmPadraoGrid::TfrmPadraoGrid(QWidget* parent) : TfrmPadrao(parent) {
    setObjectName(QStringLiteral("frmPadraoGrid"));
    pgcPadrao->setTabVisible(pgcPadrao->indexOf(tshFormulario), false);
    pgcPadrao->tabBar()->hide(); // one page left: a lone tab would only take room
    dbgPadrao->SetReadOnlyGrid(false);
    dbgPadrao->setSelectionBehavior(QAbstractItemView::SelectItems);
}

void TfrmPadraoGrid::ShowEditor() {
    pgcPadrao->setCurrentWidget(tshFolhaDados);
    dbgPadrao->setFocus(Qt::OtherFocusReason);
}

} // namespace host
