// Tax rows typed by hand (operation type "03" and import invoices), the checks of a tax total,
// and the CST and CFOP every live item must carry before the invoice is closed.

#include "entry/edit_modes_support.h"
#include "entry/items/item_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/searches.h"

#include <QScopeGuard>
#include <QTabWidget>

using namespace Cli_dfe99000;
using entry_edit::InvoiceView;
using entry_items::number;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::dsEdit;
using nfe::data::dsInsert;
using nfe::data::TClientDataSet;

// Wires the tax grid's two events to this form's handlers. The column-exit check runs only while
// the grid itself has focus, so a column change made from code, or while focus is elsewhere,
// checks nothing.
void TfrmLancNFEntrada::installTaxGrids() {
    dbgItemProImpos->OnColExit = [this](host::TDBGrid& g) {
        if (g.hasFocus())
            dbgItemProImposColExit();
    };
    dbgItemProImpos->OnEditButtonClick = [this](host::TDBGrid&) {
        dbgItemProImposEditButtonClick();
    };
}

// ---- checks of a tax row

void TfrmLancNFEntrada::Vd_Imposto() {
    // Checks the tax code of the working row against the tax catalogue. When it is found, the code
    // and the acronym are overwritten with the catalogue's values, so SGIMPOSTO, which the grid
    // shows, always matches the code the row carries.
    auto& work = records_.cdsTrabItProImpos;
    const QString code = TrimmedText(work, "CDIMPOSTOIT");
    if (code.isEmpty())
        RefuseItem("SGIMPOSTO", msg2("Imp_Inf"), "dbgItemProImpos");
    // The catalogue is reopened with the typed code and an empty P_TCDIMPOSTO. The edit-button
    // search below passes "T" for that parameter and no code.
    TEntryLookups::Reopen(qryImpostoCo, {{QStringLiteral("P_CDIMPOSTO"), code},
                                         {QStringLiteral("P_TCDIMPOSTO"), QString()}});
    // An unregistered tax has no key of its own: the catalogue's text for it is "Imp_Cad".
    if (qryImpostoCo.IsEmpty())
        RefuseItem("SGIMPOSTO", msg2("Imp_Cad"), "dbgItemProImpos");
    // The trimmed code from the row is replaced by the catalogue's own CDIMPOSTO, so what is
    // posted is the registered form of the code.
    work.SetFieldValue(QStringLiteral("CDIMPOSTOIT"),
                       qryImpostoCo.FieldByName(QStringLiteral("CDIMPOSTO")).AsString());
    work.SetFieldValue(QStringLiteral("SGIMPOSTO"),
                       qryImpostoCo.FieldByName(QStringLiteral("SGIMPOSTO")).AsString());
}

void TfrmLancNFEntrada::Vd_CodigoFiscal(bool required) {
    // Called with false from the column exit, so it checks nothing there. Only a true argument
    // turns on the checks below.
    if (!required)
        return;
    const QString code = TrimmedText(records_.cdsTrabItProImpos, "CDFISCIMPOIT");
    if (code.isEmpty())
        RefuseItem("CDFISCIMPOIT", msg2("CF_Inf"), "dbgItemProImpos");
    // Only the exact trimmed strings "1", "2" and "3" pass. For example, "01" or "4" is refused as
    // not registered. The edit-button path writes "3" directly.
    if (code != u"1" && code != u"2" && code != u"3")
        RefuseItem("CDFISCIMPOIT", msg2("CF_NCad"), "dbgItemProImpos");
}

