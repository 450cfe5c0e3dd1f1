/*
 * Lets the clerk match each NF-e item to a product of the company and sees how it relates to the
 * AF items. On the first showing, Abre loads the item and AF packets left in Cli_dfe99230 into the
 * screen's own layouts. It merges the AF rows and asks the server for the proposed matches and the
 * integration parameters. Editing is then locked or allowed per item. Confirming checks every
 * item, rebuilds the entry screen's AF relations and sends the matches to the server. It leaves
 * them in Cli_dfe99230::astLancamento; aborting clears that value.
 */
#include "imports/rel_pro_af_nfe/rel_pro_af_nfe.h"

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/layout_widgets.h"
#include "entry/rel_pro_af_nfe/entry_link.h"
#include "imports/rel_pro_af_nfe/match_rules.h"
#include "messages/catalog.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "platform/host/pictures.h"
#include "remote/connections.h"

#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>

namespace nf = nfe::contract::nf;
namespace layouts = nfe::contract::layouts;
using nfe::data::TClientDataSet;

namespace {

QString msg(const char* key) {
    return messages::catalog(QStringLiteral("TfrmRelProAFNFe"), QStringLiteral("msgPadrao"))
        .Msg(QLatin1String(key));
}

// Any earlier structure and data are dropped. Only string fields keep a size. CreateDataSet leaves
// the dataset open and empty.
void declare(TClientDataSet& ds, const QList<nfe::data::FieldDesc>& layout) {
    ds.Close();
    ds.FieldDefs().clear();
    for (const nfe::data::FieldDesc& f : layout)
        ds.AddField(f.name, f.kind, f.kind == nfe::data::ftString ? f.size : 0);
    ds.CreateDataSet();
}

const QList<nfe::data::FieldDesc>& pesqProdAfLayout() {
    using nfe::data::FieldKind;
    static const QList<nfe::data::FieldDesc> fields{
        {"CDPRODUTO", FieldKind::String, 10}, {"CDARVPROD", FieldKind::String, 20},
        {"NMPRODUTO", FieldKind::String, 50}, {"NRAUTOFORN", FieldKind::String, 10},
        {"CDMARCA", FieldKind::String, 5},    {"DTPROGENTAF", FieldKind::DateTime, 0}};
    return fields;
}

// A packet handed over in a variant: a remote value carrying one, or the packet itself.
std::optional<nfe::data::DataPacket> packetOf(const QVariant& v) {
    if (v.canConvert<nfe::rpc::Value>()) {
        const nfe::rpc::Value value = v.value<nfe::rpc::Value>();
        if (value.type() == nfe::rpc::ValueType::Packet)
            return value.toPacket();
    }
    if (v.canConvert<nfe::data::DataPacket>())
        return v.value<nfe::data::DataPacket>();
    return std::nullopt;
}

// The packet in the screen's own layout: each field taken by name, null where the packet lacks it,
// so the NF-e import's items (without the proposal's fields) load as they are.
nfe::data::DataPacket conform(const nfe::data::DataPacket& p,
                              const QList<nfe::data::FieldDesc>& layout) {
    QList<qsizetype> from;
    for (const nfe::data::FieldDesc& f : layout) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < p.fields.size(); ++i)
            if (p.fields[i].name.compare(f.name, Qt::CaseInsensitive) == 0)
                at = i;
        from.append(at);
    }
    nfe::data::DataPacket out;
    out.fields = layout;
    for (const nfe::data::PacketRow& r : p.rows) {
        // Rows flagged as deleted in the packet are dropped, not loaded.
        if (r.state == nfe::data::RowState::Deleted)
            continue;
        nfe::data::PacketRow row;
        for (qsizetype at : from)
            row.values.append(at >= 0 ? r.values.value(at) : QVariant());
        out.rows.append(row);
    }
    return out;
}

// An empty format leaves the field's display format as it was.
void setTitle(TClientDataSet& ds, const char* field, const char* title, const char* format = "") {
    nfe::data::TField& f = ds.FieldByName(QString::fromLatin1(field));
    f.SetDisplayLabel(QString::fromUtf8(title));
    if (*format)
        f.SetDisplayFormat(QString::fromLatin1(format));
}

} // namespace

