#pragma once

// TClientDataSet: the in-memory table every screen edits. Typed fields, a cursor with the classic
// states and events, indexes, search, filters, bookmarks and a change log that travels to the
// server as a packet (Delta) and can be undone per record or as a whole.
//
// An exception thrown by any Before-event (or OnNewRecord) cancels the operation and leaves the
// dataset exactly as it was: state, current record, values and change log.

#include "platform/data/change_log.h"
#include "platform/data/dataset_observer.h"
#include "platform/data/field.h"
#include "platform/data/packet.h"
#include "platform/data/row_store.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace nfe::data {

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields, dsFilter };
// A record is being typed: changed (edit) or new (insert).
inline bool IsEditing(TDataSetState state) {
    return state == dsEdit || state == dsInsert;
}

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

// Which rows the cursor shows by change state; empty means every row that is not deleted.
class TUpdateStatusSet {
public:
    TUpdateStatusSet() = default;
    TUpdateStatusSet(std::initializer_list<TUpdateStatus> statuses) {
        for (TUpdateStatus s : statuses)
            m_bits |= quint8(1u << s);
    }
    bool contains(TUpdateStatus s) const { return m_bits & (1u << s); }
    bool empty() const { return m_bits == 0; }
    friend bool operator==(TUpdateStatusSet, TUpdateStatusSet) = default;

private:
    quint8 m_bits = 0;
};

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TIndexOption { ixDescending = 0x1, ixCaseInsensitive = 0x2 };
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftString;
    int Size = 0;
    bool Required = false;
};

// Fields are separated by ';'. DescFields and CaseInsFields pick single fields out of Fields;
// the options apply to all of them.
struct TIndexDef {
    QString Name;
    QString Fields;
    TIndexOptions Options;
    QString DescFields;
    QString CaseInsFields;
};

// Stays valid while its record exists, across index changes, filters and other inserts.
struct TBookmark {
    qint64 row = -1;
    quint64 generation = 0;
    bool isNull() const { return row < 0; }
    friend bool operator==(const TBookmark&, const TBookmark&) = default;
};

class TClientDataSet {
public:
    using TDataSetNotifyEvent = std::function<void(TClientDataSet& dataSet)>;

    explicit TClientDataSet(QString name = {});
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet&) = delete;
    TClientDataSet& operator=(const TClientDataSet&) = delete;

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }

    // ---- layout (only while inactive)
    QList<TFieldDef>& FieldDefs() { return m_fieldDefs; }
    // Declared fields stay when a packet is loaded: the packet must carry them, by name.
    TField& AddField(const QString& name, TFieldType type, int size = 0);
    TField& AddCalcField(const QString& name, TFieldType type, int size = 0);
    int FieldCount() const { return int(m_fields.size()); }
    TField& Fields(int index) const;
    TField* FindField(const QString& name) const;
    TField& FieldByName(const QString& name) const; // throws for an unknown name
    QVariant FieldValue(const QString& name) const { return FieldByName(name).Value(); }
    void SetFieldValue(const QString& name, const QVariant& value) {
        FieldByName(name).SetValue(value);
    }

    // ---- opening and closing
    // Opens empty with the declared fields (or the FieldDefs), discarding any rows.
    void CreateDataSet();
    void Open();
    // Discards the rows and the change log; the fields stay.
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_state; }
    bool Editing() const { return IsEditing(m_state); }
    // Removes every row without logging it; the change log goes too.
    void EmptyDataSet();

    // ---- navigation (each posts a pending edit first, or cancels an untouched insert)
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecNo() const; // 1-based; 0 when empty; the new record's place while inserting
    void SetRecNo(int recNo);
    int RecordCount() const { return int(m_view.size()); }
    bool IsEmpty() const { return m_view.empty() && m_state != dsInsert; }

    // ---- editing
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return m_modified; }
    void AppendRecord(const QVariantList& values);
    // Posts a modified edit or insert, cancels an untouched one.
    void CheckBrowseMode();

    // ---- order and search
    const QString& IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString& fields);
    void AddIndex(const QString& name, const QString& fields, TIndexOptions options = {},
                  const QString& descFields = {}, const QString& caseInsFields = {});
    void DeleteIndex(const QString& name);
    const QList<TIndexDef>& IndexDefs() const { return m_indexDefs; }
    const QString& IndexName() const { return m_indexName; }
    void SetIndexName(const QString& name);
    // Values: one value, or a QVariantList with one per field. Binary search when the fields
    // lead the active order; otherwise a scan in the shown order.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
    // Null when nothing matches; one value, or a QVariantList for several result fields.
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues,
                    const QString& resultFields);

    // ---- filters
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);
    // Evaluates OnFilterRecord again for every row (after the handler's criteria changed).
    void Refilter();
    TUpdateStatusSet StatusFilter() const { return m_statusFilter; }
    void SetStatusFilter(TUpdateStatusSet filter);

    // ---- bookmarks
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark); // throws when the record is gone
    bool BookmarkValid(const TBookmark& bookmark) const;

    // ---- change log
    int ChangeCount() const { return m_log.count(); }
    bool LogChanges() const { return m_logChanges; }
    void SetLogChanges(bool log) { m_logChanges = log; }
    // The pending changes: inserted rows, modified rows with their original values, deleted rows
    // with the values they had when last stored. Calculated fields never travel.
    DataPacket Delta() const;
    // Every row, deleted ones included, so SetData(Data()) restores rows and change log.
    DataPacket Data() const;
    // Replaces rows and change log with the packet's and opens the dataset. Without declared data
    // fields the packet's fields become the layout (kept as they are when unchanged); with them
    // the packet must carry each by name, and its other fields are added hidden so they travel
    // back. A packet that does not fit is refused with EDatabaseError and nothing changes.
    void SetData(const DataPacket& packet);
    // The same, taking the packet's cells instead of copying them: for a large answer that is
    // only there to fill the dataset.
    void SetData(DataPacket&& packet);
    void MergeChangeLog();
    void CancelUpdates();
    // Puts the current record back as it was at the last merge (an inserted one goes away).
    void RevertRecord();
    // Undoes the newest change of the current record (a deleted record shown through
    // StatusFilter included). With followChange the cursor goes to the restored record.
    bool UndoLastChange(bool followChange);
    TUpdateStatus UpdateStatus() const;

    // ---- data-aware controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    void AddObserver(TDataSetObserver* observer);
    void RemoveObserver(TDataSetObserver* observer);
    // A value or display text of the record at `recNo`, without moving the cursor (for grids).
    QVariant ValueAt(int recNo, const TField& field);
    QString DisplayTextAt(int recNo, const TField& field);

    // ---- events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, OnNewRecord;
    TDataSetNotifyEvent BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnCalcFields;
    std::function<void(TClientDataSet& dataSet, bool& accept)> OnFilterRecord;

