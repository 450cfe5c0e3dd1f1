#pragma once

// The records of the incoming-invoice entry screen: the invoice list, the header of the current
// invoice, the branch parameters and every child record of an invoice, each a dataset under the
// name the screen's code uses, with its fields, indexes, new-record values and display texts.
// The screen owns one of these; the handlers here are the datasets' own events, and what they need
// of the screen they ask through TRecordsHost.

#include "entry/records/records_host.h"
#include "platform/data/dataset.h"

#include <QString>
#include <array>

class TLancNFEntradaRecords {
public:
    using TClientDataSet = nfe::data::TClientDataSet;
    using TField = nfe::data::TField;

    // host must outlive the records; without one, a screen with nothing focused is assumed.
    explicit TLancNFEntradaRecords(TRecordsHost* host = nullptr);
    TLancNFEntradaRecords(const TLancNFEntradaRecords&) = delete;
    TLancNFEntradaRecords& operator=(const TLancNFEntradaRecords&) = delete;

    // ---- header and list
    TClientDataSet cdsRomaneioNF{QStringLiteral("cdsRomaneioNF")};
    TClientDataSet cdsNotaFiscal{QStringLiteral("cdsNotaFiscal")};
    TClientDataSet cdsParamDFE{QStringLiteral("cdsParamDFE")};
    // ---- items and taxes
    TClientDataSet cdsItemProduto{QStringLiteral("cdsItemProduto")};
    TClientDataSet cdsItemProImpos{QStringLiteral("cdsItemProImpos")};
    TClientDataSet cdsTrabItProImpos{QStringLiteral("cdsTrabItProImpos")};
    TClientDataSet cdsImposNFTot{QStringLiteral("cdsImposNFTot")};
    TClientDataSet cdsTrabImposNFTot{QStringLiteral("cdsTrabImposNFTot")};
    // ---- charges, payables, additional data, related documents, errors
    TClientDataSet cdsItemEncargo{QStringLiteral("cdsItemEncargo")};
    TClientDataSet cdsContaPagar{QStringLiteral("cdsContaPagar")};
    TClientDataSet cdsDadosAdic{QStringLiteral("cdsDadosAdic")};
    TClientDataSet cdsItemNotaFisc{QStringLiteral("cdsItemNotaFisc")};
    TClientDataSet cdsItemNFOrigem{QStringLiteral("cdsItemNFOrigem")};
    TClientDataSet cdsErrosVisual{QStringLiteral("cdsErrosVisual")};
    TClientDataSet cdsNFRelacAF{QStringLiteral("cdsNFRelacAF")};

    // The operation type of the last new header, offered again to the next imported one.
    QString lastOperType = QStringLiteral("00");
    // The launch number the screen last worked on; "NOVOCODIGO" while a new invoice is open.
    QString rememberedLaunch;

    // The launch number a new invoice carries until the server gives it one.
    static inline const QString kNovoCodigo = QStringLiteral("NOVOCODIGO");
    // The launch number names an invoice the server has stored.
    static bool IsStoredLaunch(const QString& launch) {
        return !launch.isEmpty() && launch != kNovoCodigo;
    }

    // The records a clerk types one invoice into: its header and every child the closing sends.
    // Leaving an invoice unconfirmed discards what they hold, whichever way it is left.
    std::array<TClientDataSet*, 8> InvoiceRecords() {
        const auto children = InvoiceChildRecords();
        return {&cdsNotaFiscal, children[0], children[1], children[2],
                children[3],    children[4], children[5], children[6]};
    }
    // The same without the header: what is rebuilt for a new invoice and closed with it.
    std::array<TClientDataSet*, 7> InvoiceChildRecords() {
        return {&cdsItemProduto,    &cdsItemEncargo,  &cdsDadosAdic, &cdsContaPagar,
                &cdsTrabImposNFTot, &cdsItemNotaFisc, &cdsNFRelacAF};
    }

    // The fields that identify a row of dataSet ("CDFILIAL;NRLANCTONF"), empty when it has none.
    static QString KeyFields(const TClientDataSet& dataSet);
    // Declared fields that live only on this client: a server packet need not carry them and the
    // packets sent back leave them out.
    static QStringList LocalFields(const TClientDataSet& dataSet);
    // Loads a server packet, adding empty local-only fields the server does not know about.
    static void LoadServerPacket(TClientDataSet& dataSet, nfe::data::DataPacket packet);
    // The packet without the local-only fields, as the server expects it.
    static nfe::data::DataPacket ServerPacket(const TClientDataSet& dataSet,
                                              nfe::data::DataPacket packet);

    // Rebuilds cdsTrabItProImpos and cdsTrabImposNFTot from the server's cdsItemProImpos and
    // cdsImposNFTot, emptying them first.
    void RebuildWorkTables();
    // The tax value an item's tax row shows: none for fiscal codes "2" and "3" when the branch
    // does not let those taxes be seen.
    QVariant VisibleTaxValue(const QString& fiscalCode, const QVariant& value) const;

    // ---- cdsRomaneioNF
    void cdsRomaneioNFAfterOpen(TClientDataSet& DataSet);
    void cdsRomaneioNFAfterInsert(TClientDataSet& DataSet);
    void cdsRomaneioNFCDFILIALGetText(TField& Sender, QString& Text, bool DisplayText);
    void cdsRomaneioNFNMTIPOOPERGetText(TField& Sender, QString& Text, bool DisplayText);

