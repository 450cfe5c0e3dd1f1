#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/header_lookups/header_lookups.h"
#include "appserver/nf_complemento/header_lookups/lookup_arguments.h"

#include <QDateTime>

namespace nfe::appserver::nf {

namespace {

// "T" in a counterpart argument stands for "any", as the origin searches send it.
QString unlessAny(const QString& text) {
    return text == QLatin1String("T") ? QString() : text;
}

// A central purchasing branch is not a branch the operator works at, but the one that buys for
// such a branch (the branch itself when it names none).
void requireCentralPurchasing(CallContext& c, const QString& central) {
    if (central.isEmpty())
        refuse(QStringLiteral("Central de compras não informada para a qualificação do "
                              "fornecedor."));
    const QString op = c.session ? c.session->operatorCode : QString();
    if (!runQuery(c.db,
                  QStringLiteral("SELECT 1 FROM OPERFILIAL O JOIN FILIAL F ON F.CDFILIAL = "
                                 "O.CDFILIAL WHERE O.CDOPERADOR = ? AND "
                                 "COALESCE(F.CDFILCENTCMP, F.CDFILIAL) = ?"),
                  {op, central})
             .next())
        refuse(QStringLiteral("O operador %1 não tem acesso a filiais da central de compras %2.")
                   .arg(op, central));
}

} // namespace

// The counterpart is named by its identifier (client or supplier) or, for an invoice between
// branches, by the issuing branch; with neither there is no counterpart to look for. An empty
// series or number without its "T" mark asks for invoices that have none.
rpc::Value originInvoices(CallContext& c) {
    const QString number = boundedText(c, 0, 20, QStringLiteral("Número da nota fiscal de origem"));
    const bool allNumbers = markText(c, 1, {QString(), QStringLiteral("T")},
                                     QStringLiteral("Marca de todos os números")) == "T";
    const QString series = boundedText(c, 2, 5, QStringLiteral("Série da nota fiscal de origem"));
    const bool allSeries = markText(c, 3, {QString(), QStringLiteral("T")},
                                    QStringLiteral("Marca de todas as séries")) == "T";
    // The dispatcher has checked the branch argument as sent; it is used as sent.
    const QString branch = c.text(4);
    const QString personType =
        unlessAny(boundedText(c, 5, 1, QStringLiteral("Tipo de identificação")));
    const QString taxId =
        unlessAny(taxIdentifier(c, 6, QStringLiteral("Identificação da contraparte")));
    const QString issuer = unlessAny(boundedText(c, 7, 4, QStringLiteral("Filial emitente")));

    data::DataPacket answer;
    answer.fields = layouts::nfOrigem();
    if (taxId.isEmpty() && issuer.isEmpty())
        return rpc::Value(answer);
    QString sql = selectOf(layouts::nfOrigem(), QStringLiteral("T")) +
                  QStringLiteral(" FROM NOTAFISCAL T WHERE T.CDFILIAL = ? AND T.IDSTATUS <> 'C'");
    QVariantList binds{branch};
    const auto where = [&](const char* condition, const QString& value) {
        sql += QLatin1String(condition);
        binds << (value.isNull() ? QStringLiteral("") : value);
    };
    if (!taxId.isEmpty())
        where(" AND T.NRINSJURNF = ?", taxId);
    if (!taxId.isEmpty() && !personType.isEmpty())
        where(" AND T.IDTPIJURNF = ?", personType);
    if (!issuer.isEmpty())
        where(" AND T.CDFILIEMIT = ?", issuer);
    if (!allSeries)
        where(" AND COALESCE(T.CDSERIEENTR, '') = ?", series);
    if (!allNumbers)
        where(" AND LTRIM(COALESCE(T.NRNOTAFISC, ''), '0') = LTRIM(?, '0')", number);
    sql += QStringLiteral(" ORDER BY T.DTEMISSAO DESC, T.CDFILIAL, T.NRLANCTONF");
    return rpc::Value(queryPacket(c.db, sql, binds, layouts::nfOrigem()));
}

// Qualifications run from their first day to their last, both included; an entry date the
// screen has not filled yet is taken as today.
rpc::Value supplierQualifications(CallContext& c) {
    const QString central = boundedText(c, 0, 4, QStringLiteral("Central de compras"));
    requireCentralPurchasing(c, central);
    const QString supplier = boundedText(c, 1, 21, QStringLiteral("Código do fornecedor"));
    QDate day =
        c.arg(2).type() == rpc::ValueType::DateTime ? c.arg(2).toDateTime().date() : QDate();
    if (!day.isValid())
        day = QDate::currentDate();
    // Both bounds as timestamps, so the comparison is the same on every database.
    static const QString sql =
        selectOf(layouts::qualifForn(), QStringLiteral("Q")) +
        QStringLiteral(" FROM QUALIFFORN Q WHERE Q.CDFILCENTCMP = ? AND Q.CDFORNECED = ? AND "
                       "Q.IDSITUQUALIF = 'A' AND Q.DTINIVALQUAL < ? AND "
                       "(Q.DTFIMVALQUAL IS NULL OR Q.DTFIMVALQUAL >= ?) ORDER BY Q.DTINIVALQUAL");
    return rpc::Value(queryPacket(
        c.db, sql,
        {central, supplier, QDateTime(day.addDays(1), QTime(0, 0)), QDateTime(day, QTime(0, 0))},
        layouts::qualifForn()));
}

// Any operator may ask: the answer says how a supplier works, not what a branch holds.
rpc::Value ediSupplier(CallContext& c) {
    const QString taxId = taxIdentifier(c, 0, QStringLiteral("Identificação do fornecedor"));
    if (taxId.isEmpty())
        return rpc::Value(QStringLiteral("N"));
    const bool edi = runQuery(c.db,
                              QStringLiteral("SELECT 1 FROM FORNECEDOR F JOIN FORNECEDI E ON "
                                             "E.CDFORNECED = F.CDFORNECED WHERE "
                                             "F.NRINSJURFORN = ? AND E.IDATIVOEDI = 'S'"),
                              {taxId})
                         .next();
    return rpc::Value(edi ? QStringLiteral("S") : QStringLiteral("N"));
}

} // namespace nfe::appserver::nf
