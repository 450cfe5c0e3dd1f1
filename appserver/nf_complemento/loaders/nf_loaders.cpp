/*
 * Answers the invoice screen's list and loading methods from the database, each in the layout of
 * its dataset. Most child tables go through childRows, which selects one invoice's rows under
 * alias T with the named extra columns. invoiceLoader wraps such a loader so that the invoice is
 * checked before it runs. The exported load functions do no access check of their own, so the
 * caller has to do it. loaderHandlers maps each method name to its handler.
 */
#include "appserver/nf_complemento/loaders/nf_loaders.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "contract/layouts.h"

#include <QHash>

namespace nfe::appserver::nf {

namespace {

using Loader = data::DataPacket (*)(QSqlDatabase&, const QString&, const QString&);

// One invoice's rows of a child table, with the names joined from their own tables.
data::DataPacket childRows(QSqlDatabase& db, const layouts::Layout& layout, const QString& from,
                           const QHash<QString, QString>& exprs, const QString& branch,
                           const QString& launch, const QString& order) {
    // The from text must name the child table as T, since the WHERE clause and the extra columns
    // refer to T. The order is pasted in as given.
    const QString sql = selectOf(layout, QStringLiteral("T"), exprs) + QLatin1Char(' ') + from +
                        QStringLiteral(" WHERE T.CDFILIAL = ? AND T.NRLANCTONF = ? ORDER BY ") +
                        order;
    return queryPacket(db, sql, {branch, launch}, layout);
}

// A loader whose first two arguments are the branch and the launch.
Handler invoiceLoader(Loader load) {
    // The lambda captures only the function pointer, so every handler built here has the same
    // access check in front of its loader.
    return [load](CallContext& c) {
        const QString branch = c.text(0), launch = c.text(1);
        requireInvoice(c, branch, launch);
        return rpc::Value(load(c.db, branch, launch));
    };
}

// Answers how many related documents the invoice has.
rpc::Value countOrigins(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    QSqlQuery q = runQuery(
        c.db,
        QStringLiteral("SELECT COUNT(*) FROM ITEMNOTAFISC WHERE CDFILIAL = ? AND NRLANCTONF = ?"),
        {branch, launch});
    // COUNT(*) always returns one row, so next() is not tested.
    q.next();
    return rpc::Value(q.value(0).toLongLong());
}

rpc::Value relatedAfItems(CallContext& c) {
    const QString branch = c.text(0), launch = c.text(1);
    requireInvoice(c, branch, launch);
    // IDDELETE is answered as 'N' on every row.
    static const QString sql =
        selectOf(layouts::nfRelacAF(), QStringLiteral("T"), {{"IDDELETE", "'N'"}}) +
        QStringLiteral(" FROM NFRELACAF T WHERE T.CDFILIAL = ? AND T.NRLANCTONF = ? "
                       "ORDER BY T.NRRELACAF");
    return rpc::Value(queryPacket(c.db, sql, {branch, launch}, layouts::nfRelacAF()));
}

// Supplier parameters are not a branch's: any operator reads them.
rpc::Value supplierParameters(CallContext& c) {
    static const QString sql = selectOf(layouts::paramForne(), QStringLiteral("T")) +
                               QStringLiteral(" FROM PARAMFORNE T WHERE T.CDFORNECED = ?");
    return rpc::Value(queryPacket(c.db, sql, {c.text(0)}, layouts::paramForne()));
}

// Checks only the branch, since tax groups belong to the branch, not to an invoice.
rpc::Value branchTaxGroups(CallContext& c) {
    const QString branch = c.text(0);
    requireBranch(c, branch);
    static const QString sql =
        selectOf(layouts::grupoImpFili(), QStringLiteral("T")) +
        QStringLiteral(" FROM GRUPOIMPFILI T WHERE T.CDFILIAL = ? ORDER BY T.CDIMPOSTO");
    return rpc::Value(queryPacket(c.db, sql, {branch}, layouts::grupoImpFili()));
}

// The tax codes an NF-e document may carry values for: the whole tax table.
rpc::Value xmlTaxes(CallContext& c) {
    static const QString sql = QStringLiteral("SELECT CDIMPOSTO FROM IMPOSTO ORDER BY CDIMPOSTO");
    // No binds: the same packet for any branch or invoice.
    return rpc::Value(queryPacket(c.db, sql, {}, layouts::impImpoXML()));
}

} // namespace

data::DataPacket loadNotaFiscal(QSqlDatabase& db, const QString& branch, const QString& launch) {
    // The left joins keep the invoice's row when its model or CFOP has no description.
    return childRows(
        db, layouts::notaFiscal(),
        QStringLiteral(
            "FROM NOTAFISCAL T LEFT JOIN MODDOCFISC M ON M.CDMODDOCFISC = T.CDMODDOCFISC "
            "LEFT JOIN CFOP C ON C.CDFISCOPER = T.CDFISOPENTF"),
        {{"DSMODDOCFISC", "M.DSMODDOCFISC"}, {"DSCDFISOPENF", "C.DSCDFISOPE"}}, branch, launch,
        QStringLiteral("T.NRLANCTONF"));
}

// LANCAMENTO is the related launch as the screen lists it: branch, " - ", launch number.
data::DataPacket loadItemNotaFisc(QSqlDatabase& db, const QString& branch, const QString& launch) {
    // LANCAMENTO is null when either the branch or the launch is null. MIN picks one supplier name
    // when several suppliers share the tax id.
    return childRows(
        db, layouts::itemNotaFisc(), QStringLiteral("FROM ITEMNOTAFISC T"),
        {{"LANCAMENTO", "CASE WHEN T.CDFILIALIT IS NULL OR T.NRLANCTONFIT IS NULL THEN NULL "
                        "ELSE T.CDFILIALIT || ' - ' || T.NRLANCTONFIT END"},
         {"NMRAZSOCFORN", "(SELECT MIN(F.NMRAZSOCFORN) FROM FORNECEDOR F "
                          "WHERE F.NRINSJURFORN = T.NRINSJURNF)"}},
        branch, launch, QStringLiteral("T.NRSEQUITNOTA"));
}

data::DataPacket loadItemProduto(QSqlDatabase& db, const QString& branch, const QString& launch) {
    // IDDELETE is always 'N'. The left join keeps items whose product is missing.
    return childRows(
        db, layouts::itemProduto(),
        QStringLiteral("FROM ITEMPRODUTO T LEFT JOIN PRODUTO P ON P.CDPRODUTO = T.CDPRODUTO"),
        {{"NMPRODUTO", "P.NMPRODUTO"},
         {"CDARVPROD", "P.CDARVPROD"},
         {"CDPRODESTO", "P.CDPRODESTO"},
         {"IDDELETE", "'N'"}},
        branch, launch, QStringLiteral("T.NRSEQITPROD"));
}

data::DataPacket loadItemEncargo(QSqlDatabase& db, const QString& branch, const QString& launch) {
    return childRows(
        db, layouts::itemEncargo(),
        QStringLiteral("FROM ITEMENCARGO T LEFT JOIN ENCARGO E ON E.CDENCARGO = T.CDENCARGO"),
        {{"NMENCARGO", "E.NMENCARGO"}, {"IDENCARGO", "E.IDENCARGO"}}, branch, launch,
        QStringLiteral("T.CDENCARGO"));
}

data::DataPacket loadContaPagar(QSqlDatabase& db, const QString& branch, const QString& launch) {
    return childRows(db, layouts::contaPagar(), QStringLiteral("FROM CONTAPAGAR T"), {}, branch,
                     launch, QStringLiteral("T.DTORIGVENPAG, T.NRSEQVENPAG"));
}

data::DataPacket loadDadosAdic(QSqlDatabase& db, const QString& branch, const QString& launch) {
    return childRows(db, layouts::dadosAdic(), QStringLiteral("FROM DADOSADIC T"), {}, branch,
                     launch, QStringLiteral("T.NRDADOADIC"));
}

data::DataPacket loadImposNFTot(QSqlDatabase& db, const QString& branch, const QString& launch) {
    return childRows(
        db, layouts::imposNFTot(),
        QStringLiteral("FROM IMPOSNFTOT T LEFT JOIN IMPOSTO I ON I.CDIMPOSTO = T.CDIMPOSTO"),
        {{"SGIMPOSTO", "I.SGIMPOSTO"},
         {"IDPRODNOTA", "I.IDPRODNOTA"},
         {"IDTRATIMPO", "I.IDTRATIMPO"}},
        branch, launch, QStringLiteral("T.CDIMPOSTO"));
}

data::DataPacket loadItemProImpos(QSqlDatabase& db, const QString& branch, const QString& launch) {
    return childRows(
        db, layouts::itemProImpos(),
        QStringLiteral("FROM ITEMPROIMPOS T LEFT JOIN IMPOSTO I ON I.CDIMPOSTO = T.CDIMPOSTO"),
        {{"SGIMPOSTO", "I.SGIMPOSTO"}, {"IDTRATIMPO", "I.IDTRATIMPO"}}, branch, launch,
        QStringLiteral("T.NRSEQITPROD, T.CDIMPOSTO, T.NRITPROIMPOS"));
}

// The items of the stored launches the invoice names among its related documents.
data::DataPacket loadItensNFOrig(QSqlDatabase& db, const QString& branch, const QString& launch) {
    // Inner join: a related document with no stored items adds no rows. Rows follow the related
    // documents' order, then each one's item order.
    static const QString sql =
        selectOf(layouts::itensNFOrig(), QStringLiteral("T"),
                 {{"CDARVPROD", "P.CDARVPROD"},
                  {"NMPRODUTO", "P.NMPRODUTO"},
                  {"CDNVPRODUTO", "P.CDNVPRODUTO"},
                  {"CDPRODESTO", "P.CDPRODESTO"}}) +
        QStringLiteral(
            " FROM ITEMNOTAFISC R JOIN ITEMPRODUTO T ON T.CDFILIAL = R.CDFILIALIT AND "
            "T.NRLANCTONF = R.NRLANCTONFIT LEFT JOIN PRODUTO P ON P.CDPRODUTO = T.CDPRODUTO "
            "WHERE R.CDFILIAL = ? AND R.NRLANCTONF = ? ORDER BY R.NRSEQUITNOTA, T.NRSEQITPROD");
    return queryPacket(db, sql, {branch, launch}, layouts::itensNFOrig());
}

// GetRomaneioNF and GetNFDadosGerais do their own checks. Each loader wrapped by invoiceLoader
// checks the invoice first.
Handlers loaderHandlers() {
    return {
        {"GetRomaneioNF", listInvoices},
        {"GetNFDadosGerais", loadWholeInvoice},
        {"GetNotaFiscal", invoiceLoader(loadNotaFiscal)},
        {"GetItemNotaFisc", invoiceLoader(loadItemNotaFisc)},
        {"GetItemProduto", invoiceLoader(loadItemProduto)},
        {"GetItemEncargo", invoiceLoader(loadItemEncargo)},
        {"GetContaPagar", invoiceLoader(loadContaPagar)},
        {"GetDadosAdic", invoiceLoader(loadDadosAdic)},
        {"GetImposNFTot", invoiceLoader(loadImposNFTot)},
        {"GetItemProImpos", invoiceLoader(loadItemProImpos)},
        {"GetItensNFOrig", invoiceLoader(loadItensNFOrig)},
        {"GetCountNFOrig", countOrigins},
        {"GetNFRelacAF", relatedAfItems},
        {"GetParamForn", supplierParameters},
        {"GetImpFili", branchTaxGroups},
        {"GetImpImpo", xmlTaxes},
    };
}

} // namespace nfe::appserver::nf
