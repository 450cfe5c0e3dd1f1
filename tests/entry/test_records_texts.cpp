// What the records show for stored codes, and what a typed text stores.

#include "tests/entry/records_fixture.h"

using namespace nfe::data;
using namespace records::test;

// The list title is the display text of CDFILIAL. It joins the Nº Lanç prefix, the launch number,
// a dash and NMTIPOOPER, with empty values leaving only the prefix, the number and the dash.
TEST_F(RecordsTest, ListRowTitleNamesTheLaunchTheOperationAndAReturnOfTheOperator) {
    struct Case {
        // In these cases the suffix for a return from the operator appears for IDNFDEVOOL S with
        // IDSTATUS P, and not for S with F or for N with P.
        const char *nmTipoOper, *idNfDevOl, *idStatus, *expected;
    } cases[] = {
        {"COMPRA", "N", "P", "Nº Lanç: 0000000123 - COMPRA"},
        {"DEVOLUCAO", "S", "P", "Nº Lanç: 0000000123 - DEVOLUCAO (Nota Fiscal de Devolução do OL)"},
        {"DEVOLUCAO", "S", "F", "Nº Lanç: 0000000123 - DEVOLUCAO"},
        {"", "", "", "Nº Lanç: 0000000123 - "},
    };
    for (const Case& c : cases) {
        load(rec.cdsRomaneioNF, {{"NRLANCTONF", "0000000123"},
                                 {"NMTIPOOPER", QString::fromUtf8(c.nmTipoOper)},
                                 {"IDNFDEVOOL", c.idNfDevOl},
                                 {"IDSTATUS", c.idStatus}});
        // The failure message lists the three inputs, since the expected text alone does not tell
        // which case failed.
        EXPECT_EQ(rec.cdsRomaneioNF.FieldByName("CDFILIAL").DisplayText(),
                  QString::fromUtf8(c.expected))
            << c.nmTipoOper << " " << c.idNfDevOl << " " << c.idStatus;
    }
}

// The release of a blocked invoice is the row's own: the header beside the list may hold
// another invoice, whose release must not show here.
TEST_F(RecordsTest, OperationNameTellsCancelledAndBlockedInvoicesExceptForTypeTen) {
    // Each case gives CDTIPOOPER, the row's IDSTATUS and IDBLOQUEADO, the row's and the header's
    // IDDOCFINANC, and the expected text. C always adds Cancelada. S with P adds Bloqueada unless
    // the row's own IDDOCFINANC is L. Type 10 shows the bare name.
    struct Case {
        const char *cdTipoOper, *idStatus, *idBloqueado, *rowIdDocFinanc, *headerIdDocFinanc,
            *expected;
    } cases[] = {
        {"01", "P", "N", "", "", "COMPRA"},
        {"01", "C", "N", "", "", "COMPRA (Nota Fiscal Cancelada)"},
        {"01", "C", "S", "", "", "COMPRA (Nota Fiscal Cancelada)"},
        {"01", "P", "S", "", "", "COMPRA (Nota Fiscal Bloqueada)"},
        {"01", "P", "S", "N", "", "COMPRA (Nota Fiscal Bloqueada)"},
        {"01", "P", "S", "L", "", "COMPRA"},
        {"01", "P", "S", "N", "L", "COMPRA (Nota Fiscal Bloqueada)"},
        {"01", "P", "S", "L", "N", "COMPRA"},
        {"10", "C", "S", "", "", "COMPRA"},
        {"10", "P", "S", "", "", "COMPRA"},
    };
    for (const Case& c : cases) {
        // Where the two IDDOCFINANC values differ, the header holds the opposite one, so the
        // result proves only the row's value is read.
        load(rec.cdsNotaFiscal, {{"IDDOCFINANC", c.headerIdDocFinanc}});
        load(rec.cdsRomaneioNF, {{"NMTIPOOPER", "COMPRA"},
                                 {"CDTIPOOPER", c.cdTipoOper},
                                 {"IDSTATUS", c.idStatus},
                                 {"IDBLOQUEADO", c.idBloqueado},
                                 {"IDDOCFINANC", c.rowIdDocFinanc}});
        EXPECT_EQ(rec.cdsRomaneioNF.FieldByName("NMTIPOOPER").DisplayText(),
                  QString::fromUtf8(c.expected))
            << c.cdTipoOper << " " << c.idStatus << " " << c.idBloqueado << " " << c.rowIdDocFinanc
            << " " << c.headerIdDocFinanc;
    }
}

