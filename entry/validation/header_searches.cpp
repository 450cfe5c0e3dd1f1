// The search buttons of the header: each prepares its lookup before the search window opens and
// copies the chosen row into the header afterwards. stTodos tells the shared lookups whether they
// list ("T") or validate one code ("N").

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/tax_ids.h"

#include <QLineEdit>

using namespace Cli_dfe99000;
using entry_loading::TrimmedText;
using nfe::data::TClientDataSet;
using nfe::db::TADOIBQuery;

namespace {

// Reads one column of the lookup's current row as text; the AfterPesq handlers below rely on the
// current row being the one picked in the search window.
QString rowText(TADOIBQuery& q, const char* field) {
    return q.DataSet().FieldByName(QString::fromLatin1(field)).AsString();
}

// The lookup's rows under the column titles the search window shows.
void Titles(TADOIBQuery& q, std::initializer_list<std::pair<const char*, const char*>> titles) {
    // A title for a column the lookup does not return is skipped, because FindField gives null for
    // it. The same call therefore works whatever columns the query selects.
    auto& rows = q.DataSet();
    for (const auto& [field, title] : titles)
        if (auto* f = rows.FindField(QString::fromLatin1(field)))
            f->SetDisplayLabel(QString::fromUtf8(title));
}

} // namespace

