/*
 * Serves the screen's related-document and return-origin lookups, and the closing's re-checks.
 * GetItemNF lists candidates and relatableDocument tests a single launch, and both use the select
 * that relatableSql builds. GetNFOrigSaid and GetNFOrigLista each fill an OriginSearch for
 * searchOrigins. returnedSql is the shared correlated subquery that sums what live returns took
 * back of a product; the origin filter, GetDevolucao and leftToReturn all use it. excessReturns
 * compares a return's lines with the balances that leftToReturn reads.
 */
#include "appserver/nf_complemento/related_docs/related_docs.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/header_lookups/lookup_arguments.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace nfe::appserver::nf {

namespace {

// "T" in a counterpart argument stands for "any", as the origin searches send it.
QString unlessAny(const QString& text) {
    // Only an exact "T" means any; text such as " T" is kept as it is.
    return text == QLatin1String("T") ? QString() : text;
}

// Reads three consecutive arguments starting at first: identifier type, tax identifier and issuing
// branch.
Counterpart counterpartArgs(const CallContext& c, int first) {
    return {unlessAny(boundedText(c, first, 1, QStringLiteral("Tipo de identificação"))),
            unlessAny(taxIdentifier(c, first + 1, QStringLiteral("Identificação da contraparte"))),
            unlessAny(boundedText(c, first + 2, 4, QStringLiteral("Filial emitente")))};
}

// Appends the counterpart's conditions on the invoice aliased T.
void whereCounterpart(QString& sql, QVariantList& binds, const Counterpart& who) {
    // The identifier type narrows the search only together with a tax identifier; on its own it is
    // ignored.
    if (!who.taxId.isEmpty()) {
        sql += QStringLiteral(" AND T.NRINSJURNF = ?");
        binds << who.taxId;
        if (!who.personType.isEmpty()) {
            sql += QStringLiteral(" AND T.IDTPIJURNF = ?");
            binds << who.personType;
        }
    }
    if (!who.branch.isEmpty()) {
        // The branch matches an invoice whether it issued it or received it, so the same value is
        // bound twice.
        sql += QStringLiteral(" AND (T.CDFILIEMIT = ? OR T.CDFILIRECE = ?)");
        binds << who.branch << who.branch;
    }
}

bool worksAt(CallContext& c, const QString& branch) {
    // Without a session an empty operator code is bound, which matches only an OPERFILIAL row
    // stored with an empty code.
    const QString op = c.session ? c.session->operatorCode : QString();
    return runQuery(
               c.db,
               QStringLiteral("SELECT 1 FROM OPERFILIAL WHERE CDOPERADOR = ? AND CDFILIAL = ?"),
               {op, branch})
        .next();
}

// Operation-type codes of an origin list as the screen builds it ("_51_55", "'51','55'"...):
// every run of letters and digits is a code, written with two characters.
QStringList typeList(const CallContext& c, int i, const QString& what) {
    QStringList codes;
    for (const QString& token :
         c.text(i).split(QRegularExpression(QStringLiteral("[^0-9A-Za-z]+")), Qt::SkipEmptyParts)) {
        QString code = token;
        // Leading zeros are stripped down to two characters, then the code is padded back to two.
        // For example, "'051','5'" gives "51" and "05", while "123" is refused. The count check
        // runs before each append, so a 51st code is refused.
        while (code.size() > 2 && code.startsWith(QLatin1Char('0')))
            code.remove(0, 1);
        if (code.size() > 2 || codes.size() >= 50)
            refuse(QStringLiteral("%1 inválida: \"%2\".").arg(what, c.text(i).left(40)));
        codes << code.rightJustified(2, QLatin1Char('0'));
    }
    return codes;
}

// For example, n = 3 gives "?, ?, ?". Callers reach this only with a non-empty list.
QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// The quantity of product that live returns relating the origin invoice took back. The
// arguments name columns of the enclosing query; exclude adds two binds (a return's branch and
// launch) that do not count.
QString returnedSql(const QString& originBranch, const QString& originLaunch,
                    const QString& product, bool exclude) {
    // %1, %2 and %3 are the enclosing query's column names. Only items of non-cancelled invoices
    // whose operation type has IDOPERDEVONF 'S' and that relate the origin in ITEMNOTAFISC are
    // counted. SUM gives NULL when there are none, which is why every caller wraps the result in
    // COALESCE.
    QString sql =
        QStringLiteral(
            "(SELECT SUM(RI.QTITEMPROD) FROM ITEMPRODUTO RI JOIN NOTAFISCAL RN ON RN.CDFILIAL = "
            "RI.CDFILIAL AND RN.NRLANCTONF = RI.NRLANCTONF JOIN TIPOOPERAC RT ON RT.IDENTRSAIDOP = "
            "RN.IDENTRSAIDOP AND RT.CDTIPOOPER = RN.CDTIPOOPER WHERE RT.IDOPERDEVONF = 'S' AND "
            "RN.IDSTATUS <> 'C' AND RI.CDPRODUTO = %3 AND EXISTS (SELECT 1 FROM ITEMNOTAFISC R "
            "WHERE R.CDFILIAL = RI.CDFILIAL AND R.NRLANCTONF = RI.NRLANCTONF AND R.CDFILIALIT = %1 "
            "AND R.NRLANCTONFIT = %2)")
            .arg(originBranch, originLaunch, product);
    if (exclude)
        sql += QStringLiteral(" AND NOT (RI.CDFILIAL = ? AND RI.NRLANCTONF = ?)");
    return sql + QLatin1Char(')');
}

// Quantities are kept as floating point; a thousandth is below any unit a return counts.
constexpr double kQuantityTolerance = 0.0005;

// The origin invoices (aliased T) a return of the counterpart may relate, at the branch.
struct OriginSearch {
    QString branch;
    Counterpart who;
    QStringList entryTypes, exitTypes;
    std::optional<QString> series, number; // nullopt: any
};

rpc::Value searchOrigins(CallContext& c, const OriginSearch& s,
                         const QList<data::FieldDesc>& layout,
                         const QHash<QString, QString>& exprs) {
    // With no counterpart, an empty packet with the layout is returned and no query runs.
    if (s.who.none())
        return rpc::Value(data::DataPacket{layout, {}});
    QString sql = selectOf(layout, QStringLiteral("T"), exprs) +
                  QStringLiteral(" FROM NOTAFISCAL T WHERE T.CDFILIAL = ? AND T.IDSTATUS <> 'C'");
    QVariantList binds{s.branch};
    whereCounterpart(sql, binds, s.who);
    // The operation type says which entries and exits a return of it refers to; no list, any.
    QStringList directions;
    if (!s.entryTypes.isEmpty()) {
        directions << QStringLiteral("(T.IDENTRSAIDOP = 'E' AND T.CDTIPOOPER IN (%1))")
                          .arg(placeholders(s.entryTypes.size()));
        for (const QString& t : s.entryTypes)
            binds << t;
    }
    if (!s.exitTypes.isEmpty()) {
        directions << QStringLiteral("(T.IDENTRSAIDOP = 'S' AND T.CDTIPOOPER IN (%1))")
                          .arg(placeholders(s.exitTypes.size()));
        for (const QString& t : s.exitTypes)
            binds << t;
    }
    if (!directions.isEmpty())
        sql += QStringLiteral(" AND (") + directions.join(QStringLiteral(" OR ")) + ')';
    // An empty series still filters and then matches invoices stored with no series, because of
    // the COALESCE.
    if (s.series) {
        sql += QStringLiteral(" AND COALESCE(T.CDSERIEENTR, '') = ?");
        binds << *s.series;
    }
    if (s.number) {
        // Leading zeros are ignored on both sides, so "00123" matches "123".
        sql += QStringLiteral(" AND LTRIM(COALESCE(T.NRNOTAFISC, ''), '0') = LTRIM(?, '0')");
        binds << *s.number;
    }
    // An origin whose every product went back already is no longer offered.
    sql += QStringLiteral(
               " AND (NOT EXISTS (SELECT 1 FROM ITEMPRODUTO I WHERE I.CDFILIAL = T.CDFILIAL AND "
               "I.NRLANCTONF = T.NRLANCTONF) OR EXISTS (SELECT I.CDPRODUTO FROM ITEMPRODUTO I "
               "WHERE I.CDFILIAL = T.CDFILIAL AND I.NRLANCTONF = T.NRLANCTONF GROUP BY "
               "I.CDPRODUTO HAVING SUM(I.QTITEMPROD) > COALESCE(") +
           returnedSql(QStringLiteral("T.CDFILIAL"), QStringLiteral("T.NRLANCTONF"),
                       QStringLiteral("I.CDPRODUTO"), false) +
           QStringLiteral(", 0) + %1))").arg(kQuantityTolerance) +
           QStringLiteral(" ORDER BY T.DTEMISSAO DESC, T.CDFILIAL, T.NRLANCTONF");
    return rpc::Value(queryPacket(c.db, sql, binds, layout));
}

const QHash<QString, QString>& originExprs() {
    // These are the expressions over T for the origin layouts' CDSERIE and DSLANCAMENTO fields;
    // DSLANCAMENTO reads as "branch - launch".
    static const QHash<QString, QString> exprs{
        {"CDSERIE", "T.CDSERIEENTR"},
        {"DSLANCAMENTO", "T.CDFILIAL || ' - ' || T.NRLANCTONF"},
    };
    return exprs;
}

// A launch named by the screen as a related document: the branch must be the operator's.
std::pair<QString, QString> launchArgs(CallContext& c) {
    const QString branch = boundedText(c, 0, 4, QStringLiteral("Filial do lançamento"));
    const QString launch = boundedText(c, 1, 10, QStringLiteral("Lançamento"));
    // The branch is checked first; the launch is then zero-padded to ten characters, so "123"
    // becomes "0000000123".
    requireBranch(c, branch);
    return {branch, launch.rightJustified(10, QLatin1Char('0'))};
}

} // namespace

