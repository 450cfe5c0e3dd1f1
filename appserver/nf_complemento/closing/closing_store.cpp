/*
 * Reads a stored invoice's header and child tables into Rows, hands out ten-digit launch numbers,
 * writes a whole invoice back and gathers the month's budget usage. Every table is read and
 * written through one fixed column list, so a loaded Row's fields follow that list's order. Values
 * are normalised on both ways by valueOfKind, which picks a kind from the column name's prefix and
 * turns blanks into typed nulls. Writing replaces rather than merges: the header is updated or
 * inserted, each child table is cleared by the key pair CDFILIAL and NRLANCTONF and refilled, and
 * labels of surviving items are put back. nextNumber and writeInvoice issue several dependent
 * statements and run inside the caller's transaction.
 */
#include "appserver/nf_complemento/closing/closing_store.h"

#include "appserver/common/query_packet.h"
#include "platform/db/bulk_insert.h"
#include "platform/db/dialect.h"

#include <QDateTime>
#include <QSqlRecord>

namespace nfe::appserver::nf::closing {

namespace {

// The list is at once the SELECT list in loadStored, the column order of the loaded header Row and
// the SET list of the update in writeInvoice, so a column added here is read, written and updated
// together. Each literal piece ends in a space before the next begins; a piece without it would
// fuse two names into one bogus column.
const QStringList kHeaderColumns =
    QStringLiteral(
        "CDFILIAL DTENTRSAID CDSERIEENTR NRLANCTONF VRPRODUTOS IDTPIJURTRAN CDEMPRESA VRNOTAFISC "
        "NRINSJURTRAN CDINSCESTA NRPLACAVEIC CDINSCMUNI SGUFVEIC CDFILIRECE IDPGTOFRETE "
        "IDDOCCONTAB "
        "IDTPIJURNF DSQTDEVOLU IDSTATUS NRINSJURNF DSESPECVOLU VRPBRUTOVOLU DSMARCAVOLU "
        "VRPLIQUVOLU "
        "CDFORNECED DSNUMEVOLU IDENTRSAIDOP IDDOCFINANC IDBLOQUEADO NRNOTAFISC CDTIPOOPER "
        "IDDOCFISCAL "
        "DTEMISSAO IDERROS IDAVISOS CDMODDOCFISC IDSISTEMA CDFILIEMIT CDCLIENTE IDORIGDESTNF "
        "CDINTEGRACAO DTLANCAMENNF CDALMOXARIFE CDLOCALESTOQ IDGERAVENC IDUTILVENC CDFISOPENTF "
        "IDNOTAIMPAF DTCOMPFATUR NRCPFCNPJNF NRACESSONFE IDSTATUSNFE NRNOTAFISCALELE "
        "DSOBSSTATUSNFE "
        "NRPROTOCOLONFE IDTIPOEMISNFE IDTPAMBNFE DTHRPROTOCOLNFE IDNFGERADAVIAXML CDCHAVEACESNFPS "
        "HORA "
        "DSCFOPINFUSU CDCFOPINFUSU IDSTATUSMANIF CDFORNECEDREME IDTPIJURFORREME NRINSJURFORREME "
        "NRNFREMESSA NRLANCESTQ IDNFDEVOOL DSNOTAFISORIGOL IDDOCREPLIC CDOPERADOR DTHRREGISTRO")
        .split(QLatin1Char(' '));
// Item columns; NRSEQITPROD is the per-item sequence that writeInvoice also uses to match labels
// to the items that remain.
const QStringList kItemColumns =
    QStringLiteral(
        "CDFILIAL NRLANCTONF NRSEQITPROD CDPRODUTO CDSITUTRIBPR SGUNIDADE QTITEMPROD VRUNITITEM "
        "VRTOTAITEM VRDESCITEM VRDESPERITEM IDAVISOSITEM CDPRODEMIS IDCONFORITEM IDATUVRESTOQ "
        "CDSUFXCFOPPR VRCONTITEM VRBRUTITEM CDPRODANT CDFILDEST NRAUTOFORN CDMARCA DTPROGENTAF "
        "DSPRODEMIS CDALMOXARIFE CDLOCALESTOQ NRLOTEESTQ NRSUBLOTE CDFILIMOVI CDFISOPEITEM "
        "QTITEMORIG VRCONTIORIG VRDESCORIG VRFATOCONV VRBRUTIORIG QTITRELACNFSUBS IDITEMORIGEM "
        "IDORIGEMPROD")
        .split(QLatin1Char(' '));
// Per-item tax rows, keyed further by NRSEQITPROD and CDIMPOSTO; they are deleted before the items
// and inserted after them in writeInvoice.
const QStringList kItemTaxColumns =
    QStringLiteral(
        "CDFILIAL NRLANCTONF NRSEQITPROD CDIMPOSTO NRITPROIMPOS CDPRODUTO VRALIQITEM VRIMPOSTOIT "
        "VRCONTITIMP VRPERREDBCIT VRBASECALCIT VRPARDEDIT CDFISCALIT CDSITUTRIBIT CDSUFXCFOPIT "
        "IDERROSIMPIT IDAVISIMPIT IDCONSISTENT IDVALORINFIT CDFISCOPERIT VR1PERREDBCIT IDTRIMPSTII "
        "CDSITUTRIBITNFE IDMODBCITNFE IDMODBCSTITNFE CDTPCREDPICOITE CDNATUBCALPCIT CDENQLEGALIPI")
        .split(QLatin1Char(' '));
const QStringList kTaxTotalColumns =
    QStringLiteral("CDFILIAL NRLANCTONF CDIMPOSTO VRTOTIMPONF VRTOTBCALCNF IDERROSIMPTT "
                   "IDAVISIMPTT IDCONSISTENT")
        .split(QLatin1Char(' '));
const QStringList kChargeColumns =
    QStringLiteral("CDFILIAL NRLANCTONF CDENCARGO VRITEMENCA").split(QLatin1Char(' '));
// Instalment columns; settledChanged and replaceTitles in the closing read NRSEQVENPAG, VRORIGPAG,
// DTORIGVENPAG, IDSTATPAG and CDCLASSFINA from rows built on this list.
const QStringList kPayableColumns =
    QStringLiteral("CDFILIAL NRLANCTONF NRSEQVENPAG QTDIASVENPAG DTORIGVENPAG VRORIGPAG IDSTATPAG "
                   "NRPARCELAPAG DTATUAVENPAG VRATUAPAG CDFILIBPAG NRLANBOLPAG DSCONTAPAG "
                   "CDTPCTPAGAR CDCLASSFINA")
        .split(QLatin1Char(' '));
const QStringList kNoteColumns =
    QStringLiteral("CDFILIAL NRLANCTONF NRDADOADIC CDMENSAGEM DSDADOADIC IDLOCALEMIS")
        .split(QLatin1Char(' '));
const QStringList kRelatedColumns =
    QStringLiteral("CDFILIAL NRLANCTONF NRSEQUITNOTA CDSERIEENTR NRNOTAFISC VRNOTAFISC CDFILIALIT "
                   "NRLANCTONFIT CDSERIE NRINSJURNF")
        .split(QLatin1Char(' '));
const QStringList kAfColumns =
    QStringLiteral("CDFILIAL CDFILLANC NRLANCTONF CDFILDEST NRAUTOFORN CDPRODUTO CDMARCA "
                   "DTPROGENTAF QTNFRELACAF VRNFRELACAF CDFORNECED")
        .split(QLatin1Char(' '));
// Label columns are only read back inside writeInvoice, never by loadStored, so an Invoice carries
// no labels.
const QStringList kLabelColumns =
    QStringLiteral("CDFILIAL NRLANCTONF NRSEQITPROD NRSEQETIQ CDPRODUTO QTETIQPROD VRPESOETIQ "
                   "QTTOTALPRODETIQ IDSTATUSETIQ CDCODBARRAETIQ NRPEDEXOL")
        .split(QLatin1Char(' '));

// The only three shapes a bound value takes; chosen by kindOf from the column name alone.
enum class ColumnKind { Number, Date, Text };

// Decides by prefix only: VRPESOETIQ and QTITEMPROD are numbers, DTEMISSAO and DTHRREGISTRO are
// dates, and everything else, including numeric-looking keys such as NRLANCTONF or HORA, is text,
// which keeps zero-padded launch numbers intact.
ColumnKind kindOf(const QString& c) {
    if (c.startsWith(QLatin1String("VR")) || c.startsWith(QLatin1String("QT")))
        return ColumnKind::Number;
    return c.startsWith(QLatin1String("DT")) ? ColumnKind::Date : ColumnKind::Text;
}

// Null or invalid input yields a null carrying the kind's type (double, QDateTime or QString)
// rather than an untyped null, so every bound value of a column has the same type across rows.
QVariant valueOfKind(ColumnKind kind, const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return kind == ColumnKind::Number ? QVariant(QMetaType(QMetaType::Double))
               : kind == ColumnKind::Date ? QVariant(QMetaType(QMetaType::QDateTime))
                                          : QVariant(QMetaType(QMetaType::QString));
    if (kind == ColumnKind::Number)
        return v.toDouble();
    if (kind == ColumnKind::Date) {
        if (v.typeId() == QMetaType::QDateTime)
            return v;
        // Date text is tried against four shapes in turn: ISO with milliseconds, then "yyyy-MM-dd
        // HH:mm:ss.zzz", then without milliseconds, and finally only the first ten characters as
        // an ISO date at midnight. Blank text or text matching none of them becomes a typed null
        // date.
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return QVariant(QMetaType(QMetaType::QDateTime));
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (!dt.isValid())
            dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime(0, 0));
        return dt.isValid() ? QVariant(dt) : QVariant(QMetaType(QMetaType::QDateTime));
    }
    // Text columns keep the text untrimmed when it has content; only an all-blank string becomes
    // null. Byte arrays are converted to QString here.
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString text = v.toString();
        return text.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
    }
    // A number arriving for a text column is stored as its string form, so an int 42 in a CD
    // column becomes "42".
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong ||
        v.typeId() == QMetaType::Int)
        return v.toString();
    return v;
}

