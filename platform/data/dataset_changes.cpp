// The change log seen from outside: packets (Delta, Data, SetData), merging, cancelling and
// undoing changes.

#include "platform/data/data_error.h"
#include "platform/data/dataset.h"

#include <algorithm>

namespace nfe::data {

namespace {

// Treats an unset QVariant and a typed null the same, so each counts as an empty cell.
bool isNull(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// The trailing return covers a state value outside the four listed ones.
TUpdateStatus statusOf(RowState state) {
    switch (state) {
    case RowState::Unchanged:
        return usUnmodified;
    case RowState::Modified:
        return usModified;
    case RowState::Inserted:
        return usInserted;
    case RowState::Deleted:
        return usDeleted;
    }
    return usUnmodified;
}

// Where each packet column goes and how its values are checked.
struct PacketPlan {
    // target is the dataset column the packet column lands in. type and size are what its values
    // are checked against. name is used only in error messages.
    struct Column {
        int target;
        TFieldType type;
        int size;
        QString name;
    };
    std::vector<Column> columns;
    // Number of columns every checked row has once it is placed in dataset order.
    int width = 0;
    bool replaceLayout = false;   // the dataset's data fields become the packet's
    QList<FieldDesc> extraFields; // packet fields the declared layout lacks: kept, hidden
    bool inOrder = false;         // every packet column lands in the dataset column of its index
};

// Checks a packet cell where it lies and brings it to the stored type: a packet of many rows is
// checked without copying a cell.
void checkValue(QVariant& value, const PacketPlan::Column& column, qsizetype rowNumber) {
    // Any null, typed or not, is stored as an invalid QVariant, so every empty cell in the store
    // looks the same.
    if (isNull(value)) {
        if (value.isValid())
            value = QVariant();
        return;
    }
    // Widens an integer cell to double in place, e.g. 3 becomes 3.0. This pairs with SetData
    // accepting an integer packet column for a declared float field.
    if (column.type == ftFloat && value.typeId() == QMetaType::LongLong)
        value = double(*static_cast<const qint64*>(value.constData()));
    if (isStoredValue(value, column.type, column.size))
        return;
    // A QString that fails the check for a string column is reported as longer than column.size
    // allows.
    if (column.type == ftString && value.typeId() == QMetaType::QString)
        throw EDatabaseError(
            QStringLiteral("Pacote de dados recusado: valor muito longo para o campo %1 "
                           "(máximo %2 caracteres) na linha %3")
                .arg(column.name)
                .arg(column.size)
                .arg(rowNumber));
    throw EDatabaseError(
        QStringLiteral("Pacote de dados recusado: valor da linha %1 não é %2 para o campo %3")
            .arg(rowNumber)
            .arg(typeName(column.type), column.name));
}

// Checks a packet row in place and answers its cells in the dataset's column order; when the
// packet's order is the dataset's, the row's own list is answered and nothing is copied.
QList<QVariant> checkedRow(QList<QVariant>&& values, const PacketPlan& plan, qsizetype rowNumber) {
    // rowNumber is 1-based and used only in messages. A row must carry exactly one value per
    // packet field.
    if (values.size() != qsizetype(plan.columns.size()))
        throw EDatabaseError(
            QStringLiteral("Pacote de dados recusado: a linha %1 tem %2 valores, esperados %3")
                .arg(rowNumber)
                .arg(values.size())
                .arg(plan.columns.size()));
    QVariant* cells = values.data();
    for (size_t i = 0; i < plan.columns.size(); ++i)
        checkValue(cells[i], plan.columns[i], rowNumber);
    // The list was checked in place and already has dataset order, so it is handed back without
    // copying.
    if (plan.inOrder)
        return std::move(values);
    QList<QVariant> row(plan.width);
    for (size_t i = 0; i < plan.columns.size(); ++i)
        row[plan.columns[i].target] = std::move(cells[i]);
    return row;
}

} // namespace

// ---- packets

PacketRow TClientDataSet::packetRow(RowId row) const {
    // Unchanged and inserted rows carry their current values. Modified rows also carry the values
    // from before the change. Deleted rows carry only originalOf.
    PacketRow out;
    out.state = m_store.meta(row).state;
    switch (out.state) {
    case RowState::Unchanged:
    case RowState::Inserted:
        out.values = m_store.copy(row);
        break;
    case RowState::Modified:
        out.values = m_store.copy(row);
        out.original = m_store.originalOf(row);
        break;
    case RowState::Deleted:
        out.values = m_store.originalOf(row);
        break;
    }
    return out;
}

DataPacket TClientDataSet::Delta() const {
    checkActive();
    DataPacket packet;
    for (TField* f : dataFields())
        packet.fields.append(FieldDesc{f->FieldName(), f->DataType(), f->Size()});
    for (RowId row : m_log.changedRows(m_store)) {
        const RowMeta& meta = m_store.meta(row);
        // Skips rows whose changes cancelled out, such as an insert later deleted (dead) or a
        // change undone back to Unchanged.
        if (!meta.dead && meta.state != RowState::Unchanged)
            packet.rows.append(packetRow(row));
    }
    return packet;
}

DataPacket TClientDataSet::Data() const {
    checkActive();
    DataPacket packet;
    for (TField* f : dataFields())
        packet.fields.append(FieldDesc{f->FieldName(), f->DataType(), f->Size()});
    // Every stored row is emitted in natural order, whatever index, filter or status filter the
    // cursor uses.
    const std::vector<RowId> rows = m_store.naturalOrder();
    packet.rows.reserve(qsizetype(rows.size()));
    for (RowId row : rows)
        packet.rows.append(packetRow(row));
    return packet;
}

void TClientDataSet::SetData(const DataPacket& packet) {
    // A copy of a packet shares its rows until they are written to; the cells are then copied once.
    SetData(DataPacket(packet));
}

void TClientDataSet::SetData(DataPacket&& packet) {
    // Everything is checked and built aside first: a refused packet leaves the dataset untouched.
    PacketPlan plan;
    // Chooses the mode. With no persistent data field, the packet defines the layout. Otherwise
    // the packet is mapped onto the declared fields.
    const bool declared = std::any_of(m_fields.cbegin(), m_fields.cend(), [](const auto& f) {
        return f->m_persistent && !f->Calculated();
    });
    // Names are compared trimmed and upper-cased, so "Nome" and " NOME " count as duplicates. An
    // empty or blank name is refused.
    QSet<QString> seen;
    for (const FieldDesc& desc : packet.fields) {
        const QString upper = desc.name.trimmed().toUpper();
        if (upper.isEmpty() || seen.contains(upper))
            throw EDatabaseError(
                QStringLiteral("Pacote de dados recusado: campo '%1' vazio ou repetido")
                    .arg(desc.name));
        seen.insert(upper);
    }
    // Packet column i lands in column i. The size is kept only for strings; other types get 0.
    if (!declared) {
        plan.replaceLayout = true;
        for (qsizetype i = 0; i < packet.fields.size(); ++i) {
            const FieldDesc& d = packet.fields[i];
            plan.columns.push_back({int(i), d.kind, d.kind == ftString ? d.size : 0, d.name});
        }
        plan.width = int(packet.fields.size());
    } else {
        std::vector<TField*> declaredData;
        for (const auto& f : m_fields)
            if (f->m_persistent && !f->Calculated())
                declaredData.push_back(f.get());
        // Every declared data field must appear in the packet, matched by case-insensitive name.
        for (TField* f : declaredData)
            if (!std::any_of(packet.fields.cbegin(), packet.fields.cend(), [&](const FieldDesc& d) {
                    return d.name.compare(f->FieldName(), Qt::CaseInsensitive) == 0;
                }))
                throw EDatabaseError(QStringLiteral("Pacote de dados recusado: falta o campo %1")
                                         .arg(f->FieldName()));
        // Declared data fields keep their order; the packet's other fields follow them, hidden.
        int extraColumn = int(declaredData.size());
        // Handles each packet field. A calculated field's name is refused. An unknown or
        // non-persistent field gets the next extra column. A declared field must match its type,
        // except that an integer column may fill a float field.
        for (const FieldDesc& d : packet.fields) {
            TField* f = FindField(d.name);
            if (f && f->Calculated())
                throw EDatabaseError(
                    QStringLiteral("Pacote de dados recusado: %1 é um campo calculado")
                        .arg(d.name));
            if (!f || !f->m_persistent) {
                plan.extraFields.append(d);
                plan.columns.push_back(
                    {extraColumn++, d.kind, d.kind == ftString ? d.size : 0, d.name});
                continue;
            }
            const bool widens = f->DataType() == ftFloat && d.kind == ftInteger;
            if (f->DataType() != d.kind && !widens)
                throw EDatabaseError(
                    QStringLiteral("Pacote de dados recusado: o campo %1 é %2 no pacote e %3 aqui")
                        .arg(f->FieldName(), typeName(d.kind), typeName(f->DataType())));
            // The target is the field's place among the declared data fields. For example,
            // declared A,B and packet B,A,X give targets 1,0,2 and width 3.
            const int column = int(std::find(declaredData.cbegin(), declaredData.cend(), f) -
                                   declaredData.cbegin());
            plan.columns.push_back({column, f->DataType(), f->Size(), f->FieldName()});
        }
        plan.width = extraColumn;
    }

    // True only when column i targets column i for every i. In the B,A,X example it is false, so
    // each row is rebuilt.
    plan.inOrder = plan.width == qsizetype(plan.columns.size());
    for (size_t i = 0; i < plan.columns.size(); ++i)
        plan.inOrder = plan.inOrder && plan.columns[i].target == int(i);

    // The new rows and log are built in locals. Until Close below, any throw leaves the dataset's
    // rows, log and fields as they were.
    RowStore store;
    store.reset(plan.width);
    ChangeLog log;
    for (qsizetype i = 0; i < packet.rows.size(); ++i) {
        PacketRow& in = packet.rows[i];
        // in.values is reset after the move so the packet does not keep a moved-from list.
        QList<QVariant> values = checkedRow(std::move(in.values), plan, i + 1);
        in.values = {};
        // Deleted rows are copied rather than moved, because their values are needed again for the
        // log record below.
        const RowId row = in.state == RowState::Deleted
                              ? store.add(values.constData(), in.state, store.appendRank())
                              : store.addMoved(values.data(), in.state, store.appendRank());
        switch (in.state) {
        case RowState::Unchanged:
            break;
        case RowState::Inserted:
            // Logged as a change from Unchanged with the insert flag set, matching commitInsert.
            log.record(store, row, RowState::Unchanged, true, {});
            break;
        case RowState::Modified: {
            // The original values are checked against the same plan, stored as the row's original
            // and logged, so CancelUpdates can restore them.
            QList<QVariant> original = checkedRow(std::move(in.original), plan, i + 1);
            store.setOriginal(row, original);
            log.record(store, row, RowState::Unchanged, false, std::move(original));
            break;
        }
        case RowState::Deleted:
            log.record(store, row, RowState::Unchanged, false, values);
            break;
        // An unknown state is refused here, before anything in the dataset has changed.
        default:
            throw EDatabaseError(
                QStringLiteral("Pacote de dados recusado: estado inválido na linha %1").arg(i + 1));
        }
    }

    // Reached only after every row passed its checks. From here on, the dataset's layout and
    // contents are replaced.
    Close();
    if (plan.replaceLayout) {
        // The packet's layout becomes the dataset's, so CreateDataSet can recreate it empty.
        m_fieldDefs.clear();
        for (const FieldDesc& d : packet.fields)
            m_fieldDefs.append(TFieldDef{d.name, d.kind, d.size, false});
        setDynamicLayout(m_fieldDefs);
    } else {
        // Hidden fields left by an earlier packet go before this packet's extras are added, so
        // each field appears once.
        std::erase_if(m_fields, [](const auto& f) { return !f->m_persistent; });
        for (const FieldDesc& d : plan.extraFields) {
            auto field = std::make_unique<TField>(*this, d.name, d.kind, d.size, fkData);
            field->SetVisible(false);
            m_fields.push_back(std::move(field));
        }
    }
    // The name index must follow the new m_fields so that FindField and FieldByName see this
    // layout.
    rebuildFieldIndex();
    fire(BeforeOpen);
    openWith(std::move(store), std::move(log));
}

// ---- merging, cancelling, undoing

void TClientDataSet::MergeChangeLog() {
    // Posting or cancelling the pending record first puts it in the log before the merge. Deleted
    // rows then become dead, and every changed row becomes Unchanged with no original.
    checkActive();
    CheckBrowseMode();
    for (RowId row : m_log.changedRows(m_store)) {
        RowMeta& meta = m_store.meta(row);
        if (meta.state == RowState::Deleted)
            meta.dead = true;
        meta.state = RowState::Unchanged;
    }
    m_store.clearOriginals();
    m_log.clear(m_store);
    afterBulkChange();
}

// Cancel discards an unposted record rather than posting it. Each changed row is then undone
// newest first until no change remains.
void TClientDataSet::CancelUpdates() {
    checkActive();
    Cancel();
    for (RowId row : m_log.changedRows(m_store))
        while (m_store.meta(row).lastChange >= 0)
            m_log.undoLast(m_store, row);
    m_log.clear(m_store);
    afterBulkChange();
}

void TClientDataSet::afterBulkChange() {
    // The current record is remembered before the view is rebuilt. placeCursor returns to it if it
    // is still shown, and otherwise falls back to the old position.
    const std::optional<RowId> current = currentRow();
    rebuildView();
    placeCursor(current, m_pos);
    refreshCalc();
    notifyDataSet();
}

void TClientDataSet::undoRowChange(RowId row) {
    // The row leaves the view before the undo changes its values or state, since the view's order
    // depends on them. Callers put it back if it is still visible.
    removeFromView(row);
    m_log.undoLast(m_store, row);
}

void TClientDataSet::RevertRecord() {
    checkActive();
    Cancel();
    const std::optional<RowId> row = currentRow();
    if (!row || !m_log.hasChanges(m_store, *row))
        return;
    const qsizetype pos = m_pos;
    removeFromView(*row);
    while (m_store.meta(*row).lastChange >= 0)
        m_log.undoLast(m_store, *row);
    // A reverted insert may no longer be visible. The cursor then keeps the old position and lands
    // on the record that followed.
    const bool visible = isVisible(*row);
    if (visible)
        insertIntoView(*row);
    placeCursor(visible ? row : std::nullopt, pos);
    refreshCalc();
    notifyDataSet();
}

bool TClientDataSet::UndoLastChange(bool followChange) {
    checkActive();
    Cancel();
    const std::optional<RowId> row = currentRow();
    if (!row || !m_log.hasChanges(m_store, *row))
        return false;
    const qsizetype pos = m_pos;
    undoRowChange(*row);
    const bool visible = isVisible(*row);
    if (visible)
        insertIntoView(*row);
    // Without followChange, or when the record left the shown rows (a deleted record under a
    // status filter), the cursor keeps its place and so lands on the next record.
    placeCursor(followChange && visible ? row : std::nullopt, pos);
    refreshCalc();
    notifyDataSet();
    return true;
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    // A pending insert reports usInserted before it is posted. With no current row the answer is
    // usUnmodified.
    if (m_bufferLive && m_isInsert)
        return usInserted;
    const std::optional<RowId> row = currentRow();
    return row ? statusOf(m_store.meta(*row).state) : usUnmodified;
}

} // namespace nfe::data
