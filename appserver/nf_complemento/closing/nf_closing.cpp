/*
 * Serves the "FechaNotaFiscal" call, which closes an incoming invoice sent by a screen as ten
 * packets plus scalar arguments. closeInvoice finds the invoice key, checks branch access,
 * existence and edit lock, and then does all further work inside one savepoint. It loads the
 * stored invoice, rebuilds it from the packets, stamps the header fields the server owns and
 * gathers facts from many tables into ClosingFacts and StockSetup. It runs the closing's checks
 * and, when any record blocks, rolls everything back. Otherwise it writes the invoice, posts
 * stock, rebuilds payable titles, follows AF relations and refreshes mirrors, then answers the
 * launch and stock launch numbers.
 */
#include "appserver/nf_complemento/closing/nf_closing.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/common/release_grants.h"
#include "appserver/common/stock_sql.h"
#include "appserver/nf_complemento/closing/af_deliveries.h"
#include "appserver/nf_complemento/closing/closing_checks.h"
#include "appserver/nf_complemento/closing/closing_packets.h"
#include "appserver/nf_complemento/closing/closing_related.h"
#include "appserver/nf_complemento/closing/closing_rules.h"
#include "appserver/nf_complemento/closing/closing_stock.h"
#include "appserver/nf_complemento/closing/closing_store.h"
#include "appserver/nf_complemento/closing/sent_facts.h"
#include "appserver/nf_complemento/edit_lock/nf_edit_lock.h"
#include "appserver/nf_complemento/replication/replication.h"
#include "platform/db/database.h"
#include "platform/db/statements.h"

#include <QDateTime>
#include <QSet>
#include <cmath>

