#pragma once

// The table a TDBGrid shows: rows are the dataset's records in its order (plus the record being
// inserted, at its place), columns the grid's. Rows other than the current one are read without
// moving the cursor; the current row shows the record being edited as it is now.

#include "platform/host/dbctrls/db_grid.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace host {

class TDBGridModel : public QAbstractTableModel {
public:
    explicit TDBGridModel(TDBGrid& grid);

    TDataSource* source() const { return source_; }
    void setSource(TDataSource* source);
    // The columns in force: the grid's, or one per visible field when it declares none.
    const QVector<TColumn>& columns() const { return columns_; }
    void reload();

    nfe::data::TClientDataSet* dataSet() const;
    nfe::data::TField* fieldOf(int column) const;
    bool inserting() const;
    // The view row of the dataset's current record; -1 when there is none.
    int cursorRow() const;
    // The record shown at a view row; 0 for the record being inserted.
    int recNoOf(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes typed text through the grid's field binding; the field's checks may throw.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    void stateChanged();
    void dataChanged(nfe::data::TField* field);
    void scrolled();
    int countRows() const;
    void repaintRows(int first, int last);

    TDBGrid& grid_;
    QPointer<TDataSource> source_;
    QVector<TColumn> columns_;
    int rows_ = 0;
};

} // namespace host
