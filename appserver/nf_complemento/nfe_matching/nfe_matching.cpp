/*
 * Proposes, checks and remembers product matches for NF-e items over RPC. relatedItems reads the
 * client's item and AF packets through PacketReader and resolves each item against the stored NF-e
 * with heldItem. It then tries three sources in turn: the AF line the NF-e names, the supplier
 * code remembered in PRODFORNE, and a GTIN held by a single product. Each candidate must pass the
 * branch Settings through fits and acceptable. rememberSupplierCodes checks every confirmed row
 * and only then upserts PRODFORNE, which rememberedCode reads on later calls; matchingHandlers
 * binds the RPC names to these handlers.
 */
#include "appserver/nf_complemento/nfe_matching/nfe_matching.h"

#include "appserver/common/nf_access.h"
#include "appserver/common/query_packet.h"
#include "platform/db/dialect.h"

#include <QDateTime>
#include <cmath>

namespace nfe::appserver::nf::matching {

namespace {

// Reads a client's packet by field name: a field it lacks reads as null, so an older client's
// packet still matches on what it carries.
class PacketReader {
public:
    // Indexes field positions under upper-cased names, so lookups must pass upper-case names; a
    // duplicate name keeps the last position.
    explicit PacketReader(const data::DataPacket& p) : packet_(p) {
        for (qsizetype i = 0; i < p.fields.size(); ++i)
            at_.insert(p.fields[i].name.toUpper(), i);
    }
    // An unknown field, or a row with fewer values than the index, yields an invalid QVariant
    // rather than a wrong column.
    QVariant value(const data::PacketRow& r, const QString& field) const {
        const auto i = at_.find(field);
        return i == at_.end() ? QVariant() : r.values.value(*i);
    }
    QString text(const data::PacketRow& r, const QString& field) const {
        return value(r, field).toString().trimmed();
    }
    const data::DataPacket& packet() const { return packet_; }

private:
    const data::DataPacket& packet_;
    QHash<QString, qsizetype> at_;
};

// Accepts only a packet, or null when optional; null gives an empty packet, so an absent AF list
// means no AF lines at all.
data::DataPacket packetArg(const CallContext& c, int i, bool optional, const QString& what) {
    const rpc::Value& v = c.arg(i);
    if (v.type() == rpc::ValueType::Packet)
        return v.toPacket();
    if (optional && v.type() == rpc::ValueType::Null)
        return {};
    refuse(QStringLiteral("%1 deveriam vir num pacote de dados e vieram como %2.")
               .arg(what, rpc::typeName(v.type())));
}

// Leading zeros are the supplier's way of writing the AF number, not part of it.
QString withoutLeadingZeros(QString number) {
    // Strips one zero at a time while more than one character is left: "000123" becomes "123" and
    // "000" becomes "0", never an empty string.
    number = number.trimmed();
    while (number.size() > 1 && number.startsWith(QLatin1Char('0')))
        number.remove(0, 1);
    return number;
}

struct AfLine {
    QString product, brand, af, destination, launching;
    QDateTime date;
};

struct Product {
    QString code, tree, name;
};

// What the branch and the installation set for the matching.
struct Settings {
    bool onlyAfProducts = false; // IDPERIMPSPRAF "S"
    bool olBranch = false;       // IDFUNCAOFILI "O"
    std::optional<double> tolerance;
};

// Each setting falls back when its row is missing: no PARAMINTEGRA or FILIAL row reads as false,
// and no PARAMDFE row or a null value leaves the tolerance unset, so no price is flagged.
Settings settingsOf(QSqlDatabase& db, const QString& branch) {
    Settings s;
    QSqlQuery p = runQuery(db, QStringLiteral("SELECT IDPERIMPSPRAF FROM PARAMINTEGRA"));
    s.onlyAfProducts = p.next() && p.value(0).toString().trimmed() == u"S";
    QSqlQuery f = runQuery(db, QStringLiteral("SELECT IDFUNCAOFILI FROM FILIAL WHERE CDFILIAL = ?"),
                           {branch});
    s.olBranch = f.next() && f.value(0).toString().trimmed() == u"O";
    QSqlQuery t = runQuery(
        db, QStringLiteral("SELECT VRPERTOLPRECO FROM PARAMDFE WHERE CDFILIAL = ?"), {branch});
    if (t.next() && !t.value(0).isNull())
        s.tolerance = t.value(0).toDouble();
    return s;
}

// An active product of the last level of the tree (no product below it) that the branch may
// receive; nullopt otherwise.
std::optional<Product> acceptable(QSqlDatabase& db, const QString& code, const Settings& s) {
    // An empty code is never looked up; this is also what rejects the empty string productOfGtin
    // returns for an ambiguous or unknown GTIN.
    if (code.isEmpty())
        return std::nullopt;
    // A null IDPRODATIVPR counts as active; the NOT EXISTS keeps only leaf products, and an "O"
    // branch also requires a PRODUTOOL row.
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT P.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO FROM PRODUTO P WHERE "
                       "P.CDPRODUTO = ? AND COALESCE(P.IDPRODATIVPR, 'S') = 'S' AND NOT EXISTS "
                       "(SELECT 1 FROM PRODUTO C WHERE C.CDPRODPAI = P.CDPRODUTO)") +
            (s.olBranch ? QStringLiteral(" AND EXISTS (SELECT 1 FROM PRODUTOOL O WHERE "
                                         "O.CDPRODUTO = P.CDPRODUTO)")
                        : QString()),
        {code});
    if (!q.next())
        return std::nullopt;
    return Product{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                   q.value(2).toString().trimmed()};
}

