#include "screens/secondary_screens.h"

TfrmErros::TfrmErros(QWidget* parent)
    : TScreenShell(QStringLiteral("frmErros"), QStringLiteral("Erros no Fechamento da Nota Fiscal"),
                   parent) {}

TfrmInscEsta::TfrmInscEsta(QWidget* parent)
    : TScreenShell(QStringLiteral("frmInscEsta"), QStringLiteral("Inscrição Estadual"), parent) {}

TfrmReplicDoc::TfrmReplicDoc(QWidget* parent)
    : TScreenShell(QStringLiteral("frmReplicDoc"), QStringLiteral("Replicação de Documento"),
                   parent) {}

TfrmVisErroLancEntr::TfrmVisErroLancEntr(QWidget* parent)
    : TScreenShell(QStringLiteral("frmVisErroLancEntr"), QStringLiteral("Erros do Lançamento"),
                   parent) {}

TfrmConheTransp::TfrmConheTransp(QWidget* parent)
    : TScreenShell(QStringLiteral("frmConheTransp"), QStringLiteral("Conhecimento de Transporte"),
                   parent) {}

TfrmAlmoLocal::TfrmAlmoLocal(QWidget* parent)
    : TScreenShell(QStringLiteral("frmAlmoLocal"), QStringLiteral("Almoxarifado/Localização"),
                   parent) {}

TfrmCpfCnpj::TfrmCpfCnpj(QWidget* parent)
    : TScreenShell(QStringLiteral("frmCpfCnpj"), QStringLiteral("CPF/CNPJ"), parent) {}

TfrmGeraEtiqueta::TfrmGeraEtiqueta(QWidget* parent)
    : TScreenShell(QStringLiteral("frmGeraEtiqueta"), QStringLiteral("Geração de Etiqueta"),
                   parent) {}