TEST_F(RecordsTest, FreightPayerShowsAndStoresTheDropDownItems) {
    // Codes 0, 1, 2 and 9 have item titles; code 3 and a null value both show empty text.
    const std::pair<QVariant, QString> shown[] = {
        {"0", "Emitente"}, {"1", "Destinatário"}, {"2", "Terceiros"}, {"9", "Sem Frete"},
        {"3", ""},         {QVariant(), ""},
    };
    for (const auto& [code, text] : shown) {
        load(rec.cdsNotaFiscal, {{"IDPGTOFRETE", code}});
        EXPECT_EQ(rec.cdsNotaFiscal.FieldByName("IDPGTOFRETE").DisplayText(), text)
            << code.toString().toStdString();
    }

    load(rec.cdsNotaFiscal, {{"IDPGTOFRETE", "0"}});
    TField& payer = rec.cdsNotaFiscal.FieldByName("IDPGTOFRETE");
    rec.cdsNotaFiscal.Edit();
    // SetText with an item title stores that item's code: Sem Frete gives 9, Destinatário gives 1.
    payer.SetText("Sem Frete");
    EXPECT_EQ(payer.Value(), "9");
    payer.SetText("Destinatário");
    EXPECT_EQ(payer.Value(), "1");
    payer.SetText("Qualquer coisa");
    EXPECT_EQ(payer.Value(), "1") << "a text that is no item keeps the stored code";
    // An empty text clears the field to null, unlike an unknown text, which keeps the code.
    payer.SetText("");
    EXPECT_TRUE(payer.IsNull());
}

TEST_F(RecordsTest, HeaderShowsProtocolTimeTypedCfopAndShipmentSupplierTaxId) {
    load(rec.cdsNotaFiscal, {{"DTHRPROTOCOLNFE", QDateTime(QDate(2026, 3, 10), QTime(14, 5, 9))},
                             {"DSCDFISOPENF", "Compra para comercialização"},
                             {"CDFISOPENTF", "1.102"},
                             {"CDCFOPINFUSU", "2.102"},
                             {"IDTPIJURFORREME", "J"},
                             {"NRINSJURFORREME", "06117473000150"}});
    TClientDataSet& h = rec.cdsNotaFiscal;
    // The protocol time is shown with a weekday abbreviation, the day/month/year date and seconds.
    EXPECT_EQ(h.FieldByName("DTHRPROTOCOLNFE").DisplayText(), "ter 10/03/2026 14:05:09");
    // DSCFOPINFUSU is not loaded, and it shows the DSCDFISOPENF description.
    EXPECT_EQ(h.FieldByName("DSCFOPINFUSU").DisplayText(), "Compra para comercialização");
    // CDCFOPINFUSU shows its own 2.102 when set. In the second load, where it is unset, it falls
    // back to the 1.102 of CDFISOPENTF.
    EXPECT_EQ(h.FieldByName("CDCFOPINFUSU").DisplayText(), "2.102");
    // With IDTPIJURFORREME J, the 14 digits are shown grouped 2.3.3/4-2. While dbeForneNFRemessa
    // has focus, the bare digits are shown instead.
    EXPECT_EQ(h.FieldByName("NRINSJURFORREME").DisplayText(), "06.117.473/0001-50");
    screen.focus = "dbeForneNFRemessa";
    EXPECT_EQ(h.FieldByName("NRINSJURFORREME").DisplayText(), "06117473000150");

    load(rec.cdsNotaFiscal, {{"CDFISOPENTF", "1.102"}, {"IDTPIJURFORREME", "J"}});
    screen.focus.clear();
    // The second load has no protocol time and no remittance tax id, so both show empty text.
    EXPECT_EQ(h.FieldByName("DTHRPROTOCOLNFE").DisplayText(), "");
    EXPECT_EQ(h.FieldByName("CDCFOPINFUSU").DisplayText(), "1.102");
    EXPECT_EQ(h.FieldByName("NRINSJURFORREME").DisplayText(), "");
}

TEST_F(RecordsTest, PayableStatusIsNamedOnlyOnThePayablesTab) {
    // A Liberado result needs a non-null NRLANBOLPAG with status A. Empty or unknown codes, or the
    // tshFormulario page, give empty text.
    struct Case {
        const char *page, *status;
        QVariant release;
        const char* expected;
    } cases[] = {
        {"tshVencimento", "A", QVariant(), "Em Aberto"},
        {"tshVencimento", "A", "0000000042", "Liberado"},
        {"tshVencimento", "B", "0000000042", "Baixado"},
        {"tshVencimento", "", QVariant(), ""},
        {"tshVencimento", "X", QVariant(), ""},
        {"tshFormulario", "A", QVariant(), ""},
    };
    for (const Case& c : cases) {
        // The page is set before each load, since the text depends on the open tab.
        screen.page = c.page;
        load(rec.cdsContaPagar, {{"IDSTATPAG", c.status}, {"NRLANBOLPAG", c.release}});
        EXPECT_EQ(rec.cdsContaPagar.FieldByName("IDSTATPAG").DisplayText(),
                  QString::fromUtf8(c.expected))
            << c.page << " " << c.status;
    }
}

TEST_F(RecordsTest, MarkColumnsJoinWarningsThenErrors) {
    load(rec.cdsTrabImposNFTot, {{"IDAVISOSTOT", "AAAAA"}, {"IDERROSTOT", "EEEEE"}});
    // IDIMAGEM is the warning string followed by the error string: AAAAA then EEEEE, and A then E
    // for the item work set.
    EXPECT_EQ(rec.cdsTrabImposNFTot.FieldByName("IDIMAGEM").AsString(), "AAAAAEEEEE");
    load(rec.cdsTrabItProImpos, {{"IDAVISIMPOIT", "A"}, {"IDERRIMPOIT", "E"}});
    EXPECT_EQ(rec.cdsTrabItProImpos.FieldByName("IDIMAGEM").AsString(), "AE");
}
