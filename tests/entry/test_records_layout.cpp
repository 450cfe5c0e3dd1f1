// The shape of the entry screen's records: field order, sizes, titles and visibility, the orders
// they are kept in, and whether the server's packets fit them.

#include "platform/data/data_error.h"
#include "tests/entry/records_fixture.h"

using namespace nfe::data;
using namespace records::test;

namespace {

// Returns the fifteen record sets of the given records object as pointers, so a test can find any
// of them by its Name() instead of naming the member.
std::vector<TClientDataSet*> allRecords(TLancNFEntradaRecords& r) {
    return {&r.cdsRomaneioNF,   &r.cdsNotaFiscal,     &r.cdsParamDFE,   &r.cdsItemProduto,
            &r.cdsItemProImpos, &r.cdsTrabItProImpos, &r.cdsImposNFTot, &r.cdsTrabImposNFTot,
            &r.cdsItemEncargo,  &r.cdsContaPagar,     &r.cdsDadosAdic,  &r.cdsItemNotaFisc,
            &r.cdsItemNFOrigem, &r.cdsErrosVisual,    &r.cdsNFRelacAF};
}

// One expected field: its set (matched by Name()), its zero-based position in Fields(), and the
// name, type, size, display label and visibility it must have at that position. Size is 0 in every
// float, date-time and boolean case here.
struct FieldCase {
    const char* dataSet;
    // Counted from 0, so a field that moves in the definition fails here even when its own
    // attributes are unchanged.
    int index;
    const char* name;
    TFieldType type;
    int size;
    const char* title; // the name itself when the field has no title
    bool visible;
};

} // namespace

// Checks a sample of fields at fixed positions. The FieldCount checks at the end catch fields
// added or removed between the sampled ones in the three sets they count.
TEST_F(RecordsTest, FieldsStandInTheOrderSizeAndTitleOfTheDefinition) {
    // Each row reads as set, index, name, type, size, title, visible. For example, the first row
    // says field 0 of cdsRomaneioNF is the 20-character string NRINSJURNF, titled Inscrição and
    // shown.
    const FieldCase cases[] = {
        {"cdsRomaneioNF", 0, "NRINSJURNF", ftString, 20, "Inscrição", true},
        {"cdsRomaneioNF", 6, "VRNOTAFISC", ftFloat, 0, "Valor NF", true},
        {"cdsRomaneioNF", 7, "CDFILIAL", ftString, 4, "CDFILIAL", false},
        {"cdsRomaneioNF", 29, "IDSTATUSMANIF", ftString, 1, "IDSTATUSMANIF", false},
        {"cdsNotaFiscal", 3, "NRLANCTONF", ftString, 10, "Nº Lançamento", true},
        {"cdsNotaFiscal", 34, "DTEMISSAO", ftDateTime, 0, "Data Emissão", false},
        {"cdsNotaFiscal", 44, "CDALMOXARIFE", ftString, 6, "Almoxirifado", true},
        {"cdsNotaFiscal", 55, "DSOBSSTATUSNFE", ftString, 1000, "DSOBSSTATUSNFE", true},
        {"cdsNotaFiscal", 69, "NRNFREMESSA", ftString, 20, "NRNFREMESSA", true},
        {"cdsParamDFE", 12, "CDFILIAL", ftString, 4, "CDFILIAL", true},
        {"cdsParamDFE", 40, "IDAVNFNOCORR", ftString, 1, "IDAVNFNOCORR", false},
        {"cdsParamDFE", 69, "IDETIQPRODOL", ftString, 1, "IDETIQPRODOL", true},
        {"cdsItemProduto", 4, "QTITEMPROD", ftFloat, 0, "Quantidade", true},
        {"cdsItemProduto", 24, "ProdOK", ftBoolean, 0, "ProdOK", false},
        {"cdsItemProduto", 43, "IDORIGEMPROD", ftString, 1, "IDORIGEMPROD", true},
        {"cdsItemProImpos", 29, "CDENQLEGALIPI", ftString, 3, "CDENQLEGALIPI", true},
        {"cdsTrabItProImpos", 6, "VRALIQIMPOIT", ftFloat, 0, "Alíquota", true},
        {"cdsTrabItProImpos", 27, "IDMODBCSTITENFE", ftString, 1, "Mod. BC. ICMS ST", true},
        {"cdsImposNFTot", 10, "IDTRATIMPO", ftString, 1, "IDTRATIMPO", true},
        {"cdsTrabImposNFTot", 10, "IDPRODNOTA", ftString, 1, "IDPRODNOTA", true},
        {"cdsItemEncargo", 0, "NMENCARGO", ftString, 20, "Encargo", true},
        {"cdsContaPagar", 0, "QTDIASVENPAG", ftFloat, 0, "Nº de Dias", true},
        {"cdsContaPagar", 12, "DSCONTAPAG", ftString, 100, "Descrição", true},
        {"cdsDadosAdic", 4, "DSDADOADIC", ftString, 120, "Mensagem", true},
        {"cdsItemNotaFisc", 0, "LANCAMENTO", ftString, 17, "Lançamento", true},
        {"cdsItemNotaFisc", 11, "NRINSJURNF", ftString, 20, "NRINSJURNF", false},
        {"cdsItemNFOrigem", 2, "CDARVPROD", ftString, 20, "Código", true},
        {"cdsErrosVisual", 1, "DSERRO", ftString, 250, "DSERRO", true},
        {"cdsNFRelacAF", 11, "CDFORNECED", ftString, 21, "CDFORNECED", true},
    };
    // The sets are indexed by Name() so a case can name its set as text. If two sets shared a
    // Name(), insert would keep only the later one.
    QHash<QString, TClientDataSet*> byName;
    for (TClientDataSet* ds : allRecords(rec))
        byName.insert(ds->Name(), ds);
    for (const FieldCase& c : cases) {
        // SCOPED_TRACE tags every failure in this pass with set.field, since the same body runs
        // once for each case.
        SCOPED_TRACE(std::string(c.dataSet) + "." + c.name);
        // value() yields nullptr for a name that no set has. The ASSERT then ends the test before
        // that pointer is used.
        TClientDataSet* ds = byName.value(QString::fromLatin1(c.dataSet));
        ASSERT_NE(ds, nullptr);
        const TField& f = ds->Fields(c.index);
        EXPECT_EQ(f.FieldName(), QString::fromLatin1(c.name));
        EXPECT_EQ(f.DataType(), c.type);
        EXPECT_EQ(f.Size(), c.size);
        // Titles are compared as UTF-8 because they carry characters such as º and ç, while field
        // names are plain Latin-1.
        EXPECT_EQ(f.DisplayLabel(), QString::fromUtf8(c.title));
        EXPECT_EQ(f.Visible(), c.visible);
    }
    // The totals pin the last positions. Index 69 is the last of 70 fields in cdsNotaFiscal and
    // cdsParamDFE, and index 43 the last of 44 in cdsItemProduto, so a field appended after them
    // still fails the test.
    EXPECT_EQ(rec.cdsNotaFiscal.FieldCount(), 70);
    EXPECT_EQ(rec.cdsParamDFE.FieldCount(), 70);
    EXPECT_EQ(rec.cdsItemProduto.FieldCount(), 44);
}

