// The shown rows: which rows (status filter, OnFilterRecord) in which order (IndexFieldNames or a
// named index), kept as a sorted vector of row ids. Ties fall back on the natural order, so rows
// with equal keys keep a stable order and every row has exactly one place.

#include "platform/data/data_error.h"
#include "platform/data/dataset.h"
#include "platform/data/dataset_read_guard.h"

#include <QSet>
#include <algorithm>

namespace nfe::data {

namespace {

// Splits a ';' list into trimmed, upper-cased names and drops empty entries, so "a; B;;c" gives
// {A, B, C} and lookups ignore case.
QSet<QString> upperNames(const QString& names) {
    QSet<QString> set;
    for (const QString& n : names.split(u';', Qt::SkipEmptyParts))
        set.insert(n.trimmed().toUpper());
    return set;
}

bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// Compares only the first key.size() characters of a stored text with a partial key.
int comparePrefix(const QVariant& stored, const QVariant& key, bool caseInsensitive) {
    // Nulls come first. A null key equals only a null stored value and sorts after anything else,
    // and a non-null key sorts after a null stored value. Both values are read directly as
    // QString, so only string-field values reach this. Example: stored "Maria", key "mar",
    // case-insensitive compares "Mar" with "mar" and gives 0.
    if (isNull(key))
        return isNull(stored) ? 0 : 1;
    if (isNull(stored))
        return -1;
    const QString& k = *static_cast<const QString*>(key.constData());
    const QString& s = *static_cast<const QString*>(stored.constData());
    return QStringView(s).left(k.size()).compare(k, caseInsensitive ? Qt::CaseInsensitive
                                                                    : Qt::CaseSensitive);
}

bool valueMatches(const QVariant& stored, const QVariant& key, TFieldType type, bool ci,
                  bool partial) {
    // Prefix matching applies only to string fields; every other type needs full equality even
    // with loPartialKey.
    if (type == ftString && partial)
        return comparePrefix(stored, key, ci) == 0;
    return compareValues(stored, key, type, ci) == 0;
}

} // namespace

// An empty or blank field list gives no keys, which leaves only the rank order. ixDescending and
// ixCaseInsensitive apply to every field, while descFields and caseInsFields apply only to the
// fields they name.
std::vector<TClientDataSet::OrderKey> TClientDataSet::orderFor(const QString& fields,
                                                               TIndexOptions options,
                                                               const QString& descFields,
                                                               const QString& caseInsFields) const {
    std::vector<OrderKey> keys;
    if (fields.trimmed().isEmpty())
        return keys;
    const QSet<QString> desc = upperNames(descFields), ci = upperNames(caseInsFields);
    for (TField* f : resolveFields(fields)) {
        // Keys read stored row values by m_column, so a calculated field is refused, and the
        // exception leaves no partial order behind.
        if (f->Calculated())
            throw EDatabaseError(
                QStringLiteral("O campo calculado %1 não pode ser usado em um índice")
                    .arg(f->FieldName()));
        const QString name = f->FieldName().toUpper();
        keys.push_back(OrderKey{f->m_column, f->DataType(),
                                options.testFlag(ixDescending) || desc.contains(name),
                                options.testFlag(ixCaseInsensitive) || ci.contains(name)});
    }
    return keys;
}

void TClientDataSet::applyOrder(std::vector<OrderKey> order) {
    // The current row id is taken before sorting so the cursor follows the same record to its new
    // place. m_order must be replaced first because rowLess reads it during the sort.
    const std::optional<RowId> current = currentRow();
    m_order = std::move(order);
    std::sort(m_view.begin(), m_view.end(), [this](RowId a, RowId b) { return rowLess(a, b); });
    placeCursor(current, m_pos);
    refreshCalc();
    notifyDataSet();
}

// IndexFieldNames and IndexName exclude each other, so setting one clears the other. While
// inactive the names are only stored and are checked when the dataset opens.
void TClientDataSet::SetIndexFieldNames(const QString& fields) {
    if (!Active()) {
        m_indexFieldNames = fields;
        m_indexName.clear();
        return;
    }
    CheckBrowseMode();
    // orderFor runs before any member changes, so an unknown or calculated field throws and the
    // old order and names stay as they were.
    std::vector<OrderKey> order = orderFor(fields, {}, {}, {});
    m_indexFieldNames = fields;
    m_indexName.clear();
    applyOrder(std::move(order));
}

void TClientDataSet::AddIndex(const QString& name, const QString& fields, TIndexOptions options,
                              const QString& descFields, const QString& caseInsFields) {
    // Names are compared without regard to case, and an empty name is refused.
    if (name.isEmpty() ||
        std::any_of(m_indexDefs.cbegin(), m_indexDefs.cend(), [&](const TIndexDef& d) {
            return d.Name.compare(name, Qt::CaseInsensitive) == 0;
        }))
        throw EDatabaseError(
            QStringLiteral("Nome de índice inválido ou duplicado: '%1'").arg(name));
    // Fields can only be resolved while active; an index added while inactive is checked when it
    // is selected.
    if (Active())
        orderFor(fields, options, descFields, caseInsFields); // refuses unknown fields now
    m_indexDefs.append(TIndexDef{name, fields, options, descFields, caseInsFields});
}

void TClientDataSet::DeleteIndex(const QString& name) {
    // Selecting an index cleared m_indexFieldNames, so dropping the active index falls back to the
    // natural rank order.
    if (m_indexName.compare(name, Qt::CaseInsensitive) == 0)
        SetIndexName({});
    m_indexDefs.removeIf(
        [&](const TIndexDef& d) { return d.Name.compare(name, Qt::CaseInsensitive) == 0; });
}

void TClientDataSet::SetIndexName(const QString& name) {
    if (name.isEmpty()) {
        m_indexName.clear();
        if (Active()) {
            CheckBrowseMode();
            // Clearing the index reverts to whatever m_indexFieldNames holds.
            applyOrder(orderFor(m_indexFieldNames, {}, {}, {}));
        }
        return;
    }
    auto def = std::find_if(m_indexDefs.cbegin(), m_indexDefs.cend(), [&](const TIndexDef& d) {
        return d.Name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (def == m_indexDefs.cend())
        throw EDatabaseError(QStringLiteral("Índice '%1' não encontrado em %2").arg(name, m_name));
    if (!Active()) {
        m_indexName = def->Name;
        m_indexFieldNames.clear();
        return;
    }
    CheckBrowseMode();
    std::vector<OrderKey> order =
        orderFor(def->Fields, def->Options, def->DescFields, def->CaseInsFields);
    m_indexName = def->Name;
    m_indexFieldNames.clear();
    applyOrder(std::move(order));
}

// Compares key by key, and the first difference decides, reversed for descending keys. A full tie
// is broken by store rank: two rows both keyed "Ana" with ranks 5 and 2 put rank 2 first.
bool TClientDataSet::rowLess(RowId a, RowId b) const {
    const QVariant* va = m_store.values(a);
    const QVariant* vb = m_store.values(b);
    for (const OrderKey& key : m_order) {
        const int c = compareValues(va[key.column], vb[key.column], key.type, key.caseInsensitive);
        if (c != 0)
            return key.descending ? c > 0 : c < 0;
    }
    return m_store.meta(a).rank < m_store.meta(b).rank;
}

// A binary search by key values, so m_view must be sorted by rowLess under the current m_order.
// The row's stored key values must still be the ones it was placed by, or the search misses it.
qsizetype TClientDataSet::findInView(RowId row) const {
    auto it = std::lower_bound(m_view.cbegin(), m_view.cend(), row,
                               [this](RowId a, RowId b) { return rowLess(a, b); });
    return it != m_view.cend() && *it == row ? qsizetype(it - m_view.cbegin()) : -1;
}

bool TClientDataSet::removeFromView(RowId row) {
    const qsizetype pos = findInView(row);
    if (pos < 0)
        return false;
    m_view.erase(m_view.begin() + pos);
    // Only removing a row before the cursor shifts it. Removing the current row leaves m_pos on
    // the row that followed it.
    if (pos < m_pos)
        --m_pos; // the current record stays current
    return true;
}

qsizetype TClientDataSet::insertIntoView(RowId row) {
    // Fast path for appends: a row that sorts after the last one is pushed without a search.
    if (m_view.empty() || rowLess(m_view.back(), row)) {
        m_view.push_back(row);
        return qsizetype(m_view.size()) - 1;
    }
    // upper_bound places the row after any row comparing equal. The new index is returned to the
    // caller.
    auto it = std::upper_bound(m_view.begin(), m_view.end(), row,
                               [this](RowId a, RowId b) { return rowLess(a, b); });
    const qsizetype pos = it - m_view.begin();
    m_view.insert(it, row);
    return pos;
}

bool TClientDataSet::statusShows(RowState state) const {
    // With no status filter, every state except Deleted shows. With one, only the listed states
    // show, so deleted rows appear only when usDeleted is listed.
    if (m_statusFilter.empty())
        return state != RowState::Deleted;
    switch (state) {
    case RowState::Unchanged:
        return m_statusFilter.contains(usUnmodified);
    case RowState::Modified:
        return m_statusFilter.contains(usModified);
    case RowState::Inserted:
        return m_statusFilter.contains(usInserted);
    case RowState::Deleted:
        return m_statusFilter.contains(usDeleted);
    }
    return false;
}

bool TClientDataSet::filterAccepts(RowId row) {
    if (!m_filtered || !OnFilterRecord)
        return true;
    // ReadGuard points field reads during OnFilterRecord at this row, in dsFilter state, and
    // restores the previous row and state afterwards, even if the handler throws. A handler that
    // leaves accept alone keeps the row.
    ReadGuard guard(*this, row, dsFilter);
    bool accept = true;
    OnFilterRecord(*this, accept);
    return accept;
}

bool TClientDataSet::isVisible(RowId row) {
    // Liveness and status are checked before the filter handler runs, so the handler sees only
    // live rows with a shown status.
    return m_store.isLive(row) && statusShows(m_store.meta(row).state) && filterAccepts(row);
}

// Builds from every store slot and sorts afterwards. The result goes into a local vector, so a
// throw from the filter handler leaves m_view unchanged.
void TClientDataSet::rebuildView() {
    std::vector<RowId> view;
    view.reserve(m_store.slotCount());
    for (RowId id = 0; id < m_store.slotCount(); ++id)
        if (isVisible(id))
            view.push_back(id);
    std::sort(view.begin(), view.end(), [this](RowId a, RowId b) { return rowLess(a, b); });
    m_view = std::move(view);
}

// Reports whether new values would move the row within the current order. Keys are compared
// case-sensitively whatever their flags, so a change in letter case alone counts. With no order
// keys the result is false.
bool TClientDataSet::keysDiffer(RowId row, const QList<QVariant>& newValues) const {
    const QVariant* old = m_store.values(row);
    return std::any_of(m_order.cbegin(), m_order.cend(), [&](const OrderKey& key) {
        return compareValues(old[key.column], newValues[key.column], key.type, false) != 0;
    });
}

void TClientDataSet::SetFiltered(bool filtered) {
    if (filtered == m_filtered)
        return;
    if (!Active()) {
        m_filtered = filtered;
        return;
    }
    CheckBrowseMode();
    m_filtered = filtered;
    try {
        Refilter();
    } catch (...) {
        // Restoring the flag after a failed Refilter keeps it consistent with m_view, which
        // rebuildView leaves untouched when it throws.
        m_filtered = !filtered;
        throw;
    }
}

void TClientDataSet::Refilter() {
    checkActive();
    CheckBrowseMode();
    const std::optional<RowId> current = currentRow();
    rebuildView();
    // A current row that the new filter hides sends the cursor to the first record, whereas
    // applyOrder keeps the old position number.
    placeCursor(current, 0);
    refreshCalc();
    notifyDataSet();
}

void TClientDataSet::SetStatusFilter(TUpdateStatusSet filter) {
    if (!Active()) {
        m_statusFilter = filter;
        return;
    }
    CheckBrowseMode();
    const TUpdateStatusSet previous = m_statusFilter;
    m_statusFilter = filter;
    try {
        Refilter();
    } catch (...) {
        // Rolls back the same way as SetFiltered when the rebuild throws.
        m_statusFilter = previous;
        throw;
    }
}

std::optional<qsizetype> TClientDataSet::findRecord(const QString& keyFields,
                                                    const QVariant& keyValues,
                                                    TLocateOptions options) const {
    const std::vector<TField*> fields = resolveFields(keyFields);
    // Accepts one value or a QVariantList. Searching "Nome" for "Ana" becomes a one-element list,
    // and two fields need a two-element list or the count check throws.
    QVariantList keys = keyValues.typeId() == QMetaType::QVariantList ? keyValues.toList()
                                                                      : QVariantList{keyValues};
    if (qsizetype(fields.size()) != keys.size())
        throw EDatabaseError(QStringLiteral("Pesquisa em %1: %2 campos e %3 valores")
                                 .arg(m_name)
                                 .arg(fields.size())
                                 .arg(keys.size()));
    const bool ci = options.testFlag(loCaseInsensitive), partial = options.testFlag(loPartialKey);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]->Calculated())
            throw EDatabaseError(QStringLiteral("O campo calculado %1 não pode ser pesquisado")
                                     .arg(fields[i]->FieldName()));
        try {
            // Keys are converted to each field's type before comparing. A key that cannot be
            // converted can equal no stored value, so the search reports not found instead of
            // throwing.
            keys[qsizetype(i)] =
                toFieldValue(keys[qsizetype(i)], fields[i]->DataType(), 0, fields[i]->FieldName());
        } catch (const EDatabaseError&) {
            return std::nullopt; // a value no field value can equal
        }
    }
    auto matches = [&](RowId row) {
        const QVariant* v = m_store.values(row);
        for (size_t i = 0; i < fields.size(); ++i)
            if (!valueMatches(v[fields[i]->m_column], keys[qsizetype(i)], fields[i]->DataType(), ci,
                              partial))
                return false;
        return true;
    };

