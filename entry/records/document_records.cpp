// Charges, payable instalments, additional data, related documents, the items of an origin
// document, the errors shown to the user and the relation to purchase authorisations.

#include "contract/layouts.h"
#include "entry/closing/closing_results.h"
#include "entry/records/field_table.h"
#include "entry/records/field_text.h"
#include "entry/records/records_binding.h"
#include "messages/catalog.h"
#include "messages/tmessages.h"
#include "package/module_vars.h"
#include "platform/host/dialogs.h"
#include "platform/host/numbers_dates.h"
#include "platform/host/pictures.h"
#include "platform/host/text_utils.h"

using namespace nfe::data;
using namespace records;
using namespace Cli_dfe99000;

// Declares the fields of seven record sets (charges, payable instalments, additional messages,
// related documents, origin items, visible errors and purchase-authorisation relations) and binds
// their dataset events to the handlers below. Six of them take name, kind and size from the shared
// layout and add only titles, visibility and formats; the errors record set states its own fields
// because only the screen has it. BeforeInsert handlers record the sequence of the row under the
// cursor in a member, and the OnNewRecord that follows numbers the new row from it, so the two
// must stay paired.
void TLancNFEntradaRecords::declareDocumentRecords() {
    // The views must name every layout field in the layout's order; declareFields throws
    // std::logic_error otherwise, so adding, dropping or moving a line here breaks building the
    // records.
    declareFields(cdsItemEncargo, nfe::contract::layouts::itemEncargo(),
                  {
                      {"NMENCARGO", "Encargo"},
                      {"VRITEMENCA", "Valor", Shown, "#,##0.00"},
                      {"CDFILIAL", nullptr, Hidden},
                      {"NRLANCTONF", nullptr, Hidden},
                      {"CDENCARGO", nullptr, Hidden},
                      {"IDENCARGO", nullptr, Hidden},
                  });
    // Together these make charges editable only in value: posting rejects a missing or negative
    // value, every delete is aborted, and typing a new row in the grid is refused.
    cdsItemEncargo.BeforePost = bind(this, &R::cdsItemEncargoBeforePost);
    cdsItemEncargo.BeforeDelete = bind(this, &R::cdsItemEncargoBeforeDelete);
    cdsItemEncargo.OnNewRecord = bind(this, &R::cdsItemEncargoNewRecord);

    declareFields(cdsContaPagar, nfe::contract::layouts::contaPagar(),
                  {
                      {"QTDIASVENPAG", "Nº de Dias"},
                      {"DTORIGVENPAG", "Vencimento"},
                      {"VRORIGPAG", "Valor", Shown, "#,##0.00"},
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
                      {"CDTPCTPAGAR", "Cód. C. P."},
                      {"CDCLASSFINA"},
                  });
    // The date mask applies only to typed input; the text typed still goes through
    // cdsContaPagarDTORIGVENPAGSetText bound below.
    cdsContaPagar.FieldByName("DTORIGVENPAG").SetEditMask(host::DateMask());
    // Ordering by due date and then by sequence decides which row is under the cursor when an
    // instalment is inserted, and so which NRSEQVENPAG cdsContaPagarBeforeInsert remembers.
    cdsContaPagar.AddIndex(QStringLiteral("idxContaPagar"),
                           QStringLiteral("DTORIGVENPAG;NRSEQVENPAG"));
    cdsContaPagar.SetIndexName(QStringLiteral("idxContaPagar"));
    cdsContaPagar.BeforeInsert = bind(this, &R::cdsContaPagarBeforeInsert);
    cdsContaPagar.BeforePost = bind(this, &R::cdsContaPagarBeforePost);
    cdsContaPagar.BeforeDelete = bind(this, &R::cdsContaPagarBeforeDelete);
    cdsContaPagar.OnNewRecord = bind(this, &R::cdsContaPagarNewRecord);
    // Status text is produced only on the due-dates page; elsewhere the column reads blank.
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
    // BeforeInsert keeps the cursor row's message number in inCodigo and OnNewRecord gives the new
    // message inCodigo + 1.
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
    // BeforeInsert makes the related launch column editable and AfterPost or AfterCancel lock it
    // again, so every insert ends with the column locked.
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
    // The product code is typed through the host's product picture.
    cdsItemNFOrigem.FieldByName("CDARVPROD").SetEditMask(host::DBPict(host::kPictProduto));
    // The filter keeps only origin items whose product matches the current item of cdsItemProduto.
    cdsItemNFOrigem.OnFilterRecord = bind(this, &R::cdsItemNFOrigemFilterRecord);

    // Sizes are stated for all three text fields, so kDefaultStringSize is not applied here.
    declareFields(cdsErrosVisual, {
                                      {"CDERRO", ftString, 1},
                                      {"DSERRO", ftString, 250},
                                      {"SGIMPOSTO", ftString, 10},
                                  });
    // The stored error text is shown through entry_closing::VisibleErrorText, which also receives
    // the row's tax code.
    cdsErrosVisual.FieldByName("DSERRO").OnGetText = bind(this, &R::cdsErrosVisualDSERROGetText);

    // Every field keeps its name as title and stays visible, and no handler is bound to this
    // record set here.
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

void TLancNFEntradaRecords::cdsItemEncargoBeforePost(TClientDataSet& DataSet) {
    // A null value and a negative one are told apart below, so the user gets a message for the
    // actual problem.
    const TField& value = DataSet.FieldByName(QStringLiteral("VRITEMENCA"));
    // Zero is a valid charge: every charge of the registry starts at 0.
    if (value.IsNull() || value.AsFloat() < 0) {
        // The grid's value cell is focused before the message, so the user lands on the cell to
        // correct.
        host_->FocusGridColumn(QStringLiteral("dbgItemEncargo"), QStringLiteral("VRITEMENCA"));
        // Missing gets ItEncargo_inf, negative gets ItemEncargo_inv; zero passes both tests.
        host::MensErro(messages::entryText(value.IsNull() ? QStringLiteral("ItEncargo_inf")
                                                          : QStringLiteral("ItemEncargo_inv")));
    }
}

// Throwing aborts every delete of a charge row, whether the grid or code started it.
void TLancNFEntradaRecords::cdsItemEncargoBeforeDelete(TClientDataSet&) {
    // The invoice always carries one row per registered charge; a charge not owed is zero.
    throw host::EAbort();
}

// The EAbort cancels the new row only while dbgItemEncargo has focus; rows appended by code with
// focus elsewhere get the header's branch and launch number.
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
    // An empty sequence (no current row, or a blank value) leaves stContaPagar as it was, so the
    // next number continues from the last one remembered.
    if (!sequence.isEmpty())
        stContaPagar = sequence;
}

