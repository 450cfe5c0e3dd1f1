// The tax engine on hand-computed cases: each expected value below was worked out on paper from
// the rule it names, so a change in a rule shows as a wrong figure, not as a changed formula.

#include "appserver/nf_complemento/taxes/engine.h"

#include <gtest/gtest.h>

using namespace nfe::appserver::taxes;

namespace {

TaxRule rule(const char* code, const char* acronym, TaxKind kind, double rate, const char* cst,
             const char* cfop = "") {
    TaxRule r;
    r.code = QString::fromLatin1(code);
    r.acronym = QString::fromLatin1(acronym);
    r.kind = kind;
    r.rate = rateOfPercent(rate);
    r.cst = QString::fromLatin1(cst);
    r.cfop = QString::fromLatin1(cfop);
    return r;
}
TaxRule icms(double rate, const char* cst = "000", double reduction = 0) {
    TaxRule r = rule("01", "ICMS", TaxKind::Icms, rate, cst, "1102");
    r.baseReduction = rateOfPercent(reduction);
    return r;
}
TaxRule ipi(double rate) {
    return rule("02", "IPI", TaxKind::Ipi, rate, "00");
}
TaxRule pis() {
    return rule("03", "PIS", TaxKind::PisCofins, 1.65, "50");
}
TaxRule cofins() {
    return rule("04", "COFINS", TaxKind::PisCofins, 7.6, "50");
}
TaxRule st(double internal, std::optional<double> mva) {
    TaxRule r = rule("05", "ICMSST", TaxKind::IcmsSt, internal, "010", "1403");
    if (mva)
        r.mva = rateOfPercent(*mva);
    return r;
}

Purchase from(const char* origin, const char* destination = "SP") {
    Purchase p;
    p.originState = QString::fromLatin1(origin);
    p.destinationState = QString::fromLatin1(destination);
    return p;
}

ItemInput item(Cents total, QChar origin = QLatin1Char('0')) {
    ItemInput i;
    i.sequence = QStringLiteral("0001");
    i.quantity = 10;
    i.unitPrice = double(total) / 1000.0;
    i.total = total;
    i.goodsOrigin = origin;
    return i;
}

struct Expected {
    const char* code;
    Cents base;
    double rate;
    Cents value;
    char fiscalCode;
};

void expectLines(const std::vector<TaxLine>& lines, std::initializer_list<Expected> expected) {
    ASSERT_EQ(lines.size(), expected.size());
    size_t i = 0;
    for (const Expected& e : expected) {
        const TaxLine& l = lines[i++];
        SCOPED_TRACE(l.acronym.toStdString());
        EXPECT_EQ(l.code, QString::fromLatin1(e.code));
        EXPECT_EQ(l.base, e.base);
        EXPECT_EQ(l.rate, rateOfPercent(e.rate));
        EXPECT_EQ(l.value, e.value);
        EXPECT_EQ(l.fiscalCode, QLatin1Char(e.fiscalCode));
    }
}

} // namespace