    // The active order serves when the searched fields lead it and compare the same way there.
    bool indexed = fields.size() <= m_order.size();
    // Each searched field must be the order key at the same position. For strings the case rule
    // must agree, and a partial key must be the last searched field with an ascending key. With
    // order [Cidade ci, Nome], a case-insensitive search on Cidade is binary, while a search on
    // Nome alone is linear.
    for (size_t i = 0; indexed && i < fields.size(); ++i) {
        const OrderKey& key = m_order[i];
        const bool isString = fields[i]->DataType() == ftString;
        const bool last = i + 1 == fields.size();
        indexed = key.column == fields[i]->m_column && (!isString || key.caseInsensitive == ci) &&
                  (!isString || !partial || (last && !key.descending));
    }
    if (indexed) {
        // Mirrors rowLess over the searched keys, so every row for which it holds comes before
        // every row for which it does not, and all matching rows form one block.
        auto before = [&](RowId row) {
            const QVariant* v = m_store.values(row);
            for (size_t i = 0; i < fields.size(); ++i) {
                const OrderKey& key = m_order[i];
                const QVariant& stored = v[key.column];
                const int c = key.type == ftString && partial
                                  ? comparePrefix(stored, keys[qsizetype(i)], ci)
                                  : compareValues(stored, keys[qsizetype(i)], key.type, ci);
                if (c != 0)
                    return key.descending ? c > 0 : c < 0;
            }
            return false;
        };
        // partition_point gives the first row not before the key. If that row matches, it is the
        // first match in view order, the same row the linear scan would return.
        auto it = std::partition_point(m_view.cbegin(), m_view.cend(), before);
        if (it != m_view.cend() && matches(*it))
            return qsizetype(it - m_view.cbegin());
        return std::nullopt;
    }
    // Linear fallback: returns the first match in view order, or nothing.
    for (size_t i = 0; i < m_view.size(); ++i)
        if (matches(m_view[i]))
            return qsizetype(i);
    return std::nullopt;
}

bool TClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues,
                            TLocateOptions options) {
    checkActive();
    CheckBrowseMode();
    // Errors in the field list or value count throw before BeforeScroll. Not found returns false
    // with no events and the cursor unmoved.
    const std::optional<qsizetype> pos = findRecord(keyFields, keyValues, options);
    if (!pos)
        return false;
    fire(BeforeScroll);
    scrollTo(*pos, false, false);
    fire(AfterScroll);
    return true;
}

QVariant TClientDataSet::Lookup(const QString& keyFields, const QVariant& keyValues,
                                const QString& resultFields) {
    checkActive();
    const std::vector<TField*> results = resolveFields(resultFields);
    // Lookup always searches exactly and case-sensitively. It never moves the cursor or fires
    // scroll events; ReadGuard reads the found row in the current state. One result field gives
    // its bare value, several give a list, and not found gives an invalid QVariant.
    const std::optional<qsizetype> pos = findRecord(keyFields, keyValues, {});
    if (!pos)
        return {};
    ReadGuard guard(*this, m_view[size_t(*pos)], m_state);
    if (results.size() == 1)
        return results.front()->Value();
    QVariantList values;
    for (TField* f : results)
        values.append(f->Value());
    return values;
}

} // namespace nfe::data
