// The entry screen's lookups against the demo database: the operation types it offers and the
// attribute vector of the type in force.

#include "platform/host/dbctrls/db_edits.h"
#include "tests/entry/screen_fixture.h"

namespace entry::test {
namespace {

// LookupsTest adds nothing to EntryScreenTest; it only gathers these tests under their own name.
class LookupsTest : public EntryScreenTest {};

// currentOperType is set straight on the screen, so TipoOper's answer hangs only on that field and
// the index. An unknown type ("99") and an index past the vector (19 for "01") both answer an
// empty string rather than failing.
TEST_F(LookupsTest, AttributeVectorFollowsTheTypeInForce) {
    auto& screen = makeScreen();
    // Each case pairs a type code and a position in its vector with the one-character value
    // expected there, or with an empty string.
    struct Case {
        const char* type;
        int index;
        const char* expected;
    } cases[] = {
        {"03", 0, "S"},  // a return
        {"03", 16, "C"}, // of a client
        {"01", 0, "N"},  {"01", 5, "S"}, {"11", 18, "S"},
        {"09", 7, "S"},  {"99", 0, ""}, // unknown type
        {"01", 19, ""},                 // past the vector
    };
    // The type is overwritten before every read, so no case depends on the one before it.
    for (const Case& c : cases) {
        screen.currentOperType = QString::fromLatin1(c.type);
        // Streaming the type and index names the failing case in the report.
        EXPECT_EQ(screen.TipoOper(c.index), QString::fromLatin1(c.expected))
            << c.type << " [" << c.index << "]";
    }
}

// OpenTipoOperac answers the counterpart letter of an entry type and leaves that type in force
// ("11" gives "F", "03" gives "C"). An exit type such as "51" gives nullopt.
TEST_F(LookupsTest, OperationTypeQueryOffersTheEntryTypesInUseAndNamesTheCounterpart) {
    auto& screen = makeScreen();
    EXPECT_EQ(screen.OpenTipoOperac(QStringLiteral("11")), std::optional<QString>("F"));
    EXPECT_EQ(screen.currentOperType, QStringLiteral("11"));
    EXPECT_EQ(screen.OpenTipoOperac(QStringLiteral("03")), std::optional<QString>("C"));
    EXPECT_EQ(screen.OpenTipoOperac(QStringLiteral("51")), std::nullopt); // an exit type
    // Reopening with an empty parameter list runs the query over every entry type, so the whole
    // list can be read below.
    screen.ReopenTipoOperac({});
    QStringList codes;
    auto& q = screen.lookups.qryTipoOperac;
    // Rows are collected in the order the query returns them, so the expected list checks their
    // order as well as their set.
    for (q.First(); !q.Eof(); q.Next())
        codes << q.FieldByName(QStringLiteral("CDTIPOOPER")).AsString();
    // Every entry type of the demo company, the purchase a new invoice starts with first; no
    // exit type (51 and 55).
    EXPECT_EQ(codes,
              QStringList({"01", "03", "05", "07", "08", "09", "10", "11", "12", "13", "14"}));
}

// Reopen takes a query and name/value pairs for its parameters. With no pair given, the branch
// query returns more than one row.
TEST_F(LookupsTest, ReferenceLookupsFindTheDemoRows) {
    auto& screen = makeScreen();
    auto& l = screen.lookups;
    TEntryLookups::Reopen(l.qryFiliRece, {{"P_CDFILIAL", "0001"}});
    // ASSERT rather than EXPECT, because the next line reads a field of that single row.
    ASSERT_EQ(l.qryFiliRece.RecordCount(), 1);
    EXPECT_EQ(l.qryFiliRece.FieldByName("CDEMPRESA").AsString(), "01");
    TEntryLookups::Reopen(l.qryFiliRece, {});
    EXPECT_GT(l.qryFiliRece.RecordCount(), 1);
    TEntryLookups::Reopen(l.qryEmpresa, {{"P_EMPRESA", "01"}});
    EXPECT_EQ(l.qryEmpresa.RecordCount(), 1);
    // P_TODOS = "T" lists every carrier. The first carrier's document number then narrows the same
    // query to exactly one row, and that row must carry a city name.
    TEntryLookups::Reopen(l.qryPesqTransp, {{"P_TODOS", "T"}});
    ASSERT_FALSE(l.qryPesqTransp.IsEmpty());
    const QString carrier = l.qryPesqTransp.FieldByName("NRINSJURTRAN").AsString();
    TEntryLookups::Reopen(l.qryPesqTransp, {{"P_NRINSJURTRAN", carrier}});
    EXPECT_EQ(l.qryPesqTransp.RecordCount(), 1);
    EXPECT_FALSE(l.qryPesqTransp.FieldByName("NMMUNICIPIO").AsString().isEmpty());
    // Neither the supplier query nor the issuing-branch query is given a parameter; each must
    // still find demo rows.
    for (auto* q : {&l.qryFornecedor, &l.qryFiliEmit}) {
        TEntryLookups::Reopen(*q, {});
        EXPECT_FALSE(q->IsEmpty());
    }
    TEntryLookups::Reopen(l.qryCliente, {{"P_TODOS", "T"}, {"P_TCDCLIENTE", "T"}});
    EXPECT_FALSE(l.qryCliente.IsEmpty());
    // qryFiliRece was last reopened with no filter, so the row it stands on supplies the state
    // registration searched for here.
    TEntryLookups::Reopen(l.qryInscrEstad,
                          {{"P_CDEMPRESA", "01"},
                           {"P_CDINSCESTA", l.qryFiliRece.FieldByName("CDINSCESTA").AsString()}});
    EXPECT_FALSE(l.qryInscrEstad.IsEmpty());
}

} // namespace
} // namespace entry::test
