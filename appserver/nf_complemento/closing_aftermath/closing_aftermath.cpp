/*
 * Serves the follow-up calls on an entry invoice: reading its apportionment rows, writing a
 * branch's daily export file, writing off the rest of its related items, and opening a return
 * occurrence. Each handler first checks the branch's invoice through requireInvoice or
 * requireStored before it touches data. Writes go through the call's connection c.db. The
 * write-off and the occurrence act only on a stored launch, and the export replaces any file
 * already stored for the day. closingAftermathHandlers maps the call names to these functions.
 */
#include "appserver/nf_complemento/closing_aftermath/closing_aftermath.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/common/stock_sql.h"
#include "appserver/nf_complemento/closing/af_deliveries.h"
#include "appserver/nf_complemento/closing/closing_store.h"
#include "appserver/nf_complemento/edit_lock/nf_edit_lock.h"
#include "contract/layouts.h"

#include <QDateTime>

namespace nfe::appserver::nf {

namespace {

// Column i of the current row as trimmed text; a NULL value gives an empty string.
QString textOf(QSqlQuery& q, int i) {
    return q.value(i).toString().trimmed();
}

// Empty operator code when the call carries no session.
QString operatorOf(const CallContext& c) {
    return c.session ? c.session->operatorCode : QString();
}

// A stored launch the operator's branch holds; a new one has nothing to follow up yet.
void requireStored(CallContext& c, const QString& branch, const QString& launch,
                   const QString& what) {
    requireInvoice(c, branch, launch);
    // Runs after requireInvoice, so an inaccessible launch is refused by that check before this
    // one.
    if (isNewLaunch(launch))
        refuse(QStringLiteral("%1 sem lançamento: feche a nota fiscal primeiro.").arg(what));
}

// Arguments are branch then launch; returns every RATEIONF row of the invoice in sequence order,
// shaped by the rateioNF layout.
rpc::Value apportionment(CallContext& c) {
    const QString branch = c.text(0).trimmed(), launch = c.text(1).trimmed();
    requireInvoice(c, branch, launch);
    // Built once on the first call, with the selected columns taken from the layout under alias R.
    static const QString sql =
        selectOf(layouts::rateioNF(), QStringLiteral("R")) +
        QStringLiteral(" FROM RATEIONF R WHERE R.CDFILIAL = ? AND R.NRLANCTONF = ? ORDER BY "
                       "R.NRSEQRATEIO");
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::rateioNF()));
}

