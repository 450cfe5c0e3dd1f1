#pragma once

// What every invoice loader shares: refusing with a Portuguese text, checking that the session's
// operator may see a branch and that an invoice exists, building a select that answers a
// dataset's layout, and reading the access keys and code lists the screens send.

#include "appserver/common/module_base.h"
#include "appserver/common/refusal.h"
#include "platform/data/packet.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace nfe::appserver::nf {

// Refuses unless the session's operator works at the branch (OPERFILIAL).
void requireBranch(CallContext& c, const QString& branch);

// A launch not stored yet: the screen's new invoice, or a list row without a number.
bool isNewLaunch(const QString& launch);

// Refuses a branch the operator may not see, and a stored-looking launch the branch does not
// have. A new launch passes: its loaders answer empty packets.
void requireInvoice(CallContext& c, const QString& branch, const QString& launch);
bool invoiceExists(QSqlDatabase& db, const QString& branch, const QString& launch);

// The trimmed access key of argument i, for a look-up by key. Refused with the entry screen's
// catalogue text when no key could be it: another length than 44 ("Chave_Menor"); a blank, a
// lower-case letter or a letter outside the issuer's CNPJ ("Chave_Inv"). A wrong check digit
// passes: such a key simply finds nothing.
QString accessKeyArgument(const CallContext& c, int i);

// A list argument of the filter: "T" or empty means no restriction (nullopt); otherwise the
// codes, written "'001','002'" or "001,002". Quotes delimit values ('' is a quote inside one);
// nothing in the text ever reaches the SQL other than as a bound value.
std::optional<QStringList> parseCodeList(const QString& text);

} // namespace nfe::appserver::nf
