/*
 * Parses an NF-e, or a cancellation event, with pugixml into the Document or Cancellation
 * alternative of Parsed. Any problem throws a Refusal whose reason names the element's path.
 * Element wraps each node with its path, and its accessors enforce presence and format: text needs
 * a non-empty trimmed value, number needs a decimal in the layout's form, and dateTime keeps the
 * written clock time and checks only the zone's shape. readNfeXml checks the size,
 * well-formedness, the absence of a DOCTYPE, and the root's name and namespace, then passes the
 * root to readEvent or readDocument. readDocument walks ide, the parties, items, totals,
 * transport, billing, protocol and any appended event answers.
 */
#include "appserver/nf_complemento/nfe_import/nfe_reader.h"

#include <cstring>
#include <pugixml.hpp>

namespace nfe::appserver::nfe_import {

namespace {

// Marked noreturn so callers such as taxId may end on a refusal without a return.
[[noreturn]] void refuse(const QString& reason) {
    throw Refusal(reason);
}

// Every value is trimmed, so a field of blanks reads as empty and text() refuses it as "Campo
// vazio".
QString utf8(const char* text) {
    return QString::fromUtf8(text).trimmed();
}

// Decimal as the NF-e layout writes it: digits, optionally a point and more digits; no sign,
// exponent, comma or blank.
bool parseDecimal(const QString& text, double& out) {
    // A point counts only once and only after a digit, so "12.50" passes while ".5" and "1.2.3"
    // fail. The check below refuses "12." and empty text. The digit limit counts both sides of the
    // point. The code below 128 keeps out non-ASCII digits that isDigit accepts.
    int digits = 0, point = -1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && point < 0 && digits > 0)
            point = i;
        else if (c.isDigit() && c.unicode() < 128)
            ++digits;
        else
            return false;
    }
    if (digits == 0 || digits > 25 || point == text.size() - 1)
        return false;
    bool ok = false;
    out = text.toDouble(&ok);
    return ok;
}

// An element with the path it was reached by, so every refusal names the element.
class Element {
public:
    Element(pugi::xml_node node, QString path) : node_(node), path_(std::move(path)) {}

    const QString& path() const { return path_; }
    pugi::xml_node node() const { return node_; }
    QString name() const { return QString::fromUtf8(node_.name()); }

    // find answers nullopt for an absent child; child refuses it as a missing required group. Both
    // take the first child of that name.
    std::optional<Element> find(const char* name) const {
        const pugi::xml_node c = node_.child(name);
        if (!c)
            return std::nullopt;
        return Element(c, path_ + QLatin1Char('/') + QLatin1String(name));
    }
    Element child(const char* name) const {
        auto c = find(name);
        if (!c)
            refuse(QStringLiteral("Grupo obrigatório ausente: %1/%2.").arg(path_, name));
        return *c;
    }
    // The only child element of a choice group (ICMS, PIS...): its name tells the variant.
    Element choice() const {
        // Text and comment nodes are skipped; the first element child is taken and any later
        // sibling is not looked at.
        const pugi::xml_node c =
            node_.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
        if (!c)
            refuse(QStringLiteral("Grupo vazio: %1.").arg(path_));
        return Element(c, path_ + QLatin1Char('/') + QString::fromUtf8(c.name()));
    }

    QString optText(const char* name) const {
        const pugi::xml_node c = node_.child(name);
        return c ? utf8(c.child_value()) : QString();
    }
    // The message tells a present but blank field from an absent one, e.g. "<xNome> </xNome>"
    // gives "Campo vazio".
    QString text(const char* name) const {
        const QString t = optText(name);
        if (t.isEmpty())
            refuse(node_.child(name)
                       ? QStringLiteral("Campo vazio: %1/%2.").arg(path_, name)
                       : QStringLiteral("Campo obrigatório ausente: %1/%2.").arg(path_, name));
        return t;
    }
    // A present but empty element fails parseDecimal and is refused, so an optional number may be
    // absent but never blank.
    std::optional<double> maybeNumber(const char* name) const {
        if (!node_.child(name))
            return std::nullopt;
        const QString t = optText(name);
        double v = 0;
        if (!parseDecimal(t, v))
            refuse(
                QStringLiteral("Número inválido em %1/%2: \"%3\".").arg(path_, name, t.left(40)));
        return v;
    }
    double number(const char* name) const {
        // Called only for its refusals; after it, maybeNumber is certain to hold a value.
        text(name); // absent or empty: refused as such
        return *maybeNumber(name);
    }
    double optNumber(const char* name) const { return maybeNumber(name).value_or(0.0); }

