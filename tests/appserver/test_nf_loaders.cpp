/*
 * Exercises the invoice-complement module's read methods over HTTP against a seeded demo company.
 * It covers the code-list parser behind the list filters, the GetRomaneioNF listing with its
 * filters, the dataset layout each loader answers, the combined GetNFDadosGerais answer, and the
 * refusals for foreign branches and unknown launches. The Loaders fixture seeds the server, then
 * logs the demo operator in, and sends every call through one transport with the session's token.
 * Arguments are built either by hand with s and d, or by argsFor from the first signature the
 * module declares. fullInvoice picks a stored launch with no related document, so a test that
 * inserts one knows exactly what exists.
 */
#include "appserver/common/nf_access.h"
#include "appserver/modules.h"
#include "contract/layouts.h"
#include "platform/rpc/http_transport.h"
#include "platform/rpc/session.h"
#include "tests/support/server/demo_seed.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
namespace layouts = nfe::appserver::layouts;

namespace {

// Every call in this file goes to this module name, both the hand-built ones and those whose
// arguments argsFor takes from the module's declarations.
const QString kModule = QStringLiteral("Dfe99000.rdmNFComplemento");

// By reference unless told otherwise; GetCountNFOrig and GetContaPagar are also called with byRef
// false, so both ways of passing are exercised.
Arg s(const QString& v, bool byRef = true) {
    return Arg{ArgKind::String, byRef, v};
}
// A call's arguments in the first signature the module declares for the method: the given texts
// in order, then empty texts; variants (the operation type's attributes) are "N".
QList<Arg> argsFor(const QString& method, const QStringList& texts) {
    // Built once on first use and only read for its method declarations.
    static const appserver::RdmNFComplemento module;
    QList<Arg> args;
    for (const rpcserver::ArgDecl& a : module.find(method)->signatures.first()) {
        // The index follows args.size(), so a text sitting at a variant's position is used up and
        // ignored. QStringList::value gives an empty text past the end, so {branch, launch} fills
        // every later string argument with "".
        const QString text = texts.value(args.size());
        args.append(Arg{a.kind, a.byRef, a.kind == ArgKind::Variant ? Value("N") : Value(text)});
    }
    return args;
}

// An unset Filter date is invalid and goes as an empty Value, not a date, so the server sees no
// bound; a set day goes at midnight.
Arg d(const QDate& day) {
    return Arg{ArgKind::DateTime, true,
               day.isValid() ? Value(QDateTime(day, QTime(0, 0))) : Value()};
}

// The seeded demo company, logged in as its demo operator.
class Loaders : public ::testing::Test {
protected:
    // Seeding comes first; the login then uses the seeded operator DEMO and the fixture's
    // password.
    void SetUp() override {
        fixture::seedDemoCompany(server_);
        session_.login("127.0.0.1", server_.port(), QStringLiteral("DEMO"), fixture::kPassword);
    }

    // Each call takes a fresh request id and whatever token the session holds at that moment.
    Answer call(const QString& method, QList<Arg> args) {
        return transport_.call(
            {kModule, method, nextRequestId(), session_.token(), std::move(args)});
    }
    // A failure is recorded as non-fatal, naming the method, and an empty packet is returned so
    // the caller's comparisons still run and report.
    data::DataPacket packet(const QString& method, QList<Arg> args) {
        const Answer a = call(method, std::move(args));
        EXPECT_FALSE(a.failed()) << method.toStdString() << ": " << a.message.toStdString();
        return a.failed() ? data::DataPacket{} : a.result.toPacket();
    }

    // series and types default to "T", which parseCodeList reads as no list, i.e. no restriction;
    // every other field starts empty and the dates start invalid.
    struct Filter {
        QString series = "T", types = "T", taxId, fromBranch;
        QDate entryFrom, entryTo, issueFrom, issueTo;
        QString kind, noIssue, client;
    };
    // Starts from the defaults and applies only the given change, so each table entry states just
    // the filter it tests.
    static Filter with(const std::function<void(Filter&)>& set) {
        Filter f;
        set(f);
        return f;
    }
    // The twelve arguments must keep the order of GetRomaneioNF's signature; all go by reference.
    Answer list(const QString& branch, const Filter& f) {
        return call("GetRomaneioNF", {s(branch), s(f.series), s(f.types), s(f.taxId),
                                      s(f.fromBranch), d(f.entryFrom), d(f.entryTo), d(f.issueFrom),
                                      d(f.issueTo), s(f.kind), s(f.noIssue), s(f.client)});
    }

