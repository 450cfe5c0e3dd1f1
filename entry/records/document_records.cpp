// Charges, payable instalments, additional data, related documents, the items of an origin
// document, the errors shown to the user and the relation to purchase authorisations.

#include "contract/layouts.h"
#include "entry/records/field_table.h"
#include "entry/records/field_text.h"
#include "entry/records/records_binding.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/host/dialogs.h"
#include "platform/host/numbers_dates.h"
#include "platform/host/pictures.h"
#include "platform/host/text_utils.h"

using namespace nfe::data;
using namespace records;
using namespace Cli_dfe99000;

void TLancNFEntradaRecords::declareDocumentRecords() {
    declareFields(cdsItemEncargo, nfe::contract::layouts::itemEncargo(),
                  {
                      {"NMENCARGO", "Encargo"},
                      {"VRITEMENCA", "Valor", Shown, "###0.00"},
                      {"CDFILIAL", nullptr, Hidden},
                      {"NRLANCTONF", nullptr, Hidden},
                      {"CDENCARGO", nullptr, Hidden},
                      {"IDENCARGO", nullptr, Hidden},
                  });
    cdsItemEncargo.BeforePost = bind(this, &R::cdsItemEncargoBeforePost);
    cdsItemEncargo.BeforeDelete = bind(this, &R::cdsItemEncargoBeforeDelete);
    cdsItemEncargo.OnNewRecord = bind(this, &R::cdsItemEncargoNewRecord);

    declareFields(cdsContaPagar, nfe::contract::layouts::contaPagar(),
                  {
                      {"QTDIASVENPAG", "Nº de Dias"},
                      {"DTORIGVENPAG", "Vencimento"},
                      {"VRORIGPAG", "Valor", Shown, "###0.00"},
                      {"IDSTATPAG", "Status"},
                      {"CDFILIAL", nullptr, Hidden},
                      {"NRLANCTONF", nullptr, Hidden},
                      {"NRSEQVENPAG", nullptr, Hidden},
                      {"NRPARCELAPAG"},
                      {"DTATUAVENPAG", nullptr, Hidden},
                      {"VRATUAPAG", nullptr, Hidden},
                      {"CDFILIBPAG", nullptr, Hidden},
                      {"NRLANBOLPAG", nullptr, Hidden},
                      {"DSCONTAPAG", "Descrição"},
                      {"CDTPCTPAGAR"},
                      {"CDCLASSFINA"},
                  });
    cdsContaPagar.FieldByName("DTORIGVENPAG").SetEditMask(host::DateMask());
    cdsContaPagar.AddIndex(QStringLiteral("idxContaPagar"),
                           QStringLiteral("DTORIGVENPAG;NRSEQVENPAG"));
    cdsContaPagar.SetIndexName(QStringLiteral("idxContaPagar"));
    cdsContaPagar.BeforeInsert = bind(this, &R::cdsContaPagarBeforeInsert);
    cdsContaPagar.BeforePost = bind(this, &R::cdsContaPagarBeforePost);
    cdsContaPagar.BeforeDelete = bind(this, &R::cdsContaPagarBeforeDelete);
    cdsContaPagar.OnNewRecord = bind(this, &R::cdsContaPagarNewRecord);
    cdsContaPagar.FieldByName("IDSTATPAG").OnGetText =
        bind(this, &R::cdsContaPagarIDSTATPAGGetText);
    cdsContaPagar.FieldByName("DTORIGVENPAG").OnSetText =
        bind(this, &R::cdsContaPagarDTORIGVENPAGSetText);

    declareFields(cdsDadosAdic, nfe::contract::layouts::dadosAdic(),
                  {
                      {"CDFILIAL", nullptr, Hidden},
                      {"NRLANCTONF", nullptr, Hidden},
                      {"NRDADOADIC", nullptr, Hidden},
                      {"CDMENSAGEM", nullptr, Hidden},
                      {"DSDADOADIC", "Mensagem"},
                      {"IDLOCALEMIS", nullptr, Hidden},
                  });
    cdsDadosAdic.BeforeInsert = bind(this, &R::cdsDadosAdicBeforeInsert);
    cdsDadosAdic.AfterDelete = bind(this, &R::cdsDadosAdicAfterDelete);
    cdsDadosAdic.OnNewRecord = bind(this, &R::cdsDadosAdicNewRecord);

    declareFields(cdsItemNotaFisc, nfe::contract::layouts::itemNotaFisc(),
                  {
                      {"LANCAMENTO", "Lançamento"},
                      {"NRLANCTONF", nullptr, Hidden},
                      {"CDSERIEENTR", "Série"},
                      {"NRNOTAFISC", "Nº da NF"},
                      {"NMRAZSOCFORN", "Fornecedor"},
                      {"CDFILIAL", nullptr, Hidden},
                      {"VRNOTAFISC", "Valor", Shown, "#,##0.00"},
                      {"CDFILIALIT", "Filial"},
                      {"NRLANCTONFIT", "Lançamento"},
                      {"NRSEQUITNOTA", nullptr, Hidden},
                      {"CDSERIE"},
                      {"NRINSJURNF", nullptr, Hidden},
                  });
    cdsItemNotaFisc.BeforeInsert = bind(this, &R::cdsItemNotaFiscBeforeInsert);
    cdsItemNotaFisc.BeforePost = bind(this, &R::cdsItemNotaFiscBeforePost);
    cdsItemNotaFisc.AfterPost = bind(this, &R::cdsItemNotaFiscAfterPost);
    cdsItemNotaFisc.AfterCancel = bind(this, &R::cdsItemNotaFiscAfterCancel);
    cdsItemNotaFisc.BeforeDelete = bind(this, &R::cdsItemNotaFiscBeforeDelete);
    cdsItemNotaFisc.OnNewRecord = bind(this, &R::cdsItemNotaFiscNewRecord);

    declareFields(cdsItemNFOrigem, nfe::contract::layouts::itemNFOrigem(),
                  {
                      {"NRSEQITPROD", nullptr, Hidden},
                      {"CDPRODUTO", nullptr, Hidden},
                      {"CDARVPROD", "Código"},
                      {"NMPRODUTO", "Nome"},
                      {"CDNVPRODUTO", nullptr, Hidden},
                      {"SGUNIDADE", nullptr, Hidden},
                      {"CDSITUTRIBPR", nullptr, Hidden},
                      {"CDPRODESTO", nullptr, Hidden},
                      {"VRDESCITEM", nullptr, Hidden},
                      {"VRCONTITEM", nullptr, Hidden},
                      {"VRBRUTITEM", nullptr, Hidden},
                      {"QTITEMPROD", nullptr, Hidden},
                      {"VRTOTAITEM", nullptr, Hidden},
                      {"VRUNITITEM", nullptr, Hidden},
                      {"NRLOTEESTQ", nullptr, Hidden},
                      {"NRSUBLOTE", nullptr, Hidden},
                  });
    cdsItemNFOrigem.FieldByName("CDARVPROD").SetEditMask(host::DBPict(host::kPictProduto));
    cdsItemNFOrigem.OnFilterRecord = bind(this, &R::cdsItemNFOrigemFilterRecord);

    declareFields(cdsErrosVisual, {
                                      {"CDERRO", ftString, 1},
                                      {"DSERRO", ftString, 250},
                                      {"SGIMPOSTO", ftString, 10},
                                  });
    cdsErrosVisual.FieldByName("DSERRO").OnGetText = bind(this, &R::cdsErrosVisualDSERROGetText);

    declareFields(cdsNFRelacAF, nfe::contract::layouts::nfRelacAF(),
                  {
                      {"CDFILIAL"},
                      {"CDFILLANC"},
                      {"NRLANCTONF"},
                      {"CDFILDEST"},
                      {"NRAUTOFORN"},
                      {"CDPRODUTO"},
                      {"CDMARCA"},
                      {"DTPROGENTAF"},
                      {"QTNFRELACAF"},
                      {"VRNFRELACAF"},
                      {"IDDELETE"},
                      {"CDFORNECED"},
                  });
}

