/*
 * Tests the closing of an entry invoice through the Closing fixture's desk. Its close() and
 * call("FechaNotaFiscal") send a draft, or that draft's argument list, to the server and read back
 * a Result with the launch, the stock launch and the error codes. Most tests close a draft, then
 * reload the stored header as a Modified original and close it again. Each test checks the
 * database through the fixture's count, text, number, balance and averageCost queries. The tests
 * cover stored tables, re-closing, refused rules, related documents, released warnings, retries by
 * request id, clerk locks and concurrent closings.
 */
#include "appserver/nf_complemento/closing/closing_stock.h"
#include "tests/support/server/closing_calls.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace nfe;
using namespace nfe::rpc;

using namespace nfe::fixture::closing_calls;

namespace {

// The closing's own tests run on the shared fixture under their own name.
class Closing : public ClosingServer {};

} // namespace

TEST_F(Closing, NewInvoiceStoresEveryTableMovesStockAndOpensPayables) {
    const Draft d = draft();
    const Result r = desk_->close(d);
    ASSERT_FALSE(r.failed()) << r.codes.join(",").toStdString();
    // nth(1) is the fixture's first launch number, so the first closing on the fresh database
    // takes it.
    EXPECT_EQ(r.launch, nth(1));
    EXPECT_FALSE(r.stockLaunch.isEmpty());
    const QString key = "CDFILIAL = '0001' AND NRLANCTONF = '" + r.launch + "'";

    EXPECT_EQ(text("SELECT NRNOTAFISC FROM NOTAFISCAL WHERE " + key), "777001");
    EXPECT_EQ(text("SELECT IDSTATUS FROM NOTAFISCAL WHERE " + key), "F");
    EXPECT_EQ(text("SELECT NRLANCESTQ FROM NOTAFISCAL WHERE " + key), r.stockLaunch);
    EXPECT_EQ(text("SELECT CDOPERADOR FROM NOTAFISCAL WHERE " + key), "DEMO");
    // 115,00 is the two net values of 50,00, plus IPI of 2,50 on each item, plus the whole freight
    // of 10,00.
    EXPECT_DOUBLE_EQ(number("SELECT VRNOTAFISC FROM NOTAFISCAL WHERE " + key), 115.0);
    EXPECT_EQ(count("ITEMPRODUTO", key), 2);
    // Eight tax rows are two items times four taxes. The invoice totals hold one row per tax,
    // which gives the four in IMPOSNFTOT.
    EXPECT_EQ(count("ITEMPROIMPOS", key), 8);
    // The 9,00 on the first item under tax code 01 is the same ICMS that the cost below credits
    // back.
    EXPECT_DOUBLE_EQ(number("SELECT VRIMPOSTOIT FROM ITEMPROIMPOS WHERE " + key +
                            " AND NRSEQITPROD = '0001' AND CDIMPOSTO = '01'"),
                     9.0);
    EXPECT_EQ(count("IMPOSNFTOT", key), 4);
    EXPECT_EQ(count("ITEMENCARGO", key), 1);
    EXPECT_EQ(count("CONTAPAGAR", key), 2);

    // Cost: net value 50,00 + IPI 2,50 added on top of the price and credited again + half the
    // freight 5,00 - the credited ICMS 9,00, PIS 0,50 and COFINS 0,50 = 45,00 each.
    EXPECT_DOUBLE_EQ(balance("T001"), 10);
    // Each item costs 45,00 in all, so T001's average is 45 / 10 = 4,5 and T002's is 45 / 20 =
    // 2,25.
    EXPECT_DOUBLE_EQ(balance("T002"), 20);
    EXPECT_NEAR(averageCost("T001"), 4.5, 1e-9);
    EXPECT_NEAR(averageCost("T002"), 2.25, 1e-9);
    EXPECT_EQ(count("MOVESTOQUE", key + " AND IDTIPOMOV = 'E'"), 2);

    // The invoice is split into two open titles that add up to the invoice value of 115,00.
    EXPECT_EQ(count("TITULOPAGAR", key + " AND IDSITUACAO = 'A'"), 2);
    EXPECT_DOUBLE_EQ(number("SELECT SUM(VRTITULO) FROM TITULOPAGAR WHERE " + key), 115.0);
    EXPECT_EQ(text("SELECT CDFORNECED FROM TITULOPAGAR WHERE " + key + " AND NRSEQVENPAG = '01'"),
              supplier_);

    // A second invoice takes the next number.
    Draft next = draft();
    // The number changes so the second closing is not refused as the same document, as happens in
    // the two-clerk test below.
    next.number = "777002";
    EXPECT_EQ(desk_->close(next).launch, nth(2));
}

