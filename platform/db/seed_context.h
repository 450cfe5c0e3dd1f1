#pragma once

// Shared state of the demo-data generator while it fills one database (internal).

#include "platform/db/bulk_insert.h"
#include "platform/db/seed.h"

#include <QDateTime>
#include <QStringList>
#include <random>

namespace nfe::db::seeding {

struct Party {
    QString code;
    QString kind; // "J" CNPJ, "F" CPF
    QString taxId;
    QString name;
    QString state;
};

struct Branch {
    QString code;
    QString cnpj;
    QString state;
    QString ibgeUf;
    QString stateRegistration;
};

struct Product {
    QString code;
    QString unit;
    double price = 0;
    double factor = 1; // units of its stock product in one of its own (12 for a box of twelve)
    bool active = true;
    QString inactiveAt; // the branch where it is not sold any more
};

class SeedContext {
public:
    SeedContext(QSqlDatabase& database, const SeedOptions& options)
        : db(database), opts(options), rng(options.randomSeed) {}

    QSqlDatabase& db;
    const SeedOptions& opts;
    std::mt19937 rng;

    QString companyCode = QStringLiteral("01");
    QVector<Branch> branches;
    QVector<Party> suppliers;
    QVector<Party> clients;
    QVector<Product> products;
    QStringList brands;
    QStringList carriers;
    QList<QByteArray> nfeFiles;  // the suppliers' NF-e XML files, taken in after the commit
    QList<DemoInvoice> invoices; // the closed invoices, as planned before their closing

    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    double money(double lo, double hi) {
        return std::round(std::uniform_real_distribution<double>(lo, hi)(rng) * 100.0) / 100.0;
    }
    template <class T> const T& pick(const QVector<T>& v) {
        return v[between(0, int(v.size()) - 1)];
    }
    QString pick(const QStringList& v) { return v[between(0, int(v.size()) - 1)]; }
    QString digits(int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar('0' + between(0, 9));
        return s;
    }
    QDateTime at(const QDate& d, int hour = 0, int minute = 0) const {
        return QDateTime(d, QTime(hour, minute)); // local time, as the screens show it
    }
};

QString pad(qint64 n, int width);

void seedPlaces(SeedContext& c);
void seedCompanyAndBranches(SeedContext& c);
void seedParties(SeedContext& c);
void seedProducts(SeedContext& c);
void seedFiscal(SeedContext& c);
void seedBranchParameters(SeedContext& c);
void seedOperators(SeedContext& c);
void seedPurchaseAuthorisations(SeedContext& c);
void seedNfeDocuments(SeedContext& c);
void seedCounterpartChecks(SeedContext& c); // models per type, qualifications, EDI suppliers
// Plans the closed invoices (c.invoices) and has options.closeInvoices close them.
void seedInvoices(SeedContext& c);
void seedTaxes(SeedContext& c); // the tax registry the server computes item taxes from
// What items and closings leave around the invoices: labels, an audit, an apportionment, batch
// and fiscal control, an invoice received from an AF. Runs after the invoices.
void seedFollowUps(SeedContext& c);
// The AFs the demo imports invoices from, one for every path of the import (seed_af_import.cpp).
void seedAfImportDemo(SeedContext& c);
// The NF-e matching's settings and numbered AF lines (seed_matching.cpp).
void seedMatchingDemo(SeedContext& c);
// Freight bills of the demo carriers, some linked to purchases (seed_freight.cpp). Runs last.
void seedFreightBills(SeedContext& c);

// Replication models between the demo branches, one of them automatic (seed_replication.cpp).
void seedReplicationModels(SeedContext& c);

} // namespace nfe::db::seeding

namespace nfe::db::seeding {

// The rows of a run of closed invoices, kept apart from their insertion so a benchmark can
// compare our bulk writer with a plain insert of the very same rows.
struct InvoiceRows {
    QVector<QVariantList> headers, items, itemTaxes, taxTotals, charges, payables, notes;
};
extern const QStringList kInvoiceColumns, kItemColumns, kItemTaxColumns, kTaxTotalColumns,
    kChargeColumns, kPayableColumns, kNoteColumns;

void seedReference(SeedContext& c); // everything but the closed invoices
InvoiceRows makeInvoiceRows(SeedContext& c, int first, int count);

} // namespace nfe::db::seeding
