#pragma once

// The screens that build an invoice from purchase authorisations and electronic invoices.

#include "imports/consiste_af/consiste_af.h"
#include "imports/importa_af/importa_af.h"
#include "imports/prod_nf_af.h"
#include "screens/screen_shell.h"

class TfrmImportaNFe : public TScreenShell {
    Q_OBJECT
public:
    explicit TfrmImportaNFe(QWidget* parent = nullptr);
};

class TfrmRelProAFNFe : public TScreenShell {
    Q_OBJECT
public:
    explicit TfrmRelProAFNFe(QWidget* parent = nullptr);
};
