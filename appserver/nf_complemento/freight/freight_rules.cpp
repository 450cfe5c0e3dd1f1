/*
 * Checks what the freight screen sends before any query runs. It pulls the marked, distinct keys
 * out of a list packet and checks that an argument is a packet. It also turns date-and-text pairs
 * into an entry period and reduces a status letter to a filter. Every failed check ends the call
 * through refuse, some with the screen's own catalogue texts.
 */
#include "appserver/nf_complemento/freight/freight_rules.h"

#include "appserver/common/refusal.h"
#include "messages/catalog.h"

#include <algorithm>

namespace nfe::appserver::nf::freight {

namespace {

QString screenText(const char* key) {
    return messages::catalog(QStringLiteral("TfrmConheTransp"), QStringLiteral("msgPadrao"))
        .Msg(QString::fromLatin1(key));
}

// An exact name match; refusing when it is absent means markedLaunches never indexes a missing
// column.
qsizetype fieldIndex(const data::DataPacket& p, const char* name, const QString& what) {
    for (qsizetype i = 0; i < p.fields.size(); ++i)
        if (p.fields[i].name == QLatin1String(name))
            return i;
    refuse(QStringLiteral("A lista de %1 não tem o campo %2.").arg(what, QLatin1String(name)));
}

bool hasDigits(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isDigit(); });
}

} // namespace

// The spaces after the colon are part of the text the refusal shows.
QString LaunchKey::text() const {
    return QStringLiteral("Lançamento:   ") + branch + QLatin1Char('/') + launch;
}

data::DataPacket packetArgument(const CallContext& c, int i, const QString& what) {
    if (c.arg(i).type() != rpc::ValueType::Packet)
        refuse(QStringLiteral("A lista de %1 deveria ser um pacote de dados e é %2.")
                   .arg(what, rpc::typeName(c.arg(i).type())));
    return c.arg(i).toPacket();
}

QList<LaunchKey> markedLaunches(const data::DataPacket& list, const QString& what) {
    const qsizetype mark = fieldIndex(list, "IDCHECK", what);
    const qsizetype branch = fieldIndex(list, "CDFILIAL", what);
    const qsizetype launch = fieldIndex(list, "NRLANCTONF", what);
    QList<LaunchKey> keys;
    // A row whose value count differs from the field count is skipped, so the indexes found above
    // stay in range.
    for (const data::PacketRow& row : list.rows) {
        if (row.state == data::RowState::Deleted || row.values.size() != list.fields.size())
            continue;
        // Only a trimmed, uppercase "C" marks a row; "c" or "U" do not.
        if (row.values[mark].toString().trimmed() != QLatin1String("C"))
            continue;
        LaunchKey key{row.values[branch].toString().trimmed(),
                      row.values[launch].toString().trimmed()};
        // The quoted key is cut to 10 and 20 characters so an oversized value cannot swell the
        // message.
        if (key.branch.isEmpty() || key.branch.size() > 4 || key.launch.isEmpty() ||
            key.launch.size() > 10)
            refuse(QStringLiteral("A lista de %1 marca um lançamento inválido: \"%2/%3\".")
                       .arg(what, key.branch.left(10), key.launch.left(20)));
        keys.append(key);
    }
    // Sorting by operator< gives storeLink its lock order. The limit is checked after duplicates
    // collapse, so 600 rows marking one launch pass as one.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.size() > kMaxMarked)
        refuse(QStringLiteral("A lista de %1 marca %2 documentos; o limite é %3.")
                   .arg(what)
                   .arg(keys.size())
                   .arg(kMaxMarked));
    return keys;
}

EntryPeriod entryPeriod(const QString& fromText, const QString& toText, const QDate& from,
                        const QDate& to) {
    EntryPeriod p;
    // A bound needs both digits in its text and a valid date. An unfilled masked box with no
    // digits drops its bound even if a date came with it.
    if (hasDigits(fromText) && from.isValid())
        p.from = from;
    if (hasDigits(toText) && to.isValid())
        p.to = to;
    if (p.to && !p.from)
        refuse(messages::Format(screenText("Dt_Inf"), {QStringLiteral("Inicial")}),
               QStringLiteral("Dt_Inf"));
    if (p.from && !p.to)
        refuse(messages::Format(screenText("Dt_Inf"), {QStringLiteral("Final")}),
               QStringLiteral("Dt_Inf"));
    if (p.from && p.to && *p.to < *p.from)
        refuse(screenText("DtFinal_inv"), QStringLiteral("DtFinal_inv"));
    return p;
}

std::optional<QString> statusFilter(const QString& letter) {
    // Only the first non-blank character counts, uppercased: " e" gives "E" and "approved" gives
    // "A". An invalid entry is shown cut to 10 characters.
    const QString s = letter.trimmed().left(1).toUpper();
    if (s.isEmpty() || s == QLatin1String("T"))
        return std::nullopt;
    if (s != QLatin1String("A") && s != QLatin1String("E") && s != QLatin1String("P"))
        refuse(QStringLiteral("Situação inválida: \"%1\".").arg(letter.left(10)));
    return s;
}

} // namespace nfe::appserver::nf::freight
