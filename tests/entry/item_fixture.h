#pragma once

// A new purchase (type "01") being typed at branch 0001 of the demo company, from a supplier in
// Minas Gerais outside the simplified regime, ready for items; helpers to type an item, to read
// what a refused step showed and which item column it selected, and to read the database; and a
// purchase of the test's own product T001, stored by another desk and opened again for change.

#include "platform/db/database.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "tests/entry/stored_invoice_fixture.h"

#include <QSqlQuery>
#include <QStackedWidget>
#include <QTest>

namespace entry::test {

class ItemScreenTest : public StoredInvoiceTest {
protected:
    // The value of the first column of the first row sql answers.
    QString scalar(const QString& sql) {
        const QString name = QStringLiteral("item-fixture");
        QString value;
        {
            QSqlDatabase db =
                nfe::db::openConnection(nfe::db::DatabaseUrl::parse(server().url()), name);
            QSqlQuery q(db);
            q.exec(sql);
            if (q.next())
                value = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(name);
        return value;
    }

    // The nth active grocery product (group 01).
    QString product(int nth = 0) {
        return scalar(QStringLiteral("SELECT CDARVPROD FROM PRODUTO WHERE CDNVPRODUTO = 3 AND "
                                     "CDARVPROD LIKE '01%' AND IDPRODATIVPR = 'S' ORDER BY "
                                     "CDARVPROD LIMIT 1 OFFSET %1")
                          .arg(nth));
    }

    TfrmLancNFEntrada& newPurchase(const char* type = "01") {
        supplier_ = scalar(QStringLiteral("SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE "
                                          "IDSITUCADA = 'A'"));
        server().exec(QStringLiteral("UPDATE FORNECEDOR SET SGESTADO = 'MG', CDMUNICIPIO = "
                                     "'3106200' WHERE CDFORNECED = '%1'")
                          .arg(supplier_));
        server().exec(QStringLiteral("UPDATE PARAMFORNE SET IDSIMPLESNACIONAL = 'N' WHERE "
                                     "CDFORNECED = '%1'")
                          .arg(supplier_));
        // The branch buys without an AF, so that any product may be typed, and warns of prices
        // away from the last purchase only when a test sets a tolerance.
        server().exec(QStringLiteral("UPDATE PARAMDFE SET IDBLOQCMPSAF = 'N', VRPETOLEENTR = %1 "
                                     "WHERE CDFILIAL = '0001'")
                          .arg(priceTolerance_));
        TfrmLancNFEntrada& s = makeScreen();
        s.GetParamDFE(QStringLiteral("0001"));
        s.openEmptyList();
        s.sbtIncluirClick();
        auto& h = s.Records().cdsNotaFiscal;
        const QList<std::pair<const char*, QVariant>> header = {
            {"CDTIPOOPER", QString::fromLatin1(type)},
            {"CDEMPRESA", "01"},
            {"CDINSCESTA", "110042490114"},
            {"CDFILIRECE", "0001"},
            {"IDORIGDESTNF", "F"},
            {"CDFORNECED", supplier_},
            {"DTEMISSAO", QDateTime(kProcessingDate, QTime(0, 0))},
            {"DTENTRSAID", QDateTime(kProcessingDate, QTime(0, 0))}};
        for (const auto& [field, value] : header)
            h.SetFieldValue(QString::fromLatin1(field), value);
        // Refusals put the focus on the column at fault: the window must hold the keyboard.
        s.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&s));
        return s;
    }

    // Appends an item with the values given; not posted.
    static void typeItem(TfrmLancNFEntrada& s, const QString& code, double quantity, double unit) {
        auto& items = s.Records().cdsItemProduto;
        if (!items.Active())
            items.CreateDataSet();
        items.Append();
        items.SetFieldValue(QStringLiteral("CDARVPROD"), code);
        items.SetFieldValue(QStringLiteral("CDSITUTRIBPR"), QStringLiteral("000"));
        items.SetFieldValue(QStringLiteral("CDFISOPEITEM"), QStringLiteral("2102"));
        items.SetFieldValue(QStringLiteral("QTITEMPROD"), quantity);
        items.SetFieldValue(QStringLiteral("VRUNITITEM"), unit);
    }

    static QString selectedColumn(host::TDBGrid* grid) {
        return grid->SelectedField() ? grid->SelectedField()->FieldName() : QString();
    }

    // Each tax total in cents, by tax code.
    static QMap<QString, qint64> totals(TfrmLancNFEntrada& s) {
        QMap<QString, qint64> out;
        auto& t = s.Records().cdsTrabImposNFTot;
        for (t.First(); !t.Eof(); t.Next())
            out[t.FieldByName(QStringLiteral("CDIMPOSTOT")).AsString()] +=
                std::llround(t.FieldByName(QStringLiteral("VRIMPOSTOT")).AsFloat() * 100);
        return out;
    }

    // A purchase of T001 at branch 0001, one unit per price given; answers its launch.
    static QString storedPurchaseOfT001(const QString& number, const QList<double>& prices) {
        QList<nfe::fixture::closing_calls::Item> items;
        for (const double price : prices)
            items.append({QStringLiteral("T001"), 1, price});
        const QString launch = closedPurchase(number, items);
        // The other desk sent no state registration nor CST; the item taxes and a post again
        // need them.
        server().exec(QStringLiteral("UPDATE NOTAFISCAL SET CDINSCESTA = (SELECT CDINSCESTA FROM "
                                     "FILIAL WHERE CDFILIAL = '0001') WHERE CDFILIAL = '0001' AND "
                                     "NRLANCTONF = '%1'")
                          .arg(launch));
        server().exec(QStringLiteral("UPDATE ITEMPRODUTO SET CDSITUTRIBPR = '000' WHERE CDFILIAL "
                                     "= '0001' AND NRLANCTONF = '%1'")
                          .arg(launch));
        return launch;
    }

    // The stored invoice launch on the screen, opened for change, its items on show.
    TfrmLancNFEntrada& changing(const QString& launch) {
        TfrmLancNFEntrada& s = screenOn(launch);
        s.ChangeTab(s.tshFormulario);
        s.sbtAlterarClick();
        EXPECT_TRUE(s.Records().cdsNotaFiscal.Editing()) << dialogs.log().join('\n').toStdString();
        s.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&s));
        s.nbkItensNF->setCurrentWidget(s.dbgItemProduto);
        s.dbgItemProduto->setFocus();
        return s;
    }

    QString supplier_;
    double priceTolerance_ = 0;
};

} // namespace entry::test