namespace nfe::appserver::nf {

namespace {

using namespace closing;

// Column i as trimmed text; a NULL column gives an empty string.
QString textOf(QSqlQuery& q, int i) {
    return q.value(i).toString().trimmed();
}

// Placeholders for an IN list of n bound values.
QString marks(qsizetype n) {
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

// The invoice the call is about: the header's key, or, when the header did not change, the key
// every item or related document repeats.
std::pair<QString, QString> invoiceKey(const ClosingArgs& a) {
    // Packets are searched in this order, header delta first; the first row with a non-empty
    // CDFILIAL decides, and NRLANCTONF is taken from that same row.
    for (const std::optional<Rows>* rows : {&a.headerDelta, &a.itemData, &a.relatedData})
        if (*rows)
            for (const Row& r : **rows)
                if (!r.text(QStringLiteral("CDFILIAL")).isEmpty())
                    return {r.text(QStringLiteral("CDFILIAL")),
                            r.text(QStringLiteral("NRLANCTONF"))};
    // Reached when none of the three packets is present or none of their rows names a branch.
    refuse(QStringLiteral("Fechamento sem nota fiscal: nenhum pacote identifica o lançamento."));
}

// Another session may have stored the invoice since this screen loaded it: the header's
// original values must still be the stored ones, or the closing would overwrite that work.
void requireUnchangedSinceLoad(const ClosingArgs& a, const Invoice& stored) {
    // Without a header delta there are no original values to compare.
    if (!a.headerDelta)
        return;
    for (const Row& r : *a.headerDelta) {
        // Only Modified rows carry originals worth comparing; new and unchanged rows are skipped.
        if (r.state != data::RowState::Modified)
            continue;
        r.forEachOriginal([&](const QString& field, const QVariant& original) {
            // Fields the server itself writes at each closing say nothing of another clerk.
            static const QSet<QString> serverOwned = {"DTHRREGISTRO", "DTLANCAMENNF", "CDOPERADOR",
                                                      "IDSTATUS",     "NRLANCESTQ",   "NRLANCTONF",
                                                      "IDENTRSAIDOP"};
            // Fields unknown to the stored header, and the server-owned ones, are not compared.
            if (!stored.header.has(field) || serverOwned.contains(field))
                return;
            // Both sides pass through the same normalisation, so a blank original and a stored
            // NULL compare equal.
            const QVariant was = columnValue(field, original);
            const QVariant now = stored.header.value(field);
            // Numbers match within 0.005 (10.004 against 10.00 matches, 10.01 does not), dates
            // match by day with the time ignored, and texts match after trimming.
            const bool same =
                field.startsWith(QLatin1String("VR")) || field.startsWith(QLatin1String("QT"))
                    ? std::abs(was.toDouble() - now.toDouble()) < 0.005
                : field.startsWith(QLatin1String("DT"))
                    ? was.toDateTime().date() == now.toDateTime().date()
                    : was.toString().trimmed() == now.toString().trimmed();
            if (!same)
                refuse(QStringLiteral("Nota fiscal alterada por outro usuário depois de carregada "
                                      "(%1). Consulte-a novamente antes de fechar.")
                           .arg(field),
                       QStringLiteral("Lanc_Alterado"));
        });
    }
}

// Every entry date the closing may store or leave behind: the stored one, the one the header's
// change brings and the one the call names.
QList<QDate> entryDates(const ClosingArgs& a, const Invoice& stored) {
    // The list has two entries plus one per header-delta row; invalid dates (no entry argument, or
    // no stored header on a new invoice) and repeats stay in it.
    QList<QDate> dates{a.entryDate,
                       stock::dateOf(stored.header.value(QStringLiteral("DTENTRSAID")))};
    if (a.headerDelta)
        for (const Row& r : *a.headerDelta)
            dates << stock::dateOf(
                columnValue(QStringLiteral("DTENTRSAID"), r.value(QStringLiteral("DTENTRSAID"))));
    return dates;
}

// The header fields the server owns, whatever the screen sent.
// The launch day is the branch's processing day, as the screen sets it: stamping the clock's day
// made an invoice of a branch whose day is not yet closed look launched after its processing day,
// and the screen then refused every change to it.
void ownHeader(Invoice& inv, const ClosingArgs& a, const QString& op, bool isNew,
               const QDate& launchDay) {
    Row& h = inv.header;
    const QDateTime now = QDateTime::currentDateTime();
    // Fills a field only when the header's text is empty, so a value the screen put in the header
    // wins over the separate argument.
    const auto fill = [&](const char* field, const QVariant& v) {
        if (h.text(QLatin1String(field)).isEmpty())
            h.set(QLatin1String(field), v);
    };
    fill("CDTIPOOPER", a.operationType);
    fill("CDFILIRECE", a.receivingBranch);
    fill("CDSERIEENTR", a.series);
    // The entry date argument is set at midnight, and only when the header has no date.
    if (h.value(QStringLiteral("DTENTRSAID")).isNull() && a.entryDate.isValid())
        h.set(QStringLiteral("DTENTRSAID"), QDateTime(a.entryDate, QTime(0, 0)));
    fill("VRNOTAFISC", a.invoiceValue);
    fill("VRPRODUTOS", a.productsValue);
    // The products' value is the sum of the items': the screen's header holds whatever an edit
    // left there (it touches the field so that the header travels with its children's changes).
    if (!inv.items.isEmpty()) {
        double products = 0;
        for (const Row& item : inv.items)
            products += item.number(QStringLiteral("VRTOTAITEM"));
        // Rounded to cents after summing: three items of 33.333 sum to 99.999, times 100 is
        // 9999.9, rounded to 10000, giving 100.00.
        h.set(QStringLiteral("VRPRODUTOS"), std::round(products * 100.0) / 100.0);
    }
    // Always stamped as an entry; a cancelled status (C) is kept, and any other status becomes F.
    h.set(QStringLiteral("IDENTRSAIDOP"), QStringLiteral("E"));
    if (h.text(QStringLiteral("IDSTATUS")) != QLatin1String("C"))
        h.set(QStringLiteral("IDSTATUS"), QStringLiteral("F"));
    h.set(QStringLiteral("CDOPERADOR"), op);
    h.set(QStringLiteral("DTHRREGISTRO"), now);
    // Only a new invoice gets its launch day; an existing one keeps the day stored with it.
    if (isNew)
        h.set(QStringLiteral("DTLANCAMENNF"), QDateTime(launchDay, QTime(0, 0)));
}

// The header values the screen also sends as arguments of their own (11, 12, 19, 22 and 25): two
// copies that disagree come from a broken or forged client, and which to believe cannot be known.
void requireArgumentsAgree(const Invoice& inv, const ClosingArgs& a) {
    const Row& h = inv.header;
    QStringList differ;
    const auto text = [&](int arg, const QString& sent, const char* field) {
        // An argument sent empty is not compared. Since ownHeader ran first, a header field left
        // empty already holds the argument's value and agrees.
        if (!sent.isEmpty() && sent != h.text(QLatin1String(field)))
            differ << QStringLiteral("%1 (%2)").arg(arg).arg(QLatin1String(field));
    };
    text(11, a.receivingBranch, "CDFILIRECE");
    text(19, a.operationType, "CDTIPOOPER");
    text(22, a.series, "CDSERIEENTR");
    // Dates are compared by day, the header's time ignored.
    if (a.entryDate.isValid() &&
        a.entryDate != stock::dateOf(h.value(QStringLiteral("DTENTRSAID"))))
        differ << QStringLiteral("12 (DTENTRSAID)");
    // Values are compared in whole cents after rounding, so 100.004 and 100.00 agree. This
    // comparison has no empty case: a zero argument must meet a zero header value.
    if (std::llround(a.invoiceValue * 100.0) !=
        std::llround(h.number(QStringLiteral("VRNOTAFISC")) * 100.0))
        differ << QStringLiteral("25 (VRNOTAFISC)");
    if (!differ.isEmpty())
        refuse(QStringLiteral("Argumentos do fechamento diferentes do cabeçalho da nota fiscal: "
                              "%1.")
                   .arg(differ.join(QStringLiteral(", "))));
}

// Defaults describe an unknown type: every flag false.
struct OperationType {
    bool known = false, movesStock = false, requiresCst = false, requiresCfop = false;
    bool isReturn = false;
    bool outsourcingReturn = false; // goods a counterpart processed come back (IDENTRTERCEIRO)
};

// Reads one entry operation type (IDENTRSAIDOP 'E'); a flag is true only for "S". The braced list
// fills members in declaration order, so reordering the struct's fields silently reassigns these
// flags.
OperationType operationType(QSqlDatabase& db, const QString& type) {
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT IDATUESTTPOP, IDOBINFCSTICMENT, IDOBINFCSTCFOPEN, "
                       "IDOPERDEVONF, IDENTRTERCEIRO FROM TIPOOPERAC WHERE IDENTRSAIDOP = 'E' AND "
                       "CDTIPOOPER = ?"),
        {type});
    if (!q.next())
        return {};
    return {true,
            textOf(q, 0) == QLatin1String("S"),
            textOf(q, 1) == QLatin1String("S"),
            textOf(q, 2) == QLatin1String("S"),
            textOf(q, 3) == QLatin1String("S"),
            textOf(q, 4) == QLatin1String("S")};
}

// Products are taken once each, in first-seen order. A product missing from PRODUTO gets no entry
// in f.products and no stock product.
void readProducts(QSqlDatabase& db, const Invoice& inv, const QString& branch, ClosingFacts& f,
                  StockSetup& setup) {
    QStringList products;
    QSet<QString> seen;
    for (const Row& item : inv.items) {
        const QString p = item.text(QStringLiteral("CDPRODUTO"));
        if (!seen.contains(p)) {
            seen.insert(p);
            products << p;
        }
    }
    // Bound lists are split into chunks of 400 plus the branch bind: 950 products give queries of
    // 400, 400 and 150.
    for (qsizetype at = 0; at < products.size(); at += 400) {
        const QStringList chunk = products.mid(at, 400);
        QVariantList binds{branch};
        for (const QString& p : chunk)
            binds << p;
        QSqlQuery q = runQuery(
            db,
            QStringLiteral(
                "SELECT P.CDPRODUTO, P.IDPRODATIVPR, F.IDPRODATIV, "
                "COALESCE(P.CDPRODESTO, P.CDPRODUTO), E.IDPRODATIVPR, EF.IDPRODATIV "
                "FROM PRODUTO P LEFT JOIN PRODFILI F ON F.CDFILIAL = ? AND F.CDPRODUTO = "
                "P.CDPRODUTO LEFT JOIN PRODUTO E ON E.CDPRODUTO = COALESCE(P.CDPRODESTO, "
                "P.CDPRODUTO) LEFT JOIN PRODFILI EF ON EF.CDFILIAL = F.CDFILIAL AND EF.CDPRODUTO = "
                "E.CDPRODUTO WHERE P.CDPRODUTO IN (%1)")
                .arg(marks(chunk.size())),
            binds);
        while (q.next()) {
            ProductFacts p;
            p.known = true;
            // Active means the product flag is "S" and the branch's flag is not "I"; with no
            // branch row the flag reads empty and does not block.
            p.active = textOf(q, 1) == QLatin1String("S") && textOf(q, 2) != QLatin1String("I");
            // The stock product is the product itself when CDPRODESTO is null. Its branch row is
            // joined through F.CDFILIAL, so when the product has no row at the branch the stock
            // product's branch flag is null too and only its product flag counts.
            p.stockProductActive =
                textOf(q, 4) == QLatin1String("S") && textOf(q, 5) != QLatin1String("I");
            f.products.insert(textOf(q, 0), p);
            setup.stockProductOf.insert(textOf(q, 0), textOf(q, 3));
        }
    }
}

// The query must return state first and country second. An empty code or no row gives an empty
// state and leaves *abroad untouched.
QString stateOf(QSqlDatabase& db, const QString& sql, const QString& code, bool* abroad = nullptr,
                const QString& homeCountry = {}) {
    if (code.isEmpty())
        return {};
    QSqlQuery q = runQuery(db, sql, {code});
    if (!q.next())
        return {};
    if (abroad)
        *abroad = !textOf(q, 1).isEmpty() && !homeCountry.isEmpty() && textOf(q, 1) != homeCountry;
    return textOf(q, 0);
}

// Loads every tax's acronym, treatment and level, then the taxes incident on the receiving
// branch's company and state registration for the operation type, product-independent rows only.
void readTaxes(QSqlDatabase& db, const Invoice& inv, ClosingFacts& f, StockSetup& setup) {
    QHash<QString, QString> level;
    QSqlQuery t = runQuery(
        db, QStringLiteral("SELECT CDIMPOSTO, SGIMPOSTO, IDTRATIMPO, IDPRODNOTA FROM IMPOSTO"));
    while (t.next()) {
        f.taxAcronym.insert(textOf(t, 0), textOf(t, 1));
        setup.taxTreatment.insert(textOf(t, 0), textOf(t, 2));
        level.insert(textOf(t, 0), textOf(t, 3));
    }
    const Row& h = inv.header;
    QSqlQuery r =
        runQuery(db,
                 QStringLiteral("SELECT DISTINCT I.CDIMPOSTO FROM INCIDENCIA I JOIN FILIAL F ON "
                                "F.CDEMPRESA = I.CDEMPRESA AND F.CDINSCESTA = I.CDINSCESTA WHERE "
                                "F.CDFILIAL = ? AND I.IDENTRSAIDIN = 'E' AND I.CDTIPOOPER = ? AND "
                                "I.CDPRODUTO IS NULL ORDER BY I.CDIMPOSTO"),
                 {h.text(QStringLiteral("CDFILIRECE")), h.text(QStringLiteral("CDTIPOOPER"))});
    // Level "C" puts the tax among invoice-level requirements; any other level, or a tax missing
    // from IMPOSTO, goes to the item-level ones.
    while (r.next())
        (level.value(textOf(r, 0)) == QLatin1String("C") ? f.requiredInvoiceTaxes
                                                         : f.requiredItemTaxes)
            << textOf(r, 0);
}

void readDuplicate(QSqlDatabase& db, const Invoice& inv, ClosingFacts& f) {
    const Row& h = inv.header;
    const QString number = h.text(QStringLiteral("NRNOTAFISC"));
    // Without an invoice number there is nothing to compare.
    if (number.isEmpty())
        return;
    // The same counterpart column the unique indexes use.
    const QString supplier = h.text(QStringLiteral("CDFORNECED")),
                  client = h.text(QStringLiteral("CDCLIENTE")),
                  issuer = h.text(QStringLiteral("CDFILIEMIT"));
    // Counterpart preference: supplier, then client, then issuing branch; the first non-empty one
    // decides the column.
    const auto [column, code] =
        !supplier.isEmpty() ? std::pair{QStringLiteral("CDFORNECED"), supplier}
        : !client.isEmpty() ? std::pair{QStringLiteral("CDCLIENTE"), client}
                            : std::pair{QStringLiteral("CDFILIEMIT"), issuer};
    if (code.isEmpty())
        return;
    // Null model or series are coalesced to '' so they match the header's empty text. Cancelled
    // invoices and this invoice itself are excluded; only the first match is reported.
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT CDFILIAL, DTENTRSAID FROM NOTAFISCAL WHERE CDFILIRECE = ? AND %1 = "
                       "? AND COALESCE(CDMODDOCFISC, '') = ? AND COALESCE(CDSERIEENTR, '') = ? AND "
                       "NRNOTAFISC = ? AND IDSTATUS <> 'C' AND NOT (CDFILIAL = ? AND NRLANCTONF "
                       "= ?)")
            .arg(column),
        {h.text(QStringLiteral("CDFILIRECE")), code, h.text(QStringLiteral("CDMODDOCFISC")),
         h.text(QStringLiteral("CDSERIEENTR")), number, h.text(QStringLiteral("CDFILIAL")),
         h.text(QStringLiteral("NRLANCTONF"))});
    if (q.next()) {
        f.duplicateBranch = textOf(q, 0);
        f.duplicateEntry = stock::dateOf(q.value(1));
    }
}

