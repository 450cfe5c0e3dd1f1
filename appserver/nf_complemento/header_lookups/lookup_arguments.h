#pragma once

// Reading the text arguments of the header look-ups. A client is not trusted to send what the
// screen would: a text longer than the column it is compared with, or a mark outside the few
// values the look-up knows, is refused with a Portuguese text that names the argument.

#include "appserver/common/module_base.h"

#include <QString>
#include <QStringList>

namespace nfe::appserver::nf {

// The trimmed text of argument i; refused when longer than maxLength characters.
QString boundedText(const CallContext& c, int i, int maxLength, const QString& what);

// The trimmed text of argument i, which must be one of the allowed marks ("" included when an
// empty mark is allowed).
QString markText(const CallContext& c, int i, const QStringList& allowed, const QString& what);

// A tax identifier as the registries store it: the digits and letters of a typed CNPJ or CPF,
// without the mask's dots, slashes, hyphens and blanks. Refused when what is left is longer
// than a stored identifier.
QString taxIdentifier(const CallContext& c, int i, const QString& what);

} // namespace nfe::appserver::nf
