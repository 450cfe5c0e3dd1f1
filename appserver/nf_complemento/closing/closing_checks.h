#pragma once

// What the closing checks again of the values a client sends, beside the fiscal rules of
// closing_rules: the instalments, the items' quantities and values, the shapes of CSTs and CFOPs,
// the charges and taxes, the header's dates, value, access key and counterpart. The screen checks
// each of them as it is typed; a client that skips or forges the screen meets them here. Each
// fault is a blocking "ERROOUTRO" (or "CSTINVALID") record that names the row at fault, so the
// closing stores nothing. docs/closing.md lists, argument by argument, what is checked.

#include "appserver/nf_complemento/closing/closing_rules.h"

#include <QDate>
#include <QSet>
#include <functional>
#include <optional>

namespace nfe::appserver::nf::closing {

struct SentFacts {
    bool isReturn = false;       // the type gives goods back (IDOPERDEVONF "S", or type 03)
    bool isAdjustment = false;   // the type adjusts values (IDNFAJUSTE "S"): any sign goes
    bool totalsFromFile = false; // the invoice is its NF-e file's (IDNFGERADAVIAXML "S")
    QSet<QString> taxes;         // registered taxes (IMPOSTO)
    QSet<QString> icmsTaxes;     // taxes whose CST has the goods' origin before it (ICMS, ST)
    QHash<QString, QString> taxAcronym; // tax -> SGIMPOSTO, for the records' texts
    bool cstJudgedByRules = false;      // the type demands CSTs: closing_rules judges them
    QSet<QString> charges;              // registered charges (ENCARGO)
    std::function<bool(const QString&)> knownPayableType;
    // The instalments whose days or due date this closing sets (inserted, or changed in them):
    // their days must agree with their due date. A stored instalment keeps what it was given.
    QSet<QString> instalmentsSet;
    double payableAmount = 0; // what the instalments should add up to (docs/payables.md)
    // The new entry date is later than the processing date and neither later flag allows it.
    bool entryAfterProcessing = false;
    QString unknownCounterpart; // non-empty: the text naming the counterpart not registered
};

// Every record of the faults above, in the invoice's order: header, items, item taxes, tax
// totals, charges, instalments; last the non-blocking warning "4" when the instalments do not add
// up to the payable amount.
QList<ResultRecord> checkSentValues(const Invoice& invoice, const SentFacts& facts);

// The instalments whose days or due date a payables delta sets.
QSet<QString> instalmentsSetBy(const std::optional<Rows>& payableDelta);

// The amount the instalments split (docs/payables.md): the invoice value less the withheld taxes
// and the items whose CFOP does not compose the payables, never below 0.
double payableAmountOf(const Invoice& invoice, const QSet<QString>& withheldTaxes,
                       const QSet<QString>& cfopsOutsidePayables);

// Why the stock date a client sent cannot be: later than the entry date, or earlier than the
// earliest of the entry dates and the processing day (the screen sends the earlier of the entry
// date and its stock evolution date). Nothing when it can.
std::optional<QString> stockDateProblem(const QDate& sent, const QDate& entry,
                                        const QDate& earliest);

} // namespace nfe::appserver::nf::closing
