// The taxes the server computes for each posted item and how the screen merges them: one set of
// rows per item however often it is posted, totals equal to the items' taxes, the values a
// branch hides, and the CST and CFOP every live item needs before closing.

#include "package/module_vars.h"
#include "tests/entry/item_fixture.h"

#include <QApplication>
#include <QTabWidget>

using nfe::data::TClientDataSet;

namespace entry::test {
namespace {

class ItemTaxes : public ItemScreenTest {
protected:
    // Every work tax row of every item: (item, tax) -> value in cents.
    static QMap<QString, qint64> workRows(TfrmLancNFEntrada& s) {
        QMap<QString, qint64> out;
        TClientDataSet copy;
        copy.SetData(s.Records().cdsTrabItProImpos.Data());
        for (copy.First(); !copy.Eof(); copy.Next())
            out[copy.FieldByName(QStringLiteral("NRSEQIMPOIT")).AsString() + '/' +
                copy.FieldByName(QStringLiteral("CDIMPOSTOIT")).AsString()] +=
                std::llround(copy.FieldByName(QStringLiteral("VRIMPOSIT")).AsFloat() * 100);
        return out;
    }
    // The clerk moves into the tax-total grid from outside it.
    static void enterTotalsGrid(TfrmLancNFEntrada& s) {
        s.pgcPadrao->setCurrentWidget(s.tshFormulario);
        if (QWidget* before = QApplication::focusWidget())
            before->clearFocus(); // coming from no control of the screen
        s.dbgImposNFTot->setFocus(Qt::TabFocusReason);
    }
    static QMap<QString, qint64> byTax(const QMap<QString, qint64>& rows) {
        QMap<QString, qint64> out;
        for (auto it = rows.begin(); it != rows.end(); ++it)
            out[it.key().section('/', 1)] += it.value();
        return out;
    }
};

TEST_F(ItemTaxes, PostingAgainReplacesTheItemsTaxesAndTheTotalsStayTheSumOfTheItems) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    typeItem(s, product(), 10, 12.5);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    typeItem(s, product(1), 3, 33.33);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    const QMap<QString, qint64> rows = workRows(s);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(totals(s), byTax(rows));

    // The first item posted twice more, unchanged: the same rows, the same totals.
    items.First();
    for (int i = 0; i < 2; ++i) {
        items.Edit();
        ASSERT_EQ(refusal([&] { items.Post(); }), QString())
            << dialogs.log().join('\n').toStdString();
    }
    EXPECT_EQ(workRows(s), rows);
    EXPECT_EQ(totals(s), byTax(rows));

    // Twice the quantity: its taxes follow, the second item's stay, the totals add up.
    items.Edit();
    items.SetFieldValue(QStringLiteral("QTITEMPROD"), 20.0);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    const QMap<QString, qint64> after = workRows(s);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (it.key().startsWith(QLatin1String("0002")))
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        else
            EXPECT_NEAR(double(after.value(it.key())), 2.0 * double(it.value()), 1.0)
                << it.key().toStdString();
    }
    EXPECT_EQ(totals(s), byTax(after));
}

// Without totals from the server, entering the totals grid gives every tax the items carry a
// total, keeping the value of one already there and starting the others at 0.
TEST_F(ItemTaxes, EnteringTheTotalsGridMakesATotalForEveryItemTax) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    typeItem(s, product(), 10, 12.5);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    const QMap<QString, qint64> rows = byTax(workRows(s));
    ASSERT_GT(rows.size(), 1);
    TClientDataSet& t = s.Records().cdsTrabImposNFTot;
    Cli_dfe99000::boAlteraNF = false;
    t.EmptyDataSet();
    t.Append();
    t.SetFieldValue(QStringLiteral("CDIMPOSTOT"), rows.firstKey());
    t.SetFieldValue(QStringLiteral("VRIMPOSTOT"), 12.34);
    t.Post();
    Cli_dfe99000::boAlteraNF = true;

    enterTotalsGrid(s);
    QMap<QString, qint64> expected;
    for (const QString& tax : rows.keys())
        expected[tax] = tax == rows.firstKey() ? 1234 : 0;
    EXPECT_EQ(totals(s), expected) << dialogs.log().join('\n').toStdString();
    for (t.First(); !t.Eof(); t.Next())
        EXPECT_EQ(t.FieldByName(QStringLiteral("IDPRODNOTA")).AsString(), "P");
}

