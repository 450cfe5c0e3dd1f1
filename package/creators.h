#pragma once

// The creators of the package's screens: each knows whether its screen is created once and reused
// or built anew on every call, whether it is modal, and what it hands back.

#include <QDateTime>
#include <QString>
#include <QVariant>

class QWidget;
class TField;

namespace Cli_dfe99000 {
void CriaLancNFEntrada();
}
namespace Cli_dfe99100 {
QChar CriaErros();
}
namespace Cli_dfe99200 {
QVariant CriaImportaAF(const QString& filiOrigem);
}
namespace Cli_dfe99220 {
QVariant CriaImportaNFe();
}
namespace Cli_dfe99230 {
QVariant CriaRelProAFNFe(const QVariant& itNFe, const QVariant& itAF);
}
namespace Cli_dfe99240 {
void CriaInfoNFe();
}
namespace Cli_dfe99250 {
bool CriaInscEsta(bool impAf);
}
namespace Cli_dfe99300 {
bool CriaFiltroNFEntrada();
}
namespace Cli_dfe99400 {
void CriaReplicDocNF(const QString& filial, const QString& filiLanc, const QString& lancamento,
                     const QDateTime& inicial, const QDateTime& final, bool show);
}
namespace Cli_dfe99500 {
void CriaVisErroLancEntr(const QString& tipoErro, const QString& cdProduto);
}
namespace Cli_dfe99600 {
void CriaConsisteAF();
}
namespace Cli_dfe99700 {
void CriaConheTransp(bool alteraDoc);
}
namespace Cli_dfe99800 {
bool CriaAlmoLocal();
}
namespace Cli_dfe99900 {
void CriaProdNFAF();
}
namespace Cli_dfe99010 {
// Opens the CPF/CNPJ dialog next to control; the dialog writes the value into the named field of
// the entry screen's header.
void CpfCnpj(const QString& fieldName, QWidget* control, const QString& caption,
             const QString& cpfCnpj);
} // namespace Cli_dfe99010
namespace Cli_dfe99950 {
void CriaGeraEtiq();
}