// Selects the listed columns of one invoice's rows in a table. All rows share one RowFields built
// from the list, are marked Unchanged, and have each value normalised by columnValue so they
// compare with freshly built rows.
Rows selectRows(QSqlDatabase& db, const QString& table, const QStringList& columns,
                const QString& branch, const QString& launch) {
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT %1 FROM %2 WHERE CDFILIAL = ? AND NRLANCTONF = ?")
                               .arg(columns.join(QStringLiteral(", ")), table),
                           {branch, launch});
    const auto fields = std::make_shared<const RowFields>(columns);
    Rows rows;
    while (q.next()) {
        QList<QVariant> values;
        values.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            values << columnValue(columns[i], q.value(i));
        rows.append(Row(data::RowState::Unchanged, fields, std::move(values)));
    }
    return rows;
}

// The rows converted column by column. With leaveOutEmpty, the columns empty in every row are not
// written: the invoice's child tables declare no column defaults, so a column left out stores the
// same NULL, and the screen's rows leave most of their forty-odd columns empty. Bound values are
// what a bulk statement pays for, on either database.
void insertRows(QSqlDatabase& db, const QString& table, const QStringList& columns,
                const Rows& rows, bool leaveOutEmpty = true) {
    // No rows means no statement at all, so an empty child table costs nothing.
    if (rows.isEmpty())
        return;
    // Values are kept flat, row after row: with 3 rows of 4 columns the vector holds 12 entries
    // and row r's column i sits at r*4+i, the stride the second loop walks.
    const qsizetype width = columns.size();
    QList<QVariant> values;
    values.reserve(rows.size() * width);
    QList<bool> used(width, false);
    QList<ColumnKind> kinds;
    kinds.reserve(width);
    for (const QString& c : columns)
        kinds << kindOf(c);
    FieldReader read(columns);
    for (const Row& r : rows)
        for (qsizetype i = 0; i < width; ++i) {
            values << valueOfKind(kinds[i], read.value(r, i));
            // A column is marked used once any row has a non-null value in it, or at once when
            // leaveOutEmpty is false, which writes every column of every row.
            used[i] = used[i] || !leaveOutEmpty || !values.constLast().isNull();
        }
    if (!used.contains(true))
        used.fill(true); // every row carries at least its key; never a statement of no columns
    QStringList written;
    for (qsizetype i = 0; i < width; ++i)
        if (used[i])
            written << columns[i];
    // The statement names only the used columns, and each row below is filtered through the same
    // mask, so values line up with the written names.
    db::BulkInsert insert(db, table, written);
    QVariantList row;
    for (qsizetype at = 0; at < values.size(); at += width) {
        row.clear();
        for (qsizetype i = 0; i < width; ++i)
            if (used[i])
                row << values[at + i];
        insert.add(row);
    }
    insert.flush();
}

