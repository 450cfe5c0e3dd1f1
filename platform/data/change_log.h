#pragma once

// The change log: one entry per posted insert, modification or deletion, holding what the row was
// before, so the newest change of any row can be undone on its own. Entries of a row are chained
// newest to oldest through RowMeta::lastChange.

#include "platform/data/row_store.h"

#include <vector>

namespace nfe::data {

struct Change {
    RowId row = 0;
    RowState stateBefore = RowState::Unchanged;
    bool deadBefore = false;      // true for an insert: before it the row did not exist
    QList<QVariant> valuesBefore; // empty for an insert
    qint32 previousOfRow = -1;
    bool undone = false;
};

class ChangeLog {
public:
    void record(RowStore& store, RowId row, RowState stateBefore, bool deadBefore,
                QList<QVariant> valuesBefore);
    int count() const { return m_live; }
    bool hasChanges(const RowStore& store, RowId row) const {
        return store.meta(row).lastChange >= 0;
    }
    // Puts the row back as it was before its newest change and drops that entry.
    void undoLast(RowStore& store, RowId row);
    void clear(RowStore& store);
    // Rows with a live entry, each once, in the order of their first change.
    std::vector<RowId> changedRows(const RowStore& store) const;

private:
    std::vector<Change> m_changes;
    int m_live = 0;
};

} // namespace nfe::data