TEST_F(Closing, ReclosingAnAlteredInvoiceReversesItsMovementsAndReplacesItsTitles) {
    Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed()) << first.codes.join(",").toStdString();
    const QString key = "CDFILIAL = '0001' AND NRLANCTONF = '" + first.launch + "'";

    // An alteration carries the stored launch, a Modified header state and the header as read back
    // from the database. The server compares that header against the stored row.
    Draft altered = d;
    altered.launch = first.launch;
    altered.headerState = data::RowState::Modified;
    altered.original = loadedHeader(d, first.launch);
    altered.items[0].quantity = 4;   // 4 x 5.00 = 20, IPI 1.00, all the freight
    altered.items[1].removed = true; // deleted on screen
    // One instalment replaces the two stored ones, so the payables are rebuilt as a single title.
    altered.instalments = 1;
    altered.storedInstalments = 2;
    const Result again = desk_->close(altered);
    ASSERT_FALSE(again.failed()) << again.codes.join(",").toStdString();
    EXPECT_EQ(again.launch, first.launch);
    // Re-closing keeps both numbers: the invoice is altered in place, not filed again.
    EXPECT_EQ(again.stockLaunch, first.stockLaunch);

    EXPECT_EQ(count("ITEMPRODUTO", key), 1);
    EXPECT_EQ(count("ITEMPROIMPOS", key), 4);
    // Both original entries are marked reversed, each gets a reversal movement, and only the new
    // entry for T001 stays live.
    EXPECT_EQ(count("MOVESTOQUE", key + " AND IDTIPOMOV = 'E' AND IDESTORNADO = 'S'"), 2);
    EXPECT_EQ(count("MOVESTOQUE", key + " AND IDTIPOMOV = 'R'"), 2);
    EXPECT_EQ(count("MOVESTOQUE", key + " AND IDTIPOMOV = 'E' AND IDESTORNADO = 'N'"), 1);
    // T001 goes 10 - 10 + 4 = 4, and T002 goes 20 - 20 = 0 because its item was removed.
    EXPECT_DOUBLE_EQ(balance("T001"), 4);
    EXPECT_DOUBLE_EQ(balance("T002"), 0);
    // 20,00 + all the freight 10,00 - ICMS 3,60, PIS 0,20 and COFINS 0,20 (IPI 1,00 cancels).
    EXPECT_NEAR(averageCost("T001"), 26.0 / 4, 1e-9);
    // Balances stay the sum of their movements.
    EXPECT_DOUBLE_EQ(number("SELECT SUM(QTMOVESTQ) FROM MOVESTOQUE WHERE CDPRODUTO = 'T001'"), 4);

    EXPECT_EQ(count("TITULOPAGAR", key), 1);
    // 31,00 is the new 20,00 net value, plus IPI of 1,00, plus the whole freight of 10,00.
    EXPECT_DOUBLE_EQ(number("SELECT VRTITULO FROM TITULOPAGAR WHERE " + key), 31.0);
}

// The stock launch is the server's: a header that names one (another invoice's, or the new-record
// mark) neither files a new invoice's movements under it nor renames a stored invoice's.
TEST_F(Closing, TheStockLaunchTheClientSendsIsNotTaken) {
    // The header packet sits in argument 1 and the stock launch in argument 16.
    const Draft d = draft();
    // The header has no stock launch: one sent there is refused by name, not taken.
    QList<Arg> args = closingArgs(d);
    data::DataPacket header = args[0].value.toPacket();
    header.fields.append(field("NRLANCESTQ", QStringLiteral("0000000001")));
    header.rows[0].values.append(QStringLiteral("0000000001"));
    args[0].value = Value(header);
    const Answer refused = desk_->call("FechaNotaFiscal", args);
    EXPECT_EQ(int(refused.error), int(ErrorCode::Refused));
    EXPECT_TRUE(refused.message.contains("campo NRLANCESTQ desconhecido"))
        << refused.message.toStdString();

    args = closingArgs(d);
    // The new-record mark in argument 16 does not become the launch. The server draws its own,
    // which is 10 characters long, like the other launch numbers.
    args[15].value = QStringLiteral("NOVOCODIGO");
    const Result first = resultOf(desk_->call("FechaNotaFiscal", args));
    ASSERT_FALSE(first.failed()) << first.codes.join(",").toStdString();
    EXPECT_EQ(first.stockLaunch.size(), 10);
    const QString key = "CDFILIAL = '0001' AND NRLANCTONF = '" + first.launch + "'";
    EXPECT_EQ(text("SELECT NRLANCESTQ FROM NOTAFISCAL WHERE " + key), first.stockLaunch);

    // An alteration naming another invoice's stock launch (argument 16) keeps its own.
    Draft altered = d;
    altered.launch = first.launch;
    altered.headerState = data::RowState::Modified;
    altered.original = loadedHeader(d, first.launch);
    altered.items[0].quantity = 4;
    // The stored instalment count matches the new count, so this alteration touches only the item
    // quantity.
    altered.storedInstalments = altered.instalments;
    args = closingArgs(altered);
    args[15].value = QStringLiteral("0000000001");
    const Result again = resultOf(desk_->call("FechaNotaFiscal", args));
    ASSERT_FALSE(again.failed()) << again.codes.join(",").toStdString();
    EXPECT_EQ(again.stockLaunch, first.stockLaunch);
    EXPECT_EQ(text("SELECT NRLANCESTQ FROM NOTAFISCAL WHERE " + key), first.stockLaunch);
    // Not one of the invoice's movements, old or new, is filed under the launch the client sent.
    EXPECT_EQ(count("MOVESTOQUE", key + " AND NRLANCESTQ <> '" + first.stockLaunch + "'"), 0);
}

