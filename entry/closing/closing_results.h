#pragma once

// How one result record of a closing reads on screen: which visible error it becomes (its class
// decides the field the clerk is led to), with which text, or none at all. Pure, so the table of
// codes is tested without a server.

#include <QDateTime>
#include <QString>
#include <optional>

namespace entry_closing {

// One record of the closing's answer.
struct ResultRecord {
    QString code; // CDERRO
    QString object, object2, object3, object4;
    double object5 = 0;
};

struct VisibleError {
    QString errorClass; // CDERRO of the visible errors: the field it leads to
    QString text;       // DSERRO: the text, or a key of the host's fiscal catalogue
    QString tax;        // SGIMPOSTO: the argument of that key's text
};

// The visible error a record becomes; nullopt for records that only carry numbers, warnings to
// apply or stops.
std::optional<VisibleError> VisibleErrorOf(const ResultRecord& record);

// The text a visible error shows: a key of the host's fiscal catalogue gives its text (from the
// fifth character on, formatted with the tax when it asks for one); anything else shows as it is.
QString VisibleErrorText(const QString& stored, const QString& tax);

// The dates a closing posts at: stock at the entry date, but never after the stock evolution
// date; payables and books at the latest of the entry date, the processing day (without its
// time) and the stock evolution date. An invalid evolution or processing date does not count.
struct ClosingDates {
    QDateTime stock, posting;
};
ClosingDates ClosingDatesFor(const QDateTime& entry, const QDateTime& stockEvolution,
                             const QDateTime& processing);

} // namespace entry_closing
