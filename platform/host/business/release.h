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
//
// CriaConf_Senha(branch, NRLANCTONF)
//   Shows the same password dialog for one invoice; answers true when a supervisor of the
//   branch confirms (the release is recorded with the invoice number), false when the dialog
//   is cancelled, and false after showing the reason when the server refuses.

#include "platform/rpc/net_connection.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace host {

void Confirma_Liberacao(TNetConnection& netEstoque, TNetConnection& netAutoriza,
                        const QString& branch, bool& boAltLiberacao, const QDate& date);
inline void Confirma_Liberacao(TNetConnection& netEstoque, TNetConnection& netAutoriza,
                               const QString& branch, bool& boAltLiberacao, const QDateTime& date) {
    Confirma_Liberacao(netEstoque, netAutoriza, branch, boAltLiberacao, date.date());
}

bool CriaConf_Senha(const QString& branch, const QString& nrLanctoNF);

} // namespace host
