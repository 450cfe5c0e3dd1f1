#include "server/server_texts.h"

#include <QHash>

namespace nfe::server {

namespace {

TextProvider& provider() {
    static TextProvider p;
    return p;
}

QString builtIn(const QString& key) {
    static const QHash<QString, QString> texts{
        {QStringLiteral("Err_Conex"), QStringLiteral("Ocorreu um erro na conexão com o servidor:")},
        {QStringLiteral("DsErro"), QStringLiteral("Erro: ")},
        {QStringLiteral("Reestab_Conex"), QStringLiteral("Deseja reestabelecer essa conexão?")},
        {QStringLiteral("Sim"), QStringLiteral("Sim")},
        {QStringLiteral("Nao"), QStringLiteral("Não")},
    };
    return texts.value(key);
}

} // namespace

void setTextProvider(TextProvider p) { provider() = std::move(p); }

QString serverText(const QString& key) {
    return provider() ? provider()(key) : builtIn(key);
}

} // namespace nfe::server
