#pragma once

// What a data-aware control (through its data source) hears from a dataset. Nothing is sent while
// the dataset's controls are disabled; the last EnableControls sends one DataSetChanged instead.

namespace nfe::data {

class TClientDataSet;
class TField;

class TDataSetObserver {
public:
    virtual ~TDataSetObserver() = default;
    // Inactive, browse, edit or insert: the dataset's State() changed.
    virtual void StateChanged(TClientDataSet&) {}
    // Rows, order, filter or layout changed, or the dataset opened or closed: redraw everything.
    virtual void DataSetChanged(TClientDataSet&) {}
    // A value of the current record changed; `field` is null when the whole record did.
    virtual void RecordChanged(TClientDataSet&, TField* /*field*/) {}
    // Another record became the current one.
    virtual void Scrolled(TClientDataSet&) {}
    // Post is about to write the record: an editor holding typed text must hand it over now.
    virtual void UpdateRecord(TClientDataSet&) {}
    // The dataset is being destroyed: forget it. Sent even while controls are disabled.
    virtual void DataSetDestroying(TClientDataSet&) {}
};

} // namespace nfe::data
