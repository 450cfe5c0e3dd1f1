// Closing through the entry screen against the in-process server: a new invoice typed on screen
// is stored and the screen shows it with its numbers; a refusal shows its texts in the
// closing-errors dialog and leads the clerk to the field at fault; a negative-stock block is
// lifted by closing again from the dialog where the branch allows negative stock.

#include "entry/closing/closing_results.h"
#include "package/module_vars.h"
#include "platform/db/database.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "screens/closing_errors/erros.h"
#include "tests/entry/screen_fixture.h"
#include "tests/support/server/nf_calls.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using nfe::data::TClientDataSet;

namespace entry::test {
namespace {

class ClosingScreen : public EntryScreenTest {
protected:
    void SetUp() override {
        EntryScreenTest::SetUp();
        // A product of the test's own, without stock or cost, so every figure is the test's.
        server().exec(QStringLiteral(
            "INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, CDNVPRODUTO, NMPRODUTO, IDPRODATIVPR) "
            "VALUES ('T001', '9901001', 3, 'Produto T001', 'S')"));
        // The branch buys without an AF, so that the test's product may be typed.
        server().exec(QStringLiteral("UPDATE PARAMDFE SET IDBLOQCMPSAF = 'N'"));
        // Paper invoices: neither the branch nor the supplier asks for an NF-e access key.
        server().exec(QStringLiteral("UPDATE PARAMDFE SET IDOBRCHAVACES = 'N'"));
        server().exec(QStringLiteral("UPDATE PARAMFORNE SET IDOBRCHAVACESFO = 'N', "
                                     "IDOBRIMPXMLNF = 'N'"));
        const QString state = text("SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = '0001'");
        supplierTaxId_ = text("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = (SELECT "
                              "MIN(CDFORNECED) FROM FORNECEDOR WHERE SGESTADO = '" +
                              state + "' AND IDSITUCADA = 'A')");
    }

    static QString text(const QString& sql) { return nfe::fixture::queryText(server(), sql); }

    static void set(TClientDataSet& ds, const char* field, const QVariant& value) {
        ds.SetFieldValue(QString::fromLatin1(field), value);
    }
    static QString header(TfrmLancNFEntrada& s, const char* field) {
        return s.Records().cdsNotaFiscal.FieldByName(QString::fromLatin1(field)).AsString();
    }

    // A purchase of 10 x 5,00 of T001 from a supplier of the branch's state, its taxes as the
    // tax engine would give them, typed on a new invoice of branch 0001 (not yet confirmed).
    TfrmLancNFEntrada&
    typedInvoice(const QString& number, double quantity = 10,
                 const QString& type = QStringLiteral("01"),
                 const std::function<void(TfrmLancNFEntrada&)>& beforeItems = {}) {
        TfrmLancNFEntrada& s = makeScreen();
        Cli_dfe99000::frmLancNFEntrada = &s;
        s.GetParamDFE(QStringLiteral("0001"));
        s.openEmptyList();
        s.sbtIncluirClick();
        auto& r = s.Records();
        auto& h = r.cdsNotaFiscal;
        set(h, "CDTIPOOPER", type);
        s.Vd_TpOper();
        set(h, "NRINSJURNF", supplierTaxId_);
        s.Vd_Fornecedor(false);
        set(h, "CDSERIEENTR", "1");
        // A paper model: no NF-e access key to type.
        set(h, "CDMODDOCFISC", "01");
        set(h, "NRNOTAFISC", number);
        const QDateTime day(kProcessingDate, QTime(0, 0));
        set(h, "DTEMISSAO", day);
        set(h, "DTENTRSAID", day);
        const double total = quantity * 5.0, ipi = std::round(total * 5.0) / 100.0;
        if (beforeItems)
            beforeItems(s);

        auto& items = r.cdsItemProduto;
        items.Append();
        set(items, "CDARVPROD", "9901001");
        set(items, "CDSITUTRIBPR", "000");
        set(items, "QTITEMPROD", quantity);
        set(items, "VRUNITITEM", 5.0);
        set(items, "VRTOTAITEM", total);
        set(items, "VRDESCITEM", 0.0);
        set(items, "CDFISOPEITEM", "1102");
        set(items, "VRFATOCONV", 1.0);
        // The item's taxes are laid below as the engine would give them, not asked of it.
        Cli_dfe99000::boAlteraNF = false;
        items.Post();

        const struct {
            const char* tax;
            double rate;
            const char* cst;
        } taxes[] = {{"01", 18, "000"}, {"02", 5, "50"}, {"03", 1, "50"}, {"04", 1, "50"}};
        auto& itemTaxes = r.cdsTrabItProImpos;
        auto& totals = r.cdsTrabImposNFTot;
        for (const auto& t : taxes) {
            const double value = std::round(total * t.rate) / 100.0;
            itemTaxes.Append();
            set(itemTaxes, "NRSEQIMPOIT", "0001");
            set(itemTaxes, "CDIMPOSTOIT", t.tax);
            set(itemTaxes, "CDPRODUTO", "T001");
            set(itemTaxes, "VRBCALCIMPOIT", total);
            set(itemTaxes, "VRALIQIMPOIT", t.rate);
            set(itemTaxes, "VRIMPOSIT", value);
            set(itemTaxes, "VRIMPOSVISUIT", value); // what a return's clerk types
            set(itemTaxes, "CDFISCIMPOIT", "1");
            set(itemTaxes, "CDSTRIBIMPOIT", t.cst);
            itemTaxes.Post();
            totals.Append();
            set(totals, "CDIMPOSTOT", t.tax);
            set(totals, "VRIMPOSTOT", value);
            set(totals, "IDPRODNOTA", "P");
            totals.Post();
        }
        Cli_dfe99000::boAlteraNF = true;
        set(h, "VRPRODUTOS", total);
        set(h, "VRNOTAFISC", total + ipi);
        return s;
    }

