// The invoice list filter against the real server and reference database: its default periods,
// the lists it loads, the criteria it remembers, what it refuses and its "include" shortcut.

#include "package/creators.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/db/query.h"
#include "platform/host/date_edit.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "remote/call_frame.h"
#include "remote/connections.h"
#include "remote/param_dfe.h"
#include "screens/filtro_nf_entrada.h"
#include "tests/entry/screen_fixture.h"
#include "tests/support/host/modal.h"
#include "tests/support/host/qt_warnings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

using host::SearchAnswer;

// A window wide enough for every seeded invoice, so the other criteria decide what is listed.
const QDate kFrom{2020, 1, 1};
const QDate kTo{2025, 12, 31};

class FilterScreenTest : public entry::test::EntryScreenTest {
protected:
    // A new entry screen with its branch parameters and a filter of its own.
    TfrmFiltroNFEntrada& makeFilter() {
        // Loads branch 0001's parameters into the screen's cdsParamDFE through a direct
        // GetParamDFE call, each with a fresh call frame and connections; the tax groups it also
        // returns go into a local dataset that is dropped on return.
        TfrmLancNFEntrada& entry = screenWithParameters();
        // A child of the entry screen, as the creator makes it, so it goes with it.
        filter = new TfrmFiltroNFEntrada(entry, &entry);
        return *filter;
    }
    TfrmLancNFEntrada& screenWithParameters() {
        TfrmLancNFEntrada& entry = makeScreen();
        nfe::remote::CallFrame frame;
        nfe::remote::EntryConnections connections;
        nfe::data::TClientDataSet taxGroups;
        nfe::remote::GetParamDFE(frame, connections, QStringLiteral("0001"),
                                 entry.Records().cdsParamDFE, taxGroups);
        return entry;
    }
    // Sets the start of both the issue and entry periods to kFrom and both ends to kTo, replacing
    // the month-start defaults; the reopening test relies on this when it expects 01/01/2020 and
    // 31/12/2025 back.
    void widenPeriods() {
        for (host::TDateEditPlus* start : {filter->depEmisIni, filter->depEntrIni})
            start->SetDate(kFrom);
        for (host::TDateEditPlus* end : {filter->depEmisFim, filter->depEntrFim})
            end->SetDate(kTo);
    }
    // The change handler is called directly after the index is set, so the screen reacts to the
    // kind as it does to the operator's own choice.
    void chooseKind(int kind) {
        filter->cbbDestRem->setCurrentIndex(kind);
        filter->cbbDestRemChange();
    }

    // The entry numbers of the branch's invoices that match condition, in the list's order.
    static QStringList invoicesWhere(const QString& condition) {
        // The condition is pasted into the SQL as it stands. The ORDER BY must match the order the
        // screen lists in, because listed() and this result are compared as ordered lists, not as
        // sets.
        return column(QStringLiteral("SELECT NRLANCTONF FROM NOTAFISCAL WHERE CDFILIRECE = '0001' "
                                     "AND IDENTRSAIDOP = 'E' AND (%1) "
                                     "ORDER BY DTENTRSAID, CDFILIAL, NRLANCTONF")
                          .arg(condition));
    }
    // Returns the first column of every row as text; with no rows it returns an empty list, and
    // callers that take value(0) then get an empty string, which the guard at the criteria test
    // checks for.
    static QStringList column(const QString& sql) {
        nfe::db::TADOIBQuery q(nfe::package::lookupDb());
        q.SetSQL(sql);
        q.Open();
        QStringList values;
        for (q.First(); !q.Eof(); q.Next())
            values << q.FieldByName(q.FieldNames().first()).AsString();
        return values;
    }
    // Walks the owner's cdsRomaneioNF by 1-based record number with ValueAt, collecting each
    // NRLANCTONF in list order.
    QStringList listed() {
        auto& list = owner().Records().cdsRomaneioNF;
        QStringList values;
        for (int recNo = 1; recNo <= list.RecordCount(); ++recNo)
            values
                << list.ValueAt(recNo, list.FieldByName(QStringLiteral("NRLANCTONF"))).toString();
        return values;
    }
    // Valid only after makeFilter has set filter; otherwise the QPointer is null.
    TfrmLancNFEntrada& owner() { return *static_cast<TfrmLancNFEntrada*>(filter->parentWidget()); }