    // The first stored invoice of a branch with payables and charges and no related document of
    // its own (the tests lay theirs).
    QString fullInvoice(const QString& branch) {
        // The lowest matching launch, compared as a number and padded back to ten digits with
        // zeros, e.g. 42 becomes "0000000042".
        return QString::number(
                   server_.exec(
                       QStringLiteral("SELECT MIN(CAST(N.NRLANCTONF AS INTEGER)) FROM NOTAFISCAL N "
                                      "WHERE N.CDFILIAL = '%1' "
                                      "AND EXISTS (SELECT 1 FROM CONTAPAGAR P WHERE P.CDFILIAL = "
                                      "N.CDFILIAL AND P.NRLANCTONF = N.NRLANCTONF) "
                                      "AND EXISTS (SELECT 1 FROM ITEMENCARGO E WHERE E.CDFILIAL = "
                                      "N.CDFILIAL AND E.NRLANCTONF = N.NRLANCTONF) "
                                      "AND NOT EXISTS (SELECT 1 FROM ITEMNOTAFISC R WHERE "
                                      "R.CDFILIAL = N.CDFILIAL AND R.NRLANCTONF = N.NRLANCTONF)")
                           .arg(branch)))
            .rightJustified(10, QLatin1Char('0'));
    }

    // Declared before transport_ because members initialise in declaration order and transport_'s
    // initialiser reads server_.port().
    fixture::TestServer server_;
    ClientSession session_;
    HttpTransport transport_{"127.0.0.1", server_.port()};
};

// Finds the field by name on each call; an unknown name records a failure and yields a null
// QVariant. The row index is taken as given.
QVariant at(const data::DataPacket& p, int row, const char* field) {
    for (qsizetype i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name == QLatin1String(field))
            return p.rows[row].values[i];
    ADD_FAILURE() << "no field " << field;
    return {};
}

} // namespace

// "T" and blank text mean no list at all. Quoted items lose their quotes and a doubled quote
// inside becomes one, while unquoted items are split on commas and trimmed. Text that looks like
// SQL comes back unchanged as a single value.
TEST(CodeList, ReadsQuotedAndPlainListsAsPlainValues) {
    using appserver::nf::parseCodeList;
    EXPECT_FALSE(parseCodeList("T"));
    EXPECT_FALSE(parseCodeList("  "));
    const struct {
        const char* text;
        QStringList codes;
    } cases[] = {
        {"'001','002'", {"001", "002"}},
        {"001, 002 ,003", {"001", "002", "003"}},
        {" '1' , '2'", {"1", "2"}},
        {"'O''X'", {"O'X"}},
        {"'1'') OR (''1''=''1'", {"1') OR ('1'='1"}},
        {"1; DROP TABLE NOTAFISCAL", {"1; DROP TABLE NOTAFISCAL"}},
        {"'a,b',c", {"a,b", "c"}},
        {"'',x", {"", "x"}},
    };
    // A missing list is swapped for a marker no case expects, so it fails with something visible
    // instead of matching an empty list.
    for (const auto& c : cases)
        EXPECT_EQ(parseCodeList(c.text).value_or(QStringList{"<todas>"}), c.codes) << c.text;
}