    // Confirms as the clerk does, answering yes to every question the closing asks.
    void confirm(TfrmLancNFEntrada& s, int questions = 1) {
        for (int i = 0; i < questions; ++i)
            dialogs.answerMessage(host::mrYes);
        try {
            s.sbtConfirmarClick();
        } catch (const host::EAbort&) {
        }
    }

    // Runs action on the closing-errors dialog as soon as it shows, recording its lines. The
    // server call before it may run event loops of its own, so the dialog is waited for.
    void onErrorsDialog(const std::function<void(TfrmErros&)>& action) {
        auto* poll = new QTimer();
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [this, action, poll, tries = 0]() mutable {
            auto* d = qobject_cast<TfrmErros*>(QApplication::activeModalWidget());
            if (!d) {
                if (++tries > 2000) {
                    ADD_FAILURE() << "the closing-errors dialog never showed";
                    poll->deleteLater();
                    poll->stop();
                }
                return;
            }
            poll->stop();
            poll->deleteLater();
            seenErrors.clear();
            auto* errors = d->dbgErros->DataSource()->DataSet();
            for (int row = 1; row <= errors->RecordCount(); ++row) {
                errors->SetRecNo(row);
                seenErrors << errors->FieldByName(QStringLiteral("DSERRO")).DisplayText();
            }
            errors->First();
            action(*d);
        });
        poll->start();
    }

    // A statement with bound values, dates stored as the server stores them.
    static void bound(const QString& sql, const QVariantList& binds) {
        {
            QSqlDatabase db = nfe::db::openConnection(nfe::db::DatabaseUrl::parse(server().url()),
                                                      QStringLiteral("bound"));
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& v : binds)
                q.addBindValue(v);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bound"));
    }