TfrmRelProAFNFe::TfrmRelProAFNFe(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmRelProAFNFe"));
    setWindowTitle(QStringLiteral("Relacionamento Produtos AF X Produtos NF-e"));
    netLancNFEntrada_.ServerName = QString::fromLatin1(nfe::contract::kNFComplemento);
    // With ThrowException off, failures on this connection are not raised by the connection
    // itself.
    netLancNFEntrada_.ThrowException = false;
    netLancNFEntrada_.OnBeforeConnect = nfe::remote::takeHostAddress;
    sbtCancelar->setText(QStringLiteral("Abortar"));
    sbtCancelar->setObjectName(QStringLiteral("sbtAbortar"));

    declare(cdsItensNFe, layouts::itensNFe());
    declare(cdsItensNFeAux, layouts::itensNFe());
    declare(cdsAuxAF, layouts::itemAutF());
    declare(cdsItensAF, layouts::itemAutF());
    declare(cdsPesqProdAf, pesqProdAfLayout());
    declare(cdsParamIntegra, layouts::paramIntegra());
    declare(cdsProdutoOL, layouts::produtoOL());
    // These index fields fix the order in which each grid shows its rows.
    cdsItensNFe.SetIndexFieldNames(QStringLiteral("CDPRODUTO"));
    cdsItensNFeAux.SetIndexFieldNames(QStringLiteral("CDARVPROD"));
    cdsItensAF.SetIndexFieldNames(QStringLiteral("CDARVPROD"));
    cdsPesqProdAf.SetIndexFieldNames(QStringLiteral("CDARVPROD"));
    // Every post of an item goes through cdsItensNFeBeforePost. Each move between items re-applies
    // that item's edit lock.
    cdsItensNFe.BeforePost = [this](TClientDataSet&) { cdsItensNFeBeforePost(); };
    cdsItensNFe.AfterScroll = [this](TClientDataSet&) { AtualizaEdicao(); };

    qryProduto.SetDatabase(nfe::package::lookupDb());
    qryVdProduto.SetDatabase(nfe::package::lookupDb());
    qryProduto.SetSQL(QStringLiteral(
        "SELECT CDPRODUTO, NMPRODUTO, CDARVPROD, CDNVPRODUTO FROM PRODUTO WHERE CDNVPRODUTO = "
        ":P_CDNVPRODUTO AND COALESCE(IDPRODATIVPR,'S') = 'S' ORDER BY CDARVPROD"));
    qryVdProduto.SetSQL(QStringLiteral(
        "SELECT CDPRODUTO, NMPRODUTO, CDARVPROD, CDNVPRODUTO FROM PRODUTO WHERE CDARVPROD = "
        ":P_CDARVPROD"));
    buildGrids();
}

void TfrmRelProAFNFe::buildGrids() {
    const struct {
        TClientDataSet* ds;
        const char *field, *title, *format;
    } titles[] = {
        {&cdsItensNFe, "CDPRODUTO", "Código", ""},
        {&cdsItensNFe, "NMPRODUTO", "Nome", ""},
        {&cdsItensNFe, "SGUNIDADE", "UN", ""},
        {&cdsItensNFe, "QTITEMPROD", "Quantidade", "#####0.000"},
        {&cdsItensNFe, "VRUNITITEM", "Vr. Unitário", "###0.00"},
        {&cdsItensNFe, "VRTOTAITEM", "Vr. Total", "###0.00"},
        {&cdsItensNFe, "CDARVPROD", "Produto Importar", ""},
        {&cdsItensNFe, "NMPRODIMP", "Nome Produto Importar", ""},
        {&cdsItensNFe, "VRFATOCONV", "Fator Conv.", "###0.###"},
        {&cdsItensNFe, "VRULTCOMPRA", "Últ. Compra", "###0.00"},
        {&cdsItensAF, "NRAUTOFORN", "Número AF", ""},
        {&cdsItensAF, "CDARVPROD", "Produto", ""},
        {&cdsItensAF, "NMPRODUTO", "Nome", ""},
        {&cdsItensAF, "NMMARCA", "Marca", ""},
        {&cdsItensAF, "SGUNIDADE", "UN", ""},
        {&cdsItensAF, "QTPROGENTAF", "Quantidade", "#####0.000"},
        {&cdsItensAF, "VRPREUNIAF", "Vr. Unitário", "###0.00"},
        {&cdsItensAF, "VRITEMTOTA", "Vr. Total", "###0.00"},
    };
    for (const auto& t : titles)
        setTitle(*t.ds, t.field, t.title, t.format);

    auto* split = new QSplitter(Qt::Vertical, panCorpo);
    dbgPadrao =
        entry_layout::GridOf(split, "dbgPadrao", &dtsItensNFe,
                             {"CDPRODUTO", "NMPRODUTO", "SGUNIDADE", "QTITEMPROD", "VRUNITITEM",
                              "VRTOTAITEM", "CDARVPROD", "NMPRODIMP", "VRFATOCONV", "VRULTCOMPRA"});
    for (int i = 0; i < dbgPadrao->Columns().size(); ++i) {
        host::TColumn& c = dbgPadrao->Column(i);
        const bool product = c.FieldName == u"CDARVPROD";
        // Only the product to import and the conversion factor can be edited. The product column
        // gets an ellipsis button that opens dbgPadraoEditButtonClick.
        c.ReadOnly = !product && c.FieldName != u"VRFATOCONV";
        c.ButtonStyle = product ? host::cbsEllipsis : host::cbsNone;
    }
    dbgPadrao->ColumnsChanged();
    dbgPadrao->OnEditButtonClick = [this](host::TDBGrid&) {
        host::guard([this] { dbgPadraoEditButtonClick(); });
    };
    // A unit price far from the product's last purchase stands out.
    dbgPadrao->OnCellStyle = [](host::TDBGrid&, const host::TGridCell& cell,
                                QStyleOptionViewItem& option) {
        // The row's IDVARPRECO of "S" colours and bolds only the unit price and last purchase
        // cells.
        if (cell.Value(QStringLiteral("IDVARPRECO")).toString() == u"S" && cell.column &&
            (cell.column->FieldName == u"VRUNITITEM" || cell.column->FieldName == u"VRULTCOMPRA")) {
            option.backgroundBrush = QColor(255, 214, 153);
            option.font.setBold(true);
        }
    };
    dbgAF = entry_layout::GridOf(split, "dbgAF", &dtsItensAF,
                                 {"NRAUTOFORN", "CDARVPROD", "NMPRODUTO", "NMMARCA", "SGUNIDADE",
                                  "QTPROGENTAF", "VRPREUNIAF", "VRITEMTOTA"});
    dbgAF->SetReadOnlyGrid(true);
    split->addWidget(dbgPadrao);
    split->addWidget(dbgAF);
    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(split);
    // Fitting runs first, then every NM column is forced to 190 pixels, so names do not take their
    // full 50 characters.
    entry_layout::FitColumns(dbgPadrao);
    entry_layout::FitColumns(dbgAF);
    // Names of 50 characters would push the product column out of sight.
    for (host::TDBGrid* grid : {dbgPadrao, dbgAF}) {
        for (int i = 0; i < grid->Columns().size(); ++i)
            if (grid->Column(i).FieldName.startsWith(u"NM"))
                grid->Column(i).Width = 190;
        grid->ColumnsChanged();
    }
}

