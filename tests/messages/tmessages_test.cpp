/*
 * Checks the message catalogue TMessages and the placeholder filler Format. A catalogue is built
 * from a name and "key|text" lines, either as a list or as raw file text through fromText. It is
 * read back with Msg, Contains and Keys. Lookups that fail, and catalogues that are malformed,
 * throw std::logic_error. Format fills each %s in turn and throws FormatError when the text asks
 * for more than it is given.
 */
#include "messages/tmessages.h"

#include <gtest/gtest.h>
#include <string>

using messages::Format;
using messages::FormatError;
using messages::TMessages;

namespace {

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Each line covers one lookup edge: a text holding a second bar, spaces around a text, key "1"
// beside "10", keys with spaces and operators, an empty text, and keys that differ only by case.
TMessages sample() {
    return TMessages(QStringLiteral("TfrmTeste.msgPadrao"),
                     {q("Nota|Notas Fiscais|Não há notas fiscais cadastradas."), q("L| (Filial) "),
                      q("1|janeiro"), q("10|outubro"), q("DataEntr > DataEmiss|Datas"),
                      q("PerTab<>PerInf|1/ (Aviso)Percentual"), q("Vazio|"), q("abc|minúsculo"),
                      q("ABC|maiúsculo"), q("Fili_Inf|Filial deve ser informada.")});
}

} // namespace

TEST(TMessages, TextIsEverythingAfterTheFirstBarExactlyAsStored) {
    const TMessages m = sample();
    // Only the first bar splits key from text, so the second bar stays in the text.
    EXPECT_EQ(m.Msg("Nota"), q("Notas Fiscais|Não há notas fiscais cadastradas."));
    EXPECT_EQ(m.Msg("L"), q(" (Filial) "));
    EXPECT_EQ(m.Msg("DataEntr > DataEmiss"), q("Datas"));
    EXPECT_EQ(m.Msg("PerTab<>PerInf"), q("1/ (Aviso)Percentual"));
    EXPECT_EQ(m.Msg("Vazio"), QString());
    EXPECT_EQ(m.Msg("10"), q("outubro"));
    // Looking up "1" after "10" shows that keys match whole, never by prefix.
    EXPECT_EQ(m.Msg("1"), q("janeiro"));
}

TEST(TMessages, KeepsKeysInCatalogueOrder) {
    EXPECT_EQ(sample().Keys(), QStringList({"Nota", "L", "1", "10", "DataEntr > DataEmiss",
                                            "PerTab<>PerInf", "Vazio", "abc", "ABC", "Fili_Inf"}));
}

TEST(TMessages, MissingKeyThrowsNamingCatalogueAndKey) {
    const TMessages m = sample();
    // Each key is a near miss: a prefix, an added leading or trailing space, the empty key, and
    // "0". None may match by trimming or by prefix.
    for (const char* key : {"Inexistente", "", "Not", "Nota ", " L", "0"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(m.Contains(q(key)));
        try {
            m.Msg(q(key));
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("TfrmTeste.msgPadrao"), std::string::npos) << what;
            // The key is quoted in the message, so even the empty key shows up in it as "".
            EXPECT_NE(what.find(std::string("\"") + key + "\""), std::string::npos) << what;
        }
    }
}

TEST(TMessages, ExactCaseWinsAndAnotherCaseResolvesOnlyToASingleEntry) {
    const TMessages m = sample();
    EXPECT_EQ(m.Msg("abc"), q("minúsculo"));
    EXPECT_EQ(m.Msg("ABC"), q("maiúsculo"));
    // "Fili_inf" has no exact entry, but only one entry matches it when case is ignored, so it
    // resolves to that entry.
    EXPECT_EQ(m.Msg("Fili_inf"), q("Filial deve ser informada."));
    EXPECT_EQ(m.Msg("FILI_INF"), q("Filial deve ser informada."));
    // "Abc" could be either entry: refusing it is safer than guessing.
    EXPECT_FALSE(m.Contains("Abc"));
    EXPECT_THROW(m.Msg("Abc"), std::logic_error);
}

TEST(TMessages, ReadsFileContentWithBomCrlfAndBlankLines) {
    // The content opens with a UTF-8 byte order mark, uses CRLF endings, has one blank line and
    // ends with a bare LF.
    const TMessages m =
        TMessages::fromText("arquivo", q("\xEF\xBB\xBF"
                                         "Sim|Sim\r\nDsErro|Erro: \r\n\r\nNao|Não\n"));
    EXPECT_EQ(m.Keys(), QStringList({"Sim", "DsErro", "Nao"}));
    // Only the line ending is stripped, so the trailing space after "Erro:" survives.
    EXPECT_EQ(m.Msg("DsErro"), q("Erro: "));
    EXPECT_EQ(m.Msg("Nao"), q("Não"));
}

TEST(TMessages, RefusesMalformedCatalogues) {
    const struct {
        const char* why;
        QStringList lines;
    } cases[] = {
        {"line without a bar", {"Sim|Sim", "Texto solto"}},
        {"empty key", {"|texto"}},
        {"key twice", {"Sim|Sim", "Sim|Outro"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(TMessages("ruim", c.lines), std::logic_error);
    }
}

TEST(Format, FillsPlaceholdersInOrder) {
    const struct {
        const char* text;
        QStringList values;
        const char* expected;
    } cases[] = {
        {"Recebendo nota fiscal (%s) do servidor...",
         {"Produtos"},
         "Recebendo nota fiscal (Produtos) do servidor..."},
        {"Atenção! Filial %s já atingiu %s %s do valor orçado.",
         {"0001", "85", "%"},
         "Atenção! Filial 0001 já atingiu 85 % do valor orçado."},
        {"Confirma exclusão d%s ?", {"o produto"}, "Confirma exclusão do produto ?"},
        {"Sem marcador.", {}, "Sem marcador."},
        {"Sobra %s.", {"um", "dois"}, "Sobra um."},
        {"100%% de %s", {"%s"}, "100% de %s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Values fill left to right and extras are ignored. "%%" gives a literal %, and a
        // substituted value is not scanned again, so a value "%s" stays as text.
        EXPECT_EQ(Format(q(c.text), c.values), q(c.expected));
    }
}

TEST(Format, FailsWhenTheTextAsksForMoreThanItGets) {
    // The error view relies on this failure to retry with the tax acronym twice.
    for (const char* text : {"Imposto %s do item %s.", "Percentual %d", "Termina em %"}) {
        SCOPED_TRACE(text);
        // The three failures are a second %s with no value left, a %d, and a lone % at the end.
        EXPECT_THROW(Format(q(text), {"ICMS"}), FormatError);
    }
    EXPECT_EQ(Format("Imposto %s do item %s.", {"ICMS", "ICMS"}), q("Imposto ICMS do item ICMS."));
}
