// What the item rules ask the server: whether the invoice came from AFs (which AF product an item
// stands for, and whether one of them goes to the pilot warehouse), whether the branch keeps
// fiscal control, the last purchase cost behind the price-irregularity warning, and the labels
// printed for the invoice's items.

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/items/item_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "entry/records/field_text.h"
#include "imports/prod_nf_af.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/data/display_format.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/pictures.h"
#include "platform/host/searches.h"
#include "platform/host/text_utils.h"

#include <QStackedWidget>

using namespace Cli_dfe99000;
using entry_edit::InvoiceView;
using entry_items::number;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::dsBrowse;
using nfe::data::dsEdit;
using nfe::data::dsInsert;

// ---- answers that hold for the invoice

void TfrmLancNFEntrada::followInvoiceForItemChecks() {
    const InvoiceView v(records_);
    const QString key = v.header("CDFILIAL") + u'|' + v.header("NRLANCTONF");
    if (key == itemChecksKey_)
        return;
    itemChecksKey_ = key;
    afPiloto_.reset();
    afItemsLoaded_ = false;
    cdsVerifNFImpAF.Close();
    boConsEtiq = false;
    cdsEtiqRegera.Close();
}

bool TfrmLancNFEntrada::VerifAfPiloto() {
    followInvoiceForItemChecks();
    if (!afPiloto_) {
        const InvoiceView v(records_);
        bool pilot = false;
        frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
            pilot = connections_.netLancNFEntrada
                        .AppServer(nfe::contract::nf::GetVerifAfPiloto,
                                   {v.header("CDFILIAL"), v.header("NRLANCTONF")})
                        .toBool();
        });
        afPiloto_ = pilot;
    }
    return *afPiloto_;
}

bool TfrmLancNFEntrada::ItemAFFlag() {
    if (records_.cdsNotaFiscal.State() == dsInsert)
        return !TrimmedText(records_.cdsItemProduto, "NRAUTOFORN").isEmpty() || boImportaAF;
    return VerifAfPiloto();
}

bool TfrmLancNFEntrada::UtilizaControleFiscal() {
    const QString branch = InvoiceView(records_).header("CDFILIAL");
    if (branch != controleFiscalBranch_ || controleFiscal_.isEmpty()) {
        QString answer;
        frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
            answer = connections_.netLancNFEntrada
                         .AppServer(nfe::contract::nf::Utiliza_ControleFiscal, {branch})
                         .toString()
                         .trimmed();
        });
        controleFiscalBranch_ = branch;
        controleFiscal_ = answer;
    }
    return controleFiscal_ == u"S";
}

QString TfrmLancNFEntrada::MovementBranch() {
    // A server asked for an empty branch answers "no cost, no batches": the item not yet moved
    // anywhere moves at the branch that receives the goods.
    const QString own = TrimmedText(records_.cdsItemProduto, "CDFILIMOVI");
    return own.isEmpty() ? InvoiceView(records_).header("CDFILIRECE") : own;
}

// ---- the AF products the invoice came from

namespace {

// Whether the item already is, or already names, one of the invoice's AF products: its own
// product is an AF's, or its issuer's code is an AF product's code (as a choice made before the
// clerk posted again leaves it).
bool namesAFProduct(const nfe::data::TClientDataSet& item, nfe::data::TClientDataSet& afItems) {
    const QString product = TrimmedText(item, "CDPRODUTO");
    const QString emitted = TrimmedText(item, "CDPRODEMIS").remove(u'.');
    for (afItems.First(); !afItems.Eof(); afItems.Next())
        if (TrimmedText(afItems, "CDPRODUTO") == product ||
            (!emitted.isEmpty() && TrimmedText(afItems, "CDARVPROD").remove(u'.') == emitted))
            return true;
    return false;
}

// Puts the AF items on the chosen product and brand (or, failing the brand, the product).
bool locateChoice(nfe::data::TClientDataSet& afItems, const QString& product,
                  const QString& brand) {
    for (const bool withBrand : {true, false})
        for (afItems.First(); !afItems.Eof(); afItems.Next())
            if (TrimmedText(afItems, "CDARVPROD") == product &&
                (!withBrand || TrimmedText(afItems, "CDMARCA") == brand))
                return true;
    return false;
}

} // namespace

bool TfrmLancNFEntrada::ChooseAFProduct() {
    followInvoiceForItemChecks();
    if (!afItemsLoaded_) {
        const InvoiceView v(records_);
        frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetVerifNFImpAF,
                    {v.header("CDFILIAL"), v.header("NRLANCTONF")}, cdsVerifNFImpAF);
        afItemsLoaded_ = true;
    }
    if (!cdsVerifNFImpAF.Active() || cdsVerifNFImpAF.IsEmpty())
        return false;
    auto& items = records_.cdsItemProduto;
    const bool posting = items.State() == dsInsert;
    if (posting && namesAFProduct(items, cdsVerifNFImpAF))
        return false;
    Cli_dfe99900::CriaProdNFAF();
    const TfrmProdNFAF* dialog = Cli_dfe99900::frmProdNFAF.data();
    if (!dialog || !dialog->boEscolhido ||
        !locateChoice(cdsVerifNFImpAF, Cli_dfe99900::stProd, Cli_dfe99900::stMarca))
        return false;
    if (posting) {
        // The item stays open under the AF product's code: the clerk sees it and posts again.
        items.SetFieldValue(QStringLiteral("CDPRODEMIS"),
                            host::DBPictObj(host::kPictProduto).Formata(Cli_dfe99900::stProd));
        throw host::EAbort();
    }
    return true;
}

// ---- the price warning

