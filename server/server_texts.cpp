/*
 * Reads each server text by its key from the entry screen's msgPadrao catalogue.
 */
#include "server/server_texts.h"

#include "package/messages/catalog.h"

namespace nfe::server {

QString serverText(const QString& key) {
    return messages::catalog(QStringLiteral("TfrmLancNFEntrada"), QStringLiteral("msgPadrao")).Msg(key);
}

} // namespace nfe::server
