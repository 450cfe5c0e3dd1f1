/*
 * Tests ordering and searching in TClientDataSet: index field lists and named indexes, Locate and
 * Lookup on one or several fields, bookmarks, and filtering through OnFilterRecord. loadPayables
 * loads five rows out of order, three of them with value 20. This lets the tests check that equal
 * keys keep their load order and that an edited key moves its row to its sorted place.
 */
#include "dataset_fixture.h"
#include "platform/data/data_error.h"

#include <gtest/gtest.h>

using namespace nfe::data;
using namespace nfe::data::test;

namespace {

// Payables of two invoices, loaded out of order with a duplicate due date.
void loadPayables(TClientDataSet& ds) {
    DataPacket p;
    p.fields = {{"CDFILIAL", FieldKind::String, 4},
                {"NRSEQVENPAG", FieldKind::String, 2},
                {"DSCONTAPAG", FieldKind::String, 100},
                {"VRORIGPAG", FieldKind::Float, 0}};
    // Load order is aluguel, Frete, energia, Agua, frete extra. Frete, energia and frete extra
    // share the value 20.0.
    const QList<QList<QVariant>> rows = {{"0002", "01", "aluguel", 50.0},
                                         {"0001", "02", "Frete", 20.0},
                                         {"0001", "01", "energia", 20.0},
                                         {"0002", "02", "Agua", 10.0},
                                         {"0001", "03", "frete extra", 20.0}};
    for (const auto& r : rows)
        p.rows.append(PacketRow{RowState::Unchanged, r, {}});
    ds.SetData(p);
}

TEST(DataSetOrder, IndexKeepsDuplicatesStableAndFollowsEdits) {
    TClientDataSet ds("cdsContaPagar");
    loadPayables(ds);
    ds.SetIndexFieldNames("VRORIGPAG");
    // The three rows with value 20 keep their load order.
    EXPECT_EQ(column(ds, "DSCONTAPAG"), "Agua,Frete,energia,frete extra,aluguel");

    ds.SetIndexFieldNames("CDFILIAL;NRSEQVENPAG");
    EXPECT_EQ(column(ds, "DSCONTAPAG"), "energia,Frete,frete extra,aluguel,Agua");

    ASSERT_TRUE(ds.Locate("DSCONTAPAG", "energia"));
    ds.Edit();
    ds.FieldByName("CDFILIAL").SetAsString("0003"); // the edited key moves the row
    ds.Post();
    EXPECT_EQ(column(ds, "DSCONTAPAG"), "Frete,frete extra,aluguel,Agua,energia");
    EXPECT_EQ(ds.FieldByName("DSCONTAPAG").AsString(), "energia")
        << "the cursor follows the moved row";
    // RecNo counts in index order, so energia, now last, is row 5.
    EXPECT_EQ(ds.RecNo(), 5);

    ds.Append();
    ds.FieldByName("CDFILIAL").SetAsString("0001");
    ds.FieldByName("NRSEQVENPAG").SetAsString("00");
    ds.FieldByName("DSCONTAPAG").SetAsString("entrada");
    ds.Post();
    // NRSEQVENPAG 00 sorts entrada first within branch 0001, even though it was appended.
    EXPECT_EQ(column(ds, "DSCONTAPAG"), "entrada,Frete,frete extra,aluguel,Agua,energia");
    EXPECT_EQ(ds.RecNo(), 1);

    ds.SetIndexFieldNames("");
    // With no index the rows go back to load order, with the appended row at the end.
    EXPECT_EQ(column(ds, "DSCONTAPAG"), "aluguel,Frete,energia,Agua,frete extra,entrada");
    // An index on an unknown field is refused.
    EXPECT_THROW(ds.SetIndexFieldNames("NAOEXISTE"), EDatabaseError);
}

TEST(DataSetOrder, NamedIndexesWithDescendingAndCaseInsensitiveFields) {
    TClientDataSet ds("cdsContaPagar");
    ds.AddIndex("idxValorDesc", "VRORIGPAG;DSCONTAPAG", {}, "VRORIGPAG", "DSCONTAPAG");
    ds.AddIndex("idxNome", "DSCONTAPAG", ixCaseInsensitive);
    loadPayables(ds);
    ds.SetIndexName("idxValorDesc");
    // Values descend 50, 20, 10. Within 20 the names sort ignoring case, so energia comes before
    // Frete and frete extra.
    EXPECT_EQ(column(ds, "DSCONTAPAG"), "aluguel,energia,Frete,frete extra,Agua");
    ds.SetIndexName("idxNome");
    // Ignoring case puts Agua and aluguel before energia.
    EXPECT_EQ(column(ds, "DSCONTAPAG"), "Agua,aluguel,energia,Frete,frete extra");
    // Selecting a named index clears IndexFieldNames.
    EXPECT_TRUE(ds.IndexFieldNames().isEmpty());
    EXPECT_THROW(ds.SetIndexName("idxNenhum"), EDatabaseError);
}

TEST(DataSetOrder, LocateAndLookupOnSeveralFields) {
    TClientDataSet ds("cdsContaPagar");
    loadPayables(ds);
    // Each search runs once unordered and once on a matching index, and both runs must give the
    // same answers.
    for (const QString& index : {QString(), QString("CDFILIAL;NRSEQVENPAG")}) {
        SCOPED_TRACE(index.toStdString());
        ds.SetIndexFieldNames(index);
        EXPECT_TRUE(ds.Locate("CDFILIAL;NRSEQVENPAG", QVariantList{"0001", "03"}));
        EXPECT_EQ(ds.FieldByName("DSCONTAPAG").AsString(), "frete extra");
        EXPECT_FALSE(ds.Locate("CDFILIAL;NRSEQVENPAG", QVariantList{"0001", "04"}));
        EXPECT_EQ(ds.FieldByName("DSCONTAPAG").AsString(), "frete extra")
            << "a failed search does not move";
        EXPECT_TRUE(ds.Locate("CDFILIAL", "0002"));
        // The first match for 0002 is 01 in both orders: aluguel is loaded first and also sorts
        // first.
        EXPECT_EQ(ds.FieldByName("NRSEQVENPAG").AsString(), index.isEmpty() ? "01" : "01");
        EXPECT_TRUE(ds.Locate("DSCONTAPAG", "FRETE", loCaseInsensitive));
        EXPECT_EQ(ds.FieldByName("DSCONTAPAG").AsString(), "Frete");
        // The search keeps case, so the prefix fre matches frete extra but not Frete, while 0001
        // still has to match.
        EXPECT_TRUE(ds.Locate("CDFILIAL;DSCONTAPAG", QVariantList{"0001", "fre"}, loPartialKey));
        EXPECT_EQ(ds.FieldByName("DSCONTAPAG").AsString(), "frete extra");
        // A float field holds no row equal to a non-numeric text, so Locate returns false instead
        // of throwing.
        EXPECT_FALSE(ds.Locate("VRORIGPAG", "vinte"));
        EXPECT_EQ(
            ds.Lookup("CDFILIAL;NRSEQVENPAG", QVariantList{"0002", "02"}, "DSCONTAPAG;VRORIGPAG"),
            QVariant(QVariantList{"Agua", 10.0}));
        // With no match, Lookup returns an invalid QVariant. With two result fields, a match comes
        // back as a QVariantList.
        EXPECT_FALSE(ds.Lookup("CDFILIAL", "0009", "DSCONTAPAG").isValid());
    }
    // On a case-insensitive index the binary search takes a case-insensitive partial key too.
    ds.AddIndex("idxNome", "DSCONTAPAG", ixCaseInsensitive);
    ds.SetIndexName("idxNome");
    EXPECT_TRUE(ds.Locate("DSCONTAPAG", "FRETE E", loCaseInsensitive | loPartialKey));
    EXPECT_EQ(ds.FieldByName("DSCONTAPAG").AsString(), "frete extra");
    EXPECT_TRUE(ds.Locate("DSCONTAPAG", "Frete"));
    // An exact Frete matches. In idxNome order (Agua, aluguel, energia, Frete, frete extra) that
    // is row 4.
    EXPECT_EQ(ds.RecNo(), 4);
}

TEST(DataSetOrder, BookmarksSurviveIndexChangesAndInserts) {
    TClientDataSet ds("cdsContaPagar");
    loadPayables(ds);
    ASSERT_TRUE(ds.Locate("DSCONTAPAG", "energia"));
    // Taken in load order, then used after the index change and three inserts.
    const TBookmark energia = ds.GetBookmark();
    ds.SetIndexFieldNames("DSCONTAPAG");
    for (int i = 0; i < 3; ++i) {
        ds.Insert();
        ds.FieldByName("DSCONTAPAG").SetAsString(QString("a%1").arg(i));
        ds.Post();
    }
    ds.First();
    ASSERT_TRUE(ds.BookmarkValid(energia));
    ds.GotoBookmark(energia);
    EXPECT_EQ(ds.FieldByName("DSCONTAPAG").AsString(), "energia");

    ds.Delete();
    // Deleting the bookmarked row makes the bookmark invalid, and GotoBookmark on it throws.
    EXPECT_FALSE(ds.BookmarkValid(energia));
    EXPECT_THROW(ds.GotoBookmark(energia), EDatabaseError);
    ds.CancelUpdates();
    EXPECT_TRUE(ds.BookmarkValid(energia)) << "the undone deletion brings the record back";
    loadPayables(ds);
    EXPECT_FALSE(ds.BookmarkValid(energia)) << "new rows, old bookmarks";
}

TEST(DataSetOrder, FilteredRowsLeaveAndReturn) {
    TClientDataSet ds("cdsContaPagar");
    loadPayables(ds);
    ds.OnFilterRecord = [](TClientDataSet& d, bool& accept) {
        accept = d.FieldByName("CDFILIAL").AsString() == "0001";
    };
    ds.SetFiltered(true);
    EXPECT_EQ(column(ds, "DSCONTAPAG"), "Frete,energia,frete extra");
    ds.First();
    ds.Edit();
    ds.FieldByName("CDFILIAL").SetAsString("0002"); // no longer passes: leaves the shown rows
    ds.Post();
    EXPECT_EQ(column(ds, "DSCONTAPAG"), "energia,frete extra");
    ds.Append();
    ds.FieldByName("CDFILIAL").SetAsString("0009");
    ds.Post();
    // The appended 0009 row is posted but fails the filter, so two rows show. Without the filter
    // all six are counted.
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 6);
}

} // namespace
