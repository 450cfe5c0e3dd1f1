// The entry screen's pickers against the real server and reference database: the warehouse and
// location of the goods, the state registration of the receiving company and the CPF/CNPJ of an
// unregistered counterpart, each writing what it accepts into the header being typed.

#include "package/creators.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/db/query.h"
#include "platform/fiscal/brazil_ids.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "remote/call_frame.h"
#include "remote/connections.h"
#include "remote/param_dfe.h"
#include "screens/pickers/almo_local.h"
#include "screens/pickers/cpf_cnpj.h"
#include "screens/pickers/insc_esta.h"
#include "tests/entry/screen_fixture.h"
#include "tests/support/host/modal.h"
#include "tests/support/host/qt_warnings.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using nfe::data::dsInsert;
using nfe::data::TClientDataSet;

// Fixture for the picker tests, built on the entry-screen fixture that supplies server(),
// makeScreen() and the recorded dialogs. Each test builds its entry screen through entryWith, so
// the branch parameters it sets are in place before the screen reads them.
class PickersTest : public entry::test::EntryScreenTest {
protected:
    // The entry screen the pickers work for, with the branch's parameters as the test sets them:
    // whether warehouses and locations are used and their defaults.
    TfrmLancNFEntrada& entryWith(const char* useWarehouse, const char* useLocation,
                                 const char* warehouse = "000001",
                                 const char* location = "000001") {
        // Runs before makeScreen and GetParamDFE, so the parameters loaded into cdsParamDFE below
        // carry the test's flags and defaults. Only branch 0001 is changed, and every test works
        // on that branch.
        server().exec(QStringLiteral("UPDATE PARAMDFE SET IDUTILALMOX = '%1', IDUTILLCESTQ = '%2', "
                                     "CDALMOXARIFE = '%3', CDLOCALESTOQ = '%4' "
                                     "WHERE CDFILIAL = '0001'")
                          .arg(QLatin1String(useWarehouse), QLatin1String(useLocation),
                               QLatin1String(warehouse), QLatin1String(location)));
        TfrmLancNFEntrada& entry = makeScreen();
        // Out of sight, so no focus change of the pickers counts as leaving its branch panel,
        // which would open the list filter.
        entry.hide();
        // The pickers are built with no reference to the screen, as in show(new TfrmAlmoLocal()).
        // This global is what points them at the screen just made, and at its header.
        Cli_dfe99000::frmLancNFEntrada = &entry;
        nfe::remote::CallFrame frame;
        nfe::remote::EntryConnections connections;
        TClientDataSet taxGroups;
        // Fills the screen's cdsParamDFE from the server for branch 0001. The frame, connections
        // and tax-group set exist only for this call, and the tax groups it returns are dropped.
        nfe::remote::GetParamDFE(frame, connections, QStringLiteral("0001"),
                                 entry.Records().cdsParamDFE, taxGroups);
        return entry;
    }
    // A new invoice being typed.
    static TClientDataSet& newHeader(TfrmLancNFEntrada& entry) {
        TClientDataSet& header = entry.Records().cdsNotaFiscal;
        // The header is created only when closed, so a test that calls this twice on one screen
        // appends to the same dataset rather than rebuilding it.
        if (!header.Active())
            header.CreateDataSet();
        // Append leaves the header inserting with every field null. The warehouse tests rely on
        // this when they expect CDALMOXARIFE to stay null after a cancel or a refusal.
        header.Append();
        return header;
    }
    // The branch's first stored invoice of three items, only shown.
    static void showStoredInvoice(TfrmLancNFEntrada& entry) {
        // Groups the branch's item rows by launch number, keeps the launches with exactly three
        // items and takes the lowest. The three-item checks in the later tests rest on this.
        const QString launch =
            value(QStringLiteral("SELECT MIN(NRLANCTONF) FROM (SELECT NRLANCTONF FROM ITEMPRODUTO "
                                 "WHERE CDFILIAL = '0001' GROUP BY NRLANCTONF HAVING COUNT(*) = 3) "
                                 "T"));
        host::TNetConnection net;
        net.ServerName = QStringLiteral("Dfe99000.rdmNFComplemento");
        net.OnBeforeConnect = nfe::remote::takeHostAddress;
        // Asks the server's GetNotaFiscal for branch 0001 and that launch, then loads the packet
        // into the header. The header ends up browsing, not editing, which is what "only shown"
        // means here.
        TLancNFEntradaRecords::LoadServerPacket(
            entry.Records().cdsNotaFiscal,
            net.AppServer("GetNotaFiscal", {QStringLiteral("0001"), launch}).toPacket());
    }
    static QString value(const QString& sql) {
        nfe::db::TADOIBQuery q(nfe::package::lookupDb());
        q.SetSQL(sql);
        q.Open();
        // Returns the first column of the first row, or an empty string when the query yields no
        // rows.
        return q.IsEmpty() ? QString() : q.FieldByName(q.FieldNames().first()).AsString();
    }
    static QString text(const TClientDataSet& ds, const char* field) {
        // Reads any field as text. It is used both for the header and for the picker's item
        // dataset.
        return ds.FieldByName(QString::fromLatin1(field)).AsString();
    }