    // xs:dateTime with an optional zone: the wall-clock time as written (the zone is the issuer's).
    QDateTime dateTime(const char* name) const {
        const QString t = text(name);
        // On text shorter than 19 characters this is empty; the size check below refuses such
        // text.
        const QString zone = t.mid(19);
        const QDateTime d = QDateTime::fromString(t.left(19), Qt::ISODate);
        const bool zoneOk =
            zone.isEmpty() || zone == u"Z" ||
            (zone.size() == 6 && (zone[0] == u'-' || zone[0] == u'+') && zone[3] == u':' &&
             zone[1].isDigit() && zone[2].isDigit() && zone[4].isDigit() && zone[5].isDigit());
        if (t.size() < 19 || t[10] != u'T' || !d.isValid() || !zoneOk)
            refuse(QStringLiteral("Data e hora inválida em %1/%2: \"%3\".")
                       .arg(path_, name, t.left(40)));
        return d;
    }
    QDate date(const char* name) const {
        const QString t = text(name);
        const QDate d = QDate::fromString(t, Qt::ISODate);
        // Exactly 10 characters in ISO form, so a date with a zone or time is refused.
        if (t.size() != 10 || !d.isValid())
            refuse(QStringLiteral("Data inválida em %1/%2: \"%3\".").arg(path_, name, t.left(40)));
        return d;
    }
    TaxId taxId() const {
        // CNPJ is taken when both are present; kind "J" is a CNPJ, "F" a CPF.
        if (node_.child("CNPJ"))
            return {QStringLiteral("J"), text("CNPJ")};
        if (node_.child("CPF"))
            return {QStringLiteral("F"), text("CPF")};
        refuse(QStringLiteral("CNPJ ou CPF ausente em %1.").arg(path_));
    }

    // Every child element of the name, numbered from 1 in the paths.
    QList<Element> all(const char* name) const {
        QList<Element> out;
        for (pugi::xml_node c = node_.child(name); c; c = c.next_sibling(name))
            out.append(
                Element(c, QStringLiteral("%1/%2[%3]").arg(path_, name).arg(out.size() + 1)));
        return out;
    }

private:
    pugi::xml_node node_;
    QString path_;
};

Party readParty(const Element& e) {
    Party p;
    p.id = e.taxId();
    p.name = e.text("xNome");
    // The state registration is optional; the tax id and name are required.
    p.stateRegistration = e.optText("IE");
    return p;
}

// ICMS: one group per situation (ICMS00...ICMS90, ICMSPart, ICMSST, ICMSSN101...ICMSSN900).
void readIcms(const Element& icms, Item& item) {
    const Element g = icms.choice();
    if (!g.name().startsWith(QLatin1String("ICMS")))
        refuse(QStringLiteral("Grupo de ICMS desconhecido: %1.").arg(g.path()));
    item.origin = g.text("orig");
    const bool simplified = g.find("CSOSN").has_value();
    // With CSOSN the situation is CSOSN alone; otherwise origin and CST are joined, e.g. orig "0"
    // and CST "00" give "000".
    TaxLine line{QStringLiteral("ICMS"), simplified ? g.text("CSOSN") : item.origin + g.text("CST"),
                 g.optText("modBC"),     g.optNumber("vBC"),
                 g.optNumber("pICMS"),   g.optNumber("vICMS"),
                 g.optNumber("pRedBC")};
    if (simplified && g.find("pCredSN")) {
        // The simplified regime's credit is what the buyer may take: it stands as the ICMS.
        line.base = item.total;
        line.rate = g.number("pCredSN");
        line.value = g.number("vCredICMSSN");
    }
    // Sums come from the group's own fields even in the simplified case; absent ones give 0.
    item.sums.base = g.optNumber("vBC");
    item.sums.icms = g.optNumber("vICMS");
    item.sums.icmsRelief = g.optNumber("vICMSDeson");
    item.taxes.append(line);
    // The ST line is added only when vICMSST is present, which then requires vBCST; it repeats the
    // ICMS situation.
    if (g.find("vICMSST")) {
        item.sums.stBase = g.number("vBCST");
        item.sums.st = g.number("vICMSST");
        item.sums.fcpSt = g.optNumber("vFCPST");
        item.taxes.append(TaxLine{QStringLiteral("ICMSST"), line.situation, g.optText("modBCST"),
                                  item.sums.stBase, g.optNumber("pICMSST"), item.sums.st,
                                  g.optNumber("pRedBCST")});
    }
}

