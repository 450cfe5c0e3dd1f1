/*
 * Serves the deletion of a stored invoice and two reads the screen makes before it.
 * DeletaNotaFiscal checks the branch, the launch, the edit lock and the stock date, then gathers
 * the invoice's facts (its mirrors' stock included) for checkDeletion. It spends a date release
 * only once nothing else blocks, and any refusal or question comes back as retornoFecha records.
 * Only then does it write, in order: the launch counter, the stock reversal with its averages, the
 * AF write-offs and deliveries, the mirrors, the NOTAEXCLUIDA record and the invoice's rows. An
 * answer without records means the invoice is gone.
 */
#include "appserver/nf_complemento/deletion/nf_deletion.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/common/release_grants.h"
#include "appserver/common/stock_sql.h"
#include "appserver/nf_complemento/closing/af_deliveries.h"
#include "appserver/nf_complemento/closing/closing_checks.h"
#include "appserver/nf_complemento/closing/closing_store.h"
#include "appserver/nf_complemento/closing/sent_facts.h"
#include "appserver/nf_complemento/deletion/deletion_rules.h"
#include "appserver/nf_complemento/deletion/deletion_stock.h"
#include "appserver/nf_complemento/edit_lock/nf_edit_lock.h"
#include "appserver/nf_complemento/replication/mirrors.h"

#include <QDateTime>