TEST_F(RecordsTest, FormatsMasksAndCalculatedFieldsAreDeclared) {
    EXPECT_EQ(rec.cdsRomaneioNF.FieldByName("VRNOTAFISC").DisplayFormat(), "#,##0.00");
    EXPECT_EQ(rec.cdsTrabItProImpos.FieldByName("VRREDBCIMPOIT").DisplayFormat(), "#,##0.00 %");
    EXPECT_EQ(rec.cdsItemProduto.FieldByName("VRFATOCONV").DisplayFormat(), "#,##0.000");
    // The access-key mask is compared as one whole string, including the ;0; section and the
    // trailing blank, so any change to it fails.
    EXPECT_EQ(rec.cdsNotaFiscal.FieldByName("NRACESSONFE").EditMask(),
              "9999.99>aa.aaaa.aaaa.aa99.9999.9999.9999.9999.9999.9999;0; ");
    EXPECT_EQ(rec.cdsItemProduto.FieldByName("CDARVPROD").EditMask(), "99.99.999");
    EXPECT_TRUE(rec.cdsNotaFiscal.FieldByName("IDNOTAIMPAF").FixedChar());
    EXPECT_TRUE(rec.cdsItemProduto.FieldByName("IDDELETE").FixedChar());
    // Calculated fields get their values from the set's own code:
    // ItemReturnFactorNeedsAnOriginQuantity and MarkColumnsJoinWarningsThenErrors check the values
    // of VRFATODEVO and IDIMAGEM.
    EXPECT_TRUE(rec.cdsItemProduto.FieldByName("VRFATODEVO").Calculated());
    EXPECT_TRUE(rec.cdsTrabItProImpos.FieldByName("IDIMAGEM").Calculated());
    EXPECT_TRUE(rec.cdsTrabItProImpos.FieldByName("IDIMAGEM").ReadOnly());
    // KeyFields returns the key as one semicolon-separated string, so a change in the order of the
    // three fields fails the comparison.
    EXPECT_EQ(TLancNFEntradaRecords::KeyFields(rec.cdsContaPagar),
              "CDFILIAL;NRLANCTONF;NRSEQVENPAG");
}

