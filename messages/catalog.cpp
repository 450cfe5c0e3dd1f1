#include "messages/catalog.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <stdexcept>

// Q_INIT_RESOURCE declares a global function, so it may not be used inside a namespace.
static void registerCatalogResources() {
    Q_INIT_RESOURCE(nfe_catalogs);
}

namespace messages {

namespace {

const QString kFolder = QStringLiteral(":/nfe/catalogs");
const QString kSuffix = QStringLiteral(".txt");

QMap<QString, TMessages> loadAll() {
    // The resources live in a static library: make sure they are registered before reading.
    registerCatalogResources();
    QMap<QString, TMessages> all;
    const QStringList files = QDir(kFolder).entryList({QLatin1Char('*') + kSuffix}, QDir::Files);
    for (const QString& file : files) {
        QFile f(kFolder + QLatin1Char('/') + file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::logic_error(("cannot read catalogue resource " + file).toStdString());
        const QString name = file.chopped(kSuffix.size());
        all.insert(name, TMessages::fromText(name, QString::fromUtf8(f.readAll())));
    }
    return all;
}

// Built once, thread-safely, by the first caller; the map never changes afterwards, so the
// references handed out stay valid.
const QMap<QString, TMessages>& registry() {
    static const QMap<QString, TMessages> all = loadAll();
    return all;
}

} // namespace

const TMessages& catalog(const QString& screenClass, const QString& name) {
    const QString full = screenClass + QLatin1Char('.') + name;
    const auto& all = registry();
    const auto it = all.constFind(full);
    if (it == all.constEnd())
        throw std::logic_error(("no message catalogue " + full).toStdString());
    return *it;
}

QString entryText(const QString& key, const QString& catalogue) {
    return catalog(QStringLiteral("TfrmLancNFEntrada"), catalogue).Msg(key);
}

QStringList catalogNames() {
    return registry().keys();
}

} // namespace messages
