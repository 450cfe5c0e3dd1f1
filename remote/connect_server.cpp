/*
 * Keeps an open count per connection in a list of "name=count" strings. indexOfName finds an entry
 * by its "name=" prefix, and ConnectServer adds a "name=0" entry when none exists. It opens the
 * connection on the step from 0 to 1 and closes it on the step back to 0. connectionCount reads a
 * count without changing the list.
 */
#include "remote/connect_server.h"

namespace nfe::remote {

namespace {

qsizetype indexOfName(const QStringList& counts, const QString& name) {
    // The '=' keeps a name from matching a longer name that starts with it: "netEstoque=" does not
    // match "netEstoqueX=1".
    const QString prefix = name + QLatin1Char('=');
    for (qsizetype i = 0; i < counts.size(); ++i)
        if (counts[i].startsWith(prefix))
            return i;
    return -1;
}

} // namespace

QString connectionCount(const QStringList& counts, const QString& name) {
    const qsizetype i = indexOfName(counts, name);
    return i < 0 ? QStringLiteral("0") : counts[i].mid(name.size() + 1);
}

void ConnectServer(QStringList& counts, host::TNetConnection& connection, bool connect) {
    const QString name = connection.Name();
    qsizetype i = indexOfName(counts, name);
    if (i < 0) {
        counts.append(name + QStringLiteral("=0"));
        i = counts.size() - 1;
    }
    const QString count = counts[i].mid(name.size() + 1);
    if (connect) {
        if (count == QLatin1String("0"))
            connection.SetConnected(true);
        counts[i] = name + QLatin1Char('=') + QString::number(count.toInt() + 1);
        return;
    }
    // An extra release clamps at 0, so the entry ends in "=0" again and SetConnected(false) is
    // called once more.
    counts[i] = name + QLatin1Char('=') + QString::number(std::max(0, count.toInt() - 1));
    if (counts[i].endsWith(QLatin1String("=0")))
        connection.SetConnected(false);
}

} // namespace nfe::remote
