/*
 * Checks that observers attached to a TClientDataSet hear its notifications and that nested
 * DisableControls calls hold them back. Recorder turns each callback into a word, and take() hands
 * back the words heard since the last call, space-joined, then clears them. Each expectation
 * therefore sees only what the calls just before it produced.
 */
#include "dataset_fixture.h"

#include <gtest/gtest.h>

using namespace nfe::data;
using namespace nfe::data::test;

namespace {

struct Recorder : TDataSetObserver {
    QStringList heard;
    void StateChanged(TClientDataSet& ds) override { heard << QString("state:%1").arg(ds.State()); }
    void DataSetChanged(TClientDataSet&) override { heard << "dataset"; }
    void RecordChanged(TClientDataSet&, TField* f) override {
        // A null field means the whole record changed, so it is recorded as an asterisk.
        heard << "record:" + (f ? f->FieldName() : "*");
    }
    void Scrolled(TClientDataSet&) override { heard << "scroll"; }
    void UpdateRecord(TClientDataSet&) override { heard << "update"; }
    QString take() {
        QString text = heard.join(' ');
        heard.clear();
        return text;
    }
};

TEST(DataSetControls, ObserversHearStateDataAndScroll) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    Recorder r;
    ds.AddObserver(&r);
    ds.Next();
    EXPECT_EQ(r.take(), "scroll");
    ds.Edit();
    ds.FieldByName("QTITEM").SetAsFloat(2);
    // State is recorded as the enum's number: the value after Edit, which Post turns back to 1.
    EXPECT_EQ(r.take(), "state:2 record:QTITEM");
    ds.Post();
    EXPECT_EQ(r.take(), "update state:1 dataset");
    ds.RemoveObserver(&r);
    ds.Next();
    EXPECT_EQ(r.take(), "");
}

TEST(DataSetControls, DisabledControlsHearOneRefreshAtTheEnd) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    Recorder r;
    ds.AddObserver(&r);
    int scrolls = 0;
    ds.AfterScroll = [&](TClientDataSet&) { ++scrolls; };
    ds.DisableControls();
    ds.DisableControls();
    for (ds.First(); !ds.Eof(); ds.Next()) {
        ds.Edit();
        ds.FieldByName("QTITEM").SetAsFloat(ds.FieldByName("QTITEM").AsFloat() * 2);
        ds.Post();
    }
    ds.EnableControls();
    // Each DisableControls needs its own EnableControls, so the first call still leaves the
    // controls disabled.
    EXPECT_EQ(r.take(), "");
    ds.EnableControls();
    // All the edits in the loop reach the observer as a single dataset refresh.
    EXPECT_EQ(r.take(), "dataset");
    EXPECT_GT(scrolls, 0) << "the dataset's own events still run";
    EXPECT_FALSE(ds.ControlsDisabled());
}

} // namespace