// Removes every row of the invoice from one table; the table name is interpolated, so callers pass
// only the fixed names used in this file.
void deleteRows(QSqlDatabase& db, const QString& table, const QString& branch,
                const QString& launch) {
    runQuery(db, QStringLiteral("DELETE FROM %1 WHERE CDFILIAL = ? AND NRLANCTONF = ?").arg(table),
             {branch, launch});
}

} // namespace

// The public face of valueOfKind: the kind comes from the column's prefix, so any caller comparing
// or binding a column value gets the same normalisation the store uses.
QVariant columnValue(const QString& column, const QVariant& v) {
    return valueOfKind(kindOf(column), v);
}

// The header is read first; when no row matches, the function returns a default Invoice and skips
// the eight child queries. Only the first header row is kept.
Invoice loadStored(QSqlDatabase& db, const QString& branch, const QString& launch) {
    Invoice inv;
    const Rows header =
        selectRows(db, QStringLiteral("NOTAFISCAL"), kHeaderColumns, branch, launch);
    if (header.isEmpty())
        return inv;
    inv.header = header.first();
    inv.items = selectRows(db, QStringLiteral("ITEMPRODUTO"), kItemColumns, branch, launch);
    inv.itemTaxes = selectRows(db, QStringLiteral("ITEMPROIMPOS"), kItemTaxColumns, branch, launch);
    inv.taxTotals = selectRows(db, QStringLiteral("IMPOSNFTOT"), kTaxTotalColumns, branch, launch);
    inv.charges = selectRows(db, QStringLiteral("ITEMENCARGO"), kChargeColumns, branch, launch);
    inv.payables = selectRows(db, QStringLiteral("CONTAPAGAR"), kPayableColumns, branch, launch);
    inv.notes = selectRows(db, QStringLiteral("DADOSADIC"), kNoteColumns, branch, launch);
    inv.related = selectRows(db, QStringLiteral("ITEMNOTAFISC"), kRelatedColumns, branch, launch);
    inv.afRelations = selectRows(db, QStringLiteral("NFRELACAF"), kAfColumns, branch, launch);
    return inv;
}