    // A picker shown as its creator shows it, for the checks that do not need its modal loop.
    template <typename Form> Form& show(Form* form) {
        // Resetting the pointer deletes the previously shown picker, so only the latest one stays
        // alive. In Screenshot, each image is saved before the next show replaces its form.
        shown.reset(form);
        form->show();
        // Lets the show and first layout events run, so visibility, focus and the picker's own
        // start-up work have happened before the test looks.
        QApplication::processEvents();
        return *form;
    }

    // Owns the picker opened through show(), and destroys it when the fixture ends.
    std::unique_ptr<QDialog> shown;
    host::test::FailOnQtWarnings qtWarnings;
};

// ---- warehouse and location

TEST_F(PickersTest, WarehousePickerWritesTheChosenPlaceOrNothingWhenCancelled) {
    TfrmLancNFEntrada& entry = entryWith("S", "S");
    TClientDataSet& header = newHeader(entry);

    // Opened from the screen's command, which stays ticked while the picker is open;
    // cancelling leaves the header as it was and answers that nothing was chosen.
    bool tickedWhileOpen = false;
    // The picker runs a modal loop inside sbtAlmoLocalClick. So the checks and the cancel must be
    // registered before the click, and they run while the loop is open.
    host::test::whenModalShows<TfrmAlmoLocal>([&](TfrmAlmoLocal* d) {
        tickedWhileOpen = entry.mnuAlmoLocal->isChecked();
        // The branch's defaults are offered with their descriptions.
        EXPECT_EQ(d->medCdAlmoxEstoq->text(), "000001");
        EXPECT_EQ(d->edtDsAlmoxEstoq->text(), "Almoxarifado Central");
        EXPECT_EQ(d->edtDsLocalEstoq->text(), "Corredor 1");
        EXPECT_TRUE(d->medCdAlmoxEstoq->isEnabled() && d->medCdLocalEstoq->isEnabled());
        d->sbtCancelar->click();
    });
    entry.sbtAlmoLocalClick();
    EXPECT_TRUE(tickedWhileOpen);
    EXPECT_FALSE(entry.mnuAlmoLocal->isChecked());
    // boConfirma is the picker's global answer. A cancel leaves it false.
    EXPECT_FALSE(Cli_dfe99800::boConfirma);
    EXPECT_TRUE(header.FieldByName(QStringLiteral("CDALMOXARIFE")).IsNull());

    // Warehouse 000002 holds location 000001, as the search test shows, so this pair passes
    // validation.
    host::test::whenModalShows<TfrmAlmoLocal>([](TfrmAlmoLocal* d) {
        d->medCdAlmoxEstoq->setText(QStringLiteral("000002"));
        d->medCdLocalEstoq->setText(QStringLiteral("000001"));
        d->sbtConfirmar->click();
    });
    // CriaAlmoLocal opens the picker itself and returns whether it was confirmed. The chosen codes
    // then land in the header made by newHeader.
    EXPECT_TRUE(Cli_dfe99800::CriaAlmoLocal());
    EXPECT_EQ(text(header, "CDALMOXARIFE"), "000002");
    EXPECT_EQ(text(header, "CDLOCALESTOQ"), "000001");
    // Covers both runs: neither the cancel nor the valid confirmation raised an error.
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")), QStringList());
}

