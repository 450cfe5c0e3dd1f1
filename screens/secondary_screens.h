#pragma once

// The secondary screens of the entry screen and its pickers.

#include "screens/closing_errors/erros.h"
#include "screens/closing_errors/vis_erro_lanc_entr.h"
#include "screens/conhe_transp/conhe_transp.h"
#include "screens/filtro_nf_entrada.h"
#include "screens/gera_etiqueta/gera_etiqueta.h"
#include "screens/pickers/almo_local.h"
#include "screens/pickers/cpf_cnpj.h"
#include "screens/pickers/insc_esta.h"
#include "screens/replic_doc/replic_doc.h"
