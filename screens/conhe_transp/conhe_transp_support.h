#pragma once

// What the freight-bill screen's files share: its catalogue and how the mark column is drawn.

#include <QString>

class QPainter;
class QStyleOptionViewItem;

namespace host {
class TDBGrid;
struct TGridCell;
} // namespace host

namespace conhe_transp {

QString msg(const char* key);

// The mark column shows a box, ticked on a marked row ("C"), instead of its letter.
bool drawMark(host::TDBGrid& grid, QPainter* painter, const QStyleOptionViewItem& option,
              const host::TGridCell& cell);

} // namespace conhe_transp
