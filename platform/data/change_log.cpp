/*
 * Records row changes against a RowStore and undoes them one at a time. record appends an entry
 * and makes it the head of that row's chain in RowMeta::lastChange. undoLast restores the head
 * entry and moves the head back to the row's previous entry. clear unlinks every row. Entries
 * refer to rows by id, so the same store must be passed to every call.
 */
#include "platform/data/change_log.h"

namespace nfe::data {

void ChangeLog::record(RowStore& store, RowId row, RowState stateBefore, bool deadBefore,
                       QList<QVariant> valuesBefore) {
    RowMeta& meta = store.meta(row);
    m_changes.push_back(
        Change{row, stateBefore, deadBefore, std::move(valuesBefore), meta.lastChange, false});
    meta.lastChange = qint32(m_changes.size() - 1);
    ++m_live;
}

void ChangeLog::undoLast(RowStore& store, RowId row) {
    RowMeta& meta = store.meta(row);
    if (meta.lastChange < 0)
        return;
    Change& change = m_changes[size_t(meta.lastChange)];
    if (!change.valuesBefore.isEmpty())
        store.assign(row, change.valuesBefore);
    meta.state = change.stateBefore;
    meta.dead = change.deadBefore;
    // A row that is back to Unchanged, or back to not existing, has nothing left to compare
    // against, so its saved original is discarded.
    if (change.stateBefore == RowState::Unchanged || change.deadBefore)
        store.dropOriginal(row);
    meta.lastChange = change.previousOfRow;
    change.undone = true;
    change.valuesBefore.clear();
    --m_live;
    // Drop undone entries at the tail so a long edit-and-undo session does not grow the log.
    while (!m_changes.empty() && m_changes.back().undone)
        m_changes.pop_back();
}

void ChangeLog::clear(RowStore& store) {
    for (const Change& change : m_changes)
        if (change.row < store.slotCount())
            store.meta(change.row).lastChange = -1;
    m_changes.clear();
    m_live = 0;
}

std::vector<RowId> ChangeLog::changedRows(const RowStore& store) const {
    std::vector<RowId> rows;
    std::vector<bool> seen(store.slotCount(), false);
    for (const Change& change : m_changes) {
        if (change.undone || seen[change.row])
            continue;
        seen[change.row] = true;
        rows.push_back(change.row);
    }
    return rows;
}

} // namespace nfe::data
