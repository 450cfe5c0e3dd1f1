#pragma once

// The entry screen over an invoice stored beforehand: T001, a product of the test's own without
// stock or cost, paper invoices (no access key asked), a purchase of it closed at branch 0001 by
// another desk, and the screen's list on that purchase as the filter leaves the clerk.

#include "tests/entry/screen_fixture.h"
#include "tests/support/server/closing_calls.h"
#include "tests/support/server/nf_calls.h"

namespace entry::test {

class StoredInvoiceTest : public EntryScreenTest {
protected:
    // T001 is tree code 9999001, complete in the product picture, so it may also be typed.
    static void addProductT001() {
        for (const char* sql :
             {"INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, CDNVPRODUTO, NMPRODUTO, IDPRODATIVPR) "
              "VALUES ('T001', '9999001', 3, 'Produto T001', 'S')",
              "UPDATE PARAMDFE SET IDOBRCHAVACES = 'N'",
              "UPDATE PARAMFORNE SET IDOBRCHAVACESFO = 'N', IDOBRIMPXMLNF = 'N'"})
            server().exec(QString::fromLatin1(sql));
    }

    // The items closed at the processing date, from a supplier of the branch's own state, with
    // two instalments; answers the launch.
    static QString closedPurchase(const QString& number,
                                  const QList<nfe::fixture::closing_calls::Item>& items) {
        const auto text = [](const QString& sql) { return nfe::fixture::queryText(server(), sql); };
        const QString state = text("SELECT SGESTADO FROM FILIAL WHERE CDFILIAL = '0001'");
        nfe::fixture::closing_calls::Draft d;
        d.supplier = text("SELECT MIN(CDFORNECED) FROM FORNECEDOR WHERE SGESTADO = '" + state +
                          "' AND IDSITUCADA = 'A'");
        d.taxId =
            text("SELECT NRINSJURFORN FROM FORNECEDOR WHERE CDFORNECED = '" + d.supplier + "'");
        d.number = number;
        d.entry = kProcessingDate;
        d.items = items;
        nfe::fixture::closing_calls::Desk desk(server().port());
        const auto closed = desk.close(d);
        EXPECT_FALSE(closed.failed()) << closed.codes.join(',').toStdString();
        return closed.launch;
    }

    // The branch's whole list as the filter loads it, on the row of launch.
    TfrmLancNFEntrada& screenOn(const QString& launch) {
        auto& s = makeScreen();
        Cli_dfe99000::frmLancNFEntrada = &s;
        s.GetParamDFE(QStringLiteral("0001"));
        loadWholeList(s);
        s.showFilteredList();
        // Where the filter leaves the clerk: on the list, the branch box already left.
        s.dbgPadrao->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(s.Records().cdsRomaneioNF.Locate(QStringLiteral("NRLANCTONF"), launch));
        return s;
    }
};

} // namespace entry::test
