/*
 * Tests the editing life cycle of TClientDataSet: the order of its Before and After events, full
 * rollback when a Before event throws, value checks on fields, lifting read-only for one dataset,
 * where inserts land, navigation flags, required fields and calculated fields. Every test starts
 * from loadItems, whose three rows read Parafuso, Arruela and Porca. The abort test compares a
 * Snapshot taken before a throwing handler is armed with one taken after the throw.
 */
#include "dataset_fixture.h"
#include "platform/data/data_error.h"
#include "platform/data/read_only_lift.h"

#include <gtest/gtest.h>

using namespace nfe::data;
using namespace nfe::data::test;

namespace {

struct SilentAbort {}; // the host's abort is no std::exception: any exception must count

TEST(DataSetEvents, RunInTheClassicOrder) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    EventLog log;
    log.attach(ds);

    ds.Append();
    // The scroll pair surrounds OnNewRecord, since appending moves the cursor to the new row.
    EXPECT_EQ(log.take(), "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll");
    ds.FieldByName("NRSEQ").SetAsString("0003");
    ds.Post();
    EXPECT_EQ(log.take(), "BeforePost AfterPost");
    ds.Edit();
    EXPECT_EQ(log.take(), "BeforeEdit AfterEdit");
    ds.Cancel();
    EXPECT_EQ(log.take(), "BeforeCancel AfterCancel");
    ds.Edit();
    ds.FieldByName("QTITEM").SetAsFloat(3);
    ds.First(); // leaving a changed record posts it
    // The post pair falls between the edit pair and the scroll pair, so the record is posted
    // before the cursor moves.
    EXPECT_EQ(log.take(), "BeforeEdit AfterEdit BeforePost AfterPost BeforeScroll AfterScroll");
    ds.Delete();
    EXPECT_EQ(log.take(), "BeforeDelete BeforeScroll AfterDelete AfterScroll");
    ds.Append();
    // Throw away the append events so that only what Next causes is checked.
    log.take();
    ds.Next(); // a new record nobody typed in is dropped, not posted
    EXPECT_EQ(log.take(), "BeforeCancel AfterCancel BeforeScroll AfterScroll");
    // Three rows: the three loaded plus the posted 0003, minus the deleted one. The dropped append
    // adds nothing.
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Close();
    EXPECT_EQ(log.take(), "BeforeClose AfterClose");
}

// Holds everything an aborted call could disturb. The defaulted == compares all five members, so
// any one difference fails the check.
struct Snapshot {
    TDataSetState state;
    int recNo;
    QString current, data;
    int changes;
    bool operator==(const Snapshot&) const = default;
};

// Reads each field of the current record through Fields(i) and renders the whole packet through
// packetText. A change to a row other than the current one is therefore caught too.
Snapshot snapshot(TClientDataSet& ds) {
    QList<QVariant> values;
    for (int i = 0; i < ds.FieldCount(); ++i)
        values << ds.Fields(i).Value();
    return {ds.State(), ds.RecNo(), rowText(values), packetText(ds.Data()), ds.ChangeCount()};
}

// setup brings the dataset to the state the case needs. arm installs the throwing handler after
// the snapshot is taken, and run makes the call that must throw.
struct AbortCase {
    const char* name;
    std::function<void(TClientDataSet&)> setup, arm, run;
};

