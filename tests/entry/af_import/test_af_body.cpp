// The body of an invoice imported from AFs alone, and the one rule that relates items to AF
// deliveries: tables of AF deliveries in, items, relations, charges and value out.

#include "contract/af_relation.h"
#include "entry/af_import/af_body.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace entry_af;
using nfe::contract::af::OpenDelivery;
using nfe::contract::af::relateQuantities;

namespace {

const QDateTime kFirst(QDate(2024, 6, 18), QTime()), kSecond(QDate(2024, 7, 2), QTime());

AfDelivery delivery(const char* af, const char* product, const QDateTime& date, double programmed,
                    double delivered, double price, double discount = 0, double taxOnTop = 0) {
    AfDelivery d;
    d.af = af;
    d.product = product;
    d.brand = "00001";
    d.date = date;
    d.programmed = programmed;
    d.delivered = delivered;
    d.price = price;
    d.total = std::round(d.open() * price * 100) / 100;
    d.discount = discount;
    d.taxOnTop = taxOnTop;
    return d;
}

TEST(AfRelationRule, FillsTheEarliestOpenDeliveriesUpToWhatTheItemHolds) {
    const struct {
        const char* what;
        double item;
        QList<OpenDelivery> deliveries;
        QList<double> expected;
    } cases[] = {
        {"a partial delivery", 30, {{kSecond, 40, 0, 0}, {kFirst, 60, 20, 0}}, {0, 30}},
        {"the rest of the first, then the second",
         50,
         {{kFirst, 60, 20, 0}, {kSecond, 40, 0, 0}},
         {40, 10}},
        {"more than is open stays unrelated",
         100,
         {{kFirst, 60, 20, 0}, {kSecond, 40, 0, 0}},
         {40, 40}},
        {"written off counts as gone", 10, {{kFirst, 10, 2, 8}, {kSecond, 5, 0, 0}}, {0, 5}},
        {"nothing for a negative item", -5, {{kFirst, 10, 0, 0}}, {0}},
        {"nothing for a quantity that is not a number", std::nan(""), {{kFirst, 10, 0, 0}}, {0}},
        {"a delivery received beyond its programme",
         5,
         {{kFirst, 10, 12, 0}, {kSecond, 5, 0, 0}},
         {0, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relateQuantities(c.item, c.deliveries), c.expected) << c.what;
}

TEST(AfBody, ByAfItemMergesEqualPricesSkipsFreeItemsAndTakesEachDeliveryOnce) {
    const QList<AfDelivery> rows = {
        delivery("A1", "P0", kFirst, 60, 20, 12.5),            // 0: open 40
        delivery("A1", "P0", kSecond, 40, 0, 12.5),            // 1: open 40
        delivery("A1", "P1", kFirst, 40, 0, 7.345, 14.69, 3),  // 2
        delivery("A1", "P2", kFirst, 10, 0, 0),                // 3: a free sample
        delivery("A2", "P0", kFirst, 50, 0, 12.4996),          // 4: 12,500 to three decimals
        delivery("A2", "P0", kSecond, 10, 0, 12.51, 0, 1.255), // 5: another price
    };
    const AfBody body = BuildAfBody(
        rows, {}, {{"01", "Frete", "F", 35}, {"04", "Desconto", "D", 10}, {"01", "Frete", "F", 15}},
        false);
    ASSERT_EQ(body.items.size(), 3);
    const BuiltItem& p0 = body.items[0];
    EXPECT_EQ(p0.product, "P0");
    EXPECT_DOUBLE_EQ(p0.quantity, 130);
    EXPECT_NEAR(p0.total, 500 + 500 + 624.98, 1e-9);
    ASSERT_EQ(p0.relations.size(), 3);
    EXPECT_EQ(p0.relations[0].delivery, 0);
    EXPECT_DOUBLE_EQ(p0.relations[0].quantity, 40); // the delivery's open part, not its 60
    EXPECT_EQ(body.items[1].product, "P1");
    EXPECT_NEAR(body.items[1].discountPercent, 5, 1e-9);
    EXPECT_EQ(body.items[2].unitPrice, 12.51);
    // Charges once each, same code summed; the discount subtracts.
    ASSERT_EQ(body.charges.size(), 2);
    EXPECT_DOUBLE_EQ(body.charges[0].value, 50);
    const double goods = 500 + 500 + 624.98 + (293.8 - 14.69) + 125.1;
    EXPECT_NEAR(body.runningTotal, goods + 50 - 10, 1e-9);
    // The taxes on top are added item by item, each rounded on its own.
    EXPECT_NEAR(body.invoiceValue(2), goods + 40 + 3 + 1.26, 1e-9);
    EXPECT_NEAR(body.invoiceValue(1), goods + 40 + 3 + 1.3, 1e-9);
}

TEST(AfBody, ByDeliveredBillsWhatArrivedAtTheAfsPriceAndRate) {
    AfDelivery worthless = delivery("A1", "P3", kFirst, 5, 0, 0);
    const QList<AfDelivery> rows = {
        delivery("A1", "P0", kSecond, 40, 0, 12.5, 0, 8),
        delivery("A1", "P0", kFirst, 60, 20, 12.5, 25, 8), // open 40, discount 5%
        delivery("A1", "P1", kFirst, 10, 0, 2),            // nothing of it arrived
        worthless,
    };
    const AfBody body =
        BuildAfBody(rows, {{"P0", "00001", 18}, {"P0", "00001", 12}, {"P3", "00001", 5}}, {}, true);
    ASSERT_EQ(body.items.size(), 2);
    const BuiltItem& p0 = body.items[0];
    EXPECT_DOUBLE_EQ(p0.quantity, 30);
    EXPECT_DOUBLE_EQ(p0.total, 375);
    // The first row's rate (0%): the discount follows the row the item was started from.
    EXPECT_DOUBLE_EQ(p0.discount, 0);
    ASSERT_EQ(p0.relations.size(), 1);
    EXPECT_EQ(p0.relations[0].delivery, 1); // the earlier delivery, though listed second
    EXPECT_DOUBLE_EQ(p0.relations[0].quantity, 30);
    EXPECT_DOUBLE_EQ(p0.taxOnTop, 8 * 30 / 40.0);
    // A delivery worth nothing has no discount rate to divide by.
    EXPECT_DOUBLE_EQ(body.items[1].discountPercent, 0);
    EXPECT_DOUBLE_EQ(body.runningTotal, 375);
}

TEST(AfBody, TaxIdLosesOnlyALeadingKindLetter) {
    const struct {
        const char* taxId;
        const char* kind;
        const char* expected;
    } cases[] = {
        {"J12345678000195", "J", "12345678000195"},  {"12345678000195", "J", "12345678000195"},
        {"JF2I3O4K000195", "J", "JF2I3O4K000195"}, // an alphanumeric CNPJ starting with J
        {"J JF2I3O4K0001", "J", "J JF2I3O4K0001"},   {"F12345678909", "F", "12345678909"},
        {"F1234567890", "F", "F1234567890"},         {"IT-99887766", "I", "IT-99887766"},
        {"O12345678000195", "J", "O12345678000195"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaxIdWithoutKind(c.taxId, c.kind), c.expected) << c.taxId;
}

} // namespace
