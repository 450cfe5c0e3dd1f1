// The closing-errors dialog over a closing's answer: each result code shows its text and leads
// to its field, blocking codes leave closing out, and the release list it builds says which
// warnings the next closing lets through. The item error view lists a product's lines.

#include "entry/closing/closing_results.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "screens/closing_errors/erros.h"
#include "screens/closing_errors/vis_erro_lanc_entr.h"
#include "tests/entry/screen_fixture.h"
#include "tests/support/host/modal.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

using nfe::data::TClientDataSet;

namespace entry::test {
namespace {

struct Record {
    QString code = {}, object = {}, object2 = {}, object3 = {};
    double object5 = 0;
};

class ClosingErrors : public EntryScreenTest {
protected:
    TfrmLancNFEntrada& newInvoice() {
        TfrmLancNFEntrada& s = makeScreen();
        Cli_dfe99000::frmLancNFEntrada = &s;
        s.GetParamDFE(QStringLiteral("0001"));
        s.openEmptyList();
        s.sbtIncluirClick();
        return s;
    }

    // The closing's answer as the server would send it: the records, then "OCORR_ERRO".
    static void answer(TfrmLancNFEntrada& s, QList<Record> records) {
        auto& ds = s.cdsRetornoFecha;
        ds.Close();
        if (ds.FieldCount() == 0) {
            for (const char* f : {"CDERRO", "CDOBJETO", "CDOBJETO2", "CDOBJETO3", "CDOBJETO4"})
                ds.AddField(QString::fromLatin1(f), nfe::data::ftString, 250);
            ds.AddField(QStringLiteral("CDOBJETO5"), nfe::data::ftFloat);
        }
        ds.CreateDataSet();
        records << Record{QStringLiteral("OCORR_ERRO")};
        for (const Record& r : records)
            ds.AppendRecord({r.code, r.object, r.object2, r.object3, QString(), r.object5});
    }

    static void setParam(TfrmLancNFEntrada& s, const char* field, const char* value) {
        auto& p = s.Records().cdsParamDFE;
        p.Edit();
        p.SetFieldValue(QString::fromLatin1(field), QString::fromLatin1(value));
        p.Post();
    }