TEST(DataSetEvents, AnAbortInABeforeEventChangesNothing) {
    auto abort = [](TClientDataSet&) { throw SilentAbort{}; };
    auto editSecond = [](TClientDataSet& ds) {
        ds.Next();
        ds.Edit();
        ds.FieldByName("NMPRODUTO").SetAsString("Arruela lisa");
    };
    auto none = [](TClientDataSet&) {};
    const std::vector<AbortCase> cases = {
        {"BeforeInsert", none, [&](auto& ds) { ds.BeforeInsert = abort; },
         [](auto& ds) { ds.Append(); }},
        {"BeforeScroll on append", none, [&](auto& ds) { ds.BeforeScroll = abort; },
         [](auto& ds) { ds.Insert(); }},
        {"OnNewRecord", none,
         [&](auto& ds) {
             // Writes a field before throwing, so the half-built new record must be discarded too.
             ds.OnNewRecord = [](TClientDataSet& d) {
                 d.FieldByName("CDFILIAL").SetAsString("0009");
                 throw SilentAbort{};
             };
         },
         [](auto& ds) { ds.Append(); }},
        {"BeforeEdit", none, [&](auto& ds) { ds.BeforeEdit = abort; }, [](auto& ds) { ds.Edit(); }},
        {"BeforePost", editSecond, [&](auto& ds) { ds.BeforePost = abort; },
         [](auto& ds) { ds.Post(); }},
        {"BeforePost on scroll", editSecond, [&](auto& ds) { ds.BeforePost = abort; },
         [](auto& ds) { ds.Last(); }},
        {"BeforeCancel", editSecond, [&](auto& ds) { ds.BeforeCancel = abort; },
         [](auto& ds) { ds.Cancel(); }},
        {"BeforeDelete", editSecond, [&](auto& ds) { ds.BeforeDelete = abort; },
         [](auto& ds) { ds.Delete(); }},
        {"BeforeScroll on delete", none, [&](auto& ds) { ds.BeforeScroll = abort; },
         [](auto& ds) { ds.Delete(); }},
        {"BeforeScroll on next", none, [&](auto& ds) { ds.BeforeScroll = abort; },
         [](auto& ds) { ds.Next(); }},
        {"BeforeScroll on locate", none, [&](auto& ds) { ds.BeforeScroll = abort; },
         [](auto& ds) { ds.Locate("NMPRODUTO", "Porca"); }},
    };
    for (const AbortCase& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds("cdsItem");
        loadItems(ds);
        ds.Edit(); // leave one logged change so the change log has something to lose
        ds.FieldByName("QTITEM").SetAsFloat(11);
        ds.Post();
        c.setup(ds);
        // The snapshot comes before arming, so installing the handler is not part of what is
        // compared.
        const Snapshot before = snapshot(ds);
        c.arm(ds);
        // SilentAbort is not a std::exception, so this also shows the dataset lets any exception
        // type pass through unchanged.
        EXPECT_THROW(c.run(ds), SilentAbort);
        // After the throw, state, position, values, packet and change count must all match the
        // snapshot.
        EXPECT_EQ(snapshot(ds), before);
    }
}

TEST(DataSetEditing, RefusesValuesThatDoNotFit) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    TField& branch = ds.FieldByName("CDFILIAL");
    // Writing outside an edit state is refused.
    EXPECT_THROW(branch.SetAsString("0002"), EDatabaseError) << "not in edit state";

    ds.Edit();
    try {
        branch.SetAsString("00001");
        FAIL() << "a too long text was accepted";
    } catch (const EDatabaseError& e) {
        // The message names the field and its limit: five characters were given where CDFILIAL
        // allows four.
        EXPECT_EQ(e.Message(), "Valor muito longo para o campo CDFILIAL (máximo 4 caracteres)");
    }
    // The refused write leaves the old value in place.
    EXPECT_EQ(branch.AsString(), "0001");
    // A float field refuses text that is not a number.
    EXPECT_THROW(ds.FieldByName("QTITEM").SetAsString("dez"), EDatabaseError);

    branch.SetReadOnly(true);
    EXPECT_THROW(branch.SetAsString("0003"), EDatabaseError);
    {
        // The program's own write passes a lift of this dataset only, and the flag stays set.
        TClientDataSet other("cdsOther");
        // A lift held for another dataset does not unlock this one.
        const ReadOnlyLift elsewhere(other);
        EXPECT_THROW(branch.SetAsString("0003"), EDatabaseError);
        const ReadOnlyLift lift(ds);
        branch.SetAsString("0004");
        EXPECT_EQ(branch.AsString(), "0004");
        EXPECT_TRUE(branch.ReadOnly());
        branch.SetAsString("0001");
    }
    EXPECT_THROW(branch.SetAsString("0003"), EDatabaseError) << "the lift ended with its scope";
    branch.SetReadOnly(false);

    int changes = 0;
    branch.OnChange = [&](TField&) { ++changes; };
    // OnValidate runs before the value is stored. When it throws, the field keeps 0001 and
    // OnChange never fires.
    branch.OnValidate = [](TField& f) {
        if (f.AsString() == "9999")
            throw EDatabaseError("Filial inválida");
    };
    EXPECT_THROW(branch.SetAsString("9999"), EDatabaseError);
    EXPECT_EQ(branch.AsString(), "0001");
    EXPECT_EQ(changes, 0);
    branch.SetAsString("0003");
    EXPECT_EQ(changes, 1);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("CDFILIAL").AsString(), "0003");
}

