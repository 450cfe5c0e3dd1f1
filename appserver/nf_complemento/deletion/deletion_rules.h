#pragma once

// Whether an invoice may be deleted, as a pure function over the facts read about it. The
// answer is the deletion's result records: none when it may go.

#include <QList>
#include <QString>
#include <QStringList>

namespace nfe::appserver::nf::deletion {

struct DeletionRecord {
    QString code, object;
};

struct DeletionFacts {
    bool audited = false;           // an item of the invoice has an audit
    QStringList occurrences;        // service occurrences open against the invoice
    QStringList settledInstalments; // instalments or titles already paid
    QString replicatedFrom;         // the branch the invoice was replicated from, if another
    bool implantationDone = false;  // the stock implantation of its day already ran
    bool negativeStockAllowed = false;
    QStringList negativeProducts; // products a place of which would fall below zero
};

// Whether a release list ("0#LIB00200_2#", "#LIB00200_3#") names a code.
bool namesRelease(const QString& releaseList, const QString& code);

// An audited invoice is refused with the screen's own "Nao_Excl"; a refusal the clerk reads in
// full comes as one "OCORR_ERRO" record carrying its text; the implantation as "LIB00200_2"
// unless released; negative stock as one "LIB00200_3" per product unless the branch allows it
// and the list releases it.
QList<DeletionRecord> checkDeletion(const DeletionFacts& f, const QString& releaseList);

} // namespace nfe::appserver::nf::deletion