    // Reads the answer as the closing does, with action run on the dialog when it shows.
    QStringList read(TfrmLancNFEntrada& s, const std::function<void(TfrmErros&)>& action) {
        QStringList lines;
        host::test::whenModalShows<TfrmErros>([&](TfrmErros* d) {
            auto* errors = d->dbgErros->DataSource()->DataSet();
            for (int row = 1; row <= errors->RecordCount(); ++row) {
                errors->SetRecNo(row);
                lines << errors->FieldByName(QStringLiteral("DSERRO")).DisplayText();
            }
            errors->First();
            action(*d);
        });
        try {
            s.ReadClosingErrors();
        } catch (const host::EAbort&) {
        }
        return lines;
    }
};

// Every code the closing may answer: its text in the dialog and, through "Visualizar", the
// field it leads to.
TEST_F(ClosingErrors, EachCodeShowsItsTextAndLeadsToItsField) {
    const struct {
        Record record;
        const char* text;
        const char* field; // nullptr: the focus stays where it was
    } cases[] = {
        {{"DFE11000_2", "0001", "11/06/2024"},
         "Documento informado já cadastrado para a filial 0001, data de entrada 11/06/2024.",
         "dbeNumero"},
        {{"DFE11000_4", "ZZ"},
         "A série de origem não está cadastrada na tabela de série de documento de saída.",
         "dbeNrInsJurNF"},
        {{"LIB00200_2", "0001"},
         "Implantação (último lançamento do dia) já realizada para a data informada.",
         "dbdEntrSaid"},
        {{"DFE11000_7"}, "Data de entrada fora do período de integração Lumen3x.", "dbdEntrSaid"},
        {{"DFE11000_3", "T001"},
         "O produto T001 encontra-se inativo para a filial",
         "dbgItemProduto"},
        {{"DFE11000_5", "T003"},
         "O produto  T003  possui  produto de estoque inativo para filial.",
         "dbgItemProduto"},
        {{"DFE11000_6", "0001"},
         "Operação bloqueada! Inventário pendente para a filial.",
         "dbgItemProduto"},
        {{"LIB00200_3", "T001"},
         "A atualização de estoque de alguns produtos faria com que a posição de estoque se "
         "tornasse irregular.",
         "dbgItemProduto"},
        {{"ORC1", "0001", "210101", "3"},
         "Operação bloqueada! Lançamento de entrada excede valor de consumo orçado para o mês de "
         "março.",
         "dbeVrNotaFisc"},
        {{"ORC4", "0001", "210101", "12", 95.83},
         "Atenção! Filial 0001 já atingiu 95,83 % do valor orçado para despesas com lançamentos "
         "de entrada do mês.",
         "dbeVrNotaFisc"},
        {{"SEMIMPOBRI", "COFINS", "T001"},
         "O produto (T001) está sem incidência dos impostos obrigatórios (COFINS).",
         "dbgItemProduto"},
        {{"CORPONF", "IRRF"},
         "A nota fiscal está sem incidência dos impostos obrigatórios (IRRF).",
         "dbgItemProduto"},
        {{"CSTINVALID", "0001", "099", "ICMS"},
         "Item 0001 com Cst 099 do imposto ICMS  não utilizado. Favor verificar Controle Fiscal.",
         "dbgItemProduto"},
        {{"CSTVRIMP", "0001", "ICMS"},
         "Valor do imposto ICMS deve ser diferente de zero para o item 0001. Favor verificar "
         "controle fiscal.",
         "dbgItemProduto"},
        {{"1CFOPINV", "0001"},
         "1° Digito do código fiscal de operação (CFOP) inconsistente com a origem e destino da "
         "nota para o item 0001.",
         "dbgItemProduto"},
        // The instalments' warning: a key of the fiscal catalogue, on the payables tab.
        {{"4", "VENC", "100,00", "115,00", 15},
         "A soma dos vencimentos difere do valor da nota fiscal.",
         "dbgContaPagar"},
        // A key the fiscal catalogue lacks shows as it came; its class leads nowhere.
        {{"X", "ABCDICMS"}, "ABCD", nullptr},
    };
    TfrmLancNFEntrada& s = newInvoice();
    s.pgcPadrao->setTabEnabled(s.pgcPadrao->indexOf(s.tshVencimento), true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record.code.toStdString());
        s.dbeCdEmpresa->setFocus();
        answer(s, {c.record});
        const QStringList lines = read(s, [](TfrmErros& d) { d.bbtVisualizar->click(); });
        EXPECT_EQ(lines, QStringList{QString::fromUtf8(c.text)});
        ASSERT_NE(s.focusWidget(), nullptr);
        EXPECT_EQ(s.focusWidget()->objectName(),
                  c.field ? QString::fromLatin1(c.field) : QStringLiteral("dbeCdEmpresa"));
        EXPECT_EQ(Cli_dfe99100::chResult, QLatin1Char('V'));
    }
}

// Codes that no release lets through leave only cancel, view and (with AF relations) the AF
// check; negative stock closes again only where the branch allows it, releasing it.
TEST_F(ClosingErrors, TheCloseButtonFollowsTheCodesAndTheReleaseListNamesWhatItLetsThrough) {
    TfrmLancNFEntrada& s = newInvoice();
    const struct {
        const char* name;
        QList<Record> records;
        const char* negativeStock; // the branch's IDPERMESTNEG
        bool canClose;
        const char* release; // what "&Fechar NF" leaves for the next closing
    } cases[] = {
        {"a warning only", {{"4", "VENC"}}, "N", true, "#DFE11000_1##LIB00200_2#"},
        {"budget alert",
         {{"ORC3", "0001", "", "", 80}},
         "N",
         true,
         "#DFE11000_1##LIB00200_2#LIB00600_1#"},
        {"negative stock, not allowed", {{"LIB00200_3", "T001"}}, "N", false, nullptr},
        {"negative stock, allowed",
         {{"LIB00200_3", "T001"}},
         "S",
         true,
         "#DFE11000_1##LIB00200_2#LIB00200_3#"},
        {"whole AF already delivered", {{"LIB00200_4", "T"}, {"4", "VENC"}}, "S", false, nullptr},
        {"duplicate document",
         {{"DFE11000_2", "0001", "11/06/2024"}, {"4", "VENC"}},
         "S",
         false,
         nullptr},
        {"budget exceeded", {{"ORC2", "0001", "", "5"}}, "S", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setParam(s, "IDPERMESTNEG", c.negativeStock);
        answer(s, c.records);
        bool enabled = false, returnEnabled = true, afShown = true;
        // The closing the dialog starts again stops at the empty header: not this test's.
        read(s, [&](TfrmErros& d) {
            enabled = d.bbtOK->isEnabled();
            returnEnabled = d.bbtDevolucao->isEnabled();
            afShown = !d.bbtConsisteAF->isHidden();
            if (enabled)
                d.bbtOK->click();
            else
                d.bbtVisualizar->click();
        });
        dialogs.clear();
        EXPECT_EQ(enabled, c.canClose);
        EXPECT_FALSE(returnEnabled);
        EXPECT_FALSE(afShown);
        EXPECT_TRUE(s.sbtErros->isEnabled());
        if (c.release) {
            EXPECT_EQ(s.releaseList, QString::fromLatin1(c.release));
        }
    }
}

// Several products short of stock: one line in the dialog, each product marked in its item.
TEST_F(ClosingErrors, SeveralIrregularProductsGiveOneLineAndMarkEachItem) {
    TfrmLancNFEntrada& s = newInvoice();
    answer(s, {{"LIB00200_3", "T001"}, {"LIB00200_3", "T002"}, {"DFE11000_2", "0001", "x"}});
    const QStringList lines = read(s, [](TfrmErros& d) { d.bbtVisualizar->click(); });
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(s.cdsProdIrreg.RecordCount(), 2);
    EXPECT_FALSE(s.ResultErroItem(QStringLiteral("T002")));
    EXPECT_TRUE(s.ResultErroItem(QStringLiteral("T009")));
    QString release;
    s.ResultIrreg(release);
    EXPECT_EQ(release, QStringLiteral("#LIB00200_3#"));

    // The item view lists the product's own lines.
    s.Records().cdsItemProduto.Append();
    s.Records().cdsItemProduto.SetFieldValue(QStringLiteral("CDPRODUTO"), QStringLiteral("T002"));
    QStringList itemLines;
    host::test::whenModalShows<TfrmVisErroLancEntr>([&](TfrmVisErroLancEntr* view) {
        EXPECT_EQ(view->windowTitle(), QStringLiteral("Visualização dos Erros"));
        for (int i = 0; i < view->lsbErros->count(); ++i)
            itemLines << view->lsbErros->item(i)->text();
        view->reject();
    });
    s.mnuErrosItemClick();
    EXPECT_EQ(itemLines, QStringList{QStringLiteral("A confirmação da operação fará com que a "
                                                    "posição de estoque deste produto se torne "
                                                    "irregular.")});
}

// Cancel in the dialog drops the invoice being typed, as the screen's cancel does.
TEST_F(ClosingErrors, CancelDropsTheInvoice) {
    TfrmLancNFEntrada& s = newInvoice();
    answer(s, {{"DFE11000_3", "T001"}});
    read(s, [](TfrmErros& d) { d.sbtCancelar->click(); });
    EXPECT_EQ(Cli_dfe99100::chResult, QLatin1Char('C'));
    EXPECT_FALSE(s.Records().cdsNotaFiscal.Editing());
}

// For the documentation: the dialog with several errors (docs/screenshots).
TEST_F(ClosingErrors, ScreenshotOfTheDialog) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    TfrmLancNFEntrada& s = newInvoice();
    answer(s, {{"DFE11000_2", "0001", "11/06/2024"},
               {"LIB00200_3", "T001"},
               {"SEMIMPOBRI", "COFINS", "T001"},
               {"ORC3", "0001", "", "", 95.83},
               {"4", "VENC"}});
    read(s, [&](TfrmErros& d) {
        QApplication::processEvents();
        QDir().mkpath(folder);
        EXPECT_TRUE(d.grab().save(QDir(folder).filePath(QStringLiteral("closing-errors.png"))));
        d.bbtVisualizar->click();
    });
}

} // namespace
} // namespace entry::test