bool TfrmLancNFEntrada::ConfirmPrice() {
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    const double tolerance = number(records_.cdsParamDFE, "VRPETOLEENTR");
    const double quantity = number(items, "QTITEMPROD");
    if (tolerance == 0 || quantity <= 0)
        return true;
    const double factor = number(items, "VRFATOCONV") == 0 ? 1.0 : number(items, "VRFATOCONV");
    const double unit =
        (number(items, "VRTOTAITEM") - number(items, "VRDESCITEM")) / quantity / factor;
    QString product = TrimmedText(items, "CDPRODESTO");
    if (product.isEmpty())
        product = TrimmedText(items, "CDPRODUTO");
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetCustoCmpProd,
                {MovementBranch(), product}, cdsCustoCmpProd);
    const double cost = cdsCustoCmpProd.IsEmpty() ? 0.0 : number(cdsCustoCmpProd, "VRLIQCMPPROD");
    // Compared in cents: a cost right on the band's edge is within it, not a binary fraction
    // beyond it.
    const qint64 upper = entry_items::cents(unit + tolerance * unit / 100);
    const qint64 lower = entry_items::cents(unit - tolerance * unit / 100);
    const qint64 last = entry_items::cents(cost);
    if (last == 0 || (last <= upper && last >= lower))
        return true;
    const QString text = msg("Situ") + QStringLiteral("\r\n\r\n") + msg("UltCom") +
                         host::PadL(nfe::data::FormatFloat(QStringLiteral("#,##0.00"), cost), 34) +
                         QStringLiteral("\r\n") + msg("VrProd") +
                         host::PadL(nfe::data::FormatFloat(QStringLiteral("#,##0.00"), unit), 30);
    if (host::MsgAlertEx(text, 3, {msg("Btn1"), msg("Btn2")}, 2, 0, 0) == 10)
        return true;
    if (auto* grid = qobject_cast<QWidget*>(nbkItensNF->currentWidget()))
        grid->setFocus();
    return false;
}

// ---- labels

bool TfrmLancNFEntrada::LabelsAtBranch() {
    const InvoiceView v(records_);
    if (v.param("IDETIQPRODOL") != u"S")
        return false;
    TEntryLookups::Reopen(lookups.qryFiliRece,
                          {{QStringLiteral("P_CDFILIAL"), v.header("CDFILIRECE")}});
    return !lookups.qryFiliRece.IsEmpty() &&
           lookups.qryFiliRece.FieldByName(QStringLiteral("IDFUNCAOFILI")).AsString() == u"O";
}

TfrmLancNFEntrada::ItemLabels TfrmLancNFEntrada::CurrentItemLabels() {
    followInvoiceForItemChecks();
    if (!boConsEtiq) {
        const InvoiceView v(records_);
        frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetVerifEtiq,
                    {v.header("CDFILIAL"), v.header("NRLANCTONF")}, cdsEtiqRegera);
        boConsEtiq = true;
    }
    if (!cdsEtiqRegera.Active())
        return ItemLabels::None;
    const QString item = TrimmedText(records_.cdsItemProduto, "NRSEQITPROD");
    ItemLabels found = ItemLabels::None;
    const auto& sequence = cdsEtiqRegera.FieldByName(QStringLiteral("NRSEQITPROD"));
    const auto& status = cdsEtiqRegera.FieldByName(QStringLiteral("IDSTATUSETIQ"));
    for (int recNo = 1; recNo <= cdsEtiqRegera.RecordCount(); ++recNo) {
        if (cdsEtiqRegera.ValueAt(recNo, sequence).toString().trimmed() != item)
            continue;
        if (cdsEtiqRegera.ValueAt(recNo, status).toString().trimmed() == u"A")
            return ItemLabels::Available;
        found = ItemLabels::Used;
    }
    return found;
}

bool TfrmLancNFEntrada::dbgItemProdutoKeyPress(QChar key) {
    auto& items = records_.cdsItemProduto;
    const nfe::data::TField* column = dbgItemProduto->SelectedField();
    if (!column)
        return true;
    if (!dbgItemProduto->canEdit(dbgItemProduto->currentIndex()))
        return false;
    const QString name = column->FieldName();
    // The origin's quantity, and the values an item brought from its origin invoice, are only
    // moved through: typing there would alter what the origin recorded.
    const bool originValue = (name == u"VRUNITITEM" || name == u"VRTOTAITEM") &&
                             TipoOper(14) == u"S" && TrimmedText(items, "IDITEMORIGEM") == u"S";
    if (name == u"QTITEMORIG" || originValue)
        return false;
    // CST and CFOP are codes of digits only.
    if (name == u"CDSITUTRIBPR" || name == u"CDFISOPEITEM")
        return key.isDigit();
    if (name != u"QTITEMPROD" || !records::HasCurrentRow(items) ||
        (items.State() != dsBrowse && items.State() != dsEdit) || boBloqueia || !LabelsAtBranch())
        return true;
    switch (CurrentItemLabels()) {
    case ItemLabels::None:
        return true;
    case ItemLabels::Used:
        host::MensErro(msg2("Etiq_Usad"));
        return false;
    case ItemLabels::Available:
        break;
    }
    if (host::MessageDlg(msg2("Etiq_Conf"), host::MsgDlgType::Confirmation,
                         host::mbYes | host::mbNo) != host::mrYes)
        return false;
    // The item's labels go from the list; the label screen prints them again for the new
    // quantity.
    const QString item = TrimmedText(items, "NRSEQITPROD");
    for (cdsEtiqRegera.First(); !cdsEtiqRegera.Eof();) {
        if (TrimmedText(cdsEtiqRegera, "NRSEQITPROD") == item)
            cdsEtiqRegera.Delete();
        else
            cdsEtiqRegera.Next();
    }
    return true;
}
