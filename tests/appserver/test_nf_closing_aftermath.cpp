// What follows a closing on the server: the AF deliveries an invoice's relations count (and give
// back when it is deleted), the total write-off of its AF items, its cost apportionment, the
// branch's export file and the service occurrence of a return.

#include "tests/support/server/closing_calls.h"
#include "tests/support/server/nf_calls.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;

namespace {

// Checks, through RPC calls against a test server, what closing a purchase invoice leaves behind.
// Each relation to an AF delivery raises that delivery's delivered quantity, and deleting the
// invoice gives it back. GeraBaixaTotal writes off the rest of the related deliveries, GetRateioNF
// returns a stored invoice's cost-centre shares, GeraArqExp rebuilds a branch's day file, and
// GetOcorrAtend opens one occurrence per return. The Aftermath fixture seeds one AF, and af()
// reads it back as a compact string, so each step can be asserted against the state the previous
// call left.
const QString kAf = "AF90000001";

// An open AF of the test's supplier at branch 0001: 20 units of T001 in two deliveries of 10
// (today and a week on) and 5 units of T002 in one.
class Aftermath : public ClosingServer {
public:
    void SetUp() override {
        ClosingServer::SetUp();
        // Any existing brand will do, but the AF items, the deliveries and every relation() must
        // carry the same one, or the relations would not match the AF rows.
        brand_ = text("SELECT MIN(CDMARCA) FROM MARCA");
        const QDateTime today(fixture::today(), QTime(0, 0));
        // The AF starts in situation 'A'. af() reports IDSITUAF as its first word, so the tests
        // see it turn to 'B' once every delivery is covered, and back again when an invoice
        // leaves.
        bound("INSERT INTO AUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, DTAUTOFORN, CDFORNECED, "
              "CDEMPRESA, CDTIPOOPER, VRTOTALAF, IDSITUAF) VALUES ('0001', '0001', ?, ?, ?, '01', "
              "'01', 112.5, 'A')",
              {kAf, today, supplier_});
        // One AF item per product at 2.5 a unit, so VRITEMTOTA is 50 for T001 and 12.5 for T002.
        for (const auto& [product, quantity] : {std::pair{"T001", 20.0}, std::pair{"T002", 5.0}})
            bound("INSERT INTO ITEMAUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, "
                  "CDMARCA, QTITEMAF, VRPREUNIAF, VRITEMTOTA) VALUES ('0001', '0001', ?, ?, ?, ?, "
                  "2.5, ?)",
                  {kAf, product, brand_, quantity, quantity * 2.5});
        // af() reads these deliveries back ordered by product and date: T001 today, T001 in a
        // week, then T002 today.
        for (const auto& [product, day, quantity] :
             {std::tuple{"T001", today, 10.0}, std::tuple{"T001", today.addDays(7), 10.0},
              std::tuple{"T002", today, 5.0}})
            bound("INSERT INTO PROGENTAF (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, CDMARCA, "
                  "DTPROGENTAF, QTPROGENTAF) VALUES ('0001', '0001', ?, ?, ?, ?, ?)",
                  {kAf, product, brand_, day, quantity});
    }