void TfrmRelProAFNFe::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    if (!Cli_dfe99230::boPrimVez)
        return;
    // The flag is cleared before loading, so a later showing does not load again even if this load
    // fails.
    Cli_dfe99230::boPrimVez = false;
    host::guard([this] { Abre(Cli_dfe99230::oleItNFe, Cli_dfe99230::oleItAF); });
    dbgPadrao->setFocus();
}

void TfrmRelProAFNFe::Abre(const QVariant& itensNFe, const QVariant& itensAF) {
    const QString branch = entry_match::invoiceBranch();
    cdsItensNFe.EmptyDataSet();
    cdsItensNFeAux.EmptyDataSet();
    cdsAuxAF.EmptyDataSet();
    cdsItensAF.EmptyDataSet();
    cdsPesqProdAf.EmptyDataSet();
    // A value that holds no packet leaves the dataset empty, as it was emptied just above.
    if (const auto p = packetOf(itensNFe))
        cdsItensNFe.SetData(conform(*p, layouts::itensNFe()));
    if (const auto p = packetOf(itensAF))
        cdsAuxAF.SetData(conform(*p, layouts::itemAutF()));
    rel_pro_af_nfe::MergeAF(cdsAuxAF, cdsItensAF, cdsPesqProdAf);

    nfe::db::TADOIBQuery function(nfe::package::lookupDb());
    function.SetSQL(QStringLiteral("SELECT IDFUNCAOFILI FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL"));
    function.ParamByName(QStringLiteral("P_CDFILIAL")).SetValue(branch);
    function.Open();
    // When the branch is not found, the function is empty and FilialOL is false.
    filialFuncao_ = function.IsEmpty()
                        ? QString()
                        : function.FieldByName(QStringLiteral("IDFUNCAOFILI")).AsString().trimmed();

    const nfe::rpc::Value afs = TemItensAF() ? nfe::rpc::Value(cdsAuxAF.Data()) : nfe::rpc::Value();
    // The server gets the NF-e items, the AF rows or an empty value, the branch and its function.
    // Its proposal replaces cdsItensNFe.
    frame_.load(netLancNFEntrada_, QString(), nf::GetRelacItenNfe,
                {nfe::rpc::Value(cdsItensNFe.Data()), afs, branch, filialFuncao_}, cdsItensNFe);
    frame_.load(netLancNFEntrada_, QString(), nf::GetParamIntegra, {}, cdsParamIntegra);
    // When the parameter allows only AF products, the proposal is also kept in cdsItensNFeAux.
    if (SoProdutosAF())
        cdsItensNFeAux.SetData(cdsItensNFe.Data());
    const QString locked = entry_match::dfeParam("IDBLOQALTPROXML") == u"S" ? QStringLiteral("S")
                                                                            : QStringLiteral("N");
    // Change logging is off here, so stamping the lock on every row is not recorded as a change of
    // the items.
    cdsItensNFe.SetLogChanges(false);
    for (cdsItensNFe.First(); !cdsItensNFe.Eof(); cdsItensNFe.Next()) {
        cdsItensNFe.Edit();
        cdsItensNFe.SetFieldValue(QStringLiteral("IDNOTALTERA"), locked);
        validating_ = true; // the server's proposal is not the clerk's typing
        cdsItensNFe.Post();
        validating_ = false;
    }
    cdsItensNFe.SetLogChanges(true);
    // The cursor goes back to the first item before the grid is made editable or read-only for it.
    cdsItensNFe.First();
    frame_.load(netLancNFEntrada_, QString(), nf::GetProdutoOL, {}, cdsProdutoOL);
    dbgAF->setEnabled(TemItensAF());
    AtualizaEdicao();
}

