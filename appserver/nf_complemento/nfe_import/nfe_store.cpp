/*
 * Writes an accepted NF-e or cancellation into the database within one write transaction.
 * storeDocument resolves the receiving branch and decides the cancelled state from the file's
 * event or an earlier kept cancellation. It then inserts the header and, only when the header is
 * new, the items, taxes, charges, instalments and kept differences. storeCancellation keeps the
 * event and marks any held NF-e. Inserts use ON CONFLICT DO NOTHING on the access key, so a
 * repeated file yields AlreadyHeld. Any Refusal thrown midway leaves the transaction uncommitted,
 * and it is rolled back.
 */
#include "appserver/nf_complemento/nfe_import/nfe_store.h"

#include "appserver/nf_complemento/nfe_import/nfe_rules.h"
#include "platform/db/bulk_insert.h"
#include "platform/db/dialect.h"
#include "platform/db/statements.h"

#include <QHash>
#include <QSqlQuery>

namespace nfe::appserver::nfe_import {

namespace {

using db::runQuery;

[[noreturn]] void refuse(const QString& reason) {
    throw Refusal(reason);
}

// A null typed as a string, so the driver binds a typed NULL rather than an invalid variant.
QVariant nullText() {
    return QVariant(QMetaType(QMetaType::QString));
}

// A text cut to its column, null when empty: the whole document stays in DSXMLNFE.
QVariant fit(const QString& text, int width) {
    return text.isEmpty() ? nullText() : QVariant(text.left(width));
}

// rightJustified never truncates: 7 at width 4 gives "0007", while a longer number is kept whole.
QString pad(qint64 n, int width) {
    return QString::number(n).rightJustified(width, QLatin1Char('0'));
}

// One write transaction: committed by commit(), rolled back when left any other way.
class WriteTransaction {
public:
    // If the begin statement throws, no object exists and no rollback is attempted.
    explicit WriteTransaction(QSqlDatabase& db) : db_(db) {
        QSqlQuery q(db_);
        db::execOrThrow(q, db::SqlDialect::of(db_).beginWrite());
    }
    // Runs whenever commit() was not reached, including when an exception unwinds or a path
    // returns early. The ROLLBACK result is ignored.
    ~WriteTransaction() {
        if (open_)
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    }
    // open_ is cleared only after COMMIT succeeds, so a failed commit is still rolled back by the
    // destructor.
    void commit() {
        QSqlQuery q(db_);
        db::execOrThrow(q, QStringLiteral("COMMIT"));
        open_ = false;
    }

private:
    QSqlDatabase& db_;
    bool open_ = true;
};

// State registrations compared as the screens do: "ISENTO" against one that begins with it,
// others without punctuation and left-padded with zeros.
bool sameRegistration(const QString& inDocument, const QString& ours) {
    // Uppercases the text and keeps only letters and digits.
    const auto clean = [](const QString& s) {
        QString out;
        for (QChar c : s.toUpper())
            if (c.isLetterOrNumber())
                out += c;
        return out;
    };
    const QString doc = clean(inDocument), own = clean(ours);
    if (doc == u"ISENTO")
        return own.startsWith(QLatin1String("ISENTO"));
    // An empty registration of ours never matches. Otherwise "12.345-6" and "0123456" both become
    // "123456"-based texts that are equal once padded to 20.
    return !own.isEmpty() &&
           doc.rightJustified(20, QLatin1Char('0')) == own.rightJustified(20, QLatin1Char('0'));
}

struct Recipient {
    QString branch, company, registration;
};

// Uses the first FILIAL row with the recipient's tax id and refuses if there is none. When the
// document gives no registration, or it matches the branch's, the branch's own company is used.
Recipient findRecipient(QSqlDatabase& db, const Party& dest) {
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT CDFILIAL, CDEMPRESA, CDINSCESTA FROM FILIAL "
                                          "WHERE NRINSJURFILI = ? AND IDTPIJURFILI = ?"),
                           {dest.id.number, dest.id.kind});
    if (!q.next())
        refuse(QStringLiteral("Destinatário %1 %2 não é filial da empresa.")
                   .arg(dest.id.kind == u"J" ? QStringLiteral("CNPJ") : QStringLiteral("CPF"),
                        dest.id.number.left(20)));
    Recipient r{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    if (dest.stateRegistration.isEmpty() ||
        sameRegistration(dest.stateRegistration, r.registration))
        return r;
    // Another company's registration that receives invoices at the branch.
    QSqlQuery others = runQuery(
        db, QStringLiteral("SELECT CDEMPRESA, CDINSCESTA FROM EMPRCNTRFIL WHERE CDFILIAL = ?"),
        {r.branch});
    // The first EMPRCNTRFIL row of the branch whose registration matches supplies the company and
    // registration.
    while (others.next())
        if (sameRegistration(dest.stateRegistration, others.value(1).toString()))
            return {r.branch, others.value(0).toString(), others.value(1).toString()};
    refuse(QStringLiteral("Inscrição estadual do destinatário (%1) não é da filial %2.")
               .arg(dest.stateRegistration.left(20), r.branch));
}

// An unknown issuer yields NULL, and the header is stored anyway.
QVariant supplierOf(QSqlDatabase& db, const TaxId& id) {
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT CDFORNECED FROM FORNECEDOR "
                                          "WHERE NRINSJURFORN = ? AND IDTPIJURFORN = ?"),
                           {id.number, id.kind});
    return q.next() ? q.value(0) : nullText();
}