TEST(DataSetEditing, InsertGoesBeforeTheCurrentRecordAndCancelReturns) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    ds.Next();
    ds.Insert();
    // Insert places the new row at the current position, so inserting from row 2 makes the new row
    // row 2.
    EXPECT_EQ(ds.RecNo(), 2);
    ds.Cancel();
    // Cancelling the insert goes back to the row that was current before it, Arruela.
    EXPECT_EQ(ds.FieldByName("NMPRODUTO").AsString(), "Arruela");

    ds.Insert();
    ds.FieldByName("NMPRODUTO").SetAsString("Bucha");
    ds.Post();
    EXPECT_EQ(column(ds, "NMPRODUTO"), "Parafuso,Bucha,Arruela,Porca");
    EXPECT_EQ(ds.FieldByName("NMPRODUTO").AsString(), "Bucha");
    // Many inserts at one place exhaust the spacing between two neighbours and renumber.
    for (int i = 0; i < 40; ++i) {
        // Each insert lands before the previous one. After 40 posts NRSEQ 39 is row 2 and NRSEQ 0
        // is row 41, just above Bucha.
        ds.Insert();
        ds.FieldByName("NRSEQ").SetAsString(QString::number(i));
        ds.Post();
    }
    ds.SetRecNo(41);
    EXPECT_EQ(ds.FieldByName("NRSEQ").AsString(), "0");
    ds.Next();
    EXPECT_EQ(ds.FieldByName("NMPRODUTO").AsString(), "Bucha");
}

TEST(DataSetEditing, NavigationFlagsAndRequiredFields) {
    TClientDataSet ds("cdsItem");
    loadItems(ds);
    EXPECT_TRUE(ds.Bof());
    QStringList seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen << ds.FieldByName("NMPRODUTO").AsString();
    EXPECT_EQ(seen.join(','), "Parafuso,Arruela,Porca");
    EXPECT_EQ(ds.RecNo(), 3);
    // From row 3 only two steps back are possible, and MoveBy returns the distance actually moved.
    EXPECT_EQ(ds.MoveBy(-5), -2);
    EXPECT_TRUE(ds.Bof());

    ds.FieldByName("NRSEQ").SetRequired(true);
    ds.Append();
    ds.FieldByName("NMPRODUTO").SetAsString("Sem sequência");
    // A required field left empty makes Post throw, and the record stays in dsInsert.
    EXPECT_THROW(ds.Post(), EDatabaseError);
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();

    ds.EmptyDataSet();
    EXPECT_TRUE(ds.IsEmpty() && ds.Eof() && ds.Bof());
    // EmptyDataSet leaves no logged changes behind.
    EXPECT_EQ(ds.ChangeCount(), 0);
    // Delete on an empty dataset throws.
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    ds.Edit(); // editing an empty dataset starts a new record
    EXPECT_EQ(ds.State(), dsInsert);
}

TEST(DataSetEditing, CalculatedFieldsFollowTheRecordAndNeverTravel) {
    TClientDataSet ds("cdsItem");
    // Added before loadItems. It is not one of the packet's four fields checked below.
    TField& label = ds.AddCalcField("ROTULO", ftString, 40);
    loadItems(ds);
    int calls = 0;
    ds.OnCalcFields = [&](TClientDataSet& d) {
        ++calls;
        label.SetAsString(d.FieldByName("NRSEQ").AsString() + " " +
                          d.FieldByName("NMPRODUTO").AsString());
    };
    ds.First();
    EXPECT_EQ(label.AsString(), "0001 Parafuso");
    // DisplayTextAt works out the label for row 3, Porca, while the current record stays on
    // Parafuso.
    EXPECT_EQ(ds.DisplayTextAt(3, label), "0001 Porca");
    EXPECT_EQ(label.AsString(), "0001 Parafuso") << "reading another row must not move the cursor";
    ds.Edit();
    ds.FieldByName("NMPRODUTO").SetAsString("Prego");
    // Changing NMPRODUTO recalculates the label at once, before Post.
    EXPECT_EQ(label.AsString(), "0001 Prego");
    ds.Post();
    // Calculated fields are kept out of the data packet.
    EXPECT_FALSE(ds.Data().fields.contains(FieldDesc{"ROTULO", FieldKind::String, 40}));
    EXPECT_EQ(ds.Data().fields.size(), 4);
    EXPECT_THROW(label.SetAsString("x"), EDatabaseError)
        << "only OnCalcFields writes a calculated field";
    EXPECT_GT(calls, 0);
}

} // namespace
