#pragma once

// What the freight-bill methods decide without the database: which launches a list the screen
// sent has marked, and which entry period and status its filter asks for. The screen is not
// trusted to have checked either.

#include "appserver/common/module_base.h"
#include "platform/data/packet.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace nfe::appserver::nf::freight {

// A launch as both lists and the links name it.
struct LaunchKey {
    QString branch, launch;
    // "Lançamento:   0001/0000000123", as the refusal of an existing link names each side.
    QString text() const;
    friend bool operator==(const LaunchKey&, const LaunchKey&) = default;
    friend bool operator<(const LaunchKey& a, const LaunchKey& b) {
        return a.branch != b.branch ? a.branch < b.branch : a.launch < b.launch;
    }
};

// The most rows of one list a link may mark: a freight bill carries a truck's invoices, not a
// year's.
inline constexpr int kMaxMarked = 500;

// The launches a list packet marks (IDCHECK "C"), each once, in key order; rows the screen
// deleted do not count. Refused when the packet lacks the key or mark fields, a key is longer
// than its column, or more than kMaxMarked rows are marked. what names the list in the text.
QList<LaunchKey> markedLaunches(const data::DataPacket& list, const QString& what);

// The packet argument i of a call; refused when it holds anything else.
data::DataPacket packetArgument(const CallContext& c, int i, const QString& what);

// The entry period of a filter: a bound counts when its text holds digits (the screen sends the
// masked box's text beside the date). An end without a start, a start without an end and an end
// before the start are refused with the screen's own texts.
struct EntryPeriod {
    std::optional<QDate> from, to;
};
EntryPeriod entryPeriod(const QString& fromText, const QString& toText, const QDate& from,
                        const QDate& to);

// The status letter of a filter: "A" approved, "E" issued, "P" pending, "T" or "" any. Any other
// letter is refused. nullopt: no restriction.
std::optional<QString> statusFilter(const QString& letter);

} // namespace nfe::appserver::nf::freight