private:
    friend class TField;
    struct OrderKey {
        int column;
        TFieldType type;
        bool descending;
        bool caseInsensitive;
    };
    struct CursorMark {
        qsizetype pos;
        bool bof, eof;
    };
    class ReadGuard;

    // fields
    TField& addField(const QString& name, TFieldType type, int size, TFieldKind kind,
                     bool persistent);
    void rebuildFieldIndex();
    void buildFieldsFromDefs();
    void setDynamicLayout(const QList<TFieldDef>& defs);
    QVariant fieldValue(const TField& field) const;
    void setFieldValue(TField& field, const QVariant& value);
    QVariant oldFieldValue(const TField& field) const;
    std::vector<TField*> resolveFields(const QString& names) const;
    std::vector<TField*> dataFields() const;

    // lifecycle
    void checkActive() const;
    void checkInactive() const;
    void openWith(RowStore&& store, ChangeLog&& log);
    void resetRows();

    // cursor and calculated fields
    std::optional<RowId> currentRow() const;
    void setState(TDataSetState state);
    void refreshCalc();
    void calculate(QList<QVariant>& target);
    void scrollTo(qsizetype pos, bool bof, bool eof);
    void placeCursor(std::optional<RowId> row, qsizetype fallback);

    // editing
    void beginInsert(bool append);
    void commitInsert();
    void commitEdit();
    void checkRequired() const;
    bool bufferVisible(RowState stateAfter);

    // order, filter and view
    std::vector<OrderKey> orderFor(const QString& fields, TIndexOptions options,
                                   const QString& descFields, const QString& caseInsFields) const;
    void applyOrder(std::vector<OrderKey> order);
    bool rowLess(RowId a, RowId b) const;
    qsizetype findInView(RowId row) const;
    bool removeFromView(RowId row);
    qsizetype insertIntoView(RowId row);
    bool isVisible(RowId row);
    bool statusShows(RowState state) const;
    bool filterAccepts(RowId row);
    void rebuildView();
    bool keysDiffer(RowId row, const QList<QVariant>& newValues) const;
    std::optional<qsizetype> findRecord(const QString& keyFields, const QVariant& keyValues,
                                        TLocateOptions options) const;

    // change log
    void undoRowChange(RowId row);
    void afterBulkChange();
    PacketRow packetRow(RowId row) const;

    // notifications
    void notifyState();
    void notifyDataSet();
    void notifyRecord(TField* field);
    void notifyScroll();
    void notifyUpdateRecord();
    template <typename Call> void notify(Call call);
    void fire(const TDataSetNotifyEvent& event) {
        if (event)
            event(*this);
    }

    QString m_name;
    std::vector<std::unique_ptr<TField>> m_fields;
    QHash<QString, TField*> m_fieldsByName; // keys upper-case: names are case-insensitive
    QList<TFieldDef> m_fieldDefs;
    int m_dataWidth = 0;
    bool m_hasCalc = false;

    RowStore m_store;
    ChangeLog m_log;
    std::vector<RowId> m_view; // visible rows in the active order
    std::vector<OrderKey> m_order;
    QString m_indexFieldNames, m_indexName;
    QList<TIndexDef> m_indexDefs;

    TDataSetState m_state = dsInactive;
    qsizetype m_pos = 0;
    bool m_bof = true, m_eof = true;

    QList<QVariant> m_buffer; // the record being edited or inserted, one slot per field
    bool m_bufferLive = false;
    bool m_isInsert = false;
    bool m_modified = false;
    RowId m_editRow = 0;
    qint64 m_insertBefore = -1; // row the new record goes before in natural order, -1: at the end
    qsizetype m_insertPos = 0;
    CursorMark m_beforeInsert{0, true, true};
    QList<QVariant> m_calc; // calculated values of the current record, one slot per field

    // While another record is read (filter, grids): its row and calculated values.
    qint64 m_readRow = -1;
    QList<QVariant>* m_readCalc = nullptr;
    QList<QVariant>* m_calcTarget = nullptr; // where OnCalcFields writes

    bool m_filtered = false;
    TUpdateStatusSet m_statusFilter;
    bool m_logChanges = true;

    int m_disableCount = 0;
    bool m_refreshPending = false;
    TDataSetState m_stateWhenDisabled = dsInactive;
    std::vector<TDataSetObserver*> m_observers;
    quint64 m_generation = 1;
};

} // namespace nfe::data
