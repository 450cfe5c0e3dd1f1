// Append, Insert, Edit, Post, Cancel and Delete, with their events in the classic order. Every
// Before-event runs before anything is touched, so an exception there changes nothing.

#include "platform/data/data_error.h"
#include "platform/data/dataset.h"

#include <algorithm>

namespace nfe::data {

namespace {

QString datasetLabel(const QString& name) {
    return name.isEmpty() ? QStringLiteral("o conjunto de dados") : name;
}

} // namespace

void TClientDataSet::CheckBrowseMode() {
    checkActive();
    if (!m_bufferLive)
        return;
    // Observers hear notifyUpdateRecord before m_modified is read, so a value they write in
    // response makes the record count as modified.
    notifyUpdateRecord();
    if (m_modified)
        Post();
    else
        Cancel();
}

void TClientDataSet::Append() {
    beginInsert(true);
}

void TClientDataSet::Insert() {
    beginInsert(false);
}

void TClientDataSet::beginInsert(bool append) {
    checkActive();
    CheckBrowseMode();
    fire(BeforeInsert);
    fire(BeforeScroll);
    // Saved so that Cancel, or a throw from OnNewRecord, can put the cursor back exactly.
    m_beforeInsert = {m_pos, m_bof, m_eof};
    const std::optional<RowId> current = currentRow();
    // Append, or an empty view, puts the record at the end. Otherwise it goes before the current
    // row and takes its place: with 5 rows and the cursor at 2, m_insertPos is 2.
    m_insertBefore = append || !current ? -1 : qint64(*current);
    m_insertPos = append || !current ? qsizetype(m_view.size()) : m_pos;
    // After Post or Cancel the buffer is empty or all null, so it only needs refilling when its
    // size is wrong.
    if (m_buffer.size() != FieldCount())
        m_buffer.fill(QVariant(), FieldCount());
    m_bufferLive = m_isInsert = true;
    m_modified = false;
    m_bof = m_eof = false;
    setState(dsInsert);
    try {
        fire(OnNewRecord);
        if (m_hasCalc)
            calculate(m_buffer);
    } catch (...) {
        // Undoes everything since the Before-events, leaving the dataset as it was before Append
        // or Insert.
        m_buffer.clear();
        m_bufferLive = m_isInsert = m_modified = false;
        m_pos = m_beforeInsert.pos;
        m_bof = m_beforeInsert.bof;
        m_eof = m_beforeInsert.eof;
        setState(dsBrowse);
        throw;
    }
    // Defaults alone do not make a record worth keeping: leaving it untouched cancels it.
    m_modified = false;
    notifyDataSet();
    fire(AfterInsert);
    fire(AfterScroll);
}

void TClientDataSet::Edit() {
    checkActive();
    if (m_bufferLive)
        return;
    // Editing an empty dataset starts an insert instead.
    if (m_view.empty())
        return Insert();
    const RowId row = *currentRow();
    if (m_store.meta(row).state == RowState::Deleted)
        throw EDatabaseError(QStringLiteral("Registro excluído não pode ser alterado em %1")
                                 .arg(datasetLabel(m_name)));
    fire(BeforeEdit);
    m_buffer.resize(FieldCount());
    const QVariant* values = m_store.values(row);
    // Stored values are read by column and calculated ones from m_calc by field index, so the
    // buffer holds one slot per field.
    for (const auto& f : m_fields)
        m_buffer[f->m_index] = f->Calculated() ? m_calc[f->m_index] : values[f->m_column];
    m_editRow = row;
    m_bufferLive = true;
    m_isInsert = m_modified = false;
    setState(dsEdit);
    fire(AfterEdit);
}

void TClientDataSet::checkRequired() const {
    for (const auto& f : m_fields) {
        const QVariant& v = m_buffer[f->m_index];
        if (f->Required() && !f->Calculated() && (!v.isValid() || v.isNull()))
            throw EDatabaseError(
                QStringLiteral("Campo '%1' deve ter um valor").arg(f->DisplayLabel()));
    }
}

void TClientDataSet::Post() {
    checkActive();
    if (!m_bufferLive)
        return;
    notifyUpdateRecord();
    fire(BeforePost);
    checkRequired();
    // Captured before the commit. An insert with no calculated fields moves the buffer's values
    // into the store, so that buffer needs no clearing.
    const bool movedOut = m_isInsert && !m_hasCalc;
    if (m_isInsert)
        commitInsert();
    else
        commitEdit();
    // An idle buffer is empty or all null; one whose values moved into the store already is.
    if (!movedOut)
        m_buffer.clear();
    m_bufferLive = m_isInsert = m_modified = false;
    // Both flags are true only when the view ended up empty.
    m_bof = m_eof = m_view.empty();
    setState(dsBrowse);
    refreshCalc();
    notifyDataSet();
    fire(AfterPost);
}

bool TClientDataSet::bufferVisible(RowState stateAfter) {
    // The status filter is checked against the state the row will have, not the state it has now.
    if (!statusShows(stateAfter))
        return false;
    if (!m_filtered || !OnFilterRecord)
        return true;
    // The record is judged on the values about to be written, before anything is written.
    const TDataSetState state = m_state;
    m_state = dsFilter;
    bool accept = true;
    try {
        OnFilterRecord(*this, accept);
    } catch (...) {
        m_state = state;
        throw;
    }
    m_state = state;
    return accept;
}

void TClientDataSet::commitInsert() {
    // With logging off, the new row is stored as Unchanged and leaves no log entry.
    const RowState stateAfter = m_logChanges ? RowState::Inserted : RowState::Unchanged;
    const bool visible = bufferVisible(stateAfter);
    // The natural-order rank puts the record at the end, or just before the row that was current
    // when Insert began.
    const qint64 rank = m_insertBefore < 0
                            ? m_store.appendRank()
                            : m_store.rankBefore(m_store.meta(RowId(m_insertBefore)).rank);
    // The buffer is dropped after posting, so its values move into the store.
    RowId row;
    if (!m_hasCalc) {
        row = m_store.addMoved(m_buffer.data(), stateAfter, rank);
    } else {
        QList<QVariant> values(m_dataWidth);
        for (const auto& f : m_fields)
            if (!f->Calculated())
                values[f->m_column] = std::move(m_buffer[f->m_index]);
        row = m_store.addMoved(values.data(), stateAfter, rank);
    }
    if (m_logChanges)
        m_log.record(m_store, row, RowState::Unchanged, true, {});
    if (visible)
        m_pos = insertIntoView(row);
    else
        m_pos = std::clamp<qsizetype>(m_insertPos, 0,
                                      std::max<qsizetype>(0, qsizetype(m_view.size()) - 1));
}

void TClientDataSet::commitEdit() {
    // An untouched edit writes nothing, logs nothing and leaves the cursor alone.
    if (!m_modified)
        return;
    const RowId row = m_editRow;
    RowMeta& meta = m_store.meta(row);
    const RowState stateBefore = meta.state;
    // Only an Unchanged row becomes Modified, and only then is its original stored. The original
    // therefore stays as it was at the last merge.
    const RowState stateAfter =
        m_logChanges && stateBefore == RowState::Unchanged ? RowState::Modified : stateBefore;
    const bool visible = bufferVisible(stateAfter);
    QList<QVariant> after(m_dataWidth);
    for (const auto& f : m_fields)
        if (!f->Calculated())
            after[f->m_column] = m_buffer[f->m_index];
    // The row leaves the view only if it becomes hidden or its sort keys change; otherwise it
    // keeps its position.
    const bool reposition = !visible || keysDiffer(row, after);
    if (reposition)
        removeFromView(row);
    // The values before the edit are logged so that an undo can restore them.
    QList<QVariant> before = m_store.copy(row);
    m_store.assign(row, after);
    if (m_logChanges) {
        if (stateBefore == RowState::Unchanged)
            m_store.setOriginal(row, before);
        meta.state = stateAfter;
        m_log.record(m_store, row, stateBefore, false, std::move(before));
    }
    if (!reposition)
        return;
    if (visible)
        m_pos = insertIntoView(row);
    else
        m_pos =
            std::clamp<qsizetype>(m_pos, 0, std::max<qsizetype>(0, qsizetype(m_view.size()) - 1));
}

void TClientDataSet::Cancel() {
    checkActive();
    if (!m_bufferLive)
        return;
    fire(BeforeCancel);
    // Only an insert moved the cursor, so only cancelling one restores the saved mark.
    const bool wasInsert = m_isInsert;
    m_buffer.clear();
    m_bufferLive = m_isInsert = m_modified = false;
    if (wasInsert) {
        m_pos = m_beforeInsert.pos;
        m_bof = m_beforeInsert.bof;
        m_eof = m_beforeInsert.eof;
    }
    setState(dsBrowse);
    refreshCalc();
    notifyDataSet();
    fire(AfterCancel);
}

void TClientDataSet::Delete() {
    checkActive();
    // Deleting a pending insert just discards it.
    if (m_bufferLive && m_isInsert)
        return Cancel();
    if (m_view.empty())
        throw EDatabaseError(
            QStringLiteral("Operação não permitida: %1 está vazio").arg(datasetLabel(m_name)));
    const RowId row = *currentRow();
    RowMeta& meta = m_store.meta(row);
    if (meta.state == RowState::Deleted)
        throw EDatabaseError(
            QStringLiteral("Registro já excluído em %1").arg(datasetLabel(m_name)));
    fire(BeforeDelete);
    fire(BeforeScroll);
    m_buffer.clear();
    m_bufferLive = m_modified = false;
    const RowState stateBefore = meta.state;
    // A logged delete of a stored row stays shown while the status filter includes deleted rows,
    // and it still counts in RecordCount.
    const bool staysVisible =
        m_logChanges && stateBefore != RowState::Inserted && statusShows(RowState::Deleted);
    if (!staysVisible)
        removeFromView(row);
    if (m_logChanges) {
        // The values are logged before the state changes so that UndoLastChange can bring the
        // record back.
        m_log.record(m_store, row, stateBefore, false, m_store.copy(row));
        // An inserted row never reached the server: it leaves no trace but can still be undone.
        if (stateBefore == RowState::Inserted)
            meta.dead = true;
        else
            meta.state = RowState::Deleted;
    } else {
        // Without logging, the row is gone at once and its original is dropped. No undo is
        // possible.
        meta.dead = true;
        m_store.dropOriginal(row);
    }
    // Deleting the last row moves the cursor to the new last one: a view shrinking from 3 to 2 at
    // position 2 gives 1.
    m_pos = std::clamp<qsizetype>(m_pos, 0, std::max<qsizetype>(0, qsizetype(m_view.size()) - 1));
    m_bof = m_eof = m_view.empty();
    setState(dsBrowse);
    refreshCalc();
    notifyDataSet();
    fire(AfterDelete);
    fire(AfterScroll);
}

void TClientDataSet::AppendRecord(const QVariantList& values) {
    Append();
    try {
        // Values go by field index and extra values are ignored. Calculated fields are skipped,
        // and a short list leaves the remaining fields as OnNewRecord set them.
        for (qsizetype i = 0; i < values.size() && i < FieldCount(); ++i)
            if (!Fields(int(i)).Calculated())
                Fields(int(i)).SetValue(values[i]);
    } catch (...) {
        // A failed SetValue cancels the append, so no half-filled record is left pending.
        Cancel();
        throw;
    }
    Post();
}

} // namespace nfe::data