// Our code of each tax and charge, by the acronym or kind the document's groups stand for.
QHash<QString, QString> codes(QSqlDatabase& db, const QString& sql) {
    QHash<QString, QString> out;
    QSqlQuery q = runQuery(db, sql);
    while (q.next())
        out.insert(q.value(1).toString().trimmed(), q.value(0).toString());
    return out;
}

bool isCancelled(QSqlDatabase& db, const QString& key) {
    return runQuery(db, QStringLiteral("SELECT 1 FROM CANCELNFE WHERE NRACESSONFE = ?"), {key})
        .next();
}

// If no NOTANFE row holds the key, nothing changes.
void markCancelled(QSqlDatabase& db, const QString& key) {
    runQuery(db,
             QStringLiteral("UPDATE NOTANFE SET IDSTATUSNFE = 'C', IDSTATUSMANIF = '3' "
                            "WHERE NRACESSONFE = ?"),
             {key});
}

// Keeps the cancellation (once per key) and marks the held NF-e; false when it was kept before.
bool recordCancellation(QSqlDatabase& db, const Cancellation& c, const QByteArray& xml) {
    // A key already in CANCELNFE is left as it was. The protocol is cut to 15 characters and the
    // justification to 255.
    QSqlQuery kept = runQuery(
        db,
        QStringLiteral("INSERT INTO CANCELNFE (NRACESSONFE, NRPROTOCOLO, DTHREVENTO, DSJUSTIFICA, "
                       "DSXMLEVENTO, DTHRRECEBIDO) VALUES (?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (NRACESSONFE) DO NOTHING"),
        {c.key, c.protocol.left(15), c.at, fit(c.justification, 255), xml,
         QDateTime::currentDateTime()});
    const bool isNew = kept.numRowsAffected() > 0; // before another statement runs (SQLite)
    // Runs even when the event was kept before. Within storeCancellation that update is then
    // rolled back, because no commit follows.
    markCancelled(db, c.key);
    return isNew;
}