    // Week 0 names today's delivery and week 1 the one seven days on. A date with no delivery is
    // refused on closing, as the third test shows.
    AfRelation relation(const char* product, int week, double quantity) const {
        return {kAf, product, brand_, fixture::today().addDays(7 * week), quantity, 2.5};
    }
    // A purchase of T001 and T002 that received the given deliveries.
    Draft fromAf(QList<AfRelation> relations, double t001 = 10, const QString& number = "777001") {
        // The item quantities must hold the related quantities: relating 12 of T001 against an
        // item of 10 units is refused.
        Draft d = draft();
        d.number = number;
        d.items = {{"T001", t001, 2.5}, {"T002", 5, 2.5}};
        d.afRelations = std::move(relations);
        return d;
    }
    // The AF as "situation: delivered/written off per delivery", by product and date.
    QString af() {
        // For example, after relating 10 of T001 today and 5 of T002, this returns "A 10/0 0/0
        // 5/0".
        QStringList out{text("SELECT IDSITUAF FROM AUTOFORNE WHERE CDFILDEST = '0001' AND "
                             "NRAUTOFORN = '" +
                             kAf + "'")};
        {
            QSqlDatabase db = db::openConnection(db::DatabaseUrl::parse(server_.url()), "af");
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("SELECT QTENTREGUE, QTBAIXADA FROM PROGENTAF WHERE CDFILDEST = "
                               "'0001' AND NRAUTOFORN = '" +
                               kAf + "' ORDER BY CDPRODUTO, DTPROGENTAF"));
            while (q.next())
                out << QString::number(q.value(0).toDouble()) + "/" +
                           QString::number(q.value(1).toDouble());
        }
        QSqlDatabase::removeDatabase("af");
        return out.join(" ");
    }
    QString closed(const Draft& d) {
        // Returns the launch number the server stored the invoice under; removed(), writeOff() and
        // altered() take that number.
        const Result r = desk_->close(d);
        EXPECT_FALSE(r.failed()) << r.codes.join(",").toStdString() << " "
                                 << r.objectOf("ERROOUTRO").toStdString();
        return r.launch;
    }
    // The deletion's result codes; empty when the invoice was deleted.
    QStringList removed(const QString& launch) {
        const Answer a = desk_->call("DeletaNotaFiscal", deletionArgs(launch));
        EXPECT_FALSE(a.failed()) << a.message.toStdString();
        QStringList codes;
        if (!a.failed())
            for (const data::PacketRow& r : a.result.toPacket().rows)
                codes << r.values[0].toString();
        return codes;
    }
    // The arguments are two nulls, the write-off flag, the branch and the launch. The answer's
    // integer is the number of deliveries written off: 2 for the rest of both T001 deliveries, 0
    // without the flag.
    Answer writeOff(const QString& launch, bool total, const QString& id = nextRequestId()) {
        return desk_->call(
            "GeraBaixaTotal",
            fixture::nfArgs("GeraBaixaTotal", {Value(), Value(), total, kBranch, launch}), id);
    }

    QString brand_;
};

TEST_F(Aftermath, DeliveriesFollowTheInvoiceAndLeaveWithIt) {
    const QString before = af();
    // Nothing has yet been delivered or written off on any of the three deliveries.
    EXPECT_EQ(before, "A 0/0 0/0 0/0");

    const Draft full = fromAf({relation("T001", 0, 10), relation("T002", 0, 5)});
    const QString first = closed(full);
    EXPECT_EQ(af(), "A 10/0 0/0 5/0");
    // There is one NFRELACAF row per relation of the invoice.
    EXPECT_EQ(count("NFRELACAF", "NRLANCTONF = '" + first + "'"), 2);

    // Closing it again with fewer units moves the count; another invoice brings the rest.
    Draft less = altered(fromAf({relation("T001", 0, 6), relation("T002", 0, 5)}, 6), full, first);
    closed(less);
    EXPECT_EQ(af(), "A 6/0 0/0 5/0");
    // 4 more of today's T001 brings it to 10, and the week-on delivery gets 10. Every delivery is
    // now covered, so the situation turns from A to B.
    const QString second =
        closed(fromAf({relation("T001", 0, 4), relation("T001", 1, 10)}, 14, "777002"));
    EXPECT_EQ(af(), "B 10/0 10/0 5/0");

    // Deleting gives back only the deleted invoice's counts: 10-6=4 stays on today's T001, T002
    // returns to 0, and the AF reopens as A.
    EXPECT_TRUE(removed(first).isEmpty());
    EXPECT_EQ(af(), "A 4/0 10/0 0/0");
    EXPECT_TRUE(removed(second).isEmpty());
    EXPECT_EQ(af(), before);
}