// Each button runs BeforePesq, then shows the search window, then runs AfterPesq. Most pairs set
// stTodos to "T" and reopen the lookup with an empty code, so every row is listed. They set it
// back to "N" after copying the choice, so the shared lookups return to checking the one code
// typed.
void TfrmLancNFEntrada::installHeaderSearches() {
    auto& l = lookups;
    auto& header = records_.cdsNotaFiscal;
    // Binds a button to the rows it searches. A new data source is created over rows on each call,
    // and fields is the semicolon-separated list of columns the search window shows, e.g.
    // "CDFILIAL;NMFILIAL".
    const auto over = [this](host::TBtnPesquisa* button, TClientDataSet& rows, const char* fields) {
        button->SetDataSource(new host::TDataSource(this, &rows));
        button->Fields = QString::fromLatin1(fields);
    };
    // The header is put in edit when a choice is made on an invoice shown.
    const auto editHeader = [this] {
        // The header goes into edit only when it is open, not already editing and holds a row.
        // With no invoice loaded, nothing changes.
        auto& h = records_.cdsNotaFiscal;
        if (h.Active() && !h.Editing() && !h.IsEmpty())
            h.Edit();
    };
    // Writes only while the header is open and editing. If editHeader found no row, each set call
    // is silently skipped and the choice reaches the edit boxes only.
    const auto set = [&header](const char* field, const QString& value) {
        if (header.Active() && header.Editing())
            header.SetFieldValue(QString::fromLatin1(field), value);
    };

    // Column lists for the buttons whose rows come from a lookup query; the fiscal-model button is
    // bound further down to its own client dataset.
    over(btpFilial, l.qryFiliRece.DataSet(), "CDFILIAL;NMFILIAL");
    over(btpTipoOper, l.qryTipoOperac.DataSet(), "CDTIPOOPER;NMTIPOOPER");
    over(btpSerieNF, l.qrySerieEntr.DataSet(), "CDSERIEENTR;DSSERIEENTR");
    over(btpTransport, l.qryPesqTransp.DataSet(), "NMRAZSOCTRAN;NRINSJURTRAN;NMMUNICIPIO;SGESTADO");
    over(btpForneNFRemessa, l.qryForneNFRemessa.DataSet(), "NMRAZSOCFORN;NRINSJURFORN");
    over(btpFornecedor, l.qryPesqForn.DataSet(), "NMRAZSOCFORN;NRINSJURFORN;IDSITUCADA");
    over(btpCliente, l.qryCliente.DataSet(), "NMRAZSOCCLIE;NRINSJURCLIE;NMFANTCLIE");
    over(btpFiliEmit, l.qryFiliEmit.DataSet(), "CDFILIAL;NMFILIAL");

    // ---- company
    over(btpEmpresa, l.qryEmpresa.DataSet(), "CDEMPRESA;NMRAZSOCEMPR");
    // An empty company code with P_TODOS "T" lists every company the current branch may use, not
    // just one.
    btpEmpresa->BeforePesq = [this, &l](host::TBtnPesquisa&, bool&) {
        stTodos = QStringLiteral("T");
        TEntryLookups::Reopen(l.qryEmpresa, {{QStringLiteral("P_EMPRESA"), QString()},
                                             {QStringLiteral("P_TODOS"), QStringLiteral("T")},
                                             {QStringLiteral("P_FILIAL"), branchCode()}});
        Titles(l.qryEmpresa, {{"CDEMPRESA", "Código"}, {"NMRAZSOCEMPR", "Razão social"}});
    };
    // editHeader runs first so that the set calls below can write. The packing-list row takes the
    // company only when that record is itself being edited.
    btpEmpresa->AfterPesq = [this, &l, editHeader, set](host::TBtnPesquisa&) {
        editHeader();
        const QString company = rowText(l.qryEmpresa, "CDEMPRESA");
        const QString name = rowText(l.qryEmpresa, "NMRAZSOCEMPR");
        auto& row = records_.cdsRomaneioNF;
        if (row.Active() && row.Editing()) {
            row.SetFieldValue(QStringLiteral("CDEMPRESA"), company);
            row.SetFieldValue(QStringLiteral("NMRAZSOCEMPR"), name);
        }
        set("CDEMPRESA", company);
        dbeNmEmpresa->setText(name);
        // Reopens the validation query for the chosen company and branch to fetch its state and
        // municipal registrations. When no row comes back, the header keeps the registrations it
        // already had.
        TEntryLookups::Reopen(l.qryValidEmpr,
                              {{QStringLiteral("P_CDEMPRESA"), company},
                               {QStringLiteral("P_CDFILIAL"), branchCode()},
                               {QStringLiteral("P_TCDINSCESTA"), QStringLiteral("T")}});
        if (!l.qryValidEmpr.IsEmpty()) {
            set("CDINSCESTA", l.qryValidEmpr.FieldByName(QStringLiteral("CDINSCESTA")).AsString());
            set("CDINSCMUNI", l.qryValidEmpr.FieldByName(QStringLiteral("CDINSCMUNI")).AsString());
        }
        // Restored after the choice is copied, so a later check of a typed code validates that
        // code instead of listing all.
        stTodos = QStringLiteral("N");
    };

    // ---- receiving branch
    btpFilial->BeforePesq = [this, &l](host::TBtnPesquisa&, bool&) {
        stTodos = QStringLiteral("T");
        // An empty branch code lists every receiving branch.
        TEntryLookups::Reopen(l.qryFiliRece, {{QStringLiteral("P_CDFILIAL"), QString()}});
        Titles(l.qryFiliRece, {{"CDFILIAL", "Filial"}, {"NMFILIAL", "Nome"}});
    };
    btpFilial->AfterPesq = [this, &l](host::TBtnPesquisa&) {
        // The choice goes into the edit boxes, not straight into the header record.
        medCdFilial->setText(rowText(l.qryFiliRece, "CDFILIAL"));
        edtNmFilial->setText(rowText(l.qryFiliRece, "NMFILIAL"));
        stTodos = QStringLiteral("N");
    };

    // ---- operation type: the choice is checked when the clerk leaves the type box
    btpTipoOper->BeforePesq = [this, &l](host::TBtnPesquisa&, bool&) {
        stTodos = QStringLiteral("T");
        // An empty code makes the operation-type lookup list every type.
        ReopenTipoOperac(QString());
        Titles(l.qryTipoOperac, {{"CDTIPOOPER", "Tipo"}, {"NMTIPOOPER", "Descrição"}});
    };
    btpTipoOper->AfterPesq = [this, &l, editHeader, set](host::TBtnPesquisa&) {
        editHeader();
        const QString code = rowText(l.qryTipoOperac, "CDTIPOOPER");
        // IDORIGDESTNF falls back to "F" when the chosen type leaves its origin kind blank, so the
        // header always gets a value.
        const QString kind = rowText(l.qryTipoOperac, "IDORIGDESTOP");
        set("CDTIPOOPER", code);
        set("IDORIGDESTNF", kind.isEmpty() ? QStringLiteral("F") : kind);
        auto& row = records_.cdsRomaneioNF;
        if (row.Active() && row.Editing()) {
            row.SetFieldValue(QStringLiteral("CDTIPOOPER"), code);
            row.SetFieldValue(QStringLiteral("NMTIPOOPER"), rowText(l.qryTipoOperac, "NMTIPOOPER"));
        }
    };

    // ---- series
    btpSerieNF->BeforePesq = [this, &l](host::TBtnPesquisa&, bool&) {
        stTodos = QStringLiteral("T");
        TEntryLookups::Reopen(l.qrySerieEntr, {{QStringLiteral("P_CDSERIE"), QString()}});
        Titles(l.qrySerieEntr, {{"CDSERIEENTR", "Série"}, {"DSSERIEENTR", "Descrição"}});
    };
    btpSerieNF->AfterPesq = [this, &l, editHeader, set](host::TBtnPesquisa&) {
        editHeader();
        set("CDSERIEENTR", rowText(l.qrySerieEntr, "CDSERIEENTR"));
        stTodos = QStringLiteral("N");
    };

    // ---- fiscal model: the models the operation type allows, electronic ones when the key is
    // compulsory
    over(btpModDocFisc, cdsModDocFisc, "CDMODDOCFISC;DSMODDOCFISC");
    // Defaults to every fiscal model (GetModDocFis, mark "T"). For a supplier invoice (origin
    // "F"), the supplier's parameters are refreshed. If the supplier flag IDOBRCHAVACESFO or the
    // general IDOBRCHAVACES is "S", and TipoOper(13) is "S", only electronic models are fetched
    // (GetModFiscEle, mark "S").
    btpModDocFisc->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        const entry_edit::InvoiceView v(records_);
        namespace nf = nfe::contract::nf;
        QString method = nf::GetModDocFis;
        QString mark = QStringLiteral("T");
        if (v.header("IDORIGDESTNF") == u"F") {
            TEntryLookups::Reopen(lookups.qryFornecedor,
                                  {{QStringLiteral("P_NRINSJURFORN"), v.header("NRINSJURNF")}});
            RefreshParamForne(v.header("CDFORNECED"));
            const bool keyRequired = TrimmedText(cdsParamForne, "IDOBRCHAVACESFO") == u"S" ||
                                     v.param("IDOBRCHAVACES") == u"S";
            if (keyRequired && TipoOper(13) == u"S") {
                method = nf::GetModFiscEle;
                mark = QStringLiteral("S");
            }
        }
        // The fetched models fill cdsModDocFisc directly, which is why the titles below are set on
        // that dataset rather than through Titles.
        frame_.load(connections_.netLancNFEntrada, QString(), method,
                    {QString(), QStringLiteral("T"), mark, v.operType()}, cdsModDocFisc);
        if (auto* f = cdsModDocFisc.FindField(QStringLiteral("CDMODDOCFISC")))
            f->SetDisplayLabel(QStringLiteral("Modelo"));
        if (auto* f = cdsModDocFisc.FindField(QStringLiteral("DSMODDOCFISC")))
            f->SetDisplayLabel(QStringLiteral("Descrição"));
    };
    // Code and description are trimmed before they are written, and the description is also shown
    // beside the field.
    btpModDocFisc->AfterPesq = [this, editHeader, set](host::TBtnPesquisa&) {
        editHeader();
        set("CDMODDOCFISC", TrimmedText(cdsModDocFisc, "CDMODDOCFISC"));
        set("DSMODDOCFISC", TrimmedText(cdsModDocFisc, "DSMODDOCFISC"));
        dbeNmModDocFis->setText(TrimmedText(cdsModDocFisc, "DSMODDOCFISC"));
    };

    // ---- carrier
    btpTransport->BeforePesq = [this, &l, editHeader](host::TBtnPesquisa&, bool&) {
        // Unlike most searches, this one puts the header in edit before the window opens, so the
        // AfterPesq writes land.
        editHeader();
        TEntryLookups::Reopen(l.qryPesqTransp, {{QStringLiteral("P_NRINSJURTRAN"), QString()},
                                                {QStringLiteral("P_TODOS"), QStringLiteral("T")}});
        Titles(l.qryPesqTransp, {{"NRINSJURTRAN", "CNPJ/CPF"},
                                 {"NMRAZSOCTRAN", "Razão social"},
                                 {"NMMUNICIPIO", "Município"},
                                 {"SGESTADO", "UF"}});
    };
    // Copies the carrier's inscription and its person type, then RefreshCarrier updates what
    // depends on them; stTodos is not touched by this pair.
    btpTransport->AfterPesq = [this, &l, set](host::TBtnPesquisa&) {
        set("NRINSJURTRAN", rowText(l.qryPesqTransp, "NRINSJURTRAN"));
        set("IDTPIJURTRAN", rowText(l.qryPesqTransp, "IDTPIJURTRAN"));
        RefreshCarrier();
    };

    // ---- remittance supplier
    btpForneNFRemessa->BeforePesq = [this, &l](host::TBtnPesquisa&, bool&) {
        // Reopened with no parameters, so the full remittance-supplier list is shown.
        TEntryLookups::Reopen(l.qryForneNFRemessa, {});
        Titles(l.qryForneNFRemessa,
               {{"NRINSJURFORN", "CNPJ/CPF"}, {"NMRAZSOCFORN", "Razão social"}});
    };
    // The chosen supplier fills the remittance fields (the ones ending REME), leaving the
    // invoice's own supplier fields as they are.
    btpForneNFRemessa->AfterPesq = [&l, editHeader, set](host::TBtnPesquisa&) {
        editHeader();
        set("CDFORNECEDREME", rowText(l.qryForneNFRemessa, "CDFORNECED"));
        set("IDTPIJURFORREME", rowText(l.qryForneNFRemessa, "IDTPIJURFORN"));
        set("NRINSJURFORREME", rowText(l.qryForneNFRemessa, "NRINSJURFORN"));
    };

    // ---- supplier: an invoice of an AF lists the AF supplier's related suppliers
    btpFornecedor->BeforePesq = [this, &l, editHeader](host::TBtnPesquisa&, bool&) {
        // Focus moves to the inscription box before the search starts.
        dbeNrInsJurNF->setFocus(Qt::OtherFocusReason);
        editHeader();
        stTodos = QStringLiteral("T");
        const entry_edit::InvoiceView v(records_);
        const bool relatedAllowed = v.param("IDUTRELACFORNAF") == u"S";
        // For an invoice imported from an AF, not yet holding products, and with related suppliers
        // allowed, this temporarily sets the AF filter state from the header. stAuxiliaEntr "X"
        // marks that this handler set it, so the block after the reopen undoes it.
        if (stAuxiliaEntr == u"N" && records_.cdsItemProduto.IsEmpty() && boImpAFParaXML &&
            relatedAllowed) {
            stIdNFImpAF = QStringLiteral("S");
            stIDTPIJURFORN = v.header("IDTPIJURNF");
            stNRINSJURFORN = v.header("NRINSJURNF");
            stAuxiliaEntr = QStringLiteral("X");
        }
        QString block = QStringLiteral("N");
        // The related-supplier search applies only when the AF flag is on and the parameter
        // IDUTRELACFORNAF allows it.
        const bool related = stIdNFImpAF == u"S" && relatedAllowed;
        if (related) {
            // The AF's related-invoice record is fetched from the server only while it holds no
            // supplier code. Once loaded, later searches reuse it.
            if (TrimmedText(records_.cdsNFRelacAF, "CDFORNECED").isEmpty())
                frame_.load(connections_.netLancNFEntrada, QString(),
                            nfe::contract::nf::GetNFRelacAF,
                            {v.header("CDFILIAL"), v.header("NRLANCTONF")},
                            [this](const nfe::data::DataPacket& p) {
                                TLancNFEntradaRecords::LoadServerPacket(records_.cdsNFRelacAF, p);
                            });
            RefreshParamForne(TrimmedText(records_.cdsNFRelacAF, "CDFORNECED"));
            // When the AF supplier's IDBLQNFRELAFOAF is "S", the lookup is reopened with
            // P_IDBLQNFRELAFOAF "S".
            if (TrimmedText(cdsParamForne, "IDBLQNFRELAFOAF") == u"S")
                block = QStringLiteral("S");
        }
        // Switches the supplier query between its related-supplier form and its normal one before
        // the reopen uses the parameters.
        l.UseRelatedSupplierSearch(related);
        TEntryLookups::Reopen(l.qryPesqForn, {{QStringLiteral("P_IDTPIJURFORN"), stIDTPIJURFORN},
                                              {QStringLiteral("P_NRINSJURFORN"), stNRINSJURFORN},
                                              {QStringLiteral("P_IDBLQNFRELAFOAF"), block}});
        Titles(l.qryPesqForn, {{"NRINSJURFORN", "CNPJ/CPF"},
                               {"NMRAZSOCFORN", "Razão social"},
                               {"IDSITUCADA", "Situação"}});
        // Only state set by this handler is cleared. AF flags set elsewhere, with stAuxiliaEntr
        // not "N" on entry, stay for the next search.
        if (stAuxiliaEntr == u"X") {
            stIdNFImpAF = QStringLiteral("N");
            stIDTPIJURFORN.clear();
            stNRINSJURFORN.clear();
            stAuxiliaEntr = QStringLiteral("N");
        }
    };
    btpFornecedor->AfterPesq = [this, &l, set](host::TBtnPesquisa&) {
        const QString type = rowText(l.qryPesqForn, "IDTPIJURFORN");
        set("IDTPIJURNF", type);
        // CDFORNECED is written only when the chosen supplier differs from the one already in the
        // header.
        if (rowText(l.qryPesqForn, "CDFORNECED") !=
            TrimmedText(records_.cdsNotaFiscal, "CDFORNECED"))
            set("CDFORNECED", rowText(l.qryPesqForn, "CDFORNECED"));
        set("NRINSJURNF", rowText(l.qryPesqForn, "NRINSJURFORN"));
        // The inscription field's mask follows the chosen person type, so a CNPJ and a CPF are
        // typed in their own shapes.
        records_.cdsNotaFiscal.FieldByName(QStringLiteral("NRINSJURNF"))
            .SetEditMask(host::PictPess(type));
        edtNmFornecedor->setText(rowText(l.qryPesqForn, "NMRAZSOCFORN"));
        stTodos = QStringLiteral("N");
        // A return or a delivery on another's account names its origin among this supplier's.
        const QString operType = entry_edit::InvoiceView(records_).operType();
        // For types "03" and "14", the origin invoices of this supplier are loaded into
        // cdsNFOrigem. stFili is cleared first, and stTp, stNr and stFili are passed wrapped in
        // host::Ref.
        if (operType == u"03" || operType == u"14") {
            stTp = type;
            stNr = rowText(l.qryPesqForn, "NRINSJURFORN");
            stFili.clear();
            frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetNFOrigem,
                        {QString(), QStringLiteral("T"), QString(), QStringLiteral("T"),
                         branchCode(), host::Ref(stTp), host::Ref(stNr), host::Ref(stFili)},
                        cdsNFOrigem);
        }
    };

    // ---- client
    btpCliente->BeforePesq = [this, &l, editHeader](host::TBtnPesquisa&, bool&) {
        dbeNrInsJurClie->setFocus(Qt::OtherFocusReason);
        editHeader();
        stTodos = QStringLiteral("T");
        // Lists all clients: P_TODOS and P_TCDCLIENTE are "T", and the inscription and code
        // filters are empty.
        TEntryLookups::Reopen(l.qryCliente, {{QStringLiteral("P_TODOS"), QStringLiteral("T")},
                                             {QStringLiteral("P_TCDCLIENTE"), QStringLiteral("T")},
                                             {QStringLiteral("P_NRINSJURCLIE"), QString()},
                                             {QStringLiteral("P_CDCLIENTE"), QString()}});
        Titles(l.qryCliente, {{"NRINSJURCLIE", "CNPJ/CPF"},
                              {"NMRAZSOCCLIE", "Razão social"},
                              {"NMFANTCLIE", "Nome fantasia"}});
    };
    btpCliente->AfterPesq = [this, &l, set](host::TBtnPesquisa&) {
        const QString type = rowText(l.qryCliente, "IDTPIJURCLIE");
        set("IDTPIJURNF", type);
        // stCdCli keeps the chosen client code apart from the header field, which set may skip
        // when the header is not editing.
        stCdCli = rowText(l.qryCliente, "CDCLIENTE");
        set("CDCLIENTE", stCdCli);
        set("NRINSJURNF", rowText(l.qryCliente, "NRINSJURCLIE"));
        // Same mask rule as the supplier search: the chosen person type decides how NRINSJURNF is
        // typed.
        records_.cdsNotaFiscal.FieldByName(QStringLiteral("NRINSJURNF"))
            .SetEditMask(host::PictPess(type));
        edtNmCliente->setText(rowText(l.qryCliente, "NMRAZSOCCLIE"));
        stTodos = QStringLiteral("N");
    };

    // ---- issuing branch
    btpFiliEmit->BeforePesq = [this, &l](host::TBtnPesquisa&, bool&) {
        stTodos = QStringLiteral("T");
        TEntryLookups::Reopen(l.qryFiliEmit, {{QStringLiteral("P_CDFILIAL"), QString()}});
        Titles(l.qryFiliEmit, {{"CDFILIAL", "Filial"}, {"NMFILIAL", "Nome"}});
    };
    // The issuing branch writes its own inscription and person type into NRINSJURNF and
    // IDTPIJURNF, the fields the supplier and client searches also fill. Whichever of these
    // searches runs last decides them.
    btpFiliEmit->AfterPesq = [this, &l, editHeader, set](host::TBtnPesquisa&) {
        editHeader();
        set("CDFILIEMIT", rowText(l.qryFiliEmit, "CDFILIAL"));
        set("NRINSJURNF", rowText(l.qryFiliEmit, "NRINSJURFILI"));
        set("IDTPIJURNF", rowText(l.qryFiliEmit, "IDTPIJURFILI"));
        edtNmFiliEmit->setText(rowText(l.qryFiliEmit, "NMFILIAL"));
        stTodos = QStringLiteral("N");
    };
}