TEST(TaxEngine, IcmsRateFollowsTheStatesAndTheGoodsOrigin) {
    const struct {
        const char* origin;
        const char* destination;
        char goods;
        double rate;
    } cases[] = {
        {"SP", "BA", '0', 7},  {"PR", "ES", '0', 7},  {"RS", "GO", '0', 7},
        {"ES", "BA", '0', 12}, {"BA", "SP", '0', 12}, {"SP", "RJ", '0', 12},
        {"SP", "BA", '1', 4},  {"RS", "SP", '8', 4},  {"RS", "SP", '6', 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(interstateRate(QString::fromLatin1(c.origin), QString::fromLatin1(c.destination),
                                 QLatin1Char(c.goods)),
                  rateOfPercent(c.rate))
            << c.origin << "->" << c.destination << " origin " << c.goods;

    // R$ 1.000,00 of goods: 18% inside Sao Paulo, 12% from Bahia, 7% from Sao Paulo to Bahia,
    // 4% for imported goods from Rio Grande do Sul, whose CST then starts with the origin 1.
    const auto one = [](const Purchase& p, QChar origin = QLatin1Char('0')) {
        return computeItem(p, item(100000, origin), {icms(18)}).front();
    };
    const TaxLine inside = one(from("SP"));
    EXPECT_EQ(inside.value, 18000);
    EXPECT_EQ(inside.cfop, "1102");
    EXPECT_EQ(inside.cst, "000");
    EXPECT_EQ(one(from("BA")).value, 12000);
    EXPECT_EQ(one(from("BA")).cfop, "2102");
    EXPECT_EQ(one(from("SP", "BA")).value, 7000);
    const TaxLine imported = one(from("RS"), QLatin1Char('1'));
    EXPECT_EQ(imported.value, 4000);
    EXPECT_EQ(imported.cst, "100");
    EXPECT_EQ(one(from("EX")).cfop, "3102"); // from abroad: the internal rate, CFOP 3
    EXPECT_EQ(one(from("EX")).value, 18000);
}

TEST(TaxEngine, HandComputedItems) {
    // Base reduction of 33.33% (CST 20): 1000.00 x 0.6667 = 666.70; x 18% = 120.006 -> 120.01.
    expectLines(computeItem(from("SP"), item(100000), {icms(18, "020", 33.33)}),
                {{"01", 66670, 18, 12001, '1'}});

    // IPI on goods plus freight 50, insurance 10 and other expenses 40: 1100.00 x 10% = 110.00.
    // For resale the IPI stays out of the ICMS base: 1100.00 x 18% = 198.00.
    ItemInput charged = item(100000);
    charged.freight = 5000;
    charged.insurance = 1000;
    charged.otherExpenses = 4000;
    expectLines(computeItem(from("SP"), charged, {icms(18), ipi(10)}),
                {{"01", 110000, 18, 19800, '1'}, {"02", 110000, 10, 11000, '1'}});

    // Use or consumption: the IPI of 100.00 enters the ICMS base (1100.00 x 18% = 198.00), and
    // nothing is credited. PIS on 1000 - 198 + the unrecovered IPI 100 = 902.00 -> 14.88.
    Purchase consumption = from("SP");
    consumption.useOrConsumption = true;
    expectLines(computeItem(consumption, item(100000), {icms(18), ipi(10), pis()}),
                {{"01", 110000, 18, 19800, '3'},
                 {"02", 100000, 10, 10000, '3'},
                 {"03", 90200, 1.65, 1488, '3'}});

    // PIS and COFINS credits on the cost without the ICMS: 1000 - 180 = 820.00;
    // 820 x 1.65% = 13.53; 820 x 7.6% = 62.32.
    expectLines(computeItem(from("SP"), item(100000), {icms(18), pis(), cofins()}),
                {{"01", 100000, 18, 18000, '1'},
                 {"03", 82000, 1.65, 1353, '1'},
                 {"04", 82000, 7.6, 6232, '1'}});

    // A supplier in the simplified regime highlights neither ICMS nor IPI: no credit of either,
    // PIS and COFINS on the whole 1000.00.
    Purchase simplified = from("SP");
    simplified.simplifiedSupplier = true;
    expectLines(
        computeItem(simplified, item(100000), {icms(18), ipi(10), pis()}),
        {{"01", 100000, 0, 0, '3'}, {"02", 100000, 0, 0, '3'}, {"03", 100000, 1.65, 1650, '1'}});

    // Exempt ICMS (CST 40) is a computed zero of fiscal code 2, not a missing value.
    expectLines(computeItem(from("SP"), item(100000), {icms(18, "040")}), {{"01", 0, 0, 0, '2'}});
}

TEST(TaxEngine, IcmsStUsesTheMarginAdjustedForInterstatePurchases) {
    // From Minas Gerais (12%) into Sao Paulo (internal 18%), MVA 40%:
    // (1.40 x 0.88 / 0.82) - 1 = 50.24%. ST base 1000 x 1.5024 = 1502.40;
    // ST = 1502.40 x 18% - own ICMS 120.00 = 270.43 - 120.00 = 150.43.
    EXPECT_EQ(adjustedMva(rateOfPercent(40), rateOfPercent(12), rateOfPercent(18)),
              rateOfPercent(50.24));
    const auto lines = computeItem(from("MG"), item(100000), {icms(18, "010"), st(18, 40)});
    expectLines(lines, {{"01", 100000, 12, 12000, '1'}, {"05", 150240, 18, 15043, '3'}});
    EXPECT_EQ(lines[1].mvaApplied, rateOfPercent(50.24));
    EXPECT_EQ(lines[1].stBaseMode, "4");
    EXPECT_EQ(lines[1].cfop, "2403");

    // Inside the state the margin is not adjusted and the ST base carries the IPI:
    // (1000 + 100) x 1.40 = 1540.00; 1540 x 18% - 180.00 = 97.20.
    const auto inside =
        computeItem(from("SP"), item(100000), {icms(18, "010"), ipi(10), st(18, 40)});
    expectLines(inside, {{"01", 100000, 18, 18000, '1'},
                         {"02", 100000, 10, 10000, '1'},
                         {"05", 154000, 18, 9720, '3'}});
    EXPECT_EQ(inside[0].accountingValue, 100000 + 10000 + 9720);

    // ICMS withheld earlier (CST 60): no ST on this purchase.
    expectLines(computeItem(from("SP"), item(100000), {icms(18, "060"), st(18, 40)}),
                {{"01", 0, 0, 0, '3'}, {"05", 0, 0, 0, '3'}});
}

TEST(TaxEngine, RoundsEachValueToTheCentHalfAwayFromZero) {
    EXPECT_EQ(roundCents(0.005), 1);
    EXPECT_EQ(roundCents(-0.005), -1);
    EXPECT_EQ(roundCents(2.675), 268); // stored as 2.67499999... in binary
    EXPECT_EQ(roundCents(1.005), 101);
    EXPECT_EQ(roundCents(0.0049), 0);
    EXPECT_EQ(applyRate(50, rateOfPercent(1)), 1); // 0.50 x 1% = 0.005
    EXPECT_EQ(rateOfPercent(1.65), 16500);
    // 1.25 x 18% = 0.225 -> 0.23.
    EXPECT_EQ(computeItem(from("SP"), item(125), {icms(18)}).front().value, 23);
}

TEST(TaxEngine, ApportionsByValueWithTheRemainderOnTheLastItem) {
    EXPECT_EQ(apportion({10000, 10000, 10000}, 1000), (std::vector<Cents>{333, 333, 334}));
    EXPECT_EQ(apportion({30000, 10000}, 101), (std::vector<Cents>{76, 25})); // 75.75 -> 76
    EXPECT_EQ(apportion({0, 0}, 500), (std::vector<Cents>{0, 500}));
    // Shares rounded up would give 1+1+1+1+1 = 5 of 3 cents and leave the last item -2.
    EXPECT_EQ(apportion({1, 1, 1, 1, 1, 0}, 3), (std::vector<Cents>{1, 1, 1, 0, 0, 0}));

    // Three items of 10.01 with a freight of 10.00 and a discount of 1.00: the ICMS total is
    // the sum of the items' rounded values (3 x 1.80 = 5.40), not 18% of the invoice (5.41).
    std::vector<InvoiceItem> items(3);
    for (int i = 0; i < 3; ++i) {
        items[i].item = item(1001);
        items[i].item.sequence = QString::number(i + 1).rightJustified(4, QLatin1Char('0'));
        items[i].rules = {icms(18)};
    }
    InvoiceCharges none;
    EXPECT_EQ(computeInvoice(from("SP"), items, none).totals.at("01").value, 540);
    InvoiceCharges charges;
    charges.freight = 1000;
    charges.discount = 100;
    const InvoiceTaxes taxes = computeInvoice(from("SP"), items, charges);
    // Bases: 10.01 + 3.33 - 0.33 = 13.01 twice, 10.01 + 3.34 - 0.34 = 13.01 on the last.
    Cents sum = 0;
    for (const auto& lines : taxes.items) {
        EXPECT_EQ(lines.front().base, 1301);
        sum += lines.front().value;
    }
    EXPECT_EQ(taxes.totals.at("01").value, sum);
    EXPECT_EQ(taxes.totals.at("01").base, 3903);
}

TEST(TaxEngine, RefusesWhatItCannotComputeNamingTheTaxAndTheItem) {
    ItemInput negativeQuantity = item(1000);
    negativeQuantity.quantity = -1;
    ItemInput negativePrice = item(1000);
    negativePrice.unitPrice = -0.01;
    ItemInput bigDiscount = item(1000);
    bigDiscount.discount = 1001;
    const struct {
        ItemInput item;
        Purchase purchase;
        std::vector<TaxRule> rules;
        const char* message;
    } cases[] = {
        {negativeQuantity,
         from("SP"),
         {icms(18)},
         "Item 0001: a quantidade não pode ser negativa."},
        {negativePrice,
         from("SP"),
         {icms(18)},
         "Item 0001: o preço unitário não pode ser negativo."},
        {bigDiscount, from("SP"), {icms(18)}, "Item 0001: o desconto de 10,01 é maior"},
        {item(1000),
         from("SP"),
         {icms(100.5)},
         "ICMS do item 0001: a alíquota de 100,50% deve estar entre 0 e 100%."},
        {item(1000),
         from("SP"),
         {icms(18, "00")},
         "ICMS do item 0001: a situação tributária (CST) \"00\" deve ter 3 dígitos."},
        {item(1000),
         from("SP"),
         {rule("01", "ICMS", TaxKind::Icms, 18, "000", "110")},
         "ICMS do item 0001: o código fiscal da operação (CFOP) \"110\" deve ter 4 dígitos."},
        {item(1000),
         from("SP"),
         {icms(0)},
         "ICMS do item 0001: não há alíquota cadastrada para a compra de SP para SP."},
        {item(1000),
         from("SP"),
         {icms(18, "010"), st(18, std::nullopt)},
         "ICMSST do item 0001: não há MVA cadastrada para o produto."},
        {item(1000),
         from("SP"),
         {st(18, 40)},
         "ICMSST do item 0001: falta a incidência do ICMS próprio"},
    };
    for (const auto& c : cases) {
        try {
            computeItem(c.purchase, c.item, c.rules);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const TaxError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.message)))
                << e.message().toStdString();
        }
    }
}