    // QPointer, so the pointer turns null rather than dangling once the entry screen, its parent,
    // deletes the filter.
    QPointer<TfrmFiltroNFEntrada> filter;
    host::test::FailOnQtWarnings qtWarnings;
};

TEST_F(FilterScreenTest, DefaultPeriodsRunFromTheMonthStartToTheProcessingDate) {
    const QString monthStart = QStringLiteral("01/06/2024");
    const QString today = QStringLiteral("11/06/2024");
    // IDOCINFORNF "N" gives the issue period the month start through the processing date. "S"
    // leaves both issue dates empty, and the checks below turn an empty date into an empty string.
    const struct {
        const char* branchSetting;
        QString issueFrom, issueTo;
    } cases[] = {{"N", monthStart, today}, {"S", QString(), QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.branchSetting);
        // The parameter is changed on the server before makeFilter, because the filter's screen
        // loads its branch parameters when it is made.
        server().exec(
            QStringLiteral("UPDATE PARAMDFE SET IDOCINFORNF = '%1' WHERE CDFILIAL = '0001'")
                .arg(QLatin1String(c.branchSetting)));
        TfrmFiltroNFEntrada& f = makeFilter();
        EXPECT_EQ(f.depEntrIni->text(), monthStart);
        EXPECT_EQ(f.depEntrFim->text(), today);
        EXPECT_EQ(f.depEmisIni->Date().isValid() ? f.depEmisIni->text() : QString(), c.issueFrom);
        EXPECT_EQ(f.depEmisFim->Date().isValid() ? f.depEmisFim->text() : QString(), c.issueTo);
        EXPECT_EQ(f.cbbDestRem->currentIndex(), int(TfrmFiltroNFEntrada::kTodos));
        EXPECT_TRUE(f.rdgTodos->isChecked() && f.rdgTodosTipoOper->isChecked());

        // Without an emission period only the entry dates decide.
        f.Confirmar();
        EXPECT_EQ(f.result(), QDialog::Accepted);
        // The entry period 01/06 to 11/06 is written as "< '2024-06-12'", so entries made at any
        // time on the last day still count.
        EXPECT_EQ(listed(), invoicesWhere(QStringLiteral("DTENTRSAID >= '2024-06-01' AND "
                                                         "DTENTRSAID < '2024-06-12'")));
        EXPECT_TRUE(owner().isListOpen());
        EXPECT_TRUE(owner().filterConfirmed());
    }
}