namespace {

// The select behind GetItemNF; onlyLaunch narrows it to one document.
std::pair<QString, QVariantList> relatableSql(const QString& branch, const QString& type,
                                              const Counterpart& who, const QString& editing,
                                              const QString& onlyLaunch) {
    QString sql =
        selectOf(layouts::itemNF(), QStringLiteral("T"),
                 {{"DSLANCAMENTO", "T.CDFILIAL || ' - ' || T.NRLANCTONF"},
                  {"NMRAZSOCFORN", "F.NMRAZSOCFORN"},
                  {"VRNOTA", "T.VRNOTAFISC"}}) +
        QStringLiteral(" FROM NOTAFISCAL T LEFT JOIN FORNECEDOR F ON F.CDFORNECED = T.CDFORNECED "
                       "WHERE T.CDFILIAL = ? AND T.IDENTRSAIDOP = 'E' AND T.CDTIPOOPER = ? AND "
                       "T.IDSTATUS <> 'C'");
    // The document type is zero-padded to two characters, so "5" becomes "05".
    QVariantList binds{branch, type.rightJustified(2, QLatin1Char('0'))};
    whereCounterpart(sql, binds, who);
    if (!onlyLaunch.isEmpty()) {
        sql += QStringLiteral(" AND T.NRLANCTONF = ?");
        binds << onlyLaunch.rightJustified(10, QLatin1Char('0'));
    }
    // A document another live invoice already relates is taken; the one being edited keeps its
    // own rows.
    sql += QStringLiteral(
        " AND NOT EXISTS (SELECT 1 FROM ITEMNOTAFISC R JOIN NOTAFISCAL N ON N.CDFILIAL = "
        "R.CDFILIAL AND N.NRLANCTONF = R.NRLANCTONF WHERE R.CDFILIALIT = T.CDFILIAL AND "
        "R.NRLANCTONFIT = T.NRLANCTONF AND N.IDSTATUS <> 'C' AND NOT (R.CDFILIAL = ? AND "
        "R.NRLANCTONF = ?)) ORDER BY T.NRLANCTONF");
    // An empty text, not a null: a null would make the comparison unknown and hide every relation.
    binds << branch
          << (editing.isEmpty() ? QStringLiteral("")
                                : editing.rightJustified(10, QLatin1Char('0')));
    return {sql, binds};
}

} // namespace

