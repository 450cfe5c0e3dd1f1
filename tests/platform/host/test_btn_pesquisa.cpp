/*
 * Drives the search button through its hooks. BeforePesq can call a search off through its bool. A
 * picked row becomes the dataset's current record before AfterPesq runs. A search given up reaches
 * neither the pick nor AfterPesq. The steps list records each hook in order.
 */
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dialogs.h"
#include "tests/platform/host/host_dataset_fixture.h"
#include "tests/support/host/scripted_dialogs.h"

#include <gtest/gtest.h>

TEST(BtnPesquisa, PreparesSearchesAndHandsThePickToTheScreen) {
    auto ds = host::test::suppliersDataSet();
    host::TDataSource dts(nullptr, ds.get());
    host::test::ScriptedDialogs dlg;
    host::TBtnPesquisa btp;
    btp.SetDataSource(&dts);
    btp.Caption = QStringLiteral("Fornecedores|Não há fornecedores cadastrados.");
    QStringList steps;
    bool allow = true;
    btp.BeforePesq = [&](host::TBtnPesquisa&, bool& search) {
        steps << QStringLiteral("before");
        search = allow;
    };
    btp.AfterPesq = [&](host::TBtnPesquisa&) {
        steps << ds->FieldByName(QStringLiteral("CDFORNECED")).AsString();
        host::MensErro(QStringLiteral("Fornecedor inativo."));
    };

    // The first search picks the row containing "Borrachas" (code 0002); the next search is
    // answered with cancel.
    dlg.pickRowWith(QStringLiteral("Borrachas")).answerSearch(host::SearchAnswer::cancel());
    btp.click(); // picked: the screen takes it (and may still refuse it)
    btp.click(); // given up: nothing is taken
    allow = false;
    btp.click(); // the screen calls the search off
    // Three clicks call BeforePesq three times, but AfterPesq runs only for the pick, logging 0002
    // and showing its one error.
    EXPECT_EQ(steps, (QStringList{"before", "0002", "before", "before"}));
    EXPECT_EQ(dlg.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("Fornecedor inativo.")});
}