// Plain SetData refuses a packet without the IDDELETE column, LoadServerPacket accepts it, and
// ServerPacket writes the edit back without that column.
TEST_F(RecordsTest, ServerPacketsNeedNotCarryClientOnlyFields) {
    DataPacket fromServer = packetFor(rec.cdsItemProduto, {{"NRSEQITPROD", "0001"}});
    // IDDELETE's column is taken as an offset from the start of the field list. Row values use the
    // same column order, so the one offset serves both lists.
    const qsizetype column = std::find_if(fromServer.fields.cbegin(), fromServer.fields.cend(),
                                          [](const FieldDesc& d) { return d.name == "IDDELETE"; }) -
                             fromServer.fields.cbegin();
    // The column is removed from the field list and from the row alike, so the only thing wrong
    // with the packet is the field it lacks.
    fromServer.fields.removeAt(column);
    fromServer.rows[0].values.removeAt(column);
    // This throw shows that SetData on its own needs every field the set declares, including
    // IDDELETE.
    EXPECT_THROW(rec.cdsItemProduto.SetData(fromServer), EDatabaseError);

    // The packet passed in is the shortened one. NRSEQITPROD arrives from it, and IDDELETE, which
    // it lacks, is left null.
    TLancNFEntradaRecords::LoadServerPacket(rec.cdsItemProduto, fromServer);
    EXPECT_EQ(rec.cdsItemProduto.FieldByName("NRSEQITPROD").AsString(), "0001");
    EXPECT_TRUE(rec.cdsItemProduto.FieldByName("IDDELETE").IsNull());

    // Setting IDDELETE inside Edit and Post records a change in Delta(), which ServerPacket
    // converts next.
    rec.cdsItemProduto.Edit();
    rec.cdsItemProduto.SetFieldValue("IDDELETE", "S");
    rec.cdsItemProduto.Post();
    // ServerPacket maps the change back to the columns the server sent. Its fields equal the
    // received ones, and the row's new values and original values each have one entry per server
    // column, so IDDELETE is left out.
    const DataPacket toServer =
        TLancNFEntradaRecords::ServerPacket(rec.cdsItemProduto, rec.cdsItemProduto.Delta());
    EXPECT_EQ(toServer.fields, fromServer.fields);
    // ASSERT here, so rows[0] is only read when exactly one changed row came out.
    ASSERT_EQ(toServer.rows.size(), 1);
    EXPECT_EQ(toServer.rows[0].values.size(), fromServer.fields.size());
    EXPECT_EQ(toServer.rows[0].original.size(), fromServer.fields.size());
}

TEST_F(RecordsTest, ItemsAndPayablesKeepTheirOrders) {
    // Row 0002 is put first and 0001 appended after it, so only a sort can produce the order
    // checked below.
    DataPacket items = packetFor(rec.cdsItemProduto, {{"NRSEQITPROD", "0002"}});
    items.rows.append(packetFor(rec.cdsItemProduto, {{"NRSEQITPROD", "0001"}}).rows[0]);
    rec.cdsItemProduto.SetData(items);
    EXPECT_EQ(rec.cdsItemProduto.IndexFieldNames(), "NRSEQITPROD");
    // column() joins the field over all rows with commas. The result 0001,0002 shows that the
    // NRSEQITPROD index reversed the loaded order.
    EXPECT_EQ(nfe::data::test::column(rec.cdsItemProduto, "NRSEQITPROD"), "0001,0002");
    // Switching to the two named indexes only has to succeed; neither ordering is checked.
    rec.cdsItemProduto.SetIndexName("cdsItemProdutoNome");
    rec.cdsItemProduto.SetIndexName("cdsItemProdutoCod");

    // Sequence 01 gets the later DTORIGVENPAG and sequence 02 the earlier one, so the two possible
    // orders give different results.
    DataPacket payables =
        packetFor(rec.cdsContaPagar,
                  {{"DTORIGVENPAG", QDateTime(QDate(2026, 5, 1), QTime())}, {"NRSEQVENPAG", "01"}});
    payables.rows.append(
        packetFor(rec.cdsContaPagar,
                  {{"DTORIGVENPAG", QDateTime(QDate(2026, 4, 1), QTime())}, {"NRSEQVENPAG", "02"}})
            .rows[0]);
    rec.cdsContaPagar.SetData(payables);
    EXPECT_EQ(rec.cdsContaPagar.IndexName(), "idxContaPagar");
    // The result 02,01 follows the dates, earlier first, not the 01,02 order of NRSEQVENPAG.
    EXPECT_EQ(nfe::data::test::column(rec.cdsContaPagar, "NRSEQVENPAG"), "02,01");
    // The two work sets are checked for their index name only; no rows are loaded into them here.
    EXPECT_EQ(rec.cdsTrabItProImpos.IndexName(), "idxCdImposto");
    EXPECT_EQ(rec.cdsTrabImposNFTot.IndexName(), "idxCdImposto");
}
