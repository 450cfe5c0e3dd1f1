// The AF import's server half on the demo AFs of the head office (0000009001 to 0000009004):
// the lists the selection screen filters, the confirmation's results and refusals, what it
// answers to build the invoice from, the consistency report, and a partly received delivery
// related by the shared rule and closed.

#include "contract/af_relation.h"
#include "tests/support/server/closing_calls.h"
#include "tests/support/server/nf_calls.h"

#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;

namespace {

// The head office's four demo AFs. kPilot is the AF refused when confirmed together with kAf1, and
// kInactive belongs to a different supplier from the other three, so it is left out of the
// supplier filter and answers Forn_Ina.
const QString kAf1 = "0000009001", kAf2 = "0000009002", kPilot = "0000009003",
              kInactive = "0000009004";

// Builds a packet whose fields are taken from the first row's names and sample values. Each row
// then contributes only its values, so every row must list the same fields in the same order. The
// given state is set on every row.
data::DataPacket packetOf(const QList<QList<std::pair<QString, QVariant>>>& rows,
                          data::RowState state = data::RowState::Unchanged) {
    data::DataPacket p;
    // With no rows there is no first row to take fields from, so the packet has neither fields nor
    // rows.
    if (rows.isEmpty())
        return p;
    for (const auto& [name, sample] : rows.first())
        p.fields << fixture::closing_calls::field(name, sample);
    for (const auto& r : rows) {
        data::PacketRow row;
        row.state = state;
        // Values are taken by position; the names in rows after the first are ignored.
        for (const auto& kv : r)
            row.values << kv.second;
        p.rows << row;
    }
    return p;
}

// The AF list as the screen holds it, with the given AFs marked.
data::DataPacket marked(const QStringList& afs) {
    QList<QList<std::pair<QString, QVariant>>> rows;
    // Each row is marked "C" with launch branch 0001 and a made-up supplier code. The "two
    // suppliers" refusal still fires when all rows carry the same code, so the server goes by the
    // AF's own supplier rather than by this column.
    for (const QString& af : afs)
        rows.append({{"IDCHECK", QString("C")},
                     {"NRAUTOFORN", af},
                     {"CDFILLANC", QString("0001")},
                     {"CDFORNECED", QString("forged")}});
    return packetOf(rows);
}

// Closing-server fixture whose SetUp reads kAf1's product, brand and supplier from the demo data.
// The tests use these to filter by supplier, to find the partly received item and to relate AFs to
// a draft invoice.
class AfImport : public ClosingServer {
public:
    void SetUp() override {
        ClosingServer::SetUp();
        // The kAf1 item priced 12.5 is the product whose delivery 0000090001 programs 60, of which
        // 20 were received earlier.
        product_ = text("SELECT CDPRODUTO FROM ITEMAUTOFORNE WHERE NRAUTOFORN = '" + kAf1 +
                        "' AND VRPREUNIAF = 12.5");
        brand_ = text("SELECT CDMARCA FROM ITEMAUTOFORNE WHERE NRAUTOFORN = '" + kAf1 + "'");
        afSupplier_ = text("SELECT CDFORNECED FROM AUTOFORNE WHERE NRAUTOFORN = '" + kAf1 + "'");
    }
    // Every server call goes through nfArgs, which turns the positional values into the named
    // arguments of the method.
    Answer ask(const QString& method, const QList<Value>& values) {
        return desk_->call(method, fixture::nfArgs(method, values));
    }
    // Calls GetAutoForne for branch 0001 and returns the NRAUTOFORN column. The arguments are
    // supplier, number, from, to, the all-dates flag, situation, list and delivery. Leaving out
    // the from date sends "T" as the all-dates flag; the last call in the first test shows that
    // omitting both the flag and the dates is refused.
    QStringList afList(const QString& supplier, const QString& number, const QString& situation,
                       const QString& list, const QString& delivery, std::optional<QDate> from = {},
                       std::optional<QDate> to = {}) {
        // A null Value stands for a date that was not given.
        const Value none;
        return fixture::packetColumn(
            ask("GetAutoForne",
                {"0001", supplier, number, from ? Value(QDateTime(*from, QTime())) : none,
                 to ? Value(QDateTime(*to, QTime())) : none, from ? "" : "T", situation, list,
                 delivery}),
            "NRAUTOFORN");
    }
    // ConfirmaAF with the given AFs of the AF list marked.
    Answer confirm(const QStringList& afs, const QString& delivery = "",
                   const QString& supplier = "", const QString& registration = "") {
        // Only the supplier filter (second), the delivery (third) and the registration (last) vary
        // between tests. The marked AF list is the eighth value, and the date is today at
        // midnight.
        return ask("ConfirmaAF", {"0001", supplier, delivery, "0001", "NOVOCODIGO",
                                  QDateTime(fixture::today(), QTime()), Value(), Value(marked(afs)),
                                  "01", "", "0", "NOVOCODIGO", registration});
    }
    // The confirmation answers a 20-element array and the consistency report a 7-element one;
    // tests read them by index.
    static QList<Value> elements(const Answer& a) { return a.result.toArray(); }
    // Wraps a packet element in an Answer so that packetColumn can read one of its fields.
    static QStringList column(const Value& packet, const QString& field) {
        Answer a;
        a.result = packet;
        return fixture::packetColumn(a, field);
    }

