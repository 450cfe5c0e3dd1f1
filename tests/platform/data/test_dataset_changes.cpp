/*
 * Checks the change log of TClientDataSet. Each test loads the three item rows, then changes them
 * through Locate plus Edit/Post, Append/Post or Delete. It then compares packetText of Delta or
 * Data, or the visible column, with a whole expected string. Delta holds only each changed row's
 * net change. Data carries the rows together with their log, and CancelUpdates, MergeChangeLog,
 * UndoLastChange and RevertRecord each roll that log back or fold it in. The remaining tests cover
 * SetData rejecting packets, fields matched by name, CreateDataSet and logging switched off.
 */
#include "dataset_fixture.h"
#include "platform/data/data_error.h"

#include <gtest/gtest.h>

using namespace nfe::data;
using namespace nfe::data::test;

namespace {

// The ASSERT inside a void helper only leaves the helper, so a failed Locate marks the test failed
// but the caller goes on.
void editName(TClientDataSet& ds, const QString& product, const QString& newName) {
    ASSERT_TRUE(ds.Locate("NMPRODUTO", product));
    ds.Edit();
    ds.FieldByName("NMPRODUTO").SetAsString(newName);
    ds.Post();
}

// QTITEM is never set, so appended rows show "-" for it in packetText.
void appendItem(TClientDataSet& ds, const QString& seq, const QString& name) {
    ds.Append();
    ds.FieldByName("CDFILIAL").SetAsString("0001");
    ds.FieldByName("NRSEQ").SetAsString(seq);
    ds.FieldByName("NMPRODUTO").SetAsString(name);
    ds.Post();
}

void deleteItem(TClientDataSet& ds, const QString& product) {
    ASSERT_TRUE(ds.Locate("NMPRODUTO", product));
    ds.Delete();
}

// A modification, a deletion and an insertion, each of a different row.
void changeOneOfEach(TClientDataSet& ds) {
    editName(ds, "Parafuso", "Parafuso A");
    deleteItem(ds, "Arruela");
    appendItem(ds, "0003", "Bucha");
}

struct DeltaCase {
    const char* name;
    std::function<void(TClientDataSet&)> change;
    const char* delta;
};

TEST(DataSetChangeLog, DeltaHoldsOnlyTheNetChangeOfEachRow) {
    const std::vector<DeltaCase> cases = {
        {"modified twice keeps the first original",
         [](auto& ds) {
             // The second edit keeps the loaded original "Parafuso", not the intermediate
             // "Parafuso A".
             editName(ds, "Parafuso", "Parafuso A");
             editName(ds, "Parafuso A", "Parafuso B");
         },
         "M[0001|0001|Parafuso B|10]<[0001|0001|Parafuso|10]"},
        {"inserted then modified stays inserted",
         [](auto& ds) {
             // An inserted row that is then edited stays "I" with its current values and has no
             // original.
             appendItem(ds, "0003", "Bucha");
             editName(ds, "Bucha", "Bucha 8mm");
         },
         "I[0001|0003|Bucha 8mm|-]"},
        {"inserted then deleted leaves nothing",
         [](auto& ds) {
             appendItem(ds, "0003", "Bucha");
             deleteItem(ds, "Bucha");
         },
         ""},
        {"modified then deleted travels with its original values",
         [](auto& ds) {
             // The deleted row carries its loaded values, "Porca" and not "Porca M8".
             editName(ds, "Porca", "Porca M8");
             deleteItem(ds, "Porca M8");
         },
         "D[0002|0001|Porca|7]"},
        {"different rows come in the order of their first change",
         [](auto& ds) {
             // The log follows the order of first change: deletion, then insert, then
             // modification, even though Parafuso is the first loaded row.
             deleteItem(ds, "Arruela");
             appendItem(ds, "0002", "Arruela lisa");
             editName(ds, "Parafuso", "Parafuso sextavado");
         },
         "D[0001|0002|Arruela|5] I[0001|0002|Arruela lisa|-] M[0001|0001|Parafuso "
         "sextavado|10]<[0001|0001|Parafuso|10]"},
    };
    for (const DeltaCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh dataset, so no changes carry over between cases.
        TClientDataSet ds("cdsItem");
        loadItems(ds);
        c.change(ds);
        EXPECT_EQ(packetText(ds.Delta()), c.delta);
    }
}

TEST(DataSetChangeLog, CancelUpdatesAndMergeChangeLog) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    const QString loaded = packetText(ds.Data());
    changeOneOfEach(ds);
    ds.Edit(); // a pending edit is discarded too
    ds.FieldByName("NMPRODUTO").SetAsString("Bucha 6mm");
    // The count is three: the modification, the deletion and the insertion. The unposted edit is
    // not counted.
    EXPECT_EQ(ds.ChangeCount(), 3);

