#include "imports/import_screens.h"

TfrmImportaAF::TfrmImportaAF(QWidget* parent)
    : TScreenShell(QStringLiteral("frmImportaAF"), QStringLiteral("Importação de AF"), parent) {}

TfrmImportaNFe::TfrmImportaNFe(QWidget* parent)
    : TScreenShell(QStringLiteral("frmImportaNFe"),
                   QStringLiteral("Importação Nota Fiscal Eletrônica"), parent) {}

TfrmRelProAFNFe::TfrmRelProAFNFe(QWidget* parent)
    : TScreenShell(QStringLiteral("frmRelProAFNFe"),
                   QStringLiteral("Relacionamento Produtos AF X Produtos NF-e"), parent) {}

TfrmConsisteAF::TfrmConsisteAF(QWidget* parent)
    : TScreenShell(QStringLiteral("frmConsisteAF"), QStringLiteral("Consistência de AF"), parent) {}
