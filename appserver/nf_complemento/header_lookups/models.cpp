/*
 * Answers the fiscal-model look-ups of the invoice header. Each handler reads and checks its
 * arguments, then calls acceptedModels, which runs one query joining the entry operation type with
 * every model. A model passes when the type's TPOPERMODDOC rows list it, or when the type has no
 * such rows at all. modelsOfType answers every accepted model. modelOfType and
 * electronicModelOfType narrow the answer to one code unless the all-models mark is "T", and the
 * latter keeps electronic models only.
 */
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/header_lookups/header_lookups.h"
#include "appserver/nf_complemento/header_lookups/lookup_arguments.h"

#include <optional>

namespace nfe::appserver::nf {

namespace {

// The models an entry operation type accepts: those TPOPERMODDOC lists for it, or every model
// when it lists none; a type the registry lacks accepts none. The proposed model comes first.
data::DataPacket acceptedModels(QSqlDatabase& db, const QString& type,
                                const std::optional<QString>& code, bool electronicOnly) {
    // The type's row is paired with every model and its listing is left-joined, so P is null for a
    // model the type does not list. The NOT EXISTS lets every model through only when the type
    // lists none.
    QString sql =
        selectOf(layouts::modDocFisc(), QStringLiteral("M")) +
        QStringLiteral(" FROM TIPOOPERAC O CROSS JOIN MODDOCFISC M "
                       "LEFT JOIN TPOPERMODDOC P ON P.IDENTRSAIDOP = O.IDENTRSAIDOP AND "
                       "P.CDTIPOOPER = O.CDTIPOOPER AND P.CDMODDOCFISC = M.CDMODDOCFISC "
                       "WHERE O.IDENTRSAIDOP = 'E' AND O.CDTIPOOPER = ? AND "
                       "(P.CDMODDOCFISC IS NOT NULL OR NOT EXISTS (SELECT 1 FROM TPOPERMODDOC Q "
                       "WHERE Q.IDENTRSAIDOP = O.IDENTRSAIDOP AND Q.CDTIPOOPER = O.CDTIPOOPER))");
    QVariantList binds{type};
    if (electronicOnly)
        sql += QStringLiteral(" AND M.IDMODDOCNFE = 'S'");
    if (code) {
        sql += QStringLiteral(" AND M.CDMODDOCFISC = ?");
        binds << *code;
    }
    // The model listed with IDMODDOCPADR 'S' sorts first. When the type lists no models, P is null
    // on every row and the order is by code alone.
    sql += QStringLiteral(
        " ORDER BY CASE WHEN P.IDMODDOCPADR = 'S' THEN 0 ELSE 1 END, M.CDMODDOCFISC");
    return queryPacket(db, sql, binds, layouts::modDocFisc());
}

QString operationType(const CallContext& c, int i) {
    return boundedText(c, i, 2, QStringLiteral("Tipo de operação"));
}

rpc::Value modelByCode(CallContext& c, bool electronicOnly) {
    const QString code = boundedText(c, 0, 2, QStringLiteral("Modelo de documento fiscal"));
    const QString all = markText(c, 1, {QString(), QStringLiteral("T")},
                                 QStringLiteral("Marca de todos os modelos"));
    const QString electronic = markText(c, 2, {QString(), QStringLiteral("S"), QStringLiteral("T")},
                                        QStringLiteral("Marca de modelo eletrônico"));
    const QString type = operationType(c, 3);
    // With the all-models mark "T", the code is ignored even when it is filled, and every accepted
    // model is answered.
    const std::optional<QString> byCode =
        all == QLatin1String("T") ? std::nullopt : std::optional<QString>(code);
    return rpc::Value(
        acceptedModels(c.db, type, byCode, electronicOnly || electronic == QLatin1String("S")));
}

} // namespace

rpc::Value modelsOfType(CallContext& c) {
    const QString electronic = markText(c, 0, {QString(), QStringLiteral("S")},
                                        QStringLiteral("Marca de modelo eletrônico"));
    const QString type = operationType(c, 1);
    const QString all = markText(c, 2, {QString(), QStringLiteral("T")},
                                 QStringLiteral("Marca de todos os modelos"));
    // The all-models mark overrides the electronic one: "S" together with "T" lists every model,
    // electronic or not.
    const bool electronicOnly = electronic == QLatin1String("S") && all != QLatin1String("T");
    return rpc::Value(acceptedModels(c.db, type, std::nullopt, electronicOnly));
}

rpc::Value modelOfType(CallContext& c) {
    return modelByCode(c, false);
}

rpc::Value electronicModelOfType(CallContext& c) {
    return modelByCode(c, true);
}

} // namespace nfe::appserver::nf
