#pragma once

// Demo data: a Brazilian company group with three branches, its suppliers, clients, products,
// operation types, series, carriers, open AFs, NF-e documents waiting for import and closed
// invoices. Deterministic: the same options give the same rows.

#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <functional>

namespace nfe::db {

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

// Fills a freshly migrated, empty database in one transaction, then hands each generated NF-e
// file to options.takeInNfe. Throws DbError (and leaves the database as it was) on failure.
void seed(QSqlDatabase& db, const SeedOptions& options = {});

// Sets an operator's password (new salt, current work factor). Returns false when no such operator.
bool setOperatorPassword(QSqlDatabase& db, const QString& operatorCode, const QString& password,
                         int iterations);

} // namespace nfe::db