QString nextNumber(QSqlDatabase& db, const QString& branch, const QString& series) {
    // The first number of a branch continues after the launches stored before the counter
    // existed (demo data, imports); numbers are ten zero-padded digits, so text order is
    // numeric order.
    const QString column =
        series == QLatin1String("NF") ? QStringLiteral("NRLANCTONF") : QStringLiteral("NRLANCESTQ");
    // Only values exactly ten characters long count, and because all are zero-padded the text MAX
    // equals the numeric maximum. No match gives NULL, whose empty text converts to 0.
    QSqlQuery top = runQuery(
        db,
        QStringLiteral("SELECT MAX(%1) FROM NOTAFISCAL WHERE CDFILIAL = ? AND LENGTH(%1) = 10")
            .arg(column),
        {branch});
    const qint64 stored = top.next() ? top.value(0).toString().toLongLong() : 0;
    // The counter row is seeded from the stored maximum only when absent; on later calls the
    // conflict clause leaves NRULTIMO untouched and the stored maximum plays no part.
    runQuery(db,
             QStringLiteral("INSERT INTO SEQLANCTO (CDFILIAL, IDSEQUENCIA, NRULTIMO) VALUES (?, ?, "
                            "?) ON CONFLICT (CDFILIAL, IDSEQUENCIA) DO NOTHING"),
             {branch, series, stored});
    // Increment, then read back. Example: a stored maximum of 41 seeds 41, the update makes it 42,
    // and the function returns "0000000042".
    runQuery(db,
             QStringLiteral("UPDATE SEQLANCTO SET NRULTIMO = NRULTIMO + 1 WHERE CDFILIAL = ? AND "
                            "IDSEQUENCIA = ?"),
             {branch, series});
    QSqlQuery q = runQuery(
        db, QStringLiteral("SELECT NRULTIMO FROM SEQLANCTO WHERE CDFILIAL = ? AND IDSEQUENCIA = ?"),
        {branch, series});
    q.next();
    // rightJustified pads to ten digits and does not truncate longer values.
    return QString::number(q.value(0).toLongLong()).rightJustified(10, QLatin1Char('0'));
}

