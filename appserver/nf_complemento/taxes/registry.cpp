/*
 * Reads from the database what the tax engine needs for one item and turns it into the engine's
 * structs. That covers the purchase's states, supplier regime and use, and the product's status,
 * NCM and goods origin. It also covers the rules resolved per tax and the item's share of the
 * charges stored on its invoice. Missing or inactive records end in refuse with a Portuguese
 * message. readRules takes the Purchase that readPurchase built, since state-pair rates are looked
 * up by its origin and destination states. Stored percents become millionths through
 * rateOfPercent.
 */
#include "appserver/nf_complemento/taxes/registry.h"

#include "appserver/common/refusal.h"
#include "platform/db/statements.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace nfe::appserver::taxes {

namespace {

using db::runQuery;

// Compared with a counterpart's CDPAIS: any other non-null country makes the origin "EX".
const QString kBrazil = QStringLiteral("1058");

// The state a counterpart is in; "EX" for one abroad.
QString stateOf(QSqlQuery& q) {
    // Reads column 0 of the current row as the state and column 1 as the country. A null country
    // counts as home, so the stored state is used.
    if (q.value(1).toString() != kBrazil && !q.value(1).isNull())
        return QStringLiteral("EX");
    return q.value(0).toString();
}

// Maps the tax's IDCALCIMPO mark to how it is computed; any other mark gives nullopt, which
// readRules refuses.
std::optional<TaxKind> kindOf(const QString& mark) {
    if (mark == QLatin1String("I"))
        return TaxKind::Icms;
    if (mark == QLatin1String("S"))
        return TaxKind::IcmsSt;
    if (mark == QLatin1String("P"))
        return TaxKind::Ipi;
    if (mark == QLatin1String("C"))
        return TaxKind::PisCofins;
    if (mark == QLatin1String("V"))
        return TaxKind::Plain;
    return std::nullopt;
}

// Keeps a null, meaning not registered, apart from a registered zero, so only registered values
// override.
std::optional<Rate> optionalRate(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return rateOfPercent(v.toDouble());
}

} // namespace

Purchase readPurchase(QSqlDatabase& db, const PurchaseKey& key) {
    Purchase p;
    // The branch must belong to the company and carry the state registration, either on the branch
    // itself or through EMPRCNTRFIL; the same registration fills both placeholders.
    QSqlQuery branch =
        runQuery(db,
                 QStringLiteral("SELECT F.SGESTADO FROM FILIAL F WHERE F.CDFILIAL = ? AND "
                                "F.CDEMPRESA = ? AND (F.CDINSCESTA = ? OR EXISTS (SELECT 1 FROM "
                                "EMPRCNTRFIL E WHERE E.CDFILIAL = F.CDFILIAL AND E.CDEMPRESA = "
                                "F.CDEMPRESA AND E.CDINSCESTA = ?))"),
                 {key.branch, key.company, key.stateRegistration, key.stateRegistration});
    if (!branch.next())
        refuse(QStringLiteral("A filial %1 não recebe notas da empresa %2 com a inscrição estadual "
                              "%3.")
                   .arg(key.branch, key.company, key.stateRegistration));
    p.destinationState = branch.value(0).toString();

    // Only entry operation types (IDENTRSAIDOP 'E') are found; IDUSOCONSUMO 'S' marks use or
    // consumption.
    QSqlQuery type = runQuery(db,
                              QStringLiteral("SELECT IDUSOCONSUMO FROM TIPOOPERAC WHERE "
                                             "IDENTRSAIDOP = 'E' AND CDTIPOOPER = ?"),
                              {key.operationType});
    if (!type.next())
        refuse(QStringLiteral("Tipo de operação de entrada %1 não cadastrado.")
                   .arg(key.operationType));
    p.useOrConsumption = type.value(0).toString() == QLatin1String("S");

    // The counterpart is the supplier if given, else the client, else the issuing branch; with
    // none, the calculation is refused.
    if (!key.supplier.isEmpty()) {
        QSqlQuery q = runQuery(
            db,
            QStringLiteral("SELECT F.SGESTADO, F.CDPAIS, P.IDSIMPLESNACIONAL FROM FORNECEDOR F "
                           "LEFT JOIN PARAMFORNE P ON P.CDFORNECED = F.CDFORNECED "
                           "WHERE F.CDFORNECED = ?"),
            {key.supplier});
        if (!q.next())
            refuse(QStringLiteral("Fornecedor %1 não cadastrado.").arg(key.supplier));
        p.originState = stateOf(q);
        // PARAMFORNE is left-joined, so a supplier without a row there reads null and is not
        // simplified.
        p.simplifiedSupplier = q.value(2).toString() == QLatin1String("S");
    } else if (!key.client.isEmpty()) {
        // A client's state is its address's: the principal one, else the first registered.
        QSqlQuery q = runQuery(
            db,
            QStringLiteral("SELECT E.SGESTADO, E.CDPAIS FROM CLIENTE C LEFT JOIN ENDECLIENTE E ON "
                           "E.CDCLIENTE = C.CDCLIENTE WHERE C.CDCLIENTE = ? ORDER BY CASE WHEN "
                           "E.IDTPENDECLIE = 'P' THEN 0 ELSE 1 END, E.NRSEQENDE"),
            {key.client});
        // A client with no address still returns one row, with a null state that becomes empty and
        // is refused below.
        if (!q.next())
            refuse(QStringLiteral("Cliente %1 não cadastrado.").arg(key.client));
        p.originState = stateOf(q);
    } else if (!key.issuingBranch.isEmpty()) {
        QSqlQuery q =
            runQuery(db, QStringLiteral("SELECT SGESTADO, CDPAIS FROM FILIAL WHERE CDFILIAL = ?"),
                     {key.issuingBranch});
        if (!q.next())
            refuse(QStringLiteral("Filial emitente %1 não cadastrada.").arg(key.issuingBranch));
        p.originState = stateOf(q);
    } else {
        refuse(QStringLiteral("Informe o fornecedor, o cliente ou a filial emitente da nota antes "
                              "de calcular os impostos do item."));
    }
    // Without a state, computeItem could not tell an interstate purchase from an internal one.
    if (p.originState.isEmpty())
        refuse(QStringLiteral("O emitente da nota não tem estado cadastrado; sem ele não se sabe "
                              "se a compra é interestadual."));
    return p;
}