// PIS and COFINS share their shape: a group per kind (Aliq, Qtde, NT, Outr) with the CST.
double readContribution(const Element& group, const char* tax, const char* rate, const char* value,
                        Item& item) {
    const Element g = group.choice();
    // The rate and value element names differ per tax and are passed in; base mode is empty and
    // the reduction 0.
    TaxLine line{QString::fromLatin1(tax), g.text("CST"),      {}, g.optNumber("vBC"),
                 g.optNumber(rate),        g.optNumber(value), 0};
    // Quantity-based: with no vBC but qBCProd, the base is the quantity and the rate the value per
    // unit, while the value still comes from the tax's own element.
    if (!g.find("vBC") && g.find("qBCProd")) {
        line.base = g.number("qBCProd");
        line.rate = g.number("vAliqProd");
    }
    item.taxes.append(line);
    return line.value;
}

void readIpi(const Element& ipi, Item& item) {
    // cEnq is required, and is read only so a missing or blank one is refused.
    ipi.text("cEnq");
    const auto taxed = ipi.find("IPITrib");
    // IPITrib is preferred, else IPINT is required; a non-taxed group gives value 0 and vIPI is
    // not read.
    const Element g = taxed ? *taxed : ipi.child("IPINT");
    TaxLine line{QStringLiteral("IPI"),
                 g.text("CST"),
                 {},
                 g.optNumber("vBC"),
                 g.optNumber("pIPI"),
                 taxed ? g.number("vIPI") : 0.0,
                 0};
    if (taxed && !g.find("vBC") && g.find("qUnid")) {
        line.base = g.number("qUnid");
        line.rate = g.number("vUnid");
    }
    item.sums.ipi = line.value;
    item.taxes.append(line);
}

ReformTaxes readReform(const Element& e) {
    ReformTaxes r;
    r.situation = e.text("CST");
    r.classification = e.text("cClassTrib");
    // gIBSCBS is optional, but once present its three subgroups and each of their fields are
    // required.
    if (const auto g = e.find("gIBSCBS")) {
        r.base = g->number("vBC");
        const Element state = g->child("gIBSUF"), city = g->child("gIBSMun"),
                      cbs = g->child("gCBS");
        r.stateRate = state.number("pIBSUF");
        r.stateValue = state.number("vIBSUF");
        r.cityRate = city.number("pIBSMun");
        r.cityValue = city.number("vIBSMun");
        r.ibs = g->number("vIBS");
        r.cbsRate = cbs.number("pCBS");
        r.cbs = cbs.number("vCBS");
    }
    return r;
}

Item readItem(const Element& det) {
    Item item;
    bool ok = false;
    // An absent nItem reads as empty, fails toInt and is refused; the accepted range is 1 to 990.
    const QString n = QString::fromUtf8(det.node().attribute("nItem").value());
    item.number = n.toInt(&ok);
    if (!ok || item.number < 1 || item.number > 990)
        refuse(
            QStringLiteral("Número do item inválido em %1: \"%2\".").arg(det.path(), n.left(10)));
    const Element prod = det.child("prod");
    item.code = prod.text("cProd");
    item.ean = prod.optText("cEAN");
    item.name = prod.text("xProd");
    item.ncm = prod.text("NCM");
    item.cfop = prod.text("CFOP");
    item.unit = prod.text("uCom");
    item.quantity = prod.number("qCom");
    item.unitPrice = prod.number("vUnCom");
    item.total = prod.number("vProd");
    item.freight = prod.optNumber("vFrete");
    item.insurance = prod.optNumber("vSeg");
    item.discount = prod.optNumber("vDesc");
    item.other = prod.optNumber("vOutro");
    const QString indTot = prod.text("indTot");
    if (indTot != u"0" && indTot != u"1")
        refuse(QStringLiteral("Valor inválido em %1/indTot: \"%2\".")
                   .arg(prod.path(), indTot.left(10)));
    // indTot "1" means the item counts toward the total.
    item.inTotal = indTot == u"1";
    item.order = prod.optText("xPed");
    item.orderItem = prod.optText("nItemPed");
    // CFOP must be exactly 4 characters and NCM at most 8; a missing field of prod is refused
    // earlier.
    if (item.cfop.size() != 4 || item.ncm.size() > 8)
        refuse(QStringLiteral("CFOP ou NCM inválido em %1.").arg(prod.path()));

    // imposto is required, but each tax group is optional; an absent group leaves its sums at
    // their defaults.
    const Element tax = det.child("imposto");
    if (const auto icms = tax.find("ICMS"))
        readIcms(*icms, item);
    if (const auto ipi = tax.find("IPI"))
        readIpi(*ipi, item);
    if (const auto ii = tax.find("II"))
        item.sums.importTax = ii->number("vII");
    if (const auto pis = tax.find("PIS"))
        item.sums.pis = readContribution(*pis, "PIS", "pPIS", "vPIS", item);
    if (const auto cofins = tax.find("COFINS"))
        item.sums.cofins = readContribution(*cofins, "COFINS", "pCOFINS", "vCOFINS", item);
    if (const auto reform = tax.find("IBSCBS"))
        item.reform = readReform(*reform);
    // When impostoDevol is present, IPI/vIPIDevol inside it is required.
    if (const auto devol = det.find("impostoDevol"))
        item.sums.ipiReturned = devol->child("IPI").number("vIPIDevol");
    return item;
}

