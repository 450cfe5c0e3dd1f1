/*
 * Two import screens that are shells: each passes only its object name and window title to
 * TScreenShell.
 */
#include "imports/import_screens.h"

TfrmImportaNFe::TfrmImportaNFe(QWidget* parent)
    : TScreenShell(QStringLiteral("frmImportaNFe"),
                   QStringLiteral("Importação Nota Fiscal Eletrônica"), parent) {}

TfrmRelProAFNFe::TfrmRelProAFNFe(QWidget* parent)
    : TScreenShell(QStringLiteral("frmRelProAFNFe"),
                   QStringLiteral("Relacionamento Produtos AF X Produtos NF-e"), parent) {}