TEST_F(FilterScreenTest, ConfirmListsOnlyTheInvoicesOfTheCriteria) {
    // One invoice of each counterpart kind is taken from the seeded data: origin 'F' for a
    // supplier, 'C' for a customer and 'L' for a branch, matching the kinds the cases below
    // choose.
    const QString supplier = column(QStringLiteral("SELECT NRINSJURNF FROM NOTAFISCAL WHERE "
                                                   "CDFILIRECE = '0001' AND IDORIGDESTNF = 'F' "
                                                   "ORDER BY NRLANCTONF"))
                                 .value(0);
    const QString series =
        column(
            QStringLiteral(
                "SELECT CDSERIEENTR FROM NOTAFISCAL WHERE CDFILIRECE = '0001' ORDER BY NRLANCTONF"))
            .value(0);
    // pickMany answers the search with row indexes, so the wanted series' position in this
    // code-ordered list is taken as its row in the search.
    const QStringList allSeries =
        column(QStringLiteral("SELECT CDSERIEENTR FROM SERIEENTR ORDER BY CDSERIEENTR"));
    const QString type =
        column(
            QStringLiteral(
                "SELECT CDTIPOOPER FROM NOTAFISCAL WHERE CDFILIRECE = '0001' ORDER BY NRLANCTONF"))
            .value(0);
    const QString branch = column(QStringLiteral("SELECT CDFILIEMIT FROM NOTAFISCAL WHERE "
                                                 "CDFILIRECE = '0001' AND IDORIGDESTNF = 'L'"))
                               .value(0);
    // Code and tax id are joined with ';' into one column, because column() reads only the first;
    // split gives [code, tax id]. With no row, value(0) is empty and split yields one element.
    const QStringList client =
        column(
            QStringLiteral(
                "SELECT CDCLIENTE || ';' || NRINSJURNF FROM NOTAFISCAL WHERE CDFILIRECE = '0001' "
                "AND IDORIGDESTNF = 'C' ORDER BY NRLANCTONF"))
            .value(0)
            .split(';');
    // Stops before any case can run on an empty supplier, branch or customer, whose conditions
    // would match nothing.
    ASSERT_FALSE(supplier.isEmpty() || branch.isEmpty() || client.size() != 2);
    // Entry operation types not marked unused, in code order, are the rows the type search offers;
    // the type's index in them is what pickMany picks.
    const QStringList operTypes =
        column(QStringLiteral("SELECT CDTIPOOPER FROM TIPOOPERAC WHERE IDENTRSAIDOP = 'E' AND "
                              "IDUTILOPER <> 'N' ORDER BY CDTIPOOPER"));
    const struct {
        const char* name;
        std::function<void(TfrmFiltroNFEntrada&)> choose;
        QString condition;
    } cases[] = {
        {"supplier's tax id",
         [&](TfrmFiltroNFEntrada& f) {
             chooseKind(TfrmFiltroNFEntrada::kFornecedor);
             f.medFornecedor->setText(supplier);
         },
         QStringLiteral("NRINSJURNF = '%1' AND IDORIGDESTNF = 'F'").arg(supplier)},
        {"customer typed, any customer with the tax id",
         [&](TfrmFiltroNFEntrada& f) {
             chooseKind(TfrmFiltroNFEntrada::kCliente);
             f.medCliente->setText(client[1]);
         },
         QStringLiteral("NRINSJURNF = '%1' AND IDORIGDESTNF = 'C'").arg(client[1])},
        {"customer picked in the search",
         [&](TfrmFiltroNFEntrada& f) {
             chooseKind(TfrmFiltroNFEntrada::kCliente);
             // The answer is queued before Execute, because the search opens modally and is
             // answered when it shows.
             dialogs.pickRowWith(client[0]);
             f.btpCliente->Execute();
         },
         QStringLiteral("CDCLIENTE = '%1' AND IDORIGDESTNF = 'C'").arg(client[0])},
        {"series list",
         [&](TfrmFiltroNFEntrada& f) {
             f.rdgLista->setChecked(true);
             dialogs.answerSearch(SearchAnswer::pickMany({int(allSeries.indexOf(series))}));
             f.btpSerieClick();
         },
         QStringLiteral("CDSERIEENTR = '%1'").arg(series)},
        {"operation-type list",
         [&](TfrmFiltroNFEntrada& f) {
             f.rdgListaTipoOper->setChecked(true);
             dialogs.answerSearch(SearchAnswer::pickMany({int(operTypes.indexOf(type))}));
             f.btpTipoOperClick();
         },
         QStringLiteral("CDTIPOOPER = '%1'").arg(type)},
        {"branch counterpart",
         [&](TfrmFiltroNFEntrada& f) {
             chooseKind(TfrmFiltroNFEntrada::kFilial);
             // toInt drops the leading zeros, so a stored "0003" is typed as "3"; the expected
             // condition still uses the stored, padded code.
             f.medFilial->setText(QString::number(branch.toInt())); // typed without its zeros
         },
         QStringLiteral("CDFILIEMIT = '%1' AND IDORIGDESTNF = 'L'").arg(branch)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmFiltroNFEntrada& f = makeFilter();
        widenPeriods();
        c.choose(f);
        f.Confirmar();
        // On failure the dialogs' log is printed, since a refusal shown in a message box is the
        // usual reason the filter is not accepted.
        ASSERT_EQ(f.result(), QDialog::Accepted) << dialogs.log().join('\n').toStdString();
        const QStringList expected = invoicesWhere(c.condition);
        EXPECT_EQ(listed(), expected);
        // Without this, a case whose condition matches no invoice would pass with two empty lists.
        EXPECT_FALSE(expected.isEmpty()) << "the case shows nothing";
    }
}

TEST_F(FilterScreenTest, ReopeningShowsTheLastConfirmedCriteria) {
    const QString supplier = column(QStringLiteral("SELECT NRINSJURNF FROM NOTAFISCAL WHERE "
                                                   "CDFILIRECE = '0001' AND IDORIGDESTNF = 'F'"))
                                 .value(0);
    TfrmFiltroNFEntrada& f = makeFilter();
    widenPeriods();
    chooseKind(TfrmFiltroNFEntrada::kFornecedor);
    f.medFornecedor->setText(supplier);
    f.rdgLista->setChecked(true);
    dialogs.answerSearch(SearchAnswer::pickMany({0, 1}));
    f.btpSerieClick();
    // Read before Confirmar, so the reopened screen can be compared with exactly what the first
    // search chose.
    const QString chosenSeries = owner().stListaSerie;
    f.Confirmar();
    const QString shownSupplier = f.medFornecedor->text();
    const QString supplierName = f.edtNmFornecedor->text();
    ASSERT_FALSE(supplierName.isEmpty());

    // The operator undoes everything and picks other series, then gives up.
    f.sbtDesfazerClick();
    dialogs.answerSearch(SearchAnswer::pickMany({2}));
    f.btpSerieClick();
    // Undo brings the entry start back to the month-start default, not to the widened 01/01/2020.
    EXPECT_EQ(f.depEntrIni->text(), QStringLiteral("01/06/2024"));
    f.reject();

    // Showing the filter again must bring back the confirmed criteria, not the undone state or the
    // series picked before the reject.
    f.show();
    EXPECT_EQ(f.cbbDestRem->currentIndex(), int(TfrmFiltroNFEntrada::kFornecedor));
    EXPECT_EQ(f.medFornecedor->text(), shownSupplier);
    EXPECT_EQ(f.edtNmFornecedor->text(), supplierName);
    EXPECT_EQ(f.depEntrIni->text(), QStringLiteral("01/01/2020"));
    EXPECT_EQ(f.depEmisFim->text(), QStringLiteral("31/12/2025"));
    EXPECT_TRUE(f.rdgLista->isChecked());
    EXPECT_TRUE(f.btpSerie->isEnabled());
    EXPECT_FALSE(f.btpTipoOper->isEnabled());
    EXPECT_EQ(owner().stListaSerie, chosenSeries);

    // The list's refresh runs the confirmed choice, not what a cancelled opening left behind.
    const QStringList confirmedList = listed();
    f.sbtDesfazerClick();
    f.reject();
    // Undo and reject are done first, so a refresh that ran the filter's current state would list
    // something else.
    f.rerunLastChoice();
    EXPECT_EQ(listed(), confirmedList);
    EXPECT_FALSE(confirmedList.isEmpty());
}

TEST_F(FilterScreenTest, RefusedCriteriaKeepTheDialogOpenWithTheCatalogueText) {
    const struct {
        const char* name;
        std::function<void(TfrmFiltroNFEntrada&)> type;
        QString text;
    } cases[] = {
        {"series list without series", [](TfrmFiltroNFEntrada& f) { f.rdgLista->setChecked(true); },
         QStringLiteral("Série deve ser informada.")},
        {"type list without types",
         [](TfrmFiltroNFEntrada& f) { f.rdgListaTipoOper->setChecked(true); },
         QStringLiteral("Tipo operação deve ser informado.")},
        {"unknown supplier",
         [this](TfrmFiltroNFEntrada& f) {
             chooseKind(TfrmFiltroNFEntrada::kFornecedor);
             f.medFornecedor->setText(QStringLiteral("99999999999999"));
         },
         QStringLiteral("Fornecedor não cadastrado.")},
        {"unknown customer",
         [this](TfrmFiltroNFEntrada& f) {
             chooseKind(TfrmFiltroNFEntrada::kCliente);
             f.medCliente->setText(QStringLiteral("99999999999999"));
         },
         QStringLiteral("Cliente não cadastrado.")},
        {"unknown branch",
         [this](TfrmFiltroNFEntrada& f) {
             chooseKind(TfrmFiltroNFEntrada::kFilial);
             f.medFilial->setText(QStringLiteral("9999"));
         },
         QStringLiteral("Filial não cadastrada.")},
        {"entry period upside down",
         [](TfrmFiltroNFEntrada& f) { f.depEntrFim->SetDate(QDate(2024, 5, 31)); },
         QStringLiteral(
             "Data de entrada inicial deve ser menor ou igual a data  de entrada final.")},
        {"emission period without its start",
         [](TfrmFiltroNFEntrada& f) { f.depEmisIni->SetDate(QDate()); },
         QStringLiteral("Data de emissão inicial deve ser informada.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so shown("error") holds only the message of the criteria under
        // test.
        dialogs.clear();
        TfrmFiltroNFEntrada& f = makeFilter();
        // Each case starts from an explicit Rejected result, so the check that the result is not
        // Accepted can only fail through Confirmar.
        f.setResult(QDialog::Rejected);
        c.type(f);
        f.Confirmar();
        EXPECT_EQ(dialogs.shown(QStringLiteral("error")), QStringList{c.text});
        EXPECT_NE(f.result(), QDialog::Accepted);
        EXPECT_FALSE(owner().isListOpen());
        EXPECT_FALSE(owner().filterConfirmed());
    }
}

TEST_F(FilterScreenTest, IncluirNotaFiscalOpensAnEmptyListAndAsksForANewInvoice) {
    TfrmFiltroNFEntrada& f = makeFilter();
    f.sbtIncNF->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    TfrmLancNFEntrada& screen = owner();
    EXPECT_TRUE(screen.filterConfirmed());
    EXPECT_TRUE(screen.insertOnStart());
    EXPECT_TRUE(screen.isListOpen());
    EXPECT_TRUE(screen.Records().cdsRomaneioNF.Active());
    // The list is open and empty rather than closed: the shortcut skips the search and leaves the
    // screen ready for a new invoice.
    EXPECT_TRUE(screen.Records().cdsRomaneioNF.IsEmpty());
    EXPECT_EQ(screen.pgcPadrao->currentWidget(), screen.tshFolhaDados);
    EXPECT_FALSE(screen.pgcPadrao->isTabEnabled(screen.pgcPadrao->indexOf(screen.tshFormulario)));
    EXPECT_FALSE(screen.mnuVencimentos->isEnabled());
}

// The creator shows the filter modally; a button pressed while it runs decides what it answers.
TEST_F(FilterScreenTest, TheCreatorAnswersWhetherTheFilterWasConfirmed) {
    const struct {
        const char* button;
        bool confirmed;
    } cases[] = {{"sbtCancelar", false}, {"sbtConfirmar", true}};
    // A plain screen without loaded parameters is enough here; the global pointer below is how the
    // creator finds it.
    TfrmLancNFEntrada& screen = makeScreen();
    Cli_dfe99000::frmLancNFEntrada = &screen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Registered before the creator runs, since the creator blocks in the modal filter until
        // one of its buttons is clicked.
        host::test::whenModalShows<TfrmFiltroNFEntrada>([&c](TfrmFiltroNFEntrada* dialog) {
            dialog->findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
        });
        // The creator's answer and whether the list is open must agree for both the cancel and the
        // confirm button.
        EXPECT_EQ(Cli_dfe99300::CriaFiltroNFEntrada(), c.confirmed);
        EXPECT_EQ(screen.isListOpen(), c.confirmed);
    }
}

TEST_F(FilterScreenTest, TheFilterCommandStartsANewInvoiceWhenTheFilterAsksForOne) {
    TfrmLancNFEntrada& screen = screenWithParameters();
    Cli_dfe99000::frmLancNFEntrada = &screen;
    host::test::whenModalShows<TfrmFiltroNFEntrada>(
        [](TfrmFiltroNFEntrada* dialog) { dialog->sbtIncNF->click(); });
    // The toolbar command opens the filter; when the filter asks for a new invoice, the command
    // leaves the invoice in insert on the form tab.
    screen.sbtFiltroClick();
    EXPECT_EQ(screen.Records().cdsNotaFiscal.State(), nfe::data::dsInsert);
    EXPECT_EQ(screen.pgcPadrao->currentWidget(), screen.tshFormulario);
}

// The filter's markers answer one run: after the toolbar's filter, leaving the branch panel asks
// the branch's own filter again and starts no further invoice.
TEST_F(FilterScreenTest, TheFilterCommandLeavesNothingForTheBranchPanel) {
    TfrmLancNFEntrada& screen = screenWithParameters();
    Cli_dfe99000::frmLancNFEntrada = &screen;
    bool asked = false;
    for (const char* button : {"sbtConfirmar", "sbtIncNF"}) {
        SCOPED_TRACE(button);
        host::test::whenModalShows<TfrmFiltroNFEntrada>([button](TfrmFiltroNFEntrada* dialog) {
            dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
        screen.sbtFiltroClick();
        // Both markers are expected to be cleared once the toolbar command has used them,
        // whichever button closed the filter.
        EXPECT_FALSE(screen.filterConfirmed());
        EXPECT_FALSE(screen.insertOnStart());
        // A started invoice is cancelled, so the branch panel's exit runs in the list state and
        // the insert check below means something.
        if (screen.Records().cdsNotaFiscal.State() == nfe::data::dsInsert)
            screen.sbtCancelarClick();

        // Reset on each pass, so the second button's pass cannot be satisfied by the first pass's
        // prompt.
        asked = false;
        host::test::whenModalShows<TfrmFiltroNFEntrada>([&asked](TfrmFiltroNFEntrada* dialog) {
            asked = true;
            dialog->sbtCancelar->click();
        });
        screen.medCdFilial->setText(QStringLiteral("0001"));
        // Leaving the branch panel must ask for the filter again, and, after cancelling it, start
        // no invoice.
        screen.panFilialExit();
        EXPECT_TRUE(asked);
        EXPECT_NE(screen.Records().cdsNotaFiscal.State(), nfe::data::dsInsert);
    }
}

TEST_F(FilterScreenTest, Screenshot) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    const QString supplier = column(QStringLiteral("SELECT NRINSJURNF FROM NOTAFISCAL WHERE "
                                                   "CDFILIRECE = '0001' AND IDORIGDESTNF = 'F'"))
                                 .value(0);
    TfrmFiltroNFEntrada& f = makeFilter();
    f.show();
    chooseKind(TfrmFiltroNFEntrada::kFornecedor);
    f.medFornecedor->setText(supplier);
    f.Vd_Fornecedor();
    f.rdgListaTipoOper->setChecked(true);
    // Lets pending layout and paint events run, so the grab shows the kind, supplier and type list
    // just set.
    QApplication::processEvents();
    // Creates the folder when it is missing, since saving the image into a folder that does not
    // exist would fail.
    QDir().mkpath(folder);
    EXPECT_TRUE(f.grab().save(QDir(folder).filePath(QStringLiteral("filter.png"))));
}

} // namespace