    QString supplierTaxId_;
    QStringList seenErrors;
};

// The new invoice is stored once, under the branch's next number, and the screen shows what
// was stored: the number in the header, the items and the list row, nothing left to send.
TEST_F(ClosingScreen, ANewInvoiceIsStoredAndShownWithItsNumbers) {
    const QString before =
        text("SELECT MAX(NRLANCTONF) FROM NOTAFISCAL WHERE CDFILIAL = '0001' AND "
             "LENGTH(NRLANCTONF) = 10");
    TfrmLancNFEntrada& s = typedInvoice(QStringLiteral("880001"));
    confirm(s, 1);
    ASSERT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty())
        << dialogs.log().join('\n').toStdString();
    auto& r = s.Records();
    const QString launch = header(s, "NRLANCTONF");
    EXPECT_EQ(launch.toLongLong(), before.toLongLong() + 1);
    EXPECT_EQ(r.cdsItemProduto.FieldByName(QStringLiteral("NRLANCTONF")).AsString(), launch);
    EXPECT_EQ(r.cdsRomaneioNF.FieldByName(QStringLiteral("NRLANCTONF")).AsString(), launch);
    EXPECT_FALSE(r.cdsRomaneioNF.FieldByName(QStringLiteral("NRLANCESTQ")).AsString().isEmpty());
    for (auto* ds : r.InvoiceRecords())
        EXPECT_EQ(ds->ChangeCount(), 0) << ds->Name().toStdString();
    EXPECT_FALSE(r.cdsNotaFiscal.Editing());

    const QString where = " WHERE CDFILIAL = '0001' AND NRLANCTONF = '" + launch + "'";
    EXPECT_EQ(text("SELECT NRNOTAFISC FROM NOTAFISCAL" + where).toInt(), 880001);
    EXPECT_EQ(text("SELECT VRNOTAFISC FROM NOTAFISCAL" + where).toDouble(), 52.5);
    EXPECT_EQ(text("SELECT COUNT(*) FROM ITEMPRODUTO" + where), "1");
    EXPECT_EQ(text("SELECT QTITEMPROD FROM ITEMPRODUTO" + where).toDouble(), 10.0);
    EXPECT_EQ(text("SELECT COUNT(*) FROM ITEMPROIMPOS" + where), "4");
    EXPECT_EQ(text("SELECT SUM(VRORIGPAG) FROM CONTAPAGAR" + where).toDouble(), 52.5);
    // The supplier's terms split 52,50 in three: the screen shows the three stored titles.
    QStringList titles;
    for (r.cdsContaPagar.First(); !r.cdsContaPagar.Eof(); r.cdsContaPagar.Next())
        titles << r.cdsContaPagar.FieldByName(QStringLiteral("NRSEQVENPAG")).AsString() + " " +
                      QString::number(
                          r.cdsContaPagar.FieldByName(QStringLiteral("VRORIGPAG")).AsFloat(), 'f',
                          2);
    EXPECT_EQ(titles, (QStringList{"01 17.50", "02 17.50", "03 17.50"}));
    EXPECT_EQ(r.cdsNotaFiscal.FieldByName(QStringLiteral("VRNOTAFISC")).AsFloat(), 52.5)
        << r.cdsNotaFiscal.RecordCount() << " " << header(s, "NRNOTAFISC").toStdString();
}

// For the documentation: the screen once the invoice was stored (docs/screenshots).
TEST_F(ClosingScreen, ScreenshotOfAClosedInvoice) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    TfrmLancNFEntrada& s = typedInvoice(QStringLiteral("880001"));
    confirm(s, 1);
    s.resize(1100, 640);
    QApplication::processEvents();
    QDir().mkpath(folder);
    EXPECT_TRUE(s.grab().save(QDir(folder).filePath(QStringLiteral("closed-invoice.png"))));
}

// An item still being typed when the clerk confirms is posted as the clerk's own post would
// post it: the server gives its taxes and they are stored with it.
TEST_F(ClosingScreen, AnItemStillBeingTypedIsStoredWithItsTaxes) {
    TfrmLancNFEntrada& s = typedInvoice(QStringLiteral("880004"));
    auto& items = s.Records().cdsItemProduto;
    items.Append();
    set(items, "CDARVPROD", "9901001");
    set(items, "CDSITUTRIBPR", "000");
    set(items, "CDFISOPEITEM", "1102");
    set(items, "QTITEMPROD", 2.0);
    set(items, "VRUNITITEM", 5.0);
    set(items, "VRTOTAITEM", 10.0);
    set(s.Records().cdsNotaFiscal, "VRPRODUTOS", 60.0);
    set(s.Records().cdsNotaFiscal, "VRNOTAFISC", 63.0);
    confirm(s, 1);
    ASSERT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty())
        << dialogs.log().join('\n').toStdString();
    const QString where = " WHERE CDFILIAL = '0001' AND NRLANCTONF = '" + header(s, "NRLANCTONF") +
                          "' AND NRSEQITPROD = '0002'";
    EXPECT_EQ(text("SELECT COUNT(*) FROM ITEMPRODUTO" + where), "1");
    EXPECT_NE(text("SELECT COUNT(*) FROM ITEMPROIMPOS" + where), "0");
}

