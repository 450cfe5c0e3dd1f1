#include "platform/data/row_store.h"

#include <algorithm>
#include <memory>
#include <new>

namespace nfe::data {

RowStore& RowStore::operator=(RowStore&& other) noexcept {
    if (this == &other)
        return *this;
    destroyCells();
    m_width = other.m_width;
    m_chunks = std::move(other.m_chunks);
    m_meta = std::move(other.m_meta);
    m_originals = std::move(other.m_originals);
    m_lastRank = other.m_lastRank;
    other.m_chunks.clear();
    other.m_meta.clear();
    return *this;
}

void RowStore::destroyCells() {
    for (RowId id = 0; id < slotCount(); ++id)
        std::destroy_n(values(id), m_width);
    m_chunks.clear();
}

void RowStore::reset(int width) {
    destroyCells();
    m_width = width;
    m_meta.clear();
    m_originals.clear();
    m_lastRank = 0;
}

QVariant* RowStore::newSlot() {
    const RowId id = slotCount();
    if (id % kChunkRows == 0)
        m_chunks.emplace_back(static_cast<QVariant*>(
            ::operator new(sizeof(QVariant) * kChunkRows * size_t(m_width))));
    return values(id);
}

RowId RowStore::add(const QVariant* values, RowState state, qint64 rank) {
    const RowId id = slotCount();
    std::uninitialized_copy(values, values + m_width, newSlot());
    m_meta.push_back(RowMeta{rank, state, false, -1});
    m_lastRank = std::max(m_lastRank, rank);
    return id;
}

RowId RowStore::addMoved(QVariant* values, RowState state, qint64 rank) {
    const RowId id = slotCount();
    std::uninitialized_move(values, values + m_width, newSlot());
    m_meta.push_back(RowMeta{rank, state, false, -1});
    m_lastRank = std::max(m_lastRank, rank);
    return id;
}

QList<QVariant> RowStore::copy(RowId row) const {
    const QVariant* v = values(row);
    return QList<QVariant>(v, v + m_width);
}

void RowStore::assign(RowId row, const QList<QVariant>& source) {
    std::copy(source.cbegin(), source.cend(), values(row));
}

QList<QVariant> RowStore::originalOf(RowId row) const {
    auto it = m_originals.constFind(row);
    return it != m_originals.cend() ? *it : copy(row);
}

qint64 RowStore::rankBefore(qint64 rank) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        qint64 previous = 0;
        // Dead rows count too: an undone delete may bring one back, and ranks must stay unique.
        for (const RowMeta& m : m_meta)
            if (m.rank < rank && m.rank > previous)
                previous = m.rank;
        if (rank - previous >= 2)
            return previous + (rank - previous) / 2;
        // No room left between the two neighbours: spread every rank out again, keeping the order.
        const qint64 index = qint64(std::count_if(m_meta.cbegin(), m_meta.cend(),
                                                  [&](const RowMeta& m) { return m.rank < rank; }));
        renumber();
        rank = (index + 1) * kRankGap;
    }
    return rank - 1;
}

std::vector<RowId> RowStore::naturalOrder() const {
    std::vector<RowId> rows;
    rows.reserve(m_meta.size());
    for (RowId id = 0; id < slotCount(); ++id)
        if (!m_meta[id].dead)
            rows.push_back(id);
    std::sort(rows.begin(), rows.end(),
              [this](RowId a, RowId b) { return m_meta[a].rank < m_meta[b].rank; });
    return rows;
}

void RowStore::renumber() {
    std::vector<RowId> order(m_meta.size());
    for (RowId id = 0; id < slotCount(); ++id)
        order[id] = id;
    std::sort(order.begin(), order.end(),
              [this](RowId a, RowId b) { return m_meta[a].rank < m_meta[b].rank; });
    qint64 rank = 0;
    for (RowId id : order)
        m_meta[id].rank = rank += kRankGap;
    m_lastRank = rank;
}

} // namespace nfe::data
