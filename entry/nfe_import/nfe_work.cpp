/*
 * Holds an NF-e import's state between choosing the document and building the invoice. The
 * constructor gives each of the seven datasets its layout and creates it, so all of them are open
 * before any load. take keeps the server's answer array, reads element 6 as the manifestation code
 * and loads the header packet (element 1). loadBody later loads elements 2 to 5. clear resets the
 * answer, the scalars and the five document datasets before a new import. blockingManifestation is
 * a free function over one code.
 */
#include "entry/nfe_import/nfe_work.h"

#include "contract/layouts.h"
#include "entry/af_import/af_work.h"
#include "platform/host/dialogs.h"
#include "platform/rpc/check_result.h"

namespace entry_nfe {

namespace layouts = nfe::contract::layouts;
using nfe::rpc::ValueType;

NfeWork::NfeWork() {
    entry_af::declareLayout(cdsNotaNFe, layouts::notaNFe());
    entry_af::declareLayout(cdsItemNFe, layouts::itemNFe());
    entry_af::declareLayout(cdsImposNFe, layouts::imposNFe());
    entry_af::declareLayout(cdsEncargoNFe, layouts::encargoNFe());
    entry_af::declareLayout(cdsVencNFe, layouts::vencNFe());
    entry_af::declareLayout(cdsGrupoImpInscEsta, layouts::grupoImpInscEsta());
    entry_af::declareLayout(cdsVd_Lote, layouts::vdLote());
    for (nfe::data::TClientDataSet* ds : {&cdsNotaNFe, &cdsItemNFe, &cdsImposNFe, &cdsEncargoNFe,
                                          &cdsVencNFe, &cdsGrupoImpInscEsta, &cdsVd_Lote})
        ds->CreateDataSet();
}

bool NfeWork::load(nfe::data::TClientDataSet& ds, int element) const {
    // Element n is answer[n - 1]; value() instead of [] gives a default-constructed Value for an
    // element past the end rather than reading out of range.
    const nfe::rpc::Value v = answer.value(element - 1);
    if (v.type() != ValueType::Packet)
        return false;
    // A packet that is not one raises the host's error instead of loading half of it.
    ds.SetData(host::CheckResultServ(v));
    return true;
}

void NfeWork::take(const nfe::rpc::Value& value) {
    if (value.type() != ValueType::Array || value.toArray().size() < 6)
        host::MensErro(QStringLiteral("Resposta inesperada do servidor à consulta da NF-e."));
    answer = value.toArray();
    // Element 6 holds the manifestation code; any type other than a string leaves it empty, which
    // blockingManifestation lets through.
    const nfe::rpc::Value code = answer[5];
    manifestation = code.type() == ValueType::String ? code.toString().trimmed() : QString();
    if (!load(cdsNotaNFe, 1))
        host::MensErro(QStringLiteral("Resposta inesperada do servidor à consulta da NF-e."));
}

void NfeWork::loadBody() {
    load(cdsItemNFe, 2);
    load(cdsImposNFe, 3);
    load(cdsEncargoNFe, 4);
    load(cdsVencNFe, 5);
}

void NfeWork::clear() {
    answer.clear();
    stChaveAcesso.clear();
    dtEmissaoNFe = QDateTime();
    boLancManual = false;
    manifestation.clear();
    batchFlag.clear();
    for (nfe::data::TClientDataSet* ds :
         {&cdsNotaNFe, &cdsItemNFe, &cdsImposNFe, &cdsEncargoNFe, &cdsVencNFe})
        ds->EmptyDataSet();
}

QString blockingManifestation(const QString& code) {
    // Only the first character after trimming counts: " 21" gives "2" and returns "Manif2", while
    // "4", "7" or an empty code return an empty string.
    const QString digit = code.trimmed().left(1);
    if (digit == u"2" || digit == u"3" || digit == u"5" || digit == u"6")
        return QStringLiteral("Manif") + digit;
    return QString();
}

} // namespace entry_nfe
