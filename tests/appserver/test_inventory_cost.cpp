// What a closed invoice's items enter the stock at: quantities in the stock unit, places, the
// inventory cost (taxes credited left out, charges apportioned) and the weighted average; and
// every kind of row the tax engine computes closes and is stored as computed.

#include "appserver/nf_complemento/closing/closing_stock.h"
#include "platform/data/dataset.h"
#include "platform/fiscal/inventory_cost.h"
#include "tests/support/server/closing_calls.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;
namespace closing = nfe::appserver::nf::closing;

namespace {

using Fields = QList<std::pair<QString, QVariant>>;

closing::Rows rows(const QList<Fields>& r) {
    return closing::rowsOf(table(r));
}

Fields item(const char* seq, double quantity, double total, Fields more = {}) {
    Fields f{{"NRSEQITPROD", seq},  {"CDPRODUTO", "P1"},  {"QTITEMPROD", quantity},
             {"VRTOTAITEM", total}, {"VRDESCITEM", 0.0},  {"VRFATOCONV", 1.0},
             {"CDALMOXARIFE", ""},  {"CDLOCALESTOQ", ""}, {"NRLOTEESTQ", ""}};
    for (const auto& [name, value] : more)
        for (auto& [n, v] : f)
            if (n == name)
                v = value;
    return f;
}

Fields tax(const char* seq, const char* code, double value, const char* fiscalCode) {
    return {{"NRSEQITPROD", seq},
            {"CDIMPOSTO", code},
            {"VRIMPOSTOIT", value},
            {"CDFISCALIT", fiscalCode}};
}

Fields charge(const char* code, double value) {
    return {{"CDENCARGO", code}, {"VRITEMENCA", value}};
}

TEST(StockCost, LinesTakeTheItemsUnitPlaceAndCostLessTheCreditedTaxes) {
    closing::StockSetup setup;
    setup.branch = "0001";
    setup.warehouse = "000001";
    setup.location = "000003";
    setup.taxTreatment = {{"01", "C"}, {"02", "S"}, {"03", "C"}, {"05", "S"}, {"06", "R"}};
    setup.chargeKind = {{"01", "F"}, {"04", "D"}};
    struct Expected {
        double quantity, cost;
        QString warehouse, location;
    };
    struct Case {
        const char* name;
        QList<Fields> items, taxes, charges;
        QList<Expected> lines;
    };
    const Case cases[] = {
        // 10 boxes of 12: the stock counts units, the item's factor says how many.
        {"conversion factor",
         {item("0001", 10, 120, {{"VRFATOCONV", 12.0}})},
         {},
         {},
         {{120, 120, "000001", "000003"}}},
        // ICMS 21,60 and PIS 1,20 credited come off; IPI 6,00 added and credited leaves no
        // trace; ICMS ST 9,00 is paid and never credited; a withheld tax is no cost at all.
        {"taxes credited and taxes paid",
         {item("0001", 10, 120)},
         {tax("0001", "01", 21.60, "1"), tax("0001", "02", 6.00, "1"), tax("0001", "03", 1.20, "1"),
          tax("0001", "05", 9.00, "3"), tax("0001", "06", 1.80, "1")},
         {},
         {{10, 120 - 21.60 - 1.20 + 9.00, "000001", "000003"}}},
        // IPI without credit and an ICMS of a simplified-regime supplier (zero, code 3) stay.
        {"taxes without credit",
         {item("0001", 10, 120)},
         {tax("0001", "01", 0, "3"), tax("0001", "02", 12.00, "3"), tax("0001", "03", 1.98, "1")},
         {},
         {{10, 120 + 12.00 - 1.98, "000001", "000003"}}},
        // Freight 10,00 less a discount 4,00: 6,00 shared by net value 100 : 50 : 50.
        {"discount charge",
         {item("0001", 1, 100), item("0002", 1, 60, {{"VRDESCITEM", 10.0}}), item("0003", 1, 50)},
         {},
         {charge("01", 10), charge("04", 4)},
         {{1, 103.00, "000001", "000003"},
          {1, 51.50, "000001", "000003"},
          {1, 51.50, "000001", "000003"}}},
        // 10,00 over three equal items: 3,33, 3,33 and the remainder 3,34 on the last.
        {"rounding remainder on the last item",
         {item("0001", 1, 30), item("0002", 1, 30), item("0003", 1, 30)},
         {},
         {charge("01", 10)},
         {{1, 33.33, "000001", "000003"},
          {1, 33.33, "000001", "000003"},
          {1, 33.34, "000001", "000003"}}},
        // An item's own warehouse and location; its own warehouse alone keeps no location of the
        // branch's (another warehouse's shelf); without either, the branch's defaults.
        {"item's own place",
         {item("0001", 1, 10, {{"CDALMOXARIFE", "000002"}, {"CDLOCALESTOQ", "000001"}}),
          item("0002", 1, 10, {{"CDALMOXARIFE", "000002"}}), item("0003", 1, 10)},
         {},
         {},
         {{1, 10, "000002", "000001"}, {1, 10, "000002", ""}, {1, 10, "000001", "000003"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closing::Invoice inv;
        inv.items = rows(c.items);
        inv.itemTaxes = rows(c.taxes);
        inv.charges = rows(c.charges);
        const QList<closing::StockLine> got = closing::stockLines(inv, setup);
        ASSERT_EQ(got.size(), c.lines.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].quantity, c.lines[i].quantity) << i;
            EXPECT_NEAR(got[i].cost, c.lines[i].cost, 1e-9) << i;
            EXPECT_EQ(got[i].place.warehouse, c.lines[i].warehouse) << i;
            EXPECT_EQ(got[i].place.location, c.lines[i].location) << i;
            EXPECT_EQ(got[i].place.branch, "0001");
        }
    }
}

TEST(StockCost, TheAverageFollowsEntriesAndReversals) {
    using closing::AverageCost;
    struct Case {
        const char* name;
        bool entry;
        AverageCost before;
        double quantity, cost;
        AverageCost after;
    };
    const Case cases[] = {
        {"entry into empty stock", true, {0, 0}, 10, 50, {10, 5}},
        {"entry averaged in", true, {10, 5}, 10, 80, {20, 6.5}},
        // Stock below zero has nothing to average with: the entry's unit cost is the average.
        {"entry over negative stock", true, {-2, 4}, 10, 60, {8, 6}},
        {"reversal of part", false, {20, 6.5}, 10, 50, {10, 8}},
        // At zero stock the last average stays: nothing remains to value.
        {"reversal to zero", false, {10, 5.75}, 10, 57.5, {0, 5.75}},
        {"reversal below zero", false, {8, 5}, 10, 50, {-2, 5}},
        // Taking back more cost than the stock holds never values it below zero.
        {"reversal of more cost than held", false, {10, 1}, 5, 20, {5, 0}},
    };
    for (const Case& c : cases) {
        const AverageCost got = c.entry ? closing::afterEntry(c.before, c.quantity, c.cost)
                                        : closing::afterReversal(c.before, c.quantity, c.cost);
        EXPECT_NEAR(got.quantity, c.after.quantity, 1e-9) << c.name;
        EXPECT_NEAR(got.unitCost, c.after.unitCost, 1e-9) << c.name;
    }
}

// ---- through FechaNotaFiscal

class StockCostClosing : public ClosingServer {
public:
    // Sets a field of one row of the packet in argument `at`, adding the field to the packet
    // when it lacks it.
    static void setField(QList<Arg>& args, int at, int row, const QString& name,
                         const QVariant& v) {
        data::DataPacket p = args[at].value.toPacket();
        qsizetype i = 0;
        while (i < p.fields.size() && p.fields[i].name != name)
            ++i;
        if (i == p.fields.size()) {
            p.fields.append(field(name, v));
            for (data::PacketRow& r : p.rows)
                r.values.append(QVariant(v.metaType()));
        }
        p.rows[row].values[i] = v;
        args[at].value = Value(p);
    }
    // An item's field in both item packets (arguments 2 and 10).
    static void setItemField(QList<Arg>& args, int row, const QString& name, const QVariant& v) {
        setField(args, 1, row, name, v);
        setField(args, 9, row, name, v);
    }
    static void addCharge(QList<Arg>& args, const char* code, double value) {
        data::DataPacket p = args[3].value.toPacket();
        data::PacketRow r = p.rows.first();
        r.values[2] = QString::fromLatin1(code);
        r.values[3] = value;
        p.rows.append(r);
        args[3].value = Value(p);
    }
    struct Place {
        QString product, warehouse, location;
        double quantity, unitCost;
    };
    void expectStock(const Place& p) {
        SCOPED_TRACE(p.product.toStdString());
        EXPECT_DOUBLE_EQ(
            number("SELECT COALESCE(SUM(QTSALDO), 0) FROM SALDOESTOQUE WHERE CDFILIAL = '0001' "
                   "AND CDPRODUTO = '" +
                   p.product + "' AND CDALMOXARIFE = '" + p.warehouse + "' AND CDLOCALESTOQ = '" +
                   p.location + "'"),
            p.quantity);
        EXPECT_NEAR(averageCost(p.product), p.unitCost, 1e-9);
    }
};

// The draft's tax rows are all credited (fiscal code 1): an item of 50,00 enters at 50,00 - ICMS
// 9,00 - PIS 0,50 - COFINS 0,50 = 40,00 (its IPI 2,50 is added and credited again).
TEST_F(StockCostClosing, EachItemEntersItsPlaceAtItsInventoryCost) {
    server_.exec("UPDATE PARAMDFE SET CDALMOXARIFE = '000001', CDLOCALESTOQ = '000003' WHERE "
                 "CDFILIAL = '0001'");
    server_.exec("UPDATE PRODUTO SET VRFATOCONV = 6 WHERE CDPRODUTO = 'T001'");
    struct Case {
        const char* name;
        QList<Item> items;
        double freight;
        std::function<void(QList<Arg>&)> patch;
        QList<Place> stock;
    };
    const Case cases[] = {
        // Boxes of 12 (the product's register says 6; the item's factor counts): 120 units.
        {"the item's conversion factor",
         {{"T001", 10, 5.0}},
         0,
         [](QList<Arg>& a) { setItemField(a, 0, "VRFATOCONV", 12.0); },
         {{"T001", "000001", "000003", 120, 40.0 / 120}}},
        // Freight 10,00 less a discount 4,00: 3,00 more on each 40,00.
        {"a discount charge",
         {{"T001", 10, 5.0}, {"T002", 20, 2.5}},
         10,
         [](QList<Arg>& a) { addCharge(a, "04", 4); },
         {{"T001", "000001", "000003", 10, 4.30}, {"T002", "000001", "000003", 20, 2.15}}},
        // Freight 10,00 over three items of 50,00: 3,33, 3,33 and the last 3,34 (T003 moves
        // T004's stock).
        {"the last item takes the rounding",
         {{"T001", 10, 5.0}, {"T002", 20, 2.5}, {"T003", 5, 10.0}},
         10,
         {},
         {{"T001", "000001", "000003", 10, 4.333},
          {"T002", "000001", "000003", 20, 43.33 / 20},
          {"T004", "000001", "000003", 5, 43.34 / 5}}},
        {"the item's own warehouse and location",
         {{"T001", 10, 5.0}, {"T002", 20, 2.5}},
         0,
         [](QList<Arg>& a) {
             setItemField(a, 0, "CDALMOXARIFE", QString("000002"));
             setItemField(a, 0, "CDLOCALESTOQ", QString("000001"));
         },
         {{"T001", "000002", "000001", 10, 4.0}, {"T002", "000001", "000003", 20, 2.0}}},
    };
    int invoices = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.exec("DELETE FROM SALDOESTOQUE WHERE CDPRODUTO LIKE 'T00%'");
        server_.exec("DELETE FROM CUSTOMEDIO WHERE CDPRODUTO LIKE 'T00%'");
        Draft d = draft();
        d.number = QString::number(778000 + ++invoices);
        d.items = c.items;
        d.freight = c.freight;
        QList<Arg> args = closingArgs(d);
        if (c.patch)
            c.patch(args);
        const Result r = resultOf(desk_->call("FechaNotaFiscal", args));
        ASSERT_FALSE(r.failed()) << r.codes.join(",").toStdString();
        for (const Place& p : c.stock)
            expectStock(p);
    }
}

// An alteration that takes the only entry of a product back leaves it without stock, and the
// average it had stays: nothing is left to value, and the next entry sets a new one anyway.
TEST_F(StockCostClosing, AtZeroStockTheLastAverageStays) {
    const Draft d = draft();
    const Result first = desk_->close(d);
    ASSERT_FALSE(first.failed()) << first.codes.join(",").toStdString();
    EXPECT_NEAR(averageCost("T001"), 4.5, 1e-9); // 40,00 + half the freight, over 10
    Draft without = altered(d, d, first.launch);
    without.items[0].removed = true;
    without.storedInstalments = without.instalments;
    const Result again = desk_->close(without);
    ASSERT_FALSE(again.failed()) << again.codes.join(",").toStdString();
    EXPECT_DOUBLE_EQ(balance("T001"), 0);
    EXPECT_NEAR(averageCost("T001"), 4.5, 1e-9);
    // T002 now carries all the freight: 40,00 + 10,00 over 20.
    EXPECT_NEAR(averageCost("T002"), 2.5, 1e-9);
}

// ---- the engine's rows, closed

// The rows GetImpoItem answers (cdsImpoItemAF) as the entry screen merges them into its work
// table of item taxes, and sends them to the closing.
data::DataPacket workTaxes(const data::DataPacket& computed, const QString& sequence) {
    data::TClientDataSet in;
    in.SetData(computed);
    QList<Fields> out;
    for (in.First(); !in.Eof(); in.Next()) {
        const auto f = [&](const char* name) {
            return in.FieldByName(QString::fromLatin1(name)).Value();
        };
        out.append({{"CDFILIMPOIT", kBranch},
                    {"NRLANCIMPOIT", "NOVOCODIGO"},
                    {"NRSEQIMPOIT", sequence},
                    {"NRSEQITPRO", "1"},
                    {"CDPRODUTO", f("CDPRODUTO")},
                    {"CDIMPOSTOIT", f("CDIMPOSTOIT")},
                    {"SGIMPOSTO", f("SGIMPOSTO")},
                    {"IDTRATIMPO", f("IDTRATIMPO")},
                    {"VRALIQIMPOIT", f("VRALIQIMPOIT")},
                    {"VRIMPOSIT", f("VRIMPOSIT")},
                    {"VRIMPOSVISUIT", f("VRIMPOSIT")},
                    {"VRCONTIMPOIT", f("VRCONTIMPOIT")},
                    {"VRBCALCIMPOIT", f("VRBCALCIMPOIT")},
                    {"VRPDEDIMPOIT", f("VRPDEDIMPOIT")},
                    {"VRREDBCIMPOIT", f("VRREDBCIMPOIT")},
                    {"IDTRIMPSTTI", f("IDTRIMPSTII")},
                    {"CDFISCIMPOIT", f("CDFISCIMPOIT")},
                    {"CDSTRIBIMPOIT", f("CDSITUTRIBIT")},
                    {"CDFOPERIMPOIT", f("CDFISCOPERIT")},
                    {"CDSTRIBITNFE", f("CDSITUTRIBITNFE")},
                    {"IDMODBCITEMNFE", f("IDMODBCITNFE")},
                    {"IDMODBCSTITENFE", f("IDMODBCSTITNFE")}});
    }
    return table(out);
}

// Each worked case of the tax engine's page, computed by GetImpoItem on a purchase of branch 0001
// (Sao Paulo, internal ICMS 18%), closed with the rows as computed, stored as computed, and
// entered into the stock at its inventory cost. The registry's own incidences for every product
// of type 01: ICMS 18% CST 000 (group 001) or 18% with 33,33% off the base CST 020 (group 002),
// IPI 5% CST 00, PIS 1,65% and COFINS 7,6% CST 50.
TEST_F(StockCostClosing, EveryRowTheEngineComputesClosesAndCostsTheGoodsWithoutCredits) {
    struct Row {
        const char* tax;
        double value;
        const char* fiscalCode;
        const char* cst;
    };
    struct Incidence {
        const char* tax;
        double rate, reduction;
        const char* cst;
        double mva; // 0: none
    };
    struct Case {
        const char* name;
        const char* state;
        bool simplified, useOrConsumption;
        const char* group;
        QList<Incidence> own; // incidences of the case's product
        double quantity, total;
        QList<Row> rows;
        double cost;
    };
    const Case cases[] = {
        // PIS and COFINS on 1.000,00 less the ICMS 180,00. Cost: 1.000,00 + IPI 50,00 - 50,00 -
        // 180,00 - 13,53 - 62,32.
        {"ICMS 00, PIS and COFINS credited",
         "SP",
         false,
         false,
         "001",
         {},
         100,
         1000,
         {{"01", 180.00, "1", "000"},
          {"02", 50.00, "1", "00"},
          {"03", 13.53, "1", "50"},
          {"04", 62.32, "1", "50"}},
         744.15},
        // 1.000,00 x 66,67% = 666,70 at 18% = 120,01; PIS and COFINS on 879,99.
        {"ICMS 20, base reduced",
         "SP",
         false,
         false,
         "002",
         {},
         100,
         1000,
         {{"01", 120.01, "1", "020"},
          {"02", 50.00, "1", "00"},
          {"03", 14.52, "1", "50"},
          {"04", 66.88, "1", "50"}},
         1000 - 120.01 - 14.52 - 66.88},
        // ST base (1.000,00 + IPI 100,00) x 1,40 = 1.540,00; 277,20 - 180,00 = 97,20, paid and
        // never credited.
        {"ICMS 10 and ST inside the state, IPI 10%",
         "SP",
         false,
         false,
         "001",
         {{"01", 18, 0, "010", 0}, {"05", 18, 0, "010", 40}, {"02", 10, 0, "00", 0}},
         100,
         1000,
         {{"01", 180.00, "1", "010"},
          {"02", 100.00, "1", "00"},
          {"03", 13.53, "1", "50"},
          {"04", 62.32, "1", "50"},
          {"05", 97.20, "3", "010"}},
         1000 + 97.20 - 180.00 - 13.53 - 62.32},
        // ICMS on 666,70: 120,01. ST base (1.000,00 + IPI 50,00) x 1,40 = 1.470,00; 264,60 -
        // 120,01 = 144,59.
        {"ICMS 70, base reduced and ST",
         "SP",
         false,
         false,
         "001",
         {{"01", 18, 33.33, "070", 0}, {"05", 18, 0, "070", 40}},
         100,
         1000,
         {{"01", 120.01, "1", "070"},
          {"02", 50.00, "1", "00"},
          {"03", 14.52, "1", "50"},
          {"04", 66.88, "1", "50"},
          {"05", 144.59, "3", "070"}},
         1000 + 144.59 - 120.01 - 14.52 - 66.88},
        // From Minas Gerais at 12%: MVA 1,40 x 0,88 / 0,82 - 1 = 50,24%; ST base 1.502,40,
        // 270,43 - 120,00 = 150,43. IPI at rate 0 is a zero without credit to take.
        {"ST with the margin adjusted between states",
         "MG",
         false,
         false,
         "001",
         {{"01", 18, 0, "010", 0}, {"05", 18, 0, "010", 40}, {"02", 0, 0, "00", 0}},
         100,
         1000,
         {{"01", 120.00, "1", "010"},
          {"02", 0, "2", "00"},
          {"03", 14.52, "1", "50"},
          {"04", 66.88, "1", "50"},
          {"05", 150.43, "3", "010"}},
         1000 + 150.43 - 120.00 - 14.52 - 66.88},
        // IPI 100,00 without credit stays in the cost and in the PIS base: 1.000 - 180 + 100.
        {"IPI without credit",
         "SP",
         false,
         false,
         "001",
         {{"02", 10, 0, "49", 0}},
         100,
         1000,
         {{"01", 180.00, "1", "000"},
          {"02", 100.00, "3", "49"},
          {"03", 15.18, "1", "50"},
          {"04", 69.92, "1", "50"}},
         1000 + 100 - 180.00 - 15.18 - 69.92},
        // The IPI enters the ICMS base (1.100,00 x 18% = 198,00); nothing is credited.
        {"goods for use or consumption",
         "SP",
         false,
         true,
         "001",
         {{"02", 10, 0, "00", 0}},
         100,
         1000,
         {{"01", 198.00, "3", "000"},
          {"02", 100.00, "3", "00"},
          {"03", 14.88, "3", "50"},
          {"04", 68.55, "3", "50"}},
         1100.00},
        // No ICMS or IPI highlighted; PIS and COFINS credited on the whole 1.000,00.
        {"a supplier in the simplified regime",
         "SP",
         true,
         false,
         "001",
         {},
         100,
         1000,
         {{"01", 0, "3", "000"},
          {"02", 0, "3", "00"},
          {"03", 16.50, "1", "50"},
          {"04", 76.00, "1", "50"}},
         1000 - 16.50 - 76.00},
        // PIS and COFINS of a situation without credit stay in the cost.
        {"PIS and COFINS without credit",
         "SP",
         false,
         false,
         "001",
         {{"03", 1.65, 0, "70", 0}, {"04", 7.6, 0, "70", 0}},
         100,
         1000,
         {{"01", 180.00, "1", "000"},
          {"02", 50.00, "1", "00"},
          {"03", 13.53, "3", "70"},
          {"04", 62.32, "3", "70"}},
         820.00},
        // 10 x 55,00 for resale from Minas Gerais: ICMS 12% 66,00; PIS and COFINS on 484,00.
        // 550,00 - 66,00 - 7,99 - 36,78 = 439,23, 43,923 a unit.
        {"a purchase for resale between states",
         "MG",
         false,
         false,
         "001",
         {},
         10,
         550,
         {{"01", 66.00, "1", "000"},
          {"02", 27.50, "1", "00"},
          {"03", 7.99, "1", "50"},
          {"04", 36.78, "1", "50"}},
         439.23},
    };
    const QString city =
        text("SELECT CDMUNICIPIO FROM FORNECEDOR WHERE CDFORNECED = '" + supplier_ + "'");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString product = QStringLiteral("C%1").arg(++n, 2, 10, QLatin1Char('0'));
        server_.exec(QStringLiteral("INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, CDNVPRODUTO, "
                                    "NMPRODUTO, IDPRODATIVPR) VALUES ('%1', '99%1', 3, 'Produto "
                                    "%1', 'S')")
                         .arg(product));
        for (const Incidence& i : c.own)
            bound("INSERT INTO INCIDENCIA (IDENTRSAIDIN, CDEMPRESA, CDINSCESTA, CDTIPOOPER, "
                  "CDIMPOSTO, CDPRODUTO, VRALIQUOTA, VRPERREDBC, CDSITUTRIB, VRMVA) VALUES ('E', "
                  "'01', '110042490114', '01', ?, ?, ?, ?, ?, ?)",
                  {i.tax, product, i.rate, i.reduction, i.cst,
                   i.mva > 0 ? QVariant(i.mva) : QVariant(QMetaType(QMetaType::Double))});
        const bool home = QLatin1String(c.state) == QLatin1String("SP");
        server_.exec(
            QStringLiteral("UPDATE FORNECEDOR SET SGESTADO = '%1', CDMUNICIPIO = '%2' "
                           "WHERE CDFORNECED = '%3'")
                .arg(QLatin1String(c.state), home ? city : QStringLiteral("3106200"), supplier_));
        server_.exec(QStringLiteral("UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = '%1' WHERE "
                                    "CDFORNECED = '%2'")
                         .arg(QLatin1String(c.simplified ? "S" : "N"), supplier_));
        server_.exec(QStringLiteral("UPDATE TIPOOPERAC SET IDUSOCONSUMO = '%1' WHERE "
                                    "IDENTRSAIDOP = 'E' AND CDTIPOOPER = '01'")
                         .arg(QLatin1String(c.useOrConsumption ? "S" : "N")));

        const QDateTime today(fixture::today(), QTime(0, 0));
        QList<Arg> impo = fixture::nfArgs("GetImpoItem", {kBranch,
                                                          "01",
                                                          "110042490114",
                                                          "01",
                                                          c.group,
                                                          "",
                                                          product,
                                                          "00001",
                                                          today,
                                                          c.total,
                                                          supplier_,
                                                          Value(),
                                                          "",
                                                          "",
                                                          "",
                                                          c.quantity,
                                                          "NOVOCODIGO",
                                                          "",
                                                          "",
                                                          "",
                                                          0.0,
                                                          c.total / c.quantity,
                                                          "",
                                                          "",
                                                          "0001",
                                                          "",
                                                          "",
                                                          "",
                                                          0.0,
                                                          0.0,
                                                          kBranch,
                                                          "",
                                                          ""});
        const Answer computed = desk_->call("GetImpoItem", impo);
        ASSERT_FALSE(computed.failed()) << computed.message.toStdString();
        const QList<Value> answer = computed.result.toArray();

        Draft d = draft();
        d.number = QString::number(779000 + n);
        d.freight = 0;
        d.instalments = 1;
        d.cfop = home ? "1102" : "2102";
        d.items = {{product, c.quantity, c.total / c.quantity}};
        QList<Arg> args = closingArgs(d);
        args[6].value = Value(workTaxes(answer[0].toPacket(), "0001"));
        args[7].value = answer[1];
        double value = c.total; // goods plus the taxes added on top of the price
        for (const Row& r : c.rows)
            if (QLatin1String(r.tax) == QLatin1String("02") ||
                QLatin1String(r.tax) == QLatin1String("05"))
                value += r.value;
        setField(args, 0, 0, "VRNOTAFISC", value);
        setField(args, 4, 0, "VRORIGPAG", value);
        args[24].value = value; // the invoice value travels twice: in the header and on its own
        const Result r = resultOf(desk_->call("FechaNotaFiscal", args));
        ASSERT_FALSE(r.failed()) << r.codes.join(",").toStdString();

        const QString key = "CDFILIAL = '0001' AND NRLANCTONF = '" + r.launch + "'";
        EXPECT_EQ(count("ITEMPROIMPOS", key), c.rows.size());
        for (const Row& row : c.rows) {
            SCOPED_TRACE(row.tax);
            const QString where = key + " AND CDIMPOSTO = '" + row.tax + "'";
            EXPECT_NEAR(number("SELECT VRIMPOSTOIT FROM ITEMPROIMPOS WHERE " + where), row.value,
                        1e-9);
            EXPECT_EQ(text("SELECT CDFISCALIT FROM ITEMPROIMPOS WHERE " + where), row.fiscalCode);
            EXPECT_EQ(text("SELECT CDSITUTRIBIT FROM ITEMPROIMPOS WHERE " + where), row.cst);
        }
        EXPECT_NEAR(number("SELECT VRCUSTOMOV FROM MOVESTOQUE WHERE " + key), c.cost, 1e-9);
        EXPECT_NEAR(averageCost(product), c.cost / c.quantity, 1e-9);
    }
}

} // namespace
