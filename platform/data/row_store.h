#pragma once

// The rows of a dataset, stored compactly: fixed-size chunks of values (a row is `width`
// consecutive cells, and a chunk never moves, so growing never copies rows) and a small record
// per row. A row keeps its id for life, so ids serve as bookmarks and
// indexes hold ids; removed rows are only marked dead. The natural order (the order rows were
// loaded, appended or inserted in) is a rank per row, spaced so an insert rarely renumbers.

#include "platform/data/packet.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <memory>
#include <vector>

namespace nfe::data {

using RowId = quint32;

struct RowMeta {
    qint64 rank = 0;
    RowState state = RowState::Unchanged;
    bool dead = false;
    qint32 lastChange = -1; // newest change-log entry of this row, -1 when none
};

class RowStore {
public:
    RowStore() = default;
    RowStore(RowStore&& other) noexcept { *this = std::move(other); }
    RowStore& operator=(RowStore&& other) noexcept;
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    ~RowStore() { destroyCells(); }

    void reset(int width);
    int width() const { return m_width; }
    RowId slotCount() const { return RowId(m_meta.size()); }

    RowId add(const QVariant* values, RowState state, qint64 rank);
    RowId addMoved(QVariant* values, RowState state, qint64 rank);
    const QVariant* values(RowId row) const {
        return m_chunks[row / kChunkRows].get() + cellOffset(row);
    }
    QVariant* values(RowId row) { return m_chunks[row / kChunkRows].get() + cellOffset(row); }
    QList<QVariant> copy(RowId row) const;
    void assign(RowId row, const QList<QVariant>& values);

    RowMeta& meta(RowId row) { return m_meta[row]; }
    const RowMeta& meta(RowId row) const { return m_meta[row]; }
    bool isLive(RowId row) const { return row < slotCount() && !m_meta[row].dead; }

    // Values before the row's first change since the last merge; kept only for rows that have
    // them apart from their current values (modified rows).
    void setOriginal(RowId row, QList<QVariant> values) {
        m_originals.insert(row, std::move(values));
    }
    void dropOriginal(RowId row) { m_originals.remove(row); }
    void clearOriginals() { m_originals.clear(); }
    QList<QVariant> originalOf(RowId row) const;

    qint64 appendRank() { return m_lastRank += kRankGap; }
    // A rank between the row ranked just before `rank` in natural order and `rank` itself.
    qint64 rankBefore(qint64 rank);
    // Live rows in natural order, deleted ones included.
    std::vector<RowId> naturalOrder() const;

private:
    static constexpr qint64 kRankGap = qint64(1) << 16;
    static constexpr RowId kChunkRows = 64;
    qsizetype cellOffset(RowId row) const { return qsizetype(row % kChunkRows) * m_width; }
    // Uninitialised cells for the next row: cells are constructed straight into place.
    QVariant* newSlot();
    void destroyCells();
    void renumber();

    int m_width = 0;
    struct FreeChunk {
        void operator()(QVariant* cells) const { ::operator delete(cells); }
    };
    std::vector<std::unique_ptr<QVariant, FreeChunk>> m_chunks;
    std::vector<RowMeta> m_meta;
    QHash<RowId, QList<QVariant>> m_originals;
    qint64 m_lastRank = 0;
};

} // namespace nfe::data