// Confirming an invoice without items leads the clerk to the code of a first item: silently the
// first time, with the message after that.
TEST_F(ClosingScreen, AnInvoiceWithoutItemsLeadsToTheProductCode) {
    TfrmLancNFEntrada& s = typedInvoice(QStringLiteral("880005"));
    // What the clerk typed for the item is kept to be printed as the issuer's.
    s.Atualiza_Valores();
    const QString emitted =
        s.Records().cdsItemProduto.FieldByName(QStringLiteral("CDPRODEMIS")).AsString();
    EXPECT_FALSE(emitted.isEmpty());
    EXPECT_EQ(Cli_dfe99000::stCdProdEmiss, emitted);
    EXPECT_EQ(Cli_dfe99000::stDsProdEmiss, "Produto T001");

    Cli_dfe99000::boAlteraNF = false;
    s.Records().cdsItemProduto.EmptyDataSet();
    Cli_dfe99000::boAlteraNF = true;
    Cli_dfe99000::boPertFili = false;
    confirm(s, 0);
    EXPECT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty());
    confirm(s, 0);
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")).size(), 1)
        << dialogs.log().join('\n').toStdString();
    ASSERT_TRUE(s.dbgItemProduto->SelectedField());
    EXPECT_EQ(s.dbgItemProduto->SelectedField()->FieldName(), "CDARVPROD");
}

// Answering no to the confirmation sends nothing and leaves the invoice being typed.
TEST_F(ClosingScreen, NoToTheConfirmationStoresNothing) {
    TfrmLancNFEntrada& s = typedInvoice(QStringLiteral("880002"));
    dialogs.answerMessage(host::mrNo);
    try {
        s.sbtConfirmarClick();
    } catch (const host::EAbort&) {
    }
    EXPECT_EQ(text("SELECT COUNT(*) FROM NOTAFISCAL WHERE NRNOTAFISC = '880002'"), "0");
    EXPECT_EQ(header(s, "NRLANCTONF"), TLancNFEntradaRecords::kNovoCodigo);
    EXPECT_TRUE(s.Records().cdsNotaFiscal.Editing());
}

// Where the branch keeps fiscal control, an item without its CFOP stops the closing before the
// server is asked, with the focus on the item's CFOP, and nothing is stored.
TEST_F(ClosingScreen, AnItemWithoutCfopStopsTheClosingWhereTheBranchKeepsFiscalControl) {
    server().exec(QStringLiteral("UPDATE PARAMDFE SET IDCONTFISCAL = 'S'"));
    TfrmLancNFEntrada& s = typedInvoice(QStringLiteral("880020"));
    // An item whose CFOP went missing past the item's own checks (one loaded from an invoice
    // stored before the branch kept fiscal control, say).
    auto& items = s.Records().cdsItemProduto;
    items.First();
    const auto checks = items.BeforePost;
    items.BeforePost = nullptr;
    Cli_dfe99000::boAlteraNF = false;
    items.Edit();
    set(items, "CDFISOPEITEM", QString());
    items.Post();
    Cli_dfe99000::boAlteraNF = true;
    items.BeforePost = checks;
    dialogs.clear();
    confirm(s, 0); // stopped before the closing's question
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
              QStringList{
                  QStringLiteral("Código fiscal da operação (CFOP) do item deve ser informada.")});
    EXPECT_EQ(text("SELECT COUNT(*) FROM NOTAFISCAL WHERE NRNOTAFISC = '880020'"), "0");
    ASSERT_TRUE(s.dbgItemProduto->SelectedField());
    EXPECT_EQ(s.dbgItemProduto->SelectedField()->FieldName(), "CDFISOPEITEM");
}

