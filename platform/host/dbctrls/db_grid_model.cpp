/*
 * Presents a dataset's records to a Qt view as a table whose columns are the grid's, or one per
 * visible field when the grid declares none. setSource subscribes to four data-source notices, and
 * each one ends in either a full reset through reload or a repaint through repaintRows. A reset
 * happens when the row count (records, plus one while inserting) differs from the cached rows_.
 * data reads other rows by record number and the current row from the live fields, so the view
 * never moves the cursor. Edits go through the grid's shared cell binding: typed, then committed.
 */
#include "platform/host/dbctrls/db_grid_model.h"

#include "platform/host/text_utils.h"

namespace host {

using namespace nfe::data;

namespace {

// Another record's text as a grid shows it: the same masks and formats as the current one's.
QString shownText(TClientDataSet& ds, int recNo, const TField& field) {
    // Reads by record number, so the dataset's cursor stays where it is.
    const QString text = ds.DisplayTextAt(recNo, field);
    if (!field.EditMask().isEmpty() && field.DisplayFormat().isEmpty() && !field.OnGetText)
        return FormatMaskText(field.EditMask(), text);
    return text;
}

} // namespace

TDBGridModel::TDBGridModel(TDBGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

void TDBGridModel::setSource(TDataSource* source) {
    // Dropping the old source's connections first keeps a source that is set again from sending
    // each notice twice.
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        connect(source_, &TDataSource::dataSetChanged, this, &TDBGridModel::reload);
        connect(source_, &TDataSource::scrolled, this, &TDBGridModel::scrolled);
        connect(source_, &TDataSource::dataChanged, this, &TDBGridModel::dataChanged);
        connect(source_, &TDataSource::stateChanged, this, &TDBGridModel::stateChanged);
    }
    // Resets even when source is null, so the view empties: dataSet() then answers null and
    // countRows 0.
    reload();
}

TClientDataSet* TDBGridModel::dataSet() const {
    // A source that is not showing its dataset counts as no dataset, so every reader below answers
    // empty.
    return source_ && source_->Showing() ? source_->DataSet() : nullptr;
}

void TDBGridModel::reload() {
    beginResetModel();
    columns_ = grid_.Columns();
    TClientDataSet* ds = dataSet();
    // Declared columns win; a default column carries only the field name, so its header falls back
    // to the field's label.
    if (columns_.isEmpty() && ds)
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i).Visible())
                columns_.append(TColumn{ds->Fields(i).FieldName(), {}, 0, true, false, cbsAuto});
    rows_ = countRows();
    endResetModel();
}

int TDBGridModel::countRows() const {
    TClientDataSet* ds = dataSet();
    // Inserting counts one row beyond RecordCount: 10 records while inserting give 11 rows.
    return ds ? ds->RecordCount() + (inserting() ? 1 : 0) : 0;
}

void TDBGridModel::repaintRows(int first, int last) {
    // Skips empty ranges: no current record gives first -1, and an empty table gives (0, -1).
    if (first <= last && first >= 0 && columnCount() > 0)
        Q_EMIT QAbstractTableModel::dataChanged(index(first, 0), index(last, columnCount() - 1));
}

TField* TDBGridModel::fieldOf(int column) const {
    TClientDataSet* ds = dataSet();
    return ds && column >= 0 && column < columns_.size() ? ds->FindField(columns_[column].FieldName)
                                                         : nullptr;
}

bool TDBGridModel::inserting() const {
    TClientDataSet* ds = dataSet();
    return ds && ds->State() == dsInsert;
}

int TDBGridModel::cursorRow() const {
    TClientDataSet* ds = dataSet();
    return ds ? ds->RecNo() - 1 : -1;
}

int TDBGridModel::recNoOf(int row) const {
    if (!inserting())
        return row + 1;
    const int newRow = cursorRow();
    // The new row sits at the cursor's row and pushes later records down one. Inserting at row 2
    // maps rows 0 and 1 to records 1 and 2, row 2 to record 0, and row 3 back to record 3.
    return row < newRow ? row + 1 : row == newRow ? 0 : row;
}

int TDBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TDBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
    // Amounts and quantities line up on the right, in every grid.
    if (role == Qt::TextAlignmentRole) {
        const TField* field = fieldOf(index.column());
        if (field && (field->DataType() == ftFloat || field->DataType() == ftInteger))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    TClientDataSet* ds = dataSet();
    const TField* field = fieldOf(index.column());
    if (!ds || !field || index.row() >= rows_)
        return {};
    // The grid's hook overrides only the display text; an edit still starts from the field's own
    // text.
    if (role == Qt::DisplayRole && grid_.OnGetCellText)
        if (const auto shown = grid_.OnGetCellText(grid_, grid_.cellAt(index)))
            return *shown;
    // The current row reads the field as it stands in the record; EditRole asks for the editing
    // text rather than the display text.
    if (index.row() == cursorRow())
        return TFieldDataLink::fieldText(*field, role == Qt::EditRole);
    return shownText(*ds, recNoOf(index.row()), *field);
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // An explicit title wins, then the field's display label, then the bare field name when the
    // dataset lacks the field.
    if (!columns_[section].Title.isEmpty())
        return columns_[section].Title;
    const TField* field = fieldOf(section);
    return field ? field->DisplayLabel() : columns_[section].FieldName;
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return grid_.canEdit(index) ? base | Qt::ItemIsEditable : base;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !grid_.canEdit(index))
        return false;
    TFieldDataLink& link = grid_.cellLink();
    // The grid has one cell binding, so it is pointed at this column's field before each write.
    link.SetFieldName(columns_[index.column()].FieldName);
    // A refusal (no right to change, or Edit failing) leaves the cell as it was and tells the view
    // so; Commit's field checks may throw past this.
    if (!link.Typed(value.toString()))
        return false;
    link.Commit();
    return true;
}

// Every notice ends the same way: a changed number of rows (a record inserted, posted elsewhere,
// deleted or cancelled) reloads the table, anything else repaints what may show it.
void TDBGridModel::stateChanged() {
    dataChanged(nullptr);
}

void TDBGridModel::dataChanged(TField* field) {
    if (countRows() != rows_) {
        reload();
        return;
    }
    // A record-wide change may have moved the record in the order: repaint every row.
    if (field)
        repaintRows(cursorRow(), cursorRow());
    else
        repaintRows(0, rows_ - 1);
}

void TDBGridModel::scrolled() {
    // The count is checked first, as in dataChanged; repainting all rows covers both the row left
    // and the row reached.
    if (countRows() != rows_)
        reload();
    else
        repaintRows(0, rows_ - 1); // the old current row shows its stored values again
}

} // namespace host