Totals readTotals(const Element& total) {
    const Element t = total.child("ICMSTot");
    Totals s;
    // ICMSTot is required, and so is each of its fields except vICMSDeson, vFCPST and vIPIDevol.
    s.base = t.number("vBC");
    s.icms = t.number("vICMS");
    s.icmsRelief = t.optNumber("vICMSDeson");
    s.stBase = t.number("vBCST");
    s.st = t.number("vST");
    s.fcpSt = t.optNumber("vFCPST");
    s.products = t.number("vProd");
    s.freight = t.number("vFrete");
    s.insurance = t.number("vSeg");
    s.discount = t.number("vDesc");
    s.importTax = t.number("vII");
    s.ipi = t.number("vIPI");
    s.ipiReturned = t.optNumber("vIPIDevol");
    s.pis = t.number("vPIS");
    s.cofins = t.number("vCOFINS");
    s.other = t.number("vOutro");
    s.invoice = t.number("vNF");
    if (const auto services = total.find("ISSQNtot"))
        s.services = services->optNumber("vServ");
    if (const auto reform = total.find("IBSCBSTot")) {
        s.reformBase = reform->number("vBCIBSCBS");
        s.ibs = reform->child("gIBS").number("vIBS");
        s.cbs = reform->child("gCBS").number("vCBS");
    }
    return s;
}

Protocol readProtocol(const Element& prot) {
    const Element info = prot.child("infProt");
    Protocol p;
    p.environment = info.text("tpAmb");
    p.key = info.text("chNFe");
    p.received = info.dateTime("dhRecbto");
    p.status = info.text("cStat");
    p.reason = info.optText("xMotivo");
    p.number = info.optText("nProt");
    return p;
}

// The authority's answer to an event (retEvento/infEvento).
void readEventAnswer(const Element& answer, Cancellation& c) {
    const Element info = answer.child("infEvento");
    c.status = info.text("cStat");
    // The answer's key is kept apart from the event's own key; the event type is taken from the
    // answer only when the request gave none.
    c.answerKey = info.optText("chNFe");
    if (c.eventType.isEmpty())
        c.eventType = info.optText("tpEvento");
    c.protocol = info.optText("nProt");
    if (info.find("dhRegEvento"))
        c.at = info.dateTime("dhRegEvento");
}

Cancellation readEvent(const Element& root) {
    // In a procEventoNFe, evento/infEvento and retEvento are both required.
    const Element info = root.child("evento").child("infEvento");
    Cancellation c;
    c.key = info.text("chNFe");
    c.eventType = info.text("tpEvento");
    c.author = info.taxId();
    const Element detail = info.child("detEvento");
    c.justification = detail.optText("xJust");
    const QDateTime requested = info.dateTime("dhEvento");
    readEventAnswer(root.child("retEvento"), c);
    // The protocol falls back to detEvento/nProt, and the time to the request's dhEvento, when the
    // answer lacks them.
    if (c.protocol.isEmpty())
        c.protocol = detail.optText("nProt");
    if (!c.at.isValid())
        c.at = requested;
    return c;
}