// Settled titles (or instalments stored as settled) that the new instalments drop or change.
QStringList settledChanged(QSqlDatabase& db, const Invoice& inv, const Invoice& stored) {
    QHash<QString, const Row*> now;
    for (const Row& p : inv.payables)
        now.insert(p.text(QStringLiteral("NRSEQVENPAG")), &p);
    // Settled means either marked B on the stored instalment or holding a title in situation B.
    QSet<QString> settled;
    for (const Row& p : stored.payables)
        if (p.text(QStringLiteral("IDSTATPAG")) == QLatin1String("B"))
            settled.insert(p.text(QStringLiteral("NRSEQVENPAG")));
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT NRSEQVENPAG FROM TITULOPAGAR WHERE CDFILIAL = ? "
                                          "AND NRLANCTONF = ? AND IDSITUACAO = 'B'"),
                           {inv.header.text(QStringLiteral("CDFILIAL")),
                            inv.header.text(QStringLiteral("NRLANCTONF"))});
    while (q.next())
        settled.insert(textOf(q, 0));
    QStringList changed;
    // Only stored instalments are walked, so a settled title whose sequence is absent from
    // stored.payables is not reported.
    for (const Row& old : stored.payables) {
        const QString seq = old.text(QStringLiteral("NRSEQVENPAG"));
        if (!settled.contains(seq))
            continue;
        const Row* n = now.value(seq);
        // Changed when the instalment is gone, its value moved by more than 0.005, or its due day
        // differs.
        if (!n ||
            std::abs(n->number(QStringLiteral("VRORIGPAG")) -
                     old.number(QStringLiteral("VRORIGPAG"))) > 0.005 ||
            columnValue(QStringLiteral("DTORIGVENPAG"), n->value(QStringLiteral("DTORIGVENPAG")))
                    .toDateTime()
                    .date() != old.value(QStringLiteral("DTORIGVENPAG")).toDateTime().date())
            changed << seq;
    }
    // Sorted so the refusal lists sequences in a stable order.
    changed.sort();
    return changed;
}

