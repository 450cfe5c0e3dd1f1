/*
 * Turns the text of the DANFE time box into "hh:mm" text plus an optional catalogue problem key,
 * and turns that key into the message shown.
 */
#include "imports/info_nfe/danfe_time.h"

#include "messages/catalog.h"

#include <QTime>

namespace info_nfe {
namespace {

// Accepts only ASCII 0 to 9, and empty text passes, so an empty minutes part is padded to "00":
// "9:" becomes "09:00".
bool digits(const QString& s) {
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

DanfeTime NormalizaHora(const QString& typed) {
    QString bare = typed;
    bare.remove(QLatin1Char(':')).remove(QLatin1Char('_'));
    if (bare.trimmed().isEmpty())
        return {};
    const qsizetype colon = typed.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {typed.trimmed(), "VAL_INV"};
    // The mask's blank places may show as "_" or as spaces.
    const auto part = [](QString s) {
        return s.replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    };
    const QString hours = part(typed.left(colon)), minutes = part(typed.mid(colon + 1, 2));
    const QString text = hours.rightJustified(2, QLatin1Char('0')) + QLatin1Char(':') +
                         minutes.rightJustified(2, QLatin1Char('0'));
    // For example, "123:45" keeps hours "123", which is too long, so the result is VAL_INV with
    // text "123:45". "25:00" passes here, and QTime then yields HOR_INV.
    if (hours.size() > 2 || !digits(hours) || !digits(minutes) ||
        typed.mid(colon + 3).trimmed().remove(QLatin1Char('_')).size() > 0)
        return {text, "VAL_INV"};
    if (!QTime::fromString(text, QStringLiteral("HH:mm")).isValid())
        return {text, "HOR_INV"};
    return {text};
}

QString DanfeTimeMessage(const DanfeTime& time) {
    const QString text =
        messages::catalog(QStringLiteral("TfrmInfoNFE"), QStringLiteral("msgPadrao"))
            .Msg(QLatin1String(time.problem));
    if (QLatin1String(time.problem) == QLatin1String("HOR_INV"))
        return QLatin1Char('\'') + time.text + QLatin1Char('\'') + text;
    return text;
}

} // namespace info_nfe