TEST_F(Loaders, ListFiltersMatchTheSeededInvoices) {
    const QString branch = "0001";
    const Answer all = list(branch, {});
    ASSERT_FALSE(all.failed()) << all.message.toStdString();
    const data::DataPacket rows = all.result.toPacket();
    EXPECT_EQ(rows.fields, layouts::romaneioNF());
    // The unfiltered listing holds exactly the invoices received by branch 0001 (CDFILIRECE), not
    // those stored under it.
    ASSERT_EQ(rows.rows.size(),
              server_.exec("SELECT COUNT(*) FROM NOTAFISCAL WHERE CDFILIRECE = '0001'"));
    // Row 0 supplies the series, type and tax id and row 1 the dates, so the cases need rows to
    // pick from and rows left over to exclude.
    ASSERT_GE(rows.rows.size(), 3);

    // The expected rows are picked from the unfiltered list, field by field.
    const QString series = at(rows, 0, "CDSERIEENTR").toString(),
                  type = at(rows, 0, "CDTIPOOPER").toString(),
                  taxId = at(rows, 0, "NRINSJURNF").toString();
    const QDate entry = at(rows, 1, "DTENTRSAID").toDateTime().date(),
                issue = at(rows, 1, "DTEMISSAO").toDateTime().date();
    using Row = std::function<bool(int)>;
    // Each predicate decides whether row r of the unfiltered list should survive a filter; the
    // table compares that against what the server answers.
    const auto is = [&](const char* field, const QString& v) -> Row {
        // rows is captured by reference since it outlives every case; field and v are copied
        // because the lambda outlives this call.
        return [&rows, field, v](int r) { return at(rows, r, field).toString() == v; };
    };
    // Inclusive at both ends, matching the "entry day" case where from and to are the same day.
    const auto day = [&](const char* field, QDate from, QDate to) -> Row {
        return [&rows, field, from, to](int r) {
            const QDate d = at(rows, r, field).toDateTime().date();
            return d >= from && d <= to;
        };
    };
    // For filters whose text must be taken as a literal code, which no row carries.
    const auto none = [](int) { return false; };
    const struct {
        const char* name;
        Filter filter;
        Row expected;
    } cases[] = {
        {"quoted series", with([&](Filter& f) { f.series = "'" + series + "'"; }),
         is("CDSERIEENTR", series)},
        {"plain series", with([&](Filter& f) { f.series = series + ",ZZZ"; }),
         is("CDSERIEENTR", series)},
        {"operation types", with([&](Filter& f) { f.types = "'" + type + "','99'"; }),
         is("CDTIPOOPER", type)},
        {"supplier kind", with([&](Filter& f) { f.kind = "F"; }), is("IDORIGDESTNF", "F")},
        {"client kind", with([&](Filter& f) { f.kind = "C"; }), is("IDORIGDESTNF", "C")},
        {"branch kind", with([&](Filter& f) { f.kind = "L"; }), is("IDORIGDESTNF", "L")},
        {"counterpart tax id", with([&](Filter& f) { f.taxId = taxId; }), is("NRINSJURNF", taxId)},
        {"entry day", with([&](Filter& f) {
             // From and to on one day select just that day; "entry from" sets only the lower
             // bound, and the expectation closes it far in the future.
             f.entryFrom = entry;
             f.entryTo = entry;
         }),
         day("DTENTRSAID", entry, entry)},
        {"entry from", with([&](Filter& f) { f.entryFrom = entry; }),
         day("DTENTRSAID", entry, QDate(9999, 1, 1))},
        {"emission day", with([&](Filter& f) {
             f.issueFrom = issue;
             f.issueTo = issue;
         }),
         day("DTEMISSAO", issue, issue)},
        {"no emission period", with([&](Filter& f) {
             f.issueFrom = issue;
             f.issueTo = issue;
             // With noIssue set, the issue range above is ignored and every row is expected back.
             f.noIssue = "T";
         }),
         [](int) { return true; }},
        {"quote in a series", with([&](Filter& f) { f.series = "'1'') OR (''1''=''1'"; }), none},
        {"statement in a type",
         with([&](Filter& f) { f.types = "01'); DELETE FROM NOTAFISCAL; --"; }), none},
    };
    // Every case is compared as a set of launch numbers from the same branch.
    for (const auto& c : cases) {
        const Answer a = list(branch, c.filter);
        ASSERT_FALSE(a.failed()) << c.name << ": " << a.message.toStdString();
        QStringList got, want;
        // got reads the launch by position 8 while want reads NRLANCTONF by name, so this relies
        // on the romaneio layout's ninth field being the launch.
        for (const data::PacketRow& r : a.result.toPacket().rows)
            got << r.values[8].toString();
        for (int r = 0; r < rows.rows.size(); ++r)
            if (c.expected(r))
                want << at(rows, r, "NRLANCTONF").toString();
        // Both sides are sorted because the listing's row order is not part of what is checked.
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << c.name;
    }
    // Re-listing after the injection-shaped filters shows the row count unchanged.
    EXPECT_EQ(list(branch, {}).result.toPacket().rows.size(), rows.rows.size())
        << "nothing was deleted";
    // Any kind other than F, C or L is refused outright rather than matching nothing.
    EXPECT_EQ(list(branch, with([&](Filter& f) { f.kind = "X"; })).error, ErrorCode::Refused);
}

