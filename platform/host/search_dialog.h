#pragma once

#include "platform/host/search_request.h"

#include <QDialog>

class QLineEdit;
class QSortFilterProxyModel;
class QTableView;

namespace host {

class SearchModel;

// The search window: a grid of the rows, narrowed as the user types; Enter (or a double click)
// takes the current row, or with marks the marked rows; Esc gives up. In a pick list the space
// bar or a click on the first column marks a row.
class SearchDialog : public QDialog {
public:
    explicit SearchDialog(const SearchRequest& request, QWidget* parent = nullptr);

    SearchAnswer answer() const;
    QLineEdit* filterEdit() const { return filter_; }
    QTableView* grid() const { return grid_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void accept() override;
    void toggleCurrent();
    int currentRow() const;

    SearchRequest request_;
    SearchModel* model_;
    QSortFilterProxyModel* proxy_;
    QLineEdit* filter_;
    QTableView* grid_;
};

} // namespace host
