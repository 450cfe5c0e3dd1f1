#pragma once

// An NF-e 4.00 document as the intake reads it from a supplier's XML file, and the cancellation
// event that may come instead: what the server stores of them, in the document's own terms
// (texts trimmed, values as written, dates as the issuer's wall clock showed them).

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>
#include <variant>

namespace nfe::appserver::nfe_import {

// Why a file is not taken in, in the words the operator reads. Nothing of the file is stored.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const QString& reason)
        : std::runtime_error(reason.toStdString()), reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// A CNPJ ("J") or a CPF ("F").
struct TaxId {
    QString kind;
    QString number;
};

struct Party {
    TaxId id;
    QString name;
    QString stateRegistration; // IE as written ("ISENTO" included); empty when absent
};

// One tax of an item, by the tax's acronym in IMPOSTO ("ICMS", "ICMSST", "IPI", "PIS", "COFINS").
struct TaxLine {
    QString tax;
    QString situation; // ICMS: origin + CST, or the CSOSN; the others: the CST
    QString baseMode;  // modBC or modBCST
    double base = 0, rate = 0, value = 0, reduction = 0;
};

// The item's IBSCBS group of the 2026 reform.
struct ReformTaxes {
    QString situation, classification;
    double base = 0, stateRate = 0, stateValue = 0, cityRate = 0, cityValue = 0, ibs = 0,
           cbsRate = 0, cbs = 0;
};

// The values an item declares for the document's totals to add up.
struct ItemSums {
    double base = 0, icms = 0, icmsRelief = 0, stBase = 0, st = 0, fcpSt = 0, importTax = 0,
           ipi = 0, ipiReturned = 0, pis = 0, cofins = 0;
};

struct Item {
    int number = 0; // nItem
    QString code, ean, name, ncm, cfop, unit, order, orderItem, origin;
    double quantity = 0, unitPrice = 0, total = 0, discount = 0, freight = 0, insurance = 0,
           other = 0;
    bool inTotal = true; // indTot 1: the item's value is part of the document's vProd
    QList<TaxLine> taxes;
    std::optional<ReformTaxes> reform;
    ItemSums sums;
};

// total/ICMSTot, and the reform's IBSCBSTot when present.
struct Totals {
    double base = 0, icms = 0, icmsRelief = 0, stBase = 0, st = 0, fcpSt = 0, products = 0,
           freight = 0, insurance = 0, discount = 0, importTax = 0, ipi = 0, ipiReturned = 0,
           pis = 0, cofins = 0, other = 0, invoice = 0, services = 0;
    std::optional<double> reformBase, ibs, cbs;
};

struct Instalment {
    QString number; // nDup
    QDate due;
    double value = 0;
};

// protNFe/infProt.
struct Protocol {
    QString key, number, status, reason, environment;
    QDateTime received;
};

// A cancellation registered by the tax authority (event 110111), from a procEventoNFe file or
// from the event answer some issuers append to the NF-e's own file.
struct Cancellation {
    QString key, protocol, justification;
    QDateTime at;
    QString eventType;           // tpEvento: "110111" is a cancellation
    QString status;              // the authority's cStat: 135 or 155 register the event
    QString answerKey;           // the key the authority's answer names
    std::optional<TaxId> author; // the event's author; absent when only the answer came
};

struct Document {
    QString key; // the 44 characters of infNFe/@Id after "NFe"
    // ide
    QString stateCode, numericCode, model, series, number, emissionType, checkDigit, environment,
        documentType;
    QString issuedText; // dhEmi as written, for the key's year and month
    QDateTime issued, moved;
    Party issuer, recipient;
    QList<Item> items;
    Totals totals;
    QString freightMode;
    std::optional<Party> carrier;
    QList<Instalment> instalments;
    std::optional<Protocol> protocol; // absent: a document never authorised, refused as such
    std::optional<Cancellation> cancellation;
};

using Parsed = std::variant<Document, Cancellation>;

// A difference the intake accepted: at most a cent per item between a total and the sum of its
// items, or between an item's value and its quantity times its price. item 0: a total.
struct Divergence {
    int item = 0;
    QString field;
    double declared = 0, computed = 0;
};

} // namespace nfe::appserver::nfe_import
