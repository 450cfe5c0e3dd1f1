// The closing's packets are held to their documented layouts: a name another client guessed, a
// field of the wrong kind, a text past its size or a row without its key is refused with the
// argument and the field named, and nothing is stored. Before, an unknown name was dropped
// unread (every item then lacked its taxes) and a missing key failed as a server failure.

#include "tests/support/server/closing_calls.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nfe;
using namespace nfe::rpc;
using namespace nfe::fixture::closing_calls;

namespace {

class ClosingPackets : public ClosingServer {};

// The packet of argument `position` (from 1), changed by `change`.
void changePacket(QList<Arg>& args, int position,
                  const std::function<void(data::DataPacket&)>& change) {
    data::DataPacket p = args[position - 1].value.toPacket();
    change(p);
    args[position - 1].value = Value(p);
}

qsizetype fieldAt(const data::DataPacket& p, const QString& name) {
    for (qsizetype i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name == name)
            return i;
    ADD_FAILURE() << "no field " << name.toStdString();
    return 0;
}

void rename(data::DataPacket& p, const QString& from, const QString& to) {
    p.fields[fieldAt(p, from)].name = to;
}

void drop(data::DataPacket& p, const QString& name) {
    const qsizetype at = fieldAt(p, name);
    p.fields.removeAt(at);
    for (data::PacketRow& r : p.rows)
        r.values.removeAt(at);
}

} // namespace

TEST_F(ClosingPackets, RefusesWhatItsLayoutDoesNotHoldNamingTheField) {
    struct Case {
        const char* what;
        int position;
        std::function<void(data::DataPacket&)> change;
        const char* named; // what the refusal must say
    };
    const Case cases[] = {
        {"item taxes in the stored table's names", 7,
         [](data::DataPacket& p) { rename(p, "NRSEQIMPOIT", "NRSEQITPROD"); },
         "Argumento 7 do fechamento (cdsTrabItProImpos): campo NRSEQITPROD desconhecido"},
        {"tax totals in the stored table's names", 8,
         [](data::DataPacket& p) { rename(p, "CDIMPOSTOT", "CDIMPOSTO"); },
         "Argumento 8 do fechamento (cdsImpoNFAF): campo CDIMPOSTO desconhecido"},
        {"a calculated field of the screen", 8,
         [](data::DataPacket& p) { rename(p, "IDPRODNOTA", "IDIMAGEM"); },
         "campo IDIMAGEM desconhecido"},
        {"items without their sequence", 10, [](data::DataPacket& p) { drop(p, "NRSEQITPROD"); },
         "Argumento 10 do fechamento (cdsItemProduto): falta o campo NRSEQITPROD"},
        {"an item tax without its tax", 7,
         [](data::DataPacket& p) { p.rows[1].values[fieldAt(p, "CDIMPOSTOIT")] = QString(" "); },
         "(cdsTrabItProImpos): a linha 2 não tem CDIMPOSTOIT"},
        {"an instalment without its sequence", 5,
         [](data::DataPacket& p) { p.rows[0].values[fieldAt(p, "NRSEQVENPAG")] = QVariant(); },
         "(cdsContaPagar): a linha 1 não tem NRSEQVENPAG"},
        {"a value sent as text", 1,
         [](data::DataPacket& p) {
             const qsizetype at = fieldAt(p, "VRNOTAFISC");
             p.fields[at].kind = data::FieldKind::String;
             p.rows[0].values[at] = QString("115,00");
         },
         "Argumento 1 do fechamento (cdsNotaFiscal): campo VRNOTAFISC é texto; o leiaute pede "
         "número decimal"},
        {"a series past its five characters", 1,
         [](data::DataPacket& p) { p.rows[0].values[fieldAt(p, "CDSERIEENTR")] = "123456"; },
         "a linha 1 tem CDSERIEENTR com 6 caracteres; o máximo é 5"},
        {"the header without its launch", 1, [](data::DataPacket& p) { drop(p, "NRLANCTONF"); },
         "falta o campo NRLANCTONF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<Arg> args = closingArgs(draft());
        changePacket(args, c.position, c.change);
        const Answer a = desk_->call("FechaNotaFiscal", args);
        EXPECT_EQ(int(a.error), int(ErrorCode::Refused)) << a.message.toStdString();
        EXPECT_TRUE(a.message.contains(QString::fromUtf8(c.named))) << a.message.toStdString();
    }
    EXPECT_EQ(count("NOTAFISCAL", "NRNOTAFISC = '777001'"), 0);
}

TEST_F(ClosingPackets, NamesInAnyCaseIntegersForFloatsAndRowsTheClerkDeletedPass) {
    QList<Arg> args = closingArgs(draft());
    changePacket(args, 8, [](data::DataPacket& p) {
        rename(p, "CDIMPOSTOT", "cdImposTot");
        const qsizetype at = fieldAt(p, "VRIMPOSTOT");
        p.fields[at].kind = data::FieldKind::Integer;
        for (data::PacketRow& r : p.rows)
            r.values[at] = qint64(std::llround(r.values[at].toDouble()));
    });
    // An item deleted on screen is left out unread, however little it carries.
    changePacket(args, 10, [](data::DataPacket& p) {
        data::PacketRow gone = p.rows.first();
        gone.values[fieldAt(p, "CDPRODUTO")] = QString();
        gone.values[fieldAt(p, "IDDELETE")] = QString("S");
        p.rows.append(gone);
    });
    const Result r = resultOf(desk_->call("FechaNotaFiscal", args));
    EXPECT_FALSE(r.failed()) << r.codes.join(' ').toStdString();
    EXPECT_EQ(count("IMPOSNFTOT", "NRLANCTONF = '" + r.launch + "'"), 4);
}