rpc::Value relatableDocuments(CallContext& c) {
    const QString branch = c.text(0);
    const QString type = boundedText(c, 1, 2, QStringLiteral("Tipo do documento relacionado"));
    const Counterpart who = counterpartArgs(c, 2);
    const QString editing = boundedText(c, 5, 10, QStringLiteral("Lançamento em edição"));
    markText(c, 6, {QString(), QStringLiteral("T")}, QStringLiteral("Marca de todos"));
    // With no counterpart or no type, an empty packet is returned and no query runs.
    if (who.none() || type.isEmpty())
        return rpc::Value(data::DataPacket{layouts::itemNF(), {}});
    const auto [sql, binds] = relatableSql(branch, type, who, editing, {});
    return rpc::Value(queryPacket(c.db, sql, binds, layouts::itemNF()));
}

bool relatableDocument(QSqlDatabase& db, const QString& branch, const QString& type,
                       const Counterpart& who, const QString& editing, const QString& launch) {
    // A blank launch is never relatable, and no query runs for it.
    if (who.none() || type.isEmpty() || launch.trimmed().isEmpty())
        return false;
    const auto [sql, binds] = relatableSql(branch, type, who, editing, launch.trimmed());
    // The launch is relatable exactly when the narrowed select returns a row.
    return runQuery(db, sql, binds).next();
}

