#pragma once

// The codes of the other host modules' screens the invoice entry opens through LoadBPL.

#include <QString>

namespace host::modules {
inline const QString RateioProduto = QStringLiteral("EST_RATEIOPROD"); // apportionment by product
inline const QString BaseCalcMensal = QStringLiteral("FIS_BCMENSAL");  // monthly calculation basis
inline const QString EspelhoNFEntrada =
    QStringLiteral("FIS_ESPELHONFE"); // incoming-invoice mirror report
inline const QString EtiquetaProduto = QStringLiteral("EST_ETIQPROD"); // product labels
inline const QString NFProdRural =
    QStringLiteral("FIS_NFPRODRURAL"); // rural-producer referenced invoice
inline const QString OcorrenciaNF =
    QStringLiteral("FIS_OCORRNF"); // the further screen after closing
} // namespace host::modules
