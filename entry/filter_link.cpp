// The entry screen's side of the invoice list filter.

#include "entry/lanc_nf_entrada.h"

void TfrmLancNFEntrada::sbtFiltroClick() {}