// Goods received at another branch move that branch's stock but stay the invoice's: a re-closing
// finds and reverses them, and leaves alone the movements of that branch's own invoice under the
// same launch number.
TEST_F(Closing, MovementsAtTheReceivingBranchAreFoundAgainByTheInvoice) {
    using appserver::nf::closing::StockLine;
    {
        // A connection of its own calls the closing's stock functions directly, without going
        // through the desk.
        QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "stock");
        // Builds a line for invoice branch 0001 and product T001 whose goods land at the given
        // branch, valued at 2 per unit.
        const auto line = [](const char* branch, double quantity) {
            return StockLine{"0001", {branch, "T001", "", "", "", ""}, quantity, quantity * 2};
        };
        const QDate day = fixture::today();
        namespace closing = appserver::nf::closing;
        // Invoice 0001/0000000900 received at 0002; 0002's own 0000000900 received at home.
        closing::postStock(db, "0001", "0000000900", "0000000900", day, {}, {line("0002", 5)},
                           "DEMO");
        // Posts branch 0002's own invoice under the same launch number, with 3 units at home.
        closing::postStock(db, "0002", "0000000900", "0000000900", day, {}, {line("0002", 3)},
                           "DEMO");
        // The lookup by invoice branch and launch finds only the 5 units received at 0002. It
        // ignores 0002's own 3 units, though they share the launch number.
        const QList<StockLine> stored = closing::storedMovements(db, "0001", "0000000900");
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].place.branch, "0002");
        EXPECT_DOUBLE_EQ(stored[0].quantity, 5);
        // Passing the stored lines as the previous movements reverses the 5 units and posts the
        // new 4.
        closing::postStock(db, "0001", "0000000900", "0000000900", day, stored, {line("0002", 4)},
                           "DEMO");
        // Branch 0002's own invoice still has its single movement: the reversal did not touch it.
        EXPECT_EQ(closing::storedMovements(db, "0002", "0000000900").size(), 1);
    }
    // The block above has dropped every handle on the connection, so it can be removed.
    QSqlDatabase::removeDatabase("stock");
    // The stock balance at 0002 stays equal to the sum of its movements after the reversal.
    EXPECT_DOUBLE_EQ(number("SELECT SUM(QTSALDO) FROM SALDOESTOQUE WHERE CDFILIAL = '0002' AND "
                            "CDPRODUTO = 'T001'"),
                     number("SELECT SUM(QTMOVESTQ) FROM MOVESTOQUE WHERE CDFILIAL = '0002' AND "
                            "CDPRODUTO = 'T001'"));
    // The reversed 5 units net to zero, which leaves the new 4 and the untouched 3.
    EXPECT_DOUBLE_EQ(number("SELECT SUM(QTMOVESTQ) FROM MOVESTOQUE WHERE CDFILIAL = '0002' AND "
                            "CDPRODUTO = 'T001' AND NRLANCTONF = '0000000900'"),
                     4 + 3);
}

