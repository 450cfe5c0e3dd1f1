#pragma once

// TDataSource: what data-aware controls hold on to. It listens to one dataset and passes what it
// hears to its controls (Qt signals) and to the screen (the OnStateChange / OnDataChange handlers
// the screens name dtsXxxStateChange). A disabled data source, or one without an open dataset,
// shows its controls empty and read-only.
//
// The dataset must outlive the data source, or be detached (SetDataSet(nullptr)) first: screens
// declare their datasets before their data sources.

#include "platform/data/dataset.h"

#include <QObject>
#include <functional>

namespace host {

using nfe::data::TClientDataSet;
using nfe::data::TDataSetState;
using nfe::data::TField;

class TDataSource : public QObject, private nfe::data::TDataSetObserver {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr, TClientDataSet* dataSet = nullptr);
    ~TDataSource() override;

    TClientDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TClientDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // The dataset's state as the controls see it: inactive while disabled or without a dataset.
    TDataSetState State() const;
    // True when the controls may show values: enabled, with an open dataset.
    bool Showing() const { return State() != nfe::data::dsInactive; }
    // Typing in a control puts the dataset in edit by itself (off: the screen decides when).
    bool AutoEdit() const { return autoEdit_; }
    void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    // Makes the dataset ready to take a control's value: already editing, or AutoEdit from browse
    // (an empty dataset gets a new record). False when the control must not write.
    bool Edit();

    std::function<void(TDataSource& sender)> OnStateChange;
    // field is null when the whole record (or the dataset) changed.
    std::function<void(TDataSource& sender, TField* field)> OnDataChange;
    std::function<void(TDataSource& sender)> OnUpdateData;

Q_SIGNALS:
    void stateChanged();
    // The whole dataset or record is to be shown again (field null), or one field's value.
    void dataChanged(nfe::data::TField* field);
    // Another record became the current one (controls also hear dataChanged(nullptr)).
    void scrolled();
    // Rows, order, filter or layout changed, or the source was switched: show everything again
    // (controls also hear dataChanged(nullptr)).
    void dataSetChanged();
    // Post is about to write: editors holding typed text hand it over now.
    void updateRecord();

private:
    void StateChanged(TClientDataSet&) override;
    void DataSetChanged(TClientDataSet&) override;
    void DataSetDestroying(TClientDataSet&) override;
    void RecordChanged(TClientDataSet&, TField* field) override;
    void Scrolled(TClientDataSet&) override;
    void UpdateRecord(TClientDataSet&) override;
    void announceState();
    void announceData(TField* field);

    TClientDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    bool autoEdit_ = true;
};

} // namespace host