void TfrmLancNFEntrada::Vd_EnqLegalIPI(bool required, const QString& field) {
    // An empty code is refused only when required is true. A non-empty code must be found in
    // cdsEnqLegalIPI, and while that list is inactive every non-empty code counts as unknown.
    const QString code = TrimmedText(records_.cdsTrabItProImpos, "CDENQLEGALIPI");
    // Kept in a local variable so that constData() stays valid for both refusal calls. The refusal
    // points at the column named by field rather than at a fixed one.
    const QByteArray column = field.toLatin1();
    if (code.isEmpty()) {
        if (required)
            RefuseItem(column.constData(), msg2("ENQLEGALIPI_INF"), "dbgItemProImpos");
        return;
    }
    const bool known = cdsEnqLegalIPI.Active() && cdsEnqLegalIPI
                                                      .Lookup(QStringLiteral("CDENQLEGALIPI"), code,
                                                              QStringLiteral("CDENQLEGALIPI"))
                                                      .isValid();
    if (!known)
        RefuseItem(column.constData(), msg2("ENQLEGALIPI_N_CAD"), "dbgItemProImpos");
}

namespace {

// The value checks shared by the post and the column exit: no negative base, reduction or rate
// in the column being left, and base modes the NF-e knows.
struct RowChecks {
    TfrmLancNFEntrada& s;
    // The working tax row that the checks read and write.
    TClientDataSet& work;

    // Replaces each null among the five money fields with 0.0 and leaves fields that already hold
    // a value untouched. As a result the row is posted with zeros instead of nulls.
    void zeroNulls() {
        for (const char* f :
             {"VRALIQIMPOIT", "VRIMPOSIT", "VRIMPOSVISUIT", "VRBCALCIMPOIT", "VRREDBCIMPOIT"})
            if (work.FieldByName(QString::fromLatin1(f)).IsNull())
                work.SetFieldValue(QString::fromLatin1(f), 0.0);
    }
    // Accepts an empty mode, or any mode whose first character lies between '0' and last. Only the
    // first character is tested: with last '3', "2" and "27" pass while "4" and "A" fail.
    static bool modeIn(const QString& mode, QChar last) {
        return mode.isEmpty() || (mode[0] >= u'0' && mode[0] <= last);
    }
};

} // namespace

void TfrmLancNFEntrada::TrabItProImposBeforePost() {
    // Runs before the working tax row is posted. It first derives IDVALORINFO and VRIMPOSIT and
    // zeroes nulls. Only for operation type "03", or for an imported invoice whose header is in
    // insert or edit, does it go on to refuse bad values.
    auto& work = records_.cdsTrabItProImpos;
    const InvoiceView v(records_);
    const QString type = v.operType();
    // True only when TipoOper(18) returns exactly "S".
    const bool imported = TipoOper(18) == u"S";
    // IDVALORINFO starts as "S" only when the rate is 0 and the shown value is not. For example,
    // rate 0 with shown value 12.50 gives "S", while rate 18 gives "N". The branches below may
    // still raise it to "S".
    const auto set = [&work](const char* f, const QVariant& value) {
        work.SetFieldValue(QString::fromLatin1(f), value);
    };
    set("IDVALORINFO", number(work, "VRALIQIMPOIT") == 0 && number(work, "VRIMPOSVISUIT") != 0
                           ? QStringLiteral("S")
                           : QStringLiteral("N"));
    // Where taxes are typed, the value shown is the tax: a value typed at rate 0 is kept too.
    if (type == u"03" || imported) {
        set("VRIMPOSIT", work.FieldByName(QStringLiteral("VRIMPOSVISUIT")).Value());
        set("IDVALORINFO", QStringLiteral("S"));
    }
    // A tax also listed in cdsImpImpoXML, on an invoice whose totals come from the file, forces
    // IDVALORINFO to "S". So does an NF-e import whose parameter IDGERNFIGUALXML is "S".
    const QString tax = TrimmedText(work, "CDIMPOSTOIT");
    const bool xmlTax =
        cdsImpImpoXML.Active() &&
        cdsImpImpoXML.Lookup(QStringLiteral("CDIMPOSTO"), tax, QStringLiteral("CDIMPOSTO"))
            .isValid();
    if ((boNFImpNFe && v.param("IDGERNFIGUALXML") == u"S") ||
        (entry_items::totalsFromFile(records_, false) && xmlTax))
        set("IDVALORINFO", QStringLiteral("S"));
    // Zeroing happens before the early return below. This way rows that skip the value checks are
    // also posted without nulls.
    RowChecks checks{*this, work};
    checks.zeroNulls();

    const bool headerTyping =
        records_.cdsNotaFiscal.State() == dsInsert || records_.cdsNotaFiscal.State() == dsEdit;
    // Rows outside type "03", and outside an imported invoice being typed, are posted with no
    // value checks at all.
    if (!(type == u"03" || (imported && headerTyping)))
        return;
    // The tax-code and sign checks run only when the post comes from the tax grid. The mode and
    // IPI checks further down run whatever control is active.
    if (ActiveControlName() == u"dbgItemProImpos") {
        if (type == u"03") {
            Vd_Imposto();
            if (number(work, "VRIMPOSVISUIT") < 0)
                RefuseItem("VRIMPOSVISUIT", msg2("VrImpos_Inv"), "dbgItemProImpos");
        }
        // Only the column the cursor is on is tested for a negative value. When no field is
        // selected the name is empty, so no column matches.
        const nfe::data::TField* selected = dbgItemProImpos->SelectedField();
        const QString column = selected ? selected->FieldName() : QString();
        for (const char* f : {"VRBCALCIMPOIT", "VRREDBCIMPOIT", "VRALIQIMPOIT"})
            if (column == QLatin1String(f) && number(work, f) < 0)
                RefuseItem(f, msg2("Valor_Inv"), "dbgItemProImpos");
    }
    // The ICMS base mode must start with '0' to '3' and the ST base mode with '0' to '6'. The IPI
    // code is checked with required false, so an empty code passes.
    if (work.State() == dsEdit || work.State() == dsInsert) {
        if (!RowChecks::modeIn(TrimmedText(work, "IDMODBCITEMNFE"), u'3'))
            RefuseItem("IDMODBCITEMNFE", msg2("ModBcIcms_Inv"), "dbgItemProImpos");
        if (!RowChecks::modeIn(TrimmedText(work, "IDMODBCSTITENFE"), u'6'))
            RefuseItem("IDMODBCSTITENFE", msg2("ModBcIcmsST_Inv"), "dbgItemProImpos");
        Vd_EnqLegalIPI(false, QStringLiteral("CDENQLEGALIPI"));
    }
}

