/*
 * Tests that decodePacket refuses malformed or oversized packets with a Portuguese message naming
 * what failed, and accepts valid packets written in non-preferred forms. Each packet is spelled in
 * hex through the HEAD and field macros. bytes() turns the hex into input, and refusal() turns the
 * outcome into the PacketError text, or "decoded" when nothing was refused. The malformed table
 * pairs each packet with a fragment its message must contain.
 */
#include "platform/data/packet.h"

#include <gmock/gmock.h>

using namespace nfe::data;

namespace {

// Packets written byte by byte in hex, spaces ignored. HEAD is the packet list of four items
// with its magic and version; the fields and rows follow.
#define HEAD "84 64 4e464550 01 "
#define TEXT3 "83 61 41 01 03 "    // ["A", String, 3]
#define INT "83 61 4e 03 00 "      // ["N", Integer, 0]
#define FLOAT "83 61 46 02 00 "    // ["F", Float, 0]
#define DATETIME "83 61 44 05 00 " // ["D", DateTime, 0]

// Spaces are stripped before fromHex, so packets can be laid out item by item.
QByteArray bytes(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Returns "decoded" on success, so a packet wrongly accepted fails the substring check with a
// readable text.
std::string refusal(const QByteArray& input, const PacketLimits& limits = {}) {
    try {
        decodePacket(input, limits);
    } catch (const PacketError& e) {
        return e.what();
    }
    return "decoded";
}

// fragment is matched as a substring, so each case checks only the distinctive part of its
// message. The shared prefix is checked once, in the test.
struct Malformed {
    const char* name;
    const char* hex;
    const char* fragment;
};

// Covers truncation, trailing bytes, the wrong outer shape, magic and version, indefinite lengths,
// declared counts larger than the input, bad field descriptors, values of the wrong kind,
// out-of-range numbers and dates, and the row-state rules.
const Malformed malformed[] = {
    {"empty input", "", "os dados terminam antes do fim do pacote"},
    {"text cut short", HEAD "81" TEXT3 "81 82 00 61",
     "linha 1, campo A: texto ou nulo declara 1 bytes e restam 0"},
    {"integer cut short", HEAD "81" INT "81 82 00 1b 0000", "os dados terminam antes"},
    {"trailing bytes", HEAD "80 80 00 00", "2 bytes sobrando depois do pacote"},
    {"not a list", "a0", "esperado lista do pacote, encontrado mapa"},
    {"three items", "83 64 4e464550 01 80", "o pacote tem 3 itens, esperados 4"},
    {"no magic", "84 01 01 80 80", "falta a marca NFEP"},
    {"wrong magic", "84 64 4e464551 01 80 80", "marca diferente de NFEP"},
    {"newer version", "84 64 4e464550 02 80 80", "versão 2 não suportada"},
    {"indefinite packet", "9f 64 4e464550 01 80 80 ff", "lista do pacote de tamanho indefinido"},
    {"indefinite rows", HEAD "80 9f ff", "lista de linhas de tamanho indefinido"},
    {"indefinite text", HEAD "81" TEXT3 "81 82 00 7f 61 78 ff",
     "texto ou nulo de tamanho indefinido"},
    {"row count past the input", HEAD "80 99 03e8 81 00",
     "lista de linhas declara 1000 itens e restam"},
    {"huge field count", HEAD "9b ffffffffffffffff",
     "lista de campos declara 18446744073709551615 itens"},
    {"huge text length", HEAD "81" TEXT3 "81 82 00 7b 7fffffffffffffff",
     "declara 9223372036854775807 bytes"},
    {"short field descriptor", HEAD "81 82 61 41 01 80", "descrição do campo 1 sem os 3 itens"},
    {"unknown kind", HEAD "81 83 61 41 09 00 80", "tipo de campo desconhecido 9"},
    {"kind zero", HEAD "81 83 61 41 00 00 80", "tipo de campo desconhecido 0"},
    {"size on an integer", HEAD "81 83 61 4e 03 05 80", "só campos texto têm tamanho"},
    {"size past int", HEAD "81 83 61 41 01 1a 80000000 80",
     "tamanho do campo 2147483648 acima do máximo"},
    {"nameless field", HEAD "81 83 60 01 03 80", "campo sem nome"},
    {"name used twice", HEAD "82" TEXT3 "83 61 61 02 00 80", "nome de campo repetido: a"},
    {"integer in a text field", HEAD "81" TEXT3 "81 82 00 05",
     "linha 1, campo A: esperado texto ou nulo, encontrado inteiro sem sinal"},
    {"bytes in a text field", HEAD "81" TEXT3 "81 82 00 41 78", "encontrado sequência de bytes"},
    {"text in an integer field", HEAD "81" INT "81 82 00 61 31",
     "esperado inteiro ou nulo, encontrado texto"},
    {"integer in a float field", HEAD "81" FLOAT "81 82 00 01", "esperado número decimal ou nulo"},
    {"text longer than its size", HEAD "81" TEXT3 "81 82 00 64 61626364",
     "texto de 4 caracteres excede o tamanho 3"},
    {"text far longer than its size", HEAD "81" TEXT3 "81 82 00 6d 61616161616161616161616161",
     "texto longo demais: 13 bytes (máximo 12)"},
    {"invalid UTF-8", HEAD "81" TEXT3 "81 82 00 62 c328", "texto com UTF-8 inválido"},
    {"unknown row state", HEAD "81" TEXT3 "81 82 04 61 78", "estado de linha desconhecido 4"},
    {"originals on an insert", HEAD "81" TEXT3 "81 83 01 61 78 61 79",
     "linha 1: valores originais numa linha inserida"},
    {"modified without originals", HEAD "81" TEXT3 "82 82 00 f6 82 02 61 78",
     "linha 2: linha alterada sem os valores originais"},
    {"row count off", HEAD "81" TEXT3 "81 84 00 61 78 f6 f6",
     "linha inalterada com 4 itens para 1 campos"},
    {"row without a state", HEAD "81" TEXT3 "81 80 00", "linha vazia"},
    {"nested list as a value", HEAD "81" TEXT3 "81 82 00 81 61 78", "encontrado lista"},
    {"undefined as a value", HEAD "81" TEXT3 "81 82 00 f7", "encontrado valor simples 23"},
    {"uint64 above int64", HEAD "81" INT "81 82 00 1b 8000000000000000",
     "inteiro 9223372036854775808 acima do limite"},
    {"below int64", HEAD "81" INT "81 82 00 3b 8000000000000000", "abaixo do limite de 64 bits"},
    {"NaN", HEAD "81" FLOAT "81 82 00 fb 7ff8000000000000", "número não finito"},
    {"half-precision infinity", HEAD "81" FLOAT "81 82 00 f9 7c00", "número não finito"},
    {"date without its tag", HEAD "81" DATETIME "81 82 00 01",
     "esperado data e hora ou nulo, encontrado inteiro"},
    {"date with a foreign tag", HEAD "81" DATETIME "81 82 00 c1 01", "etiqueta 1 desconhecida"},
    {"date tag around text", HEAD "81" DATETIME "81 82 00 d9da70 61 78",
     "esperado milissegundos da data e hora"},
    {"date tag around a tag", HEAD "81" DATETIME "81 82 00 d9da70 d9da70 01",
     "encontrado etiqueta 55920"},
    {"year 10000", HEAD "81" DATETIME "81 82 00 d9da71 1b 0000e677d21fdc00",
     "fora dos anos 1 a 9999"},
    {"original of the wrong kind", HEAD "81" INT "81 83 02 01 f4",
     "campo N (original): esperado inteiro ou nulo, encontrado lógico"},
};

} // namespace

TEST(PacketDecode, RefusesMalformedPacketsSayingWhy) {
    for (const Malformed& m : malformed) {
        SCOPED_TRACE(m.name);
        const std::string why = refusal(bytes(m.hex));
        // Every refusal carries the same prefix, whichever check failed.
        EXPECT_THAT(why, ::testing::StartsWith("pacote corrompido: "));
        EXPECT_THAT(why, ::testing::HasSubstr(m.fragment));
    }
}

TEST(PacketDecode, AcceptsShorterFloatsAndNonPreferredIntegers) {
    // Other encoders may shorten floats or widen integer headers; the values are the same.
    const DataPacket p = decodePacket(
        bytes(HEAD "82" FLOAT INT "82 83 00 f9 3e00 1b 0000000000000005 83 00 fa 3fc00000 38 17"));
    ASSERT_EQ(p.rows.size(), 2);
    // Integers come back as qint64 whatever header width the input used.
    EXPECT_EQ(p.rows[0].values, (QList<QVariant>{1.5, QVariant::fromValue(qint64(5))}));
    EXPECT_EQ(p.rows[1].values, (QList<QVariant>{1.5, QVariant::fromValue(qint64(-24))}));
}

TEST(PacketDecode, RefusesWhatIsPastTheLimits) {
    const QByteArray twoFieldsTwoRows =
        bytes(HEAD "82" TEXT3 INT "82 83 00 63 616263 01 83 00 f6 f6");
    // The packet is valid under the default limits, so each case below fails only on the one limit
    // it lowers.
    ASSERT_NO_THROW(decodePacket(twoFieldsTwoRows));
    struct Case {
        PacketLimits limits;
        const char* fragment;
    };
    // maxBytes is one below the packet's size, so the message reports 30 bytes against a limit of
    // 29.
    const Case cases[] = {
        {{.maxBytes = twoFieldsTwoRows.size() - 1}, "pacote grande demais: 30 bytes (limite 29)"},
        {{.maxFields = 1}, "pacote grande demais: 2 campos (limite 1)"},
        {{.maxRows = 1}, "pacote grande demais: 2 linhas (limite 1)"},
        {{.maxStringBytes = 2},
         "pacote grande demais: linha 1, campo A: texto de 3 bytes (limite 2)"},
    };
    // Only the fragment is checked, since the size messages follow their own prefix.
    for (const Case& c : cases)
        EXPECT_THAT(refusal(twoFieldsTwoRows, c.limits), ::testing::HasSubstr(c.fragment));
}