// One open title per instalment; settled titles stay as they are.
void replaceTitles(QSqlDatabase& db, const Invoice& inv) {
    const Row& h = inv.header;
    const QString branch = h.text(QStringLiteral("CDFILIAL")),
                  launch = h.text(QStringLiteral("NRLANCTONF"));
    // Open titles (A) are dropped first; every title left afterwards counts as settled below,
    // whatever its situation.
    runQuery(db,
             QStringLiteral("DELETE FROM TITULOPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ? AND "
                            "IDSITUACAO = 'A'"),
             {branch, launch});
    QSet<QString> settled;
    QSqlQuery s = runQuery(
        db,
        QStringLiteral("SELECT NRSEQVENPAG FROM TITULOPAGAR WHERE CDFILIAL = ? AND NRLANCTONF = ?"),
        {branch, launch});
    while (s.next())
        settled.insert(textOf(s, 0));
    const QDateTime now = QDateTime::currentDateTime();
    for (const Row& p : inv.payables) {
        const QString seq = p.text(QStringLiteral("NRSEQVENPAG"));
        // An instalment gets a new open title only when it has no remaining title and is not
        // itself marked settled.
        if (settled.contains(seq) || p.text(QStringLiteral("IDSTATPAG")) == QLatin1String("B"))
            continue;
        runQuery(
            db,
            QStringLiteral("INSERT INTO TITULOPAGAR (CDFILIAL, NRLANCTONF, NRSEQVENPAG, "
                           "NRPARCELAPAG, CDFORNECED, NRNOTAFISC, DTEMISSAO, DTVENCIMENTO, "
                           "VRTITULO, VRPAGO, IDSITUACAO, CDTPCTPAGAR, CDCLASSFINA, "
                           "DTHRREGISTRO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 'A', ?, ?, ?)"),
            {branch, launch, seq, columnValue("NRPARCELAPAG", p.value("NRPARCELAPAG")),
             columnValue("CDFORNECED", h.value("CDFORNECED")),
             columnValue("NRNOTAFISC", h.value("NRNOTAFISC")),
             columnValue("DTEMISSAO", h.value("DTEMISSAO")),
             columnValue("DTORIGVENPAG", p.value("DTORIGVENPAG")),
             p.number(QStringLiteral("VRORIGPAG")),
             columnValue("CDTPCTPAGAR", p.value("CDTPCTPAGAR")),
             columnValue("CDCLASSFINA", p.value("CDCLASSFINA")), now});
    }
}

