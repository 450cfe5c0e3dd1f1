#pragma once

// The host's stock routines. Each one reaches the stock module ("Est00000.rdmEstoque") through the
// screen's stock connection, opening it for the call and closing it after when it was closed.
//
// ValidaInventario(netEstoque, branch, date)
//   Stops the operation (MensErro) when a stock count is under way at the branch and began on or
//   before the date; otherwise returns and shows nothing.
// Utiliza_Almoxarifado / Utiliza_LocalEstoque(netEstoque, branch)
//   Whether the branch keeps stock by warehouse (IDUTILALMOX) / by location (IDUTILLCESTQ) in its
//   parameters; false for a branch without parameters. Shows nothing.
// HabilitaOperador(netEstoque, branch, operator, location, warehouse)
//   True when the operator works at the branch, the warehouse and location exist there, and an
//   operator limited to some warehouses of the branch chose one of them. Otherwise shows the
//   reason (without stopping the caller, which puts the user back on the warehouse) and
//   answers false.
// DescEstoqProdCli(net, net, branch, item, ten flags, five texts, two dates)
//   When the operation moves stock (the sixth flag), checks that the item's product moves the
//   stock of an active product at the branch. A refusal shows the reason and cancels the item's
//   edit, leaving the dataset in browse state, which is how the callers see it; answers whether
//   the item passed. The other flags, texts and dates are accepted as the callers pass them.
// CriaLancIrreg(NRLANCESTQ, screen)
//   Asks whether the stock entry may go on though it leaves irregular stock; true on Yes.

#include "platform/data/dataset.h"
#include "platform/rpc/net_connection.h"

#include <QDate>
#include <QDateTime>
#include <QString>

class QWidget;

namespace host {

void ValidaInventario(TNetConnection& netEstoque, const QString& branch, const QDate& date);
inline void ValidaInventario(TNetConnection& netEstoque, const QString& branch,
                             const QDateTime& date) {
    ValidaInventario(netEstoque, branch, date.date());
}

bool Utiliza_Almoxarifado(TNetConnection& netEstoque, const QString& branch);
bool Utiliza_LocalEstoque(TNetConnection& netEstoque, const QString& branch);

bool HabilitaOperador(TNetConnection& netEstoque, const QString& branch, const QString& operador,
                      const QString& localEstoque, const QString& almoxarifado);

bool DescEstoqProdCli(TNetConnection& netEstoque, TNetConnection& netEstoqueAux,
                      const QString& branch, nfe::data::TClientDataSet& item, bool flag1,
                      bool flag2, bool flag3, bool flag4, bool flag5, bool atualizaEstoque,
                      bool itemDevolucao, bool operDevolucao, bool itemAF, bool entrTerceiro,
                      const QString& entrSaid, const QString& tipoOper, const QString& participante,
                      const QString& fornecedorRemessa, const QString& texto5,
                      const QDateTime& data1, const QDateTime& data2);

bool CriaLancIrreg(const QString& nrLancEstq, QWidget* screen);

} // namespace host