// The NF-e inside its root: nfeProc holds it with the protocol; a bare NFe, or one inside the
// issuer's enviNFe batch, has none and is read only to say what else is wrong with it.
Document readDocument(const Element& root) {
    // For nfeProc and enviNFe the NFe must be a direct child of the root.
    const Element nfe = root.name() == u"NFe" ? root : root.child("NFe");
    const Element inf = nfe.child("infNFe");
    const QString version = QString::fromUtf8(inf.node().attribute("versao").value());
    // 3.10 documents are still received from the years before 4.00; what is read here is the same.
    if (version != u"4.00" && version != u"3.10")
        refuse(QStringLiteral("Versão do leiaute não aceita: \"%1\" (4.00 ou 3.10).")
                   .arg(version.left(10)));
    const QString id = QString::fromUtf8(inf.node().attribute("Id").value());
    // "NFe" plus the 44-character access key makes 47; the key kept is everything after the
    // prefix.
    if (!id.startsWith(QLatin1String("NFe")) || id.size() != 47)
        refuse(QStringLiteral("Identificador inválido em %1/@Id: \"%2\".")
                   .arg(inf.path(), id.left(60)));
    Document d;
    d.key = id.mid(3);

    const Element ide = inf.child("ide");
    d.stateCode = ide.text("cUF");
    d.numericCode = ide.text("cNF");
    d.model = ide.text("mod");
    d.series = ide.text("serie");
    d.number = ide.text("nNF");
    // The raw text keeps the written zone, which the parsed issued time drops.
    d.issuedText = ide.text("dhEmi");
    d.issued = ide.dateTime("dhEmi");
    if (ide.find("dhSaiEnt"))
        d.moved = ide.dateTime("dhSaiEnt");
    d.documentType = ide.text("tpNF");
    d.emissionType = ide.text("tpEmis");
    d.checkDigit = ide.text("cDV");
    d.environment = ide.text("tpAmb");

    d.issuer = readParty(inf.child("emit"));
    d.recipient = readParty(inf.child("dest"));

    const QList<Element> dets = inf.all("det");
    if (dets.isEmpty())
        refuse(QStringLiteral("Grupo obrigatório ausente: %1/det.").arg(inf.path()));
    for (const Element& det : dets) {
        d.items.append(readItem(det));
        // Each nItem must equal its position: nItem 1 then 3 is refused at the second det.
        if (d.items.last().number != int(d.items.size()))
            refuse(QStringLiteral("Itens fora de sequência em %1: nItem %2.")
                       .arg(det.path())
                       .arg(d.items.last().number));
    }
    d.totals = readTotals(inf.child("total"));

    const Element transp = inf.child("transp");
    d.freightMode = transp.text("modFrete");
    // A carrier is recorded only with a CNPJ or CPF; a transporta with just a name is ignored.
    if (const auto carrier = transp.find("transporta");
        carrier && (carrier->find("CNPJ") || carrier->find("CPF"))) {
        Party p;
        p.id = carrier->taxId();
        p.name = carrier->optText("xNome");
        d.carrier = p;
    }
    if (const auto cobr = inf.find("cobr")) {
        for (const Element& dup : cobr->all("dup"))
            d.instalments.append({dup.optText("nDup"), dup.date("dVenc"), dup.number("vDup")});
    }
    if (const auto prot = root.find("protNFe"))
        d.protocol = readProtocol(*prot);

    // Some issuers append the authority's answer to a cancellation to the NF-e's own file.
    for (const Element& answer : root.all("retEvento")) {
        Cancellation c;
        readEventAnswer(answer, c);
        // Only answers of event type 110111 become the cancellation; the key is the answer's
        // chNFe, and a later such answer replaces an earlier one.
        if (c.eventType == u"110111") {
            c.key = c.answerKey;
            d.cancellation = c;
        }
    }
    return d;
}

} // namespace

Parsed readNfeXml(QByteArrayView bytes) {
    // Checked here too, since takeIn accepts bytes that did not come from a file.
    if (bytes.size() > kMaxFileBytes)
        refuse(QStringLiteral("Arquivo com mais de 10 MiB."));
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.data(), size_t(bytes.size()),
                        pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed)
        refuse(QStringLiteral("XML malformado (posição %1): %2.")
                   .arg(qint64(parsed.offset))
                   .arg(QString::fromUtf8(parsed.description())));
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            refuse(QStringLiteral("Declaração DOCTYPE não é aceita em NF-e."));
    const pugi::xml_node root = doc.document_element();
    const QString name = QString::fromUtf8(root.name());
    const Element top(root, name);
    // Four root names are accepted.
    if (name != u"nfeProc" && name != u"procEventoNFe" && name != u"NFe" && name != u"enviNFe")
        refuse(QStringLiteral("Raiz do XML não é nfeProc nem procEventoNFe: \"%1\".")
                   .arg(name.left(40)));
    // Only the root's own default namespace declaration is compared, and it must match exactly.
    if (std::strcmp(root.attribute("xmlns").value(), kNfeNamespace) != 0)
        refuse(QStringLiteral("Namespace de %1 não é o da NF-e (%2).").arg(name, kNfeNamespace));
    if (name == u"procEventoNFe")
        return readEvent(top);
    return readDocument(top);
}

} // namespace nfe::appserver::nfe_import