// Audited items the closing would take out of the invoice: an audit keeps its item.
QStringList auditedItemsRemoved(QSqlDatabase& db, const Invoice& inv, const Invoice& stored) {
    // Items are matched by NRSEQITPROD text; the audit query uses the stored key, so it returns
    // sequences in ascending order.
    QSet<QString> kept;
    for (const Row& item : inv.items)
        kept.insert(item.text(QStringLiteral("NRSEQITPROD")));
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT DISTINCT NRSEQITPROD FROM AUDITITEMNF WHERE "
                                          "CDFILIAL = ? AND NRLANCTONF = ? ORDER BY NRSEQITPROD"),
                           {stored.header.text(QStringLiteral("CDFILIAL")),
                            stored.header.text(QStringLiteral("NRLANCTONF"))});
    QStringList removed;
    while (q.next())
        if (!kept.contains(textOf(q, 0)))
            removed << textOf(q, 0);
    return removed;
}

// The stock launch of a stored invoice that the stock never received: one with items, of a type
// that moves stock, holding a stock launch, and without a single movement (live or reversed) at
// its branch or receiving branch. Empty when the stock has it or it never had to.
QString stockLaunchNotPosted(QSqlDatabase& db, const Invoice& stored, const OperationType& now,
                             const QString& nowType) {
    const Row& h = stored.header;
    const QString stockLaunch = h.text(QStringLiteral("NRLANCESTQ"));
    // A placeholder launch (isNewLaunch) never reached the stock and is not reported.
    if (stored.items.isEmpty() || stockLaunch.isEmpty() || isNewLaunch(stockLaunch))
        return {};
    const QString storedType = h.text(QStringLiteral("CDTIPOOPER"));
    // When the type did not change, the flags already read are reused instead of querying
    // TIPOOPERAC again.
    if (!(storedType == nowType ? now : operationType(db, storedType)).movesStock)
        return {};
    const bool moved =
        runQuery(db,
                 QStringLiteral("SELECT 1 FROM MOVESTOQUE WHERE CDFILIALNF = ? AND "
                                "NRLANCTONF = ?"),
                 {h.text(QStringLiteral("CDFILIAL")), h.text(QStringLiteral("NRLANCTONF"))})
            .next();
    return moved ? QString() : stockLaunch;
}

// The AF deliveries follow the invoice's relations: what the stored invoice counted is given
// back and what the new one relates is counted. A total write-off the clerk chose at an earlier
// closing stays for the AF items the invoice still relates, now over the new quantities.
void followAfRelations(QSqlDatabase& db, const Invoice& inv, const Invoice& stored,
                       const QString& branch, const QString& launch, const QString& op) {
    // Write-offs are taken back before deliveries move, so the stored invoice's deliveries are
    // given back against unwritten-off items.
    const QList<af::AfItem> writtenOff = af::takeBackWriteOffs(db, branch, launch);
    QList<af::AfItem> touched =
        af::moveDeliveries(db, af::deliveriesOf(stored), af::deliveriesOf(inv));
    QSet<QString> related;
    for (const af::AfItem& i : af::relatedItems(inv))
        related.insert(i.key());
    QList<af::AfItem> stillWrittenOff;
    for (const af::AfItem& i : writtenOff)
        if (related.contains(i.key()))
            stillWrittenOff.append(i);
    af::writeOffRest(db, branch, launch, stillWrittenOff, op);
    // Both the items the moves touched and every item whose write-off was taken back get their
    // situation refreshed.
    af::refreshSituation(db, touched + writtenOff);
}

// The answer's records, in the layout of the screen's result dataset.
data::DataPacket answerOf(const QList<ResultRecord>& records) {
    // Each record becomes one Unchanged row whose six values follow the order code, object,
    // object2 to object5.
    data::DataPacket p;
    p.fields = layouts::retornoFecha();
    for (const ResultRecord& r : records)
        p.rows.append({data::RowState::Unchanged,
                       {r.code, r.object, r.object2, r.object3, r.object4, r.object5},
                       {}});
    return p;
}

