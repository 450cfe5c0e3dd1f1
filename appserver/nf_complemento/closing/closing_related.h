#pragma once

// The closing's re-check of the documents an invoice relates: a return may not give back more
// than its origins left to return, and a transfer or import may only cite entries that the
// related-document search would offer it (same counterpart, not taken by another invoice).

#include "appserver/nf_complemento/closing/closing_rules.h"

#include <QSqlDatabase>

namespace nfe::appserver::nf::closing {

// A blocking record per fault, each with its text for the clerk; none when the documents hold.
// isReturn: the operation type gives goods back (IDOPERDEVONF "S").
QList<ResultRecord> relatedDocumentProblems(QSqlDatabase& db, const Invoice& inv,
                                            const QString& branch, const QString& launch,
                                            bool isReturn);

} // namespace nfe::appserver::nf::closing
