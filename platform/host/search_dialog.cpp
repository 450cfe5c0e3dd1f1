/*
 * Shows a SearchRequest as a filtered table and turns the user's choice into a SearchAnswer.
 * SearchModel presents the rows, with a check column in front for pick lists, and serves each
 * row's folded text under a private role. A QSortFilterProxyModel narrows on that role as the
 * filter box changes. The event filter routes navigation keys from the box to the grid, and
 * currentRow maps the proxy's current row back to the request's row numbers for accept and answer.
 */
#include "platform/host/search_dialog.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace host {

namespace {

// Role carrying a row's folded text, so the proxy filters on it and not on the shown cells.
constexpr int kFoldedRole = Qt::UserRole + 1;

// Lower case without accents, so "parana" finds "Paraná" as people type it.
QString fold(const QString& text) {
    QString out;
    // Form D splits "á" into "a" and a combining accent, a non-spacing mark, which is dropped;
    // "Paraná" ends as "parana".
    for (QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    return out;
}

} // namespace

// The request's rows as a table; a pick list gets a leading mark column.
class SearchModel : public QAbstractTableModel {
public:
    explicit SearchModel(const SearchRequest& r) : r_(r), marks_(r.rows.size(), false) {
        folded_.reserve(r.rows.size());
        // A row's cells are joined and folded once, so the filter matches any column; the newline
        // keeps neighbouring cells from running together.
        for (const QStringList& row : r.rows)
            folded_ << fold(row.join(QLatin1Char('\n')));
        for (int row : r.marked)
            if (row >= 0 && row < marks_.size())
                marks_[row] = true;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(r_.rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(r_.headers.size()) + offset();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Served for every column; the proxy only asks column 0, which works even when that is the
        // check column.
        if (role == kFoldedRole)
            return folded_[index.row()];
        if (r_.multiSelect && index.column() == 0)
            return role == Qt::CheckStateRole
                       ? QVariant(marks_[index.row()] ? Qt::Checked : Qt::Unchecked)
                       : QVariant();
        if (role == Qt::DisplayRole)
            return r_.rows[index.row()].value(index.column() - offset());
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, o, role);
        return section < offset() ? QString() : r_.headers.value(section - offset());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        return r_.multiSelect && index.column() == 0 ? f | Qt::ItemIsUserCheckable : f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // Only a check-state write to a pick list's first column changes a mark.
        if (!r_.multiSelect || index.column() != 0 || role != Qt::CheckStateRole)
            return false;
        marks_[index.row()] = value.toInt() == Qt::Checked;
        Q_EMIT dataChanged(index, index, {role});
        return true;
    }

    void toggle(int row) {
        // Goes through setData, so a space bar toggle notifies the view just as a click does.
        setData(index(row, 0), marks_[row] ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    QVector<int> markedRows() const {
        // Row numbers of the request in list order, including marked rows the filter is hiding.
        QVector<int> rows;
        for (int i = 0; i < marks_.size(); ++i)
            if (marks_[i])
                rows << i;
        return rows;
    }

private:
    int offset() const { return r_.multiSelect ? 1 : 0; }
    // Not a copy: the dialog hands over its own member request_.
    const SearchRequest& r_;
    QVector<bool> marks_;
    QStringList folded_;
};

SearchDialog::SearchDialog(const SearchRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
    setObjectName(QStringLiteral("frmPesquisa"));
    setWindowTitle(request_.title);
    model_ = new SearchModel(request_);
    model_->setParent(this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setFilterKeyColumn(0);
    proxy_->setFilterRole(kFoldedRole);

    auto* label = new QLabel(QStringLiteral("&Procurar:"), this);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("edtProcura"));
    label->setBuddy(filter_);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("dbgPesquisa"));
    grid_->setModel(proxy_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->resizeColumnsToContents();
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(filter_);
    layout->addWidget(grid_);
    layout->addWidget(buttons);
    resize(560, 420);

    connect(buttons, &QDialogButtonBox::accepted, this, &SearchDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SearchDialog::reject);
    // The typed text is trimmed and folded like the rows; when the previous filter left no current
    // row, the first match is selected.
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        proxy_->setFilterFixedString(fold(text.trimmed()));
        if (!grid_->currentIndex().isValid() && proxy_->rowCount() > 0)
            grid_->selectRow(0);
    });
    connect(grid_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on a pick list's first column does not close the dialog.
        if (!(request_.multiSelect && index.column() == 0))
            accept();
    });
    filter_->installEventFilter(this);
    grid_->installEventFilter(this);
    // Setting a non-empty preset text runs the filter above before the first row is selected.
    filter_->setText(request_.typed);
    if (proxy_->rowCount() > 0)
        grid_->selectRow(0);
    filter_->setFocus();
}

// The filter box keeps the focus while the arrows move through the grid and the space marks.
bool SearchDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (watched == filter_) {
            // A copy goes to the grid so its current row moves while the focus stays in the box;
            // the original is consumed.
            QKeyEvent copy(key->type(), key->key(), key->modifiers());
            QCoreApplication::sendEvent(grid_, &copy);
            return true;
        }
        break;
    case Qt::Key_Space:
        // In the grid, space always toggles; in the filter box it toggles only while the box is
        // empty, so a non-empty filter can still take spaces.
        if (request_.multiSelect && (watched == grid_ || filter_->text().isEmpty())) {
            toggleCurrent();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

int SearchDialog::currentRow() const {
    const QModelIndex current = grid_->currentIndex();
    // The source row, an index into the request's rows whatever the filter shows; -1 with no
    // current row.
    return current.isValid() ? proxy_->mapToSource(current).row() : -1;
}

void SearchDialog::toggleCurrent() {
    const int row = currentRow();
    if (row >= 0)
        model_->toggle(row);
}

void SearchDialog::accept() {
    // A single-choice list needs a row to take; Enter on a filter that matches nothing waits.
    if (!request_.multiSelect && currentRow() < 0)
        return;
    QDialog::accept();
}

SearchAnswer SearchDialog::answer() const {
    if (result() != QDialog::Accepted)
        return SearchAnswer::cancel();
    if (!request_.multiSelect)
        return SearchAnswer::pick(currentRow());
    // Enter with nothing marked takes the row under the cursor, as in a single-choice list.
    QVector<int> rows = model_->markedRows();
    // For example, no marks and the cursor on request row 4 give rows {4}; with no marks and no
    // current row, the answer is picked with no rows.
    if (rows.isEmpty() && currentRow() >= 0)
        rows << currentRow();
    return SearchAnswer::pickMany(rows);
}

} // namespace host
