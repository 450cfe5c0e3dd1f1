// The values new records start with, the handlers that refuse a row typed in the wrong place,
// and the work tables rebuilt from the server's tax rows.

#include "platform/host/dialogs.h"
#include "tests/entry/records_fixture.h"

using namespace nfe::data;
using namespace records::test;
using namespace Cli_dfe99000;

namespace {

// A midnight QDateTime wrapped as a QVariant. A date field compares equal to it only when its
// stored time is 00:00.
QVariant day(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

} // namespace

// Append alone fills the header. Every expected value comes from the test's setup, except
// DTCOMPFATUR, which follows the current date.
TEST_F(RecordsTest, NewHeaderStartsAsANewEntryOfTheProcessingBranch) {
    // IDOCINFORNF N is the case where DTEMISSAO is filled. The next test loads S and finds it
    // empty.
    load(rec.cdsParamDFE, {{"IDOCINFORNF", "N"}});
    rec.cdsNotaFiscal.CreateDataSet();
    rec.cdsNotaFiscal.Append();
    const TClientDataSet& h = rec.cdsNotaFiscal;
    // DTCOMPFATUR is built from QDate::currentDate(), so this expectation changes from day to day,
    // while the two fixed dates do not.
    const std::pair<const char*, QVariant> expected[] = {
        {"NRLANCTONF", "NOVOCODIGO"},
        {"IDENTRSAIDOP", "E"},
        {"IDSTATUS", "P"},
        {"IDSISTEMA", "DFE"},
        {"CDFILIAL", "0001"},
        {"CDFILIRECE", "0002"},
        {"DTENTRSAID", day(2026, 3, 10)},
        {"DTEMISSAO", day(2026, 3, 10)},
        {"DTCOMPFATUR", QDateTime(QDate::currentDate(), QTime(0, 0))},
        {"CDTIPOOPER", "01"},
        {"IDORIGDESTNF", "F"},
        {"IDTPAMBNFE", "0"},
        {"IDSTATUSNFE", "P"},
        {"IDTIPOEMISNFE", "0"},
        {"IDNFGERADAVIAXML", "N"},
    };
    // The field name goes into the failure message, so a mismatch reports which default was wrong.
    for (const auto& [field, value] : expected)
        EXPECT_EQ(h.FieldValue(field), value) << field;
    // Append also leaves state on rec: the operation type it used and the launch value NOVOCODIGO.
    // The next test sets lastOperType beforehand to steer an import.
    EXPECT_EQ(rec.lastOperType, "01");
    EXPECT_EQ(rec.rememberedLaunch, "NOVOCODIGO");
    // screen.calls logs what the records asked of the screen; only the presence of
    // NewHeaderStarted matters here.
    EXPECT_TRUE(screen.calls.contains("NewHeaderStarted"));
}

TEST_F(RecordsTest, BranchesThatTypeTheEmissionDateStartItEmpty) {
    load(rec.cdsParamDFE, {{"IDOCINFORNF", "S"}});
    rec.cdsNotaFiscal.CreateDataSet();
    rec.cdsNotaFiscal.Append();
    // With IDOCINFORNF S the new header leaves DTEMISSAO null.
    EXPECT_TRUE(rec.cdsNotaFiscal.FieldByName("DTEMISSAO").IsNull());
    // Cancel drops the unposted row, so the next Append starts a fresh new record.
    rec.cdsNotaFiscal.Cancel();

    // A processing date with a time makes the entry date differ from it: the day is taken.
    dtDataProc = QDateTime(QDate(2026, 3, 10), QTime(9, 30));
    // IDOCINFORNF is still S here, yet the date is filled: 09:30 on the processing date becomes
    // 00:00 of that day.
    rec.cdsNotaFiscal.Append();
    EXPECT_EQ(rec.cdsNotaFiscal.FieldValue("DTEMISSAO"), day(2026, 3, 10));
}

TEST_F(RecordsTest, ImportedHeaderReusesTheLastOperationTypeAndAnUnknownOneIsLeftToTheUser) {
    rec.cdsNotaFiscal.CreateDataSet();
    // boImportaAF takes the import path, where the header reuses rec.lastOperType (07) instead of
    // the 01 a plain new header gets.
    boImportaAF = true;
    rec.lastOperType = "07";
    // operTypes maps code 07 to C, and that C is what lands in IDORIGDESTNF.
    screen.operTypes.insert("07", "C");
    rec.cdsNotaFiscal.Append();
    EXPECT_EQ(rec.cdsNotaFiscal.FieldValue("CDTIPOOPER"), "07");
    EXPECT_EQ(rec.cdsNotaFiscal.FieldValue("IDORIGDESTNF"), "C");
    // The one append logs OpenTipoOperac 07 twice, and the test pins that count.
    EXPECT_EQ(screen.calls.filter("OpenTipoOperac"),
              QStringList({"OpenTipoOperac 07", "OpenTipoOperac 07"}));
    rec.cdsNotaFiscal.Cancel();

    // Code 55 has no entry in operTypes, so both fields stay null. Focus goes to dbeCdTipoOper,
    // and lastOperType falls back to 00.
    rec.lastOperType = "55";
    rec.cdsNotaFiscal.Append();
    EXPECT_TRUE(rec.cdsNotaFiscal.FieldByName("CDTIPOOPER").IsNull());
    EXPECT_TRUE(rec.cdsNotaFiscal.FieldByName("IDORIGDESTNF").IsNull());
    EXPECT_TRUE(screen.calls.contains("focus dbeCdTipoOper"));
    EXPECT_EQ(rec.lastOperType, "00");

    // With boNFImpNFe also set, the next header leaves IDSTATUSNFE null, instead of the P a plain
    // new header gets.
    boNFImpNFe = true;
    rec.cdsNotaFiscal.Cancel();
    rec.cdsNotaFiscal.Append();
    EXPECT_TRUE(rec.cdsNotaFiscal.FieldByName("IDSTATUSNFE").IsNull())
        << "an NF-e import brings its own";
}

TEST_F(RecordsTest, NewChildRowsTakeTheInvoiceKeyAndTheNextSequence) {
    load(rec.cdsNotaFiscal, {{"CDFILIAL", "0001"}, {"NRLANCTONF", "0000000123"}});
    // inCodiItem 7 gives item sequence 0008 (7 + 1, padded to four digits). inCodigo 4 gives
    // NRDADOADIC 005 (4 + 1, padded to three).
    inCodiItem = 7;
    inCodigo = 4;
    screen.tipoOper.insert(14, "S");

    rec.cdsItemProduto.CreateDataSet();
    rec.cdsItemProduto.Append();
    EXPECT_EQ(rec.cdsItemProduto.FieldValue("NRSEQITPROD"), "0008");
    EXPECT_EQ(rec.cdsItemProduto.FieldValue("NRLANCTONF"), "0000000123");
    EXPECT_EQ(rec.cdsItemProduto.FieldValue("IDITEMORIGEM"), "N");
    // A new item starts as not coming from an origin document, with QTITEMORIG 0.0.
    EXPECT_EQ(rec.cdsItemProduto.FieldValue("QTITEMORIG"), 0.0);
    EXPECT_EQ(inCodiItem, 7) << "the rules that post the item advance the counter";
    // Append moves inContSequencial to 8, the number it used, while inCodiItem stays at 7.
    EXPECT_EQ(inContSequencial, 8);

    rec.cdsDadosAdic.CreateDataSet();
    rec.cdsDadosAdic.Append();
    EXPECT_EQ(rec.cdsDadosAdic.FieldValue("NRDADOADIC"), "005");
    EXPECT_EQ(rec.cdsDadosAdic.FieldValue("CDFILIAL"), "0001");

    // A related document follows the one under the cursor.
    load(rec.cdsItemNotaFisc, {{"NRSEQUITNOTA", "002"}});
    rec.cdsItemNotaFisc.Append();
    EXPECT_EQ(rec.cdsItemNotaFisc.FieldValue("NRSEQUITNOTA"), "003");
    EXPECT_TRUE(screen.calls.contains("focus dbgItemNotaFisc.NRLANCTONFIT"));

    rec.cdsRomaneioNF.CreateDataSet();
    rec.cdsRomaneioNF.Append();
    // A new list row puts NOVOCODIGO in both launch fields, the same value a new header starts
    // with.
    EXPECT_EQ(rec.cdsRomaneioNF.FieldValue("NRLANCTONF"), "NOVOCODIGO");
    EXPECT_EQ(rec.cdsRomaneioNF.FieldValue("NRLANCESTQ"), "NOVOCODIGO");

    rec.cdsTrabItProImpos.CreateDataSet();
    rec.cdsTrabItProImpos.Append();
    // The work tax row also uses inCodiItem + 1, which is 0008, for NRSEQIMPOIT. NRSEQITPRO is an
    // unpadded 1.
    EXPECT_EQ(rec.cdsTrabItProImpos.FieldValue("NRSEQIMPOIT"), "0008");
    EXPECT_EQ(rec.cdsTrabItProImpos.FieldValue("NRSEQITPRO"), "1");
    EXPECT_EQ(rec.cdsTrabItProImpos.FieldValue("VRBCALCIMPOIT"), 0.0);
}

TEST_F(RecordsTest, PayablesGetDefaultsOnlyFromTheirGridOrAnNFeImport) {
    load(rec.cdsNotaFiscal, {{"CDFILIAL", "0001"}, {"NRLANCTONF", "0000000123"}});
    rec.cdsContaPagar.CreateDataSet();

    // With no grid focus and no NF-e import, the payable is appended with no defaults at all, not
    // even CDFILIAL.
    rec.cdsContaPagar.Append();
    EXPECT_TRUE(rec.cdsContaPagar.FieldByName("NRSEQVENPAG").IsNull());
    EXPECT_TRUE(rec.cdsContaPagar.FieldByName("CDFILIAL").IsNull());
    rec.cdsContaPagar.Cancel();

    // screen.focus names the control the records take as focused. With dbgContaPagar, Append fills
    // the first instalment and moves to its QTDIASVENPAG column.
    screen.focus = "dbgContaPagar";
    rec.cdsContaPagar.Append();
    // No payable exists yet, so the sequence starts at 01.
    EXPECT_EQ(rec.cdsContaPagar.FieldValue("NRSEQVENPAG"), "01");
    EXPECT_EQ(rec.cdsContaPagar.FieldValue("NRPARCELAPAG"), "00");
    EXPECT_EQ(rec.cdsContaPagar.FieldValue("IDSTATPAG"), "A");
    EXPECT_TRUE(screen.calls.contains("focus dbgContaPagar.QTDIASVENPAG"));
    rec.cdsContaPagar.Cancel();

    screen.focus.clear();
    boNFImpNFe = true;
    // During an NF-e import the sequence follows stContaPagar, with no grid focus: 03 + 1 gives
    // 04.
    stContaPagar = "03";
    rec.cdsContaPagar.Append();
    EXPECT_EQ(rec.cdsContaPagar.FieldValue("NRSEQVENPAG"), "04");
}

TEST_F(RecordsTest, TotalsAndChargesCannotBeTypedIntoTheirGrids) {
    load(rec.cdsNotaFiscal, {{"CDFILIAL", "0001"}, {"NRLANCTONF", "0000000123"}});
    rec.cdsTrabImposNFTot.CreateDataSet();
    rec.cdsItemEncargo.CreateDataSet();

    screen.focus = "dbgImposNFTot";
    // With focus in dbgImposNFTot, Append throws host::EAbort. The set stays in dsBrowse, so no
    // half-made row is left open.
    EXPECT_THROW(rec.cdsTrabImposNFTot.Append(), host::EAbort);
    EXPECT_EQ(rec.cdsTrabImposNFTot.State(), dsBrowse);
    // With boAlteraNF false, the same focus no longer refuses the row. It takes the header's
    // NRLANCTONF as NRLANCIMPTOT, with a zero base.
    boAlteraNF = false;
    rec.cdsTrabImposNFTot.Append();
    EXPECT_EQ(rec.cdsTrabImposNFTot.FieldValue("NRLANCIMPTOT"), "0000000123");
    EXPECT_EQ(rec.cdsTrabImposNFTot.FieldValue("VRBCALIMPTOT"), 0.0);

    screen.focus = "dbgItemEncargo";
    // A charge typed in dbgItemEncargo is refused and RecordCount stays 0. One started with focus
    // on sbtPesqEncargo is accepted and takes CDFILIAL from the header.
    EXPECT_THROW(rec.cdsItemEncargo.Append(), host::EAbort);
    EXPECT_EQ(rec.cdsItemEncargo.RecordCount(), 0);
    screen.focus = "sbtPesqEncargo";
    rec.cdsItemEncargo.Append();
    EXPECT_EQ(rec.cdsItemEncargo.FieldValue("CDFILIAL"), "0001");
}

TEST_F(RecordsTest, ValueOrDateOfAHeaderWithoutPayablesGeneratesThem) {
    // cdsContaPagar is created empty, so the header has no payables when its value and date change
    // below.
    load(rec.cdsNotaFiscal, {{"VRNOTAFISC", 100.0}});
    rec.cdsContaPagar.CreateDataSet();
    rec.cdsNotaFiscal.Edit();
    rec.cdsNotaFiscal.SetFieldValue("VRNOTAFISC", 150.0);
    rec.cdsNotaFiscal.SetFieldValue("DTENTRSAID", day(2026, 3, 11));
    // Only one GravaVencimento comes out of the value change (100 to 150) and the date change,
    // because cdsTrabImposNFTot has not been created yet.
    EXPECT_EQ(screen.calls.count("GravaVencimento"), 1) << "the date waits for the tax totals";

    rec.cdsTrabImposNFTot.CreateDataSet();
    // Once cdsTrabImposNFTot exists, a date change alone adds a second GravaVencimento.
    rec.cdsNotaFiscal.SetFieldValue("DTENTRSAID", day(2026, 3, 12));
    EXPECT_EQ(screen.calls.count("GravaVencimento"), 2);

    // With one payable present, a value change to 160 adds no call, and the count stays at 2.
    rec.cdsContaPagar.AppendRecord({30.0, day(2026, 4, 10), 150.0});
    rec.cdsNotaFiscal.SetFieldValue("VRNOTAFISC", 160.0);
    EXPECT_EQ(screen.calls.count("GravaVencimento"), 2) << "existing payables are kept";
}

// IDTPLANCDESC P selects VRDESPERITEM and V selects VRDESCITEM. Each load sets stColunaDesc and
// logs one discount call, in load order.
TEST_F(RecordsTest, BranchParametersChooseTheDiscountColumn) {
    load(rec.cdsParamDFE, {{"IDTPLANCDESC", "P"}});
    EXPECT_EQ(stColunaDesc, "VRDESPERITEM");
    load(rec.cdsParamDFE, {{"IDTPLANCDESC", "V"}});
    EXPECT_EQ(stColunaDesc, "VRDESCITEM");
    EXPECT_EQ(screen.calls.filter("discount"),
              QStringList({"discount VRDESPERITEM", "discount VRDESCITEM"}));
}

TEST_F(RecordsTest, WorkTablesCopyTheServerTaxesAndHideWhatTheBranchMayNotSee) {
    // The row packetFor builds is cleared, so only its field list is kept. Three rows are then
    // appended, one each for CDFISCALIT 1, 2 and 3, with CDIMPOSTO 01, 02 and 03.
    DataPacket taxes = packetFor(rec.cdsItemProImpos);
    taxes.rows.clear();
    for (const char* fiscal : {"1", "2", "3"})
        taxes.rows.append(packetFor(rec.cdsItemProImpos, {{"CDFILIAL", "0001"},
                                                          {"NRLANCTONF", "0000000123"},
                                                          {"NRSEQITPROD", "0001"},
                                                          {"CDIMPOSTO", QString("0") + fiscal},
                                                          {"CDFISCALIT", fiscal},
                                                          {"VRIMPOSTOIT", 12.5},
                                                          {"VRALIQITEM", 17.0},
                                                          {"IDERROSIMPIT", "E"},
                                                          {"CDSITUTRIBITNFE", "00"}})
                              .rows[0]);
    rec.cdsItemProImpos.SetData(taxes);
    // One total row for ICMS, whose 37.5 equals the three item taxes of 12.5 each.
    load(rec.cdsImposNFTot, {{"CDIMPOSTO", "01"},
                             {"SGIMPOSTO", "ICMS"},
                             {"VRTOTIMPONF", 37.5},
                             {"VRTOTBCALCNF", 220.0},
                             {"IDPRODNOTA", "P"}});

    // The rebuild runs once with N and once with S. A RecordCount of 3 on the second pass shows it
    // replaces the first pass's rows rather than adding to them.
    for (const char* visible : {"N", "S"}) {
        load(rec.cdsParamDFE, {{"IDPERVISIMPSCRE", visible}});
        rec.RebuildWorkTables();
        TClientDataSet& work = rec.cdsTrabItProImpos;
        ASSERT_EQ(work.RecordCount(), 3);
        // With N only the first work row shows VRIMPOSVISUIT, giving 12.5 followed by two empty
        // values, while VRIMPOSIT keeps 12.5 in all three.
        EXPECT_EQ(nfe::data::test::column(work, "VRIMPOSVISUIT"),
                  visible == QString("N") ? "12.5,," : "12.5,12.5,12.5");
        EXPECT_EQ(nfe::data::test::column(work, "VRIMPOSIT"), "12.5,12.5,12.5");
        work.First();
        EXPECT_EQ(work.FieldValue("NRLANCIMPOIT"), "0000000123");
        EXPECT_EQ(work.FieldValue("NRSEQIMPOIT"), "0001");
        // The work row takes the server's values under its own names: VRALIQITEM 17 as
        // VRALIQIMPOIT, IDERROSIMPIT as IDERRIMPOIT, CDSITUTRIBITNFE as CDSTRIBITNFE.
        EXPECT_EQ(work.FieldValue("VRALIQIMPOIT"), 17.0);
        EXPECT_EQ(work.FieldValue("IDERRIMPOIT"), "E");
        EXPECT_EQ(work.FieldValue("CDSTRIBITNFE"), "00");

        TClientDataSet& totals = rec.cdsTrabImposNFTot;
        ASSERT_EQ(totals.RecordCount(), 1);
        EXPECT_EQ(totals.FieldValue("SGIMPOSTO"), "ICMS");
        // VRTOTIMPONF 37.5 becomes VRIMPOSTOT, while the 220 of VRTOTBCALCNF is not carried over.
        EXPECT_EQ(totals.FieldValue("VRIMPOSTOT"), 37.5);
        EXPECT_EQ(totals.FieldValue("VRBCALIMPTOT"), 0.0)
            << "the base is not taken from the server";
        EXPECT_EQ(totals.FieldValue("IDPRODNOTA"), "P");
    }
}

TEST_F(RecordsTest, ItemReturnFactorNeedsAnOriginQuantity) {
    // A screen whose DevolucaoOrigem answers true. It is given to a records object of its own, so
    // the fixture's rec is not touched.
    struct TestScreen : ScriptedScreen {
        bool DevolucaoOrigem() const override { return true; }
    } returning;
    TLancNFEntradaRecords r(&returning);
    r.cdsItemProduto.SetData(
        packetFor(r.cdsItemProduto, {{"QTITEMPROD", 3.0}, {"QTITEMORIG", 12.0}}));
    // VRFATODEVO matches QTITEMPROD / QTITEMORIG: 3 / 12 = 0.25.
    EXPECT_EQ(r.cdsItemProduto.FieldValue("VRFATODEVO"), 0.25);
    EXPECT_EQ(r.cdsItemProduto.FieldValue("ProdOK"), true);
    r.cdsItemProduto.SetData(
        packetFor(r.cdsItemProduto, {{"QTITEMPROD", 3.0}, {"QTITEMORIG", 0.0}}));
    // With QTITEMORIG 0 the factor is 0.0, not the result of a division.
    EXPECT_EQ(r.cdsItemProduto.FieldValue("VRFATODEVO"), 0.0);
}