TEST_F(PickersTest, WarehousePickerRefusesWhatTheBranchDoesNotHold) {
    TfrmLancNFEntrada& entry = entryWith("S", "S");
    TClientDataSet& header = newHeader(entry);
    const struct {
        const char *warehouse, *location, *error, *focus;
    } cases[] = {
        {"", "000001", "Almoxarifado deve ser informado.", "medCdAlmoxEstoq"},
        {"ZZ9", "000001", "Almoxarifado não cadastrado.", "medCdAlmoxEstoq"},
        {"000001", "", "Localização deve ser informada.", "medCdLocalEstoq"},
        // The second warehouse has one location only: the first's third is not in it.
        {"000002", "000003", "Localização não cadastrada.", "medCdLocalEstoq"},
    };
    // Shown without a modal loop, so Confirmar can be called once per case on one picker. A
    // refusal has to keep it open for the next case.
    TfrmAlmoLocal& d = show(new TfrmAlmoLocal());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Clearing per case means the error list holds only this case's message, exactly one.
        dialogs.clear();
        // The order of the cases follows the checks. A blank warehouse is refused before any
        // lookup, and a location is judged only once its warehouse is valid.
        d.medCdAlmoxEstoq->setText(QString::fromUtf8(c.warehouse));
        d.medCdLocalEstoq->setText(QString::fromUtf8(c.location));
        d.Confirmar();
        EXPECT_EQ(dialogs.shown(QStringLiteral("error")), QStringList{QString::fromUtf8(c.error)});
        EXPECT_TRUE(d.isVisible());
        // With no focus widget the name compares as empty. A case that moved focus nowhere fails
        // instead of crashing.
        EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "",
                  QString::fromLatin1(c.focus));
        EXPECT_TRUE(header.FieldByName(QStringLiteral("CDALMOXARIFE")).IsNull());
        EXPECT_FALSE(Cli_dfe99800::boConfirma);
    }
}

TEST_F(PickersTest, WarehousePickerSearchesListTheBranchsWarehousesAndTheWarehousesLocations) {
    newHeader(entryWith("S", "S"));
    TfrmAlmoLocal& d = show(new TfrmAlmoLocal());
    dialogs.clear();
    // The choice is queued before Execute opens the search list. The recorded search title with
    // its row count shows how many rows were offered.
    dialogs.pickRowWith(QStringLiteral("Almoxarifado Piloto"));
    EXPECT_TRUE(d.btpAlmoxEstoq->Execute());
    dialogs.pickRowWith(QStringLiteral("Doca de recebimento"));
    EXPECT_TRUE(d.btpLocalEstoq->Execute());
    // Two warehouses at the branch, but one location. The location search is filtered by the
    // warehouse picked just before, 000002.
    EXPECT_EQ(dialogs.shown(QStringLiteral("search")),
              (QStringList{"Almoxarifado (2 rows)", "Localização (1 rows)"}));
    EXPECT_EQ(d.medCdAlmoxEstoq->text(), "000002");
    EXPECT_EQ(d.edtDsAlmoxEstoq->text(), "Almoxarifado Piloto");
    EXPECT_EQ(d.medCdLocalEstoq->text(), "000001");
    EXPECT_EQ(d.edtDsLocalEstoq->text(), "Doca de recebimento");
}

