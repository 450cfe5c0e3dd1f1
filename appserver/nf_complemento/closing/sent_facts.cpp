/*
 * Reads from the database what the closing checks need to know about the values a client sent, and
 * folds it into one SentFacts. readSentFacts runs its queries one after another on the caller's
 * connection and only reads. It takes the operation type's return and adjustment marks, the
 * registered taxes and charges, and the CFOPs the type sets apart. It then passes the withheld
 * taxes and those CFOPs to payableAmountOf together with the invoice. earliestStockDay separately
 * bounds a client's stock date by the branch's processing day and the entry dates given.
 */
#include "appserver/nf_complemento/closing/sent_facts.h"

#include "appserver/common/query_packet.h"
#include "appserver/common/release_grants.h"
#include "appserver/common/stock_sql.h"
#include "appserver/nf_complemento/closing/closing_store.h"
#include "appserver/nf_complemento/payables/payables.h"

#include <QDateTime>

namespace nfe::appserver::nf::closing {

namespace {

// Column i of the current row as trimmed text; a NULL value gives an empty string.
QString textOf(QSqlQuery& q, int i) {
    return q.value(i).toString().trimmed();
}

// Keeps only the date part of the field's value, dropping the time of day.
QDate dayOf(const Row& r, const char* field) {
    return columnValue(QLatin1String(field), r.value(QLatin1String(field))).toDateTime().date();
}

// The counterpart the header names, when it names one the registry does not hold.
QString unknownCounterpart(QSqlDatabase& db, const Row& h) {
    // Origin C looks up a client and L a branch; any other value, the empty one included, looks up
    // a supplier. The table, key field and label are chosen by the same test, so they always
    // agree.
    const QString origin = h.text(QStringLiteral("IDORIGDESTNF"));
    const char* sql = origin == u"C"   ? "SELECT 1 FROM CLIENTE WHERE CDCLIENTE = ?"
                      : origin == u"L" ? "SELECT 1 FROM FILIAL WHERE CDFILIAL = ?"
                                       : "SELECT 1 FROM FORNECEDOR WHERE CDFORNECED = ?";
    const QString field = origin == u"C"   ? QStringLiteral("CDCLIENTE")
                          : origin == u"L" ? QStringLiteral("CDFILIEMIT")
                                           : QStringLiteral("CDFORNECED");
    const QString code = h.text(field);
    // An empty code and a found row both mean there is nothing to report, so the empty result
    // means the counterpart is fine.
    if (code.isEmpty() || runQuery(db, QLatin1String(sql), {code}).next())
        return {};
    const QString what = origin == u"C"   ? QStringLiteral("Cliente")
                         : origin == u"L" ? QStringLiteral("Filial emitente")
                                          : QStringLiteral("Fornecedor");
    return QStringLiteral("%1 %2 não cadastrado.").arg(what, code);
}

} // namespace

SentFacts readSentFacts(QSqlDatabase& db, const Invoice& inv, const Invoice& stored, bool isNew,
                        const ClosingArgs& args) {
    SentFacts f;
    const Row& h = inv.header;
    const QString type = h.text(QStringLiteral("CDTIPOOPER"));
    QSqlQuery t = runQuery(db,
                           QStringLiteral("SELECT IDOPERDEVONF, IDNFAJUSTE FROM TIPOOPERAC WHERE "
                                          "IDENTRSAIDOP = 'E' AND CDTIPOOPER = ?"),
                           {type});
    // When no entry-side type matches, both marks stay as SentFacts sets them.
    if (t.next()) {
        f.isReturn = textOf(t, 0) == u"S";
        f.isAdjustment = textOf(t, 1) == u"S";
    }
    // Type 03 counts as a return even when its TIPOOPERAC row is missing or unmarked.
    f.isReturn = f.isReturn || type == u"03";
    f.totalsFromFile = h.text(QStringLiteral("IDNFGERADAVIAXML")) == u"S";

    QSet<QString> withheld;
    QSqlQuery taxes = runQuery(db, QStringLiteral("SELECT CDIMPOSTO, SGIMPOSTO, IDCALCIMPO, "
                                                  "IDTRATIMPO, IDDESCRFONTE FROM IMPOSTO"));
    while (taxes.next()) {
        const QString code = textOf(taxes, 0), acronym = textOf(taxes, 1);
        f.taxes.insert(code);
        f.taxAcronym.insert(code, acronym);
        if (textOf(taxes, 2) == u"I" || textOf(taxes, 2) == u"S" ||
            acronym.startsWith(QLatin1String("ICMS")))
            f.icmsTaxes.insert(code);
        // A tax without its own mark counts as withheld at source, as the screen counts it.
        if (textOf(taxes, 3) == u"R" && (textOf(taxes, 4).isEmpty() || textOf(taxes, 4) == u"R"))
            withheld.insert(code);
    }
    QSqlQuery charges = runQuery(db, QStringLiteral("SELECT CDENCARGO FROM ENCARGO"));
    while (charges.next())
        f.charges.insert(textOf(charges, 0));
    // CFOPs this type marks with N in IDCOMPOEVENC; they go to payableAmountOf together with the
    // withheld set.
    QSet<QString> outside;
    QSqlQuery cfops = runQuery(db,
                               QStringLiteral("SELECT CDFISCOPER FROM TPOPERCFOP WHERE "
                                              "IDENTRSAIDOP = 'E' AND CDTIPOOPER = ? AND "
                                              "IDCOMPOEVENC = 'N'"),
                               {type});
    while (cfops.next())
        outside.insert(textOf(cfops, 0));
    f.payableAmount = payableAmountOf(inv, withheld, outside);
    f.knownPayableType = knownPayableTypes(db);
    f.instalmentsSet = instalmentsSetBy(args.payableDelta);

    // Later entry dates than the processing day are the screen's to refuse outright when
    // neither flag allows them; the supervisor's windows only judge the dates a flag allows.
    const QDate entry = dayOf(h, "DTENTRSAID");
    // The window is read only when the entry date is valid and the invoice is new or its date
    // changed. An alteration that keeps its stored date is therefore never flagged.
    if (entry.isValid() && (isNew || entry != dayOf(stored.header, "DTENTRSAID"))) {
        const releases::DateWindow w = releases::windowOf(db, h.text(QStringLiteral("CDFILIAL")));
        // Set only when neither window flag is on and the entry is strictly later than the
        // processing day. For example, processing day D and entry D+1 with no flags gives true,
        // while entry D gives false.
        f.entryAfterProcessing = !w.after && !w.afterBranch && entry > w.processing;
    }
    f.unknownCounterpart = unknownCounterpart(db, h);
    return f;
}

// Starts from the processing day and lowers it to any earlier valid entry, ignoring invalid dates.
// For example, processing D with entries D-3 and an invalid date gives D-3.
QDate earliestStockDay(QSqlDatabase& db, const QString& branch, const QList<QDate>& entries) {
    QDate earliest = stock::processingDate(db, branch);
    for (const QDate& d : entries)
        if (d.isValid() && d < earliest)
            earliest = d;
    return earliest;
}

} // namespace nfe::appserver::nf::closing
