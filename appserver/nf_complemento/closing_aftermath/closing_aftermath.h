#pragma once

// What the entry screen asks of the server around a closing, besides the closing itself:
//
// GetRateioNF(branch, launch), read: cdsRateioNF, the invoice's cost apportionment by sequence
//   (the screen asks whether to regenerate it when there is one).
// GeraArqExp(branch, entry date), write: the branch's export file of that entry day (ARQEXPNF),
//   one line per live invoice, made again from what is stored; answers the number of invoices.
//   Refused unless the branch's parameters ask for the file (first character of DSPARFILFIS).
// GeraBaixaTotal(items, deliveries, total write-off, branch, launch), write: with the flag, writes
//   off the rest of every AF item the stored invoice relates (af_deliveries.h); without it changes
//   nothing. The items and deliveries the screen sends are not trusted: the stored relations
//   decide. Answers the number of programmed deliveries the invoice has written off.
// GetOcorrAtend(origin kind, client, supplier, issuing branch, origin branch, origin launch,
//   processing branch, operator, operator name, branch, launch), write: opens the service
//   occurrence of a stored return (MOVOCORR) and answers its number; a return that has one
//   answers it again. The counterpart is the stored invoice's; the operator is the session's.
//
// Each refuses a branch the operator does not work at and a launch the branch does not hold.

#include "appserver/common/contract_module.h"

namespace nfe::appserver::nf {

Handlers closingAftermathHandlers();

} // namespace nfe::appserver::nf
