/*
 * Checks TDataSource as the link between a dataset and its listeners. Edit and Post on the dataset
 * reach OnStateChange and OnDataChange. SetEnabled(false) reports dsInactive and then silences
 * both handlers. The source's own Edit makes the dataset writable only when AutoEdit is on and the
 * dataset is open. Destroying the dataset first leaves the source detached and reporting
 * dsInactive.
 */
#include "platform/host/dbctrls/data_source.h"
#include "tests/platform/host/host_dataset_fixture.h"

#include <gtest/gtest.h>

using namespace nfe::data;

TEST(DataSource, PassesStateChangesOnAndGoesQuietWhileDisabled) {
    auto ds = host::test::suppliersDataSet();
    host::TDataSource dts(nullptr, ds.get());
    QList<TDataSetState> states;
    int changes = 0;
    dts.OnStateChange = [&](host::TDataSource& s) { states << s.State(); };
    dts.OnDataChange = [&](host::TDataSource&, TField*) { ++changes; };

    ds->Edit();
    ds->FieldByName(QStringLiteral("NMFORNECED")).SetAsString(QStringLiteral("Aços Sul"));
    ds->Post();
    // Edit and Post each report one state change, so the list holds exactly these two states in
    // order, and the field write fires OnDataChange at least once.
    EXPECT_EQ(states, (QList<TDataSetState>{dsEdit, dsBrowse}));
    EXPECT_GT(changes, 0);

    states.clear();
    changes = 0;
    dts.SetEnabled(false);
    EXPECT_EQ(dts.State(), dsInactive);
    ds->Edit();
    ds->Cancel();
    ds->Next();
    EXPECT_EQ(states, QList<TDataSetState>{dsInactive}); // only the switch itself
    // Exactly one data change is expected across the disable and the three dataset calls that
    // follow it.
    EXPECT_EQ(changes, 1);
    dts.SetEnabled(true);
    // Re-enabling reports the dataset's current state again, dsBrowse after the Cancel.
    EXPECT_EQ(states.last(), dsBrowse);
}

TEST(DataSource, EditPreparesTheDatasetOnlyWhenControlsMayWrite) {
    auto ds = host::test::suppliersDataSet();
    host::TDataSource dts(nullptr, ds.get());
    dts.SetAutoEdit(false);
    // With AutoEdit off, Edit refuses and leaves the dataset browsing.
    EXPECT_FALSE(dts.Edit());
    EXPECT_EQ(ds->State(), dsBrowse);
    dts.SetAutoEdit(true);
    ds->EmptyDataSet();
    EXPECT_TRUE(dts.Edit());
    EXPECT_EQ(ds->State(), dsInsert); // nothing to edit: a new record takes the value
    ds->Cancel();
    ds->Close();
    // A closed dataset cannot be edited even with AutoEdit on.
    EXPECT_FALSE(dts.Edit());
}

TEST(DataSource, OutlivesItsDatasetWithoutTouchingIt) {
    // A form's member datasets die before the data sources among its child objects.
    auto ds = host::test::suppliersDataSet();
    host::TDataSource dts(nullptr, ds.get());
    QList<TDataSetState> states;
    dts.OnStateChange = [&](host::TDataSource& s) { states << s.State(); };
    // Destroying the dataset while the source lives must clear the source's pointer and report one
    // last dsInactive change.
    ds.reset();
    EXPECT_EQ(dts.DataSet(), nullptr);
    EXPECT_EQ(dts.State(), dsInactive);
    EXPECT_EQ(states, QList<TDataSetState>{dsInactive});
}
