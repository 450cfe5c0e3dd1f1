#pragma once

// The invoice's payables on the server: the split of a payable amount over the payment form of
// a purchase authorisation (AF) or of the supplier, and the AFs an invoice is tied to.

#include "appserver/common/contract_module.h"
#include "appserver/nf_complemento/payables/instalments.h"

namespace nfe::appserver::nf {

// The answer CriaVencimentos gives when neither the AF nor the supplier has a payment form.
inline constexpr char kNoPaymentForm[] = "ERROR_FPAFND";

// CriaVencimentos(kind "A" or "E", key&, amount&, issue date, entry date, receiving branch).
// Kind "A": key is the AF as "CDFILDEST||CDFILLANC||NRAUTOFORN"; its payment form is used, or
// the AF supplier's when the AF names none. Kind "E": key is the supplier's code. The amount is
// split by payables::splitAmount and answered as three arrays [days, due dates, values], one
// element per instalment; the amount comes back rounded to the cent it was split at. Answers
// "ERROR_FPAFND" when no payment form is found; refuses an amount not above 0, a missing issue
// date, an unknown AF or supplier and an AF of a branch the operator does not work at.
rpc::Value createInstalments(CallContext& c);

// GetContAF(branch, launch): the AFs (CDFILDEST, NRAUTOFORN, CDFILLANC) the stored invoice's
// items are related to, each once. A new invoice has none stored.
rpc::Value invoiceAuthorisations(CallContext& c);

// The types of payable (TIPOCTPAGAR) among codes that are registered, for checkInstalments.
std::function<bool(const QString&)> knownPayableTypes(QSqlDatabase& db);

Handlers payableHandlers();

} // namespace nfe::appserver::nf
