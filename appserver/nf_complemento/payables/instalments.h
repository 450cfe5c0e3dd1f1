#pragma once

// The invoice's payable instalments as business rules, with no database: how a payable amount is
// split over a payment form's terms, and what makes a list of instalments acceptable. The split
// answers CriaVencimentos; the check is what the closing runs over the instalments a client sends.

#include "platform/data/packet.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace nfe::appserver::nf::payables {

// One term of a payment form: the days after the invoice's issue date on which it falls due and
// its share of the amount (any positive weights; a form's percentages need not sum to 100).
struct Term {
    int days = 0;
    double share = 0;
};

struct Instalment {
    int days = 0;
    QDate due;
    qint64 cents = 0;
};

// A money value in whole cents, rounded half away from zero; nullopt for NaN, infinities and
// values no invoice could carry.
std::optional<qint64> toCents(double value);

// Splits amountCents (> 0) over the terms, in their order. Every term but the first gets its
// share rounded down to the cent; the first takes what is left, so the instalments sum to the
// amount exactly and the first is never smaller than its own share (100.00 over three equal
// terms: 33.34, 33.33, 33.33). A term whose part comes to 0.00 is left out rather than owed as
// a zero instalment. Days below 0 count as 0, so no instalment falls due before the issue date.
// Terms with no positive share at all are split in equal parts; no terms and no positive amount
// give no instalment.
QList<Instalment> splitAmount(qint64 amountCents, const QList<Term>& terms, const QDate& issued);

// An instalment as the client sends it at closing.
struct PayableLine {
    QDate due;        // DTORIGVENPAG; invalid when not filled
    double value = 0; // VRORIGPAG
    QString type;     // CDTPCTPAGAR; empty: no type of payable
    // QTDIASVENPAG, when the client set it with this list; nullopt leaves it unchecked (a
    // stored instalment the client did not touch keeps the days it was stored with).
    std::optional<double> days;
};

// A refused instalment: its position in the list (-1 for the list as a whole), the catalogue key
// of the entry screen's message ("QtDias_Dif", days that disagree with the due date, is the
// server's own) and the field it concerns.
struct PayableProblem {
    int index = -1;
    QString key;
    QString field;
    friend bool operator==(const PayableProblem&, const PayableProblem&) = default;
};

// Every problem of the instalments against the payable amount and the issue date: a value not
// above 0 ("Valor_m"), a missing due date ("DtVenc_Inf") or one before the issue date
// ("DtVenc_Inv"), days that are not the whole days from the issue date to the due date
// ("QtDias_Dif"; the screen keeps a typed 30.5 as 30 days), a type of payable knownType does not
// know ("TpCtPag_N"), and, when there is at least one instalment, a sum that differs from the
// amount to the cent ("VrVenc<>VrTotNF").
QList<PayableProblem> checkInstalments(const QList<PayableLine>& lines, double amount,
                                       const QDate& issued,
                                       const std::function<bool(const QString&)>& knownType);

// The instalments of a cdsContaPagar packet holding the whole list (Data, not a Delta), leaving
// out rows marked deleted.
QList<PayableLine> payableLines(const data::DataPacket& packet);

} // namespace nfe::appserver::nf::payables