// The taxes of the invoice as a whole (IRRF, INSS) get their totals beside the items' ones, from
// the incidences of the invoice's fiscal group, or from those without group when the group has
// no incidences of its own.
TEST_F(ItemTaxes, EnteringTheTotalsGridAddsTheHeaderLevelTaxesOfTheFiscalGroup) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    typeItem(s, product(), 10, 12.5);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();
    const QString group = s.stGrupoFisc;
    ASSERT_FALSE(group.isEmpty());
    const QString registration =
        s.Records().cdsNotaFiscal.FieldByName(QStringLiteral("CDINSCESTA")).AsString();
    server().exec(QStringLiteral("INSERT INTO IMPOSTO (CDIMPOSTO, SGIMPOSTO, IDTRATIMPO, "
                                 "IDPRODNOTA) VALUES ('07', 'INSS', 'R', 'C')"));
    const auto incidence = [&](const char* tax, const QString& ofGroup) {
        server().exec(QStringLiteral("INSERT INTO INCIDENCIA (IDENTRSAIDIN, CDEMPRESA, CDINSCESTA, "
                                     "CDTIPOOPER, CDGRUPOFISC, CDIMPOSTO) VALUES ('E', '01', "
                                     "'%1', '01', %2, '%3')")
                          .arg(registration,
                               ofGroup.isEmpty() ? QStringLiteral("NULL") : "'" + ofGroup + "'",
                               QString::fromLatin1(tax)));
    };
    incidence("06", group);
    incidence("07", QString());

    const auto enterTotals = [&] {
        TClientDataSet& t = s.Records().cdsTrabImposNFTot;
        Cli_dfe99000::boAlteraNF = false;
        t.EmptyDataSet();
        Cli_dfe99000::boAlteraNF = true;
        enterTotalsGrid(s);
        QStringList level;
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName(QStringLiteral("IDPRODNOTA")).AsString() == u"C")
                level << t.FieldByName(QStringLiteral("CDIMPOSTOT")).AsString() + ' ' +
                             t.FieldByName(QStringLiteral("SGIMPOSTO")).AsString() + ' ' +
                             t.FieldByName(QStringLiteral("IDTRATIMPO")).AsString() + ' ' +
                             QString::number(t.FieldByName(QStringLiteral("VRIMPOSTOT")).AsFloat());
        return level;
    };
    EXPECT_EQ(enterTotals(), QStringList{"06 IRRF R 0"}) << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")), QStringList());

    // The group loses its incidences for the type: only the incidences without group apply.
    server().exec(QStringLiteral("UPDATE INCIDENCIA SET CDTIPOOPER = '14' WHERE CDTIPOOPER = '01' "
                                 "AND CDGRUPOFISC = '%1'")
                      .arg(group));
    EXPECT_EQ(enterTotals(), QStringList{"07 INSS R 0"}) << dialogs.log().join('\n').toStdString();
}

TEST_F(ItemTaxes, ABranchThatHidesTaxesWithoutCreditShowsThemAsZero) {
    TfrmLancNFEntrada& s = newPurchase();
    // A supplier in the simplified regime gives no ICMS nor IPI credit (fiscal code "3").
    server().exec(QStringLiteral("UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = 'S' WHERE "
                                 "CDFORNECED = '%1'")
                      .arg(supplier_));
    TClientDataSet& params = s.Records().cdsParamDFE;
    params.Edit();
    params.SetFieldValue(QStringLiteral("IDPERVISIMPSCRE"), QStringLiteral("N"));
    params.Post();
    TClientDataSet& items = s.Records().cdsItemProduto;
    typeItem(s, product(), 10, 100);
    ASSERT_EQ(refusal([&] { items.Post(); }), QString()) << dialogs.log().join('\n').toStdString();

    TClientDataSet& work = s.Records().cdsTrabItProImpos;
    int hidden = 0, shown = 0;
    for (work.First(); !work.Eof(); work.Next()) {
        const QString code = work.FieldByName(QStringLiteral("CDFISCIMPOIT")).AsString();
        const double value = work.FieldByName(QStringLiteral("VRIMPOSIT")).AsFloat();
        const double visible = work.FieldByName(QStringLiteral("VRIMPOSVISUIT")).AsFloat();
        SCOPED_TRACE(work.FieldByName(QStringLiteral("SGIMPOSTO")).AsString().toStdString());
        if (code == u"2" || code == u"3") {
            EXPECT_EQ(visible, 0.0);
            ++hidden;
        } else {
            EXPECT_EQ(code, "1");
            EXPECT_EQ(visible, value);
            ++shown;
        }
    }
    EXPECT_GT(hidden, 0);
    EXPECT_GT(shown, 0);
}

