#pragma once

// The closing call's 35 arguments decoded into small structs, and the invoice they describe once
// the changes the screen sent are laid over what is stored. Everything here is pure: the SQL
// that reads the stored rows and writes the result lives in closing_store.

#include "appserver/nf_complemento/closing/closing_row.h"
#include "platform/rpc/call.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace nfe::appserver::nf::closing {

// Arguments in the order the screen sends them; packets are null when the screen had no change
// to send ("delta or null"), whole data otherwise.
struct ClosingArgs {
    std::optional<Rows> headerDelta, itemDelta, relatedData, chargeDelta, payableDelta, noteDelta,
        itemTaxData, taxTotalData, afDelta, itemData, nfeItemData;
    QString receivingBranch, stockOnline, stockLaunch, releaseList, operationType, operatorCode,
        otherInvoices, series, processingBranch, integrationCode, apportionMark1, apportionMark2,
        visibleTaxes, nfeProtocol, showNfeInfo;
    QString returnOperation, stockCancelled; // the operation type's IDOPERDEVONF, IDNFESTCANC
    QDate entryDate, stockDate, postingDate;
    double productsValue = 0, invoiceValue = 0;
    bool returnFlag = false, issuerIsBranch = false;

    // Whether the release list the closing-errors dialog built names a code ("LIB00200_3").
    bool released(const QString& code) const;
};

// Throws a refusal naming the argument when one has the wrong shape (a string where a packet
// belongs, say): the signature check lets any value through a V argument.
ClosingArgs decodeArguments(const QList<rpc::Arg>& args);

// The invoice as the closing stores it, with the stored tables' column names.
struct Invoice {
    Row header;
    Rows items, itemTaxes, taxTotals, charges, payables, notes, related, afRelations;
};

// The key fields of each child table.
QStringList chargeKey();
QStringList payableKey();
QStringList noteKey();

// Lays a delta over stored rows: inserted rows are added (replacing a row with the same key),
// modified rows replace the row their original key names, deleted rows are removed.
Rows applyDelta(Rows stored, const Rows& delta, const QStringList& key);

// Whole data of a dataset without its deleted rows and its rows marked IDDELETE "S" (items the
// clerk removed on screen but the change log still carries).
Rows liveRows(const Rows& data);

// The related documents of a stored invoice: what is stored, changed only by the rows the
// screen's change log marks (inserted, modified, deleted, or IDDELETE "S"). The screen sends its
// whole list, which may be older than what is stored (a freight link made meanwhile from another
// screen), so a stored row the list merely lacks or shows unchanged stays. Rows are matched by
// the document they name; an inserted row whose sequence another stored row holds takes the next
// free one.
Rows mergeRelated(const Rows& stored, const Rows& sent);

// The screen's work tables in the stored tables' column names.
Rows itemTaxesFromWork(const Rows& work);
Rows taxTotalsFromWork(const Rows& work);

// The new invoice: the stored one (empty when new) with the arguments laid over it, under the
// given branch and launch number, children restricted to the items kept.
Invoice buildInvoice(const ClosingArgs& args, const Invoice& stored, const QString& branch,
                     const QString& launch);

} // namespace nfe::appserver::nf::closing
