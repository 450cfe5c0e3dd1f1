#pragma once

// The DANFE time of the NF-e information dialog as the clerk types it in its "99:99" box: what
// leaving the box and confirming make of it.

#include <QString>

namespace info_nfe {

struct DanfeTime {
    QString text;                  // "hh:nn", or empty when nothing was typed
    const char* problem = nullptr; // catalogue key: "VAL_INV" not hh:mm, "HOR_INV" no such time
};

// Hours are what stands before ":", trimmed and padded with zeros to 2; minutes the two
// characters after it, the same: "9:5" becomes "09:05". Blanks and ":" alone are no time (empty,
// no problem: the confirmation asks for it).
DanfeTime NormalizaHora(const QString& typed);

// The message of a problem: HOR_INV follows the time in single quotes ("'25:00' não é...").
QString DanfeTimeMessage(const DanfeTime& time);

} // namespace info_nfe