// The held item the client's row stands for: what the supplier's document says of it.
struct HeldItem {
    bool found = false;
    QString supplier, code, ean, order, orderItem;
};

// found stays false when the key or sequence is blank or no stored item matches, and callers then
// fall back to the values the client sent.
HeldItem heldItem(CallContext& c, const QString& key, const QString& seq) {
    HeldItem h;
    if (key.isEmpty() || seq.isEmpty())
        return h;
    // The sequence is left-padded to four digits, so "7" looks up "0007"; longer values are not
    // cut.
    QSqlQuery q =
        runQuery(c.db,
                 QStringLiteral("SELECT N.CDFORNECED, I.CDPRODUTO, I.CDPRODEAN, I.NRPEDCOMPRA, "
                                "I.NRITEMPEDCOMP, N.CDFILIRECE FROM ITEMNFE I JOIN NOTANFE N ON "
                                "N.NRACESSONFE = I.NRACESSONFE WHERE I.NRACESSONFE = ? AND "
                                "I.NRSEQITPROD = ?"),
                 {key, seq.rightJustified(4, QLatin1Char('0'))});
    if (!q.next())
        return h;
    // The recipient branch of the stored NF-e goes to requireBranch before any of the item's data
    // is used.
    requireBranch(c, q.value(5).toString().trimmed());
    h.found = true;
    h.supplier = q.value(0).toString().trimmed();
    h.code = q.value(1).toString().trimmed();
    h.ean = q.value(2).toString().trimmed();
    h.order = q.value(3).toString().trimmed();
    h.orderItem = q.value(4).toString().trimmed();
    return h;
}

// The AF line of the supplier that the NF-e item names, among the AFs destined to the branch.
std::optional<AfLine> namedAfLine(QSqlDatabase& db, const QString& supplier, const QString& branch,
                                  const QString& order, const QString& orderItem) {
    // The item number must parse as an integer, since it is compared with NRITEMAF; an empty order
    // or supplier also gives no named line.
    bool numeric = false;
    const int line = orderItem.toInt(&numeric);
    if (order.isEmpty() || !numeric || supplier.isEmpty())
        return std::nullopt;
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT I.NRAUTOFORN, I.CDPRODUTO, I.CDMARCA, I.CDFILDEST, I.CDFILLANC FROM "
                       "ITEMAUTOFORNE I JOIN AUTOFORNE A ON A.CDFILDEST = I.CDFILDEST AND "
                       "A.CDFILLANC = I.CDFILLANC AND A.NRAUTOFORN = I.NRAUTOFORN WHERE "
                       "A.CDFORNECED = ? AND A.CDFILDEST = ? AND I.NRITEMAF = ? ORDER BY "
                       "I.CDFILLANC, I.NRAUTOFORN"),
        {supplier, branch, line});
    // The order number is compared without leading zeros on both sides, so an xPed of "00045"
    // matches AF "45"; the first match in launching-branch and AF order wins.
    const QString wanted = withoutLeadingZeros(order);
    while (q.next())
        if (withoutLeadingZeros(q.value(0).toString()) == wanted)
            return AfLine{q.value(1).toString().trimmed(), q.value(2).toString().trimmed(),
                          q.value(0).toString().trimmed(), q.value(3).toString().trimmed(),
                          q.value(4).toString().trimmed(), {}};
    return std::nullopt;
}

