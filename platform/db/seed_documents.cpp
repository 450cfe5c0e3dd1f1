/*
 * Builds the demo's purchase-side data: invoice rows for a benchmark, the planned closed invoices,
 * purchase authorisations (AFs), and supplier NF-e XML files waiting for import. Every random
 * value comes from the shared generator c.rng, so the order of the draws decides every later
 * value. makeInvoiceRows and seedInvoices draw the same sequence for the same invoice index; only
 * makeInvoiceRows turns the draws into table rows. seedReference runs the reference seeders in a
 * fixed order, and seedAlphanumericSuppliers depends on seedCounterpartChecks having run before
 * it.
 */
#include "platform/db/seed_context.h"
#include "platform/fiscal/access_key.h"
#include "platform/fiscal/brazil_ids.h"
#include "platform/fiscal/nfe_writer.h"

#include <cmath>

namespace nfe::db::seeding {
namespace {

// Rounds to cents by scaling, e.g. 3 × 4.999 = 14.997 becomes 1499.7, rounds to 1500 and returns
// 15.00.
double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// A null QVariant typed as QString, used for empty text columns so the column still carries a
// type.
QVariant null() {
    return QVariant(QMetaType(QMetaType::QString));
}

// Keeps drawing random suppliers until one has kind "J" (a CNPJ). Each rejected draw still
// advances c.rng, which shifts every later draw.
const Party& activeCompanySupplier(SeedContext& c) {
    for (;;) {
        const Party& p = c.pick(c.suppliers);
        if (p.kind == "J")
            return p;
    }
}

// Falls back to "35" when fiscal::stateCodeOf returns an empty code for the state.
QString ufCode(const QString& uf) {
    const QString code = fiscal::stateCodeOf(uf);
    return code.isEmpty() ? QStringLiteral("35") : code;
}

// Joins the state code, the issue year and month (yyMM), the issuer's tax id, model "55", the
// series padded to 3, the number padded to 9, "1" and eight random digits.
// fiscal::completeAccessKey then builds the key from that string. The eight digits draw from
// c.rng.
QString accessKey(SeedContext& c, const Party& issuer, const QDate& issued, const QString& series,
                  qint64 number) {
    return fiscal::completeAccessKey(ufCode(issuer.state) + issued.toString("yyMM") + issuer.taxId +
                                     "55" + pad(series.toInt(), 3) + pad(number, 9) + "1" +
                                     c.digits(8));
}

// Splits a total into instalments whose sum is exactly the total.
QVector<double> instalments(double total, int n) {
    QVector<double> parts;
    // Floors the per-part value to cents so that no part overshoots. For 100.00 in 3 parts,
    // 3333.33 floors to 3333, which gives 33.33 each.
    const double each = std::floor(total / n * 100.0) / 100.0;
    for (int i = 0; i < n - 1; ++i)
        parts << each;
    // The last part absorbs the remainder: 100.00 − 2 × 33.33 = 33.34, so the parts always add up
    // to the total.
    parts << round2(total - each * (n - 1));
    return parts;
}

// One tax applied to every item: its IMPOSTO code, its percentage rate and the CST written with
// it.
struct TaxRule {
    const char* code;
    double rate;
    const char* cst;
};
// The codes and rates match the IMPOSTO and INCIDENCIA rows seeded by seedFiscal: 01 ICMS 18%, 02
// IPI 5%, 03 PIS 1.65%, 04 COFINS 7.6%. Only the IPI value (02) is added to the invoice total.
const TaxRule kItemTaxes[] = {
    {"01", 18.0, "000"}, {"02", 5.0, "50"}, {"03", 1.65, "50"}, {"04", 7.6, "50"}};

} // namespace

// Each column list gives the order of the values in the matching InvoiceRows vector built by
// makeInvoiceRows. Adding or moving a column means changing every push_back for that table in the
// same position.
const QStringList kInvoiceColumns = {
    "CDFILIAL",       "NRLANCTONF",      "CDEMPRESA",    "CDFILIRECE",    "CDINSCESTA",
    "IDENTRSAIDOP",   "CDTIPOOPER",      "IDORIGDESTNF", "IDTPIJURNF",    "NRINSJURNF",
    "CDFORNECED",     "CDCLIENTE",       "CDFILIEMIT",   "CDSERIEENTR",   "NRNOTAFISC",
    "CDMODDOCFISC",   "DTEMISSAO",       "DTENTRSAID",   "DTLANCAMENNF",  "DTCOMPFATUR",
    "VRPRODUTOS",     "VRNOTAFISC",      "IDSTATUS",     "IDBLOQUEADO",   "IDDOCFISCAL",
    "IDDOCFINANC",    "IDSISTEMA",       "IDGERAVENC",   "IDUTILVENC",    "CDFISOPENTF",
    "NRACESSONFE",    "IDSTATUSNFE",     "IDTPAMBNFE",   "IDTIPOEMISNFE", "IDNFGERADAVIAXML",
    "NRPROTOCOLONFE", "DTHRPROTOCOLNFE", "NRINSJURTRAN", "IDTPIJURTRAN",  "IDPGTOFRETE",
    "NRLANCESTQ",     "CDOPERADOR",      "DTHRREGISTRO"};
const QStringList kItemColumns = {
    "CDFILIAL",     "NRLANCTONF",   "NRSEQITPROD", "CDPRODUTO",    "SGUNIDADE",    "QTITEMPROD",
    "VRUNITITEM",   "VRTOTAITEM",   "VRDESCITEM",  "VRBRUTITEM",   "VRCONTITEM",   "CDFISOPEITEM",
    "CDSITUTRIBPR", "CDPRODEMIS",   "DSPRODEMIS",  "IDCONFORITEM", "IDATUVRESTOQ", "IDITEMORIGEM",
    "VRFATOCONV",   "CDALMOXARIFE", "CDLOCALESTOQ"};
const QStringList kItemTaxColumns = {
    "CDFILIAL",    "NRLANCTONF",   "NRSEQITPROD",  "CDIMPOSTO",   "NRITPROIMPOS", "CDPRODUTO",
    "VRCONTITIMP", "VRPERREDBCIT", "VRBASECALCIT", "VRALIQITEM",  "VRPARDEDIT",   "VRIMPOSTOIT",
    "CDFISCALIT",  "CDSITUTRIBIT", "CDFISCOPERIT", "IDVALORINFIT"};
const QStringList kTaxTotalColumns = {"CDFILIAL", "NRLANCTONF", "CDIMPOSTO", "VRTOTIMPONF",
                                      "VRTOTBCALCNF"};
const QStringList kChargeColumns = {"CDFILIAL", "NRLANCTONF", "CDENCARGO", "VRITEMENCA"};
const QStringList kPayableColumns = {"CDFILIAL",     "NRLANCTONF",   "NRSEQVENPAG", "NRPARCELAPAG",
                                     "QTDIASVENPAG", "DTORIGVENPAG", "VRORIGPAG",   "IDSTATPAG",
                                     "CDTPCTPAGAR",  "CDCLASSFINA"};
const QStringList kNoteColumns = {"CDFILIAL",   "NRLANCTONF", "NRDADOADIC",
                                  "CDMENSAGEM", "DSDADOADIC", "IDLOCALEMIS"};

// Builds the rows of invoices first … first+count−1 without writing them. Invoice n goes to branch
// n mod branch count and draws its type, dates, counterpart, items, carrier, instalments and
// freight in the same order as seedInvoices draws them for the same n.
InvoiceRows makeInvoiceRows(SeedContext& c, int first, int count) {
    InvoiceRows rows;
    for (int n = first; n < first + count; ++n) {
        // With 3 branches, invoice 7 goes to branch index 1 and gets launch number pad(3, 10), so
        // each branch numbers its own invoices 1, 2, 3 and so on.
        const Branch& branch = c.branches[n % c.branches.size()];
        const QString launch = pad(n / c.branches.size() + 1, 10);
        // Draws 0–9: 0 to 7 give type "01" (purchase), 8 gives "03" (sale return), 9 gives "05"
        // (transfer), so about eight in ten are purchases.
        const int kind = c.between(0, 9);
        const QString type = kind < 8 ? "01" : kind == 8 ? "03" : "05";
        // Entry falls 1–180 days before today, and the issue date 0–5 days before the entry.
        const QDate entry = c.opts.today.addDays(-c.between(1, 180));
        const QDate issued = entry.addDays(-c.between(0, 5));
        const qint64 number = 1000 + n;
        const QString series = "1";
        // Each of these stays a typed null unless the invoice type fills it. Only type "01" gets
        // an access key and a protocol.
        QVariant supplier = null(), client = null(), fromBranch = null(), key = null(),
                 protocol = null(), protocolAt = null();
        QString origin = "F", personKind = "J", taxId, model = "01";
        if (type == "01") {
            const Party& p = activeCompanySupplier(c);
            supplier = p.code;
            taxId = p.taxId;
            model = "55";
            key = accessKey(c, p, issued, series, number);
            // The protocol is "1", the supplier's state code and twelve random digits.
            protocol = "1" + ufCode(p.state) + c.digits(12);
            protocolAt = c.at(issued, 10, 30);
        } else if (type == "03") {
            const Party& p = c.pick(c.clients);
            client = p.code;
            origin = "C";
            personKind = p.kind;
            taxId = p.taxId;
        } else {
            // A transfer comes from the next branch in the list, wrapping to the first. With a
            // single branch, that is the invoice's own branch.
            const Branch& from = c.branches[(n + 1) % c.branches.size()];
            fromBranch = from.code;
            origin = "L";
            taxId = from.cnpj;
        }
        double products = 0, ipi = 0;
        // Keyed by tax code, so there is one total row per tax in code order. Value and base are
        // summed unrounded and rounded once when written.
        QMap<QString, QPair<double, double>> totals; // tax -> (value, base)
        const int itemCount = c.between(1, 6);
        for (int i = 1; i <= itemCount; ++i) {
            const Product& p = c.pick(c.products);
            const double qty = c.between(1, 50);
            const double total = round2(qty * p.price);
            products += total;
            const QString seq = pad(i, 4);
            // These CFOPs are the ones seedFiscal links to each type: purchases use 1102 inside SP
            // and 2102 for a branch elsewhere, returns use 1202 and transfers use 1152.
            const QString cfop = type == "01"   ? (branch.state == "SP" ? "1102" : "2102")
                                 : type == "03" ? "1202"
                                                : "1152";
            // The warehouse and stock place "000001" are the defaults seedBranchParameters sets in
            // PARAMDFE. p.factor carries the product's conversion into its stock unit.
            rows.items.push_back({branch.code, launch,   seq,     p.code, p.unit, qty,
                                  p.price,     total,    0.0,     total,  0.0,    cfop,
                                  "000",       p.code,   null(),  "S",    "S",    "N",
                                  p.factor,    "000001", "000001"});
            // Every item gets all four taxes on a base equal to the item total with no reduction.
            // On a 100.00 item that gives ICMS 18.00, IPI 5.00, PIS 1.65 and COFINS 7.60.
            for (const TaxRule& t : kItemTaxes) {
                const double value = round2(total * t.rate / 100.0);
                rows.itemTaxes.push_back({branch.code, launch, seq, t.code, "1", p.code, total, 0.0,
                                          total, t.rate, 0.0, value, "1", t.cst, cfop, "N"});
                totals[t.code].first += value;
                totals[t.code].second += total;
                // Only IPI is added on top of the products. In the 100.00 example the invoice
                // totals 105.00.
                if (QLatin1String(t.code) == QLatin1String("02"))
                    ipi += value;
            }
        }
        products = round2(products);
        const double invoiceTotal = round2(products + ipi);
        for (auto it = totals.begin(); it != totals.end(); ++it)
            rows.taxTotals.push_back(
                {branch.code, launch, it.key(), round2(it->first), round2(it->second)});
        // Invoices 36, 73, 110 and so on get status "C"; all others get "F".
        const bool cancelled = n % 37 == 36;
        // The values follow kInvoiceColumns position by position. The braced list is evaluated
        // left to right, so c.pick(c.carriers) draws here, before the instalment count below, the
        // same as in seedInvoices.
        rows.headers.push_back({branch.code,
                                launch,
                                c.companyCode,
                                branch.code,
                                branch.stateRegistration,
                                "E",
                                type,
                                origin,
                                personKind,
                                taxId,
                                supplier,
                                client,
                                fromBranch,
                                series,
                                pad(number, 9),
                                model,
                                c.at(issued),
                                c.at(entry),
                                c.at(entry, 9, 0),
                                c.at(entry),
                                products,
                                invoiceTotal,
                                cancelled ? "C" : "F",
                                "N",
                                "S",
                                "S",
                                "DFE",
                                type == "01" ? "S" : "N",
                                type == "01" ? "S" : "N",
                                null(),
                                key,
                                model == "55" ? "A" : "P",
                                "1",
                                "1",
                                model == "55" ? "S" : "N",
                                protocol,
                                protocolAt,
                                c.pick(c.carriers),
                                "J",
                                "1",
                                launch,
                                "DEMO",
                                c.at(entry, 9, 15)});
        // Only purchases get payables, with 1–3 instalments due 30, 60 and 90 days after entry. An
        // instalment already due before today gets status "B", the others "A". The payable type
        // 000001 and class 210101 are the first TIPOCTPAGAR row.
        if (type == "01") {
            const int parts = c.between(1, 3);
            const QVector<double> values = instalments(invoiceTotal, parts);
            for (int p = 0; p < parts; ++p)
                rows.payables.push_back(
                    {branch.code, launch, pad(p + 1, 2), pad(p + 1, 2), 30.0 * (p + 1),
                     c.at(entry.addDays(30 * (p + 1))), values[p],
                     entry.addDays(30 * (p + 1)) < c.opts.today ? "B" : "A", "000001", "210101"});
        }
        // Every third invoice carries charge "01", the freight of ENCARGO, for a random 20–400
        // value that draws from c.rng.
        if (n % 3 == 0)
            rows.charges.push_back({branch.code, launch, "01", c.money(20, 400)});
        // Every fifth invoice gets message 001, the same text as MENSAGEM 001.
        if (n % 5 == 0)
            rows.notes.push_back(
                {branch.code, launch, "001", "001", "Mercadoria recebida conforme pedido.", "N"});
    }
    return rows;
}

// The invoices are planned with the same draws, in the same order, as the rows the demo once
// wrote itself, so the reference rows drawn after them (AFs, freight links) stay as they were.
void seedInvoices(SeedContext& c) {
    // Each planned invoice repeats the draws of makeInvoiceRows for the same n. The last
    // branch-count invoices are moved to today after their entry draw, so the draw sequence is
    // unchanged. With 3 branches and 100 invoices, invoices 97–99 land one per branch.
    for (int n = 0; n < c.opts.invoices; ++n) {
        DemoInvoice inv;
        const Branch& branch = c.branches[n % c.branches.size()];
        inv.branch = branch.code;
        const int kind = c.between(0, 9);
        inv.type = kind < 8 ? "01" : kind == 8 ? "03" : "05";
        inv.entry = c.opts.today.addDays(-c.between(1, 180));
        // Each branch's last invoice came in today, so the current month always lists some.
        if (n >= c.opts.invoices - c.branches.size())
            inv.entry = c.opts.today;
        inv.issued = inv.entry.addDays(-c.between(0, 5));
        const qint64 number = 1000 + n;
        inv.series = "1";
        inv.number = pad(number, 9);
        inv.origin = "F";
        inv.personKind = "J";
        inv.model = "01";
        if (inv.type == "01") {
            const Party& p = activeCompanySupplier(c);
            inv.supplier = p.code;
            inv.taxId = p.taxId;
            inv.model = "55";
            inv.accessKey = accessKey(c, p, inv.issued, inv.series, number);
            inv.protocol = "1" + ufCode(p.state) + c.digits(12);
            inv.protocolAt = c.at(inv.issued, 10, 30);
        } else if (inv.type == "03") {
            const Party& p = c.pick(c.clients);
            inv.client = p.code;
            inv.origin = "C";
            inv.personKind = p.kind;
            inv.taxId = p.taxId;
        } else {
            const Branch& from = c.branches[(n + 1) % c.branches.size()];
            inv.fromBranch = from.code;
            inv.origin = "L";
            inv.taxId = from.cnpj;
        }
        const int itemCount = c.between(1, 6);
        for (int i = 1; i <= itemCount; ++i) {
            // A clerk cannot enter a product the branch no longer keeps: the next one is taken.
            qsizetype at = &c.pick(c.products) - c.products.data();
            // Walks forward cyclically past products that are inactive or marked inactive at this
            // branch. If the draw hits index 5 and it is inactive, index 6 is tried, wrapping to 0
            // after the last.
            while (!c.products[at].active || c.products[at].inactiveAt == inv.branch)
                at = (at + 1) % c.products.size();
            const Product& p = c.products[at];
            inv.items.append({p.code, p.unit, double(c.between(1, 50)), p.price, p.factor});
        }
        // The same cancellation rule as makeInvoiceRows: every 37th invoice, starting at n = 36.
        inv.cancelled = n % 37 == 36;
        inv.carrier = c.pick(c.carriers);
        if (inv.type == "01") {
            // The draw is made and its value dropped, so the freight draw that follows keeps its
            // place in the sequence.
            c.between(1, 3); // the instalments now follow the supplier's payment form
            inv.payable = true;
        }
        // Freight is set on every third invoice, matching the charge rows of makeInvoiceRows.
        if (n % 3 == 0)
            inv.freight = c.money(20, 400);
        inv.noted = n % 5 == 0;
        c.invoices.append(inv);
    }
    // The invoices are only closed when SeedOptions supplies the callback; otherwise c.invoices
    // stays a plan.
    if (c.opts.closeInvoices)
        c.opts.closeInvoices(c.db, c.invoices);
}

// Writes opts.openAfs open AFs, cycling through the branches, each for a random CNPJ supplier.
// Items and deliveries are collected while the AF totals are summed and written after the AF rows.
void seedPurchaseAuthorisations(SeedContext& c) {
    BulkInsert afs(c.db, "AUTOFORNE",
                   {"CDFILDEST", "CDFILLANC", "NRAUTOFORN", "DTAUTOFORN", "CDFORNECED", "CDEMPRESA",
                    "CDOPERADOR", "CDTIPOOPER", "CDFORMAPAGTO", "VRTOTALAF", "IDSITUAF",
                    "IDUTILEDINF", "IDAFDESTALMOXPIL"});
    QVector<QVariantList> itemRows, deliveryRows;
    for (int i = 0; i < c.opts.openAfs; ++i) {
        const Branch& b = c.branches[i % c.branches.size()];
        const Party& s = activeCompanySupplier(c);
        const QString number = pad(i + 1, 10);
        double total = 0;
        QSet<QString> used;
        // Up to five draws; a product drawn twice is skipped, so an AF can have fewer than n
        // items. A skipped draw takes no brand or quantity.
        const int n = c.between(1, 5);
        for (int k = 0; k < n; ++k) {
            const Product& p = c.pick(c.products);
            if (used.contains(p.code))
                continue;
            used.insert(p.code);
            const QString brand = c.pick(c.brands);
            const double qty = c.between(10, 200), value = round2(qty * p.price);
            total += value;
            itemRows.push_back({b.code, b.code, number, p.code, brand, qty, p.price, 0.0, value,
                                0.0, 0.0, null()});
            // One or two deliveries, 7 and 21 days from today, split the item's quantity evenly.
            // Delivery numbers come from the AF index: AF 0 uses 1 and 2, AF 1 uses 3 and 4.
            const int deliveries = c.between(1, 2);
            for (int d = 0; d < deliveries; ++d)
                deliveryRows.push_back({b.code, b.code, number, p.code, brand,
                                        c.at(c.opts.today.addDays(7 + 14 * d)), qty / deliveries,
                                        0.0, pad(i * 2 + d + 1, 10), null(), null()});
        }
        // The AF row is added after its items because it needs their summed total, so its date and
        // payment-form draws come after the item draws. Branch "0002" alone gets "S" in
        // IDAFDESTALMOXPIL.
        afs.add({b.code, b.code, number, c.at(c.opts.today.addDays(-c.between(1, 30))), s.code,
                 c.companyCode, "DEMO", "01", pad(c.between(1, 4), 3), round2(total), "A", "N",
                 b.code == "0002" ? "S" : "N"});
    }
    // Flushed before the item and delivery writers are created, so the AF rows go ahead of the
    // rows that name them.
    afs.flush();
    BulkInsert items(c.db, "ITEMAUTOFORNE",
                     {"CDFILDEST", "CDFILLANC", "NRAUTOFORN", "CDPRODUTO", "CDMARCA", "QTITEMAF",
                      "VRPREUNIAF", "VRPERDESAF", "VRITEMTOTA", "VRITEMDESC", "VRIMPITMAF",
                      "CDPRODPRODAF"});
    for (const auto& r : itemRows)
        items.add(r);
    items.flush();
    BulkInsert deliveries(c.db, "PROGENTAF",
                          {"CDFILDEST", "CDFILLANC", "NRAUTOFORN", "CDPRODUTO", "CDMARCA",
                           "DTPROGENTAF", "QTPROGENTAF", "QTENTREGUE", "NRENTREGA", "NRLOTEESTQ",
                           "NRSUBLOTE"});
    for (const auto& r : deliveryRows)
        deliveries.add(r);
}

// The NF-e documents waiting for import are XML files the suppliers sent: generated here and
// taken in through the server's intake once the rest is stored (SeedOptions::takeInNfe), so the
// demo holds real documents. Only the supplier's product codes are written directly.
void seedNfeDocuments(SeedContext& c) {
    // Supplier product codes already mapped. The key joins the supplier code and the item code, so
    // one PRODFORNE row is added per pair even when a product repeats.
    QVector<QVariantList> mapping;
    QSet<QString> mapped;
    for (int i = 0; i < c.opts.nfeDocuments; ++i) {
        const Branch& b = c.branches[i % c.branches.size()];
        const Party& s = activeCompanySupplier(c);
        fiscal::NfeSpec spec;
        spec.issuerCnpj = s.taxId;
        spec.issuerName = s.name;
        spec.issuerState = s.state;
        spec.recipientTaxId = b.cnpj;
        spec.recipientIe = b.stateRegistration;
        // Documents are issued at 14:05, 0–10 days before today, numbered from 900000. Each has
        // two instalments and 1–5 items at the product's price with 5% IPI.
        spec.issued = c.at(c.opts.today.addDays(-c.between(0, 10)), 14, 5);
        spec.number = 900000 + i;
        spec.numericCode = c.digits(8);
        spec.instalments = 2;
        const int n = c.between(1, 5);
        for (int k = 1; k <= n; ++k) {
            const Product& p = c.pick(c.products);
            fiscal::NfeItemSpec item;
            // The supplier's code for the item is "F" plus the demo product code, and PRODFORNE
            // maps it back to that product.
            item.code = "F" + p.code;
            item.name = "PRODUTO " + item.code;
            item.unit = p.unit;
            item.quantity = c.between(1, 100);
            item.unitPrice = p.price;
            item.ipiRate = 5;
            spec.items.append(item);
            if (!mapped.contains(s.code + item.code)) {
                mapped.insert(s.code + item.code);
                mapping.push_back({s.code, item.code, p.code});
            }
        }
        spec.protocolNumber = "1" + ufCode(s.state) + c.digits(12);
        // Only the XML bytes are kept here; they are taken in later from c.nfeFiles.
        c.nfeFiles.append(fiscal::writeNfeXml(spec));
    }
    BulkInsert w(c.db, "PRODFORNE", {"CDFORNECED", "CDPRODFORN", "CDPRODUTO"});
    for (const auto& r : mapping)
        w.add(r);
}

// Suppliers registered from July 2026 carry alphanumeric CNPJs, and so do the keys of their NF-e:
// three of them, each with one document waiting for import. Drawn without the random generator
// and after every other supplier, so the rest of the demo stays as it was.
void seedAlphanumericSuppliers(SeedContext& c) {
    // Fixed data: the names and codes come from this table and every number is derived from the
    // loop index, so none of it draws from c.rng.
    const struct {
        const char* root; // the CNPJ's first twelve characters
        const char* name;
        const char* state;
        const char* city;
    } kSuppliers[] = {
        {"NE7RA2B80001", "Nova Era Embalagens Ltda", "SP", "3550308"},
        {"AD3FK9Q20001", "Alfa Digital Alimentos S.A.", "PR", "4106902"},
        {"VV5HT1X40001", "Vale Verde Hortifruti Ltda", "MG", "3106200"},
    };
    BulkInsert sup(c.db, "FORNECEDOR",
                   {"CDFORNECED", "IDTPIJURFORN", "NRINSJURFORN", "NMRAZSOCFORN", "NMFANTFORN",
                    "IDSITUCADA", "IDTPFORPGTFO", "CDFORMAPAGTO", "IDBLOQCMPSAFFOR", "DSENDEFORN",
                    "NMBAIRFORN", "NRCEPFORN", "CDPAIS", "SGESTADO", "CDMUNICIPIO"});
    BulkInsert params(c.db, "PARAMFORNE",
                      {"CDFORNECED", "IDFORNEHOMO", "IDBLQNFRELAFOAF", "IDOBRIMPXMLNF",
                       "IDOBRCHAVACESFO", "IDVERINSFORCHNFE", "IMPVENCXML", "IDSIMPLESNACIONAL"});
    BulkInsert qualified(
        c.db, "QUALIFFORN",
        {"CDFILCENTCMP", "CDFORNECED", "DTINIVALQUAL", "DTFIMVALQUAL", "IDSITUQUALIF"});
    BulkInsert mapping(c.db, "PRODFORNE", {"CDFORNECED", "CDPRODFORN", "CDPRODUTO"});
    // These three writers are tied by after(sup) to the supplier writer, whose rows carry the
    // supplier codes they refer to.
    params.after(sup);
    qualified.after(sup);
    mapping.after(sup);
    // Codes after the EDI supplier's, which takes the one after the generated suppliers.
    int next = int(c.suppliers.size()) + 2;
    // Each supplier gets its code, register, settings and head-office qualification, then one NF-e
    // for branch i mod branch count, issued 1 + i days ago at 09:15.
    for (int i = 0; i < int(std::size(kSuppliers)); ++i) {
        const auto& s = kSuppliers[i];
        const QString code = pad(next++, 6);
        // fiscal::completeCnpj builds the full CNPJ from the twelve-character root.
        const QString cnpj = fiscal::completeCnpj(QLatin1String(s.root));
        const QString name = QString::fromUtf8(s.name);
        // The trade name is the first two words of the name, e.g. "Nova Era". The address numbers
        // are 100, 200 and 300, and the CEPs run 01310100, 01310101, 01310102.
        sup.add({code, "J", cnpj, name, name.section(' ', 0, 1), "A", "1", "002", "N",
                 "Avenida das Indústrias, " + QString::number(100 * (i + 1)), "Distrito Industrial",
                 "0" + QString::number(1310100 + i), "1058", s.state, s.city});
        // The key's CNPJ is compared with the supplier's, which proves the letters on both.
        params.add({code, "S", "N", "N", "S", "S", "N", "N"});
        qualified.add({c.branches.first().code, code, c.at(c.opts.today.addYears(-1)),
                       QVariant(QMetaType(QMetaType::QDateTime)), "A"});

        fiscal::NfeSpec spec;
        spec.issuerCnpj = cnpj;
        spec.issuerName = name;
        spec.issuerState = QString::fromLatin1(s.state);
        const Branch& b = c.branches[i % c.branches.size()];
        spec.recipientTaxId = b.cnpj;
        spec.recipientIe = b.stateRegistration;
        spec.issued = c.at(c.opts.today.addDays(-1 - i), 9, 15);
        spec.number = 7001 + i;
        // Fixed numeric codes 31415926, 31417037 and 31418148 keep the three keys the same on
        // every run.
        spec.numericCode = pad(31415926 + 1111 * i, 8);
        spec.instalments = 1;
        for (int k = 0; k < 2; ++k) {
            // Products are chosen by position: supplier 1 takes indices 7 and 10 modulo the
            // product count, with quantities 10 and 20.
            const Product& p = c.products[(7 * i + 3 * k) % c.products.size()];
            fiscal::NfeItemSpec item;
            item.code = QStringLiteral("AN-%1").arg(p.code);
            item.name = "PRODUTO " + item.code;
            item.unit = p.unit;
            item.quantity = 10 * (k + 1);
            item.unitPrice = p.price;
            spec.items.append(item);
            mapping.add({code, item.code, p.code});
        }
        // The twelve digits count up from 777000000001, so each protocol differs only by the
        // supplier's state and index.
        spec.protocolNumber = "1" + ufCode(spec.issuerState) + pad(777000000001 + i, 12);
        c.nfeFiles.append(fiscal::writeNfeXml(spec));
    }
}

// The order matters. The random seeders consume c.rng in this order, seedCounterpartChecks adds
// the EDI supplier whose code seedAlphanumericSuppliers counts past, and products, branches and
// suppliers must exist before anything picks from them.
void seedReference(SeedContext& c) {
    seedPlaces(c);
    seedCompanyAndBranches(c);
    seedParties(c);
    seedProducts(c);
    seedFiscal(c);
    seedBranchParameters(c);
    seedOperators(c);
    seedPurchaseAuthorisations(c);
    seedNfeDocuments(c);
    seedCounterpartChecks(c);
    seedAlphanumericSuppliers(c);
}

} // namespace nfe::db::seeding