// Each rule, set up on the database or the invoice, answers its code and stores nothing.
TEST_F(Closing, EachRuleAnswersItsCodeAndStoresNothing) {
    // Each case has a name for the trace, a code the result must contain, and a setup that changes
    // the database, the draft, or both.
    struct Case {
        const char* name;
        const char* code;
        std::function<void(Closing&, Draft&)> setUp;
    };
    const QString today = fixture::today().toString(Qt::ISODate);
    const Case cases[] = {
        {"inactive product", "DFE11000_3",
         [](Closing& t, Draft&) {
             t.server_.exec("UPDATE PRODUTO SET IDPRODATIVPR = 'N' WHERE CDPRODUTO = 'T002'");
         }},
        {"inactive at the branch", "DFE11000_3",
         [](Closing& t, Draft&) {
             t.server_.exec("INSERT INTO PRODFILI (CDFILIAL, CDPRODUTO, IDPRODATIV) VALUES "
                            "('0001', 'T001', 'I')");
         }},
        {"stock product inactive", "DFE11000_5",
         [](Closing& t, Draft& d) {
             t.server_.exec("UPDATE PRODUTO SET IDPRODATIVPR = 'N' WHERE CDPRODUTO = 'T004'");
             // The second item becomes T003 and T004 is deactivated. This case expects DFE11000_5,
             // not the DFE11000_3 of a plain inactive product.
             d.items[1].product = "T003";
         }},
        {"unknown series", "DFE11000_4", [](Closing&, Draft& d) { d.series = "ZZ"; }},
        {"pending inventory", "DFE11000_6",
         [&](Closing& t, Draft&) {
             t.server_.exec("INSERT INTO INVENTARIO (CDFILIAL, NRINVENTARIO, DTINVENTARIO, "
                            "IDSITUINVENT) VALUES ('0001', '000001', '" +
                            today + "', 'A')");
         }},
        {"implantation done", "LIB00200_2",
         [&](Closing& t, Draft&) {
             // The date goes in as a bound parameter set to midnight today.
             t.bound("INSERT INTO IMPLANTESTQ (CDFILIAL, DTIMPLANT) VALUES ('0001', ?)",
                     {QDateTime(fixture::today(), QTime(0, 0))});
         }},
        {"entry before the integration period", "DFE11000_7",
         [&](Closing& t, Draft&) {
             // The integration period starts tomorrow, so today's entry falls before it.
             t.bound("UPDATE PARAMDFE SET DTINICINTEG = ? WHERE CDFILIAL = '0001'",
                     {QDateTime(fixture::today().addDays(1), QTime(0, 0))});
         }},
        {"return of processed goods without the agent's warehouse", "TERCEEMPTY",
         [](Closing& t, Draft&) {
             // Operation type 01 now counts as a third-party entry, and no AGENTETERCE row exists
             // for the supplier. The end of this test adds that row and the closing passes.
             t.server_.exec("UPDATE TIPOOPERAC SET IDENTRTERCEIRO = 'S' WHERE CDTIPOOPER = '01'");
         }},
        {"required tax missing", "SEMIMPOBRI",
         [](Closing&, Draft& d) { d.items[0].taxes.removeAll("04"); }},
        {"empty CST", "CSTEMPTINV", [](Closing&, Draft& d) { d.items[0].icmsCst = ""; }},
        {"invalid CST", "CSTINVALID", [](Closing&, Draft& d) { d.items[0].icmsCst = "099"; }},
        {"charged CST without value", "CSTVRIMP",
         [](Closing&, Draft& d) { d.items[0].icmsRate = 0; }},
        {"CFOP of another state", "1CFOPINV", [](Closing&, Draft& d) { d.cfop = "2102"; }},
        {"substitution without its CST", "CSTICMSST",
         [](Closing&, Draft& d) { d.substitution = 3.5; }},
        {"stored invoice whose stock launch the stock never received", "LIB00200_5",
         [](Closing& t, Draft& d) {
             // A stored invoice whose stock launch has no MOVESTOQUE rows. The draft names its
             // launch.
             t.server_.exec("INSERT INTO NOTAFISCAL (CDFILIAL, NRLANCTONF, CDFILIRECE, IDSTATUS, "
                            "IDENTRSAIDOP, CDTIPOOPER, NRLANCESTQ) VALUES ('0001', '8200000001', "
                            "'0001', 'F', 'E', '01', '8200000001')");
             t.server_.exec("INSERT INTO ITEMPRODUTO (CDFILIAL, NRLANCTONF, NRSEQITPROD, "
                            "CDPRODUTO, QTITEMPROD) VALUES ('0001', '8200000001', '0001', 'T001', "
                            "10)");
             d.launch = "8200000001";
         }},
        {"month's budget exceeded", "ORC1",
         [&](Closing& t, Draft&) {
             // Sets a month budget of 100 on account 210101 with a 90% alert. The invoice's 115,00
             // goes over it.
             t.server_.exec(QString("INSERT INTO ORCAMENTO (CDFILIAL, CDCLASSFINA, NRANO, NRMES, "
                                    "IDTIPOORC, VRORCADO, VRPERCALERTA) VALUES ('0001', '210101', "
                                    "%1, %2, 'C', 100, 90)")
                                .arg(fixture::today().year())
                                .arg(fixture::today().month()));
         }},
        // An account listed before the invoice's, with room to spare, must not hide it.
        {"month's budget exceeded behind another account's", "ORC1",
         [&](Closing& t, Draft&) {
             // The 100000 row, with ample room, is inserted before the invoice's own account. The
             // check must still reach the exceeded 210101 row.
             for (const char* row :
                  {"'100000', %1, %2, 'C', 1000000, 90", "'210101', %1, %2, 'C', 100, 90"})
                 t.server_.exec(
                     QString("INSERT INTO ORCAMENTO (CDFILIAL, CDCLASSFINA, NRANO, "
                             "NRMES, IDTIPOORC, VRORCADO, VRPERCALERTA) VALUES ('0001', ") +
                     QString(row).arg(fixture::today().year()).arg(fixture::today().month()) + ")");
         }},
        {"entry's budget exceeded", "ORC2",
         [&](Closing& t, Draft&) {
             // The same 100 limit, but as type D, is expected to answer ORC2 instead of ORC1.
             t.server_.exec(QString("INSERT INTO ORCAMENTO (CDFILIAL, CDCLASSFINA, NRANO, NRMES, "
                                    "IDTIPOORC, VRORCADO, VRPERCALERTA) VALUES ('0001', '210101', "
                                    "%1, %2, 'D', 100, 90)")
                                .arg(fixture::today().year())
                                .arg(fixture::today().month()));
         }},
        {"entry near its budget", "ORC4",
         [&](Closing& t, Draft&) {
             // The alert line is 90% of 120 = 108. The 115,00 entry is past it but under the
             // limit, which gives the ORC4 warning.
             t.server_.exec(QString("INSERT INTO ORCAMENTO (CDFILIAL, CDCLASSFINA, NRANO, NRMES, "
                                    "IDTIPOORC, VRORCADO, VRPERCALERTA) VALUES ('0001', '210101', "
                                    "%1, %2, 'D', 120, 90)")
                                .arg(fixture::today().year())
                                .arg(fixture::today().month()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Before every case, this undoes whatever any setup may have changed, so one case's setup
        // cannot raise another case's code.
        server_.exec("DELETE FROM ORCAMENTO");
        server_.exec("DELETE FROM INVENTARIO");
        server_.exec("DELETE FROM IMPLANTESTQ");
        server_.exec("DELETE FROM PRODFILI WHERE CDPRODUTO LIKE 'T%'");
        server_.exec("UPDATE PRODUTO SET IDPRODATIVPR = 'S' WHERE CDPRODUTO LIKE 'T%'");
        server_.exec("UPDATE PARAMDFE SET DTINICINTEG = NULL");
        server_.exec("UPDATE TIPOOPERAC SET IDENTRTERCEIRO = 'N'");
        server_.exec("DELETE FROM ITEMPRODUTO WHERE NRLANCTONF = '8200000001'");
        server_.exec("DELETE FROM NOTAFISCAL WHERE NRLANCTONF = '8200000001'");
        Draft d = draft();
        c.setUp(*this, d);
        // The counts are taken after setup, because the stored-invoice case inserts a NOTAFISCAL
        // row itself.
        const qint64 invoices = count("NOTAFISCAL"), movements = count("MOVESTOQUE"),
                     titles = count("TITULOPAGAR");
        const Result r = desk_->close(d);
        EXPECT_TRUE(r.failed()) << r.codes.join(",").toStdString();
        // The check uses contains, not equality, because a draft may break more than one rule at
        // once.
        EXPECT_TRUE(r.codes.contains(c.code)) << r.codes.join(",").toStdString();
        EXPECT_EQ(count("NOTAFISCAL"), invoices);
        EXPECT_EQ(count("MOVESTOQUE"), movements);
        EXPECT_EQ(count("TITULOPAGAR"), titles);
    }
    // The loop resets state only before each case, so the last case's changes are cleared here,
    // except TIPOOPERAC, which is set below.
    server_.exec("DELETE FROM ITEMPRODUTO WHERE NRLANCTONF = '8200000001'");
    server_.exec("DELETE FROM NOTAFISCAL WHERE NRLANCTONF = '8200000001'");
    // Nothing was numbered by the refused closings: the next one is the first number.
    server_.exec("DELETE FROM ORCAMENTO");
    server_.exec("DELETE FROM INVENTARIO");
    server_.exec("DELETE FROM IMPLANTESTQ");
    server_.exec("DELETE FROM PRODFILI WHERE CDPRODUTO LIKE 'T%'");
    server_.exec("UPDATE PRODUTO SET IDPRODATIVPR = 'S' WHERE CDPRODUTO LIKE 'T%'");
    server_.exec("UPDATE PARAMDFE SET DTINICINTEG = NULL");
    // With the supplier's warehouse as an outsourcing agent, the return of processed goods
    // closes.
    server_.exec("UPDATE TIPOOPERAC SET IDENTRTERCEIRO = 'S' WHERE CDTIPOOPER = '01'");
    server_.exec("INSERT INTO AGENTETERCE (IDTIPOAGENTE, CDAGENTE, CDFILIAL, CDALMOXARIFE) VALUES "
                 "('F', '" +
                 supplier_ + "', '0001', '000001')");
    // The first closing after all the refused ones takes the first number, so none of them used
    // one up.
    EXPECT_EQ(desk_->close(draft()).launch, nth(1));
}

// A supplier in the simplified regime highlights no ICMS, which is what the tax engine answers
// for it: the zero is not a charged CST without value.
TEST_F(Closing, ASimplifiedRegimeSupplierClosesWithoutICMS) {
    Draft d = draft();
    // Elsewhere, a zero ICMS rate is refused as CSTVRIMP, the "charged CST without value" case in
    // the rule list.
    d.items[0].icmsRate = 0;
    server_.exec("UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = 'S' WHERE CDFORNECED = '" + d.supplier +
                 "'");
    const Result r = desk_->close(d);
    EXPECT_FALSE(r.failed()) << r.codes.join(",").toStdString();
    EXPECT_FALSE(r.codes.contains("CSTVRIMP"));
}

// A return gives back no more than its origin invoices have left, whatever the screen checked;
// a transfer cites only entries of its own counterpart that no other invoice relates.
TEST_F(Closing, RelatedDocumentsAreCheckedAgain) {
    // Stores an exit invoice of type 51 from the supplier's tax id, with 5 units of T001, to be
    // the return's origin.
    server_.exec("INSERT INTO NOTAFISCAL (CDFILIAL, NRLANCTONF, CDFILIRECE, IDSTATUS, "
                 "IDENTRSAIDOP, CDTIPOOPER, IDORIGDESTNF, IDTPIJURNF, NRINSJURNF, CDSERIEENTR, "
                 "NRNOTAFISC, DTEMISSAO, DTENTRSAID, VRNOTAFISC) VALUES ('0001', '8100000001', "
                 "'0001', 'F', 'S', '51', 'F', 'J', '" +
                 taxId_ + "', '1', '000555', '2024-05-30 00:00:00', '2024-06-01 00:00:00', 50)");
    server_.exec("INSERT INTO ITEMPRODUTO (CDFILIAL, NRLANCTONF, NRSEQITPROD, CDPRODUTO, "
                 "QTITEMPROD) VALUES ('0001', '8100000001', '0001', 'T001', 5)");
    Draft d = draft();
    // A return of type 03 with 6 units against an origin that has 5 is refused with ERROOUTRO, and
    // nothing is stored.
    d.type = "03";
    d.items = {Item{"T001", 6, 5.0}};
    d.related = {{"0001", "8100000001"}};
    const qint64 invoices = count("NOTAFISCAL");
    Result r = desk_->close(d);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.codes.contains("ERROOUTRO")) << r.codes.join(",").toStdString();
    EXPECT_EQ(count("NOTAFISCAL"), invoices);
    // With 5 units the return fits what the origin has left, so the check no longer answers
    // ERROOUTRO.
    d.items = {Item{"T001", 5, 5.0}};
    r = desk_->close(d);
    EXPECT_FALSE(r.codes.contains("ERROOUTRO")) << r.codes.join(",").toStdString();

    // A transfer citing the origin exit invoice, which is no entry of type 04.
    Draft transfer = draft();
    transfer.type = "05";
    transfer.number = "777002";
    transfer.related = {{"0001", "8100000001"}};
    r = desk_->close(transfer);
    EXPECT_TRUE(r.codes.contains("ERROOUTRO")) << r.codes.join(",").toStdString();
}

// The screen sends its whole related-document list, which may predate a link stored meanwhile
// (a freight bill linked from another screen). Only the rows its change log marks change what is
// stored, so the link survives and a sequence it took is not reused.
TEST_F(Closing, AStaleRelatedListKeepsALinkStoredMeanwhileAndChangesOnlyWhatItLogs) {
    // The test first closes an invoice, then stores a link under sequence 001 directly, as another
    // screen would.
    const Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed()) << first.codes.join(",").toStdString();
    const QString key = "CDFILIAL = '0001' AND NRLANCTONF = '" + first.launch + "'";
    server_.exec("INSERT INTO ITEMNOTAFISC (CDFILIAL, NRLANCTONF, NRSEQUITNOTA, CDFILIALIT, "
                 "NRLANCTONFIT) VALUES ('0001', '" +
                 first.launch + "', '001', '0001', '9100000001')");

    Draft altered = d;
    altered.launch = first.launch;
    altered.headerState = data::RowState::Modified;
    altered.original = loadedHeader(d, first.launch);
    // Builds a related-document packet in which every row uses sequence 001 and shares one row
    // state, the same way a screen holding the stale list would send it.
    const auto related = [&](const QStringList& cited, data::RowState state) {
        QList<QList<std::pair<QString, QVariant>>> rows;
        for (const QString& c : cited)
            rows.append({{"CDFILIAL", kBranch},
                         {"NRLANCTONF", first.launch},
                         {"NRSEQUITNOTA", "001"},
                         {"CDFILIALIT", kBranch},
                         {"NRLANCTONFIT", c}});
        return table(rows, state);
    };
    // Closes the alteration with the given packet in argument 3, the related list.
    const auto closeWith = [&](const data::DataPacket& list) {
        QList<Arg> args = closingArgs(altered);
        args[2].value = list;
        return resultOf(desk_->call("FechaNotaFiscal", args));
    };
    // Reads the stored links as sequence:document pairs, ordered by sequence, through a connection
    // named for this check and removed after each read.
    const auto stored = [&] {
        QStringList rows;
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "related");
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("SELECT NRSEQUITNOTA, NRLANCTONFIT FROM ITEMNOTAFISC WHERE " + key +
                               " ORDER BY NRSEQUITNOTA"));
            while (q.next())
                rows << q.value(0).toString() + ':' + q.value(1).toString();
        }
        QSqlDatabase::removeDatabase("related");
        return rows.join(',');
    };

    // The stale list: a row it holds unchanged that is no longer stored, and a new document
    // under the sequence the link took.
    data::DataPacket stale = related({"9300000001"}, data::RowState::Unchanged);
    stale.rows += related({"9300000002"}, data::RowState::Inserted).rows;
    Result r = closeWith(stale);
    ASSERT_FALSE(r.failed()) << r.codes.join(",").toStdString();
    // The unchanged 9300000001 is not stored again. The link at 001 survives, and the inserted
    // document moves to 002 instead of reusing 001.
    EXPECT_EQ(stored(), "001:9100000001,002:9300000002");

    // A deletion logged by the screen still deletes, matched by the document it names.
    r = closeWith(related({"9100000001"}, data::RowState::Deleted));
    ASSERT_FALSE(r.failed()) << r.codes.join(",").toStdString();
    EXPECT_EQ(stored(), "002:9300000002");
    EXPECT_EQ(count("ITEMNOTAFISC", key), 1);
}