ProductFacts readProduct(QSqlDatabase& db, const QString& product, const QString& branch) {
    // PRODFILI is left-joined for the branch: a product with no row there is accepted, and only an
    // 'I' there refuses it.
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT P.IDPRODATIVPR, P.CDNCM, P.IDORIGMERC, F.IDPRODATIV FROM PRODUTO P "
                       "LEFT JOIN PRODFILI F ON F.CDPRODUTO = P.CDPRODUTO AND F.CDFILIAL = ? "
                       "WHERE P.CDPRODUTO = ?"),
        {branch, product});
    if (!q.next())
        refuse(QStringLiteral("Produto %1 não cadastrado.").arg(product));
    if (q.value(0).toString() != QLatin1String("S"))
        refuse(QStringLiteral("Produto %1 inativo.").arg(product));
    if (q.value(3).toString() == QLatin1String("I"))
        refuse(QStringLiteral("Produto %1 inativo na filial %2.").arg(product, branch));
    ProductFacts f;
    // Trimmed, because readRules cuts prefixes from it by length.
    f.ncm = q.value(1).toString().trimmed();
    const QString origin = q.value(2).toString();
    // The goods origin is kept only when stored as exactly one character; otherwise ProductFacts'
    // own value stands.
    if (origin.size() == 1)
        f.goodsOrigin = origin.at(0);
    return f;
}