// Writes the header and replaces every child table. For an existing invoice the header is updated
// column by column; for a new one it is inserted with all columns, nulls included.
void writeInvoice(QSqlDatabase& db, const Invoice& inv, bool exists) {
    const QString branch = inv.header.text(QStringLiteral("CDFILIAL"));
    const QString launch = inv.header.text(QStringLiteral("NRLANCTONF"));
    if (exists) {
        QStringList sets;
        QVariantList binds;
        for (const QString& c : kHeaderColumns) {
            // The key columns are left out of SET; they appear only in the WHERE clause.
            if (c == QLatin1String("CDFILIAL") || c == QLatin1String("NRLANCTONF"))
                continue;
            sets << c + QStringLiteral(" = ?");
            binds << columnValue(c, inv.header.value(c));
        }
        // Key binds come after the SET binds, matching the placeholders' order in the statement.
        binds << branch << launch;
        runQuery(db,
                 QStringLiteral("UPDATE NOTAFISCAL SET %1 WHERE CDFILIAL = ? AND NRLANCTONF = ?")
                     .arg(sets.join(QStringLiteral(", "))),
                 binds);
    } else {
        insertRows(db, QStringLiteral("NOTAFISCAL"), kHeaderColumns, {inv.header}, false);
    }

    // Labels hang on items by a cascading key: keep those of the items that stay.
    const Rows labels =
        exists ? selectRows(db, QStringLiteral("ETIQUETA"), kLabelColumns, branch, launch) : Rows{};
    // Children of items (their taxes and labels) are deleted before ITEMPRODUTO itself; the labels
    // were already read above, so this delete does not lose them. For a new invoice no delete
    // runs.
    for (const char* table :
         {"ITEMPROIMPOS", "ETIQUETA", "ITEMPRODUTO", "IMPOSNFTOT", "ITEMENCARGO", "CONTAPAGAR",
          "DADOSADIC", "ITEMNOTAFISC", "NFRELACAF"})
        if (exists)
            deleteRows(db, QLatin1String(table), branch, launch);
    // Items are inserted before their taxes and before the labels restored at the end.
    insertRows(db, QStringLiteral("ITEMPRODUTO"), kItemColumns, inv.items);
    insertRows(db, QStringLiteral("ITEMPROIMPOS"), kItemTaxColumns, inv.itemTaxes);
    insertRows(db, QStringLiteral("IMPOSNFTOT"), kTaxTotalColumns, inv.taxTotals);
    insertRows(db, QStringLiteral("ITEMENCARGO"), kChargeColumns, inv.charges);
    insertRows(db, QStringLiteral("CONTAPAGAR"), kPayableColumns, inv.payables);
    insertRows(db, QStringLiteral("DADOSADIC"), kNoteColumns, inv.notes);
    insertRows(db, QStringLiteral("ITEMNOTAFISC"), kRelatedColumns, inv.related);
    insertRows(db, QStringLiteral("NFRELACAF"), kAfColumns, inv.afRelations);
    // Items are matched to labels by the text of NRSEQITPROD, so a renumbered item loses its
    // labels.
    QSet<QString> kept;
    for (const Row& item : inv.items)
        kept.insert(item.text(QStringLiteral("NRSEQITPROD")));
    Rows keptLabels;
    for (const Row& l : labels)
        if (kept.contains(l.text(QStringLiteral("NRSEQITPROD"))))
            keptLabels.append(l);
    // Restored labels are written with every column, nulls included, as they were stored.
    insertRows(db, QStringLiteral("ETIQUETA"), kLabelColumns, keptLabels, false);
}