// Without warehouses and locations in use the fields only show what the invoice gets: the
// branch's defaults still go into the header, and the operator's right over them still counts.
TEST_F(PickersTest, WarehousePickerWithoutWarehousesInUseWritesTheDefaults) {
    // With no OPERALMOX rows the operator may move the default 000001. With only 000002 allowed,
    // the default is refused: nothing is stored, the picker stays open and one error is shown.
    const struct {
        bool limited; // the operator may only move the second warehouse
        const char* stored;
    } cases[] = {{false, "000001"}, {true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limited);
        dialogs.clear();
        // Emptied on every pass, so the first case runs with no restriction rows and the second
        // adds exactly one.
        server().exec(QStringLiteral("DELETE FROM OPERALMOX"));
        if (c.limited)
            server().exec(QStringLiteral("INSERT INTO OPERALMOX (CDOPERADOR, CDFILIAL, "
                                         "CDALMOXARIFE) VALUES ('DEMO', '0001', '000002')"));
        // A new screen per case re-runs entryWith with both flags off, so each case starts from an
        // empty new header.
        TClientDataSet& header = newHeader(entryWith("N", "N"));
        TfrmAlmoLocal& d = show(new TfrmAlmoLocal());
        // With the flags off, all four inputs are disabled. The picker can only confirm its
        // defaults.
        for (QWidget* w : std::initializer_list<QWidget*>{d.medCdAlmoxEstoq, d.btpAlmoxEstoq,
                                                          d.medCdLocalEstoq, d.btpLocalEstoq})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        d.Confirmar();
        EXPECT_EQ(text(header, "CDALMOXARIFE"), QString::fromLatin1(c.stored));
        EXPECT_EQ(Cli_dfe99800::boConfirma, !c.limited);
        EXPECT_EQ(d.isVisible(), c.limited);
        EXPECT_EQ(dialogs.shown(QStringLiteral("error")).size(), c.limited ? 1 : 0);
    }
}

TEST_F(PickersTest, WarehousePickerOnAnInvoiceOnlyShownListsItsItemsAndJustCloses) {
    TfrmLancNFEntrada& entry = entryWith("S", "S");
    // A shown invoice leaves the header browsing, and the picker treats it as read-only.
    showStoredInvoice(entry);
    TClientDataSet& header = entry.Records().cdsNotaFiscal;
    const QString warehouse = text(header, "CDALMOXARIFE");

    dialogs.clear();
    TfrmAlmoLocal& d = show(new TfrmAlmoLocal());
    // Opening the picker on a stored invoice loads its items behind a progress dialog. That is why
    // the dialogs are cleared just before show.
    EXPECT_EQ(dialogs.shown(QStringLiteral("progress")),
              QStringList{QStringLiteral("Verificando dados do produto...")});
    // Three rows, matching the HAVING COUNT(*) = 3 used to choose the invoice.
    EXPECT_EQ(d.cdsItemProduto.RecordCount(), 3);
    QStringList titles;
    for (const host::TColumn& column : d.dbgItemProduto->Columns())
        titles << column.Title;
    EXPECT_EQ(titles, (QStringList{"Código", "Descrição", "Almoxarifado", "Localização", "Lote",
                                   "Sub - Lote"}));
    EXPECT_FALSE(d.medCdAlmoxEstoq->isEnabled());
    EXPECT_FALSE(d.medCdLocalEstoq->isEnabled());

    // On a browsed invoice Confirmar only closes. It reports no confirmation and leaves the
    // header's state and warehouse untouched.
    d.Confirmar();
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(Cli_dfe99800::boConfirma);
    EXPECT_EQ(header.State(), nfe::data::dsBrowse);
    EXPECT_EQ(text(header, "CDALMOXARIFE"), warehouse);
}