// The export file: a header line (H, branch, day, invoices, their total) and one line per live
// entry of the day (N, launch, number, series, model, operation type, counterpart's kind and tax
// id, issue and entry days, products and invoice values, access key); fields separated by ";",
// values with a decimal point and two places, lines ended by CR LF.
rpc::Value exportFile(CallContext& c) {
    const QString branch = c.text(0).trimmed();
    // Argument 1 is the day. Entries count when their date falls between that day's midnight,
    // included, and the next midnight, excluded.
    const QDate day = stock::dayOf(c.arg(1));
    if (!day.isValid())
        refuse(QStringLiteral("Data de entrada deve ser informada."));
    QSqlQuery p = runQuery(
        c.db, QStringLiteral("SELECT DSPARFILFIS FROM PARAMDFE WHERE CDFILIAL = ?"), {branch});
    // Only a branch whose fiscal parameter text starts with S gets a file; a branch with no
    // PARAMDFE row is refused the same way.
    if (!p.next() || !textOf(p, 0).startsWith(QLatin1Char('S')))
        refuse(QStringLiteral("A filial %1 não gera arquivo de exportação: os parâmetros fiscais "
                              "da filial não o pedem.")
                   .arg(branch));
    // The half-open range takes every time on day D and nothing of D+1.
    const QDateTime from(day, QTime(0, 0)), to(day.addDays(1), QTime(0, 0));
    QSqlQuery q = runQuery(
        c.db,
        QStringLiteral("SELECT NRLANCTONF, NRNOTAFISC, CDSERIEENTR, CDMODDOCFISC, CDTIPOOPER, "
                       "IDTPIJURNF, NRINSJURNF, DTEMISSAO, DTENTRSAID, VRPRODUTOS, VRNOTAFISC, "
                       "NRACESSONFE FROM NOTAFISCAL WHERE CDFILIAL = ? AND IDENTRSAIDOP = 'E' AND "
                       "IDSTATUS <> 'C' AND DTENTRSAID >= ? AND DTENTRSAID < ? ORDER BY "
                       "NRLANCTONF"),
        {branch, from, to});
    const auto day10 = [](const QVariant& v) {
        return stock::dateOf(v).toString(QStringLiteral("yyyy-MM-dd"));
    };
    const auto money = [](double v) { return QString::number(v, 'f', 2); };
    QStringList lines;
    double total = 0;
    while (q.next()) {
        QStringList fields{QStringLiteral("N")};
        // Columns 0 to 6 go out as trimmed text in the order of the select.
        for (int i = 0; i <= 6; ++i)
            fields << textOf(q, i);
        fields << day10(q.value(7)) << day10(q.value(8)) << money(q.value(9).toDouble())
               << money(q.value(10).toDouble()) << textOf(q, 11);
        lines << fields.join(QLatin1Char(';'));
        // The total sums the raw invoice values and is rounded once, when the header is written.
        total += q.value(10).toDouble();
    }
    // Counted before the header is prepended, so it is the number of N lines only.
    const qint64 count = lines.size();
    lines.prepend(QStringList{QStringLiteral("H"), branch,
                              day.toString(QStringLiteral("yyyy-MM-dd")), QString::number(count),
                              money(total)}
                      .join(QLatin1Char(';')));
    // The day's earlier rows are deleted first, so generating a day again leaves a single row for
    // it.
    runQuery(c.db,
             QStringLiteral("DELETE FROM ARQEXPNF WHERE CDFILIAL = ? AND DTREFERENCIA >= ? AND "
                            "DTREFERENCIA < ?"),
             {branch, from, to});
    runQuery(c.db,
             QStringLiteral("INSERT INTO ARQEXPNF (CDFILIAL, DTREFERENCIA, QTNOTAS, VRTOTAL, "
                            "DSARQUIVO, CDOPERADOR, DTHRGERACAO) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {branch, from, count, total,
              lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), operatorOf(c),
              QDateTime::currentDateTime()});
    // Zero when the day has no live entry; the file is still stored, holding only its header line.
    return rpc::Value(count);
}

rpc::Value totalWriteOff(CallContext& c) {
    // Arguments 1 and 2 may be null or packets, and anything else is refused with its type named.
    // Their content is not read here.
    for (int i : {0, 1})
        if (!c.arg(i).isNull() && c.arg(i).type() != rpc::ValueType::Packet)
            refuse(QStringLiteral("Argumento %1 da baixa total deveria ser um pacote de dados e é "
                                  "%2.")
                       .arg(i + 1)
                       .arg(rpc::typeName(c.arg(i).type())));
    // Only a true Boolean asks for the total write-off; a missing or other-typed argument just
    // counts.
    const bool total = c.arg(2).type() == rpc::ValueType::Boolean && c.arg(2).toBool();
    const QString branch = c.text(3).trimmed(), launch = c.text(4).trimmed();
    requireInvoice(c, branch, launch);
    // A launch that is not stored yet has no write-offs, so a plain count is answered with 0
    // without querying.
    if (isNewLaunch(launch)) {
        if (total)
            refuse(QStringLiteral("Baixa total sem lançamento: feche a nota fiscal primeiro."));
        return rpc::Value(qint64(0));
    }
    if (total) {
        requireNotLockedByOther(c, branch, launch);
        // Written off again from scratch, so a repeated call leaves the same rest written off.
        const closing::Invoice inv = closing::loadStored(c.db, branch, launch);
        const QList<af::AfItem> given = af::takeBackWriteOffs(c.db, branch, launch);
        const QList<af::AfItem> related = af::relatedItems(inv);
        af::writeOffRest(c.db, branch, launch, related, operatorOf(c));
        // Refreshed over both the items whose write-offs were taken back and the related items, so
        // both sets get their situation recomputed.
        af::refreshSituation(c.db, given + related);
    }
    // The answer is the launch's number of BAIXAAF rows, whether or not a write-off ran in this
    // call.
    QSqlQuery count = runQuery(
        c.db, QStringLiteral("SELECT COUNT(*) FROM BAIXAAF WHERE CDFILIAL = ? AND NRLANCTONF = ?"),
        {branch, launch});
    count.next();
    return rpc::Value(count.value(0).toLongLong());
}

