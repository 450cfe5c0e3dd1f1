// Starting an AF import on the entry screen: the inventory check, the AF screen, and the header
// of the new invoice from ConfirmaAF's answer, with the answer's packets in the work datasets
// the body is built from once the emission data are known.

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/business/stock.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/tax_ids.h"

#include <QLineEdit>

using namespace Cli_dfe99000;
using entry_loading::msg;
using entry_loading::TrimmedText;
using nfe::rpc::Value;
using nfe::rpc::ValueType;

namespace {

void loadPacket(nfe::data::TClientDataSet& ds, const Value& v) {
    if (v.type() != ValueType::Packet)
        throw host::EAbort();
    ds.SetData(v.toPacket());
}

} // namespace

void TfrmLancNFEntrada::sbtImportaAFClick() {
    const entry_edit::InvoiceView v(records_);
    if (v.param("IDCTRLESTQ") != u"N" && TipoOper(5) != u"N")
        host::ValidaInventario(connections_.netEstoque, branchCode(), dtDataProc);
    Vd_FiliInat();
    stInscEsta.clear();
    boImpAFParaXML = boImportaAF = boVencAF = boRetornoInscEsta = true;
    importedDocument = true;
    boBloqueia = false;

    const QVariant answer = Cli_dfe99200::CriaImportaAF(branchCode());
    boVerifQuali = boModDocFis = false;
    stIdNFImpAF = QStringLiteral("N");
    stIDTPIJURFORN.clear();
    stNRINSJURFORN.clear();
    boNFImpNFe = false;
    stAuxiliaEntr = QStringLiteral("N");

    if (!Cli_dfe99200::boConfirma || !answer.canConvert<Value>()) {
        boImpAFParaXML = boImportaAF = boVencAF = false;
        importedDocument = false;
        boBloqueia = boVerifQuali = boModDocFis = true;
        stIDTPIJURFORN.clear();
        stNRINSJURFORN.clear();
        stInscEsta.clear();
        stAuxiliaEntr = QStringLiteral("S");
        return;
    }
    afWork.answer = answer.value<Value>().toArray();
    // The supplier's parameters say whether its invoices must come from their NF-e file; the
    // NF-e of an AF is looked for when the body is built.
    TEntryLookups::Reopen(lookups.qryFornecedor,
                          {{QStringLiteral("P_NRINSJURFORN"), afWork.text(12)}});
    if (!lookups.qryFornecedor.IsEmpty())
        RefreshParamForne(
            lookups.qryFornecedor.FieldByName(QStringLiteral("CDFORNECED")).AsString().trimmed());
    if (TrimmedText(cdsParamForne, "IDOBRIMPXMLNF") == u"S")
        boImportaNFe = true;
    PlainAFHeader();
}

void TfrmLancNFEntrada::LoadAFWork() {
    const QList<Value>& a = afWork.answer;
    if (a.size() < 20)
        throw host::EAbort();
    loadPacket(records_.cdsNFRelacAF, a[3]);
    loadPacket(afWork.cdsImportacao, a[4]);
    loadPacket(cdsItemAutF, a[6]);
    loadPacket(afWork.cdsImpItmAF, a[7]);
    loadPacket(afWork.cdsImpItmAFTot, a[8]);
    loadPacket(afWork.cdsEncargoAF, a[9]);
    loadPacket(afWork.cdsTotaItem, a[10]);
    loadPacket(cdsImpoItemAF, a[18]);
    loadPacket(cdsImpoNFAF, a[19]);
}

void TfrmLancNFEntrada::PlainAFHeader() {
    host::ActiveShowAvi(this, 0, msg("Verific_AF_Clie"));
    struct Hide {
        ~Hide() { host::DeactiveShowAvi(); }
    } hide;
    // A new invoice as the include command starts it, then the AF's answer laid over it.
    const QString registration = stInscEsta;
    const QString type = stTipoOperImport;
    sbtIncluirClick();
    stInscEsta = registration;
    auto& header = records_.cdsNotaFiscal;
    if (!registration.isEmpty())
        header.SetFieldValue(QStringLiteral("CDINSCESTA"), registration);
    OpenInscrEstad(TrimmedText(header, "CDEMPRESA"), TrimmedText(header, "CDINSCESTA"));
    if (!type.isEmpty()) {
        header.SetFieldValue(QStringLiteral("CDTIPOOPER"), type);
        dbeCdTipoOper->setText(type);
        currentOperType = type;
        OpenTipoOperac(type);
    }

    TakeAFSupplier(afWork.text(12));

    header.SetFieldValue(QStringLiteral("DTEMISSAO"), QDateTime(dtDataProc.date(), QTime(0, 0)));
    header.SetFieldValue(QStringLiteral("IDSTATUS"), QStringLiteral("P"));
    header.SetFieldValue(QStringLiteral("IDSTATUSNFE"), QStringLiteral("P"));
    header.SetFieldValue(QStringLiteral("IDORIGDESTNF"), QStringLiteral("F"));
    header.SetFieldValue(QStringLiteral("IDSISTEMA"), QStringLiteral("DFE"));
    if (!afWork.text(16).isEmpty()) {
        header.SetFieldValue(QStringLiteral("CDMODDOCFISC"), afWork.text(16));
        header.SetFieldValue(QStringLiteral("DSMODDOCFISC"), afWork.text(17));
    }
    boBloqueia = false;
    importedDocument = true;
    LoadAFWork();

    if (TrimmedText(header, "NRINSJURNF").isEmpty()) {
        dbeNrInsJurNF->setFocus(Qt::OtherFocusReason);
    } else {
        dbeNrInsJurNFExit();
        dbeSerie->setFocus(Qt::OtherFocusReason);
    }
    boImportaAF = true;
    boInsert = true;
}

void TfrmLancNFEntrada::TakeAFSupplier(const QString& taxId) {
    // The AF's supplier is the invoice's, unless its relation group leaves the clerk to say which
    // member issued it; either way the typed supplier is compared with the AF's.
    auto& header = records_.cdsNotaFiscal;
    const QString kind = afWork.text(14);
    if (!afWork.supplierBlank()) {
        header.SetFieldValue(QStringLiteral("IDTPIJURNF"), kind);
        header.SetFieldValue(QStringLiteral("NRINSJURNF"), taxId);
        header.FieldByName(QStringLiteral("NRINSJURNF")).SetEditMask(host::PictPess(kind));
    } else {
        boAFFornBran = true;
    }
    stIDTPIJURFORN = stIDTPIJURAF = kind;
    stNRINSJURFORN = stNRINSJURAF = taxId;
    stIdNFImpAF = QStringLiteral("S");
}