namespace nfe::appserver::nf {

namespace {

using namespace deletion;

const QString kOperation = QStringLiteral("DeletaNotaFiscal");
// Shared by GetMovOcorr and the deletion's facts, so the screen lists the same occurrences that
// block a deletion.
const QString kOccurrences = QStringLiteral(
    "SELECT NROCORRMOV FROM MOVOCORR WHERE CDFILIAL = ? AND NRLANCTONF = ? ORDER BY NROCORRMOV");

// Takes the first column of each row, trimmed, in the query's order.
QStringList column(QSqlQuery q) {
    QStringList out;
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

rpc::Value occurrencesOf(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    return rpc::Value(queryPacket(c.db, kOccurrences, {branch, launch}, layouts::movOcorr()));
}

rpc::Value inMonthlyBasis(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    // Answers only whether any BASECALCNF row names the invoice, as a boolean.
    return rpc::Value(runQuery(c.db,
                               QStringLiteral("SELECT 1 FROM BASECALCNF WHERE CDFILIALNF = ? AND "
                                              "NRLANCTONF = ?"),
                               {branch, launch})
                          .next());
}

// Each record becomes one row, with the code and object in the first two fields and the rest empty
// or zero. An empty list gives a packet with no rows, the answer for a deletion that went through.
data::DataPacket answerOf(const QList<DeletionRecord>& records) {
    data::DataPacket p;
    p.fields = layouts::retornoFecha();
    for (const DeletionRecord& r : records)
        p.rows.append({data::RowState::Unchanged, {r.code, r.object, {}, {}, {}, 0.0}, {}});
    return p;
}

// A launch no longer stored: a clear word when it was deleted, the loaders' word otherwise.
[[noreturn]] void refuseMissing(CallContext& c, const QString& branch, const QString& launch) {
    QSqlQuery q = runQuery(c.db,
                           QStringLiteral("SELECT CDOPERADOR, DTHREXCLUSAO FROM NOTAEXCLUIDA "
                                          "WHERE CDFILIAL = ? AND NRLANCTONF = ?"),
                           {branch, launch});
    // Both paths end in refuse; the deleted case carries the code Nota_Excluida with who deleted
    // the launch and when.
    if (q.next())
        refuse(QStringLiteral("O lançamento %1 da filial %2 já foi excluído por %3 em %4.")
                   .arg(launch, branch, q.value(0).toString().trimmed(),
                        q.value(1).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))),
               QStringLiteral("Nota_Excluida"));
    refuse(QStringLiteral("Lançamento %1 não encontrado na filial %2.").arg(launch, branch));
}

QDate headerDate(const closing::Invoice& inv, const char* field) {
    return stock::dateOf(inv.header.value(QLatin1String(field)));
}

DeletionFacts factsOf(CallContext& c, const closing::Invoice& inv, const QString& branch,
                      const QString& launch, const QList<closing::StockLine>& entries,
                      const QList<QDate>& stockDays) {
    DeletionFacts f;
    f.audited = runQuery(c.db,
                         QStringLiteral("SELECT 1 FROM AUDITITEMNF WHERE CDFILIAL = ? AND "
                                        "NRLANCTONF = ?"),
                         {branch, launch})
                    .next();
    f.occurrences = column(runQuery(c.db, kOccurrences, {branch, launch}));
    // UNION also merges a sequence number found in both tables; a title counts as settled by its
    // situation or by any amount paid.
    f.settledInstalments = column(runQuery(
        c.db,
        QStringLiteral("SELECT NRSEQVENPAG FROM CONTAPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ? "
                       "AND IDSTATPAG = 'B' UNION SELECT NRSEQVENPAG FROM TITULOPAGAR WHERE "
                       "CDFILIAL = ? AND NRLANCTONF = ? AND (IDSITUACAO = 'B' OR VRPAGO > 0) "
                       "ORDER BY 1"),
        {branch, launch, branch, launch}));
    // A replicated invoice names its origin (branch and launch) in IDDOCREPLIC.
    const QString origin = inv.header.text(QStringLiteral("IDDOCREPLIC")).left(4);
    // An origin naming this same branch does not make the invoice a replicated one.
    if (!origin.isEmpty() && origin != branch)
        f.replicatedFrom = origin;
    // The stock facts (implantation and negative-stock permission) belong to the receiving branch,
    // or to the invoice's own branch when none is stored.
    const QString receiving = inv.header.text(QStringLiteral("CDFILIRECE")).isEmpty()
                                  ? branch
                                  : inv.header.text(QStringLiteral("CDFILIRECE"));
    // Checked only when there are stock lines, for each day given (the deletion passes the entry
    // day and the reversal day). Each day spans 00:00 up to the next 00:00, invalid days are
    // skipped, and the || stops querying once one day matches.
    if (!entries.isEmpty())
        for (const QDate& day : stockDays)
            f.implantationDone =
                f.implantationDone ||
                (day.isValid() && runQuery(c.db,
                                           QStringLiteral("SELECT 1 FROM IMPLANTESTQ WHERE "
                                                          "CDFILIAL = ? AND DTIMPLANT >= ? AND "
                                                          "DTIMPLANT < ?"),
                                           {receiving, QDateTime(day, QTime(0, 0)),
                                            QDateTime(day.addDays(1), QTime(0, 0))})
                                      .next());
    QSqlQuery p = runQuery(
        c.db, QStringLiteral("SELECT IDPERMESTNEG FROM PARAMDFE WHERE CDFILIAL = ?"), {receiving});
    // Allowed only when the parameter row exists and holds exactly S after trimming.
    f.negativeStockAllowed = p.next() && p.value(0).toString().trimmed() == u"S";
    // Balances after the reversal: a place holding 5 that the lines brought 8 into ends at −3,
    // listing its product once. Several lines on one place subtract together.
    QHash<QString, double> after = closing::balancesOf(c.db, entries);
    for (const closing::StockLine& l : entries)
        after[l.place.key()] -= l.quantity;
    for (const closing::StockLine& l : entries)
        if (after.value(l.place.key()) < -1e-9 && !f.negativeProducts.contains(l.place.product))
            f.negativeProducts << l.place.product;
    return f;
}

void auditRefusal(CallContext& c, const QString& branch, const QString& launch,
                  const QList<DeletionRecord>& records) {
    QStringList reasons;
    // Each reason is the record code followed by its object when it has one; they are joined with
    // "; " and cut to 250 characters.
    for (const DeletionRecord& r : records)
        reasons << (r.object.isEmpty() ? r.code : r.code + QLatin1Char(' ') + r.object);
    runQuery(c.db,
             QStringLiteral("INSERT INTO AUDITLIBERACAO (IDEVENTO, CDFILIAL, NRLANCTONF, "
                            "CDOPERADOR, NMOPERACAO, DSMOTIVO, DTHRREGISTRO) VALUES ('R', ?, ?, "
                            "?, ?, ?, ?)"),
             {branch, launch, c.session ? c.session->operatorCode : QString(), kOperation,
              reasons.join(QStringLiteral("; ")).left(250), QDateTime::currentDateTime()});
}

// Keeps the launch number taken: a branch whose counter was never started would otherwise hand
// the deleted number out again, starting from the highest launch still stored.
void holdLaunchNumber(QSqlDatabase& db, const QString& branch) {
    // Launches are compared as text, so keeping to the 10-character ones makes text order match
    // numeric order for digit strings.
    QSqlQuery top = runQuery(db,
                             QStringLiteral("SELECT MAX(NRLANCTONF) FROM NOTAFISCAL WHERE "
                                            "CDFILIAL = ? AND LENGTH(NRLANCTONF) = 10"),
                             {branch});
    // With no stored launch, or a MAX that comes back null, the counter is held at 0.
    const qint64 stored = top.next() ? top.value(0).toString().toLongLong() : 0;
    // ON CONFLICT DO NOTHING leaves an existing counter untouched. This runs before the invoice's
    // rows are deleted, so the maximum still counts the launch being deleted.
    runQuery(db,
             QStringLiteral("INSERT INTO SEQLANCTO (CDFILIAL, IDSEQUENCIA, NRULTIMO) VALUES (?, "
                            "'NF', ?) ON CONFLICT (CDFILIAL, IDSEQUENCIA) DO NOTHING"),
             {branch, stored});
}

void recordDeletion(CallContext& c, const closing::Invoice& inv, const QString& branch,
                    const QString& launch, const QString& log, const QString& releaseList) {
    const closing::Row& h = inv.header;
    const auto text = [&](const char* f) { return closing::columnValue(f, h.value(f)); };
    // The release number is stored only when the list carries a grant; otherwise a typed null
    // LongLong is bound.
    const std::optional<qint64> grant = releases::grantIn(releaseList);
    runQuery(
        c.db,
        QStringLiteral("INSERT INTO NOTAEXCLUIDA (CDFILIAL, NRLANCTONF, NRLANCESTQ, CDTIPOOPER, "
                       "NRNOTAFISC, CDSERIEENTR, CDFORNECED, CDCLIENTE, CDFILIEMIT, NRACESSONFE, "
                       "DTENTRSAID, VRPRODUTOS, VRNOTAFISC, QTITENS, QTPARCELAS, NRLIBERACAO, "
                       "CDOPERADOR, DSLOG, DTHREXCLUSAO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?, ?, ?, ?)"),
        {branch, launch, text("NRLANCESTQ"), text("CDTIPOOPER"), text("NRNOTAFISC"),
         text("CDSERIEENTR"), text("CDFORNECED"), text("CDCLIENTE"), text("CDFILIEMIT"),
         text("NRACESSONFE"), text("DTENTRSAID"), h.number(QStringLiteral("VRPRODUTOS")),
         h.number(QStringLiteral("VRNOTAFISC")), qint64(inv.items.size()),
         qint64(inv.payables.size()),
         grant ? QVariant(*grant) : QVariant(QMetaType(QMetaType::LongLong)),
         c.session ? c.session->operatorCode : QString(), log.left(250),
         QDateTime::currentDateTime()});
}

void deleteInvoice(QSqlDatabase& db, const QString& branch, const QString& launch) {
    // Clears every table keyed by branch and launch, with the NOTAFISCAL header last.
    for (const char* table : {"ITEMPROIMPOS", "ETIQUETA", "ITEMPRODUTO", "IMPOSNFTOT",
                              "ITEMENCARGO", "CONTAPAGAR", "DADOSADIC", "ITEMNOTAFISC", "NFRELACAF",
                              "TITULOPAGAR", "RATEIONF", "BLOQLANCTO", "NOTAFISCAL"})
        runQuery(db,
                 QStringLiteral("DELETE FROM %1 WHERE CDFILIAL = ? AND NRLANCTONF = ?")
                     .arg(QLatin1String(table)),
                 {branch, launch});
    // The invoice's replication work rows are keyed by their own column names.
    runQuery(
        db, QStringLiteral("DELETE FROM TRABREPLICDOC WHERE CDFILIALTRD = ? AND NRLANCTONFTRD = ?"),
        {branch, launch});
}

// The stored mirrors of an invoice: branch and launch of each.
QList<std::pair<QString, QString>> mirrorsOf(QSqlDatabase& db, const QString& branch,
                                             const QString& launch) {
    QList<std::pair<QString, QString>> out;
    // A line without a generated launch, or whose launch no longer exists at the mirror branch, is
    // not counted as a mirror.
    for (const auto& [line, generated] : replication::storedLines(db, branch, launch))
        if (!generated.isEmpty() && invoiceExists(db, line.mirrorBranch(), generated))
            out.append({line.mirrorBranch(), generated});
    return out;
}

rpc::Value deleteNotaFiscal(CallContext& c) {
    // The arguments read are: 0 branch, 1 launch, 5 the screen's stock day, 8 the release list
    // (cleared back to the caller on success), 11 the replication confirmation and 14 the log
    // text.
    const QString branch = c.text(0).trimmed(), launch = c.text(1).trimmed();
    requireBranch(c, branch);
    if (isNewLaunch(launch))
        refuse(QStringLiteral("Lançamento não informado: só um lançamento gravado pode ser "
                              "excluído."));
    if (!invoiceExists(c.db, branch, launch))
        refuseMissing(c, branch, launch);
    requireNotLockedByOther(c, branch, launch);

    const closing::Invoice inv = closing::loadStored(c.db, branch, launch);
    const QDate entry = headerDate(inv, "DTENTRSAID");
    // The stock date the screen computed moves the reversal; the stored entry date is checked
    // as well, since the screen's dates are not to be trusted.
    const QDate sentDay = stock::dayOf(c.arg(5));
    // The reversal is dated at it: a day the screen could not have sent is refused.
    if (const auto wrong = closing::stockDateProblem(
            sentDay, entry, closing::earliestStockDay(c.db, branch, {entry})))
        refuse(*wrong);
    // When the screen sent no valid day, the reversal is dated at the stored entry date.
    const QDate stockDay = sentDay.isValid() ? sentDay : entry;
    const QString releaseList = c.text(8);
    const QList<closing::StockLine> entries = closing::storedMovements(c.db, branch, launch);
    // The mirrors go with their origin, and only when the clerk saw them (argument 12): a
    // client that did not show the replication would otherwise delete documents of other
    // branches unseen.
    const auto mirrors = mirrorsOf(c.db, branch, launch);
    // Anything but a true Boolean counts as not confirmed. This question is answered as a record,
    // not a refusal, and is not written to AUDITLIBERACAO.
    if (!mirrors.isEmpty() && !(c.arg(11).type() == rpc::ValueType::Boolean && c.arg(11).toBool()))
        return answerOf({{QStringLiteral("OCORR_ERRO"),
                          QStringLiteral("A nota fiscal foi replicada para %1 documento(s) de "
                                         "outras filiais, que serão excluídos com ela: confirme "
                                         "a replicação na exclusão.")
                              .arg(mirrors.size())}});
    // The facts cover the mirrors' movements too, so the negative-stock check sees everything the
    // deletion would reverse.
    QList<closing::StockLine> reversed = entries;
    for (const auto& [mirrorBranch, mirrorLaunch] : mirrors)
        reversed << closing::storedMovements(c.db, mirrorBranch, mirrorLaunch);
    const DeletionFacts facts = factsOf(c, inv, branch, launch, reversed, {entry, stockDay});
    QList<DeletionRecord> records = checkDeletion(facts, releaseList);
    // Refusals are written to AUDITLIBERACAO before being answered, as one row holding every
    // reason.
    if (!records.isEmpty()) {
        auditRefusal(c, branch, launch, records);
        return answerOf(records);
    }
    // Checked last: a grant is spent only by the deletion it lets through.
    if (const auto refused =
            releases::requireDateRelease(c, branch, launch, {entry}, releaseList, kOperation))
        return answerOf({{QStringLiteral("OCORR_ERRO"), *refused}});

    const QString op = c.session ? c.session->operatorCode : QString();
    holdLaunchNumber(c.db, branch);
    // The stock goes first: the deletion's record takes the invoice out of the cost history.
    const QString stockLaunch = inv.header.text(QStringLiteral("NRLANCESTQ"));
    // Only the origin's entries are reversed here; removeMirrors reverses each mirror's under its
    // own branch and launch. A missing NRLANCESTQ makes the invoice's launch serve as the stock
    // launch.
    reverseStock(c.db, branch, launch, stockLaunch.isEmpty() ? launch : stockLaunch, stockDay,
                 entries, op);
    // The AFs get back what the invoice received and wrote off, as if it had never been closed.
    const QList<af::AfItem> writtenOff = af::takeBackWriteOffs(c.db, branch, launch);
    // The items from the taken-back write-offs and from the invoice's deliveries moved to no
    // target are refreshed in one call.
    af::refreshSituation(c.db, writtenOff + af::moveDeliveries(c.db, af::deliveriesOf(inv), {}));
    removeMirrors(c, branch, launch, stockDay);
    // Argument 14 is the clerk's log, kept to 250 characters in DSLOG.
    recordDeletion(c, inv, branch, launch, c.text(14), releaseList);
    deleteInvoice(c.db, branch, launch);
    c.setRef(8, QString()); // the releases were spent on this deletion
    return answerOf({});
}

} // namespace

