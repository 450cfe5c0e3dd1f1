/*
 * Reads one text by key from the "msgPadrao" catalogue of "TfrmLancNFEntrada".
 */
#include "remote/server_texts.h"

#include "messages/catalog.h"

namespace nfe::remote {

QString serverText(const QString& key) {
    return messages::catalog(QStringLiteral("TfrmLancNFEntrada"), QStringLiteral("msgPadrao"))
        .Msg(key);
}

} // namespace nfe::remote