// Returns false, having written nothing, when the key is already in NOTANFE. d.protocol is
// dereferenced, so checkDocument must have passed first.
bool insertHeader(QSqlDatabase& db, const Document& d, const Recipient& r, bool cancelled,
                  const QByteArray& xml) {
    const QVariant noDate(QMetaType(QMetaType::QDateTime));
    const QVariant noValue(QMetaType(QMetaType::Double));
    // Absent IBS/CBS totals are bound as a typed NULL double.
    const auto optional = [&noValue](const std::optional<double>& v) {
        return v ? QVariant(*v) : noValue;
    };
    const Party* carrier = d.carrier ? &*d.carrier : nullptr;
    QSqlQuery q = runQuery(
        db,
        QStringLiteral(
            "INSERT INTO NOTANFE (NRACESSONFE, CDFILIRECE, CDEMPRESA, CDINSCESTA, IDTPIJURNF, "
            "NRINSJURNF, CDFORNECED, CDMODDOCFISC, CDSERIEENTR, NRNOTAFISC, DTEMISSAO, DTENTRSAID, "
            "VRPRODUTOS, VRNOTAFISC, IDSTATUSNFE, DSOBSSTATUSNFE, NRPROTOCOLONFE, IDTIPOEMISNFE, "
            "IDTPAMBNFE, DTHRPROTOCOLNFE, IDSTATUSMANIF, DSXMLNFE, DTHRRECEBIDO, IDMODFRETE, "
            "IDTPIJURTRAN, NRINSJURTRAN, NMRAZSOCTRAN, VRBCIBSCBS, VRIBSNFE, VRCBSNFE) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?) ON CONFLICT (NRACESSONFE) DO NOTHING"),
        {d.key,
         r.branch,
         r.company,
         fit(r.registration, 16),
         d.issuer.id.kind,
         d.issuer.id.number,
         supplierOf(db, d.issuer.id),
         d.model,
         d.series,
         pad(d.number.toLongLong(), 9),
         d.issued,
         d.moved.isValid() ? QVariant(d.moved) : noDate,
         d.totals.products,
         d.totals.invoice,
         cancelled ? QStringLiteral("C") : QStringLiteral("A"),
         fit(d.protocol->reason, 1000),
         d.protocol->number.left(15),
         d.emissionType,
         d.environment,
         d.protocol->received,
         cancelled ? QStringLiteral("3") : QStringLiteral("0"),
         xml,
         QDateTime::currentDateTime(),
         fit(d.freightMode, 1),
         carrier ? QVariant(carrier->id.kind) : nullText(),
         carrier ? fit(carrier->id.number, 20) : nullText(),
         carrier ? fit(carrier->name, 60) : nullText(),
         optional(d.totals.reformBase),
         optional(d.totals.ibs),
         optional(d.totals.cbs)});
    // Read right after the insert, before any other statement runs on the connection.
    return q.numRowsAffected() > 0;
}

