// The work tables the screen edits, rebuilt from the tax rows the server delivered.

#include "contract/layouts.h"
#include "entry/records/lanc_nf_records.h"

using namespace nfe::data;

namespace {

// Copies the listed fields of row recNo of `from` into the record being appended to `to`.
void copyRow(TClientDataSet& from, int recNo, TClientDataSet& to,
             const nfe::contract::layouts::FieldPairs& targetFromSource) {
    // Each pair names the field written on `to` first and the field read from `from` second. Reads
    // go by record number through ValueAt rather than through the source's current row.
    for (const auto& [target, source] : targetFromSource)
        to.SetFieldValue(QString::fromLatin1(target),
                         from.ValueAt(recNo, from.FieldByName(QString::fromLatin1(source))));
}

// Leaves `table` open and without rows: an open table has its rows emptied, and a closed one is
// created.
void startEmpty(TClientDataSet& table) {
    if (table.Active())
        table.EmptyDataSet();
    else
        table.CreateDataSet();
}

} // namespace

// Returns a null QVariant instead of the value only when the branch parameters are loaded and not
// empty, IDPERVISIMPSCRE is "N" and the fiscal code is "2" or "3". For example, fiscal code "2"
// under "N" gives null, while fiscal code "1" or closed parameters give the value.
QVariant TLancNFEntradaRecords::VisibleTaxValue(const QString& fiscalCode,
                                                const QVariant& value) const {
    const bool hidden =
        cdsParamDFE.Active() && !cdsParamDFE.IsEmpty() &&
        cdsParamDFE.FieldByName(QStringLiteral("IDPERVISIMPSCRE")).AsString() == u"N" &&
        (fiscalCode == u"2" || fiscalCode == u"3");
    return hidden ? QVariant() : value;
}

// Both work tables are rebuilt from scratch, and each source row becomes one appended and posted
// row. A closed source leaves its work table open but empty.
void TLancNFEntradaRecords::RebuildWorkTables() {
    startEmpty(cdsTrabItProImpos);
    if (cdsItemProImpos.Active()) {
        for (int recNo = 1; recNo <= cdsItemProImpos.RecordCount(); ++recNo) {
            cdsTrabItProImpos.Append();
            // The key fields take the tax row's branch and launch under the work table's own
            // names, before the layout's listed fields are copied.
            copyRow(cdsItemProImpos, recNo, cdsTrabItProImpos,
                    {{"CDFILIMPOIT", "CDFILIAL"}, {"NRLANCIMPOIT", "NRLANCTONF"}});
            copyRow(cdsItemProImpos, recNo, cdsTrabItProImpos,
                    nfe::contract::layouts::itemTaxWorkFields());
            // VRIMPOSVISUIT is derived after the copies so that it reads the fiscal code and value
            // already set on the row being appended.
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
                    nfe::contract::layouts::taxTotalWorkFields());
            cdsTrabImposNFTot.Post();
        }
    }
}
