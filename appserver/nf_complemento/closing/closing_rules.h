#pragma once

// The closing's rules as pure functions over the invoice and the facts read about it: each rule
// answers result records the entry screen turns into visible errors. A blocking record means
// nothing is stored; a record some release code lifts blocks only until the clerk confirms it
// in the closing-errors dialog (the release list of the next closing).

#include "appserver/nf_complemento/closing/closing_input.h"

#include <QDate>
#include <QHash>

namespace nfe::appserver::nf::closing {

struct ResultRecord {
    QString code, object, object2, object3, object4;
    double object5 = 0;
    bool blocking = true;
};

struct ProductFacts {
    bool known = false;
    bool active = true;             // the product, and at the branch
    bool stockProductActive = true; // the product whose stock it moves
};

// One budget of the month an instalment's cost account falls in.
struct BudgetFacts {
    QString account; // CDCLASSFINA
    QString kind;    // "C" the month's consumption, "D" one entry's expense
    int month = 0;
    double budget = 0, alertPercent = 100, usedBefore = 0;
};

struct ClosingFacts {
    QString branch;
    bool operationKnown = true;
    bool movesStock = false;
    bool requiresCst = false;  // operation type's IDOBINFCSTICMENT
    bool requiresCfop = false; // operation type's IDOBINFCSTCFOPEN
    bool seriesKnown = true;
    bool pendingInventory = false;
    bool outsideIntegration = false;          // entry date before the branch's integration start
    bool outsourcingWarehouseMissing = false; // return of processed goods without an agent
    bool implantationDone = false;
    // Non-empty: the stock launch of the stored invoice, which the stock never received (no
    // movement of the invoice at all, though it has items and its type moves stock).
    QString stockLaunchNotPosted;
    bool negativeStockAllowed = false; // branch's IDPERMESTNEG
    QHash<QString, ProductFacts> products;
    // Per stock product: the lowest balance one of its places would be left with.
    QHash<QString, double> lowestBalance;
    QHash<QString, QString> taxAcronym; // tax -> SGIMPOSTO
    QStringList requiredItemTaxes;      // taxes every item must carry
    QStringList requiredInvoiceTaxes;   // taxes the invoice body must carry
    QString issuerState, receiverState; // for the CFOP's first digit; empty: abroad unknown
    bool issuerAbroad = false;
    // A supplier in the simplified regime highlights no ICMS: a zero is its expected value.
    bool simplifiedSupplier = false;
    QString duplicateBranch; // non-empty: the document is already stored there
    QDate duplicateEntry;
    QStringList settledInstalmentsChanged; // settled instalments the closing would change
    QList<BudgetFacts> budgets;
    QStringList afProblems;          // what is wrong with the AF relations, one text each
    QStringList auditedItemsRemoved; // audited items the closing would take out
};

// Every record the rules produce for the invoice, in a stable order.
QList<ResultRecord> checkClosing(const Invoice& invoice, const ClosingArgs& args,
                                 const ClosingFacts& facts);

bool anyBlocking(const QList<ResultRecord>& records);

// The budget records of an invoice against facts.budgets: "ORC1"/"ORC2" when the month's
// consumption or one entry's expense exceeds its budget, "ORC3"/"ORC4" (blocking unless
// alertsConfirmed) when it reaches the alert percentage.
QList<ResultRecord> budgetRecords(const Invoice& invoice, const ClosingFacts& facts,
                                  bool alertsConfirmed);

// The month's consumption of an account as the invoice adds to it, per account.
QHash<QString, double> amountPerAccount(const Invoice& invoice);

} // namespace nfe::appserver::nf::closing
