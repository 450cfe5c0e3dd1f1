/*
 * A click runs Execute. BeforePesq may clear search to stop it. Pesquisar_Plus then searches
 * source_ with Caption and Fields, and AfterPesq runs only when that search returned true.
 */
#include "platform/host/dbctrls/btn_pesquisa.h"

#include "platform/host/guard.h"
#include "platform/host/searches.h"

namespace host {

TBtnPesquisa::TBtnPesquisa(QWidget* parent) : QToolButton(parent) {
    setText(QStringLiteral("..."));
    setFocusPolicy(Qt::NoFocus); // the focus stays in the field being searched for
    connectGuarded(this, &QToolButton::clicked, this, [this] { Execute(); });
}

bool TBtnPesquisa::Execute() {
    bool search = true;
    if (BeforePesq)
        BeforePesq(*this, search);
    // No data source, or a search that returns false, ends the click with false, and AfterPesq
    // does not run.
    if (!search || !source_ || !Pesquisar_Plus(*source_, Caption, Fields))
        return false;
    if (AfterPesq)
        AfterPesq(*this);
    return true;
}

} // namespace host