// Scopes the closing's writes to the savepoint FECHANF in the caller's transaction; rollback and
// release are explicit calls, each run at once.
class Savepoint {
public:
    explicit Savepoint(QSqlDatabase& db) : db_(db) { run("SAVEPOINT FECHANF"); }
    void rollback() { run("ROLLBACK TO SAVEPOINT FECHANF"); }
    void release() { run("RELEASE SAVEPOINT FECHANF"); }

private:
    // Run unprepared: PostgreSQL cannot prepare transaction control.
    void run(const char* sql) {
        QSqlQuery q(db_);
        db::execOrThrow(q, QLatin1String(sql));
    }
    QSqlDatabase& db_;
};

// Recognises a unique-key failure by its message: the word UNIQUE, a duplicate key text, or the
// SQLSTATE 23505 of PostgreSQL.
bool isUniqueViolation(const db::DbError& e) {
    const QString text = QString::fromUtf8(e.what());
    return text.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("duplicate key"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("23505"));
}

// Undoes every write since the savepoint, closes it, and appends the final OCORR_ERRO record that
// marks the answer as failed. The records are taken by value, so the caller's list is unchanged.
rpc::Value failed(Savepoint& sp, QList<ResultRecord> records) {
    sp.rollback();
    sp.release();
    records << ResultRecord{QStringLiteral("OCORR_ERRO"), {}, {}, {}, {}, 0, true};
    return answerOf(records);
}

