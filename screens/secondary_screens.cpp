#include "screens/secondary_screens.h"

TfrmReplicDoc::TfrmReplicDoc(QWidget* parent)
    : TScreenShell(QStringLiteral("frmReplicDoc"), QStringLiteral("Replicação de Documento"),
                   parent) {}

TfrmGeraEtiqueta::TfrmGeraEtiqueta(QWidget* parent)
    : TScreenShell(QStringLiteral("frmGeraEtiqueta"), QStringLiteral("Geração de Etiqueta"),
                   parent) {}