// An AF import reads the warehouse and location of the items it built from the picker's view.
TEST_F(PickersTest, WarehousePickerDuringAnAFImportGivesEveryItemShownTheChosenPlace) {
    TfrmLancNFEntrada& entry = entryWith("S", "S");
    showStoredInvoice(entry);
    // The stored invoice is put into editing, and boImportaAF marks an AF import. The picker then
    // writes the chosen place into each item row it lists.
    entry.Records().cdsNotaFiscal.Edit();
    Cli_dfe99000::boImportaAF = true;
    TfrmAlmoLocal& d = show(new TfrmAlmoLocal());
    d.medCdAlmoxEstoq->setText(QStringLiteral("000002"));
    d.medCdLocalEstoq->setText(QStringLiteral("000001"));
    d.Confirmar();
    // ASSERT rather than EXPECT, so the item loop does not run over rows that were never written.
    ASSERT_TRUE(Cli_dfe99800::boConfirma);
    ASSERT_EQ(d.cdsItemProduto.RecordCount(), 3);
    for (d.cdsItemProduto.First(); !d.cdsItemProduto.Eof(); d.cdsItemProduto.Next()) {
        EXPECT_EQ(text(d.cdsItemProduto, "CDALMOXARIFE"), "000002");
        EXPECT_EQ(text(d.cdsItemProduto, "CDLOCALESTOQ"), "000001");
    }
    // Discards the edit so the stored invoice is left as loaded.
    entry.Records().cdsNotaFiscal.Cancel();
}

// ---- state registration

TEST_F(PickersTest, StateRegistrationPickerTakesTheCompanysRegistrationsAtTheBranch) {
    // The branch also receives for a registration of its related company.
    server().exec(QStringLiteral("INSERT INTO EMPRCNTRFIL (CDFILIAL, CDEMPRESA, CDINSCESTA, "
                                 "CDINSCMUNI) VALUES ('0001', '01', '110099887766', '00099')"));
    // A blank entry is refused before any lookup. Unknown numbers and another branch's
    // registration both give "não cadastrada", while the company's own registration and the
    // related company's inserted one are accepted.
    const struct {
        const char *typed, *error;
    } cases[] = {
        {"", "Inscrição estadual deve ser informada."},
        {"999999999999", "Inscrição estadual não cadastrada."},
        // Porto Alegre's registration is not one of this branch's.
        {"0960018765", "Inscrição estadual não cadastrada."},
        {"110042490114", nullptr},
        {"110099887766", nullptr},
    };
    // The header is not opened here. A confirmed registration must start it on its own, whether it
    // is closed or empty.
    TfrmLancNFEntrada& entry = entryWith("N", "N");
    TClientDataSet& header = entry.Records().cdsNotaFiscal;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialogs.clear();
        // Drops the insert an accepted case left behind, so each case begins with the header not
        // inserting.
        if (header.Editing())
            header.Cancel();
        const bool accepted = c.error == nullptr;
        host::test::whenModalShows<TfrmInscEsta>([&c, accepted](TfrmInscEsta* d) {
            d->edtInscEsta->setText(QString::fromLatin1(c.typed));
            // On a refusal Confirmar keeps the dialog open with its error. The cancel then ends
            // the modal loop so CriaInscEsta can return.
            d->Confirmar();
            if (!accepted)
                d->sbtCancelar->click();
        });
        // The false argument is passed as shown. The return value and boConfirma both report
        // whether the registration was accepted.
        EXPECT_EQ(Cli_dfe99250::CriaInscEsta(false), accepted);
        EXPECT_EQ(Cli_dfe99250::boConfirma, accepted);
        EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
                  accepted ? QStringList() : QStringList{QString::fromUtf8(c.error)});
        // A confirmed registration starts the header that holds it, closed or empty as it was.
        EXPECT_EQ(header.State() == dsInsert, accepted);
        // The entry screen keeps the choice for its later look-ups (the access-key checks).
        if (accepted) {
            EXPECT_EQ(text(header, "CDINSCESTA"), QString::fromLatin1(c.typed));
            EXPECT_EQ(entry.stInscEsta, QString::fromLatin1(c.typed));
        }
    }
}

