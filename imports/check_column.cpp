/*
 * Paints a grid's selection column as a check box. The item background is drawn with its text
 * removed, then a box is centred in the cell and ticked only when the cell's trimmed value equals
 * the marked text.
 */
#include "imports/check_column.h"

#include <QPainter>
#include <QStyleOption>

namespace imports {

bool DrawCheckColumn(host::TDBGrid& grid, QPainter* painter, const QStyleOptionViewItem& option,
                     const host::TGridCell& cell, const QString& field, const QString& marked) {
    // A cell with no column, or a cell of another field, is left to the grid's own painting.
    if (!cell.column || cell.column->FieldName != field)
        return false;
    QStyle* style = grid.style();
    QStyleOptionViewItem background = option;
    // Clearing the text keeps the raw mark from showing under the box, while the style still
    // paints the selection background.
    background.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, &grid);
    QStyleOptionButton box;
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &grid),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &grid));
    box.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
    box.state =
        QStyle::State_Enabled |
        (cell.Value(field).toString().trimmed() == marked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, &grid);
    return true;
}

} // namespace imports
