#pragma once

// TDBGrid: a grid over a data source. Each row is a record in the dataset's order; the current
// row follows the dataset's cursor both ways; cells are edited through the same field binding as
// the editors. Columns name their field, title, width, visibility and whether they may be edited
// or carry the "..." button that opens a search.

#include "platform/host/dbctrls/field_link.h"

#include <QTableView>
#include <QVector>
#include <functional>
#include <optional>

class QPainter;
class QStyleOptionViewItem;

namespace host {

class TDBGridModel;

enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };

struct TColumn {
    QString FieldName;
    QString Title; // empty: the field's DisplayLabel
    int Width = 0; // 0: fitted to the contents
    bool Visible = true;
    bool ReadOnly = false;
    TColumnButtonStyle ButtonStyle = cbsAuto;
};

// A cell being drawn: its record (without moving the cursor) and column.
struct TGridCell {
    nfe::data::TClientDataSet* dataSet = nullptr;
    int recNo = 0; // 0: the record being inserted
    const TColumn* column = nullptr;
    bool current = false;
    // A value of the cell's record, any field.
    QVariant Value(const QString& fieldName) const;
};

class TDBGrid : public QTableView {
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // No columns: one per visible field.
    const QVector<TColumn>& Columns() const { return columns_; }
    void SetColumns(const QVector<TColumn>& columns);
    TColumn& Column(int index) { return columns_[index]; }
    // Re-reads the columns after Column(i) was changed.
    void ColumnsChanged();
    // The grid as a whole only shows (no typing, no new rows).
    bool ReadOnlyGrid() const { return readOnly_; }
    void SetReadOnlyGrid(bool readOnly) { readOnly_ = readOnly; }

    // The column the user is in, counted over all columns (hidden ones included); inside
    // OnColExit, the column being left.
    int SelectedIndex() const;
    void SetSelectedIndex(int index);
    nfe::data::TField* SelectedField() const;
    using QTableView::edit;

    // Changes how a cell looks (its colours and font) from its record, e.g. deleted items in red.
    std::function<void(TDBGrid& grid, const TGridCell& cell, QStyleOptionViewItem& option)>
        OnCellStyle;
    // Draws a cell itself; false lets the grid draw it.
    std::function<bool(TDBGrid& grid, QPainter* painter, const QStyleOptionViewItem& option,
                       const TGridCell& cell)>
        OnDrawColumnCell;
    // The text a cell shows instead of its field's (nullopt: the field's own); searches over the
    // grid find what this gives, as the user reads it.
    std::function<std::optional<QString>(TDBGrid& grid, const TGridCell& cell)> OnGetCellText;
    std::function<void(TDBGrid& grid)> OnEditButtonClick;
    std::function<void(TDBGrid& grid)> OnColEnter;
    std::function<void(TDBGrid& grid)> OnColExit;
    // Asked for every character typed, in the grid or in its cell editor; false drops it.
    std::function<bool(TDBGrid& grid, QChar key)> OnKeyPress;
    // Asked first for every key pressed, in the grid or in its cell editor; true when it took
    // the key, which then goes no further.
    std::function<bool(TDBGrid& grid, const QKeyEvent& key)> OnKeyDown;
    // Writes the open cell editor's text into its field and closes the editor; nothing when no
    // cell is being edited.
    void CommitEdit();

    // For the model and the cell editors.
    // True when OnKeyPress lets the event's character through (keys without one always pass).
    bool acceptsKey(const QKeyEvent& event);
    // True when OnKeyDown took the key.
    bool tookKey(const QKeyEvent& event);
    TGridCell cellAt(const QModelIndex& index) const;
    bool canEdit(const QModelIndex& index) const;
    bool hasButton(int column) const;
    TFieldDataLink& cellLink() { return *cellLink_; }
    void editButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    void followDataSet();
    void applyWidths();

    TDBGridModel* model_;
    TFieldDataLink* cellLink_;
    QVector<TColumn> columns_;
    bool readOnly_ = false;
    bool following_ = false;
    int lastColumn_ = -1;
    int exitingColumn_ = -1; // the column being left, while OnColExit runs
    bool leaving_ = false;   // OnColExit is running, or code is moving the cursor
};

// The index of the grid column showing fieldName, -1 when none does.
int IndiceCol(const TDBGrid& grid, const QString& fieldName);
// What the grid shows in fieldName's column for the current record.
QString GridText(const TDBGrid& grid, const QString& fieldName);

} // namespace host