TEST_F(Closing, ConfirmedWarningsAndReleasesLetTheClosingThrough) {
    // A type D budget of 120 with a 90% alert makes the 115,00 entry a warning, ORC4.
    server_.exec(QString("INSERT INTO ORCAMENTO (CDFILIAL, CDCLASSFINA, NRANO, NRMES, IDTIPOORC, "
                         "VRORCADO, VRPERCALERTA) VALUES ('0001', '210101', %1, %2, 'D', 120, 90)")
                     .arg(fixture::today().year())
                     .arg(fixture::today().month()));
    Draft d = draft();
    EXPECT_TRUE(desk_->close(d).codes.contains("ORC4"));
    // With this release string set, the same draft closes, though ORC4 is not one of the codes it
    // lists.
    d.release = "#DFE11000_1##LIB00200_2#LIB00600_1#";
    const Result confirmed = desk_->close(d);
    EXPECT_FALSE(confirmed.failed()) << confirmed.codes.join(",").toStdString();
    EXPECT_TRUE(confirmed.codes.contains("ORC4")); // still reported, no longer blocking
}

TEST_F(Closing, NegativeStockBlocksUnlessTheBranchAllowsItAndTheClerkReleasesIt) {
    Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed());
    // The goods were consumed after the entry: taking the entry back would leave -8.
    server_.exec("UPDATE SALDOESTOQUE SET QTSALDO = 2 WHERE CDPRODUTO = 'T001'");
    Draft altered = d;
    altered.launch = first.launch;
    altered.headerState = data::RowState::Modified;
    altered.original = loadedHeader(d, first.launch);
    altered.items[0].removed = true;
    altered.instalments = 1;
    altered.storedInstalments = 2;

    Result r = desk_->close(altered);
    EXPECT_TRUE(r.failed());
    // objectOf names what the code refers to, here the product that would go negative.
    EXPECT_EQ(r.objectOf("LIB00200_3"), "T001");
    // The refused closing left the balance as it was.
    EXPECT_DOUBLE_EQ(balance("T001"), 2);

    // The release now names LIB00200_3, but the branch setting set just below still refuses the
    // closing.
    altered.release = "#DFE11000_1##LIB00200_2#LIB00200_3#";
    server_.exec("UPDATE PARAMDFE SET IDPERMESTNEG = 'N' WHERE CDFILIAL = '0001'");
    EXPECT_TRUE(desk_->close(altered).failed()); // the branch does not allow it

    server_.exec("UPDATE PARAMDFE SET IDPERMESTNEG = 'S' WHERE CDFILIAL = '0001'");
    r = desk_->close(altered);
    EXPECT_FALSE(r.failed()) << r.codes.join(",").toStdString();
    // Once the branch allows it and the clerk has released it, the balance goes to 2 - 10 = -8.
    EXPECT_DOUBLE_EQ(balance("T001"), -8);
}