// Validation of an instalment is entirely the host's; a throw there cancels the post.
void TLancNFEntradaRecords::cdsContaPagarBeforePost(TClientDataSet&) {
    host_->ContaPagarBeforePost();
}

// Whether an instalment may be removed is decided by the host.
void TLancNFEntradaRecords::cdsContaPagarBeforeDelete(TClientDataSet&) {
    host_->ContaPagarBeforeDelete();
}

void TLancNFEntradaRecords::cdsContaPagarNewRecord(TClientDataSet& DataSet) {
    // Instalments appended by code from elsewhere are filled by that code.
    if (!focused(QStringLiteral("dbgContaPagar")) && !boNFImpNFe)
        return;
    // Header keys come first, so every instalment belongs to the invoice being entered.
    put(DataSet, "CDFILIAL", header(QStringLiteral("CDFILIAL")));
    put(DataSet, "NRLANCTONF", header(QStringLiteral("NRLANCTONF")));
    // Hand-made instalments start with parcel "00" and status "A", which the status text shows as
    // "Abe" while NRLANBOLPAG is null.
    put(DataSet, "NRPARCELAPAG", QStringLiteral("00"));
    put(DataSet, "IDSTATPAG", QStringLiteral("A"));
    // With stContaPagar "03" the new row gets 3 + 1 = 4 passed to host::Ajusta at width 2; a value
    // that is not a number converts to 0 and yields 1, like an empty one.
    put(DataSet, "NRSEQVENPAG",
        stContaPagar.isEmpty() ? QStringLiteral("01")
                               : host::Ajusta(stContaPagar.toLongLong() + 1, 2));
    // Focus moves to the days column, the first one the user fills in.
    host_->FocusGridColumn(QStringLiteral("dbgContaPagar"), QStringLiteral("QTDIASVENPAG"));
}

