#pragma once

// The check column of the import screens' selection grids: a ticked or empty box drawn instead of
// the one-letter mark the column holds.

#include "platform/host/dbctrls/db_grid.h"

namespace imports {

// Draws cell as a box ticked when its field holds `marked`; false (nothing drawn) for a cell of
// any other column.
bool DrawCheckColumn(host::TDBGrid& grid, QPainter* painter, const QStyleOptionViewItem& option,
                     const host::TGridCell& cell, const QString& field, const QString& marked);

} // namespace imports