// ---- cdsItemEncargo

void TLancNFEntradaRecords::cdsItemEncargoBeforePost(TClientDataSet&) {
    // The charge rules check the charge and its value here.
}

void TLancNFEntradaRecords::cdsItemEncargoBeforeDelete(TClientDataSet&) {
    // The charge rules confirm and account for a removed charge here.
}

void TLancNFEntradaRecords::cdsItemEncargoNewRecord(TClientDataSet& DataSet) {
    // Charges are added through the charge search, never by typing a new row in the grid.
    if (focused(QStringLiteral("dbgItemEncargo")))
        throw host::EAbort();
    put(DataSet, "CDFILIAL", header(QStringLiteral("CDFILIAL")));
    put(DataSet, "NRLANCTONF", header(QStringLiteral("NRLANCTONF")));
}

// ---- cdsContaPagar

void TLancNFEntradaRecords::cdsContaPagarBeforeInsert(TClientDataSet& DataSet) {
    // A hand-made instalment follows the one under the cursor.
    const QString sequence = records::TrimmedText(DataSet, "NRSEQVENPAG");
    if (!sequence.isEmpty())
        stContaPagar = sequence;
}

void TLancNFEntradaRecords::cdsContaPagarBeforePost(TClientDataSet&) {
    host_->ContaPagarBeforePost();
}

void TLancNFEntradaRecords::cdsContaPagarBeforeDelete(TClientDataSet&) {
    host_->ContaPagarBeforeDelete();
}

