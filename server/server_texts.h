#pragma once

// The catalogue texts the connection frame shows. The main screen installs a provider that reads
// its catalogue (msgPadrao); until then the frame uses the catalogue's own texts for these keys.

#include <QString>

#include <functional>

namespace nfe::server {

using TextProvider = std::function<QString(const QString& key)>;

// Installs the provider (an empty one restores the built-in texts).
void setTextProvider(TextProvider provider);
// The text of "Err_Conex", "DsErro", "Reestab_Conex", "Sim" or "Nao".
QString serverText(const QString& key);

} // namespace nfe::server
