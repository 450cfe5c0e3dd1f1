#include "screens/secondary_screens.h"

TfrmReplicDoc::TfrmReplicDoc(QWidget* parent)
    : TScreenShell(QStringLiteral("frmReplicDoc"), QStringLiteral("Replicação de Documento"),
                   parent) {}

TfrmConheTransp::TfrmConheTransp(QWidget* parent)
    : TScreenShell(QStringLiteral("frmConheTransp"), QStringLiteral("Conhecimento de Transporte"),
                   parent) {}
