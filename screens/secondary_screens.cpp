/*
 * Gives the replication screen its object name and caption on the shared shell.
 */
#include "screens/secondary_screens.h"

TfrmReplicDoc::TfrmReplicDoc(QWidget* parent)
    : TScreenShell(QStringLiteral("frmReplicDoc"), QStringLiteral("Replicação de Documento"),
                   parent) {}
