#pragma once

// The screens that build an invoice from purchase authorisations and electronic invoices.

#include "imports/prod_nf_af.h"
#include "screens/screen_shell.h"

class TfrmImportaAF : public TScreenShell {
    Q_OBJECT
public:
    explicit TfrmImportaAF(QWidget* parent = nullptr);
};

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

class TfrmConsisteAF : public TScreenShell {
    Q_OBJECT
public:
    explicit TfrmConsisteAF(QWidget* parent = nullptr);
};