void readBudgets(QSqlDatabase& db, const Invoice& inv, ClosingFacts& f, const QDate& entry) {
    // Without a valid entry date or an amount per account there is nothing to budget, and
    // f.budgets is left as it was.
    if (!entry.isValid() || amountPerAccount(inv).isEmpty())
        return;
    // A half-open month window: any entry day of a month gives from = day 1 at midnight and to =
    // day 1 of the next month; addMonths carries December into January of the next year.
    const QDateTime from(QDate(entry.year(), entry.month(), 1), QTime(0, 0));
    const QDateTime to = from.addMonths(1);
    QList<BudgetFacts> budgets;
    {
        QSqlQuery q =
            runQuery(db,
                     QStringLiteral("SELECT CDCLASSFINA, IDTIPOORC, VRORCADO, VRPERCALERTA "
                                    "FROM ORCAMENTO WHERE CDFILIAL = ? AND NRANO = ? AND "
                                    "NRMES = ? ORDER BY CDCLASSFINA, IDTIPOORC"),
                     {f.branch, entry.year(), entry.month()});
        // Read whole before the usage queries run: QPSQL streams a result, and a second query
        // on the connection would drop the budgets not read yet.
        while (q.next())
            budgets.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                            entry.month(), q.value(2).toDouble(), q.value(3).toDouble(), 0});
    }
    // Only budgets of kind "C" get their earlier usage summed; the others are appended with
    // usedBefore 0.
    for (BudgetFacts& b : budgets) {
        if (b.kind == QLatin1String("C")) {
            // Sums instalment values under the budget's account across the branch's invoices of
            // the month, skipping cancelled ones (IDSTATUS 'C') and this invoice's own launch so
            // that a re-closing does not count its stored instalments twice.
            QSqlQuery used = runQuery(
                db,
                QStringLiteral("SELECT SUM(P.VRORIGPAG) FROM CONTAPAGAR P JOIN NOTAFISCAL N ON "
                               "N.CDFILIAL = P.CDFILIAL AND N.NRLANCTONF = P.NRLANCTONF WHERE "
                               "N.CDFILIAL = ? AND N.IDSTATUS <> 'C' AND N.DTENTRSAID >= ? AND "
                               "N.DTENTRSAID < ? AND P.CDCLASSFINA = ? AND N.NRLANCTONF <> ?"),
                {f.branch, from, to, b.account, inv.header.text(QStringLiteral("NRLANCTONF"))});
            b.usedBefore = used.next() ? used.value(0).toDouble() : 0;
        }
        f.budgets.append(b);
    }
}

} // namespace nfe::appserver::nf::closing
