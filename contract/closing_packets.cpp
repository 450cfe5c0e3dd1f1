/*
 * Lists the ten packet arguments of the closing, positions 1 to 10, in a static constexpr array
 * fixed at compile time and handed out as a span over it.
 */
#include "contract/closing_packets.h"

namespace nfe::contract::closing {

std::span<const PacketArgument> packetArguments() {
    // cdsItemProduto comes twice: at 2 as changes needing only NRSEQITPROD, and at 10 as whole
    // data that must also carry CDPRODUTO.
    static constexpr PacketArgument arguments[] = {
        {1, "cdsNotaFiscal", false, "CDFILIAL NRLANCTONF", "the header"},
        {2, "cdsItemProduto", false, "NRSEQITPROD", "the items (informative)"},
        {3, "cdsItemNotaFisc", true, "NRSEQUITNOTA", "the related documents"},
        {4, "cdsItemEncargo", false, "CDENCARGO", "the charges"},
        {5, "cdsContaPagar", false, "NRSEQVENPAG", "the instalments"},
        {6, "cdsDadosAdic", false, "NRDADOADIC", "the additional-data messages"},
        {7, "cdsTrabItProImpos", true, "NRSEQIMPOIT CDIMPOSTOIT", "the item taxes"},
        {8, "cdsImpoNFAF", true, "CDIMPOSTOT", "the tax totals"},
        {9, "cdsNFRelacAF", false, "CDFILDEST CDFILLANC NRAUTOFORN CDPRODUTO", "the AF relations"},
        {10, "cdsItemProduto", true, "NRSEQITPROD CDPRODUTO", "the items"},
    };
    return arguments;
}

} // namespace nfe::contract::closing