    QString product_, brand_, afSupplier_;
};

TEST_F(AfImport, ListsFilterTheOpenAfsOfTheBranch) {
    const QStringList bySupplier = afList(afSupplier_, "", "T", "", "");
    EXPECT_TRUE(bySupplier.contains(kAf1) && bySupplier.contains(kAf2) &&
                bySupplier.contains(kPilot));
    EXPECT_FALSE(bySupplier.contains(kInactive)); // another supplier's
    const struct {
        const char* what;
        QString number, situation, list, delivery;
        QStringList expected;
    } cases[] = {
        {"an AF number", kAf2, "T", "", "", {kAf2}},
        {"partly received", kAf1, "1", "", "", {kAf1}},
        {"partly received, not", kAf2, "1", "", "", {}},
        {"nothing received", kAf2, "Z", "", "", {kAf2}},
        {"nothing received, not", kAf1, "Z", "", "", {}},
        {"a delivery's list", "", "T", "_" + kAf2 + "_" + kPilot + "_", "", {kAf2, kPilot}},
        {"a delivery", "", "T", "_" + kAf1 + "_", "0000090002", {kAf1}},
        {"a delivery of another AF", "", "T", "_" + kAf2 + "_", "0000090002", {}},
        // The list's numbers are bound values: a quote in one is only a number never found.
        {"a quote in the list", "", "T", "_' OR 1=1_", "", {}},
    };
    // The supplier filter is empty here, so only number, situation, list and delivery decide each
    // case.
    for (const auto& c : cases)
        EXPECT_EQ(afList("", c.number, c.situation, c.list, c.delivery), c.expected) << c.what;
    // Dates filter the AF's own date, whole days; an AF closed since is no longer offered.
    const QDate issued = QDate::fromString(
        text("SELECT DTAUTOFORN FROM AUTOFORNE WHERE NRAUTOFORN = '" + kAf1 + "'").left(10),
        Qt::ISODate);
    ASSERT_TRUE(issued.isValid());
    // Using the issue day as both bounds still finds the AF, so both bounds are compared by whole
    // day.
    EXPECT_EQ(afList("", kAf1, "T", "", "", issued, issued), QStringList{kAf1});
    EXPECT_EQ(afList("", kAf1, "T", "", "", issued.addDays(1), issued.addDays(5)), QStringList{});
    server_.exec("UPDATE AUTOFORNE SET IDSITUAF = 'B' WHERE NRAUTOFORN = '" + kAf2 + "'");
    EXPECT_EQ(afList("", kAf2, "T", "", ""), QStringList{});

    // Malformed lists are refused rather than matched: a missing leading separator, an empty
    // entry, and an eleven-digit number.
    for (const char* bad : {"0000009001_", "__", "_00000000001_"})
        EXPECT_TRUE(
            ask("GetAutoForne", {"0001", "", "", Value(), Value(), "T", "T", bad, ""}).failed())
            << bad;
    EXPECT_TRUE(ask("GetAutoForne", {"0001", "", "", Value(), Value(), "", "T", "", ""}).failed())
        << "dates are required unless all dates are asked for";
}

TEST_F(AfImport, LookupsOfTheFilter) {
    // Delivery 0000090003 relates only kAf2.
    EXPECT_EQ(fixture::packetColumn(ask("GetRelacEntr", {"0001", "0000090003"}), "NRAUTOFORN"),
              QStringList{kAf2});
    EXPECT_EQ(fixture::packetColumn(ask("GetEntrega", {"0001", "0000090004"}), "NRENTREGA"),
              QStringList{"0000090004"});
    // An unknown delivery number gives an empty column.
    EXPECT_EQ(fixture::packetColumn(ask("GetEntrega", {"0001", "9999999999"}), "NRENTREGA"),
              QStringList{});
    EXPECT_EQ(fixture::packetColumn(
                  ask("GetNumeroAF", {"0001", afSupplier_, kAf1, Value(), Value(), "T", "T"}),
                  "NRAUTOFORN"),
              QStringList{kAf1});
    // With no blocking parameters set, operation type 01 is offered.
    EXPECT_TRUE(
        fixture::packetColumn(ask("GetTipoOperLib", {"0001"}), "CDTIPOOPER").contains("01"));
    // A branch that blocks invoices without AF offers a listed type only once released.
    server_.exec("UPDATE PARAMDFE SET IDUTBLOQOPAF = 'S' WHERE CDFILIAL = '0001'");
    // The type 01 entry row requires an AF ('S') and is not released ('N'), which takes 01 out of
    // the offered types.
    server_.exec("INSERT INTO PARAMBLOQNFAFIL (CDFILIAL, IDENTRSAIDOP, CDTIPOOPER, "
                 "IDLIBERATPOPFIL, IDEXIGEAF) VALUES ('0001', 'E', '01', 'N', 'S')");
    EXPECT_FALSE(
        fixture::packetColumn(ask("GetTipoOperLib", {"0001"}), "CDTIPOOPER").contains("01"));
}

// Each case applies its SQL, confirms, and checks that the first element is the case's key and
// that the answer still has all 20 elements. It then undoes the SQL. Order matters: Empr_Rel has
// no undo, so it must come last, and the related-company check below builds on its changes.
TEST_F(AfImport, ConfirmationAnswersTheEightResults) {
    const struct {
        const char* key;
        QStringList afs;
        QString apply, undo;
    } cases[] = {
        {"Almox_Cad",
         {kAf1},
         "UPDATE PARAMDFE SET CDALMOXARIFE = NULL WHERE CDFILIAL = '0001'",
         "UPDATE PARAMDFE SET CDALMOXARIFE = '000001' WHERE CDFILIAL = '0001'"},
        {"Local_Cad",
         {kAf1},
         "UPDATE PARAMDFE SET CDLOCALESTOQ = '999999' WHERE CDFILIAL = '0001'",
         "UPDATE PARAMDFE SET CDLOCALESTOQ = '000001' WHERE CDFILIAL = '0001'"},
        {"AF_Inf", {}, "", ""},
        {"Nota_Import",
         {kAf1},
         "INSERT INTO FORNECEDI (CDFORNECED, IDATIVOEDI) VALUES ('" + afSupplier_ + "', 'S')",
         "DELETE FROM FORNECEDI WHERE CDFORNECED = '" + afSupplier_ + "'"},
        {"Forn_Ina", {kInactive}, "", ""},
        {"Permi_Forn",
         {kAf1},
         "UPDATE PARAMDFE SET IDPERFORNECO = 'S' WHERE CDFILIAL = '0001'; UPDATE QUALIFFORN SET "
         "IDSITUQUALIF = 'S' WHERE CDFORNECED = '" +
             afSupplier_ + "'",
         "UPDATE PARAMDFE SET IDPERFORNECO = 'N' WHERE CDFILIAL = '0001'"},
        {"DescLote_Inf",
         {kAf1},
         "UPDATE PARAMDFE SET IDUTILLOTE = 'S', DSNUMELOTE = NULL WHERE CDFILIAL = '0001'",
         "UPDATE PARAMDFE SET IDUTILLOTE = 'N' WHERE CDFILIAL = '0001'"},
        {"Empr_Rel",
         {kAf1},
         "INSERT INTO EMPRESA (CDEMPRESA, NMRAZSOCEMPR) VALUES ('98', 'Outra Empresa'); UPDATE "
         "AUTOFORNE SET CDEMPRESA = '98' WHERE NRAUTOFORN = '" +
             kAf1 + "'",
         ""},
    };
    for (const auto& c : cases) {
        // apply may hold several statements joined by "; "; each is executed on its own.
        for (const QString& sql : c.apply.split("; ", Qt::SkipEmptyParts))
            server_.exec(sql);
        const Answer a = confirm(c.afs);
        // Each key is an answer of a successful call, not a failed one; only the first element
        // tells them apart.
        ASSERT_FALSE(a.failed()) << c.key << ": " << a.message.toStdString();
        EXPECT_EQ(elements(a).value(0).toString(), c.key);
        EXPECT_EQ(elements(a).size(), 20) << c.key;
        for (const QString& sql : c.undo.split("; ", Qt::SkipEmptyParts))
            server_.exec(sql);
    }
    // A company related to the branch receives there: the AF is imported, its taxes those of
    // the branch's own company, which the tax registry knows.
    server_.exec("INSERT INTO EMPRCNTRFIL (CDFILIAL, CDEMPRESA, CDINSCESTA) VALUES ('0001', '98', "
                 "'555000111')");
    // Company 98 is now related to branch 0001 with a registration, so the same kAf1, still
    // assigned to company 98, confirms as OK.
    const Answer related = confirm({kAf1});
    ASSERT_FALSE(related.failed()) << related.message.toStdString();
    EXPECT_EQ(elements(related).value(0).toString(), "OK");
}

TEST_F(AfImport, ConfirmationRefusesWhatTheScreenShouldHaveStopped) {
    // The lowest-numbered AF destined to a branch other than 0001.
    const QString otherBranchAf =
        text("SELECT MIN(NRAUTOFORN) FROM AUTOFORNE WHERE CDFILDEST <> '0001'");
    const struct {
        const char* what;
        QStringList afs;
        QString delivery, supplier, registration, expected;
    } cases[] = {
        {"another branch's AF", {otherBranchAf}, "", "", "", "não é destinada à filial 0001"},
        {"two suppliers", {kAf1, kInactive}, "", "", "", "fornecedores distintos"},
        {"pilot mix", {kAf1, kPilot}, "", "", "", "AF piloto junto"},
        {"AF outside the delivery", {kAf2}, "0000090001", "", "", "não faz parte da entrega"},
        {"another supplier in the filter", {kAf1}, "", "000002", "", "não são do fornecedor"},
        {"a registration of no company there", {kAf1}, "", "", "999", "Inscrição estadual 999"},
    };
    // Each refusal is a failed answer whose message contains the given Portuguese fragment.
    for (const auto& c : cases) {
        const Answer a = confirm(c.afs, c.delivery, c.supplier, c.registration);
        EXPECT_TRUE(a.failed()) << c.what;
        EXPECT_TRUE(a.message.contains(c.expected)) << c.what << ": " << a.message.toStdString();
    }
    // Marking every programmed delivery of kAf2 as fully delivered leaves the AF with nothing
    // open.
    server_.exec("UPDATE PROGENTAF SET QTENTREGUE = QTPROGENTAF WHERE NRAUTOFORN = '" + kAf2 + "'");
    EXPECT_TRUE(confirm({kAf2}).message.contains("não está em aberto"));
}

TEST_F(AfImport, ConfirmationAnswersTheOpenDeliveriesWithTheirTaxes) {
    const Answer a = confirm({kAf1, kAf2});
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    const QList<Value> e = elements(a);
    // Elements used below: 0 key, 4 AFs, 5 by-delivery flag, 6 open delivery items, 9 charges, 11
    // supplier tax id, 13 person type, 18 item tax shares, 19 tax totals.
    ASSERT_EQ(e.size(), 20);
    EXPECT_EQ(e[0].toString(), "OK");
    EXPECT_EQ(column(e[4], "NRAUTOFORN"), (QStringList{kAf1, kAf2}));
    EXPECT_FALSE(e[5].toBool()); // no delivery: by AF item
    // Every open delivery once: the partly received one brings what it still expects.
    const data::DataPacket items = e[6].toPacket();
    // Six open delivery rows across kAf1 and kAf2.
    ASSERT_EQ(items.rows.size(), 6);
    const QStringList af = column(e[6], "NRAUTOFORN"), product = column(e[6], "CDPRODUTO"),
                      programmed = column(e[6], "QTPROGENTAF"), total = column(e[6], "VRITEMTOTA"),
                      delivered = column(e[6], "QTENTREGUE");
    double bought = 0;
    for (int i = 0; i < af.size(); ++i)
        if (af[i] == kAf1 && product[i] == product_ && delivered[i].toDouble() > 0) {
            EXPECT_DOUBLE_EQ(programmed[i].toDouble(), 60);
            // The partly received delivery programs 60 with 20 already received; its total is the
            // 40 still expected at 12.5, i.e. 500.
            EXPECT_DOUBLE_EQ(total[i].toDouble(), 40 * 12.5);
            bought += total[i].toDouble();
        }
    EXPECT_DOUBLE_EQ(bought, 500);
    // Charge codes in answer order; code 01 appears twice.
    EXPECT_EQ(column(e[9], "CDENCARGO"), (QStringList{"01", "04", "01"}));
    EXPECT_EQ(e[11].toString(),
              text("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = '" + afSupplier_ + "'"));
    EXPECT_EQ(e[13].toString(), "J");
    // The tax totals add up the items' taxes, and the item shares add up what goes on top.
    double perItem = 0, perTax = 0;
    for (const QString& v : column(e[18], "VRIMPOSIT"))
        perItem += v.toDouble();
    for (const QString& v : column(e[19], "VRIMPOSTOT"))
        perTax += v.toDouble();
    // Half a cent of tolerance absorbs the rounding of the per-item shares.
    EXPECT_NEAR(perItem, perTax, 0.005);
    EXPECT_GT(perTax, 0);
}

TEST_F(AfImport, ADeliveryBringsWhatTheWarehouseReceived) {
    const Answer a = confirm({kAf1}, "0000090001");
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    const QList<Value> e = elements(a);
    // With a delivery given, the answer is by delivery rather than by AF item.
    EXPECT_TRUE(e[5].toBool());
    EXPECT_EQ(column(e[6], "NRAUTOFORN").size(), 3); // the delivery's own, not the later one
    double received = 0;
    // Element 10 holds what the warehouse received for the delivery; product_'s rows add up to 30.
    const QStringList products = column(e[10], "CDPRODUTO"), qty = column(e[10], "QTENTRMERC");
    for (int i = 0; i < products.size(); ++i)
        if (products[i] == product_)
            received += qty[i].toDouble();
    EXPECT_DOUBLE_EQ(received, 30);
}

// The first delivery of the AF's first product programs 60, of which 20 were received before:
// 30 arrive now. The shared rule relates the 30 to that delivery, the closing accepts them and
// the delivery counts 50; relating the whole delivery is what the closing refuses.
TEST_F(AfImport, APartialDeliveryIsRelatedAndClosed) {
    const Answer a = confirm({kAf1}, "0000090001");
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    const data::DataPacket items = elements(a)[6].toPacket();
    // Collects the open deliveries of product_ in the shape the shared relation rule takes.
    QList<contract::af::OpenDelivery> deliveries;
    QDate day;
    for (int i = 0; i < items.rows.size(); ++i) {
        if (column(elements(a)[6], "CDPRODUTO")[i] != product_)
            continue;
        // Reads field f of row i as a number.
        const auto num = [&](const char* f) { return column(elements(a)[6], f)[i].toDouble(); };
        day = QDateTime::fromString(column(elements(a)[6], "DTPROGENTAF")[i], Qt::ISODate).date();
        deliveries.append(
            {QDateTime(day, QTime()), num("QTPROGENTAF"), num("QTENTREGUE"), num("QTBAIXADA")});
    }
    // Delivery 0000090001 has a single row for product_.
    ASSERT_EQ(deliveries.size(), 1);
    // With one delivery, relateQuantities assigns all 30 received to it.
    const QList<double> related = contract::af::relateQuantities(30, deliveries);
    ASSERT_EQ(related, QList<double>{30});

    Draft d = draft();
    d.supplier = afSupplier_;
    d.taxId = text("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = '" + afSupplier_ + "'");
    d.items = {{product_, 30, 12.5}};
    // Relates the delivery's whole open quantity to an invoice item of only 30, which the closing
    // refuses.
    d.afRelations = {{kAf1, product_, brand_, day, deliveries.first().open() + 0, 12.5}};
    const Result whole = desk_->close(d);
    EXPECT_TRUE(whole.failed()) << "a whole delivery against a partial item";
    // Relating the 30 that the shared rule gave is accepted.
    d.afRelations.first().quantity = related.first();
    const Result partial = desk_->close(d);
    ASSERT_FALSE(partial.failed()) << partial.codes.join(",").toStdString();
    // The 20 received before plus the 30 now: 50.
    EXPECT_DOUBLE_EQ(number("SELECT SUM(QTENTREGUE) FROM PROGENTAF WHERE NRAUTOFORN = '" + kAf1 +
                            "' AND CDPRODUTO = '" + product_ + "' AND NRENTREGA = '0000090001'"),
                     50);
    // After the partial closing, kAf1's situation is 'A'.
    EXPECT_EQ(text("SELECT IDSITUAF FROM AUTOFORNE WHERE NRAUTOFORN = '" + kAf1 + "'"), "A");
}

TEST_F(AfImport, ConsistencyReportComparesPriceAndQuantityWithTheAf) {
    // kAf1's second product, the one priced between 7 and 8 (7.345).
    const QString second = text("SELECT CDPRODUTO FROM ITEMAUTOFORNE WHERE NRAUTOFORN = '" + kAf1 +
                                "' AND VRPREUNIAF > 7 AND VRPREUNIAF < 8");
    // Relations are dated a week from today.
    const QDateTime day(fixture::today().addDays(7), QTime());
    const auto item = [](const char* seq, const QString& product, double qty, double unit) {
        return QList<std::pair<QString, QVariant>>{{"NRSEQITPROD", QString(seq)},
                                                   {"CDPRODUTO", product},
                                                   {"QTITEMPROD", qty},
                                                   {"VRUNITITEM", unit},
                                                   {"IDDELETE", QString("N")}};
    };
    const auto relation = [&](const QString& product, double qty, double unit) {
        return QList<std::pair<QString, QVariant>>{
            {"CDFILIAL", QString("0001")},  {"CDFILLANC", QString("0001")},
            {"CDFILDEST", QString("0001")}, {"NRAUTOFORN", kAf1},
            {"CDPRODUTO", product},         {"CDMARCA", brand_},
            {"DTPROGENTAF", day},           {"QTNFRELACAF", qty},
            {"VRNFRELACAF", unit},          {"IDDELETE", QString("N")}};
    };
    const data::DataPacket header = packetOf(
        {{{"NRINSJURNF", taxId_}, {"IDTPIJURNF", QString("J")}, {"NRNOTAFISC", QString("123")}}},
        data::RowState::Inserted);
    // The first matches its AF; the second brings more than related, 10% above the AF's price
    // (the branch tolerates 5%).
    const data::DataPacket items =
        packetOf({item("0001", product_, 40, 12.5), item("0002", second, 45, 7.345 * 1.10)},
                 data::RowState::Inserted);
    const data::DataPacket relations = packetOf(
        {relation(product_, 40, 12.5), relation(second, 40, 7.345)}, data::RowState::Inserted);
    // Arguments are header, items, relations, a null value, branch 0001 and "NOVOCODIGO".
    const Answer a = ask("GetConsisteAFNF", {Value(header), Value(items), Value(relations), Value(),
                                             "0001", "NOVOCODIGO"});
    ASSERT_FALSE(a.failed()) << a.message.toStdString();
    const QList<Value> e = elements(a);
    ASSERT_EQ(e.size(), 7);
    // The first item matches; the second fails on price because 10% exceeds the branch's 5%
    // tolerance.
    EXPECT_EQ(column(e[1], "IDPRECOOK"), (QStringList{"S", "N"}));
    EXPECT_EQ(column(e[1], "IDQTDEOK"), (QStringList{"S", "N"}));
    // 7.345 × 1.10 against the AF's 7.345 is 10% above.
    EXPECT_NEAR(column(e[1], "VRUNPERC")[1].toDouble(), 10, 1e-6);
    // 45 invoiced against 40 related is (45 − 40) / 40 = 12.5% more.
    EXPECT_NEAR(column(e[1], "VRQTPERC")[1].toDouble(), 12.5, 1e-6);
    EXPECT_EQ(column(e[4], "NRAUTOFORN"), QStringList{kAf1});
    // kAf1 has two delivery dates.
    EXPECT_EQ(column(e[6], "DATAPROGAF").size(), 2); // the AF's two delivery dates
    EXPECT_EQ(column(e[0], "NRNOTAFISC"), QStringList{"123"});
}

} // namespace
