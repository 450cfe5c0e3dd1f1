#pragma once

// What makes a read document acceptable, before anything of it is stored: the access key agrees
// with the document (check digit, state, year and month, issuer, model, series, number, emission
// type, numeric code), the tax authority authorised it, it is an exit of the issuer, and its
// items add up to its totals within a cent per item. Pure functions: no database.

#include "appserver/nf_complemento/nfe_import/nfe_document.h"

namespace nfe::appserver::nfe_import {

// Throws Refusal naming the first rule the document breaks; answers the cent differences it
// accepted, which the intake keeps beside the document.
QList<Divergence> checkDocument(const Document& d);

// Throws Refusal unless the event is a cancellation the authority registered for a valid key,
// made by the key's issuer when the event names its author.
void checkCancellation(const Cancellation& c);

// Whether an event answer registers a cancellation (cStat 135 or 155 for event 110111).
bool registersCancellation(const Cancellation& c);

} // namespace nfe::appserver::nfe_import