// The server refuses a product made inactive while the invoice was typed: the dialog shows its
// text, leaves closing out, and "Visualizar" leads to the items; nothing is stored.
TEST_F(ClosingScreen, AServerRefusalIsShownAndLeadsToTheItems) {
    TfrmLancNFEntrada& s = typedInvoice(QStringLiteral("880003"));
    server().exec(QStringLiteral("UPDATE PRODUTO SET IDPRODATIVPR = 'N' WHERE CDPRODUTO = 'T001'"));
    bool closeEnabled = true;
    onErrorsDialog([&](TfrmErros& d) {
        closeEnabled = d.bbtOK->isEnabled();
        d.bbtVisualizar->click();
    });
    confirm(s, 1);
    EXPECT_EQ(seenErrors,
              QStringList{QStringLiteral("O produto T001 encontra-se inativo para a filial")})
        << dialogs.log().join('\n').toStdString();
    EXPECT_FALSE(closeEnabled);
    EXPECT_EQ(Cli_dfe99100::chResult, QLatin1Char('V'));
    ASSERT_NE(s.focusWidget(), nullptr);
    EXPECT_EQ(s.focusWidget()->objectName(), QStringLiteral("dbgItemProduto"));
    EXPECT_TRUE(s.Records().cdsNotaFiscal.Editing());
    EXPECT_EQ(header(s, "NRLANCTONF"), TLancNFEntradaRecords::kNovoCodigo);
    EXPECT_EQ(s.Records().cdsItemProduto.RecordCount(), 1);
    EXPECT_TRUE(s.sbtErros->isEnabled());
    EXPECT_EQ(text("SELECT COUNT(*) FROM NOTAFISCAL WHERE CAST(NRNOTAFISC AS INTEGER) = 880003"),
              "0");
}

// A stored invoice whose goods were partly consumed is altered to fewer units: the server
// blocks the negative stock, the dialog (the branch allows negative stock) closes again with the
// release list, and the second closing stores the alteration.
TEST_F(ClosingScreen, TheReleaseListLiftsANegativeStockBlock) {
    TfrmLancNFEntrada& s = typedInvoice(QStringLiteral("880010"));
    confirm(s, 1);
    auto& r = s.Records();
    const QString launch = header(s, "NRLANCTONF");
    ASSERT_TRUE(TLancNFEntradaRecords::IsStoredLaunch(launch))
        << dialogs.log().join('\n').toStdString();
    // Launched on the branch's processing day, so the clerk may change it on that day.
    EXPECT_EQ(server().exec(QStringLiteral("SELECT COUNT(*) FROM NOTAFISCAL WHERE NRLANCTONF = '") +
                            launch +
                            QStringLiteral("' AND DTLANCAMENNF >= '2024-06-11' AND "
                                           "DTLANCAMENNF < '2024-06-12'")),
              1);
    s.GetNotaFiscal(QStringLiteral("0001"), launch);
    // 8 of the 10 units left the stock after the entry.
    server().exec(QStringLiteral("UPDATE SALDOESTOQUE SET QTSALDO = 2 WHERE CDPRODUTO = 'T001'"));
    server().exec(QStringLiteral("UPDATE PARAMDFE SET IDPERMESTNEG = 'S' WHERE CDFILIAL = '0001'"));
    r.cdsParamDFE.Edit();
    set(r.cdsParamDFE, "IDPERMESTNEG", "S");
    r.cdsParamDFE.Post();

    r.cdsNotaFiscal.Edit();
    auto& items = r.cdsItemProduto;
    items.First();
    items.Edit();
    set(items, "QTITEMPROD", 1.0);
    set(items, "VRTOTAITEM", 5.0);
    items.Post();
    set(r.cdsNotaFiscal, "VRPRODUTOS", 5.0);

    QString release;
    onErrorsDialog([&](TfrmErros& d) {
        ASSERT_TRUE(d.bbtOK->isEnabled()) << seenErrors.join(u'\n').toStdString();
        d.bbtOK->click();
        release = s.releaseList;
    });
    confirm(s, 2);
    EXPECT_EQ(seenErrors, QStringList{QStringLiteral(
                              "A atualização de estoque de alguns produtos faria com que a "
                              "posição de estoque se tornasse irregular.")})
        << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(release, QStringLiteral("#DFE11000_1##LIB00200_2#LIB00200_3#"));
    const QString where = " WHERE CDFILIAL = '0001' AND NRLANCTONF = '" + launch + "'";
    EXPECT_EQ(text("SELECT QTITEMPROD FROM ITEMPRODUTO" + where).toDouble(), 1.0);
    EXPECT_EQ(text("SELECT SUM(QTSALDO) FROM SALDOESTOQUE WHERE CDFILIAL = '0001' AND "
                   "CDPRODUTO = 'T001'")
                  .toDouble(),
              -7.0);
    EXPECT_EQ(header(s, "NRLANCTONF"), launch);
    EXPECT_EQ(s.cdsProdIrreg.RecordCount(), 0);
    EXPECT_FALSE(r.cdsNotaFiscal.Editing());
}