void TfrmLancNFEntrada::dbgItemProImposColExit() {
    // Checks the working tax row as the clerk leaves a column. It does nothing unless taxes are
    // typed by hand, the header is in insert or edit, and an item row is current.
    auto& work = records_.cdsTrabItProImpos;
    const bool headerTyping =
        records_.cdsNotaFiscal.State() == dsInsert || records_.cdsNotaFiscal.State() == dsEdit;
    if (!ManualTaxes() || !headerTyping || !records::HasCurrentRow(records_.cdsItemProduto))
        return;
    const nfe::data::TField* selected = dbgItemProImpos->SelectedField();
    const QString column = selected ? selected->FieldName() : QString();
    // Leaving SGIMPOSTO checks the tax before the edit test. The code is therefore checked even
    // when the row is not in edit.
    if (column == u"SGIMPOSTO")
        Vd_Imposto();
    // The value checks below apply only to a current row that is being edited.
    if (!records::HasCurrentRow(work) || !work.Editing())
        return;
    RowChecks{*this, work}.zeroNulls();
    for (const char* f : {"VRBCALCIMPOIT", "VRREDBCIMPOIT", "VRALIQIMPOIT"})
        if (column == QLatin1String(f) && number(work, f) < 0)
            RefuseItem(f, msg2("Valor_Inv"), "dbgItemProImpos");
    // Every column exit of an edited row checks the tax code again, whatever the column. The
    // fiscal-code call with false checks nothing.
    Vd_Imposto();
    Vd_CodigoFiscal(false);
    // Each base mode is checked only when its own column is the one being left.
    if (column == u"IDMODBCITEMNFE" &&
        !RowChecks::modeIn(TrimmedText(work, "IDMODBCITEMNFE"), u'3'))
        RefuseItem("IDMODBCITEMNFE", msg2("ModBcIcms_Inv"), "dbgItemProImpos");
    if (column == u"IDMODBCSTITENFE" &&
        !RowChecks::modeIn(TrimmedText(work, "IDMODBCSTITENFE"), u'6'))
        RefuseItem("IDMODBCSTITENFE", msg2("ModBcIcmsST_Inv"), "dbgItemProImpos");
    if (column == u"CDENQLEGALIPI")
        Vd_EnqLegalIPI(false, QStringLiteral("CDENQLEGALIPI"));
}

