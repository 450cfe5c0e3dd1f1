/*
 * Turns the facts read about an invoice into the deletion's answer records. Audit, occurrences,
 * paid instalments and replication are tried in that order, and the first that holds answers
 * alone. Only the implantation and negative-stock records are gathered together, so both can come
 * back at once.
 */
#include "appserver/nf_complemento/deletion/deletion_rules.h"

namespace nfe::appserver::nf::deletion {

// Matches whole '#'-separated tokens only, with empty ones dropped: "0#LIB00200_2#" names
// LIB00200_2, but a list holding only LIB00200_20 does not.
bool namesRelease(const QString& releaseList, const QString& code) {
    return releaseList.split(QLatin1Char('#'), Qt::SkipEmptyParts).contains(code);
}

QList<DeletionRecord> checkDeletion(const DeletionFacts& f, const QString& releaseList) {
    const auto refusal = [](const QString& text) {
        return QList<DeletionRecord>{{QStringLiteral("OCORR_ERRO"), text}};
    };
    // The first blocking reason is enough: the screen shows each text record as a dialog.
    if (f.audited)
        return {{QStringLiteral("Nao_Excl"), {}}};
    if (!f.occurrences.isEmpty())
        return refusal(QStringLiteral("Nota fiscal não pode ser excluída! Existe ocorrência de "
                                      "atendimento (%1) para esta nota.")
                           .arg(f.occurrences.join(QStringLiteral(", "))));
    if (!f.settledInstalments.isEmpty())
        return refusal(QStringLiteral("Nota fiscal não pode ser excluída: a(s) parcela(s) %1 "
                                      "já foi(ram) baixada(s).")
                           .arg(f.settledInstalments.join(QStringLiteral(", "))));
    if (!f.replicatedFrom.isEmpty())
        return refusal(QStringLiteral("Nota fiscal replicada da filial %1: exclua-a na origem.")
                           .arg(f.replicatedFrom));
    QList<DeletionRecord> out;
    if (f.implantationDone && !namesRelease(releaseList, QStringLiteral("LIB00200_2")))
        out.append({QStringLiteral("LIB00200_2"), {}});
    // Negative stock passes only when the branch allows it and the list also releases it; either
    // one alone still yields one record per product.
    if (!(f.negativeStockAllowed && namesRelease(releaseList, QStringLiteral("LIB00200_3"))))
        for (const QString& p : f.negativeProducts)
            out.append({QStringLiteral("LIB00200_3"), p});
    return out;
}

} // namespace nfe::appserver::nf::deletion
