// Loading the screen's data from the server: the branch parameters and the invoice's sections.

#include "entry/lanc_nf_entrada.h"

void TfrmLancNFEntrada::GetParamDFE(const QString&) {}