// The next occurrence number, ten digits; numbers typed into MOVOCORR by other means are skipped.
QString nextOccurrence(QSqlDatabase& db) {
    for (;;) {
        // The counter is raised before it is read, so each pass takes a new value. A number
        // already in MOVOCORR loops on to the next. For example, counter 41 gives 0000000042, and
        // if that is taken, 0000000043.
        runQuery(db, QStringLiteral("UPDATE SEQOCORRMOV SET NRULTIMO = NRULTIMO + 1 WHERE "
                                    "CDCHAVE = 'O'"));
        QSqlQuery q =
            runQuery(db, QStringLiteral("SELECT NRULTIMO FROM SEQOCORRMOV WHERE CDCHAVE = 'O'"));
        q.next();
        // A number longer than ten digits keeps its full length, since rightJustified does not cut
        // by default.
        const QString number =
            QString::number(q.value(0).toLongLong()).rightJustified(10, QLatin1Char('0'));
        if (!runQuery(db, QStringLiteral("SELECT 1 FROM MOVOCORR WHERE NROCORRMOV = ?"), {number})
                 .next())
            return number;
    }
}

rpc::Value returnOccurrence(CallContext& c) {
    // Arguments 9 and 10 name the return, 4 and 5 the origin, and 6 the processing branch.
    const QString branch = c.text(9).trimmed(), launch = c.text(10).trimmed();
    requireStored(c, branch, launch, QStringLiteral("Ocorrência de atendimento"));
    QSqlQuery h = runQuery(
        c.db,
        QStringLiteral("SELECT N.IDORIGDESTNF, N.CDCLIENTE, N.CDFORNECED, N.CDFILIEMIT, "
                       "N.CDTIPOOPER, T.IDOPERDEVONF, N.IDSTATUS FROM NOTAFISCAL N LEFT JOIN "
                       "TIPOOPERAC T ON T.IDENTRSAIDOP = N.IDENTRSAIDOP AND T.CDTIPOOPER = "
                       "N.CDTIPOOPER WHERE N.CDFILIAL = ? AND N.NRLANCTONF = ?"),
        {branch, launch});
    h.next();
    // Origin kind, client, supplier, issuing branch, type, its return mark, status.
    QStringList stored;
    for (int i = 0; i < 7; ++i)
        stored << textOf(h, i);
    const QString origin = stored[0];
    // A return is a type marked S in IDOPERDEVONF, or type 16. A type with no TIPOOPERAC row comes
    // back from the left join with an empty mark.
    if (stored[5] != QLatin1String("S") && stored[4] != QLatin1String("16"))
        refuse(QStringLiteral("A nota fiscal %1 não é uma devolução: não abre ocorrência de "
                              "atendimento.")
                   .arg(launch));
    if (origin == QLatin1String("L"))
        refuse(QStringLiteral("A devolução de outra filial não abre ocorrência de atendimento."));
    if (stored[6] == QLatin1String("C"))
        refuse(QStringLiteral("A nota fiscal %1 está cancelada.").arg(launch));

    QSqlQuery existing = runQuery(c.db,
                                  QStringLiteral("SELECT NROCORRMOV FROM MOVOCORR WHERE CDFILIAL "
                                                 "= ? AND NRLANCTONF = ? AND IDTIPOOCORR = 'D' "
                                                 "ORDER BY NROCORRMOV"),
                                  {branch, launch});
    // An existing D occurrence is answered as it is, the lowest number first, so a repeated call
    // opens no second one.
    if (existing.next())
        return rpc::Value(textOf(existing, 0));

    // The origin is one of the documents the return relates: the one named, else the first.
    QString originBranch = c.text(4).trimmed(), originLaunch = c.text(5).trimmed();
    // A short launch is padded to ten digits like the stored ones, e.g. 123 becomes 0000000123.
    if (!originLaunch.isEmpty() && originLaunch.size() < 10)
        originLaunch = originLaunch.rightJustified(10, QLatin1Char('0'));
    QSqlQuery related = runQuery(c.db,
                                 QStringLiteral("SELECT CDFILIALIT, NRLANCTONFIT FROM ITEMNOTAFISC "
                                                "WHERE CDFILIAL = ? AND NRLANCTONF = ? AND "
                                                "NRLANCTONFIT IS NOT NULL ORDER BY NRSEQUITNOTA"),
                                 {branch, launch});
    QList<std::pair<QString, QString>> origins;
    while (related.next())
        origins.append({textOf(related, 0), textOf(related, 1)});
    if (!originLaunch.isEmpty()) {
        // A named origin must appear among the item relations, compared as branch plus padded
        // launch.
        if (!origins.contains(std::pair{originBranch, originLaunch}))
            refuse(QStringLiteral("O documento %1 - %2 não está relacionado à nota fiscal %3.")
                       .arg(originBranch, originLaunch, launch));
    } else if (!origins.isEmpty()) {
        // With nothing named, the first related document in item order is used; with no relations,
        // both values stay as sent.
        std::tie(originBranch, originLaunch) = origins.first();
    }
    const QString processing = c.text(6).trimmed();
    // An empty processing branch is stored without a branch check.
    if (!processing.isEmpty())
        requireBranch(c, processing);

    const QString op = operatorOf(c);
    QSqlQuery name = runQuery(
        c.db, QStringLiteral("SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = ?"), {op});
    // The name is cut to 40 characters; it is empty when the operator code has no OPERADOR row.
    const QString operatorName = name.next() ? textOf(name, 0).left(40) : QString();
    const QString number = nextOccurrence(c.db);
    const QString text =
        originLaunch.isEmpty()
            ? QStringLiteral("Devolução: lançamento %1 da filial %2.").arg(launch, branch)
            : QStringLiteral("Devolução: lançamento %1 da filial %2, origem %3 - %4.")
                  .arg(launch, branch, originBranch, originLaunch);
    // Each bound value passes through columnValue with its column name.
    const auto value = [](const char* column, const QString& v) {
        return closing::columnValue(QLatin1String(column), v);
    };
    runQuery(c.db,
             QStringLiteral("INSERT INTO MOVOCORR (NROCORRMOV, CDFILIAL, NRLANCTONF, DSOCORRENCIA, "
                            "DTHRREGISTRO, IDTIPOOCORR, IDORIGDEST, CDCLIENTE, CDFORNECED, "
                            "CDFILIEMIT, CDFILIALORIG, NRLANCTONFORIG, CDFILIPROC, CDOPERADOR, "
                            "NMOPERADOR) VALUES (?, ?, ?, ?, ?, 'D', ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {number, branch, launch, text, QDateTime::currentDateTime(),
              value("IDORIGDEST", origin), value("CDCLIENTE", stored[1]),
              value("CDFORNECED", stored[2]), value("CDFILIEMIT", stored[3]),
              value("CDFILIALORIG", originBranch), value("NRLANCTONFORIG", originLaunch),
              value("CDFILIPROC", processing), value("CDOPERADOR", op),
              value("NMOPERADOR", operatorName)});
    // Answers the new ten-digit occurrence number.
    return rpc::Value(number);
}

} // namespace

// Call names as clients send them, each mapped to its handler.
Handlers closingAftermathHandlers() {
    return {{"GetRateioNF", apportionment},
            {"GeraArqExp", exportFile},
            {"GeraBaixaTotal", totalWriteOff},
            {"GetOcorrAtend", returnOccurrence}};
}

} // namespace nfe::appserver::nf