struct Remembered {
    QString product;
    double factor = 1;
};

std::optional<Remembered> rememberedCode(QSqlDatabase& db, const QString& supplier,
                                         const QString& code) {
    if (supplier.isEmpty() || code.isEmpty())
        return std::nullopt;
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT CDPRODUTO, VRFATOCONV FROM PRODFORNE WHERE "
                                          "CDFORNECED = ? AND CDPRODFORN = ?"),
                           {supplier, code});
    if (!q.next())
        return std::nullopt;
    // A null, zero, negative or non-finite factor is read as 1, so dividing by it later stays
    // meaningful.
    const double factor = q.value(1).toDouble();
    return Remembered{q.value(0).toString().trimmed(),
                      std::isfinite(factor) && factor > 0 ? factor : 1.0};
}

// The one active product carrying the GTIN; two products with one GTIN propose neither.
QString productOfGtin(QSqlDatabase& db, const QString& gtin) {
    // Reads at most two rows: a second active product with the same GTIN makes the result empty.
    QSqlQuery q = runQuery(db,
                           QStringLiteral("SELECT CDPRODUTO FROM PRODUTO WHERE CDPRODEAN = ? AND "
                                          "COALESCE(IDPRODATIVPR, 'S') = 'S' ORDER BY CDPRODUTO"),
                           {gtin});
    if (!q.next())
        return {};
    const QString found = q.value(0).toString().trimmed();
    return q.next() ? QString() : found;
}

// The unit price of the product's last purchase at the branch (closed invoices, latest entry).
std::optional<double> lastPurchasePrice(QSqlDatabase& db, const QString& branch,
                                        const QString& product) {
    // Only closed invoices with a positive unit price count, newest entry date first, then highest
    // entry and item numbers to break ties.
    QSqlQuery q = runQuery(
        db,
        QStringLiteral("SELECT I.VRUNITITEM FROM ITEMPRODUTO I JOIN NOTAFISCAL N ON N.CDFILIAL = "
                       "I.CDFILIAL AND N.NRLANCTONF = I.NRLANCTONF WHERE I.CDFILIAL = ? AND "
                       "I.CDPRODUTO = ? AND N.IDSTATUS = 'F' AND I.VRUNITITEM > 0 ORDER BY "
                       "N.DTENTRSAID DESC, N.NRLANCTONF DESC, I.NRSEQITPROD DESC"),
        {branch, product});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toDouble();
}

// The AF rows the screen received, as lines to relate to.
QList<AfLine> afLinesOf(const data::DataPacket& p) {
    // Rows the client marked deleted are skipped; an unparsable or missing DTPROGENTAF gives an
    // invalid date, which afRowFor ranks last.
    QList<AfLine> lines;
    const PacketReader r(p);
    for (const data::PacketRow& row : p.rows) {
        if (row.state == data::RowState::Deleted)
            continue;
        lines.append({r.text(row, "CDPRODUTO"), r.text(row, "CDMARCA"), r.text(row, "NRAUTOFORN"),
                      r.text(row, "CDFILDEST"), r.text(row, "CDFILLANC"),
                      r.value(row, "DTPROGENTAF").toDateTime()});
    }
    return lines;
}

