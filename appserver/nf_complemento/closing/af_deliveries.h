#pragma once

// What an invoice's AF relations do to the purchase authorisations: each relation counts its
// quantity as delivered on its programmed delivery (PROGENTAF.QTENTREGUE), and an invoice closed
// with "Baixa Total" writes off what its AF items will never bring (QTBAIXADA, one BAIXAAF row
// per delivery). Closing, closing again and deleting all go through the same moves, so deleting
// an invoice leaves each AF as it was before the invoice was first closed. An AF whose every
// programmed delivery is delivered or written off is settled ("B"); otherwise it is open ("A");
// a cancelled one ("C") stays so.

#include "appserver/nf_complemento/closing/closing_input.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace nfe::appserver::nf::af {

// An AF item: the AF (destination branch, launching branch, number), the product and the brand.
struct AfItem {
    QString destination, launching, number, product, brand;
    QString afKey() const; // the AF alone, as one text
    QString key() const;   // the AF item, as one text
};

// A quantity against one programmed delivery of an AF item.
struct Delivery {
    AfItem item;
    QDateTime date;
    double quantity = 0;
};

// The deliveries an invoice's relations count: none for a cancelled invoice.
QList<Delivery> deliveriesOf(const closing::Invoice& invoice);

// What is wrong with an invoice's relations, one text per fault, for the closing to refuse:
// a delivery the AF does not program, an AF of another branch or supplier, a product the invoice
// does not carry, more related to AFs than the items hold, a negative quantity, and a cancelled
// AF, unless the stored invoice already related that delivery (an AF cancelled since does not
// lock the invoices it delivered).
QStringList relationProblems(QSqlDatabase& db, const closing::Invoice& invoice,
                             const closing::Invoice& stored);

// Moves the delivered quantities from what `before` counted to what `after` counts: the first
// taken back, the second added. Answers the AF items touched, for refreshSituation.
QList<AfItem> moveDeliveries(QSqlDatabase& db, const QList<Delivery>& before,
                             const QList<Delivery>& after);

// Gives back every quantity the invoice wrote off and forgets its write-offs. Answers the AF
// items it had written off.
QList<AfItem> takeBackWriteOffs(QSqlDatabase& db, const QString& branch, const QString& launch);

// Writes off, in the invoice's name, the rest of every programmed delivery of the given AF items:
// what is programmed but neither delivered nor written off. Answers the deliveries written off.
int writeOffRest(QSqlDatabase& db, const QString& branch, const QString& launch,
                 const QList<AfItem>& items, const QString& operatorCode);

// The AF items an invoice's relations name, each once.
QList<AfItem> relatedItems(const closing::Invoice& invoice);

// Settles or reopens the AF of each item from its programmed deliveries.
void refreshSituation(QSqlDatabase& db, const QList<AfItem>& items);

} // namespace nfe::appserver::nf::af
