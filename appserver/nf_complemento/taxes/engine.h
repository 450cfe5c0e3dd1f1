#pragma once

// The tax engine of an incoming invoice: the ICMS, ICMS ST, IPI, PIS and COFINS of each item
// from the rules the tax registry resolved for it. Pure functions over small structs: no SQL,
// nothing read from anywhere, so every rule can be checked by hand. Money is held in whole cents
// and rates in millionths, so no value ever depends on how a binary double rounds.

#include <QString>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace nfe::appserver::taxes {

using Cents = qint64;
using Rate = qint64; // millionths of the whole: 18% is 180000
inline constexpr Rate kWhole = 1'000'000;

// Half away from zero, on the decimal value the double was written as (2.675 gives 2.68).
Cents roundCents(double reais);
Rate rateOfPercent(double percent);
double percentOf(Rate rate);
double reaisOf(Cents cents);
// numerator / denominator rounded half away from zero (denominator > 0).
qint64 divRound(__int128 numerator, __int128 denominator);
// base x rate, rounded to the cent.
Cents applyRate(Cents base, Rate rate);

// Splits amount over the weights in proportion, each share rounded to the cent; the last
// weight takes what the others left, so the shares always add up to the amount. A share is
// never taken beyond what is left, so no item ever receives a negative share.
std::vector<Cents> apportion(const std::vector<Cents>& weights, Cents amount);

// How a tax is computed.
enum class TaxKind {
    Icms,      // own ICMS: base reduction, interstate rates, credit by CST
    IcmsSt,    // ICMS withheld by substitution: MVA, adjusted for interstate purchases
    Ipi,       // on the goods plus freight, insurance and other expenses
    PisCofins, // non-cumulative credit on the acquisition cost without the ICMS
    Plain,     // rate over the goods plus charges
};

// One incidence of a tax on an item, as the registry resolved it.
struct TaxRule {
    QString code;      // CDIMPOSTO
    QString acronym;   // SGIMPOSTO
    QString treatment; // IDTRATIMPO
    TaxKind kind = TaxKind::Plain;
    Rate rate = 0;                // the incidence's (or the product classification's) rate
    std::optional<Rate> pairRate; // a rate registered for the origin and destination states
    Rate baseReduction = 0;       // share of the base left out
    std::optional<Rate> mva;      // added value margin of ICMS ST
    QString cst;                  // ICMS: 3 digits (goods origin + situation); others: 2
    QString cfop;                 // 4 digits; its first digit follows the purchase's direction
};

// What the whole invoice shares.
struct Purchase {
    QString originState;      // the counterpart's state; "EX" for a purchase from abroad
    QString destinationState; // the receiving branch's state
    bool simplifiedSupplier = false;
    bool useOrConsumption = false; // goods the company uses or consumes, not resells
};

struct ItemInput {
    QString sequence; // NRSEQITPROD, named in every refusal
    double quantity = 0;
    double unitPrice = 0;
    Cents total = 0;    // quantity x price
    Cents discount = 0; // the item's own plus its share of the invoice's
    Cents freight = 0, insurance = 0, otherExpenses = 0;
    QChar goodsOrigin = QLatin1Char('0'); // first digit of the ICMS CST
};

struct TaxLine {
    QString code, acronym, treatment;
    TaxKind kind = TaxKind::Plain;
    Rate rate = 0;
    Rate baseReduction = 0;
    Cents base = 0;
    Cents value = 0;
    QChar fiscalCode; // '1' with credit, '2' exempt or not taxed, '3' other without credit
    QString cst, cfop;
    QString baseMode;          // ICMS base mode of the NF-e ("3": operation value)
    QString stBaseMode;        // ICMS ST base mode ("4": margin)
    Cents accountingValue = 0; // what the item costs in all: goods, charges, IPI and ST
    Rate mvaApplied = 0;       // ICMS ST: the margin used, adjusted when interstate
};

// A refusal naming the tax and the item: the engine never answers a zero it did not compute.
class TaxError : public std::runtime_error {
public:
    explicit TaxError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Goods origins 1, 2, 3 and 8 travel between states at 4%.
bool importedOrigin(QChar goodsOrigin);
// The interstate ICMS rate: 4% for imported goods; 7% from the South and Southeast (Espirito
// Santo excepted) to the North, Northeast, Centre-West and Espirito Santo; 12% otherwise.
Rate interstateRate(const QString& origin, const QString& destination, QChar goodsOrigin);
// (1 + MVA) x (1 - interstate) / (1 - internal) - 1, to two decimals of a percent.
Rate adjustedMva(Rate mva, Rate interstate, Rate internal);

// The taxes of one item, in the order of the rules. Throws TaxError.
std::vector<TaxLine> computeItem(const Purchase& purchase, const ItemInput& item,
                                 const std::vector<TaxRule>& rules);

struct InvoiceCharges {
    Cents freight = 0, insurance = 0, otherExpenses = 0, discount = 0;
};
struct InvoiceItem {
    ItemInput item; // its charges are filled by the apportionment
    std::vector<TaxRule> rules;
};
struct TaxTotal {
    QString acronym, treatment;
    Cents base = 0, value = 0;
};
struct InvoiceTaxes {
    std::vector<std::vector<TaxLine>> items;
    std::map<QString, TaxTotal> totals; // by tax code: exactly the sum of the items' lines
};

// Apportions the invoice's charges and discount to the items by value, then computes each item.
InvoiceTaxes computeInvoice(const Purchase& purchase, std::vector<InvoiceItem> items,
                            const InvoiceCharges& charges);

} // namespace nfe::appserver::taxes
