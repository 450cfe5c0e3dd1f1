/*
 * Checks the labels the entry screen sends for an invoice's items. availableLabels matches each
 * sent label to its item. A sequence the item already keeps must come back with its kept status
 * and is passed over. Any other label must be available ("A"), pass checkFormat and be sent only
 * once. The new labels' weights are then totalled per item with the weight already kept, and a
 * total above the item's quantity, compared in thousandths, is refused. Only the new labels are
 * returned.
 */
#include "appserver/nf_complemento/labels/label_rules.h"

#include "appserver/common/refusal.h"
#include "contract/labels.h"

#include <QLocale>

namespace nfe::appserver::nf::labels {

namespace {

namespace shared = contract::labels;

// Brazilian formatting with three decimals and grouping: 1234567 thousandths reads as "1.234,567".
QString quantityText(qint64 thousandths) {
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    return brazil.toString(double(thousandths) / 1000.0, 'f', 3);
}

// A label must name its item's product, and its bar code must equal the one contract::labels
// builds from its branch, launch, item and sequence. Count and weight must each exceed zero once
// converted to thousandths.
void checkFormat(const SentLabel& l, const LabelledItem& item) {
    if (l.product != item.product)
        refuse(QStringLiteral("A etiqueta %1 do item %2 é do produto %3, mas o item é do "
                              "produto %4.")
                   .arg(l.sequence, l.item, l.product, item.product));
    if (!shared::isSequence(l.sequence))
        refuse(QStringLiteral("Sequência de etiqueta inválida no item %1: \"%2\" (são %3 "
                              "algarismos).")
                   .arg(l.item, l.sequence)
                   .arg(shared::kSequenceDigits));
    if (l.barCode != shared::barCode(l.branch, l.launch, l.item, l.sequence))
        refuse(QStringLiteral("Código de barras \"%1\" não corresponde à etiqueta %2 do item %3.")
                   .arg(l.barCode, l.sequence, l.item));
    if (shared::thousandths(l.count) <= 0 || shared::thousandths(l.weight) <= 0)
        refuse(QStringLiteral("A etiqueta %1 do item %2 deve ter quantidade e peso maiores que "
                              "zero.")
                   .arg(l.sequence, l.item));
}

} // namespace

QList<SentLabel> availableLabels(const QList<SentLabel>& sent,
                                 const QHash<QString, LabelledItem>& items) {
    QList<SentLabel> available;
    QSet<QString> seen;
    QHash<QString, double> weights;
    for (const SentLabel& l : sent) {
        const auto item = items.constFind(l.item);
        if (item == items.constEnd())
            refuse(QStringLiteral("O item %1 não existe nesta nota fiscal ou não utiliza "
                                  "etiqueta.")
                       .arg(l.item));
        // A kept sequence is never written again. Sending it with a different status is refused,
        // so a used label cannot come back as available.
        if (const auto kept = item->keptStatus.constFind(l.sequence);
            kept != item->keptStatus.constEnd()) {
            if (*kept != l.status)
                refuse(QStringLiteral("A etiqueta %1 do item %2 já foi utilizada e não pode ser "
                                      "regerada.")
                           .arg(l.sequence, l.item));
            continue;
        }
        if (l.status != QLatin1String("A"))
            refuse(QStringLiteral("A etiqueta %1 do item %2 não pode ser gravada como "
                                  "utilizada.")
                       .arg(l.sequence, l.item));
        checkFormat(l, *item);
        // The key joins item and sequence, so the same sequence on two items counts as two labels.
        if (seen.contains(l.item + l.sequence))
            refuse(QStringLiteral("A etiqueta %1 do item %2 foi enviada duas vezes.")
                       .arg(l.sequence, l.item));
        seen.insert(l.item + l.sequence);
        weights[l.item] += l.weight;
        available.append(l);
    }
    for (auto it = weights.cbegin(); it != weights.cend(); ++it) {
        // Every key of weights is an item found in the loop above, so this look-up always finds
        // it.
        const LabelledItem& item = items[it.key()];
        // The total is rounded, not each label: 3 labels of 3,3333 cover 10.
        const qint64 total = shared::thousandths(it.value() + item.keptWeight);
        if (total > shared::thousandths(item.quantity))
            refuse(QStringLiteral("As etiquetas do item %1 somam %2, mais que a quantidade do "
                                  "item (%3).")
                       .arg(it.key(), quantityText(total),
                            quantityText(shared::thousandths(item.quantity))));
    }
    return available;
}

} // namespace nfe::appserver::nf::labels