TEST_F(Aftermath, TotalWriteOffSettlesTheAfUntilTheInvoiceLeaves) {
    const Draft six = fromAf({relation("T001", 0, 6)}, 6);
    const QString launch = closed(six);
    EXPECT_EQ(af(), "A 6/0 0/0 0/0");

    // Without the flag nothing is written off; with it the rest of every delivery of the AF
    // items the invoice relates (T001 only), the same however often it is asked.
    const Answer none = writeOff(launch, false);
    ASSERT_FALSE(none.failed()) << none.message.toStdString();
    EXPECT_EQ(none.result.toInteger(), 0);
    EXPECT_EQ(af(), "A 6/0 0/0 0/0");
    // Asking twice gives the same outcome. Today's T001 has 10-6=4 left and next week's has all
    // 10, so two deliveries are written off.
    for (int i = 0; i < 2; ++i) {
        const Answer a = writeOff(launch, true);
        ASSERT_FALSE(a.failed()) << a.message.toStdString();
        EXPECT_EQ(a.result.toInteger(), 2);
        EXPECT_EQ(af(), "A 6/4 0/10 0/0"); // T002 is still open
    }

    // Closing it again keeps the clerk's write-off over the new quantity.
    closed(altered(fromAf({relation("T001", 0, 8)}, 8), six, launch));
    // Delivering 8 of today's 10 cuts that write-off to the remaining 2, and next week's 10 stays
    // written off.
    EXPECT_EQ(af(), "A 8/2 0/10 0/0");
    // Deleting the invoice clears both its delivered counts and its write-offs, down to no BAIXAAF
    // rows at all.
    EXPECT_TRUE(removed(launch).isEmpty());
    EXPECT_EQ(af(), "A 0/0 0/0 0/0");
    EXPECT_EQ(count("BAIXAAF"), 0);

    // A written-off AF whose every item is covered is settled.
    const QString all = closed(fromAf({relation("T001", 0, 10), relation("T002", 0, 5)}));
    // Only next week's T001 delivery has a rest, so one delivery is written off. T002's 5 were
    // delivered, so every item is covered and the AF becomes B.
    ASSERT_EQ(writeOff(all, true).result.toInteger(), 1);
    EXPECT_EQ(af(), "B 10/0 0/10 5/0");

    // A new invoice has nothing to write off; another branch is not the operator's.
    EXPECT_EQ(writeOff("NOVOCODIGO", true).error, ErrorCode::Refused);
    // Once operator DEMO loses branch 0002, the same call made at 0002 is refused.
    server_.exec("DELETE FROM OPERFILIAL WHERE CDOPERADOR = 'DEMO' AND CDFILIAL = '0002'");
    const Answer foreign = desk_->call(
        "GeraBaixaTotal", fixture::nfArgs("GeraBaixaTotal", {Value(), Value(), true, "0002", all}));
    EXPECT_EQ(foreign.error, ErrorCode::Refused);
}

TEST_F(Aftermath, RelationsTheAfDoesNotBackAreRefusedAndNothingIsCounted) {
    // The same AF number, programmed for branch 0002 (launched at 0001).
    const QDateTime today(fixture::today(), QTime(0, 0));
    // This AF has the same NRAUTOFORN and launching branch as the fixture's AF but is destined to
    // 0002. A relation naming destination 0002 therefore finds an AF for a branch other than the
    // invoice's.
    bound("INSERT INTO AUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, DTAUTOFORN, CDFORNECED, "
          "CDEMPRESA, VRTOTALAF) VALUES ('0002', '0001', ?, ?, ?, '01', 25)",
          {kAf, today, supplier_});
    bound("INSERT INTO ITEMAUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, CDMARCA, "
          "QTITEMAF, VRPREUNIAF, VRITEMTOTA) VALUES ('0002', '0001', ?, 'T001', ?, 10, 2.5, 25)",
          {kAf, brand_});
    bound("INSERT INTO PROGENTAF (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, CDMARCA, "
          "DTPROGENTAF, QTPROGENTAF) VALUES ('0002', '0001', ?, 'T001', ?, ?, 10)",
          {kAf, brand_, today});
    const struct {
        const char* name;
        std::function<void(Draft&)> change;
        const char* words;
    } cases[] = {
        {"no such delivery",
         [&](Draft& d) { d.afRelations[0].delivery = d.afRelations[0].delivery.addDays(1); },
         "não programa entrega do produto T001"},
        {"unknown AF", [](Draft& d) { d.afRelations[0].af = "AF99999999"; }, "não existe"},
        {"another branch's AF", [](Draft& d) { d.afRelations[0].destination = "0002"; },
         "é destinada à filial 0002, não à filial 0001"},
        {"product not on the invoice",
         [](Draft& d) {
             // Dropping T002 from the items makes the relation name a product the invoice lacks.
             d.items.removeLast();
             d.afRelations[0].product = "T002";
             d.afRelations[0].quantity = 5;
         },
         "O produto T002 relacionado à AF"},
        {"more than the items hold", [](Draft& d) { d.afRelations[0].quantity = 12; },
         "(12,000) excede a dos itens da nota fiscal (10,000)"},
        {"negative quantity", [](Draft& d) { d.afRelations[0].quantity = -1; }, "é inválida"},
    };
    // Each case starts from a valid draft relating today's 10 of T001 and changes one thing; the
    // refusal's ERROOUTRO text must contain the case's words.
    for (const auto& c : cases) {
        Draft d = fromAf({relation("T001", 0, 10)});
        c.change(d);
        const Result r = desk_->close(d);
        EXPECT_TRUE(r.failed()) << c.name;
        EXPECT_TRUE(r.objectOf("ERROOUTRO").contains(QString::fromUtf8(c.words)))
            << c.name << ": " << r.objectOf("ERROOUTRO").toStdString();
    }
    // The AF's own facts: cancelled, another supplier's, another branch's.
    const struct {
        const char* name;
        const char* sql;
        const char* words;
    } afCases[] = {
        {"cancelled", "UPDATE AUTOFORNE SET IDSITUAF = 'C' WHERE CDFILDEST = '0001'",
         "está cancelada"},
        {"another supplier's",
         "UPDATE AUTOFORNE SET IDSITUAF = 'A', CDFORNECED = (SELECT MAX(CDFORNECED) FROM "
         "FORNECEDOR) WHERE CDFILDEST = '0001'",
         "que não é o da nota fiscal"},
    };
    for (const auto& c : afCases) {
        // These updates stay in force. The second also sets IDSITUAF back to 'A', so only the
        // supplier is at fault in that case.
        server_.exec(c.sql);
        const Result r = desk_->close(fromAf({relation("T001", 0, 10)}));
        EXPECT_TRUE(r.failed()) << c.name;
        EXPECT_TRUE(r.objectOf("ERROOUTRO").contains(QString::fromUtf8(c.words)))
            << c.name << ": " << r.objectOf("ERROOUTRO").toStdString();
    }
    // No refused closing stored the invoice or counted a delivery. The situation word is skipped
    // because the cases changed it.
    EXPECT_EQ(count("NOTAFISCAL", "NRNOTAFISC = '777001'"), 0);
    EXPECT_EQ(af().section(' ', 1), "0/0 0/0 0/0");

    // An AF cancelled after it delivered does not lock the invoice: it closes again as it was.
    server_.exec("UPDATE AUTOFORNE SET CDFORNECED = '" + supplier_ + "' WHERE CDFILDEST = '0001'");
    const Draft d = fromAf({relation("T001", 0, 10)});
    const QString launch = closed(d);
    // The AF is cancelled after the closing; re-closing the unchanged invoice still succeeds, and
    // the counts and the 'C' situation stay.
    server_.exec("UPDATE AUTOFORNE SET IDSITUAF = 'C' WHERE CDFILDEST = '0001'");
    closed(altered(d, d, launch));
    EXPECT_EQ(af(), "C 10/0 0/0 0/0");
}