// Whatever refuses the closing of an altered invoice (a record the closing-errors dialog lists,
// or the server's own text shown as an error), the item the clerk took out before the call comes
// back marked as he left it, and nothing changes at the server.
TEST_F(ClosingScreen, ARefusedClosingGivesBackTheClerksPendingDeletions) {
    const struct {
        const char* name;
        const char* cfop;     // the kept item's, typed in the alteration
        bool productInactive; // T001 made inactive at the server before closing again
        QString shown;        // what the clerk reads
    } cases[] = {
        {"a record of the closing-errors dialog", "1102", true,
         "O produto T001 encontra-se inativo para a filial"},
        {"the server's own text", "11A2", false,
         "Item 0001: Código fiscal da operação (CFOP) do item deve ter 4 digitos. (\"11A2\")"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().exec(QStringLiteral("UPDATE PRODUTO SET IDPRODATIVPR = 'S' WHERE CDPRODUTO = "
                                     "'T001'"));
        TfrmLancNFEntrada& s = typedInvoice(QString::number(880030 + ++n));
        auto& r = s.Records();
        auto& items = r.cdsItemProduto;
        // A second item, stored with the first.
        Cli_dfe99000::boAlteraNF = false;
        items.Append();
        set(items, "CDARVPROD", "9901001");
        set(items, "CDSITUTRIBPR", "000");
        set(items, "QTITEMPROD", 2.0);
        set(items, "VRUNITITEM", 5.0);
        set(items, "VRTOTAITEM", 10.0);
        set(items, "VRDESCITEM", 0.0);
        set(items, "CDFISOPEITEM", "1102");
        set(items, "VRFATOCONV", 1.0);
        items.Post();
        for (const char* tax : {"01", "02", "03", "04"}) {
            auto& taxes = r.cdsTrabItProImpos;
            taxes.Append();
            set(taxes, "NRSEQIMPOIT", items.FieldByName(QStringLiteral("NRSEQITPROD")).AsString());
            set(taxes, "CDIMPOSTOIT", tax);
            set(taxes, "CDPRODUTO", "T001");
            set(taxes, "VRBCALCIMPOIT", 10.0);
            set(taxes, "VRALIQIMPOIT", tax == QLatin1String("01") ? 18.0 : 1.0);
            set(taxes, "VRIMPOSIT", tax == QLatin1String("01") ? 1.8 : 0.1);
            set(taxes, "CDFISCIMPOIT", "1");
            set(taxes, "CDSTRIBIMPOIT", tax == QLatin1String("01") ? "000" : "50");
            taxes.Post();
        }
        Cli_dfe99000::boAlteraNF = true;
        confirm(s, 1);
        const QString launch = header(s, "NRLANCTONF");
        ASSERT_TRUE(TLancNFEntradaRecords::IsStoredLaunch(launch))
            << dialogs.log().join('\n').toStdString();
        s.GetNotaFiscal(QStringLiteral("0001"), launch);
        const QString stored = "SELECT COUNT(*) FROM ITEMPRODUTO WHERE CDFILIAL = '0001' AND "
                               "NRLANCTONF = '" +
                               launch + "'";
        ASSERT_EQ(text(stored), "2");

        // The alteration: the second item marked for deletion, the first one's CFOP typed.
        r.cdsNotaFiscal.Edit();
        Cli_dfe99000::boAlteraNF = false;
        items.First();
        items.Edit();
        set(items, "CDFISOPEITEM", QString::fromLatin1(c.cfop));
        items.Post();
        items.Last();
        items.Edit();
        set(items, "IDDELETE", "S");
        items.Post();
        Cli_dfe99000::boAlteraNF = true;
        ASSERT_EQ(items.RecordCount(), 2);
        if (c.productInactive) {
            server().exec(QStringLiteral("UPDATE PRODUTO SET IDPRODATIVPR = 'N' WHERE "
                                         "CDPRODUTO = 'T001'"));
            onErrorsDialog([](TfrmErros& d) { d.bbtVisualizar->click(); });
        }
        dialogs.clear();
        confirm(s, 1);
        if (c.productInactive)
            EXPECT_EQ(seenErrors, QStringList{c.shown});
        else
            EXPECT_TRUE(dialogs.log().join('\n').contains(c.shown))
                << dialogs.log().join('\n').toStdString();
        EXPECT_EQ(items.RecordCount(), 2);
        EXPECT_TRUE(items.Locate(QStringLiteral("IDDELETE"), QStringLiteral("S")));
        EXPECT_EQ(text(stored), "2");
    }
}

// After a closing the screen asks the server for the branch's export file, the AF's total
// write-off the clerk chose and a return's service occurrence: each is seen in the database.
TEST_F(ClosingScreen, TheCallsAfterASuccessfulClosingReachTheDatabase) {
    const QDateTime day(kProcessingDate, QTime(0, 0));
    struct Case {
        const char* name;
        QString type;
        std::function<void(TfrmLancNFEntrada&)> prepare; // after typing, before confirming
        QString seen; // counted where the launch is %1: one row, the closing's only
        std::function<void(TfrmLancNFEntrada&)> beforeItems = {};
    };
    QStringList launches; // of the cases closed so far
    const Case cases[] = {
        {"export file (GeraArqExp)", "01",
         [](TfrmLancNFEntrada& s) {
             server().exec(QStringLiteral("UPDATE PARAMDFE SET DSPARFILFIS = 'SN' WHERE "
                                          "CDFILIAL = '0001'"));
             auto& p = s.Records().cdsParamDFE;
             p.Edit();
             set(p, "DSPARFILFIS", "SN");
             p.Post();
         },
         "SELECT COUNT(*) FROM ARQEXPNF WHERE CDFILIAL = '0001' AND DSARQUIVO LIKE '%;%1;%'"},
        {"total write-off of the AF (GeraBaixaTotal)", "01",
         [&](TfrmLancNFEntrada& s) {
             const QString supplier =
                 text("SELECT CDFORNECED FROM FORNECEDOR WHERE NRINSJURFORN = '" +
                      header(s, "NRINSJURNF") + "'");
             const QString brand = text("SELECT MIN(CDMARCA) FROM MARCA");
             bound(
                 "INSERT INTO AUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, DTAUTOFORN, CDFORNECED, "
                 "CDEMPRESA, CDTIPOOPER, VRTOTALAF, IDSITUAF) VALUES ('0001', '0001', "
                 "'AF90000001', ?, ?, '01', '01', 100, 'A')",
                 {day, supplier});
             bound(
                 "INSERT INTO ITEMAUTOFORNE (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, CDMARCA, "
                 "QTITEMAF, VRPREUNIAF, VRITEMTOTA) VALUES ('0001', '0001', 'AF90000001', 'T001', "
                 "?, 20, 5, 100)",
                 {brand});
             bound("INSERT INTO PROGENTAF (CDFILDEST, CDFILLANC, NRAUTOFORN, CDPRODUTO, CDMARCA, "
                   "DTPROGENTAF, QTPROGENTAF) VALUES ('0001', '0001', 'AF90000001', 'T001', ?, ?, "
                   "20)",
                   {brand, day});
             auto& af = s.Records().cdsNFRelacAF;
             if (!af.Active())
                 af.CreateDataSet();
             af.Append();
             set(af, "CDFILIAL", "0001");
             set(af, "NRLANCTONF", TLancNFEntradaRecords::kNovoCodigo);
             set(af, "CDFILLANC", "0001");
             set(af, "CDFILDEST", "0001");
             set(af, "NRAUTOFORN", "AF90000001");
             set(af, "CDPRODUTO", "T001");
             set(af, "CDMARCA", brand);
             set(af, "DTPROGENTAF", day);
             set(af, "QTNFRELACAF", 10.0);
             set(af, "VRNFRELACAF", 5.0);
             set(af, "IDDELETE", "N");
             af.Post();
             s.totalWriteOff = true;
         },
         "SELECT COUNT(*) FROM BAIXAAF WHERE CDFILIAL = '0001' AND NRLANCTONF = '%1'"},
        {"service occurrence of a client's return (GetOcorrAtend)", "03", [](TfrmLancNFEntrada&) {},
         "SELECT COUNT(*) FROM MOVOCORR WHERE CDFILIAL = '0001' AND NRLANCTONF = '%1'",
         [&](TfrmLancNFEntrada& s) {
             // A client returns what the first purchase above brought in, citing it.
             auto& r = s.Records();
             set(r.cdsNotaFiscal, "CDFORNECED", QVariant());
             set(r.cdsNotaFiscal, "IDORIGDESTNF", "C");
             s.nbkDestino->setCurrentIndex(0);
             s.dbeNrInsJurClie->setText(
                 text("SELECT MIN(NRINSJURCLIE) FROM CLIENTE WHERE NRINSJURCLIE IS NOT NULL"));
             s.Vd_Cliente();
             auto& related = r.cdsItemNotaFisc;
             if (!related.Active())
                 related.CreateDataSet();
             r.SetRelatedDocumentChecks(false);
             related.Append();
             set(related, "LANCAMENTO", "0001 - " + launches.value(0));
             set(related, "CDFILIALIT", "0001");
             set(related, "NRLANCTONFIT", launches.value(0));
             related.Post();
             r.SetRelatedDocumentChecks(true);
             s.rbtLista->click();
             Cli_dfe99000::stListDevol = ",0001 - " + launches.value(0);
         }},
    };
    // Returns are typed item by item here, citing their origin, not drawn from the origin's list.
    server().exec(
        QStringLiteral("UPDATE TIPOOPERAC SET IDUTLLISTORI = 'N' WHERE CDTIPOOPER = '03'"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmLancNFEntrada& s =
            typedInvoice(QString::number(880040 + ++n), 10, c.type, c.beforeItems);
        c.prepare(s);
        confirm(s, 1);
        const QString launch = header(s, "NRLANCTONF");
        ASSERT_TRUE(TLancNFEntradaRecords::IsStoredLaunch(launch))
            << dialogs.log().join('\n').toStdString();
        launches << launch;
        EXPECT_EQ(text(QString(c.seen).replace("%1", launch)), "1")
            << dialogs.log().join('\n').toStdString();
    }
}

// The stock never moves after the stock evolution date; payables post on the latest of the
// entry date, the whole processing day and the stock evolution date.
TEST(ClosingDates, StockAndPostingDates) {
    const auto at = [](int day, int hour = 0) {
        return QDateTime(QDate(2024, 6, day), QTime(hour, 0));
    };
    const struct {
        const char* name;
        QDateTime entry, evolution, processing, stock, posting;
    } cases[] = {
        {"entry after the stock evolution", at(12), at(10), at(11), at(10), at(12)},
        {"processing day with its time", at(5), at(4), at(11, 15), at(4), at(11)},
        {"entry first of all", at(3), at(10), at(11), at(3), at(11)},
        {"no evolution date", at(12), QDateTime(), at(11), at(12), at(12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = entry_closing::ClosingDatesFor(c.entry, c.evolution, c.processing);
        EXPECT_EQ(d.stock, c.stock);
        EXPECT_EQ(d.posting, c.posting);
    }
}

} // namespace
} // namespace entry::test
