// The demo's replication models: the head office's purchases (type 01) mirrored into the other
// branches. One model transfers the goods to the second branch (an exit at the head office and
// an entry there); an automatic one enters them at the third branch.

#include "platform/db/bulk_insert.h"
#include "platform/db/seed_context.h"

namespace nfe::db::seeding {

void seedReplicationModels(SeedContext& c) {
    if (c.branches.size() < 3)
        return;
    const QString head = c.branches[0].code, second = c.branches[1].code,
                  third = c.branches[2].code;
    BulkInsert models(
        c.db, "REPLICDOC",
        {"CDFILIAL", "IDENTRSAIDOP", "CDTIPOOPER", "NRREPLICDOC", "DSREPLICDOC", "IDREPLAUTONF"});
    BulkInsert lines(c.db, "ITREPLICDOC",
                     {"CDFILIAL", "CDTIPOOPER", "NRREPLICDOC", "NRSEQITREPL", "CDFILIORIGTRD",
                      "CDFILIDESTTRD", "IDENTRSAIDTRD", "CDTIPOOPERTRD", "CDSERIETRD",
                      "DSITREPLDOC", "CDALMOXARTRD", "CDLOCESTQTRD"});
    lines.after(models);
    models.add(
        {head, "E", "01", "0001", QString::fromUtf8("Transferência para a filial ") + second, "N"});
    lines.add({head, "01", "0001", "001", head, second, "S", "55", "1",
               QString::fromUtf8("Saída de transferência"), "000001", "000001"});
    lines.add({head, "01", "0001", "002", head, second, "E", "05", "1",
               QString::fromUtf8("Entrada de transferência"), "000001", "000001"});
    models.add(
        {head, "E", "01", "0002", QString::fromUtf8("Entrada automática na filial ") + third, "S"});
    lines.add({head, "01", "0002", "001", head, third, "E", "05", "1",
               QString::fromUtf8("Entrada por replicação"), "000001", "000001"});
}

} // namespace nfe::db::seeding