// Items, their taxes, the charges, the instalments and the kept differences.
void insertBody(QSqlDatabase& db, const Document& d, const QList<Divergence>& kept) {
    const QHash<QString, QString> taxes =
        codes(db, QStringLiteral("SELECT CDIMPOSTO, SGIMPOSTO FROM IMPOSTO"));
    const QVariant noValue(QMetaType(QMetaType::Double));
    db::BulkInsert items(
        db, QStringLiteral("ITEMNFE"),
        {"NRACESSONFE",    "NRSEQITPROD",  "CDPRODUTO",    "NMPRODIMP",  "CDPRODEAN",
         "SGUNIDADE",      "QTITEMPROD",   "VRUNITITEM",   "VRTOTAITEM", "VRDESCITEM",
         "CDFISOPEITEM",   "CDSITUTRIBPR", "IDORIGEMPROD", "CDNCM",      "NRPEDCOMPRA",
         "NRITEMPEDCOMP",  "VRFRETEITEM",  "VRSEGITEM",    "VROUTRITEM", "CDSITUTRIBIBS",
         "CDCLASSTRIBIBS", "VRBCIBSCBS",   "VRALIQIBSUF",  "VRIBSUF",    "VRALIQIBSMUN",
         "VRIBSMUN",       "VRIBS",        "VRALIQCBS",    "VRCBS"});
    db::BulkInsert itemTaxes(db, QStringLiteral("IMPOSNFE"),
                             {"NRACESSONFE", "NRSEQIMPOIT", "CDIMPOSTO", "VRCONTITIMP",
                              "VRPERREDBCIT", "VRBASECALCIT", "VRALIQITEM", "VRIMPOSTOIT",
                              "CDSITUTRIBIT", "CDFISCOPERIT", "IDMODBCITNFE", "IDMODBCSTITNFE"});
    itemTaxes.after(items);
    for (const Item& i : d.items) {
        // The four-digit item sequence links each item to its tax rows.
        const QString seq = pad(i.number, 4);
        // The item row takes the situation of its first tax line, or NULL when it has none.
        const QString situation = i.taxes.isEmpty() ? QString() : i.taxes.first().situation;
        // The EAN is kept only when it is 1 to 14 digits. Any text with a non-digit is stored as
        // NULL.
        bool gtin = !i.ean.isEmpty() && i.ean.size() <= 14;
        for (QChar c : i.ean)
            gtin = gtin && c.isDigit();
        const ReformTaxes* r = i.reform ? &*i.reform : nullptr;
        // Reform values are written only when the group exists and has a situation. Otherwise a
        // typed NULL double is written.
        const auto reform = [&](double ReformTaxes::*v) {
            return r && !r->situation.isEmpty() ? QVariant(r->*v) : noValue;
        };
        items.add({d.key,
                   seq,
                   i.code.left(30),
                   i.name.left(50),
                   gtin ? QVariant(i.ean) : nullText(),
                   i.unit.left(10),
                   i.quantity,
                   i.unitPrice,
                   i.total,
                   i.discount,
                   i.cfop,
                   fit(situation, 3),
                   fit(i.origin, 1),
                   fit(i.ncm, 8),
                   fit(i.order, 15),
                   fit(i.orderItem, 6),
                   i.freight,
                   i.insurance,
                   i.other,
                   r ? fit(r->situation, 3) : nullText(),
                   r ? fit(r->classification, 6) : nullText(),
                   reform(&ReformTaxes::base),
                   reform(&ReformTaxes::stateRate),
                   reform(&ReformTaxes::stateValue),
                   reform(&ReformTaxes::cityRate),
                   reform(&ReformTaxes::cityValue),
                   reform(&ReformTaxes::ibs),
                   reform(&ReformTaxes::cbsRate),
                   reform(&ReformTaxes::cbs)});
        // The same accounting value goes on every tax line of the item. For example, 100 − 10 + 5
        // + 0 + 0 gives 95.
        const double accounting = i.total - i.discount + i.freight + i.insurance + i.other;
        for (const TaxLine& t : i.taxes) {
            // A tax acronym missing from IMPOSTO refuses the whole document, so nothing of it is
            // kept.
            const QString code = taxes.value(t.tax);
            if (code.isEmpty())
                refuse(QStringLiteral("Imposto %1 não cadastrado (IMPOSTO.SGIMPOSTO).").arg(t.tax));
            // The base mode goes to IDMODBCITNFE only for ICMS and to IDMODBCSTITNFE only for
            // ICMSST. Any other tax leaves both NULL.
            const bool st = t.tax == u"ICMSST";
            itemTaxes.add({d.key, seq, code, accounting, t.reduction, t.base, t.rate, t.value,
                           fit(t.situation, 3), i.cfop,
                           st || t.tax != u"ICMS" ? nullText() : fit(t.baseMode, 1),
                           st ? fit(t.baseMode, 1) : nullText()});
        }
    }
    // Items are flushed before their tax rows.
    items.flush();
    itemTaxes.flush();

    const QHash<QString, QString> charges =
        codes(db, QStringLiteral("SELECT CDENCARGO, IDENCARGO FROM ENCARGO"));
    db::BulkInsert chargeRows(db, QStringLiteral("ENCARGONFE"),
                              {"NRACESSONFE", "CDENCARGO", "VRITEMENCA"});
    // Freight, insurance and other totals map to charge kinds F, S and O. A zero or negative value
    // adds no row.
    for (auto [kind, value] :
         {std::pair{"F", d.totals.freight}, {"S", d.totals.insurance}, {"O", d.totals.other}}) {
        if (value <= 0)
            continue;
        const QString code = charges.value(QLatin1String(kind));
        if (code.isEmpty())
            refuse(QStringLiteral("Encargo do tipo %1 não cadastrado (ENCARGO.IDENCARGO).")
                       .arg(QLatin1String(kind)));
        chargeRows.add({d.key, code, value});
    }
    chargeRows.flush();

    db::BulkInsert dues(db, QStringLiteral("VENCNFE"),
                        {"NRACESSONFE", "NRSEQVENPAG", "NRPARCELAPAG", "DTORIGVENPAG", "VRORIGPAG",
                         "QTDIASVENPAG", "NRDUPLICATA"});
    // Sequence and instalment number are both n+1 padded to two. The due date is stored at
    // midnight, and the day count is negative when the due date is before the issue date.
    for (int n = 0; n < d.instalments.size(); ++n) {
        const Instalment& i = d.instalments[n];
        dues.add({d.key, pad(n + 1, 2), pad(n + 1, 2), QDateTime(i.due, QTime(0, 0)), i.value,
                  double(d.issued.date().daysTo(i.due)), fit(i.number, 60)});
    }
    dues.flush();

    db::BulkInsert differences(
        db, QStringLiteral("DIVERGNFE"),
        {"NRACESSONFE", "NRSEQDIVERG", "NRSEQITPROD", "NMCAMPONFE", "VRDECLARADO", "VRCALCULADO"});
    // Differences are numbered from 1 in the order checkDocument kept them. A document total,
    // which has item 0, gets a NULL item.
    for (int n = 0; n < kept.size(); ++n) {
        const Divergence& k = kept[n];
        differences.add({d.key, n + 1, k.item ? QVariant(pad(k.item, 4)) : nullText(),
                         k.field.left(30), k.declared, k.computed});
    }
    differences.flush();
}

} // namespace

