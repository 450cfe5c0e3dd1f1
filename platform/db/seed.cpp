#include "platform/db/seed.h"

#include "platform/db/database.h"
#include "platform/db/dialect.h"
#include "platform/db/password.h"
#include "platform/db/seed_context.h"

#include <QSqlError>
#include <QSqlQuery>

namespace nfe::db {

// Loads demo data into an empty database inside a single write transaction, calling the seeding
// steps in a fixed order on one shared SeedContext. Any exception rolls the transaction back and
// propagates. The NF-e files collected in the context are handed to takeInNfe only after the
// commit, each on its own. setOperatorPassword stores a fresh salt and hash.
void seed(QSqlDatabase& db, const SeedOptions& options) {
    QSqlQuery existing(db);
    // A SELECT that fails is not read as existing data; only a returned row stops the seed.
    if (existing.exec(QStringLiteral("SELECT 1 FROM FILIAL")) && existing.next())
        throw DbError("O banco de dados já contém dados; a carga de demonstração só é feita num "
                      "banco vazio.");
    // Releases the result set before the transaction begins.
    existing.finish();
    QSqlQuery begin(db);
    if (!begin.exec(SqlDialect::of(db).beginWrite()))
        throw DbError(("Falha ao iniciar a carga de demonstração: " + begin.lastError().text())
                          .toStdString());
    QList<QByteArray> nfeFiles;
    try {
        seeding::SeedContext context(db, options);
        seeding::seedReference(context);
        seeding::seedTaxes(context);
        seeding::seedInvoices(context);
        seeding::seedFollowUps(context);
        seeding::seedFreightBills(context);
        seeding::seedReplicationModels(context);
        QSqlQuery commit(db);
        if (!commit.exec(QStringLiteral("COMMIT")))
            throw DbError(
                ("Falha ao confirmar a carga de demonstração: " + commit.lastError().text())
                    .toStdString());
        // Files are copied out only after COMMIT succeeds, so a failed seed hands none on.
        nfeFiles = context.nfeFiles;
    } catch (...) {
        // The ROLLBACK's own outcome is ignored, and the original exception is rethrown unchanged.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    // Each file in its own transaction, as the intake stores any file.
    if (options.takeInNfe)
        for (const QByteArray& file : nfeFiles)
            options.takeInNfe(db, file);
}

bool setOperatorPassword(QSqlDatabase& db, const QString& operatorCode, const QString& password,
                         int iterations) {
    // The expensive hash is computed before the UPDATE runs.
    const PasswordHash h = makePasswordHash(password, iterations);
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("UPDATE OPERADOR SET DSSENHAHASH = :H, DSSENHASAL = :S, NRITERSENHA = :I "
                       "WHERE CDOPERADOR = :C"));
    q.bindValue(QStringLiteral(":H"), h.hashHex);
    q.bindValue(QStringLiteral(":S"), h.saltHex);
    q.bindValue(QStringLiteral(":I"), h.iterations);
    q.bindValue(QStringLiteral(":C"), operatorCode);
    if (!q.exec())
        throw DbError(("Falha ao gravar a senha: " + q.lastError().text()).toStdString());
    // No row changes when no operator has that code, which gives false.
    return q.numRowsAffected() > 0;
}

} // namespace nfe::db
