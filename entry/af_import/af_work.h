#pragma once

// The work datasets an AF import fills from ConfirmaAF's answer and the invoice body is built
// from: the imported AFs, their items' tax rates and totals, their charges, the goods received
// against the delivery, and the AF taxes of each built item kept for the invoice total's
// rounding. (cdsItemAutF, cdsImpoItemAF, cdsImpoNFAF and cdsNFRelacAF are the screen's own.)

#include "platform/data/dataset.h"
#include "platform/rpc/value.h"

namespace entry_af {

// Declares every field of a shared layout, as the server answers it.
void declareLayout(nfe::data::TClientDataSet& ds, const QList<nfe::data::FieldDesc>& layout);

struct AfWork {
    AfWork();

    nfe::data::TClientDataSet cdsImportacao{QStringLiteral("cdsImportacao")};
    nfe::data::TClientDataSet cdsImpItmAF{QStringLiteral("cdsImpItmAF")};
    nfe::data::TClientDataSet cdsImpItmAFTot{QStringLiteral("cdsImpItmAFTot")};
    nfe::data::TClientDataSet cdsEncargoAF{QStringLiteral("cdsEncargoAF")};
    nfe::data::TClientDataSet cdsTotaItem{QStringLiteral("cdsTotaItem")};
    nfe::data::TClientDataSet cdsArredonda{QStringLiteral("cdsArredonda")};

    // ConfirmaAF's answer, elements 1 to 20 at 0 to 19; empty before an import.
    QList<nfe::rpc::Value> answer;
    // Element n (from 1) of the answer as text; empty when absent.
    QString text(int element) const;
    // The "S" of element 3: the invoice's supplier is the clerk's to type.
    bool supplierBlank() const { return text(3) == u"S"; }
    // Element 6: the items come from the goods received.
    bool byDelivered() const;
};

} // namespace entry_af
