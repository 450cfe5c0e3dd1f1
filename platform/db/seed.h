#pragma once

// Demo data: a Brazilian company group with three branches, its suppliers, clients, products,
// operation types, series, carriers, open AFs, NF-e documents waiting for import and closed
// invoices. Deterministic: the same options give the same rows.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <functional>

namespace nfe::db {

// One closed invoice of the demo as a clerk would type it: who, what, when and how it is paid.
// The seed only plans it; the application server's closing stores it, with the taxes, stock,
// costs and titles its own rules give (SeedOptions::closeInvoices).
struct DemoItem {
    QString product, unit;
    double quantity = 0, unitPrice = 0, factor = 1;
};
struct DemoInvoice {
    QString branch, type; // receiving branch, operation type ("01" purchase, "03" return, "05"
                          // transfer between branches)
    QString origin;       // IDORIGDESTNF: "F" supplier, "C" client, "L" branch
    QString supplier, client, fromBranch, personKind, taxId;
    QString model, series, number, accessKey, protocol, carrier;
    QDateTime protocolAt;
    QDate issued, entry;
    QList<DemoItem> items;
    double freight = 0;     // charge "01"; 0: none
    bool payable = false;   // instalments from the supplier's payment form
    bool cancelled = false; // closed, then deleted as a clerk would delete it
    bool noted = false;     // carries the "received as ordered" note
};

struct SeedOptions {
    int invoices = 500;
    int suppliers = 200;
    int clients = 100;
    int products = 2000; // last-level products of the tree
    int openAfs = 60;
    int nfeDocuments = 40;
    int passwordIterations = 600000;    // tests lower it: logins then cost nothing
    QDate today = QDate::currentDate(); // closed invoices fall in the months before it
    quint32 randomSeed = 20240611;
    // Takes in one of the suppliers' NF-e XML files the demo generates (the server's intake, which
    // this layer cannot name), after the rest is committed. Unset: the files are not stored.
    std::function<void(QSqlDatabase&, const QByteArray&)> takeInNfe;
    // Closes the planned invoices through the application server's own closing (which this layer
    // cannot name), inside the seed's transaction, after the reference data and before what
    // follows the invoices (labels, audits, freight bills). Unset: the demo has no closed
    // invoices.
    std::function<void(QSqlDatabase&, const QList<DemoInvoice>&)> closeInvoices;

    // A few rows of everything, for tests.
    static SeedOptions small() {
        SeedOptions o;
        o.invoices = 20;
        o.suppliers = 12;
        o.clients = 6;
        o.products = 40;
        o.openAfs = 5;
        o.nfeDocuments = 4;
        o.passwordIterations = 1000;
        o.today = QDate(2024, 6, 11);
        return o;
    }
};

// Fills a freshly migrated, empty database in one transaction (the closings included), then hands
// each generated NF-e file to options.takeInNfe. Throws DbError (and leaves the database as it was)
// on failure.
void seed(QSqlDatabase& db, const SeedOptions& options = {});

// Sets an operator's password (new salt, current work factor). Returns false when no such operator.
bool setOperatorPassword(QSqlDatabase& db, const QString& operatorCode, const QString& password,
                         int iterations);

} // namespace nfe::db
