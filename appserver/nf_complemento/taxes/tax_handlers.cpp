/*
 * Serves the entry screen's tax calls. GetImpoItem checks the screen's item and header arguments,
 * then reads the purchase, the product, the stored charge share and the incidence rules through
 * the registry functions. It runs the engine's computeItem on them and turns the resulting tax
 * lines into two packets: the item's rows, and the invoice totals with the item's taxes merged in.
 * The other handlers read the branch's and the registration's fiscal groups, the IPI legal
 * frameworks and the next product code. A malformed argument or a registry or engine refusal ends
 * the call through refuse with a Portuguese message, and taxHandlers binds each handler to its RPC
 * method name.
 */
#include "appserver/nf_complemento/taxes/tax_handlers.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "appserver/nf_complemento/taxes/engine.h"
#include "appserver/nf_complemento/taxes/registry.h"

#include <cmath>

namespace nfe::appserver::nf {

namespace {

using namespace taxes;

// The arguments of GetImpoItem the computation uses, by position.
enum ItemArg {
    kBranch = 0,
    kCompany = 1,
    kRegistration = 2,
    kOperationType = 3,
    kFiscalGroup = 4,
    kProduct = 6,
    kBrand = 7,
    kTotal = 9,
    kSupplier = 10,
    kTotals = 11,
    kQuantity = 15,
    kLaunch = 16,
    kUnitPrice = 21,
    kSequence = 24,
    kIssuingBranch = 26,
    kClient = 27,
    kDiscount = 29,
    kItemBranch = 30,
    kGoodsOrigin = 32,
};

// Trims the argument and refuses it when it is still longer than the column width maxLength. The
// message quotes at most the first 40 characters of the value, so a very long argument keeps the
// refusal short. An empty value passes as an empty string.
QString shortText(const CallContext& c, int i, int maxLength, const QString& what) {
    const QString t = c.text(i).trimmed();
    if (t.size() > maxLength)
        refuse(QStringLiteral("%1 inválido: \"%2\" tem mais de %3 caracteres.")
                   .arg(what, t.left(40))
                   .arg(maxLength));
    return t;
}

// A float or integer argument is taken as a double, a null one counts as 0, and any other type is
// refused. NaN, infinities and magnitudes above 1e13 are then refused, which bounds the value
// before it is rounded to cents.
double number(const CallContext& c, int i, const QString& what) {
    const rpc::Value& v = c.arg(i);
    double d = 0;
    if (v.type() == rpc::ValueType::Float)
        d = v.toDouble();
    else if (v.type() == rpc::ValueType::Integer)
        d = double(v.toInteger());
    else if (!v.isNull())
        refuse(QStringLiteral("%1 deve ser um número.").arg(what));
    if (!std::isfinite(d) || std::fabs(d) > 1e13)
        refuse(QStringLiteral("%1 fora dos limites.").arg(what));
    return d;
}

// A line without a fiscal code is shown with code "1".
QString fiscalCodeText(const TaxLine& l) {
    return l.fiscalCode.isNull() ? QStringLiteral("1") : QString(l.fiscalCode);
}

// Builds one row of the item taxes packet, with the values placed by position in the order of the
// impoItemAF layout's fields. Rates go through percentOf and money through reaisOf; the "N" and
// 0.0 columns are constant for every line.
data::PacketRow itemRow(const TaxLine& l, const QString& product, const QString& brand) {
    // ICMS ST counts as ICMS too, so both send only the last two characters of the CST in the
    // second CST column, while other taxes send the whole CST. The last two columns are filled
    // only for a PIS/COFINS line whose fiscal code is '1'.
    const bool st = l.kind == TaxKind::IcmsSt;
    const bool icms = l.kind == TaxKind::Icms || st;
    const bool credit = l.kind == TaxKind::PisCofins && l.fiscalCode == QLatin1Char('1');
    data::PacketRow row;
    row.values = {product,
                  brand,
                  l.code,
                  l.acronym,
                  l.treatment,
                  QStringLiteral("N"),
                  percentOf(l.rate),
                  reaisOf(l.value),
                  reaisOf(l.accountingValue),
                  reaisOf(l.base),
                  0.0,
                  percentOf(l.baseReduction),
                  QString::fromLatin1(st ? "S" : "N"),
                  fiscalCodeText(l),
                  l.cst,
                  l.cfop,
                  QString(),
                  icms ? l.cst.right(2) : l.cst,
                  l.baseMode,
                  l.stBaseMode,
                  credit ? QStringLiteral("101") : QString(),
                  credit ? QStringLiteral("01") : QString()};
    return row;
}

// The totals as the screen holds them, with the item's taxes added: a tax already there keeps
// its row and grows by the item's value, a new one is appended.
data::DataPacket totalsWith(const rpc::Value& sent, const std::vector<TaxLine>& lines,
                            const QString& branch, const QString& launch) {
    // The output always has the impoNFAF layout, whatever fields the client sent, and rowOfTax
    // maps a tax code to its row in out.
    const layouts::Layout& layout = layouts::impoNFAF();
    data::DataPacket out{layout, {}};
    QHash<QString, int> rowOfTax;
    if (sent.type() == rpc::ValueType::Packet) {
        const data::DataPacket& in = sent.toPacket();
        QList<int> from;
        // For each layout field, from holds the index of the sent column with the same name, or -1
        // when there is none; if a name appears twice, the later column wins. Example: a sent
        // packet whose third column carries the layout's fifth field name gives from[4] = 2.
        for (const data::FieldDesc& f : layout) {
            int at = -1;
            for (int i = 0; i < in.fields.size(); ++i)
                if (in.fields[i].name == f.name)
                    at = i;
            from << at;
        }
        // Column 4 holds the tax code the merge keys on. A non-empty packet without it is refused,
        // because its rows could not be matched; an empty one is accepted.
        const int code = from[4];
        if (code < 0 && !in.rows.isEmpty())
            refuse(QStringLiteral("Os totais de impostos enviados não têm o campo CDIMPOSTOT."));
        // Deleted rows are dropped. Each kept row is copied column by column into the layout, and
        // a column the client did not send becomes null. If a tax code appears twice, it maps to
        // its later row.
        for (const data::PacketRow& r : in.rows) {
            if (r.state == data::RowState::Deleted)
                continue;
            data::PacketRow row;
            for (int i = 0; i < layout.size(); ++i)
                row.values << (from[i] >= 0 && from[i] < r.values.size() ? r.values[from[i]]
                                                                         : QVariant());
            rowOfTax.insert(row.values[4].toString(), int(out.rows.size()));
            out.rows << row;
        }
    } else if (!sent.isNull()) {
        // Anything other than a packet or null is refused; null means the screen has no totals
        // yet.
        refuse(QStringLiteral("Os totais de impostos devem ser enviados como pacote de dados."));
    }
    // A tax code not yet present gets a new row with zero value and base, the branch and launch,
    // and "P" in its last column. Then the value (column 1) and the base (column 8) grow by the
    // line's cents. The stored amount is rounded to cents before the addition: 12.34 sent plus a
    // line of 500 cents gives 17.34. Several lines of one code add into the same row.
    for (const TaxLine& l : lines) {
        auto at = rowOfTax.find(l.code);
        if (at == rowOfTax.end()) {
            data::PacketRow row;
            row.values = {l.acronym, 0.0,       branch,      launch, l.code,
                          QString(), QString(), l.treatment, 0.0,    QStringLiteral("P")};
            at = rowOfTax.insert(l.code, int(out.rows.size()));
            out.rows << row;
        }
        QList<QVariant>& v = out.rows[*at].values;
        v[1] = reaisOf(roundCents(v[1].toDouble()) + l.value);
        v[8] = reaisOf(roundCents(v[8].toDouble()) + l.base);
    }
    return out;
}

// Reads the branch's default fiscal group from PARAMDFE; a branch without a row gives an empty
// string.
QString branchDefaultGroup(QSqlDatabase& db, const QString& branch) {
    QSqlQuery q = runQuery(
        db, QStringLiteral("SELECT CDGRUPOFISC FROM PARAMDFE WHERE CDFILIAL = ?"), {branch});
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace

// Every argument is checked and the invoice is required before the registry is read. The branch
// argument is taken as sent, without trimming or a length check.
rpc::Value itemTaxes(CallContext& c) {
    PurchaseKey key;
    key.branch = c.text(kBranch);
    key.company = shortText(c, kCompany, 2, QStringLiteral("Empresa"));
    key.stateRegistration = shortText(c, kRegistration, 16, QStringLiteral("Inscrição estadual"));
    key.operationType = shortText(c, kOperationType, 2, QStringLiteral("Tipo de operação"));
    key.supplier = shortText(c, kSupplier, 21, QStringLiteral("Fornecedor"));
    key.client = shortText(c, kClient, 21, QStringLiteral("Cliente"));
    key.issuingBranch = shortText(c, kIssuingBranch, 4, QStringLiteral("Filial emitente"));
    const QString group = shortText(c, kFiscalGroup, 3, QStringLiteral("Grupo fiscal"));
    const QString product = shortText(c, kProduct, 10, QStringLiteral("Produto"));
    const QString brand = shortText(c, kBrand, 5, QStringLiteral("Marca"));
    const QString sequence = shortText(c, kSequence, 4, QStringLiteral("Sequência do item"));
    const QString launch = shortText(c, kLaunch, 10, QStringLiteral("Lançamento"));
    QString itemBranch = shortText(c, kItemBranch, 4, QStringLiteral("Filial do item"));
    // An item without a branch of its own belongs to the receiving branch. This branch, not
    // key.branch, locates the stored invoice, its charges and the new rows of the totals.
    if (itemBranch.isEmpty())
        itemBranch = key.branch;
    // The sequence names the item in refusals and picks it out of the stored items when the
    // charges are apportioned, so it cannot be empty.
    if (sequence.isEmpty())
        refuse(QStringLiteral("Sequência do item não informada."));
    requireInvoice(c, itemBranch, launch);

    ItemInput item;
    item.sequence = sequence;
    // Quantity and unit price stay as reals, while total and discount are rounded to cents. A null
    // argument counts as zero.
    item.quantity = number(c, kQuantity, QStringLiteral("Quantidade do item"));
    item.unitPrice = number(c, kUnitPrice, QStringLiteral("Preço unitário do item"));
    item.total = roundCents(number(c, kTotal, QStringLiteral("Valor total do item")));
    item.discount = roundCents(number(c, kDiscount, QStringLiteral("Desconto do item")));

    const Purchase purchase = readPurchase(c.db, key);
    const ProductFacts facts = readProduct(c.db, product, key.branch);
    // A sent origin is used only if it is a single character from '0' to '8'. Anything else,
    // including an empty value, falls back to the product's registered origin.
    const QString sentOrigin = c.text(kGoodsOrigin).trimmed();
    item.goodsOrigin = sentOrigin.size() == 1 && sentOrigin.at(0) >= QLatin1Char('0') &&
                               sentOrigin.at(0) <= QLatin1Char('8')
                           ? sentOrigin.at(0)
                           : facts.goodsOrigin;
    // Only a stored launch has freight, insurance, other expenses and discount to apportion. The
    // item's share of the stored discount is added to its own discount.
    if (!isNewLaunch(launch)) {
        const ChargeShare share = readChargeShare(c.db, itemBranch, launch, sequence, item.total);
        item.freight = share.freight;
        item.insurance = share.insurance;
        item.otherExpenses = share.otherExpenses;
        item.discount += share.discount;
    }
    const std::vector<TaxRule> rules =
        readRules(c.db, key, purchase, group, product, facts, sequence);

    std::vector<TaxLine> lines;
    // An engine refusal becomes a call refusal carrying the engine's own message; other exceptions
    // are not caught here.
    try {
        lines = computeItem(purchase, item, rules);
    } catch (const TaxError& e) {
        refuse(e.message());
    }
    data::DataPacket taxes{layouts::impoItemAF(), {}};
    for (const TaxLine& l : lines)
        taxes.rows << itemRow(l, product, brand);
    // The trimmed group is written back into the by-reference argument.
    c.setRef(kFiscalGroup, rpc::Value(group));
    // The answer is an array of three elements: the item taxes packet, the totals packet merged
    // from argument kTotals (new rows get itemBranch and launch), and "S".
    return rpc::Value(
        QList<rpc::Value>{rpc::Value(std::move(taxes)),
                          rpc::Value(totalsWith(c.arg(kTotals), lines, itemBranch, launch)),
                          rpc::Value(QStringLiteral("S"))});
}

// The query is built once per process from the layout's columns. The branch's default group goes
// into argument 1 even when the branch has no rows.
rpc::Value branchGroups(CallContext& c) {
    const QString branch = c.text(0);
    static const QString sql =
        selectOf(layouts::grupoImpFili(), QStringLiteral("T")) +
        QStringLiteral(" FROM GRUPOIMPFILI T WHERE T.CDFILIAL = ? ORDER BY T.CDIMPOSTO");
    data::DataPacket rows = queryPacket(c.db, sql, {branch}, layouts::grupoImpFili());
    c.setRef(1, rpc::Value(branchDefaultGroup(c.db, branch)));
    return rpc::Value(std::move(rows));
}

rpc::Value registrationGroups(CallContext& c) {
    const QString branch = c.text(0);
    const QString company = shortText(c, 1, 2, QStringLiteral("Empresa"));
    const QString registration = shortText(c, 2, 16, QStringLiteral("Inscrição estadual"));
    const QString type = shortText(c, 3, 2, QStringLiteral("Tipo de operação"));
    static const QString sql = QStringLiteral(
        "SELECT DISTINCT G.CDGRUPOFISC, G.DSGRUPOFISC FROM INCIDENCIA I JOIN GRUPOFISC G ON "
        "G.CDGRUPOFISC = I.CDGRUPOFISC WHERE I.IDENTRSAIDIN = 'E' AND I.CDEMPRESA = ? AND "
        "I.CDINSCESTA = ? AND I.CDTIPOOPER = ? ORDER BY G.CDGRUPOFISC");
    data::DataPacket rows =
        queryPacket(c.db, sql, {company, registration, type}, layouts::grpImpInscEsta());
    // A group is chosen only when the screen sent none. It is the branch's default if one of the
    // returned groups has that code, otherwise the first returned group, or empty when no group
    // has entry incidences.
    if (c.text(4).trimmed().isEmpty()) {
        const QString fallback = branchDefaultGroup(c.db, branch);
        QString chosen = rows.rows.isEmpty() ? QString() : rows.rows.first().values[0].toString();
        for (const data::PacketRow& r : rows.rows)
            if (r.values[0].toString() == fallback)
                chosen = fallback;
        c.setRef(4, rpc::Value(chosen));
    }
    return rpc::Value(std::move(rows));
}

// Lists every framework in code order and uses no argument.
rpc::Value ipiFrameworks(CallContext& c) {
    static const QString sql = selectOf(layouts::enqLegalIPI(), QStringLiteral("T")) +
                               QStringLiteral(" FROM ENQLEGALIPI T ORDER BY T.CDENQLEGALIPI");
    return rpc::Value(queryPacket(c.db, sql, {}, layouts::enqLegalIPI()));
}

// The register's numeric codes share a width; the next code keeps it. The code handed out is
// remembered, so a second clerk asking before the first one's product is stored gets another.
rpc::Value nextProductCode(CallContext& c) {
    // Taking the row first makes a concurrent caller wait for this one's code.
    runQuery(c.db, QStringLiteral("UPDATE PROXCODPROD SET NRULTCODPROD = NRULTCODPROD "
                                  "WHERE CDCHAVE = 'P'"));
    // The remembered last code, or 0 when PROXCODPROD has no row for this key.
    QSqlQuery given =
        runQuery(c.db, QStringLiteral("SELECT NRULTCODPROD FROM PROXCODPROD WHERE CDCHAVE = 'P'"));
    qint64 last = given.next() ? given.value(0).toLongLong() : 0;
    given.finish();
    // Scans the codes longest first and, within a length, in descending order. It stops at the
    // first code that parses as a non-negative integer and skips any that do not. The larger of
    // that number and the remembered one is taken, and the code's length becomes the padding width
    // when it is wider than 6.
    QSqlQuery q = runQuery(c.db, QStringLiteral("SELECT CDPRODUTO FROM PRODUTO ORDER BY "
                                                "LENGTH(CDPRODUTO) DESC, CDPRODUTO DESC"));
    int width = 6;
    while (q.next()) {
        bool ok = false;
        const QString code = q.value(0).toString();
        const qint64 n = code.toLongLong(&ok);
        if (ok && n >= 0) {
            last = std::max(last, n);
            width = std::max(width, int(code.size()));
            break;
        }
    }
    q.finish();
    // Example: a remembered 41 and the code "000123" give last 123 and width 6, so the next code
    // is "000124". A result longer than 10 characters, the limit of the product argument, is
    // refused.
    const QString next = QString::number(last + 1).rightJustified(width, QLatin1Char('0'));
    if (next.size() > 10)
        refuse(QStringLiteral("Não há mais códigos de produto livres."));
    // The stored value is the code handed out, so the next call starts after it even if this
    // product is never saved.
    runQuery(c.db, QStringLiteral("UPDATE PROXCODPROD SET NRULTCODPROD = ? WHERE CDCHAVE = 'P'"),
             {last + 1});
    // Element 0 echoes the branch argument and element 1 is the code.
    return rpc::Value(QList<rpc::Value>{rpc::Value(c.text(0)), rpc::Value(next)});
}

// Maps each RPC method name the screen calls to its handler.
Handlers taxHandlers() {
    return {
        {"GetImpoItem", itemTaxes},
        {"GetGrpImpFili", branchGroups},
        {"GetGrpImpInscEsta", registrationGroups},
        {"GetEnquadramentoLegal", ipiFrameworks},
        {"GetProxCodProd", nextProductCode},
    };
}

} // namespace nfe::appserver::nf