    // ---- cdsNotaFiscal
    void cdsNotaFiscalAfterOpen(TClientDataSet& DataSet);
    void cdsNotaFiscalBeforeEdit(TClientDataSet& DataSet);
    void cdsNotaFiscalAfterEdit(TClientDataSet& DataSet);
    void cdsNotaFiscalNewRecord(TClientDataSet& DataSet);
    void cdsNotaFiscalDTENTRSAIDChange(TField& Sender);
    void cdsNotaFiscalVRNOTAFISCChange(TField& Sender);
    void cdsNotaFiscalIDPGTOFRETEGetText(TField& Sender, QString& Text, bool DisplayText);
    void cdsNotaFiscalIDPGTOFRETESetText(TField& Sender, const QString& Text);
    void cdsNotaFiscalDTHRPROTOCOLNFEGetText(TField& Sender, QString& Text, bool DisplayText);
    void cdsNotaFiscalDSCFOPINFUSUGetText(TField& Sender, QString& Text, bool DisplayText);
    void cdsNotaFiscalCDCFOPINFUSUGetText(TField& Sender, QString& Text, bool DisplayText);
    void cdsNotaFiscalNRINSJURFORREMEGetText(TField& Sender, QString& Text, bool DisplayText);

    // ---- cdsParamDFE
    void cdsParamDFEAfterOpen(TClientDataSet& DataSet);

    // ---- cdsItemProduto
    void cdsItemProdutoBeforeInsert(TClientDataSet& DataSet);
    void cdsItemProdutoAfterInsert(TClientDataSet& DataSet);
    void cdsItemProdutoBeforePost(TClientDataSet& DataSet);
    void cdsItemProdutoAfterPost(TClientDataSet& DataSet);
    void cdsItemProdutoAfterCancel(TClientDataSet& DataSet);
    void cdsItemProdutoBeforeDelete(TClientDataSet& DataSet);
    void cdsItemProdutoAfterScroll(TClientDataSet& DataSet);
    void cdsItemProdutoCalcFields(TClientDataSet& DataSet);
    void cdsItemProdutoNewRecord(TClientDataSet& DataSet);
    void cdsItemProdutoQTITEMPRODValidate(TField& Sender);
    void cdsItemProdutoVRUNITITEMValidate(TField& Sender);
    void cdsItemProdutoVRTOTAITEMValidate(TField& Sender);

    // ---- cdsTrabItProImpos
    void cdsTrabItProImposBeforeInsert(TClientDataSet& DataSet);
    void cdsTrabItProImposBeforePost(TClientDataSet& DataSet);
    void cdsTrabItProImposCalcFields(TClientDataSet& DataSet);
    void cdsTrabItProImposFilterRecord(TClientDataSet& DataSet, bool& Accept);
    void cdsTrabItProImposNewRecord(TClientDataSet& DataSet);

    // ---- cdsTrabImposNFTot
    void cdsTrabImposNFTotBeforePost(TClientDataSet& DataSet);
    void cdsTrabImposNFTotAfterPost(TClientDataSet& DataSet);
    void cdsTrabImposNFTotCalcFields(TClientDataSet& DataSet);
    void cdsTrabImposNFTotNewRecord(TClientDataSet& DataSet);

    // ---- cdsItemEncargo
    void cdsItemEncargoBeforePost(TClientDataSet& DataSet);
    void cdsItemEncargoBeforeDelete(TClientDataSet& DataSet);
    void cdsItemEncargoNewRecord(TClientDataSet& DataSet);

    // ---- cdsContaPagar
    void cdsContaPagarBeforeInsert(TClientDataSet& DataSet);
    void cdsContaPagarBeforePost(TClientDataSet& DataSet);
    void cdsContaPagarBeforeDelete(TClientDataSet& DataSet);
    void cdsContaPagarNewRecord(TClientDataSet& DataSet);
    void cdsContaPagarIDSTATPAGGetText(TField& Sender, QString& Text, bool DisplayText);
    void cdsContaPagarDTORIGVENPAGSetText(TField& Sender, const QString& Text);

    // ---- cdsDadosAdic
    void cdsDadosAdicBeforeInsert(TClientDataSet& DataSet);
    void cdsDadosAdicAfterDelete(TClientDataSet& DataSet);
    void cdsDadosAdicNewRecord(TClientDataSet& DataSet);

    // ---- cdsItemNotaFisc
    void cdsItemNotaFiscBeforeInsert(TClientDataSet& DataSet);
    void cdsItemNotaFiscBeforePost(TClientDataSet& DataSet);
    void cdsItemNotaFiscAfterPost(TClientDataSet& DataSet);
    void cdsItemNotaFiscAfterCancel(TClientDataSet& DataSet);
    void cdsItemNotaFiscBeforeDelete(TClientDataSet& DataSet);
    void cdsItemNotaFiscNewRecord(TClientDataSet& DataSet);

    // ---- cdsItemNFOrigem, cdsErrosVisual
    void cdsItemNFOrigemFilterRecord(TClientDataSet& DataSet, bool& Accept);
    void cdsErrosVisualDSERROGetText(TField& Sender, QString& Text, bool DisplayText);

    // Off while the screen inserts related documents chosen from a list of candidates, which
    // need not be checked one by one.
    void SetRelatedDocumentChecks(bool on) { relatedDocumentChecks_ = on; }

private:
    void declareHeaderRecords();
    void declareItemRecords();
    void declareDocumentRecords();

    // A value of the header's current row; null while the header is closed or empty.
    QVariant header(const QString& field) const;
    // The focused control is `name`.
    bool focused(const QString& name) const;

    TRecordsHost* host_;
    bool relatedDocumentChecks_ = true;
};