TEST_F(Closing, SettledInstalmentBlocksChangingThePayables) {
    Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed());
    // Marks instalment 01 as settled and paid in full.
    server_.exec("UPDATE TITULOPAGAR SET IDSITUACAO = 'B', VRPAGO = VRTITULO WHERE "
                 "NRSEQVENPAG = '01' AND NRLANCTONF = '" +
                 first.launch + "'");
    Draft altered = d;
    altered.launch = first.launch;
    altered.headerState = data::RowState::Modified;
    altered.original = loadedHeader(d, first.launch);
    // Three instalments would rewrite the settled title, so the refusal names instalment 01.
    altered.instalments = 3;
    const Result r = desk_->close(altered);
    EXPECT_TRUE(r.failed());
    EXPECT_TRUE(r.objectOf("ERROOUTRO").contains("01"));

    // The same instalments again: the settled title stays, the open one is written anew.
    altered.instalments = 2;
    const Result same = desk_->close(altered);
    EXPECT_FALSE(same.failed()) << same.codes.join(",").toStdString();
    EXPECT_EQ(count("TITULOPAGAR", "NRLANCTONF = '" + first.launch + "' AND IDSITUACAO = 'B'"), 1);
    EXPECT_EQ(count("TITULOPAGAR", "NRLANCTONF = '" + first.launch + "'"), 2);
}

