#include "platform/db/seed_context.h"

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
    BulkInsert edi(c.db, "FORNECEDI", {"CDFORNECED", "IDATIVOEDI"});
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
        // One company supplier in eleven sends its invoices by EDI.
        if (i % 11 == 10 && p.kind == "J")
            edi.add({p.code, "S"});
    }
}

} // namespace nfe::db::seeding