void TLancNFEntradaRecords::cdsContaPagarIDSTATPAGGetText(TField& Sender, QString& Text, bool) {
    // Cleared first, so other pages and any code other than "A" or "B" read blank.
    Text.clear();
    if (host_->ActivePageName() != u"tshVencimento")
        return;
    const QString status = Sender.AsString();
    // An open instalment reads "Abe" while it has no NRLANBOLPAG and "Lib" once it has one.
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

void TLancNFEntradaRecords::cdsDadosAdicBeforeInsert(TClientDataSet& DataSet) {
    // A new message follows the one under the cursor.
    const QString current = records::TrimmedText(DataSet, "NRDADOADIC");
    // A non-numeric number converts to 0, so the next message would be 1; an empty one keeps the
    // previous inCodigo.
    if (!current.isEmpty())
        inCodigo = current.toInt();
}

// Only a header in browse with a row is switched to edit; one already editing or inserting needs
// nothing, and a closed or empty one has nothing to save.
void TLancNFEntradaRecords::cdsDadosAdicAfterDelete(TClientDataSet&) {
    // A removed message is a change of the invoice, saved when it is closed.
    if (cdsNotaFiscal.Active() && cdsNotaFiscal.State() == dsBrowse && !cdsNotaFiscal.IsEmpty())
        cdsNotaFiscal.Edit();
}

void TLancNFEntradaRecords::cdsDadosAdicNewRecord(TClientDataSet& DataSet) {
    // Defaults are written only while a row is being edited or inserted.
    if (DataSet.State() != dsEdit && DataSet.State() != dsInsert)
        return;
    put(DataSet, "CDFILIAL", header(QStringLiteral("CDFILIAL")));
    put(DataSet, "NRLANCTONF", header(QStringLiteral("NRLANCTONF")));
    // With inCodigo 7 the new message number is 8, formatted by host::Ajusta at width 3.
    put(DataSet, "NRDADOADIC", host::Ajusta(qint64(inCodigo) + 1, 3));
}

// ---- cdsItemNotaFisc

void TLancNFEntradaRecords::cdsItemNotaFiscBeforeInsert(TClientDataSet& DataSet) {
    // A new related document follows the one under the cursor.
    inCodiItemNF = records::TrimmedText(DataSet, "NRSEQUITNOTA").toInt();
    // Unlike the other counters, inCodiItemNF is always overwritten: with no current row it
    // becomes 0 and the first related document is numbered 1.
    host_->RelatedEntryColumnEditable(true);
}

// The check runs only while relatedDocumentChecks_ is set; a throw from Vd_ItemNotaFisc cancels
// the post.
void TLancNFEntradaRecords::cdsItemNotaFiscBeforePost(TClientDataSet&) {
    // A purchase cites its documents freely; every other type cites documents it may cite.
    if (relatedDocumentChecks_ && host_->TipoOperCode() != u"01")
        host_->Vd_ItemNotaFisc();
}

// Locks the related launch column again once the row is saved.
void TLancNFEntradaRecords::cdsItemNotaFiscAfterPost(TClientDataSet&) {
    host_->RelatedEntryColumnEditable(false);
}

// The cancelled row is gone, so the column is locked and the cursor moves one row back.
void TLancNFEntradaRecords::cdsItemNotaFiscAfterCancel(TClientDataSet& DataSet) {
    host_->RelatedEntryColumnEditable(false);
    DataSet.Prior();
}

void TLancNFEntradaRecords::cdsItemNotaFiscBeforeDelete(TClientDataSet& DataSet) {
    // Rows the screen removes by itself, with the focus elsewhere, go without asking.
    if (!focused(QStringLiteral("dbgItemNotaFisc")) && !focused(QStringLiteral("dbgItemSemNF")))
        return;
    // Outside insert mode every delete from the two grids is aborted without asking.
    if (!boInsert)
        throw host::EAbort();
    const QString question =
        messages::Format(messages::entryText(QStringLiteral("Excl_Items")),
                         {messages::entryText(QStringLiteral("cdsItemNotaFisc"))});
    // Any answer other than Yes cancels the delete.
    if (host::MessageDlg(question, host::MsgDlgType::Confirmation, host::mbYes | host::mbNo) !=
        host::mrYes)
        throw host::EAbort();
    // The header goes into edit so the removal is saved with the invoice.
    if (cdsNotaFiscal.State() == dsBrowse)
        cdsNotaFiscal.Edit();
    // Every occurrence of the row's launch is dropped from stlItemNF, since removeAll matches all
    // equal entries.
    stlItemNF.removeAll(records::TrimmedText(DataSet, "LANCAMENTO"));
}

void TLancNFEntradaRecords::cdsItemNotaFiscNewRecord(TClientDataSet& DataSet) {
    // Defaults are written only for a row being inserted.
    if (DataSet.State() != dsInsert)
        return;
    put(DataSet, "CDFILIAL", header(QStringLiteral("CDFILIAL")));
    put(DataSet, "NRLANCTONF", header(QStringLiteral("NRLANCTONF")));
    // With inCodiItemNF 4 the new related document is numbered 5 at width 3.
    put(DataSet, "NRSEQUITNOTA", host::Ajusta(qint64(inCodiItemNF) + 1, 3));
    // Focus lands on the related launch column, which BeforeInsert has just made editable.
    host_->FocusGridColumn(QStringLiteral("dbgItemNotaFisc"), QStringLiteral("NRLANCTONFIT"));
}

// ---- cdsItemNFOrigem, cdsErrosVisual

void TLancNFEntradaRecords::cdsItemNFOrigemFilterRecord(TClientDataSet& DataSet, bool& Accept) {
    // The origin's items shown are those of the product of the current item.
    Accept =
        records::TrimmedText(DataSet, "CDPRODUTO") ==
        (cdsItemProduto.Active() ? records::TrimmedText(cdsItemProduto, "CDPRODUTO") : QString());
}

void TLancNFEntradaRecords::cdsErrosVisualDSERROGetText(TField& Sender, QString& Text, bool) {
    // FindField returns null when the field is absent, and the tax code is then passed as empty
    // text.
    const auto* tax = Sender.DataSet().FindField(QStringLiteral("SGIMPOSTO"));
    Text = entry_closing::VisibleErrorText(Sender.AsString(), tax ? tax->AsString() : QString());
}