TEST_F(Loaders, EachLoaderAnswersItsDatasetsLayout) {
    const QString branch = "0001", launch = fullInvoice(branch);
    // Field 26 of the invoice is the supplier code that GetImposNFTot and GetParamForn need;
    // value() on a short row gives an empty text, which the assert catches.
    const QString supplier =
        packet("GetNotaFiscal", {s(branch), s(launch)}).rows.value(0).values.value(26).toString();
    ASSERT_FALSE(supplier.isEmpty());
    const struct {
        const char* method;
        QStringList args;
        const layouts::Layout& layout;
        // Only datasets the chosen invoice is sure to have rows in are checked for rows;
        // item-nota-fisc is false because fullInvoice picks an invoice without related documents.
        bool rows;
    } cases[] = {
        {"GetNotaFiscal", {branch, launch}, layouts::notaFiscal(), true},
        {"GetItemNotaFisc", {branch, launch, "J", "1", ""}, layouts::itemNotaFisc(), false},
        {"GetItemProduto", {branch, launch, "N", ""}, layouts::itemProduto(), true},
        {"GetItemEncargo", {branch, launch}, layouts::itemEncargo(), true},
        {"GetContaPagar", {branch, launch}, layouts::contaPagar(), true},
        {"GetDadosAdic", {branch, launch}, layouts::dadosAdic(), false},
        {"GetImposNFTot", {branch, launch, supplier}, layouts::imposNFTot(), true},
        {"GetItemProImpos", {branch, launch}, layouts::itemProImpos(), true},
        {"GetItensNFOrig", {branch, launch}, layouts::itensNFOrig(), false},
        {"GetNFRelacAF", {branch, launch}, layouts::nfRelacAF(), false},
        {"GetParamForn", {supplier}, layouts::paramForne(), false},
        {"GetImpFili", {branch}, layouts::grupoImpFili(), true},
        {"GetImpImpo", {}, layouts::impImpoXML(), true},
    };
    for (const auto& c : cases) {
        // argsFor pads each case's texts out to the method's full signature.
        const data::DataPacket p = packet(c.method, argsFor(c.method, c.args));
        EXPECT_EQ(p.fields, c.layout) << c.method;
        if (c.rows) {
            EXPECT_FALSE(p.rows.isEmpty()) << c.method;
        }
    }
    // Reloaded with just branch and launch; the trailing strings go empty and the variants go as
    // "N".
    const data::DataPacket items =
        packet("GetItemProduto", argsFor("GetItemProduto", {branch, launch}));
    EXPECT_FALSE(at(items, 0, "NMPRODUTO").toString().isEmpty());
    // Stored items come back with IDDELETE "N".
    EXPECT_EQ(at(items, 0, "IDDELETE").toString(), "N");
    EXPECT_EQ(packet("GetItemEncargo", argsFor("GetItemEncargo", {branch, launch}))
                  .rows[0]
                  .values[0]
                  .toString()
                  .isEmpty(),
              false);
    // The arguments go by value here. The count is 0 because fullInvoice chose an invoice with no
    // ITEMNOTAFISC row.
    const Answer count = call("GetCountNFOrig", {s(branch, false), s(launch, false)});
    ASSERT_FALSE(count.failed());
    EXPECT_EQ(count.result.toInteger(), 0);
}