TEST_F(Aftermath, ApportionmentIsTheStoredInvoicesOwn) {
    // Relies on apportionments already stored at branch 0003 and takes the lowest launch number
    // among them.
    const QString apportioned =
        text("SELECT MIN(NRLANCTONF) FROM RATEIONF WHERE CDFILIAL = '0003'");
    ASSERT_FALSE(apportioned.isEmpty());
    const auto rateio = [&](const QString& branch, const QString& launch) {
        return desk_->call("GetRateioNF", fixture::nfArgs("GetRateioNF", {branch, launch}));
    };
    const Answer a = rateio("0003", apportioned);
    EXPECT_EQ(fixture::packetColumn(a, "CDCENTCUSTO"), (QStringList{"000101", "000102"}));
    const QStringList shares = fixture::packetColumn(a, "VRRATEIO");
    // The shares must add up to the invoice's VRNOTAFISC within half a cent.
    EXPECT_NEAR(shares.value(0).toDouble() + shares.value(1).toDouble(),
                number("SELECT VRNOTAFISC FROM NOTAFISCAL WHERE CDFILIAL = '0003' AND "
                       "NRLANCTONF = '" +
                       apportioned + "'"),
                0.005);
    // A new launch answers with an empty packet rather than a refusal, while an unknown stored
    // number is refused.
    EXPECT_TRUE(fixture::packetColumn(rateio("0001", "NOVOCODIGO"), "NRSEQRATEIO").isEmpty());
    EXPECT_EQ(rateio("0001", "9999999999").error, ErrorCode::Refused);
}