TEST_F(PickersTest, StateRegistrationBoxTakesOnlyLettersAndDigitsFromTheKeyboard) {
    entryWith("N", "N");
    TfrmInscEsta& d = show(new TfrmInscEsta());
    // Key clicks go to the active window, so the test waits until the dialog is active before
    // typing.
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.edtInscEsta->clear();
    // Dots, slash, dash and space are dropped. The digits and the trailing letter are kept.
    QTest::keyClicks(d.edtInscEsta, QStringLiteral("110.042/490-114 x"));
    EXPECT_EQ(d.edtInscEsta->text(), "110042490114x");
}

// ---- CPF/CNPJ

TEST_F(PickersTest, CpfCnpjDialogAcceptsOnlyAValidUnregisteredNumber) {
    // The lowest number of a registered legal-person supplier. The dialog must refuse it because
    // the supplier is already on file.
    const QString supplier = value(QStringLiteral("SELECT MIN(NRINSJURFORN) FROM FORNECEDOR "
                                                  "WHERE IDTPIJURFORN = 'J'"));
    // A full CNPJ with letters, built by completeCnpj from a twelve-character base. Its expected
    // display uses the same 2.3.3/4-2 grouping as the numeric CNPJ.
    const QString letters = nfe::fiscal::completeCnpj(QStringLiteral("12ABC34501DE"));
    const struct {
        QString typed;
        const char* error;
        // stored is what the field gets, with no punctuation. shown is the masked text the edit
        // box shows afterwards.
        QString stored, shown;
    } cases[] = {
        {"52998224725", nullptr, "52998224725", "529.982.247-25"},
        {"12.345.678/0001-95", nullptr, "12345678000195", "12.345.678/0001-95"},
        {letters, nullptr, letters,
         letters.left(2) + "." + letters.mid(2, 3) + "." + letters.mid(5, 3) + "/" +
             letters.mid(8, 4) + "-" + letters.right(2)},
        {"52998224724", "CPF/CNPJ inválido.", {}, {}},
        {"11111111111", "CPF/CNPJ inválido.", {}, {}},
        {"12345678000196", "CPF/CNPJ inválido.", {}, {}},
        {supplier, "Operação não permitida, fornecedor cadastrado!", {}, {}},
        {"", "CPF/CNPJ deve ser informado.", {}, {}},
    };
    TClientDataSet& header = newHeader(entryWith("N", "N"));
    TfrmCpfCnpj& d = show(new TfrmCpfCnpj());
    // Binds the dialog to the header's NRCPFCNPJNF. That field is cleared before every case, so a
    // refused case must leave it empty.
    d.SetField(&header.FieldByName(QStringLiteral("NRCPFCNPJNF")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialogs.clear();
        header.FieldByName(QStringLiteral("NRCPFCNPJNF")).Clear();
        // An accepted case hides the dialog, so it is shown again before the next number is typed.
        d.show();
        d.medCodigo->setText(c.typed);
        d.Confirmar();
        EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
                  c.error ? QStringList{QString::fromUtf8(c.error)} : QStringList());
        // Staying visible is the sign of a refusal. Each of the last five cases must also leave
        // the field empty.
        EXPECT_EQ(d.isVisible(), c.error != nullptr);
        EXPECT_EQ(text(header, "NRCPFCNPJNF"), c.stored);
        if (!c.error) {
            EXPECT_EQ(d.medCodigo->text(), c.shown);
        }
    }
}

