// Another client's closing and deletion, built from docs/protocol.md alone: the packet layouts,
// the method signatures, the closing's packet table and the item-tax names are read from the
// document, not from the contract, and the calls go over HTTP. When the document stops being
// enough to store and delete an invoice, this test fails.

#include "tests/support/server/closing_calls.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;

namespace {

using Fields = QMap<QString, QVariant>;

// What docs/protocol.md says, as a client written from it would read it.
struct Document {
    // Each layout named under "Packet layouts" maps to its fields, in the order the document lists
    // them.
    QMap<QString, QList<data::FieldDesc>> layouts;
    QMap<QString, QString> signatures;  // method -> its first signature's letters
    QMap<int, QString> closingLayouts;  // packet argument of FechaNotaFiscal -> layout
    QMap<QString, QString> workTaxName; // cdsImpoItemAF name -> cdsTrabItProImpos name

    // Walks the document line by line, tracking the current "##" and "###" headings. Each kind of
    // table row is taken only under the heading it belongs to, so the same row shape elsewhere is
    // ignored. If the file cannot be opened, the test fails and the Document comes back empty,
    // which the test's first ASSERTs then stop on.
    static Document read() {
        QFile file(QStringLiteral(NFE_SOURCE_DIR "/docs/protocol.md"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        Document d;
        // `field` matches a backquoted name followed by a kind letter, where S carries a size:
        // "`NAME` S4" gives name NAME, kind S and size 4. `methodRow` captures a method and its
        // first backquoted signature. `packetRow` captures an argument number and its layout.
        // `nameRow` captures a pair of names.
        static const QRegularExpression heading(QStringLiteral("^(#+) (.*)$")),
            layoutName(QStringLiteral("^### `(\\w+)`$")),
            field(QStringLiteral("`(\\w+)` (S(\\d+)|F|I|B|D)\\b")),
            methodRow(QStringLiteral("^\\| `(\\w+)` \\| (none|`([^`]*)`( / `[^`]*`)*) \\|")),
            packetRow(QStringLiteral("^\\| (\\d+) \\| [^|]+ \\| `(\\w+)` \\|")),
            nameRow(QStringLiteral("^\\| `(\\w+)` \\| `(\\w+)` \\|$")),
            names(QStringLiteral("`(\\w+)`"));
        QString part, section, layout; // the "##" heading, the "###" one, a layout's name
        for (const QString& line : lines) {
            // A two-hash heading sets part and clears section; a heading of any other depth sets
            // section. A layout is current only after a "### `name`" heading under "Packet
            // layouts", and every other heading ends it, so field matching stops at the next
            // heading.
            if (const auto h = heading.match(line); h.hasMatch()) {
                (h.captured(1).size() == 2 ? part : section) = h.captured(2);
                if (h.captured(1).size() == 2)
                    section.clear();
                const auto l = layoutName.match(line);
                layout = l.hasMatch() && part == u"Packet layouts" ? l.captured(1) : QString();
                continue;
            }
            if (!layout.isEmpty())
                for (auto it = field.globalMatch(line); it.hasNext();) {
                    const auto m = it.next();
                    const QString kind = m.captured(2).left(1);
                    d.layouts[layout].append({m.captured(1),
                                              kind == u"S"   ? data::FieldKind::String
                                              : kind == u"F" ? data::FieldKind::Float
                                              : kind == u"I" ? data::FieldKind::Integer
                                              : kind == u"B" ? data::FieldKind::Boolean
                                                             : data::FieldKind::DateTime,
                                              m.captured(3).toInt()});
                }
            // Rows count only under "Methods of the data modules" and in a section whose title
            // holds a dot. Capture 3 is the first signature, so "`S S&` / `S`" keeps "S S&". A
            // "none" row leaves capture 3 empty, giving an empty signature.
            if (part == u"Methods of the data modules" && section.contains(u'.'))
                if (const auto m = methodRow.match(line); m.hasMatch())
                    d.signatures[m.captured(1)] = m.captured(3).split(u'/').first().trimmed();
            // Only rows under exactly this section map an argument number to a layout; the test
            // expects ten of them.
            if (section == QLatin1String("Packets of `FechaNotaFiscal`"))
                if (const auto m = packetRow.match(line); m.hasMatch())
                    d.closingLayouts[m.captured(1).toInt()] = m.captured(2);
            // Under "Item taxes", a row of two names maps a GetImpoItem field to its work-packet
            // name. A row ending "| the same names |" maps each backquoted name on it to itself.
            if (part == u"Closing an invoice" && section == u"Item taxes" &&
                line.startsWith(u'|')) {
                if (const auto m = nameRow.match(line); m.hasMatch())
                    d.workTaxName[m.captured(1)] = m.captured(2);
                else if (line.endsWith(QLatin1String("| the same names |")))
                    for (auto it = names.globalMatch(line); it.hasNext();) {
                        const QString n = it.next().captured(1);
                        d.workTaxName[n] = n;
                    }
            }
        }
        return d;
    }

    // A packet in a documented layout: every field of the layout, the rows' values by name.
    data::DataPacket packet(const QString& layout, const QList<Fields>& rows,
                            data::RowState state = data::RowState::Inserted) const {
        // The packet carries the layout's fields whole. Each row holds one value per field, null
        // where the row omits it. A name outside the layout fails the test, and its value is not
        // sent.
        EXPECT_TRUE(layouts.contains(layout)) << layout.toStdString();
        data::DataPacket p;
        p.fields = layouts.value(layout);
        for (const Fields& values : rows) {
            data::PacketRow row;
            row.state = state;
            for (const data::FieldDesc& f : p.fields)
                row.values << values.value(f.name);
            for (const QString& name : values.keys())
                EXPECT_TRUE(std::any_of(p.fields.cbegin(), p.fields.cend(),
                                        [&](const data::FieldDesc& f) { return f.name == name; }))
                    << name.toStdString() << " is not a field of " << layout.toStdString();
            p.rows << row;
        }
        return p;
    }

    // A call's arguments in the documented signature's kinds and marks; a null value of a text,
    // number or flag is sent as its empty value, as a client with nothing to say would.
    QList<Arg> args(const QString& method, const QList<Value>& values) const {
        // The signature's letters are split on spaces, one per argument, and a count mismatch
        // fails the test. Only a letter's first character picks the kind, and a trailing '&' marks
        // the argument: "S&" is a marked String. An unknown letter gives Variant.
        const QStringList letters = signatures.value(method).split(u' ', Qt::SkipEmptyParts);
        EXPECT_EQ(letters.size(), values.size()) << method.toStdString();
        QList<Arg> out;
        for (qsizetype i = 0; i < letters.size(); ++i) {
            const QChar k = letters[i][0];
            const ArgKind kind = k == u'S'   ? ArgKind::String
                                 : k == u'D' ? ArgKind::DateTime
                                 : k == u'F' ? ArgKind::Float
                                 : k == u'B' ? ArgKind::Boolean
                                 : k == u'I' ? ArgKind::Integer
                                             : ArgKind::Variant;
            // A null DateTime or Variant value is sent as null; other kinds get their empty value.
            Value v = values.value(i);
            if (v.isNull())
                v = kind == ArgKind::String    ? Value(QString())
                    : kind == ArgKind::Float   ? Value(0.0)
                    : kind == ArgKind::Boolean ? Value(false)
                    : kind == ArgKind::Integer ? Value(qint64(0))
                                               : v;
            out << Arg{kind, letters[i].endsWith(u'&'), v};
        }
        return out;
    }
};

// The fixture adds no members of its own. Everything the test uses beyond Document comes from
// ClosingServer or the closing_calls helpers.
class DocumentedClient : public ClosingServer {};

// Returns the value under the first field with that name. A missing field, or a row shorter than
// the field list, gives a null QVariant.
QVariant valueOf(const data::DataPacket& p, const data::PacketRow& r, const QString& name) {
    for (qsizetype i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name == name)
            return r.values.value(i);
    return {};
}

} // namespace

TEST_F(DocumentedClient, ClosesAndDeletesAnInvoiceFromTheProtocolDocument) {
    const Document doc = Document::read();
    // These guards stop the test when the document's tables no longer parse into the closing's ten
    // packet arguments or the item-tax name mapping.
    ASSERT_EQ(doc.closingLayouts.size(), 10);
    ASSERT_FALSE(doc.workTaxName.isEmpty());

    // Reference data a client reads from the database, as the screens' look-ups do: the
    // branch's company and registration, and a box of twelve units of its stock product.
    const QString company = text("SELECT CDEMPRESA FROM FILIAL WHERE CDFILIAL = '0001'"),
                  registration = text("SELECT CDINSCESTA FROM FILIAL WHERE CDFILIAL = '0001'"),
                  box = text("SELECT MIN(P.CDPRODUTO) FROM PRODUTO P WHERE P.VRFATOCONV = 12 "
                             "AND P.IDPRODATIVPR = 'S' AND NOT EXISTS (SELECT 1 FROM PRODFILI F "
                             "WHERE F.CDPRODUTO = P.CDPRODUTO AND F.CDFILIAL = '0001' AND "
                             "F.IDPRODATIV = 'I')"),
                  stockProduct =
                      text("SELECT CDPRODESTO FROM PRODUTO WHERE CDPRODUTO = '" + box + "'");
    // When no product passes the query, box is empty and every later step would send a blank
    // product.
    ASSERT_FALSE(box.isEmpty());
    const QString launch = QStringLiteral("NOVOCODIGO"), type = QStringLiteral("01"),
                  sequence = QStringLiteral("0001");
    // 3 × 48.5 gives a total of 145.5.
    const double quantity = 3, unit = 48.5, total = quantity * unit;
    const QDateTime today(QDate::currentDate(), QTime(0, 0));

    // The fiscal group, as "Item taxes" says: the counterpart's, over the branch's default.
    const auto callOn = [&](const QString& module, const QString& method, QList<Value> values) {
        // callOn names the module explicitly, while the desk_->call calls further down name only
        // the method. Both shape their arguments by the document's signature.
        return desk_->transport.call(
            {module, method, nextRequestId(), desk_->session.token(), doc.args(method, values)});
    };
    // The branch's parameters must come back as exactly one row. Its CDGRUPOFISC is passed to
    // ConsultaGrupoFiscal as the default, and the string result is the group used for the taxes.
    const Answer params = callOn("Dfe00000.rdmDocFiscEntrada", "GetParamDFE", {kBranch});
    ASSERT_FALSE(params.failed()) << params.message.toStdString();
    const data::DataPacket paramDFE = params.result.toPacket();
    ASSERT_EQ(paramDFE.rows.size(), 1);
    const Answer group = callOn("Est.rdmInfoProd", "ConsultaGrupoFiscal",
                                {"F", supplier_, kBranch, "E", type,
                                 valueOf(paramDFE, paramDFE.rows[0], "CDGRUPOFISC").toString()});
    ASSERT_FALSE(group.failed()) << group.message.toStdString();

    // The item's taxes, from GetImpoItem with the arguments "Item taxes" names.
    QList<Value> taxArgs(33);
    taxArgs[0] = kBranch;
    taxArgs[1] = company;
    taxArgs[2] = registration;
    taxArgs[3] = type;
    taxArgs[4] = group.result.toString();
    taxArgs[6] = box;
    taxArgs[9] = total;
    taxArgs[10] = supplier_;
    taxArgs[15] = quantity;
    taxArgs[16] = launch;
    taxArgs[21] = unit;
    taxArgs[24] = sequence;
    taxArgs[30] = kBranch;
    const Answer taxes = desk_->call("GetImpoItem", doc.args("GetImpoItem", taxArgs));
    ASSERT_FALSE(taxes.failed()) << taxes.message.toStdString();
    // Element 0 holds one row per tax. Element 1 is passed on unchanged as the closing's totals
    // packet.
    const data::DataPacket itemTaxes = taxes.result.toArray().at(0).toPacket();
    const data::DataPacket totals = taxes.result.toArray().at(1).toPacket();
    ASSERT_FALSE(itemTaxes.rows.isEmpty());

    QList<Fields> workTaxes;
    double added = 0; // taxes on top of the price (IPI, ICMS ST) enter the invoice value
    // Each computed tax becomes a work-tax row keyed by branch, launch and sequence. It carries
    // every field the document maps, under its work name; unmapped fields are dropped.
    for (const data::PacketRow& r : itemTaxes.rows) {
        Fields w{{"CDFILIMPOIT", kBranch}, {"NRLANCIMPOIT", launch}, {"NRSEQIMPOIT", sequence}};
        for (qsizetype i = 0; i < itemTaxes.fields.size(); ++i)
            if (const QString to = doc.workTaxName.value(itemTaxes.fields[i].name); !to.isEmpty())
                w[to] = r.values[i];
        if (valueOf(itemTaxes, r, "IDTRATIMPO").toString() == u"S")
            added += valueOf(itemTaxes, r, "VRIMPOSIT").toDouble();
        workTaxes << w;
    }
    // Rounds to cents; with no added tax, the invoice value stays 145.5.
    const double value = std::round((total + added) * 100) / 100;

    // The header goes in with IDSTATUS P, and after closing the stored invoice is expected to read
    // F.
    const data::DataPacket header = doc.packet("cdsNotaFiscal", {{{"CDFILIAL", kBranch},
                                                                  {"NRLANCTONF", launch},
                                                                  {"CDEMPRESA", company},
                                                                  {"CDFILIRECE", kBranch},
                                                                  {"CDTIPOOPER", type},
                                                                  {"IDORIGDESTNF", "F"},
                                                                  {"CDFORNECED", supplier_},
                                                                  {"IDTPIJURNF", "J"},
                                                                  {"NRINSJURNF", taxId_},
                                                                  {"CDSERIEENTR", "1"},
                                                                  {"NRNOTAFISC", "4242"},
                                                                  {"CDMODDOCFISC", "01"},
                                                                  {"DTEMISSAO", today},
                                                                  {"DTENTRSAID", today},
                                                                  {"VRPRODUTOS", total},
                                                                  {"VRNOTAFISC", value},
                                                                  {"IDSTATUS", "P"}}});
    // VRFATOCONV 12 on the item is what turns the three boxes into the 36 stock units checked
    // after closing.
    const data::DataPacket items = doc.packet("cdsItemProduto", {{{"CDFILIAL", kBranch},
                                                                  {"NRLANCTONF", launch},
                                                                  {"NRSEQITPROD", sequence},
                                                                  {"CDPRODUTO", box},
                                                                  {"QTITEMPROD", quantity},
                                                                  {"VRUNITITEM", unit},
                                                                  {"VRTOTAITEM", total},
                                                                  {"VRDESCITEM", 0.0},
                                                                  {"CDFISOPEITEM", "1102"},
                                                                  {"VRFATOCONV", 12.0}}});
    // A single instalment for the whole invoice value, due 30 days after today.
    const data::DataPacket instalments =
        doc.packet("cdsContaPagar", {{{"CDFILIAL", kBranch},
                                      {"NRLANCTONF", launch},
                                      {"NRSEQVENPAG", "01"},
                                      {"NRPARCELAPAG", "01"},
                                      {"QTDIASVENPAG", 30.0},
                                      {"DTORIGVENPAG", today.addDays(30)},
                                      {"VRORIGPAG", value},
                                      {"IDSTATPAG", "A"}}});
    // The document numbers FechaNotaFiscal's packets from 1. Layout 7 is the seventh value below
    // (index 6, the work taxes) and layout 8 is the eighth (the totals). The totals must already
    // arrive in that layout.
    ASSERT_EQ(doc.closingLayouts.value(7), QStringLiteral("cdsTrabItProImpos"));
    ASSERT_EQ(doc.closingLayouts.value(8), QStringLiteral("cdsImpoNFAF"));
    EXPECT_EQ(totals.fields, doc.layouts.value("cdsImpoNFAF"));

    // The 35 arguments as "Closing an invoice" says a new invoice sends them.
    const Answer closed =
        desk_->call("FechaNotaFiscal",
                    doc.args("FechaNotaFiscal", {header,
                                                 items,
                                                 Value(),
                                                 Value(),
                                                 instalments,
                                                 Value(),
                                                 doc.packet(doc.closingLayouts.value(7), workTaxes),
                                                 totals,
                                                 Value(),
                                                 items,
                                                 kBranch,
                                                 today,
                                                 "S",
                                                 today,
                                                 today,
                                                 "NOVOCODIGO",
                                                 total,
                                                 "0",
                                                 type,
                                                 "DEMO",
                                                 "N",
                                                 "1",
                                                 kBranch,
                                                 false,
                                                 value,
                                                 "N",
                                                 false,
                                                 "",
                                                 Value(),
                                                 "N",
                                                 "P",
                                                 "N",
                                                 "S",
                                                 "",
                                                 "N"}));
    // On failure, the message shows the result's codes and its ERROOUTRO text.
    const Result r = resultOf(closed);
    ASSERT_FALSE(r.failed()) << r.codes.join(' ').toStdString() << " "
                             << r.objectOf("ERROOUTRO").toStdString();
    // The server returns the launch the invoice was stored under. Every later check uses r.launch,
    // not the launch that was sent.
    ASSERT_EQ(r.launch.size(), 10);
    EXPECT_EQ(text("SELECT IDSTATUS FROM NOTAFISCAL WHERE CDFILIAL = '0001' AND NRLANCTONF = '" +
                   r.launch + "'"),
              "F");
    // One stored item tax per row GetImpoItem computed.
    EXPECT_EQ(count("ITEMPROIMPOS", "CDFILIAL = '0001' AND NRLANCTONF = '" + r.launch + "'"),
              itemTaxes.rows.size());
    // The item's factor counts: three boxes enter as 36 units of the stock product.
    EXPECT_DOUBLE_EQ(number("SELECT SUM(QTMOVESTQ) FROM MOVESTOQUE WHERE CDFILIALNF = '0001' AND "
                            "NRLANCTONF = '" +
                            r.launch + "' AND CDPRODUTO = '" + stockProduct + "'"),
                     36);

    // The 17 arguments of "Deleting an invoice and supervisor releases".
    const Answer deleted = desk_->call(
        "DeletaNotaFiscal",
        doc.args("DeletaNotaFiscal",
                 {kBranch, r.launch, r.stockLaunch, kBranch, today, today, today, "S", "0", "",
                  type, false, "", "", "Nota fiscal " + r.launch + " excluída.", "N", "DEMO"}));
    // Deletion is checked by an empty result packet, no NOTAFISCAL row for the launch and stock
    // movements for the launch that sum to zero.
    ASSERT_FALSE(deleted.failed()) << deleted.message.toStdString();
    EXPECT_TRUE(deleted.result.toPacket().rows.isEmpty());
    EXPECT_EQ(count("NOTAFISCAL", "CDFILIAL = '0001' AND NRLANCTONF = '" + r.launch + "'"), 0);
    EXPECT_DOUBLE_EQ(number("SELECT SUM(QTMOVESTQ) FROM MOVESTOQUE WHERE CDFILIALNF = '0001' AND "
                            "NRLANCTONF = '" +
                            r.launch + "'"),
                     0);
}