// Missing or empty parameters count as "N".
bool TfrmRelProAFNFe::SoProdutosAF() const {
    return cdsParamIntegra.Active() && !cdsParamIntegra.IsEmpty() &&
           cdsParamIntegra.FieldByName(QStringLiteral("IDPERIMPSPRAF")).AsString() == u"S";
}

bool TfrmRelProAFNFe::FilialOL() const {
    return filialFuncao_ == u"O";
}

// An empty item list stays editable. Otherwise the current item's IDNOTALTERA of "S" makes the
// whole grid read-only.
void TfrmRelProAFNFe::AtualizaEdicao() {
    const bool locked = !cdsItensNFe.IsEmpty() &&
                        cdsItensNFe.FieldByName(QStringLiteral("IDNOTALTERA")).AsString() == u"S";
    dbgPadrao->SetReadOnlyGrid(locked);
}

// Posts made while Abre stamps the lock skip the check, so only the clerk's own edits are checked.
void TfrmRelProAFNFe::cdsItensNFeBeforePost() {
    if (!validating_)
        Vd_Produto(false);
}

void TfrmRelProAFNFe::sbtConfirmarClick() {
    // A pending edit is posted first, so it goes through the BeforePost check before the full
    // pass.
    if (cdsItensNFe.Editing())
        cdsItensNFe.Post();
    if (entry_match::dfeParam("IDBLOQALTPROXML") != u"S") {
        for (cdsItensNFe.First(); !cdsItensNFe.Eof(); cdsItensNFe.Next()) {
            try {
                // When editing is not blocked, every item is checked. The first failure leaves the
                // cursor on that item, selects its product column and rethrows.
                Vd_Produto(true);
            } catch (...) {
                dbgPadrao->SetSelectedIndex(
                    host::IndiceCol(*dbgPadrao, QStringLiteral("CDARVPROD")));
                dbgPadrao->setFocus();
                throw;
            }
        }
    }
    // Relations are only rebuilt when there are AF items and the entry screen supplies its
    // relations dataset. The unmerged cdsAuxAF rows serve as the deliveries.
    if (TemItensAF())
        if (TClientDataSet* relations = entry_match::relacoesAF())
            rel_pro_af_nfe::RelacionaAF(cdsItensNFe, cdsAuxAF, *relations,
                                        entry_match::invoiceBranch());
    // The matches the clerk confirmed are remembered for the supplier's next NF-e.
    const nfe::data::DataPacket related = cdsItensNFe.Data();
    // The packet is taken once and captured by reference. Each retry therefore sends the same
    // data, and astLancamento gets that same data.
    frame_.callWithRetry(
        netLancNFEntrada_, QString(),
        [&] {
            netLancNFEntrada_.AppServer(nf::SetRelacProdForne,
                                        {nfe::rpc::Value(related), entry_match::invoiceBranch()});
        },
        this);
    Cli_dfe99230::astLancamento = QVariant::fromValue(nfe::rpc::Value(related));
}

void TfrmRelProAFNFe::sbtCancelarClick() {
    // Answering No raises EAbort, so the flags below are left untouched.
    if (host::MessageDlg(msg("aborta"), host::MsgDlgType::Confirmation, host::mbYes | host::mbNo) !=
        host::mrYes)
        throw host::EAbort();
    Cli_dfe99230::boControleFecha = false;
    Cli_dfe99230::astLancamento.clear();
}

// The product column is selected before the message is shown. EAbort then stops whatever step
// called it.
void TfrmRelProAFNFe::refuse(const char* key) {
    dbgPadrao->SetSelectedIndex(host::IndiceCol(*dbgPadrao, QStringLiteral("CDARVPROD")));
    host::MensErro(msg(key));
    throw host::EAbort();
}
