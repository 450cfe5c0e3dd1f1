#pragma once

// Stores a checked document, or a cancellation, whole or not at all: one write transaction per
// file. The access key is the table's primary key, so the same document taken in twice, even by
// two intakes at once, is stored once; the second is told it is already held.

#include "appserver/nf_complemento/nfe_import/nfe_document.h"

#include <QByteArray>
#include <QSqlDatabase>

namespace nfe::appserver::nfe_import {

enum class Outcome {
    Taken,       // stored now
    AlreadyHeld, // the same key was stored before: nothing changed
    Refused,     // the file breaks a rule: nothing stored; the reason says which
    Failed,      // the database failed: nothing stored, the file may be tried again
};

struct IntakeResult {
    Outcome outcome = Outcome::Refused;
    QString key;
    QString detail; // the reason of a refusal or failure; what a taken file brought
};

// The recipient must be one of the branches (by CNPJ or CPF, and by state registration when the
// document names one); the issuer becomes the supplier of that CNPJ or CPF when registered.
// Throws Refusal (nothing stored) or db::DbError.
IntakeResult storeDocument(QSqlDatabase& db, const Document& d, const QList<Divergence>& kept,
                           const QByteArray& xml);

// Keeps the cancellation by key and marks the held NF-e cancelled, if it is held.
IntakeResult storeCancellation(QSqlDatabase& db, const Cancellation& c, const QByteArray& xml);

} // namespace nfe::appserver::nfe_import