TEST_F(PickersTest, CpfCnpjDialogOpensOverItsFieldAndEnterOrEscapeCloseIt) {
    TClientDataSet& header = newHeader(entryWith("N", "N"));
    // The field the dialog is asked from, and a button beside it.
    QWidget window;
    // A plain edit box at a known place. It is the widget the dialog is asked to open over.
    auto* field = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("..."), &window);
    field->setGeometry(20, 30, 160, 24);
    button->setGeometry(200, 30, 80, 24);
    window.setGeometry(100, 100, 300, 80);
    window.show();
    QApplication::processEvents();

    // Escape cancels: nothing is written, even with a valid number shown.
    host::test::whenModalShows<TfrmCpfCnpj>([field](TfrmCpfCnpj* d) {
        EXPECT_EQ(d->windowTitle(), "Consumidor final CPF/CNPJ");
        EXPECT_EQ(d->medCodigo->text(), "529.982.247-25");
        // ptPosicao, the global position the dialog is placed at, is the edit box's top-left
        // corner in screen coordinates.
        EXPECT_EQ(Cli_dfe99010::ptPosicao, field->mapToGlobal(QPoint(0, 0)));
        QTest::keyClick(d->medCodigo, Qt::Key_Escape);
        EXPECT_TRUE(d->Cancelled());
        EXPECT_TRUE(d->medCodigo->text().isEmpty());
    });
    // Caption and starting number go in. The title becomes "Consumidor final CPF/CNPJ" and the
    // 11-digit number is shown with the CPF mask 3.3.3-2.
    Cli_dfe99010::CpfCnpj(QStringLiteral("NRCPFCNPJNF"), field, QStringLiteral("Consumidor final"),
                          QStringLiteral("52998224725"));
    // Escape wrote nothing, though the starting number shown was valid.
    EXPECT_TRUE(header.FieldByName(QStringLiteral("NRCPFCNPJNF")).IsNull());

    // Enter confirms into the field the caller named.
    host::test::whenModalShows<TfrmCpfCnpj>([](TfrmCpfCnpj* d) {
        d->medCodigo->setText(QStringLiteral("52998224725"));
        QTest::keyClick(d->medCodigo, Qt::Key_Return);
    });
    // Empty caption and starting value. The Enter case only checks that the typed number reaches
    // the field named by the first argument.
    Cli_dfe99010::CpfCnpj(QStringLiteral("NRCPFCNPJNF"), field, QString(), QString());
    EXPECT_EQ(text(header, "NRCPFCNPJNF"), "52998224725");
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")), QStringList());

    // Over anything but an edit box the dialog is centred.
    TfrmCpfCnpj centred;
    // The button is not an edit box, so the dialog is centred on it. The top-left position plus
    // half the dialog's size should land on the button's centre.
    centred.PlaceOver(button);
    const QPoint middle = button->mapToGlobal(button->rect().center());
    // Halving odd widths and heights can be off by a pixel on each axis, hence the tolerance of 2.
    EXPECT_LE((Cli_dfe99010::ptPosicao + QPoint(centred.width() / 2, centred.height() / 2) - middle)
                  .manhattanLength(),
              2);
}

// ---- pictures for the documentation, taken when NFE_SCREENSHOTS names a folder

TEST_F(PickersTest, Screenshot) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    // Without the variable the test is skipped, so normal runs write no files.
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    QDir().mkpath(folder);
    TfrmLancNFEntrada& entry = entryWith("S", "S");
    showStoredInvoice(entry);
    // Put into editing so the pickers open on an invoice being changed rather than one only shown.
    entry.Records().cdsNotaFiscal.Edit();
    const auto save = [&folder](QWidget& w, const char* name) {
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QDir(folder).filePath(QString::fromLatin1(name))));
    };
    save(show(new TfrmAlmoLocal()), "picker-almo-local.png");
    TfrmInscEsta& insc = show(new TfrmInscEsta());
    save(insc, "picker-insc-esta.png");
    // These globals are set before the dialog is built, so the picture shows the caption and the
    // masked number.
    Cli_dfe99010::stCaption = QStringLiteral("Consumidor final");
    Cli_dfe99010::stCPFCNPJ = QStringLiteral("52998224725");
    save(show(new TfrmCpfCnpj()), "picker-cpf-cnpj.png");
    // Cancels the edit so the stored invoice is not changed.
    entry.Records().cdsNotaFiscal.Cancel();
}

} // namespace
