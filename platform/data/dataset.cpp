/*
 * Keeps a dataset in memory. Data fields are stored by column in a RowStore, and calculated fields
 * are filled by OnCalcFields. A view orders the rows, and a cursor with an edit buffer moves over
 * them. Fields are added while the dataset is closed; CreateDataSet then builds them from the defs
 * when none were declared, and opens an empty store. fieldValue answers each read by choosing
 * among the calculation target, a ReadGuard row, the edit buffer and the current row. Observers
 * hear of changes unless controls are disabled.
 */
#include "platform/data/dataset.h"

#include "platform/data/data_error.h"
#include "platform/data/dataset_read_guard.h"
#include "platform/data/read_only_lift.h"

#include <algorithm>

namespace nfe::data {

namespace {

// True when `v` is already exactly what a field of `type` stores, so it can be copied as it is:
// the hot path of filling rows. Nulls and empty texts are not (they are stored as invalid).
bool storableAsIs(const QVariant& v, TFieldType type, int size) {
    switch (type) {
    case FieldKind::String: {
        if (v.typeId() != QMetaType::QString)
            return false;
        const QString& s = *static_cast<const QString*>(v.constData());
        // Example: with size 10, a ten-letter text is copied as it is, while an eleven-letter or
        // empty one goes to toFieldValue; a size of zero or less sets no limit here.
        return !s.isEmpty() && (size <= 0 || s.size() <= size);
    }
    case FieldKind::Float:
        return v.typeId() == QMetaType::Double;
    case FieldKind::Integer:
        return v.typeId() == QMetaType::LongLong;
    case FieldKind::Boolean:
        return v.typeId() == QMetaType::Bool;
    case FieldKind::DateTime:
        return v.typeId() == QMetaType::QDateTime &&
               static_cast<const QDateTime*>(v.constData())->isValid();
    }
    return false;
}

} // namespace

TClientDataSet::TClientDataSet(QString name) : m_name(std::move(name)) {}

TClientDataSet::~TClientDataSet() {
    // A form may destroy its datasets before the data sources that watch them.
    const std::vector<TDataSetObserver*> observers = m_observers;
    for (TDataSetObserver* o : observers)
        o->DataSetDestroying(*this);
}

// ---- fields

TField& TClientDataSet::AddField(const QString& name, TFieldType type, int size) {
    // Fields added here are persistent: setDynamicLayout keeps them, and a persistent data field
    // stops buildFieldsFromDefs from replacing the layout.
    return addField(name, type, size, fkData, true);
}

TField& TClientDataSet::AddCalcField(const QString& name, TFieldType type, int size) {
    return addField(name, type, size, fkCalculated, true);
}

TField& TClientDataSet::addField(const QString& name, TFieldType type, int size, TFieldKind kind,
                                 bool persistent) {
    checkInactive();
    if (name.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Nome de campo vazio em %1").arg(m_name));
    // Names compare trimmed and upper-cased, so 'cdfilial' next to 'CDFILIAL' is refused as a
    // duplicate.
    if (FindField(name))
        throw EDatabaseError(QStringLiteral("Campo %1 duplicado em %2").arg(name, m_name));
    auto field = std::make_unique<TField>(*this, name, type, size, kind);
    field->m_persistent = persistent;
    TField& added = *field;
    m_fields.push_back(std::move(field));
    rebuildFieldIndex();
    return added;
}

// The field index is the position in m_fields, and the store column counts data fields only.
// Example: A data, B calculated, C data gives columns 0, -1, 1 and a data width of 2.
void TClientDataSet::rebuildFieldIndex() {
    m_fieldsByName.clear();
    m_dataWidth = 0;
    m_hasCalc = false;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        TField& f = *m_fields[i];
        f.m_index = int(i);
        f.m_column = f.Calculated() ? -1 : m_dataWidth++;
        m_hasCalc = m_hasCalc || f.Calculated();
        m_fieldsByName.insert(f.FieldName().toUpper(), &f);
    }
    m_calc = QList<QVariant>(FieldCount());
}

void TClientDataSet::buildFieldsFromDefs() {
    // Declared data fields take priority over the defs; calculated fields alone do not, so defs
    // plus extra calculated fields still build the data fields.
    const bool declaredData = std::any_of(m_fields.cbegin(), m_fields.cend(), [](const auto& f) {
        return f->m_persistent && !f->Calculated();
    });
    if (declaredData || m_fieldDefs.isEmpty())
        return;
    setDynamicLayout(m_fieldDefs);
}

void TClientDataSet::setDynamicLayout(const QList<TFieldDef>& defs) {
    const std::vector<TField*> current = dataFields();
    // The layout counts as unchanged when names, types and, for strings only, sizes match in
    // order; a non-string def matches only a field of size 0.
    const bool same = current.size() == size_t(defs.size()) && [&] {
        for (size_t i = 0; i < current.size(); ++i) {
            const TFieldDef& d = defs[qsizetype(i)];
            if (current[i]->FieldName() != d.Name || current[i]->DataType() != d.DataType ||
                current[i]->Size() != (d.DataType == ftString ? d.Size : 0))
                return false;
        }
        return true;
    }();
    // Reloading the same layout keeps the TField objects, so callers may hold on to them.
    if (!same) {
        // The new order is the def fields first, then every persistent field in its old order;
        // non-persistent fields of an earlier layout are dropped.
        std::vector<std::unique_ptr<TField>> fields;
        for (const TFieldDef& d : defs)
            fields.push_back(std::make_unique<TField>(*this, d.Name, d.DataType, d.Size, fkData));
        for (auto& f : m_fields)
            if (f->m_persistent)
                fields.push_back(std::move(f));
        m_fields = std::move(fields);
        rebuildFieldIndex();
    }
    // Required is taken from the defs even when the fields were kept: the i-th data field takes
    // the i-th def's value.
    const std::vector<TField*> fields = dataFields();
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i]->SetRequired(defs[qsizetype(i)].Required);
}

