#pragma once

// What an NF-e import keeps on the entry screen between choosing the document and building the
// invoice body: the held document's packets (header, items, item taxes, charges, instalments),
// the key and emission date chosen, the manual-entry marker, the manifestation code and the
// branch's batch flag.

#include "platform/data/dataset.h"
#include "platform/rpc/value.h"

#include <QDateTime>

namespace entry_nfe {

struct NfeWork {
    NfeWork();

    nfe::data::TClientDataSet cdsNotaNFe{QStringLiteral("cdsNotaNFe")};
    nfe::data::TClientDataSet cdsItemNFe{QStringLiteral("cdsItemNFe")};
    nfe::data::TClientDataSet cdsImposNFe{QStringLiteral("cdsImposNFe")};
    nfe::data::TClientDataSet cdsEncargoNFe{QStringLiteral("cdsEncargoNFe")};
    nfe::data::TClientDataSet cdsVencNFe{QStringLiteral("cdsVencNFe")};
    nfe::data::TClientDataSet cdsGrupoImpInscEsta{QStringLiteral("cdsGrupoImpInscEsta")};
    nfe::data::TClientDataSet cdsVd_Lote{QStringLiteral("cdsVd_Lote")};

    // The import's answer (header, items, taxes, charges, instalments, code), from 1 at 0.
    QList<nfe::rpc::Value> answer;
    // The key typed on the NF-e screen, and the held document's emission date.
    QString stChaveAcesso;
    QDateTime dtEmissaoNFe;
    // The clerk asked for a manual invoice for a key the server does not hold.
    bool boLancManual = false;
    // Element 6 of the answer as the server sent it, and the batch flag that replaces it.
    QString manifestation, batchFlag;

    // Loads answer element n (from 1) into ds; false when the element is not a packet.
    bool load(nfe::data::TClientDataSet& ds, int element) const;
    // Takes a ConfirmaNFE or GetInfoImpXML answer: refuses (silently) anything not an array of
    // six, keeps the manifestation code and loads the header.
    void take(const nfe::rpc::Value& value);
    // Loads elements 2 to 5 into the item, tax, charge and instalment datasets.
    void loadBody();
    void clear();
};

// The catalogue key ("Manif" + code) of a manifestation code that refuses an import ("2" denied,
// "3" cancelled, "5" unknown operation, "6" operation not carried out); empty when the code lets it
// through, an empty code included.
QString blockingManifestation(const QString& code);

} // namespace entry_nfe