// Deletes each stored mirror of an origin. Each mirror's stock is reversed at the origin's stock
// day, it is recorded in NOTAEXCLUIDA with a log naming the origin and no release, and its rows
// are removed. Mirrors of mirrors are not followed.
void removeMirrors(CallContext& c, const QString& branch, const QString& launch, const QDate& day) {
    const QString op = c.session ? c.session->operatorCode : QString();
    for (const auto& [mirrorBranch, mirrorLaunch] : mirrorsOf(c.db, branch, launch)) {
        const closing::Invoice mirror = closing::loadStored(c.db, mirrorBranch, mirrorLaunch);
        const QString stockLaunch = mirror.header.text(QStringLiteral("NRLANCESTQ"));
        reverseStock(c.db, mirrorBranch, mirrorLaunch,
                     stockLaunch.isEmpty() ? mirrorLaunch : stockLaunch, day,
                     closing::storedMovements(c.db, mirrorBranch, mirrorLaunch), op);
        recordDeletion(c, mirror, mirrorBranch, mirrorLaunch,
                       QStringLiteral("Réplica do lançamento %1/%2").arg(branch, launch), {});
        deleteInvoice(c.db, mirrorBranch, mirrorLaunch);
    }
    // The origin's replication work rows go too, even when it had no mirror.
    runQuery(
        c.db,
        QStringLiteral("DELETE FROM TRABREPLICDOC WHERE CDFILIALTRD = ? AND NRLANCTONFTRD = ?"),
        {branch, launch});
}

// Maps the RPC names the screen calls to these handlers.
Handlers deletionHandlers() {
    return {{"DeletaNotaFiscal", deleteNotaFiscal},
            {"GetMovOcorr", occurrencesOf},
            {"BaseCalcMensal", inMonthlyBasis}};
}

} // namespace nfe::appserver::nf