TField& TClientDataSet::Fields(int index) const {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(
            QStringLiteral("Índice de campo %1 fora dos limites em %2").arg(index).arg(m_name));
    return *m_fields[size_t(index)];
}

TField* TClientDataSet::FindField(const QString& name) const {
    return m_fieldsByName.value(name.trimmed().toUpper(), nullptr);
}

TField& TClientDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name))
        return *f;
    throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado em %2").arg(name, m_name));
}

std::vector<TField*> TClientDataSet::resolveFields(const QString& names) const {
    std::vector<TField*> fields;
    // Example: 'CDFILIAL; ;NRLANCTONF' resolves two fields, skipping the blank entry; an unknown
    // name throws through FieldByName.
    for (const QString& name : names.split(u';', Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            fields.push_back(&FieldByName(name));
    if (fields.empty())
        throw EDatabaseError(QStringLiteral("Nenhum campo informado em %1").arg(m_name));
    return fields;
}

std::vector<TField*> TClientDataSet::dataFields() const {
    std::vector<TField*> fields;
    for (const auto& f : m_fields)
        if (!f->Calculated())
            fields.push_back(f.get());
    return fields;
}

QVariant TClientDataSet::fieldValue(const TField& field) const {
    checkActive();
    const int idx = field.m_index;
    // Calculated values come, in this order, from the list OnCalcFields is filling, the values
    // kept for m_readRow, the edit buffer, then the current row's cache.
    if (field.Calculated()) {
        if (m_calcTarget)
            return (*m_calcTarget)[idx];
        if (m_readRow >= 0)
            return (*m_readCalc)[idx];
        if (m_bufferLive)
            return m_buffer[idx];
        return m_calc[idx];
    }
    // Data values come from the m_readRow row, then the edit buffer (indexed by field), then the
    // current row's store values (indexed by column); with no row at all the value is null.
    if (m_readRow >= 0)
        return m_store.values(RowId(m_readRow))[field.m_column];
    if (m_bufferLive)
        return m_buffer[idx];
    if (auto row = currentRow())
        return m_store.values(*row)[field.m_column];
    return {};
}

QVariant TClientDataSet::oldFieldValue(const TField& field) const {
    checkActive();
    if (field.Calculated())
        return fieldValue(field);
    std::optional<RowId> row =
        m_readRow >= 0 ? std::optional<RowId>(RowId(m_readRow)) : currentRow();
    if (!row)
        return {};
    // QList::value gives a null value, not an error, when the original has no such column.
    return m_store.originalOf(*row).value(field.m_column);
}

void TClientDataSet::setFieldValue(TField& field, const QVariant& value) {
    checkActive();
    const int idx = field.m_index;
    if (m_state == dsCalcFields) {
        if (!field.Calculated())
            throw EDatabaseError(
                QStringLiteral("O campo %1 não pode ser modificado").arg(field.DisplayLabel()));
        (*m_calcTarget)[idx] =
            toFieldValue(value, field.DataType(), field.Size(), field.FieldName());
        return;
    }
    if (!m_bufferLive || m_readRow >= 0)
        throw EDatabaseError(
            QStringLiteral("%1 não está em modo de edição ou inserção (campo %2)")
                .arg(m_name.isEmpty() ? QStringLiteral("O conjunto de dados") : m_name,
                     field.FieldName()));
    // A read-only field still takes a value while ReadOnlyLift reports it lifted for this dataset.
    if ((field.ReadOnly() && !ReadOnlyLift::Lifted(*this)) || field.Calculated())
        throw EDatabaseError(
            QStringLiteral("O campo %1 não pode ser modificado").arg(field.DisplayLabel()));
    // A value already of the stored type is copied as it is; anything else is converted first,
    // before the buffer is touched, so a refused value leaves the old one in place.
    const bool asIs = storableAsIs(value, field.DataType(), field.Size());
    QVariant converted =
        asIs ? QVariant() : toFieldValue(value, field.DataType(), field.Size(), field.FieldName());
    QVariant previous = std::move(m_buffer[idx]);
    if (asIs)
        m_buffer[idx] = value;
    else
        m_buffer[idx] = std::move(converted);
    // A throwing OnValidate restores the old value and rethrows, before the modified flag,
    // recalculation and notifications, so a refused value leaves no trace.
    if (field.OnValidate) {
        try {
            field.OnValidate(field);
        } catch (...) {
            m_buffer[idx] = std::move(previous);
            throw;
        }
    }
    m_modified = true;
    // Calculated fields are recomputed into the buffer after each accepted change, so they follow
    // the value being typed.
    if (m_hasCalc)
        calculate(m_buffer);
    if (field.OnChange)
        field.OnChange(field);
    notifyRecord(&field);
}

// ---- opening and closing

void TClientDataSet::checkActive() const {
    if (m_state == dsInactive)
        throw EDatabaseError(
            QStringLiteral("Operação não permitida: %1 está fechado")
                .arg(m_name.isEmpty() ? QStringLiteral("o conjunto de dados") : m_name));
}

void TClientDataSet::checkInactive() const {
    if (m_state != dsInactive)
        throw EDatabaseError(
            QStringLiteral("Operação não permitida: %1 está aberto")
                .arg(m_name.isEmpty() ? QStringLiteral("o conjunto de dados") : m_name));
}

void TClientDataSet::CreateDataSet() {
    // Closing first fires the close events and discards all rows and changes, so a recreated
    // dataset always starts empty.
    Close();
    buildFieldsFromDefs();
    if (FieldCount() == 0)
        throw EDatabaseError(QStringLiteral("Nenhum campo definido para %1").arg(m_name));
    fire(BeforeOpen);
    RowStore store;
    store.reset(m_dataWidth);
    openWith(std::move(store), ChangeLog{});
}

void TClientDataSet::Open() {
    if (Active())
        return;
    CreateDataSet();
}

void TClientDataSet::openWith(RowStore&& store, ChangeLog&& log) {
    // The order is resolved before any member is replaced, so a throw here leaves store and log
    // untouched. A named index supplies its def's fields and options; otherwise IndexFieldNames is
    // used.
    std::vector<OrderKey> order =
        m_indexName.isEmpty() ? orderFor(m_indexFieldNames, {}, {}, {}) : [&] {
            auto def = std::find_if(m_indexDefs.cbegin(), m_indexDefs.cend(),
                                    [&](const TIndexDef& d) { return d.Name == m_indexName; });
            return orderFor(def->Fields, def->Options, def->DescFields, def->CaseInsFields);
        }();
    m_store = std::move(store);
    m_log = std::move(log);
    m_order = std::move(order);
    m_bufferLive = m_isInsert = m_modified = false;
    m_state = dsBrowse;
    ++m_generation;
    rebuildView();
    // The cursor starts on the first row with Bof set. Eof is also set only when there are no
    // rows, and AfterScroll fires only when a row exists.
    m_pos = 0;
    m_bof = true;
    m_eof = m_view.empty();
    refreshCalc();
    notifyState();
    notifyDataSet();
    fire(AfterOpen);
    if (!m_view.empty())
        fire(AfterScroll);
}

// Drops every row, change and the edit buffer without firing events; Close and EmptyDataSet each
// add their own notifications.
void TClientDataSet::resetRows() {
    m_store.reset(m_dataWidth);
    m_log = ChangeLog{};
    m_view.clear();
    m_buffer.clear();
    m_bufferLive = m_isInsert = m_modified = false;
    m_pos = 0;
    m_bof = m_eof = true;
    ++m_generation;
}

void TClientDataSet::Close() {
    if (!Active())
        return;
    fire(BeforeClose);
    resetRows();
    m_state = dsInactive;
    m_calc = QList<QVariant>(FieldCount());
    notifyState();
    notifyDataSet();
    fire(AfterClose);
}

void TClientDataSet::EmptyDataSet() {
    checkActive();
    // A pending edit is cancelled first; the dataset stays open, with no rows.
    Cancel();
    resetRows();
    refreshCalc();
    notifyDataSet();
}

// ---- cursor and calculated fields

std::optional<RowId> TClientDataSet::currentRow() const {
    // There is no current row while inserting, because the inserted row lives in the buffer and
    // not yet in the store.
    if (m_state == dsInactive || m_view.empty() || (m_bufferLive && m_isInsert))
        return std::nullopt;
    // Example: with 3 rows, m_pos 5 reads view index 2 and m_pos -1 reads index 0.
    return m_view[size_t(std::clamp<qsizetype>(m_pos, 0, qsizetype(m_view.size()) - 1))];
}

void TClientDataSet::setState(TDataSetState state) {
    if (m_state == state)
        return;
    m_state = state;
    notifyState();
}

void TClientDataSet::refreshCalc() {
    if (!m_hasCalc)
        return;
    m_calc = QList<QVariant>(FieldCount());
    // Only a browsed row is calculated into the cache; during an edit the calculated values live
    // in the buffer.
    if (currentRow() && !m_bufferLive)
        calculate(m_calc);
}

void TClientDataSet::calculate(QList<QVariant>& target) {
    // Calculated fields start null each time, so a handler that skips a field leaves it empty
    // rather than stale.
    for (const auto& f : m_fields)
        if (f->Calculated())
            target[f->m_index] = QVariant();
    if (!OnCalcFields)
        return;
    const TDataSetState state = m_state;
    // The outer state and target are saved and put back, even when the handler throws, so a nested
    // calculation returns to the outer one.
    QList<QVariant>* previous = m_calcTarget;
    m_state = dsCalcFields;
    m_calcTarget = &target;
    try {
        OnCalcFields(*this);
    } catch (...) {
        m_state = state;
        m_calcTarget = previous;
        throw;
    }
    m_state = state;
    m_calcTarget = previous;
}

QVariant TClientDataSet::ValueAt(int recNo, const TField& field) {
    checkActive();
    // RecNo counts from 1 over the view: recNo 1 reads view[0], and 0 or anything past RecordCount
    // gives null.
    if (recNo < 1 || recNo > RecordCount())
        return {};
    const RowId row = m_view[size_t(recNo - 1)];
    // The row being edited answers from its buffer, so the unposted value is shown.
    if (m_bufferLive && !m_isInsert && row == m_editRow)
        return field.Value();
    if (!field.Calculated())
        return m_store.values(row)[field.m_column];
    // The guard makes this row the one field reads answer from, including its calculated values.
    ReadGuard guard(*this, row, m_state);
    return field.Value();
}

QString TClientDataSet::DisplayTextAt(int recNo, const TField& field) {
    checkActive();
    if (recNo < 1 || recNo > RecordCount())
        return {};
    const RowId row = m_view[size_t(recNo - 1)];
    if (m_bufferLive && !m_isInsert && row == m_editRow)
        return field.DisplayText();
    ReadGuard guard(*this, row, m_state);
    return field.DisplayText();
}

// ---- notifications

template <typename Call> void TClientDataSet::notify(Call call) {
    // While controls are disabled, no observer is told anything; the event is only marked as
    // pending.
    if (m_disableCount > 0) {
        m_refreshPending = true;
        return;
    }
    if (m_observers.empty())
        return;
    const std::vector<TDataSetObserver*> observers = m_observers; // an observer may detach itself
    for (TDataSetObserver* o : observers)
        call(*o);
}

void TClientDataSet::notifyState() {
    notify([this](TDataSetObserver& o) { o.StateChanged(*this); });
}

void TClientDataSet::notifyDataSet() {
    notify([this](TDataSetObserver& o) { o.DataSetChanged(*this); });
}

void TClientDataSet::notifyRecord(TField* field) {
    notify([this, field](TDataSetObserver& o) { o.RecordChanged(*this, field); });
}

void TClientDataSet::notifyScroll() {
    notify([this](TDataSetObserver& o) { o.Scrolled(*this); });
}

void TClientDataSet::notifyUpdateRecord() {
    notify([this](TDataSetObserver& o) { o.UpdateRecord(*this); });
}

void TClientDataSet::DisableControls() {
    // Calls nest; only the first one remembers the state, which the last EnableControls compares
    // against.
    if (m_disableCount++ == 0) {
        m_stateWhenDisabled = m_state;
        m_refreshPending = false;
    }
}

void TClientDataSet::EnableControls() {
    // An unmatched call does nothing. The last one sends StateChanged only if the state changed,
    // and always sends DataSetChanged, whether or not anything was pending.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    if (m_state != m_stateWhenDisabled)
        notifyState();
    notifyDataSet();
}

void TClientDataSet::AddObserver(TDataSetObserver* observer) {
    // A null or already attached observer is ignored, so each observer hears each event once.
    if (observer &&
        std::find(m_observers.cbegin(), m_observers.cend(), observer) == m_observers.cend())
        m_observers.push_back(observer);
}

void TClientDataSet::RemoveObserver(TDataSetObserver* observer) {
    std::erase(m_observers, observer);
}

} // namespace nfe::data
