// Feeds arbitrary bytes to the NF-e intake's reading and checks, the door through which suppliers'
// files enter the server. A refusal is fine; a crash, a sanitizer report, or any exception other
// than a refusal is a bug.

#include "appserver/nf_complemento/nfe_import/nfe_reader.h"
#include "appserver/nf_complemento/nfe_import/nfe_rules.h"

#include <cstdint>
#include <variant>

using namespace nfe::appserver::nfe_import;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const Parsed parsed =
            readNfeXml(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
        if (const auto* document = std::get_if<Document>(&parsed))
            checkDocument(*document);
        else
            checkCancellation(std::get<Cancellation>(parsed));
    } catch (const Refusal&) {
    }
    return 0;
}
