/*
 * Runs the host search helpers against a supplier dataset, with scripted dialogs answering in
 * place of real windows. Each test tells ScriptedDialogs how to answer, then calls a helper
 * through a TDataSource over the dataset. It then checks three things: the helper's return value,
 * where the dataset's cursor or the comma-separated selection string ended up, and the
 * SearchRequest the dialogs recorded. The title and the empty-list message come from a
 * "title|message" string, and a default message is used when no message part is given.
 */
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/searches.h"
#include "tests/platform/host/host_dataset_fixture.h"
#include "tests/support/host/scripted_dialogs.h"

#include <gtest/gtest.h>

using host::SearchAnswer;

namespace {

class Searches : public ::testing::Test {
protected:
    // Members are built in declaration order, so ds exists before dts takes its raw pointer and is
    // destroyed after it. The unique_ptr keeps ownership of the dataset.
    std::unique_ptr<nfe::data::TClientDataSet> ds = host::test::suppliersDataSet();
    host::TDataSource dts{nullptr, ds.get()};
    host::test::ScriptedDialogs dlg;

    // Reads the current record's supplier code, which is how the tests tell where the cursor ended
    // up.
    QString current() const { return ds->FieldByName(QStringLiteral("CDFORNECED")).AsString(); }
};

} // namespace

TEST_F(Searches, PesquisarShowsTheVisibleFieldsAsAGridWouldAndMovesToThePick) {
    dlg.pickRowWith(QStringLiteral("Borrachas"));
    EXPECT_TRUE(host::Pesquisar(dts, QStringLiteral("Fornecedores|Não há fornecedores.")));
    EXPECT_EQ(current(), QStringLiteral("0002"));
    const host::SearchRequest& seen = dlg.lastSearch();
    EXPECT_EQ(seen.title, QStringLiteral("Fornecedores"));
    // Four headers follow the dataset's visible fields in order. The first two are readable labels
    // and the last two are raw field names.
    EXPECT_EQ(seen.headers, (QStringList{"Código", "Nome", "VRLIMITE", "DTCADASTRO"}));
    ASSERT_EQ(seen.rows.size(), 3);
    // Cells are text formatted for display, with Brazilian separators: 10 becomes "10,00" and
    // 1234.5 becomes "1.234,50".
    EXPECT_EQ(seen.rows[0].mid(0, 3), (QStringList{"0001", "Aços Paraná Ltda", "10,00"}));
    EXPECT_EQ(seen.rows[2].mid(0, 3), (QStringList{"0003", "Parafusos Paraná", "1.234,50"}));
}

TEST_F(Searches, AGivenUpSearchLeavesTheRecordWhereItWas) {
    // Moves to the last record, code 0003, so the test can show that a cancelled search leaves the
    // cursor there.
    ds->Last();
    dlg.answerSearch(SearchAnswer::cancel());
    // The field list sets the column order, so the name comes before the code. "sul" arrives as
    // the prefilled filter. The title has no "|message" part, so the default empty message is
    // used.
    EXPECT_FALSE(host::Pesquisar_Plus(dts, QStringLiteral("Fornecedores"),
                                      QStringLiteral("NMFORNECED;CDFORNECED"),
                                      QStringLiteral("sul")));
    EXPECT_EQ(current(), QStringLiteral("0003"));
    EXPECT_EQ(dlg.lastSearch().headers, (QStringList{"Nome", "Código"}));
    EXPECT_EQ(dlg.lastSearch().typed, QStringLiteral("sul"));
    EXPECT_EQ(dlg.lastSearch().emptyMessage, QStringLiteral("Nenhum registro encontrado."));
}

TEST_F(Searches, AnEmptyOrDisabledSourceOnlyShowsTheEmptyMessage) {
    // With the dataset emptied, the helper must return false without opening a list and must leave
    // the selection as it was passed in.
    ds->EmptyDataSet();
    QString selection = QStringLiteral(",0001");
    EXPECT_FALSE(host::PesquisaListaMsg(
        dts, QStringLiteral("CDFORNECED"),
        QStringLiteral("Notas Fiscais|Não há notas fiscais cadastradas."), selection, true));
    EXPECT_EQ(selection, QStringLiteral(",0001"));
    dts.SetEnabled(false);
    EXPECT_FALSE(host::Procura(dts));
    // The log shows that each call produced only an empty-message entry. A disabled source is
    // treated like an empty one, and Procura titles its search "Procurar".
    EXPECT_EQ(dlg.log(), (QStringList{
                             "search: Notas Fiscais (empty: Não há notas fiscais cadastradas.)",
                             "search: Procurar (empty: Nenhum registro encontrado.)",
                         }));
}

TEST_F(Searches, PickListsHandBackTheChosenValuesAndMayStartFromThem) {
    QString selection;
    dlg.answerSearch(SearchAnswer::pickMany({0, 2}));
    EXPECT_TRUE(host::PesquisaLista(dts, QStringLiteral("CDFORNECED"), selection,
                                    QStringLiteral("Fornecedores")));
    // The picked rows 0 and 2 become their CDFORNECED values, each one preceded by a comma.
    EXPECT_EQ(selection, QStringLiteral(",0001,0003"));
    EXPECT_TRUE(dlg.lastSearch().multiSelect);
    EXPECT_TRUE(dlg.lastSearch().marked.isEmpty());

    dlg.answerSearch(SearchAnswer::cancel());
    EXPECT_FALSE(host::PesquisaListaMsg(dts, QStringLiteral("CDFORNECED"), QStringLiteral("X|Y"),
                                        selection, true));
    // The earlier selection ",0001,0003" is parsed back into marked rows 0 and 2, so the list
    // opens with them already checked.
    EXPECT_EQ(dlg.lastSearch().marked, (QVector<int>{0, 2}));
    EXPECT_EQ(selection, QStringLiteral(",0001,0003")); // a cancelled list changes nothing
}
