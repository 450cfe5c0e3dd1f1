// The closing's rows share their packet's field names; these are the cases where a row's own
// values and the shared names can part ways.

#include "appserver/nf_complemento/closing/closing_input.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::appserver::nf::closing;
using data::RowState;

namespace {

data::DataPacket packet(const QStringList& names, const QList<QList<QVariant>>& rows,
                        RowState state = RowState::Unchanged) {
    data::DataPacket p;
    for (const QString& n : names)
        p.fields.append({n, data::FieldKind::String, 20});
    for (const auto& values : rows)
        p.rows.append({state, values, {}});
    return p;
}

} // namespace

TEST(ClosingRows, ValuesAreReadBySharedNamesAndSetWithoutTouchingThePacket) {
    // Field names arrive in any case and padding; a short row lacks its last fields.
    const data::DataPacket p =
        packet({" cdEncargo ", "VRITEMENCA", "DSOBS"}, {{"01", 10.0, "x"}, {"02", 5.0}});
    Rows rows = rowsOf(p);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].text("CDENCARGO"), "01");
    EXPECT_TRUE(rows[0].has("DSOBS"));
    EXPECT_FALSE(rows[1].has("DSOBS"));
    EXPECT_FALSE(rows[1].has("CDFILIAL"));

    rows[0].set("VRITEMENCA", 11.0);
    rows[1].set("DSOBS", "late");    // beyond the row's values
    rows[1].set("CDFILIAL", "0001"); // not a field of the packet
    EXPECT_DOUBLE_EQ(rows[0].number("VRITEMENCA"), 11.0);
    EXPECT_EQ(rows[1].text("DSOBS"), "late");
    EXPECT_EQ(rows[1].text("CDFILIAL"), "0001");
    EXPECT_FALSE(rows[0].has("CDFILIAL"));
    EXPECT_DOUBLE_EQ(p.rows[0].values[1].toDouble(), 10.0); // the packet keeps what it carried

    QStringList seen;
    rows[1].forEach([&](const QString& name, const QVariant&) { seen << name; });
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"CDENCARGO", "CDFILIAL", "DSOBS", "VRITEMENCA"}));
}

TEST(ClosingRows, ADeltaReplacesTheRowItsOriginalKeyNames) {
    const Rows stored = rowsOf(packet({"CDENCARGO", "VRITEMENCA"}, {{"01", 10.0}, {"02", 5.0}}));
    data::DataPacket delta = packet({"CDENCARGO", "VRITEMENCA"},
                                    {{"03", 7.0}, {"02", 0.0}, {"04", 1.0}}, RowState::Modified);
    delta.rows[0].original = {"01", 10.0}; // charge 01 became 03
    delta.rows[1].state = RowState::Deleted;
    delta.rows[2].state = RowState::Inserted;
    const Rows out = applyDelta(stored, rowsOf(delta), chargeKey());
    QStringList codes;
    for (const Row& r : out) {
        codes << r.text("CDENCARGO");
        EXPECT_EQ(r.state, RowState::Unchanged);
        EXPECT_FALSE(r.hasOriginal());
    }
    EXPECT_EQ(codes, (QStringList{"03", "04"}));
}