IntakeResult storeDocument(QSqlDatabase& db, const Document& d, const QList<Divergence>& kept,
                           const QByteArray& xml) {
    WriteTransaction tx(db);
    // Only an attached event that registers a cancellation counts.
    const bool carriesCancellation = d.cancellation && registersCancellation(*d.cancellation);
    // Can refuse before anything is inserted.
    const Recipient recipient = findRecipient(db, d.recipient);
    const bool cancelled = carriesCancellation || isCancelled(db, d.key);
    // The header already exists. Returning without commit rolls back, so a cancellation kept
    // before leaves nothing written.
    if (!insertHeader(db, d, recipient, cancelled, xml)) {
        // Held before: only a cancellation the file brings is news.
        if (carriesCancellation && recordCancellation(db, *d.cancellation, xml)) {
            tx.commit();
            return {Outcome::Taken, d.key, QStringLiteral("cancelamento registrado")};
        }
        return {Outcome::AlreadyHeld, d.key, {}};
    }
    insertBody(db, d, kept);
    if (carriesCancellation)
        recordCancellation(db, *d.cancellation, xml);
    tx.commit();
    QStringList notes{QStringLiteral("filial %1").arg(recipient.branch)};
    if (cancelled)
        notes << QStringLiteral("cancelada");
    if (!kept.isEmpty())
        notes << QStringLiteral("%1 diferença(s) de centavos").arg(kept.size());
    return {Outcome::Taken, d.key, notes.join(QStringLiteral(", "))};
}

IntakeResult storeCancellation(QSqlDatabase& db, const Cancellation& c, const QByteArray& xml) {
    WriteTransaction tx(db);
    if (!recordCancellation(db, c, xml))
        return {Outcome::AlreadyHeld, c.key, {}};
    // Checked only to choose the message. The cancellation is kept whether or not the NF-e has
    // arrived.
    const bool held =
        runQuery(db, QStringLiteral("SELECT 1 FROM NOTANFE WHERE NRACESSONFE = ?"), {c.key}).next();
    tx.commit();
    return {Outcome::Taken, c.key,
            held ? QStringLiteral("cancelamento: NF-e marcada como cancelada")
                 : QStringLiteral("cancelamento guardado: NF-e ainda não recebida")};
}

} // namespace nfe::appserver::nfe_import