void TfrmLancNFEntrada::dbgItemProImposEditButtonClick() {
    // Serves two columns. On CDENQLEGALIPI the clerk picks a code from the list. On SGIMPOSTO the
    // clerk picks a tax from the catalogue, which is then written to the working row, to the
    // invoice total and to the stored item tax rows.
    if (!ManualTaxes() || !records::HasCurrentRow(records_.cdsItemProduto))
        return;
    auto& work = records_.cdsTrabItProImpos;
    auto& items = records_.cdsItemProduto;
    const InvoiceView v(records_);
    const nfe::data::TField* selected = dbgItemProImpos->SelectedField();
    const QString column = selected ? selected->FieldName() : QString();
    if (column == u"CDENQLEGALIPI") {
        if (!cdsEnqLegalIPI.Active() || cdsEnqLegalIPI.IsEmpty())
            host::MensErro(msg2("EnqLegalIPI_Vazio"));
        host::TDataSource source(nullptr, &cdsEnqLegalIPI);
        // A cancelled search returns without touching the row. A confirmed one puts the row into
        // edit if needed and writes the chosen code.
        if (!host::Pesquisar(source, msg2("EnqLegalIPI") + u'|' + msg2("EnqLegalIPI_Vazio")))
            return;
        if (!work.Editing())
            work.Edit();
        work.SetFieldValue(QStringLiteral("CDENQLEGALIPI"),
                           cdsEnqLegalIPI.FieldByName(QStringLiteral("CDENQLEGALIPI")).AsString());
        return;
    }
    if (column != u"SGIMPOSTO")
        return;
    // The whole catalogue is listed, with no code, for the clerk to choose from.
    TEntryLookups::Reopen(qryImpostoCo, {{QStringLiteral("P_TCDIMPOSTO"), QStringLiteral("T")}});
    auto& taxes = qryImpostoCo.DataSet();
    host::TDataSource source(nullptr, &taxes);
    if (!host::Pesquisar(source, msg("Imposto")))
        return;
    const QString code = taxes.FieldByName(QStringLiteral("CDIMPOSTO")).AsString();
    const QString acronym = taxes.FieldByName(QStringLiteral("SGIMPOSTO")).AsString();
    const QString treatment = taxes.FieldByName(QStringLiteral("IDTRATIMPO")).AsString();
    // A row in browse gets a new row appended. A row already in insert or edit is overwritten with
    // the chosen tax instead.
    if (work.State() == nfe::data::dsBrowse)
        work.Append();
    // The row is tied to the current item by its product and sequence, and is marked with
    // IDVALORINFO "S" and CDFISCIMPOIT "3", the value the fiscal-code check accepts.
    work.SetFieldValue(QStringLiteral("CDPRODUTO"), TrimmedText(items, "CDPRODUTO"));
    work.SetFieldValue(QStringLiteral("NRSEQIMPOIT"), TrimmedText(items, "NRSEQITPROD"));
    work.SetFieldValue(QStringLiteral("CDIMPOSTOIT"), code);
    work.SetFieldValue(QStringLiteral("SGIMPOSTO"), acronym);
    work.SetFieldValue(QStringLiteral("IDVALORINFO"), QStringLiteral("S"));
    work.SetFieldValue(QStringLiteral("CDFISCIMPOIT"), QStringLiteral("3"));
    work.Post();

    auto& totals = records_.cdsTrabImposNFTot;
    if (!totals.Active())
        totals.CreateDataSet();
    // A total is created at 0.0 with level "P" only when none exists for this code. A later item
    // with the same tax therefore leaves the existing total, and any value typed in it, untouched.
    if (!totals.Locate(QStringLiteral("CDIMPOSTOT"), code)) {
        totals.Append();
        totals.SetFieldValue(QStringLiteral("CDIMPOSTOT"), code);
        totals.SetFieldValue(QStringLiteral("SGIMPOSTO"), acronym);
        totals.SetFieldValue(QStringLiteral("VRIMPOSTOT"), 0.0);
        totals.SetFieldValue(QStringLiteral("IDTRATIMPO"), treatment);
        totals.SetFieldValue(QStringLiteral("IDPRODNOTA"), QStringLiteral("P"));
        totals.Post();
    }
    auto& stored = records_.cdsItemProImpos;
    if (!stored.Active())
        stored.CreateDataSet();
    // The stored row is looked up by CDIMPOSTO alone. When any row with that code is found,
    // nothing is appended.
    if (!stored.Locate(QStringLiteral("CDIMPOSTO"), code)) {
        stored.Append();
        const auto set = [&stored](const char* f, const QVariant& value) {
            stored.SetFieldValue(QString::fromLatin1(f), value);
        };
        set("CDPRODUTO", TrimmedText(items, "CDPRODUTO"));
        set("CDIMPOSTO", code);
        set("SGIMPOSTO", acronym);
        set("IDVALORINFIT", QStringLiteral("S"));
        set("CDFILIAL", v.header("CDFILIAL"));
        set("NRLANCTONF", v.header("NRLANCTONF"));
        set("NRSEQITPROD", TrimmedText(items, "NRSEQITPROD"));
        set("NRITPROIMPOS", QStringLiteral("1"));
        // New stored rows start with every amount at zero and with NRITPROIMPOS "1".
        for (const char* zero : {"VRCONTITIMP", "VRPERREDBCIT", "VRBASECALCIT", "VRPARDEDIT"})
            set(zero, 0.0);
        stored.Post();
    }
}

