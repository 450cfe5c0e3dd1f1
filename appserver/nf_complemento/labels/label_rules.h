#pragma once

// The rules a set of labels sent by the label screen is held to before any of it is stored,
// over small structs; nf_labels.cpp reads them from the packet and the database.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace nfe::appserver::nf::labels {

// An item of the invoice that is labelled, with what its kept labels already take of it. A label
// is kept (never rewritten) once it is no longer available ("A") or an order took it
// (NRPEDEXOL), whatever its status.
struct LabelledItem {
    QString product;
    double quantity = 0;
    double keptWeight = 0;
    QHash<QString, QString> keptStatus; // sequence -> stored status
};

// One label as the screen sent it.
struct SentLabel {
    QString branch, launch, item, sequence, product, status, barCode;
    double count = 0, weight = 0;
};

// The available labels to store in place of the invoice's free ones. A sent label that is kept is
// stored already and is skipped, provided it is sent with its stored status; a label sent with
// another status than "A" must be a kept one. Refuses (throws the server's refusal) an item that
// is not labelled, another product, a malformed sequence or bar code, a count or weight that is
// not positive, a label sent twice, a kept label sent with another status, and labels weighing
// more than their item's quantity (to three decimals, kept ones included).
QList<SentLabel> availableLabels(const QList<SentLabel>& sent,
                                 const QHash<QString, LabelledItem>& items);

} // namespace nfe::appserver::nf::labels