TEST_F(Closing, ALostAnswerRetriedStoresOnce) {
    const qint64 movements = count("MOVESTOQUE");
    // Both calls share one request id, so the second one is answered from the first closing.
    const QString id = nextRequestId();
    const Result first = desk_->close(draft(), id);
    const Result retry = desk_->close(draft(), id);
    EXPECT_EQ(first.launch, retry.launch);
    EXPECT_EQ(count("NOTAFISCAL", "NRNOTAFISC = '777001'"), 1);
    // There is one movement per item and T001's balance is 10, not 20: the retry stored nothing.
    EXPECT_EQ(count("MOVESTOQUE"), movements + 2);
    EXPECT_DOUBLE_EQ(balance("T001"), 10);
}

// An answer listing errors is a call that succeeded: its retry gets the same records even when
// the closing would pass by now, and only a new request runs the closing again.
TEST_F(Closing, AnAnswerWithErrorsIsAnsweredAgainForItsRequestId) {
    Draft d = draft();
    d.series = "ZZ";
    const QString id = nextRequestId();
    const Result first = desk_->close(d, id);
    ASSERT_TRUE(first.codes.contains("DFE11000_4")) << first.codes.join(",").toStdString();
    // Adding the series makes this draft pass from now on. The retry under the old id still gets
    // the first answer.
    server_.exec("INSERT INTO SERIEENTR (CDSERIEENTR, DSSERIEENTR) VALUES ('ZZ', 'Série ZZ')");
    const Result retry = desk_->close(d, id);
    EXPECT_EQ(retry.codes, first.codes);
    EXPECT_EQ(count("NOTAFISCAL", "NRNOTAFISC = '777001'"), 0);
    // A call without the old id is a new request, so the closing runs and stores the invoice.
    EXPECT_FALSE(desk_->close(d).failed());
    EXPECT_EQ(count("NOTAFISCAL", "NRNOTAFISC = '777001'"), 1);
}