// The AF row the item relates to for a product: the named line's own when it is among them,
// else the earliest delivery of the product.
const AfLine* afRowFor(const QList<AfLine>& lines, const QString& product, const AfLine* named) {
    // A row equal to the named line in AF, brand, destination and launching branch beats any
    // other; among rows equally named or not, the earliest valid delivery date wins. For example,
    // with rows dated the 10th and the 5th and no named line, the 5th is kept; if the 10th matches
    // the named line, it is kept instead.
    const AfLine* best = nullptr;
    for (const AfLine& l : lines) {
        if (l.product != product)
            continue;
        const bool sameAsNamed = named && l.af == named->af && l.brand == named->brand &&
                                 l.destination == named->destination &&
                                 l.launching == named->launching;
        const bool bestNamed =
            best && named && best->af == named->af && best->brand == named->brand;
        if (!best || (sameAsNamed && !bestNamed) ||
            (sameAsNamed == bestNamed && l.date.isValid() &&
             (!best->date.isValid() || l.date < best->date)))
            best = &l;
    }
    return best;
}

} // namespace

std::optional<QString> usableGtin(const QString& ean) {
    // Eight, twelve, thirteen or fourteen characters, all ASCII digits and not all zeros; anything
    // else, such as text, is not looked up.
    const QString t = ean.trimmed();
    if (t.size() != 8 && t.size() != 12 && t.size() != 13 && t.size() != 14)
        return std::nullopt;
    for (QChar ch : t)
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
    // A GTIN of zeros is how some issuers write "none".
    if (t.count(QLatin1Char('0')) == t.size())
        return std::nullopt;
    return t;
}

bool priceDrifts(double unitPrice, double lastPrice, std::optional<double> tolerancePercent) {
    // A missing, zero, negative or non-finite tolerance, or a last price that is not positive and
    // finite, flags nothing.
    if (!tolerancePercent || !(*tolerancePercent > 0) || !std::isfinite(*tolerancePercent) ||
        !(lastPrice > 0) || !std::isfinite(lastPrice) || !std::isfinite(unitPrice))
        return false;
    // Compares in percent without dividing: last price 10 with tolerance 5 flags 11 (100 > 50) but
    // not 10.50 (50 is not above 50 plus the small epsilon), so a price exactly at the tolerance
    // does not count as drift.
    return std::abs(unitPrice - lastPrice) * 100.0 > *tolerancePercent * lastPrice + 1e-9;
}

