#pragma once

// What the AF import screen asks the server: the operation types a branch may use, the AF,
// delivery and supplier-invoice lookups of its filter, the lists of open AFs to choose from, the
// confirmation that answers everything an invoice is built from, and the consistency report of an
// invoice against the AFs it relates. Every method works on the AFs destined to a branch the
// operator works at; the dispatcher checks that branch before the method runs.

#include "appserver/common/contract_module.h"

#include <QDate>
#include <QStringList>
#include <optional>

namespace nfe::appserver::nf::af_import {

// The AF numbers of a delivery as the screen writes them, "_0000000012_0000000013_": each
// number between underscores, none empty, none longer than an AF number. Refuses anything else,
// so the list can only ever reach the SQL as bound values.
QStringList parseAfList(const QString& text);

// A tax id in the mask of its kind: "12.345.678/0001-95" for a CNPJ (letters kept, as the
// alphanumeric CNPJ has them), "123.456.789-09" for a CPF; any other text as it is.
QString maskedTaxId(const QString& kind, const QString& taxId);

// The filter of the AF lists, as the screen sends it.
struct AfFilter {
    QString branch, supplier, number;
    std::optional<QDate> from, to; // none: all dates
    QString situation;             // "1" partly received, "Z" nothing received yet, else all
    QStringList afList;            // the delivery's AFs; empty: any
    QString delivery;              // an AF must program this delivery; empty: any
};

rpc::Value allowedOperationTypes(CallContext& c); // GetTipoOperLib
rpc::Value afNumbers(CallContext& c);             // GetNumeroAF
rpc::Value supplierInvoices(CallContext& c);      // GetNumeroNF
rpc::Value deliveries(CallContext& c);            // GetEntrega
rpc::Value deliveryAfs(CallContext& c);           // GetRelacEntr
rpc::Value openAfs(CallContext& c);               // GetAutoForne
rpc::Value openAfsWithInvoices(CallContext& c);   // GetAFNota
rpc::Value confirmImport(CallContext& c);         // ConfirmaAF (af_confirm.cpp)
rpc::Value consistencyReport(CallContext& c);     // GetConsisteAFNF (af_consistency.cpp)

Handlers afImportHandlers();

} // namespace nfe::appserver::nf::af_import
