#pragma once

// The documents an invoice relates to: the remittances or entries without invoice it covers, and
// the origin invoices a return gives goods back against, with how much of each origin product
// is left to return. All of them only read; the closing re-checks returns with
// returnQuantityProblems.

#include "appserver/common/contract_module.h"

#include <QHash>
#include <QList>
#include <QString>

namespace nfe::appserver::nf {

// The counterpart whose documents an invoice relates: by tax identifier (and, when given,
// identifier type) or by issuing branch.
struct Counterpart {
    QString personType, taxId, branch;
    bool none() const { return taxId.isEmpty() && branch.isEmpty(); }
};

// GetItemNF(branch, document type, identifier type&, tax identifier&, issuing branch&, launch
// being edited, all mark "T" or ""): the stored entries of that operation type the branch holds
// from the counterpart that no other live invoice relates yet (the launch being edited may
// keep its own). "T" in a counterpart argument means any; with neither a tax identifier nor an
// issuing branch there is no counterpart and no candidate.
rpc::Value relatableDocuments(CallContext& c);

// Whether the branch's stored entry launch is one GetItemNF offers for that document type and
// counterpart to the invoice being edited: the closing's re-check of a related document, so a
// document of another supplier or one another invoice already relates is refused.
bool relatableDocument(QSqlDatabase& db, const QString& branch, const QString& type,
                       const Counterpart& who, const QString& editing, const QString& launch);

// GetValidCntPagar(branch, launch): the instalments stored for a launch of the branch.
rpc::Value launchInstalments(CallContext& c);

// GetValidItNF(branch, launch): the launch, when the branch holds it and it is not cancelled.
rpc::Value launchIfStored(CallContext& c);

// GetNFOrigSaid(branch&, identifier type&, tax identifier&, issuing branch&, series, number or
// "T"/"L", entry types&, exit types&, operation type, attribute, attribute, all-series mark,
// all-numbers mark): the origin invoices a return of that counterpart may give goods back
// against, stored at the first branch; fully returned ones are left out. The type lists are the
// ones the operation type names (a list of codes; empty: any).
rpc::Value returnOrigins(CallContext& c);

// GetNFOrigLista(branch, identifier type&, tax identifier&, issuing branch&, entry types&, exit
// types&, operation type, attribute): the same origins, every series and number, for the list
// of origins of a return.
rpc::Value returnOriginList(CallContext& c);

// GetItemNFOrigem(branch&, launch&, product&): the items of a stored origin invoice, by item
// sequence, with their products' tree code and names; only those of one product (CDPRODUTO)
// when the third argument names one ("" or "T": all).
rpc::Value originItems(CallContext& c);

// GetDevolucao(branch, launch of an origin invoice): per product, the quantity it invoiced, the
// quantity live returns relating it took back and what is left to return.
rpc::Value returnBalance(CallContext& c);

// GetVd_QuantDev(branch, launch, product tree code, unit price, related documents&, batch,
// sub-batch): one row QTITEMDEVO, the quantity of the product that live returns relating any of
// the listed origins gave back, the stored items of this launch included. The list is the
// screen's "_BBBB - LLLLLLLLLL_..." of related launches; price, batch and sub-batch do not narrow
// the sum.
rpc::Value returnedQuantity(CallContext& c);

// A product a return gives back, and how much.
struct ReturnLine {
    QString product;
    double quantity = 0;
};
struct ReturnProblem {
    QString product;
    double asked = 0; // what the return gives back of the product, all its lines together
    double left = 0;  // what was left to return before it
    friend bool operator==(const ReturnProblem&, const ReturnProblem&) = default;
};

// The products whose returned quantity exceeds what is left (a product the origin never
// invoiced has nothing left). Quantities are compared to the thousandth.
QList<ReturnProblem> excessReturns(const QHash<QString, double>& left,
                                   const QList<ReturnLine>& lines);

// What is left to return of each product of an origin invoice, leaving out the return being
// checked itself (its stored quantity is what the closing replaces).
QHash<QString, double> leftToReturn(QSqlDatabase& db, const QString& originBranch,
                                    const QString& originLaunch, const QString& returnBranch,
                                    const QString& returnLaunch);

Handlers relatedDocumentHandlers();

} // namespace nfe::appserver::nf