// ---- tax totals

void TfrmLancNFEntrada::TrabImposNFTotBeforePost() {
    // Only a total the clerk types is checked: the computation's totals are the server's.
    if (ActiveControlName() != u"dbgImposNFTot")
        return;
    // A null value is refused first and a negative one second, so 0 passes. Each refusal focuses
    // the totals grid, shows the text and throws host::EAbort to stop the post.
    auto& totals = records_.cdsTrabImposNFTot;
    const auto refuse = [this](const QString& text) {
        FocusControl(QStringLiteral("dbgImposNFTot"));
        host::MensErro(text);
        throw host::EAbort();
    };
    if (totals.FieldByName(QStringLiteral("VRIMPOSTOT")).IsNull())
        refuse(msg("VrImp_inf"));
    if (number(totals, "VRIMPOSTOT") < 0)
        refuse(msg("VrImp_m_zero"));
}

void TfrmLancNFEntrada::TrabImposNFTotAfterPost() {
    // Instalments are generated after a total is posted only when all three hold: the treatment is
    // "R", boAlteraNF is set, and no payable exists yet. RebuildTaxTotalsFromItems clears
    // boAlteraNF while it posts, so its rows never trigger this.
    auto& totals = records_.cdsTrabImposNFTot;
    const bool noInstalments = !records_.cdsContaPagar.Active() || records_.cdsContaPagar.IsEmpty();
    if (TrimmedText(totals, "IDTRATIMPO") == u"R" && boAlteraNF && noInstalments)
        GravaVencimento();
}