rpc::Value relatedItems(CallContext& c) {
    // The items are required and the AFs may be null; the branch function is taken from settingsOf
    // rather than from the arguments.
    const data::DataPacket items = packetArg(c, 0, false, QStringLiteral("Os itens da NF-e"));
    const data::DataPacket afs = packetArg(c, 1, true, QStringLiteral("Os itens das AFs"));
    const QString branch = c.text(2).trimmed();
    const Settings s = settingsOf(c.db, branch);
    const QList<AfLine> afLines = afLinesOf(afs);
    const PacketReader in(items);
    const QList<data::FieldDesc>& layout = layouts::itensNFe();

    // Output rows always use the layout's fields in order, whatever the client's packet carried;
    // all are marked Unchanged.
    data::DataPacket out;
    out.fields = layout;
    for (const data::PacketRow& row : items.rows) {
        if (row.state == data::RowState::Deleted)
            continue;
        data::PacketRow o;
        o.state = data::RowState::Unchanged;
        for (const data::FieldDesc& f : layout) {
            QVariant v = in.value(row, f.name);
            // String values are cut to the layout's declared size so the client's dataset accepts
            // them.
            if (f.kind == data::FieldKind::String && v.isValid())
                v = v.toString().left(f.size);
            o.values.append(v);
        }
        // Writes by layout name; a name missing from the layout is ignored without error.
        const auto set = [&](const char* field, const QVariant& v) {
            for (qsizetype i = 0; i < layout.size(); ++i)
                if (layout[i].name == QLatin1String(field))
                    o.values[i] = v;
        };

        const HeldItem held = heldItem(c, in.text(row, "NRACESSONFE"), in.text(row, "NRSEQITPROD"));
        // The stored NF-e's supplier and code take precedence over what the client sent for the
        // row.
        const QString supplier = held.found ? held.supplier : in.text(row, "CDFORNECED");
        const QString code = held.found ? held.code : in.text(row, "CDPRODUTO");
        const std::optional<Remembered> remembered = rememberedCode(c.db, supplier, code);
        const auto inAfs = [&](const QString& product) {
            for (const AfLine& l : afLines)
                if (l.product == product)
                    return true;
            return false;
        };
        // With AFs and the setting that ties items to them, a product outside the AFs is no
        // proposal: the clerk could not confirm it.
        const auto fits = [&](const QString& product) -> std::optional<Product> {
            if (!afLines.isEmpty() && s.onlyAfProducts && !inAfs(product))
                return std::nullopt;
            return acceptable(c.db, product, s);
        };

        std::optional<Product> chosen;
        QString origin;
        std::optional<AfLine> named;
        // Sources are tried in a fixed order and the first one that fits wins, recorded as origin
        // "P" (named AF line), "F" (remembered code) or "G" (GTIN). A named line is kept even when
        // its product does not fit, because afRowFor still prefers its AF row.
        if (held.found) {
            named = namedAfLine(c.db, supplier, branch, held.order, held.orderItem);
            if (named && (chosen = fits(named->product)))
                origin = QStringLiteral("P");
        }
        if (!chosen && remembered && (chosen = fits(remembered->product)))
            origin = QStringLiteral("F");
        if (!chosen && held.found)
            if (const auto gtin = usableGtin(held.ean))
                if ((chosen = fits(productOfGtin(c.db, *gtin))))
                    origin = QStringLiteral("G");

        // The remembered factor applies only when the chosen product is the remembered one; a
        // match from the AF or the GTIN uses 1.
        const double factor =
            chosen && remembered && remembered->product == chosen->code ? remembered->factor : 1.0;
        set("VRFATOCONV", factor);
        set("IDORIGPROP", origin);
        set("IDVARPRECO", QStringLiteral("N"));
        // With no proposal, the product fields are cleared, the origin stays empty and no price is
        // compared.
        if (!chosen) {
            set("CDARVPROD", QVariant());
            set("CDINFADPROD", QVariant());
            set("NMPRODIMP", QVariant());
            out.rows.append(o);
            continue;
        }
        set("CDARVPROD", chosen->tree);
        set("CDINFADPROD", chosen->code);
        set("NMPRODIMP", chosen->name.left(50));
        if (const AfLine* af = afRowFor(afLines, chosen->code, named ? &*named : nullptr)) {
            set("NRAUTOFORN", af->af);
            set("CDMARCA", af->brand);
            set("DTPROGENTAF", af->date.isValid() ? QVariant(af->date) : QVariant());
        }
        if (const auto last = lastPurchasePrice(c.db, branch, chosen->code)) {
            set("VRULTCOMPRA", *last);
            // The NF-e price is brought to the product's unit before the comparison: 24.00 with
            // factor 12 is compared as 2.00 with the last price.
            const double perUnit = in.value(row, "VRUNITITEM").toDouble() / factor;
            set("IDVARPRECO", priceDrifts(perUnit, *last, s.tolerance) ? QStringLiteral("S")
                                                                       : QStringLiteral("N"));
        }
        out.rows.append(o);
    }
    return rpc::Value(out);
}

rpc::Value integrationParameters(CallContext& c) {
    return rpc::Value(queryPacket(c.db, QStringLiteral("SELECT IDPERIMPSPRAF FROM PARAMINTEGRA"),
                                  {}, layouts::paramIntegra()));
}

rpc::Value olProducts(CallContext& c) {
    return rpc::Value(queryPacket(
        c.db,
        QStringLiteral("SELECT P.CDARVPROD, P.NMPRODUTO, O.CDPRODARVOL FROM PRODUTOOL O JOIN "
                       "PRODUTO P ON P.CDPRODUTO = O.CDPRODUTO WHERE COALESCE(P.IDPRODATIVPR, "
                       "'S') = 'S' ORDER BY P.CDARVPROD"),
        {}, layouts::produtoOL()));
}

