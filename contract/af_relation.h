#pragma once

// How much of an invoice item is related to each programmed delivery of the AF items it comes
// from. One rule for every screen that relates items to AFs (the AF import, the NF-e import, the
// NF-e/AF matching) and for the closing that counts the relations as delivered: a delivery never
// receives more than it still has open (programmed, less what earlier invoices received, less
// what was written off), the earliest delivery is filled first, and the item never relates more
// than it holds. Relating a whole delivery regardless of what the item brings would make the
// closing refuse every partial delivery.

#include <QDateTime>
#include <QList>

namespace nfe::contract::af {

// Quantities below this are rounding left-overs, never something to relate.
inline constexpr double kQuantityTolerance = 0.0005;

struct OpenDelivery {
    QDateTime date;        // DTPROGENTAF
    double programmed = 0; // QTPROGENTAF
    double delivered = 0;  // QTENTREGUE
    double writtenOff = 0; // QTBAIXADA
    double open() const;   // what the delivery still expects, never below 0
};

// The quantity to relate to each delivery, in the order given: the deliveries are filled
// earliest first (ties keep their order), each up to its open quantity, until the item's
// quantity is used up. What the deliveries cannot take stays unrelated. A quantity that is not a
// finite positive number relates nothing.
QList<double> relateQuantities(double itemQuantity, const QList<OpenDelivery>& deliveries);

} // namespace nfe::contract::af