TEST_F(Aftermath, ExportFileListsTheDaysLiveEntries) {
    const QDate day = fixture::today();
    const auto generate = [&] {
        return desk_->call("GeraArqExp",
                           fixture::nfArgs("GeraArqExp", {kBranch, QDateTime(day, QTime(0, 0))}));
    };
    // Only a branch whose fiscal parameters ask for it.
    EXPECT_EQ(generate().error, ErrorCode::Refused);
    // Setting the branch's DSPARFILFIS lets GeraArqExp run there.
    server_.exec("UPDATE PARAMDFE SET DSPARFILFIS = 'SN' WHERE CDFILIAL = '0001'");

    const QString first = closed(draft());
    Draft other = draft();
    other.number = "777002";
    const QString second = closed(other);
    // Marking the second invoice cancelled ('C') must keep it out of both the file and the count.
    server_.exec("UPDATE NOTAFISCAL SET IDSTATUS = 'C' WHERE NRLANCTONF = '" + second + "'");
    const Answer a = generate();
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    // The answer's integer is the number of the branch's invoices that are not cancelled and were
    // entered on or after the day.
    EXPECT_EQ(a.result.toInteger(),
              count("NOTAFISCAL", "CDFILIAL = '0001' AND IDSTATUS <> 'C' AND DTENTRSAID >= '" +
                                      day.toString(Qt::ISODate) + "'"));
    ASSERT_FALSE(generate().failed()); // made again, not added
    EXPECT_EQ(count("ARQEXPNF"), 1);
    // The file is split into lines on CRLF. The first line is the H header with the branch and
    // day, and each invoice gets an N line with its launch and number.
    const QStringList lines =
        text("SELECT DSARQUIVO FROM ARQEXPNF").split("\r\n", Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.value(0).startsWith("H;0001;" + day.toString(Qt::ISODate) + ";"));
    EXPECT_TRUE(lines.join("|").contains("N;" + first + ";777001;1;01;01;J;" + taxId_ + ";"));
    EXPECT_FALSE(lines.join("|").contains(second));
}

TEST_F(Aftermath, AReturnOpensOneServiceOccurrence) {
    // A stored return of a client against one of the branch's purchases.
    const QString origin = closed(draft());
    Draft r = draft();
    r.number = "777009";
    const QString ret = closed(r);
    const QString client = text("SELECT MIN(CDCLIENTE) FROM CLIENTE");
    // Turns the second invoice into a client's return: operation type 03, a client in place of the
    // supplier, and an item pointing at the origin launch through CDFILIALIT/NRLANCTONFIT.
    server_.exec("UPDATE NOTAFISCAL SET CDTIPOOPER = '03', IDORIGDESTNF = 'C', CDCLIENTE = '" +
                 client + "', CDFORNECED = NULL WHERE NRLANCTONF = '" + ret + "'");
    server_.exec("INSERT INTO ITEMNOTAFISC (CDFILIAL, NRLANCTONF, NRSEQUITNOTA, CDFILIALIT, "
                 "NRLANCTONFIT) VALUES ('0001', '" +
                 ret + "', '001', '0001', '" + origin + "')");
    // Passing an origin launch also passes 0001 as its branch; with no origin, both arguments are
    // empty.
    const auto occurrence = [&](const QString& launch, const QString& originLaunch = "") {
        return desk_->call(
            "GetOcorrAtend",
            fixture::nfArgs("GetOcorrAtend",
                            {"C", client, "", "", originLaunch.isEmpty() ? "" : "0001",
                             originLaunch, kBranch, "DEMO", "Demo", kBranch, launch}));
    };
    const Answer a = occurrence(ret);
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    const QString number = a.result.toString();
    // The occurrence number has ten characters. Asking again, even with the origin given, returns
    // the same number.
    EXPECT_EQ(number.size(), 10);
    EXPECT_EQ(occurrence(ret, origin).result.toString(), number); // one per return
    EXPECT_EQ(text("SELECT CDCLIENTE || '/' || NRLANCTONFORIG || '/' || CDOPERADOR FROM MOVOCORR "
                   "WHERE NROCORRMOV = '" +
                   number + "'"),
              client + "/" + origin + "/DEMO");
    // The return may no longer be deleted.
    EXPECT_EQ(removed(ret), QStringList{"OCORR_ERRO"});

    // Each answer is computed while the array is built, so both calls are made before either one
    // is checked.
    const struct {
        const char* name;
        Answer answer;
        const char* words;
    } refusals[] = {
        {"not a return", occurrence(origin), "não é uma devolução"},
        {"new launch", occurrence("NOVOCODIGO"), "feche a nota fiscal primeiro"},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(c.answer.error, ErrorCode::Refused) << c.name;
        EXPECT_TRUE(c.answer.message.contains(QString::fromUtf8(c.words)))
            << c.name << ": " << c.answer.message.toStdString();
    }
}

} // namespace