rpc::Value rememberSupplierCodes(CallContext& c) {
    // Validates every row in the loop and writes only afterwards, so the upserts run only when all
    // rows passed.
    const data::DataPacket items = packetArg(c, 0, false, QStringLiteral("Os itens relacionados"));
    const QString branch = c.text(1).trimmed();
    const Settings s = settingsOf(c.db, branch);
    const PacketReader in(items);
    struct Row {
        QString supplier, code, product;
        double factor;
    };
    QList<Row> rows;
    for (const data::PacketRow& row : items.rows) {
        if (row.state == data::RowState::Deleted)
            continue;
        const QString product = in.text(row, "CDINFADPROD");
        // Only rows that carry a chosen product are remembered.
        if (product.isEmpty())
            continue; // an item left without product teaches nothing
        const QString key = in.text(row, "NRACESSONFE");
        const HeldItem held = heldItem(c, key, in.text(row, "NRSEQITPROD"));
        // A row naming a key must match a stored item; a row without a key uses the supplier and
        // code the client sent.
        if (!key.isEmpty() && !held.found)
            refuse(QStringLiteral("Item %1 não pertence à NF-e %2.")
                       .arg(in.text(row, "NRSEQITPROD"), key));
        const QString supplier = held.found ? held.supplier : in.text(row, "CDFORNECED");
        const QString code = held.found ? held.code : in.text(row, "CDPRODUTO");
        if (supplier.isEmpty() || code.isEmpty() || supplier.size() > 21 || code.size() > 30)
            refuse(QStringLiteral("Fornecedor ou código do produto do fornecedor inválido no item "
                                  "%1.")
                       .arg(in.text(row, "NRSEQITPROD")));
        if (!runQuery(c.db, QStringLiteral("SELECT 1 FROM FORNECEDOR WHERE CDFORNECED = ?"),
                      {supplier})
                 .next())
            refuse(QStringLiteral("Fornecedor %1 não cadastrado.").arg(supplier));
        if (!acceptable(c.db, product, s))
            refuse(QStringLiteral("Produto %1 do item %2 não pode ser relacionado: não está "
                                  "cadastrado, ativo e no último nível da árvore%3.")
                       .arg(product, in.text(row, "NRSEQITPROD"),
                            s.olBranch ? QStringLiteral(" entre os produtos OL") : QString()));
        // A missing factor means 1; zero, negative, non-finite or above a million is refused.
        const QVariant f = in.value(row, "VRFATOCONV");
        const double factor = f.isValid() ? f.toDouble() : 1.0;
        if (!std::isfinite(factor) || factor <= 0 || factor > 1e6)
            refuse(QStringLiteral("Fator de conversão inválido no item %1.")
                       .arg(in.text(row, "NRSEQITPROD")));
        rows.append({supplier, code, product, factor});
    }
    // The upsert is keyed on supplier and supplier code, so confirming a code again replaces its
    // product and factor; DTULTRELAC gets the same timestamp for every row of the call.
    const QString sql = db::SqlDialect::of(c.db).upsert(
        QStringLiteral("PRODFORNE"),
        {QStringLiteral("CDFORNECED"), QStringLiteral("CDPRODFORN"), QStringLiteral("CDPRODUTO"),
         QStringLiteral("VRFATOCONV"), QStringLiteral("DTULTRELAC")},
        {QStringLiteral("CDFORNECED"), QStringLiteral("CDPRODFORN")});
    const QDateTime now = QDateTime::currentDateTime();
    for (const Row& r : rows)
        runQuery(c.db, sql, {r.supplier, r.code, r.product, r.factor, now});
    // Returns the number of rows written, counting each row that passed, repeated pairs included.
    return rpc::Value(qint64(rows.size()));
}

Handlers matchingHandlers() {
    return {{"GetRelacItenNfe", relatedItems},
            {"GetParamIntegra", integrationParameters},
            {"GetProdutoOL", olProducts},
            {"SetRelacProdForne", rememberSupplierCodes}};
}

} // namespace nfe::appserver::nf::matching
