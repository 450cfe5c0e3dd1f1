#pragma once

// The supervisor's release of stock operations outside the branch's period.
//
// Confirma_Liberacao(netEstoque, netAutoriza, branch, boAltLiberacao, date)
//   Checks: nothing when boAltLiberacao is already true (a release granted for the current
//   alteration lasts). Otherwise asks the stock module (VerificaLiberacao) whether the date lies
//   outside the branch's period: from the first day of the branch's processing month up to its
//   processing date, both limits inside. Inside, nothing happens.
//   Shows: the password dialog, where a supervisor types operator and password; the stock
//   release module (ConfirmaLiberacao) checks them, that he is a supervisor working at the
//   branch, and records the release.
//   Answers: a granted release sets boAltLiberacao. A cancelled dialog stops the action silently
//   (EAbort); a refusal shows the server's reason and stops the action (MensErro).
//   The two connections are opened for the call and closed after it when they were closed.
//   Named an invoice (its NRLANCTONF, "NOVOCODIGO" for one not stored yet), the server records
//   the release as a grant for that invoice (ConcedeLiberacao) and its id comes back in *grant:
//   the closing and the deletion re-check the date and let the operation through only with the
//   grant named in their release list ("LIBSUP=<id>"). Without an invoice the release is the
//   stock module's record alone (ConfirmaLiberacao).
//
// CriaConf_Senha(branch, NRLANCTONF, grant)
//   Shows the same password dialog for one invoice; answers true when a supervisor of the
//   branch confirms, false when the dialog is cancelled, and false after showing the reason
//   when the server refuses. The release is recorded as a grant for that invoice, whose id
//   comes back in *grant.

#include "platform/rpc/net_connection.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace host {

void Confirma_Liberacao(TNetConnection& netEstoque, TNetConnection& netAutoriza,
                        const QString& branch, bool& boAltLiberacao, const QDate& date,
                        const QString& nrLanctoNF = {}, qint64* grant = nullptr);
inline void Confirma_Liberacao(TNetConnection& netEstoque, TNetConnection& netAutoriza,
                               const QString& branch, bool& boAltLiberacao, const QDateTime& date,
                               const QString& nrLanctoNF = {}, qint64* grant = nullptr) {
    Confirma_Liberacao(netEstoque, netAutoriza, branch, boAltLiberacao, date.date(), nrLanctoNF,
                       grant);
}

bool CriaConf_Senha(const QString& branch, const QString& nrLanctoNF, qint64* grant = nullptr);

} // namespace host
