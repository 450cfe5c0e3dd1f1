/*
 * Builds a supplier dataset for the search and data-aware control tests. It has five fields, and
 * IDSITUCADA is hidden. It holds three records, appended as 0003, 0001 and 0002; only 0003 carries
 * a registration date. The index on CDFORNECED is set before First(), so callers start on that
 * ordering's first record and not on whichever record was appended last.
 */
#pragma once

// A small supplier list for the search and data-aware control tests.

#include "platform/data/dataset.h"

#include <QString>
#include <memory>

namespace host::test {

inline std::unique_ptr<nfe::data::TClientDataSet> suppliersDataSet() {
    using namespace nfe::data;
    auto ds = std::make_unique<TClientDataSet>(QStringLiteral("cdsFornecedor"));
    ds->AddField(QStringLiteral("CDFORNECED"), ftString, 4)
        .SetDisplayLabel(QStringLiteral("Código"));
    ds->AddField(QStringLiteral("NMFORNECED"), ftString, 40)
        .SetDisplayLabel(QStringLiteral("Nome"));
    ds->AddField(QStringLiteral("VRLIMITE"), ftFloat).SetDisplayFormat(QStringLiteral("#,##0.00"));
    ds->AddField(QStringLiteral("IDSITUCADA"), ftString, 1).SetVisible(false);
    ds->AddField(QStringLiteral("DTCADASTRO"), ftDateTime);
    ds->CreateDataSet();
    ds->AppendRecord(
        {"0003", "Parafusos Paraná", 1234.5, "A", QDateTime(QDate(2026, 1, 5), QTime())});
    ds->AppendRecord({"0001", "Aços Paraná Ltda", 10.0, "A", QVariant()});
    ds->AppendRecord({"0002", "Borrachas Sul S/A", 0.0, "I", QVariant()});
    // The index is set after all appends, so it covers every record; First() then places the
    // cursor under that index.
    ds->SetIndexFieldNames(QStringLiteral("CDFORNECED"));
    ds->First();
    return ds;
}

} // namespace host::test