TEST_F(ItemTaxes, BeforeClosingOnlyTheFirstLiveItemWithoutCstOrCfopIsReported) {
    TfrmLancNFEntrada& s = newPurchase();
    TClientDataSet& items = s.Records().cdsItemProduto;
    // Items as a stored invoice delivers them, without the posting's checks.
    TClientDataSet rows;
    rows.SetData(items.Data());
    const struct {
        const char *seq, *cst, *cfop, *deleted;
    } stored[] = {{"0001", "000", "2102", "N"},
                  {"0002", "", "", "S"},
                  {"0003", "00", "210", "N"},
                  {"0004", "", "", "N"}};
    for (const auto& r : stored) {
        rows.Append();
        rows.SetFieldValue(QStringLiteral("NRSEQITPROD"), r.seq);
        rows.SetFieldValue(QStringLiteral("CDARVPROD"), product());
        rows.SetFieldValue(QStringLiteral("CDSITUTRIBPR"), r.cst);
        rows.SetFieldValue(QStringLiteral("CDFISOPEITEM"), r.cfop);
        rows.SetFieldValue(QStringLiteral("IDDELETE"), r.deleted);
        rows.Post();
    }
    TLancNFEntradaRecords::LoadServerPacket(items, rows.Data());
    EXPECT_EQ(refusal([&] { s.Vd_CstItem(); }),
              "Situação tributária (CST) do item deve ter 3 digitos.");
    EXPECT_EQ(items.FieldByName(QStringLiteral("NRSEQITPROD")).AsString(), "0003");
    EXPECT_EQ(selectedColumn(s.dbgItemProduto), "CDSITUTRIBPR");
    EXPECT_EQ(refusal([&] { s.Vd_CfopItem(); }),
              "Código fiscal da operação (CFOP) do item deve ter 4 digitos.");
    EXPECT_EQ(items.FieldByName(QStringLiteral("NRSEQITPROD")).AsString(), "0003");
    EXPECT_EQ(selectedColumn(s.dbgItemProduto), "CDFISOPEITEM");
}

TEST_F(ItemTaxes, ATaxTypedByHandTakesOnlyTheBaseModesTheNFeKnows) {
    TfrmLancNFEntrada& s = newPurchase("03");
    TClientDataSet& work = s.Records().cdsTrabItProImpos;
    // Rows of no item yet: shown whatever item is under the cursor.
    work.SetFiltered(false);
    const struct {
        const char* field;
        const char* value;
        const char* refusal;
    } cases[] = {
        {"IDMODBCITEMNFE", "4", "Valor informado inválido. Valor deve ser 0, 1, 2 ou 3"},
        {"IDMODBCITEMNFE", "3", ""},
        {"IDMODBCITEMNFE", "", ""},
        {"IDMODBCSTITENFE", "7", "Valor informado inválido. Valor deve ser 0, 1, 2, 3, 4, 5 ou 6."},
        {"IDMODBCSTITENFE", "6", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        work.Append();
        work.SetFieldValue(QStringLiteral("CDIMPOSTOIT"), QStringLiteral("01"));
        work.SetFieldValue(QString::fromLatin1(c.field), QString::fromLatin1(c.value));
        EXPECT_EQ(refusal([&] { work.Post(); }), QString::fromUtf8(c.refusal));
        if (*c.refusal) {
            EXPECT_EQ(selectedColumn(s.dbgItemProImpos), c.field);
            work.Cancel();
        }
    }
    // A rate of 0 with a value typed: the value was given, not computed.
    work.Append();
    work.SetFieldValue(QStringLiteral("CDIMPOSTOIT"), QStringLiteral("01"));
    work.SetFieldValue(QStringLiteral("VRALIQIMPOIT"), 0.0);
    work.SetFieldValue(QStringLiteral("VRIMPOSVISUIT"), 12.34);
    ASSERT_EQ(refusal([&] { work.Post(); }), QString());
    EXPECT_EQ(work.FieldByName(QStringLiteral("IDVALORINFO")).AsString(), "S");
    EXPECT_DOUBLE_EQ(work.FieldByName(QStringLiteral("VRIMPOSIT")).AsFloat(), 12.34);
}

} // namespace
} // namespace entry::test