std::vector<TaxRule> readRules(QSqlDatabase& db, const PurchaseKey& key, const Purchase& purchase,
                               const QString& fiscalGroup, const QString& product,
                               const ProductFacts& facts, const QString& sequence) {
    // Selects entry incidences for the company, registration and operation type, on product taxes,
    // that name this fiscal group and product or leave them null. The ORDER BY groups each tax's
    // rows with the most specific first: named product before null product, then named group
    // before null group, then NRINCIDENCIA.
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT I.CDIMPOSTO, T.SGIMPOSTO, T.IDTRATIMPO, T.IDCALCIMPO, I.VRALIQUOTA, "
                       "I.VRPERREDBC, I.VRMVA, I.CDSITUTRIB, I.CDFISCOPER FROM INCIDENCIA I "
                       "JOIN IMPOSTO T ON T.CDIMPOSTO = I.CDIMPOSTO "
                       "WHERE I.IDENTRSAIDIN = 'E' AND I.CDEMPRESA = ? AND I.CDINSCESTA = ? AND "
                       "I.CDTIPOOPER = ? AND T.IDPRODNOTA = 'P' AND "
                       "(I.CDGRUPOFISC IS NULL OR I.CDGRUPOFISC = ?) AND "
                       "(I.CDPRODUTO IS NULL OR I.CDPRODUTO = ?) "
                       "ORDER BY I.CDIMPOSTO, CASE WHEN I.CDPRODUTO IS NULL THEN 1 ELSE 0 END, "
                       "CASE WHEN I.CDGRUPOFISC IS NULL THEN 1 ELSE 0 END, I.NRINCIDENCIA"),
        {key.company, key.stateRegistration, key.operationType, fiscalGroup, product});
    std::vector<TaxRule> rules;
    while (q.next()) {
        const QString code = q.value(0).toString();
        // Keeps the first row of each tax. Given rows for (product, no group), (no product, group)
        // and (neither), the product row wins.
        if (!rules.empty() && rules.back().code == code)
            continue; // a less specific incidence of a tax already taken
        TaxRule r;
        r.code = code;
        r.acronym = q.value(1).toString();
        r.treatment = q.value(2).toString();
        const std::optional<TaxKind> kind = kindOf(q.value(3).toString());
        if (!kind)
            refuse(QStringLiteral("%1 do item %2: o cadastro do imposto não diz como calculá-lo.")
                       .arg(r.acronym, sequence));
        r.kind = *kind;
        // 18.0 becomes 180000; a null rate or reduction reads as zero.
        r.rate = rateOfPercent(q.value(4).toDouble());
        r.baseReduction = rateOfPercent(q.value(5).toDouble());
        r.mva = optionalRate(q.value(6));
        r.cst = q.value(7).toString().trimmed();
        r.cfop = q.value(8).toString().trimmed();
        rules.push_back(r);
    }
    // With no incidences, the NCM and state-pair queries are skipped.
    if (rules.empty())
        return rules;

    // The product's classification: the longest registered prefix of its NCM wins.
    if (!facts.ncm.isEmpty()) {
        QVariantList prefixes;
        // An NCM of "84713012" gives "84713012", "847130", "8471" and "84". A shorter NCM repeats
        // itself where left() runs out.
        for (int n : {8, 6, 4, 2})
            prefixes << facts.ncm.left(n);
        QSqlQuery byNcm = runQuery(
            db,
            QStringLiteral("SELECT CDIMPOSTO, VRALIQUOTA, VRMVA FROM ALIQIMPNCM WHERE CDNCM IN "
                           "(?, ?, ?, ?) ORDER BY CDIMPOSTO, LENGTH(CDNCM) DESC"),
            prefixes);
        QSet<QString> seen;
        while (byNcm.next()) {
            const QString code = byNcm.value(0).toString();
            // Rows come longest prefix first for each tax, so only the first row of each code is
            // used. Its rate and MVA replace the incidence's only where they are not null.
            if (seen.contains(code))
                continue;
            seen.insert(code);
            for (TaxRule& r : rules)
                if (r.code == code) {
                    if (const auto rate = optionalRate(byNcm.value(1)))
                        r.rate = *rate;
                    if (const auto mva = optionalRate(byNcm.value(2)))
                        r.mva = mva;
                }
        }
    }

    QSqlQuery byStates = runQuery(db,
                                  QStringLiteral("SELECT CDIMPOSTO, VRALIQUOTA FROM ALIQIMPUF "
                                                 "WHERE SGESTADOORIG = ? AND SGESTADODEST = ?"),
                                  {purchase.originState, purchase.destinationState});
    // Each row sets pairRate on the rule of the same tax; computeItem decides where that rate
    // applies.
    while (byStates.next())
        for (TaxRule& r : rules)
            if (r.code == byStates.value(0).toString())
                r.pairRate = rateOfPercent(byStates.value(1).toDouble());
    return rules;
}

ChargeShare readChargeShare(QSqlDatabase& db, const QString& branch, const QString& launch,
                            const QString& sequence, Cents itemTotal) {
    ChargeShare share;
    // Stored charges are summed by their ENCARGO kind mark; the marks read below are F freight, S
    // insurance, O other expenses and D discount.
    QHash<QString, Cents> charges;
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT E.IDENCARGO, SUM(T.VRITEMENCA) FROM ITEMENCARGO T JOIN ENCARGO E "
                       "ON E.CDENCARGO = T.CDENCARGO WHERE T.CDFILIAL = ? AND T.NRLANCTONF = ? "
                       "GROUP BY E.IDENCARGO"),
        {branch, launch});
    while (q.next())
        charges[q.value(0).toString()] = roundCents(q.value(1).toDouble());
    // With no stored charges, the share is returned as constructed.
    if (charges.isEmpty())
        return share;

    std::vector<Cents> weights;
    size_t mine = 0;
    bool found = false;
    QSqlQuery items = runQuery(db,
                               QStringLiteral("SELECT NRSEQITPROD, VRTOTAITEM FROM ITEMPRODUTO "
                                              "WHERE CDFILIAL = ? AND NRLANCTONF = ? "
                                              "ORDER BY NRSEQITPROD"),
                               {branch, launch});
    // The weights are the stored items' totals in sequence order, except that the item being
    // computed uses the caller's itemTotal, which may differ from the stored one.
    while (items.next()) {
        if (items.value(0).toString() == sequence) {
            found = true;
            mine = weights.size();
            weights.push_back(itemTotal);
        } else {
            weights.push_back(roundCents(items.value(1).toDouble()));
        }
    }
    // An item not stored yet is appended last, so it takes the remainder of each apportionment.
    // Example: stored items of 10000 and 20000 cents and a new one of 30000 share 3000 cents of
    // freight as 500, 1000 and 1500.
    if (!found) {
        mine = weights.size();
        weights.push_back(itemTotal);
    }
    const auto of = [&](const char* mark) {
        const Cents amount = charges.value(QLatin1String(mark));
        // Only a positive sum is apportioned; a zero or negative sum gives this item nothing.
        return amount > 0 ? apportion(weights, amount)[mine] : Cents(0);
    };
    share.freight = of("F");
    share.insurance = of("S");
    share.otherExpenses = of("O");
    share.discount = of("D");
    return share;
}

} // namespace nfe::appserver::taxes