void TfrmLancNFEntrada::RebuildTaxTotalsFromItems() {
    // Rebuilds the totals from every working tax row and then from the invoice-level taxes. Any
    // value a code already held is kept, because each call deletes the old total and appends a
    // fresh row that carries the old VRIMPOSTOT.
    auto& work = records_.cdsTrabItProImpos;
    auto& totals = records_.cdsTrabImposNFTot;
    if (!work.Active())
        return;
    if (!totals.Active())
        totals.CreateDataSet();
    // The screen's own rows, not the clerk's: a new total is not refused as typed by hand.
    boAlteraNF = false;
    // The filter is lifted so that rows it hides are counted too. The guard restores the filter
    // and sets boAlteraNF back to true even if a post throws.
    const bool filtered = work.Filtered();
    work.SetFiltered(false);
    const auto restore = qScopeGuard([&work, filtered] {
        work.SetFiltered(filtered);
        boAlteraNF = true;
    });
    const auto putTotal = [&totals](const QString& tax, const QString& acronym,
                                    const QString& treatment, const char* level) {
        // For example, a code whose total held 150.00 comes back with 150.00 and the level passed,
        // while a code with no total starts at 0.0. A code met on several rows ends as a single
        // row. The last call decides its level: a code found among the items and then in
        // qryInciCorpNota ends as "C".
        QVariant value = 0.0;
        if (totals.Locate(QStringLiteral("CDIMPOSTOT"), tax)) {
            value = totals.FieldByName(QStringLiteral("VRIMPOSTOT")).Value();
            totals.Delete();
        }
        totals.Append();
        totals.SetFieldValue(QStringLiteral("CDIMPOSTOT"), tax);
        totals.SetFieldValue(QStringLiteral("SGIMPOSTO"), acronym);
        totals.SetFieldValue(QStringLiteral("IDTRATIMPO"), treatment);
        totals.SetFieldValue(QStringLiteral("VRIMPOSTOT"), value);
        totals.SetFieldValue(QStringLiteral("IDPRODNOTA"), QString::fromLatin1(level));
        totals.Post();
    };
    for (work.First(); !work.Eof(); work.Next())
        putTotal(TrimmedText(work, "CDIMPOSTOIT"), TrimmedText(work, "SGIMPOSTO"),
                 TrimmedText(work, "IDTRATIMPO"), "P");
    // The taxes of the invoice as a whole fall on no item: their totals are there for the clerk
    // to type.
    OpenInciCorpNota();
    for (qryInciCorpNota.First(); !qryInciCorpNota.Eof(); qryInciCorpNota.Next()) {
        const auto at = [this](const char* f) {
            return qryInciCorpNota.FieldByName(QString::fromLatin1(f)).AsString().trimmed();
        };
        putTotal(at("CDIMPOSTO"), at("SGIMPOSTO"), at("IDTRATIMPO"), "C");
    }
    // Leaves the cursor on the first total once the rebuild is done.
    totals.First();
}

// ---- CST and CFOP of every item, before closing

namespace {

// Stops at the first live item whose field is empty or not `size` characters long.
void walkItems(TClientDataSet& items, const char* field, int size, const char* missing,
               const char* wrong, const std::function<void(const char*, const QString&)>& refuse) {
    // An inactive item set is not checked at all, and rows with IDDELETE "S" are skipped.
    if (!items.Active())
        return;
    for (items.First(); !items.Eof(); items.Next()) {
        if (TrimmedText(items, "IDDELETE") == u"S")
            continue;
        const QString value = TrimmedText(items, field);
        if (value.isEmpty())
            refuse(field, msg2(missing));
        // The length is counted after trimming. For a three-character field, "10" is refused with
        // the wrong text.
        if (value.size() != size)
            refuse(field, msg2(wrong));
    }
}

} // namespace

void TfrmLancNFEntrada::Vd_CstItem() {
    // The CST must be exactly 3 characters, so "060" passes and "60" is refused.
    walkItems(records_.cdsItemProduto, "CDSITUTRIBPR", 3, "Cst_Inf", "Cst_Inv",
              [this](const char* field, const QString& text) { RefuseItem(field, text); });
}

void TfrmLancNFEntrada::Vd_CfopItem() {
    // The CFOP must be exactly 4 characters, so "1102" passes and "1.102" is refused.
    walkItems(records_.cdsItemProduto, "CDFISOPEITEM", 4, "Cfop_Inf", "Cfop_Inv",
              [this](const char* field, const QString& text) { RefuseItem(field, text); });
}
