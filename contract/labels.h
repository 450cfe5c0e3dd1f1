#pragma once

// What the label screen and the server both hold a label to: how its bar code is made and how
// weights are compared with an item's quantity.

#include <QString>

namespace nfe::contract::labels {

// Digits of a label's sequence within its item ("00001").
inline constexpr int kSequenceDigits = 5;
// A label's bar code when the keys have their full widths: branch 4, launch 10, item 4, label 5.
inline constexpr int kBarCodeLength = 23;

// The sequence number n as a label carries it: left-padded with "0" to five digits.
QString sequenceText(int n);
// The bar code of a label: branch, launch and item of the invoice item, then the label sequence.
QString barCode(const QString& branch, const QString& launch, const QString& item,
                const QString& sequence);
// A well-formed sequence: exactly five digits, not all zero.
bool isSequence(const QString& sequence);

// A quantity or weight in thousandths, the three decimals a quantity is kept with. Comparing
// these instead of the doubles keeps 3 x 3,3333 from leaving a remainder of 0,0001 that no label
// could ever cover.
qint64 thousandths(double quantity);

} // namespace nfe::contract::labels
