// The product of an NF-e item: its check (Vd_Produto) and its search.

#include "imports/rel_pro_af_nfe/rel_pro_af_nfe.h"
#include "messages/catalog.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/pictures.h"
#include "platform/host/searches.h"

using nfe::data::TClientDataSet;

namespace {

// Looks up key in this screen's msgPadrao catalogue; a key it lacks throws std::logic_error from
// Msg.
QString msg(const char* key) {
    return messages::catalog(QStringLiteral("TfrmRelProAFNFe"), QStringLiteral("msgPadrao"))
        .Msg(QLatin1String(key));
}

QString text(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

} // namespace

// Checks the item's tree code and rewrites CDARVPROD, CDINFADPROD and NMPRODIMP from the product
// it finds. Without AF items the query's product is used. With AF items but not AF-only, the AF
// product with that tree code is used, else the query's. AF-only, the AF product must exist and no
// other item may hold it. Each failure goes through refuse.
void TfrmRelProAFNFe::Vd_Produto(bool required) {
    TClientDataSet& item = cdsItensNFe;
    const QString tree = text(item, "CDARVPROD");
    // An empty tree code passes silently during editing and is refused only when required.
    if (tree.isEmpty()) {
        if (required)
            refuse("Prod_Inf");
        return;
    }
    qryVdProduto.Close();
    qryVdProduto.ParamByName(QStringLiteral("P_CDARVPROD")).SetValue(tree);
    qryVdProduto.Open();
    if (qryVdProduto.IsEmpty())
        refuse("Prod_NCad");
    // An OL branch also needs the product among the OL products.
    if (FilialOL() && !cdsProdutoOL.Locate(QStringLiteral("CDARVPROD"), tree))
        refuse("VProd_OL");

    const bool wasEditing = item.Editing();
    const auto take = [&](const QString& treeCode, const QString& code, const QString& name) {
        if (!item.Editing())
            item.Edit();
        item.SetFieldValue(QStringLiteral("CDARVPROD"), treeCode);
        item.SetFieldValue(QStringLiteral("CDINFADPROD"), code);
        item.SetFieldValue(QStringLiteral("NMPRODIMP"), name.left(50));
    };
    const QString found =
        qryVdProduto.FieldByName(QStringLiteral("CDPRODUTO")).AsString().trimmed();
    const QString foundName = qryVdProduto.FieldByName(QStringLiteral("NMPRODUTO")).AsString();
    const QString foundTree = qryVdProduto.FieldByName(QStringLiteral("CDARVPROD")).AsString();
    if (!TemItensAF()) {
        take(foundTree, found, foundName);
    } else if (!SoProdutosAF()) {
        if (cdsPesqProdAf.Locate(QStringLiteral("CDARVPROD"), tree))
            take(text(cdsPesqProdAf, "CDARVPROD"), text(cdsPesqProdAf, "CDPRODUTO"),
                 text(cdsPesqProdAf, "NMPRODUTO"));
        else
            take(foundTree, found, foundName);
    } else {
        if (!cdsPesqProdAf.Locate(QStringLiteral("CDARVPROD"), tree))
            refuse("prodNAF");
        // One AF product stands for one NF-e item: the item's own earlier choice aside.
        const QString seq = text(item, "NRSEQITPROD");
        // cdsItensNFeAux keeps one row per item that took an AF product. Dropping this item's own
        // row first lets item 3 pick its own tree code again, while item 4 choosing item 3's code
        // is refused.
        if (cdsItensNFeAux.Locate(QStringLiteral("NRSEQITPROD"), seq))
            cdsItensNFeAux.Delete();
        if (cdsItensNFeAux.Locate(QStringLiteral("CDARVPROD"), tree))
            refuse("Prod_JInfXML");
        take(text(cdsPesqProdAf, "CDARVPROD"), text(cdsPesqProdAf, "CDPRODUTO"),
             text(cdsPesqProdAf, "NMPRODUTO"));
        cdsItensNFeAux.Append();
        cdsItensNFeAux.SetFieldValue(QStringLiteral("NRSEQITPROD"), seq);
        cdsItensNFeAux.SetFieldValue(QStringLiteral("CDARVPROD"), tree);
        cdsItensNFeAux.Post();
    }
    // A check run on confirmation stores what it filled; one run while posting lets the post.
    if (!wasEditing && item.Editing()) {
        // validating_ is set only for this post and is reset whether the post succeeds or throws.
        validating_ = true;
        try {
            item.Post();
        } catch (...) {
            validating_ = false;
            throw;
        }
        validating_ = false;
    }
}

void TfrmRelProAFNFe::dbgPadraoEditButtonClick() {
    // A read-only grid, such as one showing a locked item, opens no search.
    if (dbgPadrao->ReadOnlyGrid())
        return;
    TClientDataSet* source = nullptr;
    QString empty = msg("Prod_Empty");
    // The search lists the AF products when only AF products are allowed, the OL products for an
    // OL branch, and otherwise every product at the product picture's tree levels.
    if (TemItensAF() && SoProdutosAF()) {
        source = &cdsPesqProdAf;
    } else if (FilialOL()) {
        source = &cdsProdutoOL;
        empty = msg("ProdOL_Empty");
    } else {
        qryProduto.Close();
        qryProduto.ParamByName(QStringLiteral("P_CDNVPRODUTO"))
            .SetValue(host::DBPictObj(host::kPictProduto).GetTtNiveis());
        qryProduto.Open();
        source = &qryProduto.DataSet();
    }
    host::TDataSource search(nullptr, source);
    // Cancelling the search leaves the item untouched.
    if (!host::Pesquisar(search, msg("Produto") + u'|' + empty))
        return;
    if (!cdsItensNFe.Editing())
        cdsItensNFe.Edit();
    // Only the chosen row's tree code is written here; CDINFADPROD and NMPRODIMP are not touched.
    cdsItensNFe.SetFieldValue(QStringLiteral("CDARVPROD"), text(*source, "CDARVPROD"));
}
