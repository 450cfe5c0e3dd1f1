// The work tables the screen edits, rebuilt from the tax rows the server delivered.

#include "entry/records/lanc_nf_records.h"

using namespace nfe::data;

namespace {

// Copies the listed fields of row recNo of `from` into the record being appended to `to`.
void copyRow(TClientDataSet& from, int recNo, TClientDataSet& to,
             std::initializer_list<std::pair<const char*, const char*>> targetFromSource) {
    for (const auto& [target, source] : targetFromSource)
        to.SetFieldValue(QString::fromLatin1(target),
                         from.ValueAt(recNo, from.FieldByName(QString::fromLatin1(source))));
}

void startEmpty(TClientDataSet& table) {
    if (table.Active())
        table.EmptyDataSet();
    else
        table.CreateDataSet();
}

} // namespace

QVariant TLancNFEntradaRecords::VisibleTaxValue(const QString& fiscalCode,
                                                const QVariant& value) const {
    const bool hidden =
        cdsParamDFE.Active() && !cdsParamDFE.IsEmpty() &&
        cdsParamDFE.FieldByName(QStringLiteral("IDPERVISIMPSCRE")).AsString() == u"N" &&
        (fiscalCode == u"2" || fiscalCode == u"3");
    return hidden ? QVariant() : value;
}

void TLancNFEntradaRecords::RebuildWorkTables() {
    startEmpty(cdsTrabItProImpos);
    if (cdsItemProImpos.Active()) {
        for (int recNo = 1; recNo <= cdsItemProImpos.RecordCount(); ++recNo) {
            cdsTrabItProImpos.Append();
            copyRow(cdsItemProImpos, recNo, cdsTrabItProImpos,
                    {{"CDPRODUTO", "CDPRODUTO"},
                     {"CDFILIMPOIT", "CDFILIAL"},
                     {"NRLANCIMPOIT", "NRLANCTONF"},
                     {"NRSEQIMPOIT", "NRSEQITPROD"},
                     {"CDIMPOSTOIT", "CDIMPOSTO"},
                     {"SGIMPOSTO", "SGIMPOSTO"},
                     {"VRCONTIMPOIT", "VRCONTITIMP"},
                     {"VRREDBCIMPOIT", "VRPERREDBCIT"},
                     {"VRBCALCIMPOIT", "VRBASECALCIT"},
                     {"VRALIQIMPOIT", "VRALIQITEM"},
                     {"VRPDEDIMPOIT", "VRPARDEDIT"},
                     {"VRIMPOSIT", "VRIMPOSTOIT"},
                     {"CDFISCIMPOIT", "CDFISCALIT"},
                     {"CDSTRIBIMPOIT", "CDSITUTRIBIT"},
                     {"CDFOPERIMPOIT", "CDFISCOPERIT"},
                     {"CDSCFOPIMPOIT", "CDSUFXCFOPIT"},
                     {"IDERRIMPOIT", "IDERROSIMPIT"},
                     {"IDAVISIMPOIT", "IDAVISIMPIT"},
                     {"IDVALORINFO", "IDVALORINFIT"},
                     {"IDTRIMPSTTI", "IDTRIMPSTII"},
                     {"CDSTRIBITNFE", "CDSITUTRIBITNFE"},
                     {"IDMODBCITEMNFE", "IDMODBCITNFE"},
                     {"IDMODBCSTITENFE", "IDMODBCSTITNFE"},
                     {"CDTPCREDPICOITE", "CDTPCREDPICOITE"},
                     {"CDNATUBCALPCIT", "CDNATUBCALPCIT"},
                     {"CDENQLEGALIPI", "CDENQLEGALIPI"}});
            cdsTrabItProImpos.SetFieldValue(
                QStringLiteral("VRIMPOSVISUIT"),
                VisibleTaxValue(
                    cdsTrabItProImpos.FieldByName(QStringLiteral("CDFISCIMPOIT")).AsString(),
                    cdsTrabItProImpos.FieldValue(QStringLiteral("VRIMPOSIT"))));
            cdsTrabItProImpos.Post();
        }
    }

    startEmpty(cdsTrabImposNFTot);
    if (cdsImposNFTot.Active()) {
        for (int recNo = 1; recNo <= cdsImposNFTot.RecordCount(); ++recNo) {
            cdsTrabImposNFTot.Append();
            copyRow(cdsImposNFTot, recNo, cdsTrabImposNFTot,
                    {{"CDIMPOSTOT", "CDIMPOSTO"},
                     {"SGIMPOSTO", "SGIMPOSTO"},
                     {"VRIMPOSTOT", "VRTOTIMPONF"},
                     {"IDERROSTOT", "IDERROSIMPTT"},
                     {"IDAVISOSTOT", "IDAVISIMPTT"},
                     {"IDTRATIMPO", "IDTRATIMPO"},
                     {"IDPRODNOTA", "IDPRODNOTA"}});
            cdsTrabImposNFTot.Post();
        }
    }
}