TEST_F(Closing, RefusesABranchTheOperatorMayNotSeeAndAnInvoiceAnotherClerkHolds) {
    Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed());
    // A second desk acts as another clerk, and locks the stored launch through BloqueiaLancto.
    Desk other(server_.port());
    ASSERT_FALSE(other
                     .call("BloqueiaLancto", {Arg{ArgKind::String, false, kBranch},
                                              Arg{ArgKind::String, false, first.launch}})
                     .failed());
    Draft altered = d;
    altered.launch = first.launch;
    altered.headerState = data::RowState::Modified;
    altered.original = loadedHeader(d, first.launch);
    // The alteration is refused while the other clerk holds the lock.
    Answer a = desk_->call("FechaNotaFiscal", closingArgs(altered));
    EXPECT_EQ(int(a.error), int(ErrorCode::Refused));

    // Another clerk stored the invoice since this one loaded it: the stale screen is refused.
    ASSERT_FALSE(other
                     .call("LiberaLancto", {Arg{ArgKind::String, false, kBranch},
                                            Arg{ArgKind::String, false, first.launch}})
                     .failed());
    server_.exec("UPDATE NOTAFISCAL SET NRNOTAFISC = '777099' WHERE NRLANCTONF = '" + first.launch +
                 "' AND CDFILIAL = '0001'");
    a = desk_->call("FechaNotaFiscal", closingArgs(altered));
    EXPECT_EQ(int(a.error), int(ErrorCode::Refused));

    // Taking away the operator's access to branch 0001 refuses even a new draft. The earlier
    // invoice was renumbered to 777099, so 777001 must be absent.
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0001'");
    a = desk_->call("FechaNotaFiscal", closingArgs(draft()));
    EXPECT_EQ(int(a.error), int(ErrorCode::Refused));
    EXPECT_EQ(count("NOTAFISCAL", "NRNOTAFISC = '777001'"), 0);
}

TEST_F(Closing, TheSameDocumentClosedByTwoClerksAtOnceIsStoredOnce) {
    // Two desks race to close the same draft from two threads.
    Desk ana(server_.port()), bia(server_.port());
    Result a, b;
    std::thread t1([&] { a = ana.close(draft()); });
    std::thread t2([&] { b = bia.close(draft()); });
    t1.join();
    t2.join();
    // Exactly one of the two fails, and it fails as the same document already closed.
    EXPECT_NE(a.failed(), b.failed())
        << a.codes.join(",").toStdString() << " / " << b.codes.join(",").toStdString();
    EXPECT_TRUE((a.failed() ? a : b).codes.contains("DFE11000_2"));
    EXPECT_EQ(count("NOTAFISCAL", "NRNOTAFISC = '777001' AND IDSTATUS <> 'C'"), 1);
    // Only one set of movements was posted, so T001 holds 10 units.
    EXPECT_DOUBLE_EQ(balance("T001"), 10);
    // The refused one gave its number back.
    EXPECT_EQ((a.failed() ? b : a).launch, nth(1));
}

TEST_F(Closing, ConcurrentClosingsOfDistinctInvoicesTakeDistinctGaplessNumbers) {
    // On SQLite, writers queue on a single lock, so this test runs only against PostgreSQL.
    if (qEnvironmentVariableIsEmpty("NFE_TEST_PG"))
        GTEST_SKIP() << "concurrent writers need PostgreSQL (SQLite queues them on one lock)";
    constexpr int kClerks = 16;
    std::vector<std::unique_ptr<Desk>> desks;
    for (int i = 0; i < kClerks; ++i)
        desks.push_back(std::make_unique<Desk>(server_.port()));
    std::vector<Result> results(kClerks);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClerks; ++i)
        threads.emplace_back([&, i] {
            Draft d = draft();
            // Each clerk closes a different invoice number, from 800000 to 800015, so none is
            // refused as a duplicate.
            d.number = QString::number(800000 + i);
            results[i] = desks[i]->close(d);
        });
    for (auto& t : threads)
        t.join();
    QStringList numbers;
    for (const Result& r : results) {
        EXPECT_FALSE(r.failed()) << r.codes.join(",").toStdString();
        numbers << r.launch;
    }
    // Sorted, the launches must be exactly nth(1) to nth(16): no gaps and no number taken twice.
    numbers.sort();
    QStringList expected;
    for (int i = 1; i <= kClerks; ++i)
        expected << nth(i);
    EXPECT_EQ(numbers, expected);
    // Each of the 16 closings posts its 10 units of T001.
    EXPECT_DOUBLE_EQ(balance("T001"), 10.0 * kClerks);
}