TEST_F(Loaders, GetNFDadosGeraisLoadsAnInvoiceWhole) {
    const QString branch = "0001", launch = fullInvoice(branch);
    // A related document pointing at another stored launch brings that launch's items along.
    const QString origin = QString::number(launch.toInt() + 1).rightJustified(10, QLatin1Char('0'));
    // A single related document under sequence 001, pointing at that origin in the same branch.
    server_.exec(QStringLiteral("INSERT INTO ITEMNOTAFISC (CDFILIAL, NRLANCTONF, NRSEQUITNOTA, "
                                "CDFILIALIT, NRLANCTONFIT) "
                                "VALUES ('0001', '%1', '001', '0001', '%2')")
                     .arg(launch, origin));
    // The eleven texts fill the method's string arguments in order; the {} entries send empty
    // texts.
    const Answer a = call(
        "GetNFDadosGerais",
        argsFor("GetNFDadosGerais", {branch, launch, "J", "", "", "N", {}, {}, "F", {}, "BROWSE"}));
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    const QList<Value>& e = a.result.toArray();
    // Element 0 is the success flag and element 1 the message (see the unknown-launch case below);
    // elements 2 to 10 are the nine single loaders in the order of singles.
    ASSERT_EQ(e.size(), 11);
    EXPECT_EQ(e[0].toString(), "S");
    const char* singles[] = {"GetNotaFiscal",  "GetItemNotaFisc", "GetItemProduto",
                             "GetItemEncargo", "GetContaPagar",   "GetDadosAdic",
                             "GetImposNFTot",  "GetItemProImpos", "GetItensNFOrig"};
    for (int i = 0; i < 9; ++i) {
        const data::DataPacket single = packet(singles[i], argsFor(singles[i], {branch, launch}));
        // Each element must equal the packet the single loader answers for the same branch and
        // launch.
        EXPECT_EQ(e[i + 2].toPacket(), single) << singles[i];
    }
    EXPECT_EQ(e[2].toPacket().rows.size(), 1);
    EXPECT_EQ(e[3].toPacket().rows.size(), 1);
    // The related document is shown as "branch - launch" of the origin it points at.
    EXPECT_EQ(at(e[3].toPacket(), 0, "LANCAMENTO").toString(), "0001 - " + origin);
    // The GetItensNFOrig element carries the origin launch's stored products, i.e. the items a
    // related document brings along.
    EXPECT_EQ(
        e[10].toPacket().rows.size(),
        server_.exec(
            QStringLiteral(
                "SELECT COUNT(*) FROM ITEMPRODUTO WHERE CDFILIAL = '0001' AND NRLANCTONF = '%1'")
                .arg(origin)));
    // The inserted relation now makes the count 1, against 0 for the untouched invoice.
    EXPECT_EQ(call("GetCountNFOrig", {s(branch, false), s(launch, false)}).result.toInteger(), 1);
}

TEST_F(Loaders, ForeignBranchesAndUnknownInvoicesAreRefused) {
    // Picked while access is still in place; only the operator's branch link is removed next.
    const QString launch = fullInvoice("0002");
    // Without the OPERFILIAL link for DEMO, every call on branch 0002 must be refused.
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    const auto refused = [&](const Answer& a, const char* words) {
        EXPECT_EQ(a.error, ErrorCode::Refused) << a.message.toStdString();
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(words))) << a.message.toStdString();
    };
    refused(list("0002", {}), "não tem acesso à filial 0002");
    refused(call("GetNotaFiscal", {s("0002"), s(launch)}), "não tem acesso");
    refused(call("GetItemProImpos", {s("0002"), s(launch)}), "não tem acesso");
    refused(call("GetImpFili", {s("0002")}), "não tem acesso");
    refused(call("GetNFDadosGerais", argsFor("GetNFDadosGerais", {"0002", launch})),
            "não tem acesso");

    // A launch unknown in an accessible branch is refused, with its number in the message.
    refused(call("GetNotaFiscal", {s("0001"), s("9999999999")}),
            "Lançamento 9999999999 não encontrado");
    refused(call("GetContaPagar", {s("0001", false), s("9999999999", false)}), "não encontrado");
    // The combined loader does not fail on an unknown launch. It answers its eleven elements with
    // flag "N" and the message in element 1.
    const Answer whole =
        call("GetNFDadosGerais", argsFor("GetNFDadosGerais", {"0001", "9999999999"}));
    ASSERT_FALSE(whole.failed());
    ASSERT_EQ(whole.result.toArray().size(), 11);
    EXPECT_EQ(whole.result.toArray()[0].toString(), "N");
    EXPECT_EQ(whole.result.toArray()[1].toString(),
              "Lançamento 9999999999 não encontrado na filial 0001.");

    // A new invoice has nothing stored yet: its loaders answer empty packets in the layout.
    const data::DataPacket fresh =
        packet("GetContaPagar", {s("0001", false), s("NOVOCODIGO", false)});
    // GetContaPagar refuses the unknown numeric launch above, but for NOVOCODIGO it answers an
    // empty packet in its layout.
    EXPECT_EQ(fresh.fields, layouts::contaPagar());
    EXPECT_TRUE(fresh.rows.isEmpty());
}