rpc::Value launchInstalments(CallContext& c) {
    const auto [branch, launch] = launchArgs(c);
    static const QString sql =
        selectOf(layouts::validCntPagar(), QStringLiteral("T")) +
        QStringLiteral(" FROM CONTAPAGAR T WHERE T.CDFILIAL = ? AND T.NRLANCTONF = ? ORDER BY "
                       "T.NRSEQVENPAG");
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::validCntPagar()));
}

rpc::Value launchIfStored(CallContext& c) {
    const auto [branch, launch] = launchArgs(c);
    static const QString sql =
        selectOf(layouts::validItNF(), QStringLiteral("T")) +
        QStringLiteral(" FROM NOTAFISCAL T WHERE T.CDFILIAL = ? AND T.NRLANCTONF = ? AND "
                       "T.IDSTATUS <> 'C'");
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::validItNF()));
}

rpc::Value returnOrigins(CallContext& c) {
    OriginSearch s;
    s.branch = boundedText(c, 0, 4, QStringLiteral("Filial da nota fiscal de origem"));
    s.who = counterpartArgs(c, 1);
    // The origin may be stored at another branch (an exit of the issuing branch): the operator
    // must work at one of the two, and then it is the other one's counterpart.
    if (!worksAt(c, s.branch) && (s.who.branch.isEmpty() || !worksAt(c, s.who.branch)))
        requireBranch(c, s.branch);
    const QString series = boundedText(c, 4, 5, QStringLiteral("Série da nota fiscal de origem"));
    const QString number = boundedText(c, 5, 20, QStringLiteral("Número da nota fiscal de origem"));
    s.entryTypes = typeList(c, 6, QStringLiteral("Lista de operações de entrada"));
    s.exitTypes = typeList(c, 7, QStringLiteral("Lista de operações de saída"));
    const bool allSeries = markText(c, 11, {QString(), QStringLiteral("T")},
                                    QStringLiteral("Marca de todas as séries")) == "T";
    const bool allNumbers = markText(c, 12, {QString(), QStringLiteral("T")},
                                     QStringLiteral("Marca de todos os números")) == "T";
    // The all-series mark drops the series filter; otherwise the given series is compared, even
    // when it is empty.
    if (!allSeries)
        s.series = series;
    // The all-numbers mark, or a number of "T" or "L", leaves the number unfiltered.
    if (!allNumbers && number != QLatin1String("T") && number != QLatin1String("L"))
        s.number = number;
    return searchOrigins(c, s, layouts::nfOrigSaid(), originExprs());
}