void TLancNFEntradaRecords::cdsContaPagarNewRecord(TClientDataSet& DataSet) {
    // Instalments appended by code from elsewhere are filled by that code.
    if (!focused(QStringLiteral("dbgContaPagar")) && !boNFImpNFe)
        return;
    put(DataSet, "CDFILIAL", header(QStringLiteral("CDFILIAL")));
    put(DataSet, "NRLANCTONF", header(QStringLiteral("NRLANCTONF")));
    put(DataSet, "NRPARCELAPAG", QStringLiteral("00"));
    put(DataSet, "IDSTATPAG", QStringLiteral("A"));
    put(DataSet, "NRSEQVENPAG",
        stContaPagar.isEmpty() ? QStringLiteral("01")
                               : host::Ajusta(stContaPagar.toLongLong() + 1, 2));
    host_->FocusGridColumn(QStringLiteral("dbgContaPagar"), QStringLiteral("QTDIASVENPAG"));
}

void TLancNFEntradaRecords::cdsContaPagarIDSTATPAGGetText(TField& Sender, QString& Text, bool) {
    Text.clear();
    if (host_->ActivePageName() != u"tshVencimento")
        return;
    const QString status = Sender.AsString();
    if (status == u"A")
        Text =
            messages::entryText(Sender.DataSet().FieldByName(QStringLiteral("NRLANBOLPAG")).IsNull()
                                    ? QStringLiteral("Abe")
                                    : QStringLiteral("Lib"));
    else if (status == u"B")
        Text = messages::entryText(QStringLiteral("Bai"));
}

void TLancNFEntradaRecords::cdsContaPagarDTORIGVENPAGSetText(TField& Sender, const QString& Text) {
    // The payables rules add their checks of a typed due date here; until then it is read as
    // any date field reads it.
    host::DateSetText(Sender, Text);
}

// ---- cdsDadosAdic

void TLancNFEntradaRecords::cdsDadosAdicBeforeInsert(TClientDataSet&) {
    // The additional-data rules refuse a new message here when the invoice may not take one.
}

void TLancNFEntradaRecords::cdsDadosAdicAfterDelete(TClientDataSet&) {
    // The additional-data rules renumber the remaining messages here.
}

void TLancNFEntradaRecords::cdsDadosAdicNewRecord(TClientDataSet& DataSet) {
    if (DataSet.State() != dsEdit && DataSet.State() != dsInsert)
        return;
    put(DataSet, "CDFILIAL", header(QStringLiteral("CDFILIAL")));
    put(DataSet, "NRLANCTONF", header(QStringLiteral("NRLANCTONF")));
    put(DataSet, "NRDADOADIC", host::Ajusta(qint64(inCodigo) + 1, 3));
}

// ---- cdsItemNotaFisc

void TLancNFEntradaRecords::cdsItemNotaFiscBeforeInsert(TClientDataSet&) {
    // The related-document rules refuse a new document here when the invoice may not take one.
}

void TLancNFEntradaRecords::cdsItemNotaFiscBeforePost(TClientDataSet&) {
    // The related-document rules check the related launch here.
}

void TLancNFEntradaRecords::cdsItemNotaFiscAfterPost(TClientDataSet&) {
    // The related-document rules advance the document counter here.
}

void TLancNFEntradaRecords::cdsItemNotaFiscAfterCancel(TClientDataSet&) {
    // The related-document rules forget a cancelled new document here.
}

void TLancNFEntradaRecords::cdsItemNotaFiscBeforeDelete(TClientDataSet&) {
    // The related-document rules release a removed document here.
}

void TLancNFEntradaRecords::cdsItemNotaFiscNewRecord(TClientDataSet& DataSet) {
    if (DataSet.State() != dsInsert)
        return;
    put(DataSet, "CDFILIAL", header(QStringLiteral("CDFILIAL")));
    put(DataSet, "NRLANCTONF", header(QStringLiteral("NRLANCTONF")));
    put(DataSet, "NRSEQUITNOTA", host::Ajusta(qint64(inCodiItemNF) + 1, 3));
    host_->FocusGridColumn(QStringLiteral("dbgItemNotaFisc"), QStringLiteral("NRLANCTONFIT"));
}

// ---- cdsItemNFOrigem, cdsErrosVisual

void TLancNFEntradaRecords::cdsItemNFOrigemFilterRecord(TClientDataSet&, bool&) {
    // The origin-document rules hide the items already taken into the invoice here.
}

void TLancNFEntradaRecords::cdsErrosVisualDSERROGetText(TField& Sender, QString& Text, bool) {
    // The closing-results view adds the item and tax to an error's text here; until then the text
    // is shown as stored.
    Text = Sender.AsString();
}
