/*
 * Builds the XML of an authorised NF-e and of its cancellation event from a spec. writeNfeXml
 * first computes the access key, then writes ide, emit, dest, one det per item, the totals, the
 * transport group and the duplicates. It accumulates the rounded item values as it goes, so each
 * total equals the sum of the item figures. It ends with a protNFe carrying the same key. Nesting
 * is implicit in the Writer, so every open needs a matching close, in order.
 */
#include "platform/fiscal/nfe_writer.h"

#include "platform/fiscal/access_key.h"
#include "platform/fiscal/brazil_ids.h"

#include <QXmlStreamWriter>
#include <cmath>

namespace nfe::fiscal {

namespace {

const QString kNamespace = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// Rounds to the cent with std::round, which sends halves away from zero. Each tax is rounded per
// item before it is summed.
double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

QString money(double v) {
    return QString::number(v, 'f', 2);
}

// Appends a fixed -03:00 offset after the local time, whatever time zone the QDateTime itself
// carries.
QString dateTime(const QDateTime& d) {
    return d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-03:00");
}

// Holds one item's rounded amounts. writeNfeXml also uses it as the accumulator for the whole
// invoice.
struct ItemValues {
    double total = 0, icmsBase = 0, icms = 0, ipiBase = 0, ipi = 0, pis = 0, cofins = 0,
           reformBase = 0, ibs = 0, cbs = 0;
};

ItemValues valuesOf(const NfeItemSpec& i) {
    ItemValues v;
    // Example: 3 × 2.50 gives 7.50. ICMS at 18% is 1.35, PIS at 1.65% is 0.12375, rounded to 0.12,
    // and COFINS at 7.6% is 0.57.
    v.total = round2(i.quantity * i.unitPrice);
    // Every base is the gross item total, so discount, freight, insurance and other charges never
    // change a tax.
    v.icmsBase = v.total;
    v.icms = round2(v.icmsBase * i.icmsRate / 100.0);
    v.ipiBase = v.total;
    v.ipi = round2(v.ipiBase * i.ipiRate / 100.0);
    v.pis = round2(v.total * i.pisRate / 100.0);
    v.cofins = round2(v.total * i.cofinsRate / 100.0);
    if (i.reform) {
        v.reformBase = v.total;
        // The IBS (0.1%) and CBS (0.9%) rates are fixed here rather than read from the spec.
        // writeItem writes the same rates as literals, so both places must change together.
        v.ibs = round2(v.total * 0.1 / 100.0);
        v.cbs = round2(v.total * 0.9 / 100.0);
    }
    return v;
}

// Writes to a byte array the caller owns. open and close emit start and end tags, so each close
// ends the element opened most recently.
class Writer {
public:
    explicit Writer(QByteArray* out) : w_(out) {}
    QXmlStreamWriter& w() { return w_; }
    void text(const QString& name, const QString& value) { w_.writeTextElement(name, value); }
    void money(const QString& name, double value) { text(name, fiscal::money(value)); }
    // Writes rates with four decimals, so 18 becomes "18.0000" and 1.65 becomes "1.6500".
    void rate(const QString& name, double value) { text(name, QString::number(value, 'f', 4)); }
    void open(const QString& name) { w_.writeStartElement(name); }
    // The document's root element in the NF-e namespace.
    void root(const QString& name, const QString& version) {
        w_.writeStartDocument();
        w_.writeStartElement(name);
        // Declares the namespace once on the root element. Every element below it is written
        // without a prefix and falls under this default.
        w_.writeDefaultNamespace(kNamespace);
        w_.writeAttribute(QStringLiteral("versao"), version);
    }
    void close() { w_.writeEndElement(); }

private:
    QXmlStreamWriter w_;
};

// Writes one det element, numbered by the 1-based n: first prod, then imposto with ICMS00, IPI,
// PIS, COFINS and, for a reform item, IBSCBS.
void writeItem(Writer& x, int n, const NfeItemSpec& i, const ItemValues& v) {
    auto& w = x.w();
    w.writeStartElement(QStringLiteral("det"));
    w.writeAttribute(QStringLiteral("nItem"), QString::number(n));
    x.open(QStringLiteral("prod"));
    x.text(QStringLiteral("cProd"), i.code);
    x.text(QStringLiteral("cEAN"), i.ean);
    x.text(QStringLiteral("xProd"), i.name);
    x.text(QStringLiteral("NCM"), i.ncm);
    x.text(QStringLiteral("CFOP"), i.cfop);
    x.text(QStringLiteral("uCom"), i.unit);
    // The quantity has four decimals and the unit price ten. Both are repeated for the tax unit,
    // which here is always the commercial unit.
    x.text(QStringLiteral("qCom"), QString::number(i.quantity, 'f', 4));
    x.text(QStringLiteral("vUnCom"), QString::number(i.unitPrice, 'f', 10));
    x.money(QStringLiteral("vProd"), v.total);
    x.text(QStringLiteral("cEANTrib"), i.ean);
    x.text(QStringLiteral("uTrib"), i.unit);
    x.text(QStringLiteral("qTrib"), QString::number(i.quantity, 'f', 4));
    x.text(QStringLiteral("vUnTrib"), QString::number(i.unitPrice, 'f', 10));
    // Each optional charge is written only when it is positive, so a zero or negative value writes
    // no element.
    if (i.freight > 0)
        x.money(QStringLiteral("vFrete"), i.freight);
    if (i.insurance > 0)
        x.money(QStringLiteral("vSeg"), i.insurance);
    if (i.discount > 0)
        x.money(QStringLiteral("vDesc"), i.discount);
    if (i.other > 0)
        x.money(QStringLiteral("vOutro"), i.other);
    x.text(QStringLiteral("indTot"), QStringLiteral("1"));
    // nItemPed is written only together with xPed, so an order item without an order number is
    // left out.
    if (!i.order.isEmpty()) {
        x.text(QStringLiteral("xPed"), i.order);
        x.text(QStringLiteral("nItemPed"), i.orderItem);
    }
    x.close();

    x.open(QStringLiteral("imposto"));
    x.open(QStringLiteral("ICMS"));
    x.open(QStringLiteral("ICMS00"));
    x.text(QStringLiteral("orig"), QStringLiteral("0"));
    x.text(QStringLiteral("CST"), QStringLiteral("00"));
    x.text(QStringLiteral("modBC"), QStringLiteral("3"));
    x.money(QStringLiteral("vBC"), v.icmsBase);
    x.rate(QStringLiteral("pICMS"), i.icmsRate);
    x.money(QStringLiteral("vICMS"), v.icms);
    x.close();
    x.close();
    x.open(QStringLiteral("IPI"));
    x.text(QStringLiteral("cEnq"), QStringLiteral("999"));
    // A zero rate writes IPINT with CST 53 and no base or value. A positive rate writes IPITrib
    // with CST 50.
    if (i.ipiRate > 0) {
        x.open(QStringLiteral("IPITrib"));
        x.text(QStringLiteral("CST"), QStringLiteral("50"));
        x.money(QStringLiteral("vBC"), v.ipiBase);
        x.rate(QStringLiteral("pIPI"), i.ipiRate);
        x.money(QStringLiteral("vIPI"), v.ipi);
    } else {
        x.open(QStringLiteral("IPINT"));
        x.text(QStringLiteral("CST"), QStringLiteral("53"));
    }
    x.close();
    x.close();
    // PIS and COFINS share one shape. The tuple supplies each group's element names, rate and
    // value, and both use the item total as base.
    for (auto [group, kind, rateName, valueName, rate, value] :
         {std::tuple{"PIS", "PISAliq", "pPIS", "vPIS", i.pisRate, v.pis},
          {"COFINS", "COFINSAliq", "pCOFINS", "vCOFINS", i.cofinsRate, v.cofins}}) {
        x.open(QLatin1String(group));
        x.open(QLatin1String(kind));
        x.text(QStringLiteral("CST"), QStringLiteral("01"));
        x.money(QStringLiteral("vBC"), v.total);
        x.rate(QLatin1String(rateName), rate);
        x.money(QLatin1String(valueName), value);
        x.close();
        x.close();
    }
    if (i.reform) {
        x.open(QStringLiteral("IBSCBS"));
        x.text(QStringLiteral("CST"), QStringLiteral("000"));
        x.text(QStringLiteral("cClassTrib"), QStringLiteral("000001"));
        x.open(QStringLiteral("gIBSCBS"));
        x.money(QStringLiteral("vBC"), v.reformBase);
        x.open(QStringLiteral("gIBSUF"));
        // The municipal IBS share is written as zero, so vIBS equals the state share.
        x.rate(QStringLiteral("pIBSUF"), 0.1);
        x.money(QStringLiteral("vIBSUF"), v.ibs);
        x.close();
        x.open(QStringLiteral("gIBSMun"));
        x.rate(QStringLiteral("pIBSMun"), 0);
        x.money(QStringLiteral("vIBSMun"), 0);
        x.close();
        x.money(QStringLiteral("vIBS"), v.ibs);
        x.open(QStringLiteral("gCBS"));
        x.rate(QStringLiteral("pCBS"), 0.9);
        x.money(QStringLiteral("vCBS"), v.cbs);
        x.close();
        x.close();
        x.close();
    }
    x.close(); // imposto
    // Ends the det element, which was opened directly on the stream writer.
    w.writeEndElement();
}

} // namespace

// Assembles the 43 characters in key order, then appends the check digit. The parts are the state
// code, the yyMM of issue, the issuer CNPJ, model 55, the series padded to 3, the number padded to
// 9, emission type 1 and the numeric code. The key is 44 long only when issuerCnpj has 14
// characters, numericCode has 8 and the state is known. Example: series "1" and number 42 become
// "001" and "000000042".
QString accessKeyOf(const NfeSpec& s) {
    return completeAccessKey(stateCodeOf(s.issuerState) +
                             s.issued.toString(QStringLiteral("yyMM")) + s.issuerCnpj +
                             QStringLiteral("55") +
                             QString::number(s.series.toInt()).rightJustified(3, QLatin1Char('0')) +
                             QString::number(s.number).rightJustified(9, QLatin1Char('0')) +
                             QStringLiteral("1") + s.numericCode);
}

QByteArray writeNfeXml(const NfeSpec& s) {
    // The key is computed first because the infNFe Id, cUF, cDV and protNFe's chNFe all come from
    // it.
    const QString key = accessKeyOf(s);
    QByteArray out;
    Writer x(&out);
    auto& w = x.w();
    x.root(QStringLiteral("nfeProc"), QStringLiteral("4.00"));
    w.writeStartElement(QStringLiteral("NFe"));
    w.writeStartElement(QStringLiteral("infNFe"));
    w.writeAttribute(QStringLiteral("versao"), QStringLiteral("4.00"));
    w.writeAttribute(QStringLiteral("Id"), QStringLiteral("NFe") + key);

    x.open(QStringLiteral("ide"));
    // cUF and cDV are cut from the key itself, so they always agree with it.
    x.text(QStringLiteral("cUF"), key.left(2));
    x.text(QStringLiteral("cNF"), s.numericCode);
    x.text(QStringLiteral("natOp"), QStringLiteral("Venda de mercadoria"));
    x.text(QStringLiteral("mod"), QStringLiteral("55"));
    // The series is parsed as a number, so "01" and "1" both give "1". A non-numeric series gives
    // 0.
    x.text(QStringLiteral("serie"), QString::number(s.series.toInt()));
    x.text(QStringLiteral("nNF"), QString::number(s.number));
    x.text(QStringLiteral("dhEmi"), dateTime(s.issued));
    x.text(QStringLiteral("tpNF"), QStringLiteral("1"));
    x.text(QStringLiteral("idDest"), QStringLiteral("1"));
    x.text(QStringLiteral("tpImp"), QStringLiteral("1"));
    x.text(QStringLiteral("tpEmis"), QStringLiteral("1"));
    x.text(QStringLiteral("cDV"), key.right(1));
    x.text(QStringLiteral("tpAmb"), s.environment);
    x.text(QStringLiteral("finNFe"), QStringLiteral("1"));
    x.close();

    x.open(QStringLiteral("emit"));
    x.text(QStringLiteral("CNPJ"), s.issuerCnpj);
    x.text(QStringLiteral("xNome"), s.issuerName);
    x.open(QStringLiteral("enderEmit"));
    x.text(QStringLiteral("UF"), s.issuerState);
    x.close();
    x.text(QStringLiteral("IE"), s.issuerIe);
    x.text(QStringLiteral("CRT"), QStringLiteral("3"));
    x.close();

    x.open(QStringLiteral("dest"));
    // Recipient kind "F" writes a CPF element; any other kind writes a CNPJ element.
    x.text(s.recipientKind == u"F" ? QStringLiteral("CPF") : QStringLiteral("CNPJ"),
           s.recipientTaxId);
    x.text(QStringLiteral("xNome"), s.recipientName);
    // indIEDest is 9 when no state registration is given. It is 1 when there is one, and the IE
    // element follows.
    x.text(QStringLiteral("indIEDest"),
           s.recipientIe.isEmpty() ? QStringLiteral("9") : QStringLiteral("1"));
    if (!s.recipientIe.isEmpty())
        x.text(QStringLiteral("IE"), s.recipientIe);
    x.close();

    // Sums values that are already rounded per item, so each total matches the sum of what the det
    // elements show. ipiBase is not accumulated.
    ItemValues sum;
    double discount = 0, freight = 0, insurance = 0, other = 0;
    for (int n = 0; n < s.items.size(); ++n) {
        const NfeItemSpec& i = s.items[n];
        const ItemValues v = valuesOf(i);
        writeItem(x, n + 1, i, v);
        sum.total += v.total;
        sum.icmsBase += v.icmsBase;
        sum.icms += v.icms;
        sum.ipi += v.ipi;
        sum.pis += v.pis;
        sum.cofins += v.cofins;
        sum.reformBase += v.reformBase;
        sum.ibs += v.ibs;
        sum.cbs += v.cbs;
        discount += i.discount;
        freight += i.freight;
        insurance += i.insurance;
        other += i.other;
    }
    // vNF is products less discount, plus freight, insurance, other charges and IPI. ICMS, PIS and
    // COFINS are inside the price and are not added. Example: products 100.00, discount 5.00,
    // freight 10.00 and IPI 5.00 give 110.00.
    const double invoice = round2(sum.total - discount + freight + insurance + other + sum.ipi);
    x.open(QStringLiteral("total"));
    x.open(QStringLiteral("ICMSTot"));
    // The ICMSTot elements are written in this fixed order. Taxes the writer never uses are
    // written as 0.00.
    for (auto [name, value] : {std::pair{"vBC", sum.icmsBase},
                               {"vICMS", sum.icms},
                               {"vICMSDeson", 0.0},
                               {"vFCP", 0.0},
                               {"vBCST", 0.0},
                               {"vST", 0.0},
                               {"vFCPST", 0.0},
                               {"vFCPSTRet", 0.0},
                               {"vProd", sum.total},
                               {"vFrete", freight},
                               {"vSeg", insurance},
                               {"vDesc", discount},
                               {"vII", 0.0},
                               {"vIPI", sum.ipi},
                               {"vIPIDevol", 0.0},
                               {"vPIS", sum.pis},
                               {"vCOFINS", sum.cofins},
                               {"vOutro", other},
                               {"vNF", invoice}})
        x.money(QLatin1String(name), value);
    x.close();
    // IBSCBSTot is written only when at least one reform item contributed a base.
    if (sum.reformBase > 0) {
        x.open(QStringLiteral("IBSCBSTot"));
        x.money(QStringLiteral("vBCIBSCBS"), sum.reformBase);
        x.open(QStringLiteral("gIBS"));
        x.money(QStringLiteral("vIBS"), sum.ibs);
        x.close();
        x.open(QStringLiteral("gCBS"));
        x.money(QStringLiteral("vCBS"), sum.cbs);
        x.close();
        x.close();
    }
    x.close();

    x.open(QStringLiteral("transp"));
    // modFrete is 9, with no transporta group, when there is no carrier CNPJ. Otherwise it is 0
    // and the carrier is named.
    x.text(QStringLiteral("modFrete"),
           s.carrierCnpj.isEmpty() ? QStringLiteral("9") : QStringLiteral("0"));
    if (!s.carrierCnpj.isEmpty()) {
        x.open(QStringLiteral("transporta"));
        x.text(QStringLiteral("CNPJ"), s.carrierCnpj);
        x.text(QStringLiteral("xNome"), s.carrierName);
        x.close();
    }
    x.close();

    if (s.instalments > 0) {
        x.open(QStringLiteral("cobr"));
        // The invoice value is split in whole cents, and the first instalments take one extra cent
        // each until the remainder runs out. Example: 100.00 in 3 instalments gives 33.34, 33.33
        // and 33.33.
        const qint64 cents = std::llround(invoice * 100);
        for (int n = 0; n < s.instalments; ++n) {
            const qint64 share = cents / s.instalments + (n < cents % s.instalments ? 1 : 0);
            x.open(QStringLiteral("dup"));
            x.text(QStringLiteral("nDup"),
                   QString::number(n + 1).rightJustified(3, QLatin1Char('0')));
            // Duplicate n falls n + 1 months after the issue date. QDate::addMonths moves a day
            // missing from the target month to that month's last day.
            x.text(QStringLiteral("dVenc"), s.issued.date().addMonths(n + 1).toString(Qt::ISODate));
            x.money(QStringLiteral("vDup"), double(share) / 100.0);
            x.close();
        }
        x.close();
    }
    w.writeEndElement(); // infNFe
    w.writeEndElement(); // NFe

    w.writeStartElement(QStringLiteral("protNFe"));
    w.writeAttribute(QStringLiteral("versao"), QStringLiteral("4.00"));
    x.open(QStringLiteral("infProt"));
    x.text(QStringLiteral("tpAmb"), s.environment);
    x.text(QStringLiteral("verAplic"), QStringLiteral("SP_NFE_PL009_V4"));
    x.text(QStringLiteral("chNFe"), key);
    // Receipt is stamped two minutes after issue, so dhRecbto always follows dhEmi.
    x.text(QStringLiteral("dhRecbto"), dateTime(s.issued.addSecs(120)));
    x.text(QStringLiteral("nProt"), s.protocolNumber);
    x.text(QStringLiteral("cStat"), QStringLiteral("100"));
    x.text(QStringLiteral("xMotivo"), QStringLiteral("Autorizado o uso da NF-e"));
    x.close();
    w.writeEndElement();
    w.writeEndElement(); // nfeProc
    w.writeEndDocument();
    return out;
}

// Writes the request event and the registered retEvento for the same key. cOrgao is taken from the
// key's first two characters. The environment is fixed at 1. detEvento carries a fixed nProt and a
// fixed justification, while the protocol argument appears only in retEvento.
QByteArray writeCancellationXml(const QString& key, const QString& issuerCnpj,
                                const QString& protocol, const QDateTime& at) {
    QByteArray out;
    Writer x(&out);
    auto& w = x.w();
    x.root(QStringLiteral("procEventoNFe"), QStringLiteral("1.00"));
    x.open(QStringLiteral("evento"));
    x.open(QStringLiteral("infEvento"));
    x.text(QStringLiteral("cOrgao"), key.left(2));
    x.text(QStringLiteral("tpAmb"), QStringLiteral("1"));
    x.text(QStringLiteral("CNPJ"), issuerCnpj);
    x.text(QStringLiteral("chNFe"), key);
    x.text(QStringLiteral("dhEvento"), dateTime(at));
    x.text(QStringLiteral("tpEvento"), QStringLiteral("110111"));
    x.text(QStringLiteral("nSeqEvento"), QStringLiteral("1"));
    x.open(QStringLiteral("detEvento"));
    x.text(QStringLiteral("descEvento"), QStringLiteral("Cancelamento"));
    x.text(QStringLiteral("nProt"), QStringLiteral("135240000000001"));
    x.text(QStringLiteral("xJust"), QStringLiteral("Pedido cancelado pelo cliente antes do envio"));
    x.close();
    x.close();
    x.close();
    x.open(QStringLiteral("retEvento"));
    x.open(QStringLiteral("infEvento"));
    x.text(QStringLiteral("tpAmb"), QStringLiteral("1"));
    x.text(QStringLiteral("cStat"), QStringLiteral("135"));
    x.text(QStringLiteral("xMotivo"), QStringLiteral("Evento registrado e vinculado a NF-e"));
    x.text(QStringLiteral("chNFe"), key);
    x.text(QStringLiteral("tpEvento"), QStringLiteral("110111"));
    // Registration is stamped one minute after the event time.
    x.text(QStringLiteral("dhRegEvento"), dateTime(at.addSecs(60)));
    x.text(QStringLiteral("nProt"), protocol);
    x.close();
    x.close();
    // Ends procEventoNFe, the root element opened by root().
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

} // namespace nfe::fiscal
