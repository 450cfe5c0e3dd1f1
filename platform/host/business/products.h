#pragma once

// The host's product and fiscal routines. They take no connection from the screen: each opens
// one of its own to the product module ("Est.rdmInfoProd") at the host's server for the call.
//
// Validacao_Produto(branch, product, IDBLPRCOMEST)
//   The product (by its code or product-tree code) must exist, be active, be of the tree's last
//   level and not be inactive at the branch; with IDBLPRCOMEST "S" it must also move the stock
//   of some product. Otherwise shows the reason and stops the operation (MensErro).
// Consulta_GrupoFiscal(IDORIGDESTNF, counterpart, branch, direction, operation type, default)
//   The fiscal group of the counterpart at the branch for that operation type, else for every
//   type of the direction (GRUPOFISCPART), else the default group when it is registered, else
//   empty. Shows nothing.
// SQL_Pesquisa_Produto / SQL_Pesquisa_ProdutoCache(branch, IDBLPRCOMEST)
//   The product search's SQL per dialect, with :P_CDNVPRODUTO (the tree's number of levels) and,
//   for the cached search, :P_CDFILIAL. Both offer active last-level products; the cached one
//   also hides those inactive at the branch; with IDBLPRCOMEST "S" only products that move stock.
// CriaNFProdRural(branch, NRLANCTONF)
//   Opens the host's rural-producer referenced invoice screen (LoadBPL, NFProdRural) with the
//   branch and the invoice's entry number, in that order.

#include <QString>

namespace host {

void Validacao_Produto(const QString& branch, const QString& product, const QString& idBlPrComEst);

QString Consulta_GrupoFiscal(const QString& idOrigDestNF, const QString& participante,
                             const QString& branch, const QString& entrSaid,
                             const QString& tipoOper, const QString& grupoPadrao);

// One text per database dialect; they differ only where the dialects do.
struct ProductSearchSql {
    QString sqlite;
    QString postgres;
};
ProductSearchSql SQL_Pesquisa_Produto(const QString& branch, const QString& idBlPrComEst);
ProductSearchSql SQL_Pesquisa_ProdutoCache(const QString& branch, const QString& idBlPrComEst);

bool CriaNFProdRural(const QString& branch, const QString& nrLanctoNF);

} // namespace host
