/*
 * Shows a data source as a table. TDBGridModel supplies the rows and columns. The delegate draws
 * through OnCellStyle and OnDrawColumnCell and edits each cell with a plain QLineEdit. The grid
 * keeps the view's current row and the dataset's cursor in step. Moving between columns fires
 * OnColExit for the column left and OnColEnter for the new one; leaving_ and exitingColumn_ stop
 * nested moves and moves made by code from firing them again. Keys go to OnKeyDown, then
 * OnKeyPress, before the grid's own shortcuts, and every screen handler runs inside guard.
 */
#include "platform/host/dbctrls/db_grid.h"

#include "platform/host/dbctrls/db_grid_model.h"
#include "platform/host/guard.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace host {

using namespace nfe::data;

QVariant TGridCell::Value(const QString& fieldName) const {
    if (!dataSet)
        return {};
    TField& field = dataSet->FieldByName(fieldName);
    // recNo 0 is the record being inserted, which only the cursor holds. The current row is also
    // read through the cursor; other rows are read by record number, without moving it.
    return recNo == 0 || current ? field.Value() : dataSet->ValueAt(recNo, field);
}

namespace {

// Draws through the grid's hooks and edits through its field binding; a refused value reopens
// the cell with what was typed, so the user can fix it.
class TDBGridDelegate : public QStyledItemDelegate {
public:
    explicit TDBGridDelegate(TDBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem styled = option;
        initStyleOption(&styled, index);
        const TGridCell cell = grid_.cellAt(index);
        // OnCellStyle changes the copy before OnDrawColumnCell sees it, so a custom draw gets the
        // same colours.
        if (grid_.OnCellStyle)
            grid_.OnCellStyle(grid_, cell, styled);
        if (grid_.OnDrawColumnCell && grid_.OnDrawColumnCell(grid_, painter, styled, cell))
            return;
        QStyle* style = styled.widget ? styled.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &styled, painter, styled.widget);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        // The ellipsis action sits inside the editor, so a search can open while the user types.
        // It calls the same handler as Ctrl+Return.
        if (grid_.hasButton(index.column())) {
            QAction* button = editor->addAction(QIcon(), QLineEdit::TrailingPosition);
            button->setText(QStringLiteral("..."));
            button->setObjectName(QStringLiteral("btnReticencias"));
            TDBGrid* grid = &grid_;
            QObject::connect(button, &QAction::triggered, editor,
                             [grid] { grid->editButtonClicked(); });
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* line = static_cast<QLineEdit*>(editor);
        // After a refusal, the editor reopens with the rejected text instead of the field's value.
        // That text is used once and cleared, so the next opening reads the field again.
        if (!reopenText_.isNull()) {
            line->setText(reopenText_);
            reopenText_.clear();
            return;
        }
        line->setText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        const QString typed = static_cast<QLineEdit*>(editor)->text();
        // Unchanged text is skipped, so opening and leaving a cell writes nothing.
        if (typed == index.data(Qt::EditRole).toString())
            return; // nothing typed: the record stays as it is
        if (guard([&] { model->setData(index, typed, Qt::EditRole); }))
            return;
        // The reopen is queued on a zero timer because the view is still closing this editor. The
        // persistent index turns invalid, and the reopen is dropped, if the row goes away in the
        // meantime.
        reopenText_ = typed;
        QPersistentModelIndex where(index);
        TDBGrid* grid = &grid_;
        QTimer::singleShot(0, grid, [grid, where] {
            if (!where.isValid())
                return;
            grid->setCurrentIndex(where);
            grid->edit(where);
        });
    }

protected:
    // Characters typed in the open cell editor are offered to the grid's key hook as well.
    bool eventFilter(QObject* editor, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto& key = *static_cast<QKeyEvent*>(event);
            // A key that OnKeyDown took, or a character that OnKeyPress refused, is swallowed
            // before the editor sees it.
            if (grid_.tookKey(key) || !grid_.acceptsKey(key))
                return true;
        }
        return QStyledItemDelegate::eventFilter(editor, event);
    }

private:
    TDBGrid& grid_;
    mutable QString reopenText_;
};

} // namespace

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), model_(new TDBGridModel(*this)), cellLink_(new TFieldDataLink(this)) {
    setModel(model_);
    setItemDelegate(new TDBGridDelegate(*this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // A reset may bring different columns or rows, so widths are applied again and the current row
    // is put back on the cursor.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyWidths();
        followDataSet();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { followDataSet(); });
}

TDBGrid::~TDBGrid() = default;

TDataSource* TDBGrid::DataSource() const {
    return model_->source();
}

void TDBGrid::SetDataSource(TDataSource* source) {
    cellLink_->SetDataSource(source);
    model_->setSource(source);
}

void TDBGrid::SetColumns(const QVector<TColumn>& columns) {
    columns_ = columns;
    model_->reload();
}

void TDBGrid::ColumnsChanged() {
    model_->reload();
}

void TDBGrid::applyWidths() {
    const QVector<TColumn>& cols = model_->columns();
    for (int i = 0; i < cols.size(); ++i) {
        setColumnHidden(i, !cols[i].Visible);
        if (cols[i].Width > 0)
            setColumnWidth(i, cols[i].Width);
        else
            resizeColumnToContents(i);
    }
}

// The view's current row is the dataset's current record, whichever side moved.
void TDBGrid::followDataSet() {
    const int row = model_->cursorRow();
    // Example: with cursorRow 5 and the view on row 2, the view moves to row 5. A cursor outside
    // the rows, or one already matching, changes nothing.
    if (row < 0 || row >= model_->rowCount() || currentIndex().row() == row)
        return;
    // following_ makes currentChanged ignore this move. It came from the dataset, so it must not
    // move the cursor back or fire the column handlers.
    following_ = true;
    // Example: with no current index (column -1) and lastColumn_ 3, the view lands on column 3.
    // The result is clamped to the last column.
    const int column = std::max(currentIndex().column(), lastColumn_ < 0 ? 0 : lastColumn_);
    setCurrentIndex(model_->index(row, std::min(column, model_->columnCount() - 1)));
    following_ = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (following_ || !current.isValid())
        return;
    // A row the user picked becomes the dataset's current record. recNo 0, the inserting row, is
    // not a record to move to.
    if (current.row() != model_->cursorRow() && model_->dataSet()) {
        const int recNo = model_->recNoOf(current.row());
        guard([&] {
            if (recNo > 0)
                model_->dataSet()->SetRecNo(recNo);
        });
        // The check is queued so the move settles first. If SetRecNo was refused, followDataSet
        // puts the view back on the cursor's row.
        QTimer::singleShot(0, this, [this] { followDataSet(); }); // a refused move snaps back
    }
    if (current.column() == lastColumn_ || leaving_)
        return; // a move made by code, or by the exit handler itself, is not another exit
    if (lastColumn_ >= 0 && OnColExit) {
        // The handler checks the column being left, so that is the selected one while it runs;
        // it may move the cursor on (the product's exit goes to the quantity) or back (a refusal).
        exitingColumn_ = lastColumn_;
        leaving_ = true;
        guard([&] { OnColExit(*this); });
        exitingColumn_ = -1;
        leaving_ = false;
    }
    // The column is read again after OnColExit, which may have moved the cursor with
    // SetSelectedIndex. When the view has no current index, the column just entered is used.
    lastColumn_ = currentIndex().isValid() ? currentIndex().column() : current.column();
    if (OnColEnter)
        guard([&] { OnColEnter(*this); });
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Tab out of an open cell asks for the next cell's editor after the column exit ran; when that
    // exit moved the cursor elsewhere on the row, the editor opens where the cursor now is.
    const QModelIndex current = currentIndex();
    // Only a target on the same row is redirected. A request for another row, or from any other
    // trigger, opens the cell that was asked for.
    if (trigger == AllEditTriggers && current.isValid() && index.isValid() && index != current &&
        index.row() == current.row())
        return QTableView::edit(current, trigger, event);
    return QTableView::edit(index, trigger, event);
}

bool TDBGrid::acceptsKey(const QKeyEvent& event) {
    const QString text = event.text();
    // Keys whose first character is not printable (arrows, Tab, Enter) pass without asking
    // OnKeyPress. A handler that fails inside guard counts as a refusal, because accepted stays
    // false.
    if (!OnKeyPress || text.isEmpty() || !text.at(0).isPrint())
        return true;
    bool accepted = false;
    guard([&] { accepted = OnKeyPress(*this, text.at(0)); });
    return accepted;
}

bool TDBGrid::tookKey(const QKeyEvent& event) {
    if (!OnKeyDown)
        return false;
    // A handler stopped by a refusal has taken its key all the same.
    bool took = false;
    return !guard([&] { took = OnKeyDown(*this, event); }) || took;
}

void TDBGrid::CommitEdit() {
    // With no open editor there is no typed text, so nothing is written. commitData goes through
    // the delegate's setModelData and its checks.
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    if (tookKey(*event) || !acceptsKey(*event)) {
        event->accept();
        return;
    }
    TClientDataSet* ds = model_->dataSet();
    // New, inserted or deleted rows need a dataset, a grid that is not read-only, and a source
    // with AutoEdit on.
    const bool canChange = ds && !readOnly_ && DataSource()->AutoEdit();
    const bool lastRow = currentIndex().row() == model_->rowCount() - 1;
    // Down on the last row appends a record, unless that row is already being inserted, so holding
    // Down adds one record, not many.
    if (canChange && event->key() == Qt::Key_Down && lastRow && ds->State() != dsInsert) {
        guard([&] { ds->Append(); }); // past the last record: a new one
        return;
    }
    if (canChange && event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        guard([&] { ds->Insert(); });
        return;
    }
    if (canChange && event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        guard([&] { ds->Delete(); });
        return;
    }
    // Escape inside an open editor is left to the view, which closes the editor. Only with no
    // editor open does it cancel the record's edit or insert.
    if (ds && event->key() == Qt::Key_Escape && state() != EditingState && ds->Editing()) {
        guard([&] { ds->Cancel(); });
        return;
    }
    if (event->key() == Qt::Key_Return && event->modifiers() == Qt::ControlModifier &&
        hasButton(currentIndex().column())) {
        editButtonClicked();
        return;
    }
    QTableView::keyPressEvent(event);
}

int TDBGrid::SelectedIndex() const {
    // While OnColExit runs, the view may already be on the new column, so the column being left is
    // reported instead.
    if (exitingColumn_ >= 0)
        return exitingColumn_;
    return currentIndex().isValid() ? currentIndex().column() : lastColumn_;
}

void TDBGrid::SetSelectedIndex(int index) {
    // A move made by code (to show a refused column, to skip to the quantity) is not the clerk
    // leaving a column: no exit or enter handler runs for it.
    exitingColumn_ = -1;
    const bool wasLeaving = leaving_;
    // leaving_ stops currentChanged from running the exit and enter handlers for this move. The
    // old value is restored because this can be called from inside OnColExit.
    leaving_ = true;
    const int row = std::max(model_->cursorRow(), 0);
    if (index >= 0 && index < model_->columnCount())
        setCurrentIndex(model_->index(row, index));
    leaving_ = wasLeaving;
    // lastColumn_ takes index even when it is out of range. A negative index means the next move
    // by the user fires no OnColExit.
    lastColumn_ = index;
}

TField* TDBGrid::SelectedField() const {
    return model_->fieldOf(SelectedIndex());
}

TGridCell TDBGrid::cellAt(const QModelIndex& index) const {
    TGridCell cell;
    cell.dataSet = model_->dataSet();
    cell.recNo = model_->recNoOf(index.row());
    cell.current = index.row() == model_->cursorRow();
    if (index.column() >= 0 && index.column() < model_->columns().size())
        cell.column = &model_->columns()[index.column()];
    return cell;
}

bool TDBGrid::canEdit(const QModelIndex& index) const {
    if (readOnly_ || !index.isValid() || index.column() >= model_->columns().size())
        return false;
    const TField* field = model_->fieldOf(index.column());
    // A cell is editable only when the grid, the column and the field all allow it, the field is
    // not calculated, and the source has AutoEdit on.
    return field && !field->ReadOnly() && !field->Calculated() &&
           !model_->columns()[index.column()].ReadOnly && DataSource()->AutoEdit();
}

bool TDBGrid::hasButton(int column) const {
    return column >= 0 && column < model_->columns().size() &&
           model_->columns()[column].ButtonStyle == cbsEllipsis && !readOnly_;
}

void TDBGrid::editButtonClicked() {
    if (OnEditButtonClick)
        guard([&] { OnEditButtonClick(*this); });
}

int IndiceCol(const TDBGrid& grid, const QString& fieldName) {
    const auto* model = static_cast<const TDBGridModel*>(grid.model());
    // Field names match without regard to case, and the first matching column wins, hidden columns
    // included.
    for (int i = 0; i < model->columns().size(); ++i)
        if (model->columns()[i].FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString GridText(const TDBGrid& grid, const QString& fieldName) {
    const auto* model = static_cast<const TDBGridModel*>(grid.model());
    const int column = IndiceCol(grid, fieldName);
    const int row = model->cursorRow();
    if (column < 0 || row < 0)
        return QString();
    // Returns the model's DisplayRole text for the cursor's row. It is empty when no column shows
    // the field or there is no current record.
    return model->index(row, column).data(Qt::DisplayRole).toString();
}

} // namespace host