rpc::Value closeInvoice(CallContext& c) {
    // Arguments are decoded before the packets are checked against their documented layout.
    const ClosingArgs a = decodeArguments(c.args());
    requireDocumentedPackets(c.args());
    // The ten packets travel by reference but the screen never reads them back: answering them
    // as they came would send the whole invoice back and keep a copy of it with the request id.
    for (int i = 0; i < 10; ++i)
        c.setRef(i, rpc::Value());
    const auto [branch, launch] = invoiceKey(a);
    // Access to the invoice's own branch is checked before anything is read.
    requireBranch(c, branch);
    const bool isNew = isNewLaunch(launch);
    // An existing launch must be stored and not held by another session's edit lock; a new one
    // skips both checks.
    if (!isNew) {
        if (!invoiceExists(c.db, branch, launch))
            refuse(
                QStringLiteral("Lançamento %1 não encontrado na filial %2.").arg(launch, branch));
        requireNotLockedByOther(c, branch, launch);
    }
    const QString op = c.session ? c.session->operatorCode : QString();

    // Everything from here to release runs inside the savepoint, including number allocation.
    Savepoint sp(c.db);
    // A new invoice compares against an empty stored invoice, so later helpers see no stored rows.
    const Invoice stored = isNew ? Invoice{} : loadStored(c.db, branch, launch);
    if (!isNew)
        requireUnchangedSinceLoad(a, stored);
    // A date outside the branch's window needs a supervisor's grant, whatever the client asked.
    if (const auto refused =
            releases::requireDateRelease(c, branch, launch, entryDates(a, stored), a.releaseList,
                                         QStringLiteral("FechaNotaFiscal")))
        return answerOf({{QStringLiteral("ERROOUTRO"), *refused}, {QStringLiteral("OCORR_ERRO")}});
    // A new invoice draws its number before being built, so every child row carries it.
    const QString number = isNew ? nextNumber(c.db, branch, QStringLiteral("NF")) : launch;
    Invoice inv = buildInvoice(a, stored, branch, number);
    ownHeader(inv, a, op, isNew, stock::processingDate(c.db, branch));
    const QString receiving = inv.header.text(QStringLiteral("CDFILIRECE"));
    // The receiving branch, when different, needs its own access check, since stock, taxes and
    // parameters are read for it.
    if (receiving != branch)
        requireBranch(c, receiving);
    requireArgumentsAgree(inv, a);

    ClosingFacts f;
    f.branch = branch;
    StockSetup setup;
    setup.branch = receiving;
    // The type is read from the header after ownHeader, so an empty header type has already taken
    // the argument's.
    const OperationType type = operationType(c.db, inv.header.text(QStringLiteral("CDTIPOOPER")));
    f.operationKnown = type.known;
    f.movesStock = type.movesStock;
    f.requiresCst = type.requiresCst;
    f.requiresCfop = type.requiresCfop;
    const QString series = inv.header.text(QStringLiteral("CDSERIEENTR"));
    // An empty series counts as known; a non-empty one must exist in SERIEENTR.
    f.seriesKnown =
        series.isEmpty() ||
        runQuery(c.db, QStringLiteral("SELECT 1 FROM SERIEENTR WHERE CDSERIEENTR = ?"), {series})
            .next();
    readProducts(c.db, inv, receiving, f, setup);
    readTaxes(c.db, inv, f, setup);
    readDuplicate(c.db, inv, f);
    // The entry day as stored, normalised from whatever the header holds; invalid when the header
    // has no date.
    const QDate entry =
        columnValue(QStringLiteral("DTENTRSAID"), inv.header.value(QStringLiteral("DTENTRSAID")))
            .toDateTime()
            .date();
    // The stock date moves the stock and decides the inventory and implantation checks below:
    // one the screen could not have sent is refused, not used.
    if (const auto wrong = stockDateProblem(
            a.stockDate, entry,
            earliestStockDay(
                c.db, branch,
                {entry, stock::dateOf(stored.header.value(QStringLiteral("DTENTRSAID")))})))
        refuse(*wrong);
    // Without a stock date the stock moves on the entry day.
    const QDate stockDay = a.stockDate.isValid() ? a.stockDate : entry;
    readBudgets(c.db, inv, f, entry);
    {
        QSqlQuery p =
            runQuery(c.db, QStringLiteral("SELECT DTINICINTEG FROM PARAMDFE WHERE CDFILIAL = ?"),
                     {receiving});
        const QDate start = p.next() ? p.value(0).toDateTime().date() : QDate();
        // Outside integration only when the branch has a start date and the entry falls before it;
        // a missing parameter row never flags.
        f.outsideIntegration = start.isValid() && entry.isValid() && entry < start;
    }
    if (type.outsourcingReturn) {
        const QString origin = inv.header.text(QStringLiteral("IDORIGDESTNF"));
        // Origin C means the counterpart is a client; any other origin looks it up as a supplier.
        const bool client = origin == QLatin1String("C");
        const QString agent =
            inv.header.text(client ? QStringLiteral("CDCLIENTE") : QStringLiteral("CDFORNECED"));
        // Flags a missing counterpart warehouse when no AGENTETERCE row joins agent type, agent
        // and receiving branch.
        f.outsourcingWarehouseMissing =
            !runQuery(c.db,
                      QStringLiteral("SELECT 1 FROM AGENTETERCE WHERE IDTIPOAGENTE = ? AND "
                                     "CDAGENTE = ? AND CDFILIAL = ?"),
                      {client ? QStringLiteral("C") : QStringLiteral("F"), agent, receiving})
                 .next();
    }
    f.settledInstalmentsChanged = settledChanged(c.db, inv, stored);
    {
        // The receiving branch's country is the home against which the issuer counts as abroad.
        QString home;
        QSqlQuery r =
            runQuery(c.db, QStringLiteral("SELECT SGESTADO, CDPAIS FROM FILIAL WHERE CDFILIAL = ?"),
                     {receiving});
        if (r.next()) {
            f.receiverState = textOf(r, 0);
            home = textOf(r, 1);
        }
        const QString origin = inv.header.text(QStringLiteral("IDORIGDESTNF"));
        // Origin L reads the issuing branch, C the client's address and anything else the
        // supplier, which also yields the simplified-supplier flag.
        if (origin == QLatin1String("L"))
            f.issuerState =
                stateOf(c.db,
                        QStringLiteral("SELECT SGESTADO, CDPAIS FROM FILIAL WHERE "
                                       "CDFILIAL = ?"),
                        inv.header.text(QStringLiteral("CDFILIEMIT")), &f.issuerAbroad, home);
        else if (origin == QLatin1String("C"))
            // A client's state is its address's, as the tax engine reads it for the CFOP.
            f.issuerState = stateOf(
                c.db,
                QStringLiteral("SELECT E.SGESTADO, E.CDPAIS FROM ENDECLIENTE E WHERE "
                               "E.CDCLIENTE = ? ORDER BY CASE WHEN E.IDTPENDECLIE = 'P' THEN 0 "
                               "ELSE 1 END, E.NRSEQENDE"),
                inv.header.text(QStringLiteral("CDCLIENTE")), &f.issuerAbroad, home);
        else {
            QSqlQuery simplified = runQuery(
                c.db,
                QStringLiteral("SELECT IDSIMPLESNACIONAL FROM PARAMFORNE WHERE CDFORNECED = ?"),
                {inv.header.text(QStringLiteral("CDFORNECED"))});
            f.simplifiedSupplier = simplified.next() && textOf(simplified, 0) == u"S";
            f.issuerState =
                stateOf(c.db,
                        QStringLiteral("SELECT SGESTADO, CDPAIS FROM FORNECEDOR WHERE "
                                       "CDFORNECED = ?"),
                        inv.header.text(QStringLiteral("CDFORNECED")), &f.issuerAbroad, home);
        }
    }

    // Previous movements are those stored for an existing invoice; new stock lines are built only
    // when the type moves stock.
    QList<StockLine> lines;
    const QList<StockLine> previous =
        isNew ? QList<StockLine>{} : storedMovements(c.db, branch, launch);
    // Stock parameters come from the receiving branch; without a row the warehouse and location
    // stay empty and negative stock is not allowed.
    if (f.movesStock) {
        QSqlQuery p = runQuery(
            c.db,
            QStringLiteral("SELECT CDALMOXARIFE, CDLOCALESTOQ, IDPERMESTNEG FROM PARAMDFE WHERE "
                           "CDFILIAL = ?"),
            {receiving});
        if (p.next()) {
            setup.warehouse = textOf(p, 0);
            setup.location = textOf(p, 1);
            f.negativeStockAllowed = textOf(p, 2) == QLatin1String("S");
        }
        QSqlQuery chargeKinds =
            runQuery(c.db, QStringLiteral("SELECT CDENCARGO, IDENCARGO FROM ENCARGO"));
        while (chargeKinds.next())
            setup.chargeKind.insert(textOf(chargeKinds, 0), textOf(chargeKinds, 1));
        lines = stockLines(inv, setup);
        // An open inventory dated before the day after the stock day, that is on or before it, is
        // pending.
        f.pendingInventory =
            runQuery(c.db,
                     QStringLiteral("SELECT 1 FROM INVENTARIO WHERE CDFILIAL = ? AND "
                                    "IDSITUINVENT = 'A' AND DTINVENTARIO < ?"),
                     {receiving, QDateTime(stockDay.addDays(1), QTime(0, 0))})
                .next();
        // An implantation counts only when dated within the stock day itself.
        f.implantationDone =
            runQuery(c.db,
                     QStringLiteral("SELECT 1 FROM IMPLANTESTQ WHERE CDFILIAL = ? AND "
                                    "DTIMPLANT >= ? AND DTIMPLANT < ?"),
                     {receiving, QDateTime(stockDay, QTime(0, 0)),
                      QDateTime(stockDay.addDays(1), QTime(0, 0))})
                .next();
        // Checked only for an existing invoice with no stored movements at all.
        if (!isNew && previous.isEmpty())
            f.stockLaunchNotPosted = stockLaunchNotPosted(
                c.db, stored, type, inv.header.text(QStringLiteral("CDTIPOOPER")));
    }
    if (!previous.isEmpty() || !lines.isEmpty()) {
        // What each place would hold once the old movements are taken back and the new posted.
        QHash<QString, double> after = balancesOf(c.db, previous + lines);
        QHash<QString, QString> productOf;
        for (const StockLine& l : previous) {
            after[l.place.key()] -= l.quantity;
            productOf.insert(l.place.key(), l.place.product);
        }
        for (const StockLine& l : lines) {
            after[l.place.key()] += l.quantity;
            productOf.insert(l.place.key(), l.place.product);
        }
        // Each product keeps the lowest balance among its places.
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const QString product = productOf.value(it.key());
            if (!f.lowestBalance.contains(product) || it.value() < f.lowestBalance.value(product))
                f.lowestBalance.insert(product, it.value());
        }
    }

    f.afProblems = af::relationProblems(c.db, inv, stored);
    if (!isNew)
        f.auditedItemsRemoved = auditedItemsRemoved(c.db, inv, stored);

    // Rule checks come first, then sent-value checks, then related-document checks; all their
    // records go into one answer.
    QList<ResultRecord> records = checkClosing(inv, a, f);
    SentFacts sent = readSentFacts(c.db, inv, stored, isNew, a);
    sent.cstJudgedByRules = f.requiresCst;
    records << checkSentValues(inv, sent);
    records << relatedDocumentProblems(c.db, inv, branch, number, type.isReturn);
    // A blocking record rolls back every write so far, the NF number drawn included.
    if (anyBlocking(records))
        return failed(sp, records);

    // The stock launch is the server's, like the invoice's own number: the stored one, or a new
    // one when the stock moves for the first time. What the header sent is never taken, or a
    // client could file this invoice's movements under another invoice's launch.
    QString stockLaunch = isNew ? QString() : stored.header.text(QStringLiteral("NRLANCESTQ"));
    // A placeholder stored launch is dropped so that a real number is drawn.
    if (isNewLaunch(stockLaunch))
        stockLaunch.clear();
    // A stock launch is drawn only when this type moves stock; otherwise it stays empty.
    if (stockLaunch.isEmpty() && f.movesStock)
        stockLaunch = nextNumber(c.db, branch, QStringLiteral("ES"));
    inv.header.set(QStringLiteral("NRLANCESTQ"), stockLaunch);
    // The duplicate check above ran before the write; the unique index still catches a concurrent
    // closing that committed in between.
    try {
        writeInvoice(c.db, inv, !isNew);
    } catch (const db::DbError& e) {
        // Two clerks typing the same document: the unique index lets the first one in.
        if (!isUniqueViolation(e))
            throw;
        // Rolling back first undoes this closing's insert, so readDuplicate sees only the other
        // session's invoice and names its branch and entry day.
        sp.rollback();
        readDuplicate(c.db, inv, f);
        return failed(sp, {ResultRecord{QStringLiteral("DFE11000_2"),
                                        f.duplicateBranch,
                                        f.duplicateEntry.toString(QStringLiteral("dd/MM/yyyy")),
                                        {},
                                        {},
                                        0,
                                        true}});
    }
    // Stock is posted only when movements exist on either side; an empty stock launch falls back
    // to the invoice number.
    if (!previous.isEmpty() || !lines.isEmpty())
        postStock(c.db, branch, number, stockLaunch.isEmpty() ? number : stockLaunch, stockDay,
                  previous, lines, op);
    // Titles are rebuilt from the instalments just written; settled titles stay untouched.
    replaceTitles(c.db, inv);
    followAfRelations(c.db, inv, stored, branch, number, op);
    // A replicated invoice's mirrors carry what it now holds.
    if (!isNew)
        refreshMirrors(c, branch, number, stockDay);
    // The savepoint is released only after every write succeeded.
    sp.release();

    // The numbers follow any non-blocking records, so the screen reads warnings and the assigned
    // numbers from one answer.
    records << ResultRecord{QStringLiteral("NRLANCTONF"), number, {}, {}, {}, 0, false}
            << ResultRecord{QStringLiteral("NRLANCESTQ"), stockLaunch, {}, {}, {}, 0, false};
    c.setRef(17, QString()); // the releases were spent on this closing
    // The protocol time is sent back in reference 33 only when the header holds a valid one.
    const QDateTime protocol = columnValue(QStringLiteral("DTHRPROTOCOLNFE"),
                                           inv.header.value(QStringLiteral("DTHRPROTOCOLNFE")))
                                   .toDateTime();
    if (protocol.isValid())
        c.setRef(33, protocol.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    return answerOf(records);
}

} // namespace

// Maps the call name to its handler; closeInvoice is the only one here.
Handlers closingHandlers() {
    return {{"FechaNotaFiscal", closeInvoice}};
}

} // namespace nfe::appserver::nf