    ds.CancelUpdates();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(packetText(ds.Data()), loaded);
    EXPECT_EQ(column(ds, "NMPRODUTO"), "Parafuso,Arruela,Porca");

    editName(ds, "Parafuso", "Parafuso A");
    deleteItem(ds, "Arruela");
    // Merging turns the modified row into "U" with its new name and drops the deleted row, so the
    // merged rows become the new base.
    ds.MergeChangeLog();
    EXPECT_EQ(packetText(ds.Delta()), "");
    EXPECT_EQ(packetText(ds.Data()), "U[0001|0001|Parafuso A|10] U[0002|0001|Porca|7]");
    ds.CancelUpdates(); // back to the merged rows, not the loaded ones
    EXPECT_EQ(column(ds, "NMPRODUTO"), "Parafuso A,Porca");
}

TEST(DataSetChangeLog, UndoingTheDeletionsOfDeletedRowsOnly) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    editName(ds, "Porca", "Porca M8");
    deleteItem(ds, "Porca M8");
    editName(ds, "Parafuso", "Parafuso A");
    deleteItem(ds, "Arruela");
    ASSERT_EQ(ds.RecordCount(), 1);

    // The filter shows only deleted rows, Porca and Arruela. The count rises from 1 to 2.
    ds.SetStatusFilter({usDeleted});
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.UpdateStatus(), usDeleted);
    EXPECT_THROW(ds.Edit(), EDatabaseError);
    // The loop never calls Next, so it ends only when undoing has emptied the filtered view.
    for (ds.First(); !ds.Eof();)
        ds.UndoLastChange(true);
    EXPECT_EQ(ds.RecordCount(), 0);
    ds.SetStatusFilter({});

    // Each row lost only its deletion: the earlier modifications are still pending.
    EXPECT_EQ(packetText(ds.Delta()), "M[0002|0001|Porca M8|7]<[0002|0001|Porca|7] "
                                      "M[0001|0001|Parafuso A|10]<[0001|0001|Parafuso|10]");
    // Restored Arruela is back between the other rows in its loaded place.
    EXPECT_EQ(column(ds, "NMPRODUTO"), "Parafuso A,Arruela,Porca M8");

    ASSERT_TRUE(ds.Locate("NMPRODUTO", "Porca M8"));
    // Undoing Porca's remaining modification restores the loaded name. With nothing left to undo,
    // the next call returns false.
    EXPECT_TRUE(ds.UndoLastChange(true));
    EXPECT_EQ(ds.FieldByName("NMPRODUTO").AsString(), "Porca");
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
    EXPECT_FALSE(ds.UndoLastChange(true));

    appendItem(ds, "0003", "Bucha");
    ds.RevertRecord(); // an inserted row reverts to nothing
    EXPECT_EQ(column(ds, "NMPRODUTO"), "Parafuso A,Arruela,Porca");
}

TEST(DataSetChangeLog, DataRoundTripKeepsRowsAndChangeLog) {
    TClientDataSet source("cdsItem");
    loadItems(source);
    changeOneOfEach(source);

    TClientDataSet copy("cdsCopia");
    const DataPacket data = source.Data();
    copy.SetData(data);
    // Loading takes the cells of a packet handed over by move; one kept by the caller stays whole.
    EXPECT_EQ(packetText(data), packetText(source.Data()));
    // Data carries the change log, so the copy's Delta matches the source's, and CancelUpdates on
    // the copy returns to the loaded rows.
    EXPECT_EQ(packetText(copy.Delta()), packetText(source.Delta()));
    EXPECT_EQ(packetText(copy.Data()), packetText(source.Data()));
    EXPECT_EQ(column(copy, "NMPRODUTO"), column(source, "NMPRODUTO"));
    copy.CancelUpdates();
    EXPECT_EQ(column(copy, "NMPRODUTO"), "Parafuso,Arruela,Porca");
}

