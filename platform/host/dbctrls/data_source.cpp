/*
 * Relays one dataset's observer callbacks to Qt signals and to the screen's std::function
 * handlers, each pair sent together by announceState or announceData. Switching the dataset, or
 * the enabled flag, announces a state change, then a full reload, then a whole-record data change.
 * While disabled, the dataset's callbacks are dropped and State reports dsInactive.
 */
#include "platform/host/dbctrls/data_source.h"

namespace host {

using namespace nfe::data;

TDataSource::TDataSource(QObject* parent, TClientDataSet* dataSet) : QObject(parent) {
    SetDataSet(dataSet);
}

TDataSource::~TDataSource() {
    if (dataSet_)
        dataSet_->RemoveObserver(this);
}

void TDataSource::SetDataSet(TClientDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        dataSet_->RemoveObserver(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->AddObserver(this);
    // The order is state, then dataSetChanged, then dataChanged(nullptr), so the later listeners
    // already find the new dataset in place.
    announceState();
    Q_EMIT dataSetChanged();
    announceData(nullptr);
}

void TDataSource::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    announceState();
    Q_EMIT dataSetChanged();
    announceData(nullptr);
}

TDataSetState TDataSource::State() const {
    // Example: with enabled_ false, a dataset that is editing still reads as dsInactive, so the
    // controls show empty and read-only.
    return enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
}

bool TDataSource::Edit() {
    const TDataSetState s = State();
    if (nfe::data::IsEditing(s))
        return true;
    // Only browse with AutoEdit on switches to editing. dsInactive (disabled or no dataset)
    // returns false here, so dataSet_ is non-null below.
    if (s != dsBrowse || !autoEdit_)
        return false;
    if (dataSet_->IsEmpty())
        dataSet_->Append();
    else
        dataSet_->Edit();
    return true;
}

void TDataSource::DataSetDestroying(TClientDataSet&) {
    // The dataset is going: detach without touching it, then tell the controls it is gone.
    dataSet_ = nullptr;
    announceState();
    Q_EMIT dataSetChanged();
    announceData(nullptr);
}

void TDataSource::StateChanged(TClientDataSet&) {
    if (enabled_)
        announceState();
}

void TDataSource::DataSetChanged(TClientDataSet&) {
    if (!enabled_)
        return;
    Q_EMIT dataSetChanged();
    announceData(nullptr);
}

void TDataSource::RecordChanged(TClientDataSet&, TField* field) {
    if (enabled_)
        announceData(field);
}

void TDataSource::Scrolled(TClientDataSet&) {
    if (!enabled_)
        return;
    Q_EMIT scrolled();
    announceData(nullptr);
}

void TDataSource::UpdateRecord(TClientDataSet&) {
    if (!enabled_)
        return;
    Q_EMIT updateRecord();
    if (OnUpdateData)
        OnUpdateData(*this);
}

void TDataSource::announceState() {
    Q_EMIT stateChanged();
    if (OnStateChange)
        OnStateChange(*this);
}

void TDataSource::announceData(TField* field) {
    Q_EMIT dataChanged(field);
    if (OnDataChange)
        OnDataChange(*this, field);
}

} // namespace host