rpc::Value returnOriginList(CallContext& c) {
    OriginSearch s;
    // The series and number stay nullopt here, so every series and number is offered.
    s.branch = c.text(0);
    s.who = counterpartArgs(c, 1);
    s.entryTypes = typeList(c, 4, QStringLiteral("Lista de operações de entrada"));
    s.exitTypes = typeList(c, 5, QStringLiteral("Lista de operações de saída"));
    return searchOrigins(c, s, layouts::nfOrigLista(), originExprs());
}

rpc::Value originItems(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    // A product of "" or "T" lists every item.
    const QString product = unlessAny(boundedText(c, 2, 10, QStringLiteral("Código do produto")));
    QString sql = selectOf(layouts::itemNFOrigem(), QStringLiteral("T"),
                           {{"CDARVPROD", "P.CDARVPROD"},
                            {"NMPRODUTO", "P.NMPRODUTO"},
                            {"CDNVPRODUTO", "P.CDNVPRODUTO"},
                            {"CDPRODESTO", "P.CDPRODESTO"}}) +
                  QStringLiteral(" FROM ITEMPRODUTO T LEFT JOIN PRODUTO P ON P.CDPRODUTO = "
                                 "T.CDPRODUTO WHERE T.CDFILIAL = ? AND T.NRLANCTONF = ?");
    QVariantList binds{branch, launch};
    if (!product.isEmpty()) {
        sql += QStringLiteral(" AND T.CDPRODUTO = ?");
        binds << product;
    }
    sql += QStringLiteral(" ORDER BY T.NRSEQITPROD");
    return rpc::Value(queryPacket(c.db, sql, binds, layouts::itemNFOrigem()));
}

rpc::Value returnBalance(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    const QString returned =
        QStringLiteral("COALESCE(") +
        returnedSql(QStringLiteral("I.CDFILIAL"), QStringLiteral("I.NRLANCTONF"),
                    QStringLiteral("I.CDPRODUTO"), false) +
        QStringLiteral(", 0)");
    // %1 appears twice, so the returned subquery fills both QTITEMDEVO and the subtraction. A
    // balance can go below 0 when returns took back more than was invoiced.
    const QString sql =
        QStringLiteral("SELECT I.CDFILIAL AS CDFILIAL, I.NRLANCTONF AS NRLANCTONF, I.CDPRODUTO AS "
                       "CDPRODUTO, SUM(I.QTITEMPROD) AS "
                       "QTITEMORIG, %1 AS QTITEMDEVO, SUM(I.QTITEMPROD) - %1 AS QTSALDODEVO FROM "
                       "ITEMPRODUTO I WHERE I.CDFILIAL = ? AND I.NRLANCTONF = ? GROUP BY "
                       "I.CDFILIAL, I.NRLANCTONF, I.CDPRODUTO ORDER BY I.CDPRODUTO")
            .arg(returned);
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::devolucao()));
}

