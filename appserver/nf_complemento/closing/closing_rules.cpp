/*
 * Checks whether an invoice may be closed, using facts gathered beforehand, and returns one result
 * record per problem found. checkClosing runs the header checks first, then the product, stock,
 * tax and budget rules, and finally the text problems; each step appends to one shared list, so
 * the records always come out in the same order. Release codes in the arguments make some records
 * non-blocking, and anyBlocking then tells whether anything still stops the closing. budgetRecords
 * and amountPerAccount are also exposed so the budget check can run on its own.
 */
#include "appserver/nf_complemento/closing/closing_rules.h"

#include <QSet>
#include <cmath>

namespace nfe::appserver::nf::closing {

namespace {

// Builds a record with object4 left empty; a record blocks unless the caller passes false.
ResultRecord record(const QString& code, const QString& o1 = {}, const QString& o2 = {},
                    const QString& o3 = {}, double o5 = 0, bool blocking = true) {
    return ResultRecord{code, o1, o2, o3, {}, o5, blocking};
}

QString f(const Row& r, const char* field) {
    return r.text(QLatin1String(field));
}

// ICMS situations: the last two digits of the three-digit code (origin + taxation).
const QSet<QString> kIcmsTaxations = {"00", "10", "20", "30", "40", "41",
                                      "50", "51", "60", "70", "90"};
// Taxations that charge the tax, so its value may not be zero.
const QSet<QString> kIcmsCharged = {"00", "10", "20", "70"};
// Taxations that carry tax substitution.
const QSet<QString> kIcmsSubstitution = {"10", "30", "60", "70"};

bool isIcms(const QString& acronym) {
    return acronym == QLatin1String("ICMS");
}

// The ST row carries the ICMS situation it was withheld under: origin + taxation, like the ICMS.
bool hasIcmsCst(const QString& acronym) {
    return isIcms(acronym) || acronym == QLatin1String("ICMSST");
}

void productRules(const Invoice& inv, const ClosingFacts& facts, QList<ResultRecord>& out) {
    // Reports each product once even when several items carry it; an unknown or inactive product
    // is reported in place of an inactive stock product, never alongside it.
    QSet<QString> seen;
    for (const Row& item : inv.items) {
        const QString product = f(item, "CDPRODUTO");
        if (seen.contains(product))
            continue;
        seen.insert(product);
        // A product missing from facts.products gets default ProductFacts, whose known is false,
        // so it is reported as DFE11000_3.
        const ProductFacts p = facts.products.value(product);
        if (!p.known || !p.active)
            out << record(QStringLiteral("DFE11000_3"), product);
        else if (facts.movesStock && !p.stockProductActive)
            out << record(QStringLiteral("DFE11000_5"), product);
    }
}

void stockRules(const ClosingArgs& args, const ClosingFacts& facts, QList<ResultRecord>& out) {
    if (!facts.movesStock)
        return;
    if (facts.pendingInventory)
        out << record(QStringLiteral("DFE11000_6"), facts.branch);
    if (facts.implantationDone)
        out << record(QStringLiteral("LIB00200_2"), facts.branch, {}, {}, 0,
                      !args.released(QStringLiteral("LIB00200_2")));
    // Re-closing would take back nothing and post the whole invoice again as if it were new:
    // the stock and the invoice must first agree. No release lifts it.
    if (!facts.stockLaunchNotPosted.isEmpty())
        out << record(QStringLiteral("LIB00200_5"), facts.branch, facts.stockLaunchNotPosted);
    // A negative balance is lifted only when the branch allows negative stock and the clerk has
    // also released LIB00200_3; either one alone keeps it blocking.
    const bool negativeReleased =
        facts.negativeStockAllowed && args.released(QStringLiteral("LIB00200_3"));
    // QHash iteration order is unspecified, so the products are sorted to keep the records in a
    // stable order.
    QStringList products = facts.lowestBalance.keys();
    products.sort();
    for (const QString& product : products)
        if (facts.lowestBalance.value(product) < -1e-9)
            out << record(QStringLiteral("LIB00200_3"), product, {}, {}, 0, !negativeReleased);
}

void taxRules(const Invoice& inv, const ClosingFacts& facts, QList<ResultRecord>& out) {
    QHash<QString, QSet<QString>> taxesOf; // item -> taxes
    QHash<QString, QString> icmsCstOf;     // item -> ICMS situation
    for (const Row& t : inv.itemTaxes) {
        const QString item = f(t, "NRSEQITPROD"), tax = f(t, "CDIMPOSTO");
        // A tax with no known acronym is reported under its own code.
        const QString acronym = facts.taxAcronym.value(tax, tax);
        taxesOf[item].insert(tax);
        const QString cst = f(t, "CDSITUTRIBIT");
        // The ICMS situation is stored before the requiresCst check, so the substitution check at
        // the end still sees it when CSTs are not required. For an item with several ICMS rows,
        // the last row wins.
        if (isIcms(acronym))
            icmsCstOf.insert(item, cst);
        if (!facts.requiresCst)
            continue;
        if (cst.isEmpty()) {
            out << record(QStringLiteral("CSTEMPTINV"), item, {}, acronym);
            continue;
        }
        // ICMS and ICMSST need origin digit plus a listed taxation, so "060" passes and "065"
        // fails; every other tax needs two digits, such as "01".
        const bool valid =
            hasIcmsCst(acronym)
                ? cst.size() == 3 && cst[0].isDigit() && kIcmsTaxations.contains(cst.right(2))
                : cst.size() == 2 && cst[0].isDigit() && cst[1].isDigit();
        // A taxation that charges ICMS with a value under half a cent, such as "000" with 0.00, is
        // flagged unless the supplier is in the simplified regime.
        if (!valid)
            out << record(QStringLiteral("CSTINVALID"), item, cst, acronym);
        else if (isIcms(acronym) && !facts.simplifiedSupplier &&
                 kIcmsCharged.contains(cst.right(2)) &&
                 std::abs(t.number(QStringLiteral("VRIMPOSTOIT"))) < 0.005)
            out << record(QStringLiteral("CSTVRIMP"), item, acronym);
    }
    for (const Row& item : inv.items) {
        const QString seq = f(item, "NRSEQITPROD");
        QStringList missing;
        for (const QString& tax : facts.requiredItemTaxes)
            if (!taxesOf.value(seq).contains(tax))
                missing << facts.taxAcronym.value(tax, tax);
        if (!missing.isEmpty())
            out << record(QStringLiteral("SEMIMPOBRI"), missing.join(QStringLiteral(", ")),
                          f(item, "CDPRODUTO"));
        if (facts.requiresCfop) {
            const QString cfop = f(item, "CDFISOPEITEM");
            // The CFOP's first digit must be 3 for an issuer abroad, 1 when the states match or
            // the issuer state is empty, and 2 otherwise. For example, issuer SP and receiver RJ
            // require a CFOP starting with '2'.
            const QChar expected =
                facts.issuerAbroad ? QLatin1Char('3')
                : facts.issuerState.isEmpty() || facts.issuerState == facts.receiverState
                    ? QLatin1Char('1')
                    : QLatin1Char('2');
            if (cfop.isEmpty() || cfop[0] != expected)
                out << record(QStringLiteral("1CFOPINV"), seq);
        }
    }
    QSet<QString> bodyTaxes;
    double substitution = 0;
    for (const Row& t : inv.taxTotals) {
        bodyTaxes.insert(f(t, "CDIMPOSTO"));
        // value() without a default gives an empty acronym for an unmapped tax, so only taxes
        // mapped to ICMSST add to the substitution total.
        if (facts.taxAcronym.value(f(t, "CDIMPOSTO")) == QLatin1String("ICMSST"))
            substitution += t.number(QStringLiteral("VRTOTIMPONF"));
    }
    QStringList missing;
    for (const QString& tax : facts.requiredInvoiceTaxes)
        if (!bodyTaxes.contains(tax))
            missing << facts.taxAcronym.value(tax, tax);
    if (!missing.isEmpty())
        out << record(QStringLiteral("CORPONF"), missing.join(QStringLiteral(", ")));
    // When the body carries ICMS ST, at least one item's ICMS situation must be one that carries
    // substitution; otherwise CSTICMSST is reported once for the invoice.
    if (substitution > 0.005) {
        bool anySubstitutionItem = false;
        for (const QString& cst : icmsCstOf)
            anySubstitutionItem |= kIcmsSubstitution.contains(cst.right(2));
        if (!anySubstitutionItem)
            out << record(QStringLiteral("CSTICMSST"));
    }
}

void budgetRules(const Invoice& inv, const ClosingArgs& args, const ClosingFacts& facts,
                 QList<ResultRecord>& out) {
    // Budget alerts count as confirmed once LIB00600_1 is in the release list.
    out << budgetRecords(inv, facts, args.released(QStringLiteral("LIB00600_1")));
}

} // namespace

QList<ResultRecord> budgetRecords(const Invoice& inv, const ClosingFacts& facts,
                                  bool alertsConfirmed) {
    QList<ResultRecord> out;
    const QHash<QString, double> amounts = amountPerAccount(inv);
    for (const BudgetFacts& b : facts.budgets) {
        const double amount = amounts.value(b.account);
        // An account the payables do not name gets 0 and is skipped. A zero budget is also
        // skipped, which keeps the percentage below from dividing by zero.
        if (amount <= 0 || b.budget <= 0)
            continue;
        const bool monthly = b.kind == QLatin1String("C");
        // Only the monthly kind "C" adds what the month used before. For example, budget 1000,
        // usedBefore 700 and amount 250 give used 950, so the budget is not exceeded.
        const double used = (monthly ? b.usedBefore : 0) + amount;
        const QString month = QString::number(b.month);
        // Going over the budget by more than half a cent always blocks, and the alert check is
        // skipped for that budget.
        if (used > b.budget + 0.005) {
            out << record(monthly ? QStringLiteral("ORC1") : QStringLiteral("ORC2"), facts.branch,
                          b.account, month);
            continue;
        }
        // The percentage is rounded to two decimals: 950/1000 gives 95.0, which reaches an
        // alertPercent of 90 and yields ORC3.
        const double percent = std::round(used / b.budget * 10000.0) / 100.0;
        if (percent >= b.alertPercent)
            out << record(monthly ? QStringLiteral("ORC3") : QStringLiteral("ORC4"), facts.branch,
                          b.account, month, percent, !alertsConfirmed);
    }
    return out;
}

QHash<QString, double> amountPerAccount(const Invoice& inv) {
    QHash<QString, double> out;
    for (const Row& p : inv.payables)
        out[f(p, "CDCLASSFINA")] += p.number(QStringLiteral("VRORIGPAG"));
    out.remove(QString());
    return out;
}

QList<ResultRecord> checkClosing(const Invoice& inv, const ClosingArgs& args,
                                 const ClosingFacts& facts) {
    QList<ResultRecord> out;
    // An unknown operation type is reported but does not stop the remaining rules from running.
    if (!facts.operationKnown)
        out << record(QStringLiteral("ERROOUTRO"),
                      QStringLiteral("Tipo de operação %1 não cadastrado para entradas.")
                          .arg(f(inv.header, "CDTIPOOPER")));
    if (!facts.duplicateBranch.isEmpty())
        out << record(QStringLiteral("DFE11000_2"), facts.duplicateBranch,
                      facts.duplicateEntry.toString(QStringLiteral("dd/MM/yyyy")));
    if (!facts.seriesKnown)
        out << record(QStringLiteral("DFE11000_4"), f(inv.header, "CDSERIEENTR"));
    productRules(inv, facts, out);
    if (facts.outsideIntegration)
        out << record(QStringLiteral("DFE11000_7"), facts.branch);
    if (facts.outsourcingWarehouseMissing)
        out << record(QStringLiteral("TERCEEMPTY"), facts.branch);
    stockRules(args, facts, out);
    taxRules(inv, facts, out);
    budgetRules(inv, args, facts, out);
    for (const QString& problem : facts.afProblems)
        out << record(QStringLiteral("ERROOUTRO"), problem);
    for (const QString& seq : facts.auditedItemsRemoved)
        out << record(QStringLiteral("ERROOUTRO"),
                      QStringLiteral("O item %1 não pode ser excluído: existe auditoria para o "
                                     "mesmo.")
                          .arg(seq));
    for (const QString& seq : facts.settledInstalmentsChanged)
        out << record(QStringLiteral("ERROOUTRO"),
                      QStringLiteral("A parcela %1 já foi baixada no contas a pagar: as parcelas "
                                     "desta nota fiscal não podem ser alteradas.")
                          .arg(seq));
    return out;
}

bool anyBlocking(const QList<ResultRecord>& records) {
    // Returns true as soon as any record blocks; an empty list gives false.
    for (const ResultRecord& r : records)
        if (r.blocking)
            return true;
    return false;
}

} // namespace nfe::appserver::nf::closing