TEST(DataSetChangeLog, SetDataRefusesAPacketThatDoesNotFitAndChangesNothing) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    editName(ds, "Porca", "Porca M8");
    const QString before = packetText(ds.Data());

    // Each packet breaks one rule: a value over the field size of 4, a non-number in a float
    // field, and a row one value short. Rows are counted from 1 in the messages.
    const std::vector<std::pair<DataPacket, QString>> bad = {
        {itemPacket({{"00001", "0001", "Prego", 1.0}}),
         "Pacote de dados recusado: valor muito longo para o campo CDFILIAL (máximo 4 caracteres) "
         "na linha 1"},
        {itemPacket({{"0001", "0001", "Prego", QString("um")}}),
         "Pacote de dados recusado: valor da linha 1 não é número para o campo QTITEM"},
        {itemPacket({{"0001", "0001", "Prego"}}),
         "Pacote de dados recusado: a linha 1 tem 3 valores, esperados 4"},
    };
    for (const auto& [packet, message] : bad) {
        try {
            ds.SetData(packet);
            ADD_FAILURE() << "accepted: " << message.toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), message);
        }
        // A refused packet leaves the dataset active, with its earlier rows and its pending
        // modification untouched.
        EXPECT_TRUE(ds.Active());
        EXPECT_EQ(packetText(ds.Data()), before);
        EXPECT_EQ(ds.FieldByName("NMPRODUTO").AsString(), "Porca M8");
    }
}

TEST(DataSetChangeLog, DeclaredFieldsAreMatchedByName) {
    TClientDataSet ds("cdsItem");
    TField& qty = ds.AddField("QTITEM", ftFloat);
    ds.AddField("NMPRODUTO", ftString, 20);
    DataPacket packet = itemPacket({{"0001", "0001", "Parafuso", 10.0}});
    ds.SetData(packet);
    EXPECT_DOUBLE_EQ(qty.AsFloat(), 10.0);
    TField* extra = ds.FindField("CDFILIAL");
    ASSERT_NE(extra, nullptr) << "a column the screen did not declare still travels back";
    EXPECT_FALSE(extra->Visible());
    // Declared fields come first in their declared order, and the undeclared columns follow in
    // packet order.
    EXPECT_EQ(packetText(ds.Data()), "U[10|Parafuso|0001|0001]");
    ds.SetData(itemPacket({{"0002", "0007", "Prego", 3.0}})); // loading again keeps the layout
    EXPECT_EQ(packetText(ds.Data()), "U[3|Prego|0002|0007]");

    // This drops QTITEM from the layout and from every row. The strict dataset declared QTITEM, so
    // the packet is refused and the dataset stays closed.
    packet.fields.removeAt(3);
    for (PacketRow& r : packet.rows)
        r.values.removeAt(3);
    TClientDataSet strict("cdsItem");
    strict.AddField("QTITEM", ftFloat);
    EXPECT_THROW(strict.SetData(packet), EDatabaseError);
    EXPECT_FALSE(strict.Active());
}

TEST(DataSetChangeLog, CreateDataSetRecreatesALoadedLayoutEmpty) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    TField* name = &ds.FieldByName("NMPRODUTO");
    ds.CreateDataSet();
    EXPECT_TRUE(ds.IsEmpty());
    // The layout stays at all four fields, and the later append is logged as a plain insert.
    EXPECT_EQ(ds.FieldCount(), 4);
    EXPECT_EQ(&ds.FieldByName("NMPRODUTO"), name) << "the same layout keeps its field objects";
    appendItem(ds, "0001", "Prego");
    EXPECT_EQ(packetText(ds.Delta()), "I[0001|0001|Prego|-]");
}

TEST(DataSetChangeLog, NothingIsLoggedWhileLogChangesIsOff) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    ds.SetLogChanges(false);
    appendItem(ds, "0003", "Bucha");
    editName(ds, "Parafuso", "Parafuso A");
    deleteItem(ds, "Arruela");
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(packetText(ds.Delta()), "");
    // The changes still apply to the rows, and the appended Bucha comes last, but nothing is
    // logged.
    EXPECT_EQ(column(ds, "NMPRODUTO"), "Parafuso A,Porca,Bucha");
}

} // namespace