rpc::Value returnedQuantity(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    const QString product = boundedText(c, 2, 20, QStringLiteral("Código do produto"));
    // Each related launch is "BBBB - LLLLLLLLLL" between underscores.
    QStringList pairs;
    QVariantList binds{product};
    // For example, "_0001 - 0000000123_" gives the single entry "0001 - 0000000123", which splits
    // on '-' into branch "0001" and launch "0000000123" after trimming. Launches are not
    // zero-padded here. An entry without exactly one '-' is refused, and so is a 101st entry.
    for (const QString& entry : c.text(4).split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char('-'));
        if (parts.size() != 2 || parts[0].trimmed().size() > 4 || parts[1].trimmed().size() > 10 ||
            pairs.size() >= 100)
            refuse(QStringLiteral("Lista de documentos relacionados inválida: \"%1\".")
                       .arg(c.text(4).left(40)));
        pairs << QStringLiteral("(R.CDFILIALIT = ? AND R.NRLANCTONFIT = ?)");
        binds << parts[0].trimmed() << parts[1].trimmed();
    }
    data::DataPacket answer{layouts::vdQuantDev(), {}};
    double returned = 0;
    // With no pairs or no product, the answer's one row holds 0 and no query runs. The product is
    // matched against the tree code P.CDARVPROD, not CDPRODUTO.
    if (!pairs.isEmpty() && !product.isEmpty()) {
        const QString sql =
            QStringLiteral(
                "SELECT SUM(RI.QTITEMPROD) FROM ITEMPRODUTO RI JOIN PRODUTO P ON P.CDPRODUTO = "
                "RI.CDPRODUTO JOIN NOTAFISCAL RN ON RN.CDFILIAL = RI.CDFILIAL AND RN.NRLANCTONF = "
                "RI.NRLANCTONF JOIN TIPOOPERAC RT ON RT.IDENTRSAIDOP = RN.IDENTRSAIDOP AND "
                "RT.CDTIPOOPER = RN.CDTIPOOPER WHERE P.CDARVPROD = ? AND RT.IDOPERDEVONF = 'S' "
                "AND RN.IDSTATUS <> 'C' AND EXISTS (SELECT 1 FROM ITEMNOTAFISC R WHERE "
                "R.CDFILIAL = RI.CDFILIAL AND R.NRLANCTONF = RI.NRLANCTONF AND (%1))")
                .arg(pairs.join(QStringLiteral(" OR ")));
        auto q = runQuery(c.db, sql, binds);
        if (q.next())
            returned = q.value(0).toDouble();
    }
    // The answer always has exactly one row.
    answer.rows.append(data::PacketRow{data::RowState::Unchanged, {returned}, {}});
    return rpc::Value(answer);
}

QList<ReturnProblem> excessReturns(const QHash<QString, double>& left,
                                   const QList<ReturnLine>& lines) {
    // Quantities are summed per product across all lines, and each product is remembered in the
    // order it first appears, so problems come out in that order.
    QHash<QString, double> asked;
    QStringList order;
    for (const ReturnLine& l : lines) {
        if (!asked.contains(l.product))
            order << l.product;
        asked[l.product] += l.quantity;
    }
    QList<ReturnProblem> problems;
    for (const QString& product : order) {
        // A product the origin never invoiced has a balance of 0. For example, lines A 3 and A 2
        // against a balance of 4.9 give 5 > 4.9005, so the problem is {A, 5, 4.9}.
        const double balance = left.value(product, 0.0);
        if (asked[product] > balance + kQuantityTolerance)
            problems << ReturnProblem{product, asked[product], balance};
    }
    return problems;
}

QHash<QString, double> leftToReturn(QSqlDatabase& db, const QString& originBranch,
                                    const QString& originLaunch, const QString& returnBranch,
                                    const QString& returnLaunch) {
    const QString sql =
        QStringLiteral("SELECT I.CDPRODUTO, SUM(I.QTITEMPROD) - COALESCE(%1, 0) FROM ITEMPRODUTO "
                       "I WHERE I.CDFILIAL = ? AND I.NRLANCTONF = ? GROUP BY I.CDFILIAL, "
                       "I.NRLANCTONF, I.CDPRODUTO")
            .arg(returnedSql(QStringLiteral("I.CDFILIAL"), QStringLiteral("I.NRLANCTONF"),
                             QStringLiteral("I.CDPRODUTO"), true));
    // The return's branch and launch are bound first because the exclude placeholders inside the
    // subquery come before the origin's WHERE placeholders. Only products the origin invoiced
    // appear in the result.
    auto q = runQuery(db, sql, {returnBranch, returnLaunch, originBranch, originLaunch});
    QHash<QString, double> left;
    while (q.next())
        left.insert(q.value(0).toString(), q.value(1).toDouble());
    return left;
}

Handlers relatedDocumentHandlers() {
    // These are the RPC names the screen calls, each mapped to its handler.
    return {
        {"GetItemNF", relatableDocuments},    {"GetValidCntPagar", launchInstalments},
        {"GetValidItNF", launchIfStored},     {"GetNFOrigSaid", returnOrigins},
        {"GetNFOrigLista", returnOriginList}, {"GetDevolucao", returnBalance},
        {"GetVd_QuantDev", returnedQuantity}, {"GetItemNFOrigem", originItems},
    };
}

} // namespace nfe::appserver::nf
