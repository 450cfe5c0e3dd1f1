#pragma once

// The screens' message catalogues, compiled into the library from catalogs/*.txt: one file per
// catalogue, named "<screen class>.<catalogue>.txt".

#include "messages/tmessages.h"

namespace messages {

// The catalogue name of screenClass, e.g. catalog("TfrmLancNFEntrada", "msgPadrao2"). Loaded
// once, on first use, and kept for the life of the program. An unknown catalogue throws
// std::logic_error, like an unknown key.
const TMessages& catalog(const QString& screenClass, const QString& name);

// The text of key in one of the entry screen's catalogues (msgPadrao unless another is named):
// the one reader the entry screen, its connection frame and the server share.
QString entryText(const QString& key, const QString& catalogue = QStringLiteral("msgPadrao"));

// "<screen class>.<catalogue>" of every compiled-in catalogue, sorted.
QStringList catalogNames();

} // namespace messages
