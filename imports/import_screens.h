#pragma once

// The screens that build an invoice from purchase authorisations and electronic invoices.

#include "imports/consiste_af/consiste_af.h"
#include "imports/importa_af/importa_af.h"
#include "imports/importa_nfe/importa_nfe.h"
#include "imports/prod_nf_af.h"
#include "imports/rel_pro_af_nfe/rel_pro_af_nfe.h"
