/*
 * Turns the rules resolved for each item into tax lines using integer arithmetic only: money in
 * cents, rates in millionths, products widened to __int128 and rounded by divRound. computeItem
 * checks the item and its rules and makes one line per rule, in rule order. It then fills the
 * lines in a fixed sequence: IPI, own ICMS, ICMS ST, then PIS/COFINS and plain taxes. Each later
 * base reads what earlier steps left in ipiValue, ownIcms, notionalIcms and stValue.
 * computeInvoice spreads the invoice's charges over the items by their totals, computes each item
 * and sums its lines by tax code.
 */
#include "appserver/nf_complemento/taxes/engine.h"

#include <QSet>
#include <cmath>

namespace nfe::appserver::taxes {

namespace {

// A double read from a decimal text (2.675) may sit a hair below the half; the nudge, relative to
// the value, puts it back on the decimal the user wrote without moving any real value.
qint64 roundScaled(double scaled) {
    // Works on the magnitude and restores the sign, so halves go away from zero. Example: 2.675 x
    // 100 reads as 267.49999999999997; adding 0.5 and a nudge of about 2.7e-11 passes 268, so the
    // floor is 268, and -2.675 gives -268.
    const double a = std::fabs(scaled);
    const auto r = qint64(std::floor(a + 0.5 + a * 1e-13));
    return scaled < 0 ? -r : r;
}

// Two decimals with a comma as separator, as the messages show them: 180000 becomes "18,00".
QString percentText(Rate r) {
    return QString::number(percentOf(r), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The same form for money: 12345 cents becomes "123,45".
QString moneyText(Cents c) {
    return QString::number(reaisOf(c), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// An empty string passes; the callers test the length first.
bool allDigits(const QString& s) {
    for (QChar ch : s)
        if (!ch.isDigit())
            return false;
    return true;
}

// Every tax refusal starts with the rule's acronym and the item's sequence.
[[noreturn]] void refuseTax(const TaxRule& rule, const ItemInput& item, const QString& why) {
    throw TaxError(QStringLiteral("%1 do item %2: %3").arg(rule.acronym, item.sequence, why));
}

// The checks run in this order and only the first failure is thrown. A discount equal to the total
// passes and leaves the goods at zero.
void checkItem(const ItemInput& item) {
    const auto refuse = [&](const QString& why) {
        throw TaxError(QStringLiteral("Item %1: %2").arg(item.sequence, why));
    };
    if (item.quantity < 0)
        refuse(QStringLiteral("a quantidade não pode ser negativa."));
    if (item.unitPrice < 0)
        refuse(QStringLiteral("o preço unitário não pode ser negativo."));
    if (item.total < 0)
        refuse(QStringLiteral("o valor total não pode ser negativo."));
    if (item.discount < 0)
        refuse(QStringLiteral("o desconto não pode ser negativo."));
    if (item.discount > item.total)
        refuse(QStringLiteral("o desconto de %1 é maior que o valor total de %2.")
                   .arg(moneyText(item.discount), moneyText(item.total)));
    if (item.freight < 0 || item.insurance < 0 || item.otherExpenses < 0)
        refuse(QStringLiteral("frete, seguro e outras despesas não podem ser negativos."));
}

// Rate, pair rate and base reduction must lie in 0..kWhole inclusive, while the MVA only must not
// be negative, so a margin above 100% passes. ICMS and ICMS ST need a 3-digit CST even when it is
// empty; other kinds accept an empty CST or exactly 2 digits. An empty CFOP is accepted.
void checkRule(const TaxRule& rule, const ItemInput& item) {
    const auto inRange = [](Rate r) { return r >= 0 && r <= kWhole; };
    if (!inRange(rule.rate))
        refuseTax(rule, item,
                  QStringLiteral("a alíquota de %1% deve estar entre 0 e 100%.")
                      .arg(percentText(rule.rate)));
    if (rule.pairRate && !inRange(*rule.pairRate))
        refuseTax(rule, item,
                  QStringLiteral("a alíquota de %1% entre os estados deve estar entre 0 e 100%.")
                      .arg(percentText(*rule.pairRate)));
    if (!inRange(rule.baseReduction))
        refuseTax(rule, item,
                  QStringLiteral("a redução de base de %1% deve estar entre 0 e 100%.")
                      .arg(percentText(rule.baseReduction)));
    if (rule.mva && *rule.mva < 0)
        refuseTax(rule, item, QStringLiteral("a MVA não pode ser negativa."));
    const bool icms = rule.kind == TaxKind::Icms || rule.kind == TaxKind::IcmsSt;
    if (icms && (rule.cst.size() != 3 || !allDigits(rule.cst)))
        refuseTax(
            rule, item,
            QStringLiteral("a situação tributária (CST) \"%1\" deve ter 3 dígitos.").arg(rule.cst));
    if (!icms && !rule.cst.isEmpty() && (rule.cst.size() != 2 || !allDigits(rule.cst)))
        refuseTax(
            rule, item,
            QStringLiteral("a situação tributária (CST) \"%1\" deve ter 2 dígitos.").arg(rule.cst));
    if (!rule.cfop.isEmpty() && (rule.cfop.size() != 4 || !allDigits(rule.cfop)))
        refuseTax(rule, item,
                  QStringLiteral("o código fiscal da operação (CFOP) \"%1\" deve ter 4 dígitos.")
                      .arg(rule.cfop));
}

// Copies the rule's identity, rate, reduction and CST. Base and value start at zero and the fiscal
// code at '1', so a line the later steps leave alone keeps them.
TaxLine lineOf(const TaxRule& rule) {
    TaxLine l;
    l.code = rule.code;
    l.acronym = rule.acronym;
    l.treatment = rule.treatment;
    l.kind = rule.kind;
    l.rate = rule.rate;
    l.baseReduction = rule.baseReduction;
    l.cst = rule.cst;
    l.fiscalCode = QLatin1Char('1');
    return l;
}

// Returns the only rule of the kind, or nullptr when there is none; a second one is refused,
// naming both. The pointer points into rules, and lineFor turns it back into the index of the
// matching line.
const TaxRule* single(const std::vector<TaxRule>& rules, TaxKind kind, const ItemInput& item) {
    const TaxRule* found = nullptr;
    for (const TaxRule& r : rules) {
        if (r.kind != kind)
            continue;
        if (found)
            refuseTax(r, item,
                      QStringLiteral("há mais de uma incidência do mesmo cálculo (%1 e %2).")
                          .arg(found->acronym, r.acronym));
        found = &r;
    }
    return found;
}

} // namespace

// 2.675 reais gives 268 cents.
Cents roundCents(double reais) {
    return roundScaled(reais * 100.0);
}

// 18.0 percent gives 180000.
Rate rateOfPercent(double percent) {
    return roundScaled(percent * 10'000.0);
}

double percentOf(Rate rate) {
    return double(rate) / 10'000.0;
}

double reaisOf(Cents cents) {
    return double(cents) / 100.0;
}

// Adds half the denominator to the magnitude before dividing. Examples: 5/2 gives (10 + 2) / 4 =
// 3, -5/2 gives -3, and 7/4 gives (14 + 4) / 8 = 2.
qint64 divRound(__int128 numerator, __int128 denominator) {
    const __int128 twice = 2 * denominator;
    if (numerator >= 0)
        return qint64((2 * numerator + denominator) / twice);
    return -qint64((-2 * numerator + denominator) / twice);
}

// The product is taken in __int128 so it cannot overflow before the division: 10000 cents at
// 180000 gives 1800 cents.
Cents applyRate(Cents base, Rate rate) {
    return divRound(__int128(base) * rate, kWhole);
}

// Example: weights 100, 200 and 300 with an amount of 100 give 17 (16.67 rounded), then 33, and
// the last takes the 50 left, summing to 100. When the weights add to zero or less, the whole
// amount goes to the last.
std::vector<Cents> apportion(const std::vector<Cents>& weights, Cents amount) {
    std::vector<Cents> shares(weights.size(), 0);
    // The early return also keeps back() from running on an empty vector.
    if (weights.empty() || amount == 0)
        return shares;
    __int128 whole = 0;
    for (Cents w : weights)
        whole += w;
    Cents left = amount;
    if (whole > 0) {
        for (size_t i = 0; i + 1 < weights.size(); ++i) {
            Cents share = divRound(__int128(amount) * weights[i], whole);
            // For a negative amount the clamp runs the other way, keeping each share between what
            // is left and zero.
            share =
                amount > 0 ? std::clamp<Cents>(share, 0, left) : std::clamp<Cents>(share, left, 0);
            shares[i] = share;
            left -= share;
        }
    }
    shares.back() = left;
    return shares;
}

bool importedOrigin(QChar goodsOrigin) {
    return goodsOrigin == QLatin1Char('1') || goodsOrigin == QLatin1Char('2') ||
           goodsOrigin == QLatin1Char('3') || goodsOrigin == QLatin1Char('8');
}

// Imported goods are tested first, whatever the states. Example with origin '0': SP to BA gives
// 70000, while BA to SP and SP to RJ give 120000.
Rate interstateRate(const QString& origin, const QString& destination, QChar goodsOrigin) {
    static const QSet<QString> southAndSoutheast = {QStringLiteral("SP"), QStringLiteral("RJ"),
                                                    QStringLiteral("MG"), QStringLiteral("PR"),
                                                    QStringLiteral("SC"), QStringLiteral("RS")};
    if (importedOrigin(goodsOrigin))
        return 40'000;
    if (southAndSoutheast.contains(origin) && !southAndSoutheast.contains(destination))
        return 70'000;
    return 120'000;
}

// Computes [(W + mva)(W - interstate) - W(W - internal)] / (W - internal), with W = kWhole. It
// divides by a further 100 and multiplies back, so the result is a multiple of 100 millionths.
// Example: MVA 40%, interstate 12%, internal 18% gives 412000000000 / 82000000, which rounds to
// 5024, so 502400, that is 50.24%.
Rate adjustedMva(Rate mva, Rate interstate, Rate internal) {
    const __int128 keep = kWhole - internal;
    const __int128 numerator =
        __int128(kWhole + mva) * (kWhole - interstate) - __int128(kWhole) * keep;
    return divRound(numerator, keep * 100) * 100;
}

std::vector<TaxLine> computeItem(const Purchase& purchase, const ItemInput& item,
                                 const std::vector<TaxRule>& rules) {
    checkItem(item);
    for (const TaxRule& rule : rules)
        checkRule(rule, item);

    // A purchase from abroad is not interstate: the origin only changes the CFOP's first digit,
    // and its ICMS takes the rule's rates as an internal purchase would.
    const bool foreign = purchase.originState == QLatin1String("EX");
    const bool interstate = !foreign && purchase.originState != purchase.destinationState;
    const bool imported = importedOrigin(item.goodsOrigin);
    // Never negative, since checkItem refuses a discount above the total.
    const Cents goods = item.total - item.discount;
    const Cents charges = item.freight + item.insurance + item.otherExpenses;

    std::vector<TaxLine> lines;
    lines.reserve(rules.size());
    for (const TaxRule& rule : rules)
        lines.push_back(lineOf(rule));
    // The rule pointer comes from single and points into rules, so its offset is the index of its
    // line.
    const auto lineFor = [&](const TaxRule* rule) -> TaxLine* {
        return rule ? &lines[size_t(rule - rules.data())] : nullptr;
    };

    // IPI first: it may enter the ICMS base and always enters the ST base.
    const TaxRule* ipiRule = single(rules, TaxKind::Ipi, item);
    Cents ipiValue = 0;
    bool ipiCredited = false;
    // The base is the goods plus charges, and there are three outcomes. A simplified supplier gets
    // rate zero. A rate of zero or CST 01 to 05 gives value zero and code '2'. Otherwise the value
    // is computed and credited ('1') only with CST empty or "00" and not for use or consumption.
    // ipiValue is zero in the first two cases.
    if (TaxLine* ipi = lineFor(ipiRule)) {
        static const QSet<QString> zeroCst = {"01", "02", "03", "04", "05"};
        ipi->base = goods + charges;
        if (purchase.simplifiedSupplier) {
            // A supplier in the simplified regime does not charge IPI on the invoice.
            ipi->rate = 0;
            ipi->fiscalCode = QLatin1Char('3');
        } else if (ipi->rate == 0 || zeroCst.contains(ipi->cst)) {
            ipi->rate = 0;
            ipi->fiscalCode = QLatin1Char('2');
        } else {
            ipi->value = applyRate(ipi->base, ipi->rate);
            ipiCredited = (ipi->cst.isEmpty() || ipi->cst == QLatin1String("00")) &&
                          !purchase.useOrConsumption;
            ipi->fiscalCode = QLatin1Char(ipiCredited ? '1' : '3');
        }
        ipiValue = ipi->value;
    }

    const TaxRule* icmsRule = single(rules, TaxKind::Icms, item);
    Rate icmsRate = 0;
    Cents ownIcms = 0;      // highlighted on the invoice
    Cents notionalIcms = 0; // what the ST deducts, highlighted or not
    QString icmsSituation;
    if (TaxLine* icms = lineFor(icmsRule)) {
        // The rule's CST keeps its situation digits but takes the item's goods origin as its first
        // digit: rule "000" with origin '1' becomes "100", situation "00".
        icmsSituation = icms->cst.mid(1);
        icms->cst = item.goodsOrigin + icmsSituation;
        icms->baseMode = QStringLiteral("3");
        // Interstate: the state pair's rate unless the goods are imported, in which case the table
        // rate. Within one state: the pair's rate if registered, else the rule's.
        if (interstate)
            icmsRate = icmsRule->pairRate && !imported
                           ? *icmsRule->pairRate
                           : interstateRate(purchase.originState, purchase.destinationState,
                                            item.goodsOrigin);
        else
            icmsRate = icmsRule->pairRate.value_or(icmsRule->rate);
        icms->rate = icmsRate;
        static const QSet<QString> exempt = {"30", "40", "41"};
        static const QSet<QString> elsewhere = {"50", "51", "60"};
        // Exempt and taxed-elsewhere situations leave base and value at zero. icmsRate keeps its
        // value, which the ST step still compares with the internal rate.
        if (exempt.contains(icmsSituation) || elsewhere.contains(icmsSituation)) {
            icms->rate = 0;
            icms->baseReduction = 0;
            icms->fiscalCode = QLatin1Char(exempt.contains(icmsSituation) ? '2' : '3');
        } else {
            if (icmsRate == 0)
                refuseTax(*icmsRule, item,
                          QStringLiteral("não há alíquota cadastrada para a compra de %1 para %2.")
                              .arg(purchase.originState, purchase.destinationState));
            // IPI enters the ICMS base only for use or consumption. Example: a gross of 10000 with
            // reduction 333300 gives a base of 10000 x 666700 / 1000000 = 6667 cents.
            const Cents gross = goods + charges + (purchase.useOrConsumption ? ipiValue : 0);
            icms->base = applyRate(gross, kWhole - icms->baseReduction);
            notionalIcms = applyRate(icms->base, icmsRate);
            // notionalIcms is set before this branch, so a simplified supplier's ICMS is still
            // what the ST deducts, even though the line's value stays zero.
            if (purchase.simplifiedSupplier) {
                // Not highlighted by a supplier in the simplified regime: nothing to credit.
                icms->rate = 0;
                icms->fiscalCode = QLatin1Char('3');
            } else {
                icms->value = notionalIcms;
                ownIcms = notionalIcms;
                icms->fiscalCode = QLatin1Char(purchase.useOrConsumption ? '3' : '1');
            }
        }
    }

    const TaxRule* stRule = single(rules, TaxKind::IcmsSt, item);
    Cents stValue = 0;
    if (TaxLine* st = lineFor(stRule)) {
        // ST is refused without an own-ICMS rule, since its situation and deduction come from that
        // rule.
        if (!icmsRule)
            refuseTax(
                *stRule, item,
                QStringLiteral("falta a incidência do ICMS próprio, que o ICMS ST desconta."));
        st->fiscalCode = QLatin1Char('3');
        st->cst = item.goodsOrigin + stRule->cst.mid(1);
        static const QSet<QString> withSt = {"10", "30", "70"};
        // Only ICMS situations 10, 30 and 70 compute ST; any other, including an empty situation,
        // leaves the line's value at zero.
        if (!withSt.contains(icmsSituation)) {
            // The ICMS situation says the tax was withheld earlier or is not due here.
            st->rate = 0;
            st->baseReduction = 0;
        } else {
            // The margin is taxed at the destination's internal rate; a state pair's rate
            // speaks for the destination only inside one state.
            const Rate internal =
                !interstate && stRule->pairRate ? *stRule->pairRate : stRule->rate;
            // An internal rate of 100% or more is refused along with zero, which also keeps
            // adjustedMva's divisor above zero.
            if (internal == 0 || internal >= kWhole)
                refuseTax(*stRule, item,
                          QStringLiteral("não há alíquota interna cadastrada para %1.")
                              .arg(purchase.destinationState));
            if (!stRule->mva)
                refuseTax(*stRule, item, QStringLiteral("não há MVA cadastrada para o produto."));
            // The margin is adjusted only for interstate purchases whose ICMS rate is below the
            // internal one.
            st->mvaApplied = interstate && icmsRate < internal
                                 ? adjustedMva(*stRule->mva, icmsRate, internal)
                                 : *stRule->mva;
            st->rate = internal;
            st->stBaseMode = QStringLiteral("4");
            const Cents gross = goods + charges + ipiValue;
            // Margin and reduction are applied in one division, so the base is rounded once.
            // Example: a gross of 10000 with margin 502400 and no reduction gives 15024 cents.
            st->base =
                divRound(__int128(gross) * (kWhole + st->mvaApplied) * (kWhole - st->baseReduction),
                         __int128(kWhole) * kWhole);
            // Continuing the example: 15024 at 18% is 2704, and less own ICMS of 1200 that gives
            // 1504. Situation 30 deducts nothing, and a negative difference becomes zero.
            const Cents deducted = icmsSituation == QLatin1String("30") ? 0 : notionalIcms;
            st->value = std::max<Cents>(0, applyRate(st->base, internal) - deducted);
        }
        stValue = st->value;
    }

    // A second pass over every line. It fills PIS/COFINS and plain taxes, which need ownIcms and
    // ipiValue, and sets the CFOP and accounting value on all lines, the ones already computed
    // included.
    for (size_t i = 0; i < rules.size(); ++i) {
        TaxLine& l = lines[i];
        const TaxRule& rule = rules[i];
        if (rule.kind == TaxKind::PisCofins) {
            // The credit is on what the goods cost without the ICMS the invoice highlights;
            // IPI that is not recovered is part of that cost.
            l.base = goods + charges - ownIcms + (ipiCredited ? 0 : ipiValue);
            if (l.rate == 0) {
                l.fiscalCode = QLatin1Char('2');
            } else {
                l.value = applyRate(l.base, l.rate);
                // Credit applies only with a CST that is empty or starts with 5 or 6, and never
                // for use or consumption.
                const bool creditCst = l.cst.isEmpty() || l.cst.startsWith(QLatin1Char('5')) ||
                                       l.cst.startsWith(QLatin1Char('6'));
                l.fiscalCode = QLatin1Char(creditCst && !purchase.useOrConsumption ? '1' : '3');
            }
        } else if (rule.kind == TaxKind::Plain) {
            l.base = goods + charges;
            l.value = applyRate(l.base, l.rate);
        }
        if (!rule.cfop.isEmpty()) {
            // The rule's CFOP keeps its last three digits: "1102" becomes "2102" on an interstate
            // purchase and "3102" from abroad.
            const QChar direction = QLatin1Char(foreign ? '3' : interstate ? '2' : '1');
            l.cfop = direction + rule.cfop.mid(1);
        }
        // Every line of the item carries the same value.
        l.accountingValue = goods + charges + ipiValue + stValue;
    }
    return lines;
}

InvoiceTaxes computeInvoice(const Purchase& purchase, std::vector<InvoiceItem> items,
                            const InvoiceCharges& charges) {
    // Negative invoice charges are refused before anything is apportioned.
    if (charges.freight < 0 || charges.insurance < 0 || charges.otherExpenses < 0 ||
        charges.discount < 0)
        throw TaxError(QStringLiteral(
            "Frete, seguro, outras despesas e desconto da nota não podem ser negativos."));
    std::vector<Cents> weights;
    weights.reserve(items.size());
    // Each item is weighted by its total before discount, and each charge is apportioned on its
    // own, so each one adds up exactly to its invoice amount.
    for (const InvoiceItem& i : items)
        weights.push_back(i.item.total);
    const std::vector<Cents> freight = apportion(weights, charges.freight);
    const std::vector<Cents> insurance = apportion(weights, charges.insurance);
    const std::vector<Cents> other = apportion(weights, charges.otherExpenses);
    const std::vector<Cents> discount = apportion(weights, charges.discount);
    InvoiceTaxes result;
    result.items.reserve(items.size());
    // items is this function's own copy, so the shares added to each item's charges leave the
    // caller's vector unchanged. An item that throws ends the whole call with no result.
    for (size_t i = 0; i < items.size(); ++i) {
        ItemInput& item = items[i].item;
        item.freight += freight[i];
        item.insurance += insurance[i];
        item.otherExpenses += other[i];
        item.discount += discount[i];
        result.items.push_back(computeItem(purchase, item, items[i].rules));
        for (const TaxLine& l : result.items.back()) {
            // Totals are keyed by tax code; acronym and treatment come from the last line seen
            // with that code.
            TaxTotal& t = result.totals[l.code];
            t.acronym = l.acronym;
            t.treatment = l.treatment;
            t.base += l.base;
            t.value += l.value;
        }
    }
    return result;
}

} // namespace nfe::appserver::taxes
