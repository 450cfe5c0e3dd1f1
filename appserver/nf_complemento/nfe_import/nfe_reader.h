#pragma once

// Reads the bytes of a supplier's file: an authorised NF-e 4.00 (nfeProc: the signed NFe and
// the tax authority's protNFe) or a cancellation event (procEventoNFe). The reading is strict:
// a malformed document, a wrong root or namespace, a missing required group or a value that does
// not parse is refused, naming the element. No DTD is accepted, so no entity is ever expanded or
// fetched; a file over kMaxFileBytes is refused before it is parsed.

#include "appserver/nf_complemento/nfe_import/nfe_document.h"

#include <QByteArrayView>

namespace nfe::appserver::nfe_import {

inline constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;
inline constexpr char kNfeNamespace[] = "http://www.portalfiscal.inf.br/nfe";

// The document or the cancellation the bytes hold; throws Refusal.
Parsed readNfeXml(QByteArrayView bytes);

} // namespace nfe::appserver::nfe_import
