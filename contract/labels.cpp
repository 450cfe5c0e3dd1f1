/*
 * Builds the label contract's values: zero-padded sequences, concatenated bar codes, a sequence
 * check and quantities rounded to integer thousandths.
 */
#include "contract/labels.h"

#include <cmath>

namespace nfe::contract::labels {

QString sequenceText(int n) {
    // 7 gives "00007"; 123456 stays six characters, so isSequence rejects it.
    return QString::number(n).rightJustified(kSequenceDigits, QLatin1Char('0'));
}

QString barCode(const QString& branch, const QString& launch, const QString& item,
                const QString& sequence) {
    return branch + launch + item + sequence;
}

bool isSequence(const QString& sequence) {
    if (sequence.size() != kSequenceDigits)
        return false;
    for (QChar ch : sequence)
        if (ch < u'0' || ch > u'9')
            return false;
    return sequence != QStringLiteral("00000");
}

qint64 thousandths(double quantity) {
    // 3,3333 gives 3333; halves round away from zero.
    return std::llround(quantity * 1000.0);
}

} // namespace nfe::contract::labels
