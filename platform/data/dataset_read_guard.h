#pragma once

// Internal to the dataset sources.

#include "platform/data/dataset.h"

namespace nfe::data {

// Makes another row the one fields read from (filters, grids), with its calculated values, and
// puts everything back when it goes out of scope.
class TClientDataSet::ReadGuard {
public:
    ReadGuard(TClientDataSet& ds, RowId row, TDataSetState state)
        : m_ds(ds), m_row(ds.m_readRow), m_calcBefore(ds.m_readCalc), m_stateBefore(ds.m_state),
          m_calc(ds.FieldCount()) {
        ds.m_readRow = row;
        ds.m_readCalc = &m_calc;
        try {
            if (ds.m_hasCalc)
                ds.calculate(m_calc);
        } catch (...) {
            restore();
            throw;
        }
        ds.m_state = state;
    }
    ~ReadGuard() { restore(); }

private:
    void restore() {
        m_ds.m_readRow = m_row;
        m_ds.m_readCalc = m_calcBefore;
        m_ds.m_state = m_stateBefore;
    }
    TClientDataSet& m_ds;
    qint64 m_row;
    QList<QVariant>* m_calcBefore;
    TDataSetState m_stateBefore;
    QList<QVariant> m_calc;
};

} // namespace nfe::data
