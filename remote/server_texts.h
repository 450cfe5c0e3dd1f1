#pragma once

// The catalogue texts the connection frame shows, read from the entry screen's catalogue.

#include <QString>

namespace nfe::remote {

// The text of "Err_Conex", "DsErro", "Reestab_Conex", "Sim" or "Nao" in msgPadrao.
QString serverText(const QString& key);

} // namespace nfe::remote
