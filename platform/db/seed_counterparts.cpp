#include "platform/db/seed_context.h"
#include "platform/fiscal/brazil_ids.h"

namespace nfe::db::seeding {

namespace {

// The models each entry operation type accepts, the proposed one first. Type 12 (entry without
// invoice) lists none, so it accepts every model.
struct TypeModels {
    const char* type;
    QStringList models;
};
const TypeModels kTypeModels[] = {
    {"01", {"55", "01", "04"}}, {"03", {"55", "01"}}, {"05", {"55", "01"}},
    {"07", {"55", "01"}},       {"08", {"55", "01"}}, {"09", {"57", "08"}},
    {"10", {"01", "55"}},       {"11", {"55", "01"}}, {"13", {"01"}},
    {"14", {"55", "01"}},
};

// A supplier of its own sends its invoices by EDI: no seeded invoice or AF names it, so every
// stored invoice stays one the clerk may alter by hand.
void seedEdiSupplier(SeedContext& c, const QString& central) {
    QSet<QString> taken;
    for (const QVector<Party>* parties : {&c.suppliers, &c.clients})
        for (const Party& p : *parties)
            taken.insert(p.taxId);
    for (const QString& carrier : c.carriers)
        taken.insert(carrier);
    QString cnpj;
    for (int root = 11222333; cnpj.isEmpty() || taken.contains(cnpj); ++root)
        cnpj = fiscal::completeCnpj(QString::number(root) + QStringLiteral("0001"));
    const QString code = pad(c.suppliers.size() + 1, 6);
    BulkInsert supplier(c.db, "FORNECEDOR",
                        {"CDFORNECED", "IDTPIJURFORN", "NRINSJURFORN", "NMRAZSOCFORN", "NMFANTFORN",
                         "IDSITUCADA", "IDTPFORPGTFO", "CDFORMAPAGTO", "DSENDEFORN", "NMBAIRFORN",
                         "NRCEPFORN", "CDPAIS", "SGESTADO", "CDMUNICIPIO"});
    supplier.add({code, "J", cnpj, "Atacadista Integrada EDI Ltda", "Integrada", "A", "1", "002",
                  "Rodovia Anhanguera, km 25", "Distrito Industrial", "05145000", "1058", "SP",
                  "3550308"});
    supplier.flush();
    BulkInsert(c.db, "PARAMFORNE",
               {"CDFORNECED", "IDFORNEHOMO", "IDBLQNFRELAFOAF", "IDOBRIMPXMLNF", "IDOBRCHAVACESFO",
                "IDVERINSFORCHNFE", "IMPVENCXML", "IDSIMPLESNACIONAL"})
        .add({code, "S", "N", "N", "S", "N", "N", "N"});
    BulkInsert(c.db, "QUALIFFORN",
               {"CDFILCENTCMP", "CDFORNECED", "DTINIVALQUAL", "DTFIMVALQUAL", "IDSITUQUALIF"})
        .add({central, code, c.at(c.opts.today.addYears(-1)),
              QVariant(QMetaType(QMetaType::QDateTime)), "A"});
    BulkInsert(c.db, "FORNECEDI", {"CDFORNECED", "IDATIVOEDI"}).add({code, "S"});
}

} // namespace

// Picks rows by position rather than by the random generator, so the invoices drawn after it
// stay the same as without these rows.
void seedCounterpartChecks(SeedContext& c) {
    {
        BulkInsert models(c.db, "TPOPERMODDOC",
                          {"IDENTRSAIDOP", "CDTIPOOPER", "CDMODDOCFISC", "IDMODDOCPADR"});
        for (const TypeModels& t : kTypeModels)
            for (const QString& model : t.models)
                models.add({"E", t.type, model, model == t.models.first() ? "S" : "N"});
    }
    // The head office buys for every branch. Most suppliers are qualified; in every eight, one
    // never was, one's qualification expired last month and one's is suspended.
    const QString central = c.branches.first().code;
    const QVariant open(QMetaType(QMetaType::QDateTime));
    BulkInsert qualifications(
        c.db, "QUALIFFORN",
        {"CDFILCENTCMP", "CDFORNECED", "DTINIVALQUAL", "DTFIMVALQUAL", "IDSITUQUALIF"});
    for (int i = 0; i < c.suppliers.size(); ++i) {
        const Party& p = c.suppliers[i];
        const QDate today = c.opts.today;
        switch (i % 8) {
        case 7:
            break;
        case 6:
            qualifications.add(
                {central, p.code, c.at(today.addYears(-2)), c.at(today.addMonths(-1)), "A"});
            break;
        case 5:
            qualifications.add({central, p.code, c.at(today.addYears(-1)), open, "S"});
            break;
        default:
            qualifications.add({central, p.code, c.at(today.addYears(-1)), open, "A"});
        }
    }
    qualifications.flush();
    seedEdiSupplier(c, central);
}

} // namespace nfe::db::seeding
