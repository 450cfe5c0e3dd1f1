#pragma once

// Supervisor releases the server can trust. A supervisor confirms with his own password in the
// host's release dialog; the server checks him and records a grant for one operator, branch and
// invoice, and answers its id. The closing and the deletion re-check the entry date on their own
// side and, when it needs a release, accept only a release list naming a grant that is valid for
// that invoice: a client that skips the dialog, forges an id or reuses one gets a refusal. Every
// grant, spending and refusal leaves an audit row.

#include "appserver/common/module_base.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace nfe::appserver::releases {

// The branch's entry-date rules: the processing day and the windows that the flags allow
// beyond with a release ("S").
struct DateWindow {
    QDate processing;
    double daysBeforeBranch = 0, daysAfterBranch = 0, daysBefore = 0, daysAfter = 0;
    bool beforeBranch = false, afterBranch = false, before = false, after = false;
};

// Whether an operation on an invoice of this entry date needs a supervisor: beyond a window
// whose flag allows it with a release (a date on a limit is inside), or in a closed period
// (before the first day of the processing month).
bool needsRelease(const QDate& entry, const DateWindow& w);

DateWindow windowOf(QSqlDatabase& db, const QString& branch);

// The grant a release list names, as "LIBSUP=<id>" between its "#" separators.
std::optional<qint64> grantIn(const QString& releaseList);

enum class GrantState { Valid, Unknown, OtherInvoice, OtherOperator, Expired, Spent };

struct Grant {
    GrantState state = GrantState::Unknown;
    QString supervisor;
};

// The grant as it stands for this operator, branch and invoice at `now`.
Grant readGrant(QSqlDatabase& db, qint64 id, const QString& operatorCode, const QString& branch,
                const QString& launch, const QDateTime& now);

// How long a grant waits for its operation before it lapses.
inline constexpr int kGrantMinutes = 15;

// The release-list token that names a grant.
QString grantToken(qint64 id);

// For the closing and the deletion. Nothing when none of the dates needs a release, or when the
// release list names a grant valid for this invoice, which is then spent (the caller's
// transaction keeps or drops that with the operation). Otherwise the refusal's text, after an
// audit row records it.
std::optional<QString> requireDateRelease(CallContext& c, const QString& branch,
                                          const QString& launch, const QList<QDate>& dates,
                                          const QString& releaseList, const QString& operation);

// ConcedeLiberacao(branch, launch, supervisor, password, date, reason, var message): the
// grant's id; 0 with the reason in the message when the supervisor is refused (answered, not
// thrown, so the refusal's audit row is kept).
rpc::Value grantRelease(CallContext& c);

} // namespace nfe::appserver::releases
