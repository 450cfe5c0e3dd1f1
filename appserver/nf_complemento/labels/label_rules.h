#pragma once

// The rules a set of labels sent by the label screen is held to before any of it is stored,
// over small structs; nf_labels.cpp reads them from the packet and the database.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace nfe::appserver::nf::labels {

// An item of the invoice that is labelled, with what its used labels already take of it.
struct LabelledItem {
    QString product;
    double quantity = 0;
    double usedWeight = 0; // weight of its labels no longer available ("A")
    QSet<QString> usedSequences;
};

// One label as the screen sent it.
struct SentLabel {
    QString branch, launch, item, sequence, product, status, barCode;
    double count = 0, weight = 0;
};

// The available labels to store in place of the invoice's available ones: the sent labels with
// status "A". Labels with another status are the used ones the screen shows; they are stored
// already and are never written here, so each must be one the item really has used. Refuses
// (throws the server's refusal) an item that is not labelled, another product, a malformed
// sequence or bar code, a count or weight that is not positive, a label sent twice, a used label
// sent as available, and labels weighing more than their item's quantity (to three decimals).
QList<SentLabel> availableLabels(const QList<SentLabel>& sent,
                                 const QHash<QString, LabelledItem>& items);

} // namespace nfe::appserver::nf::labels
