#include "imports/import_screens.h"

TfrmImportaNFe::TfrmImportaNFe(QWidget* parent)
    : TScreenShell(QStringLiteral("frmImportaNFe"),
                   QStringLiteral("Importação Nota Fiscal Eletrônica"), parent) {}
