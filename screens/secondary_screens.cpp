#include "screens/secondary_screens.h"

TfrmErros::TfrmErros(QWidget* parent)
    : TScreenShell(QStringLiteral("frmErros"), QStringLiteral("Erros no Fechamento da Nota Fiscal"),
                   parent) {}

TfrmReplicDoc::TfrmReplicDoc(QWidget* parent)
    : TScreenShell(QStringLiteral("frmReplicDoc"), QStringLiteral("Replicação de Documento"),
                   parent) {}

TfrmVisErroLancEntr::TfrmVisErroLancEntr(QWidget* parent)
    : TScreenShell(QStringLiteral("frmVisErroLancEntr"), QStringLiteral("Erros do Lançamento"),
                   parent) {}

TfrmConheTransp::TfrmConheTransp(QWidget* parent)
    : TScreenShell(QStringLiteral("frmConheTransp"), QStringLiteral("Conhecimento de Transporte"),
                   parent) {}

TfrmGeraEtiqueta::TfrmGeraEtiqueta(QWidget* parent)
    : TScreenShell(QStringLiteral("frmGeraEtiqueta"), QStringLiteral("Geração de Etiqueta"),
                   parent) {}
