// Loading the screen's data from the server: the branch parameters, the invoice's sections one by
// one, the whole invoice in one call, and the lookups that follow the header.

#include "contract/methods.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/tax_ids.h"
#include "remote/param_dfe.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>

using namespace Cli_dfe99000;
using namespace entry_loading;
using nfe::data::DataPacket;
using nfe::data::TClientDataSet;

namespace {

// "Recebendo nota fiscal (Produtos) do servidor...": the section's catalogue text, not its key.
QString progress(const char* section) {
    // The "GetNF" catalogue message with the section's catalogue text as its one argument.
    return messages::Format(msg("GetNF"), {msg(section)});
}

void loadInto(TClientDataSet& target, const DataPacket& packet) {
    TLancNFEntradaRecords::LoadServerPacket(target, packet);
}

// A reversal enters the quantities of the reversed NF-e as they were: every item takes its
// origin quantity as a change of the loaded row, so the change log keeps it and the items sent
// at closing carry it.
DataPacket withOriginQuantities(DataPacket packet) {
    // -1 marks a column not found; a packet missing either quantity column is returned unchanged.
    qsizetype quantity = -1, origin = -1;
    for (qsizetype i = 0; i < packet.fields.size(); ++i) {
        if (packet.fields[i].name.compare(u"QTITEMPROD", Qt::CaseInsensitive) == 0)
            quantity = i;
        else if (packet.fields[i].name.compare(u"QTITEMORIG", Qt::CaseInsensitive) == 0)
            origin = i;
    }
    if (quantity < 0 || origin < 0)
        return packet;
    for (auto& row : packet.rows) {
        // Deleted rows and rows whose quantity already equals the origin's are left as they are.
        if (row.state == nfe::data::RowState::Deleted || row.values[quantity] == row.values[origin])
            continue;
        // The original values are copied before the overwrite, so the change log keeps the
        // server's quantity; e.g. an unchanged row with QTITEMPROD 3 and QTITEMORIG 5 becomes
        // Modified with original 3 and value 5. A row already Modified keeps the original it had.
        if (row.state == nfe::data::RowState::Unchanged) {
            row.state = nfe::data::RowState::Modified;
            row.original = row.values;
        }
        row.values[quantity] = row.values[origin];
    }
    return packet;
}

} // namespace

void TfrmLancNFEntrada::GetParamDFE(const QString& branch) {
    // The parameter packet goes into cdsParamDFE and the branch's tax groups into cdsGrupoImpFili.
    nfe::remote::GetParamDFE(frame_, connections_, branch, records_.cdsParamDFE, cdsGrupoImpFili);
    // The supplier search lists every supplier: not for types whose counterpart is fixed, nor for
    // replicated invoices or those built from an NF-e file.
    const bool searchable = TrimmedText(records_.cdsParamDFE, "IDCONSFORNFJ") != u"N" &&
                            TipoOper(6) == u"N" &&
                            TrimmedText(records_.cdsRomaneioNF, "IDDOCREPLIC").isEmpty() &&
                            TrimmedText(records_.cdsNotaFiscal, "IDNFGERADAVIAXML") != u"S";
    // Enabled only when all four conditions hold: IDCONSFORNFJ is not "N", TipoOper(6) is "N",
    // IDDOCREPLIC is empty and IDNFGERADAVIAXML is not "S".
    btpFornecedor->setEnabled(searchable);
}

void TfrmLancNFEntrada::GetNotaFiscal(const QString& branch, const QString& launch) {
    frame_.load(connections_.netLancNFEntrada, progress("Corpo"), nfe::contract::nf::GetNotaFiscal,
                {branch, launch},
                [this](const DataPacket& p) { loadInto(records_.cdsNotaFiscal, p); });
    // The carrier lookup follows the NRINSJURTRAN of the header just loaded.
    RefreshCarrier();
}

void TfrmLancNFEntrada::GetItemNotaFisc(const QString& branch, const QString& launch) {
    // host::Ref is given local copies of the parameters and of stTp, stNr and stFili rather than
    // those values themselves.
    QString b = branch, l = launch, type = stTp, taxId = stNr, from = stFili;
    frame_.load(connections_.netLancNFEntrada, progress("ItemNotaFisc"),
                nfe::contract::nf::GetItemNotaFisc,
                {host::Ref(b), host::Ref(l), host::Ref(type), host::Ref(taxId), host::Ref(from)},
                [this](const DataPacket& p) { loadInto(records_.cdsItemNotaFisc, p); });
}

void TfrmLancNFEntrada::GetItemProduto(const QString& branch, const QString& launch) {
    // Decided once before the call, so the loaded packet and the grid's behaviour below follow the
    // same answer.
    const bool reversal = TipoOper(8) == u"S";
    QString b = branch, l = launch, returnMark = stTpOper, origin = stNFOrig;
    frame_.load(connections_.netLancNFEntrada, progress("Itens"), nfe::contract::nf::GetItemProduto,
                {host::Ref(b), host::Ref(l), host::Ref(returnMark), host::Ref(origin),
                 nfe::rpc::Value(TipoOper(14)), nfe::rpc::Value(TipoOper(8))},
                [&](const DataPacket& p) {
                    // For a reversal the packet is rewritten so each item's quantity is its origin
                    // quantity before it reaches the dataset.
                    loadInto(records_.cdsItemProduto, reversal ? withOriginQuantities(p) : p);
                });
    // A reversal's items are shown as received; otherwise they are typed over.
    dbgItemsNFForn->SetReadOnlyGrid(reversal);
    // A reversal's grid selects whole rows; otherwise single cells can be selected for typing.
    dbgItemsNFForn->setSelectionBehavior(reversal ? QAbstractItemView::SelectRows
                                                  : QAbstractItemView::SelectItems);
}

void TfrmLancNFEntrada::GetItemEncargo(const QString& branch, const QString& launch) {
    QString b = branch, l = launch;
    frame_.load(connections_.netLancNFEntrada, progress("Encargos"),
                nfe::contract::nf::GetItemEncargo, {host::Ref(b), host::Ref(l)},
                [this](const DataPacket& p) { loadInto(records_.cdsItemEncargo, p); });
}

void TfrmLancNFEntrada::GetContaPagar(const QString& branch, const QString& launch) {
    // Fetching only the payables (boVenc) is quick enough to go without the progress window.
    frame_.load(connections_.netLancNFEntrada, boVenc ? QString() : progress("CtPagar"),
                nfe::contract::nf::GetContaPagar, {branch, launch},
                [this](const DataPacket& p) { loadInto(records_.cdsContaPagar, p); });
}

void TfrmLancNFEntrada::GetDadosAdic(const QString& branch, const QString& launch) {
    QString b = branch, l = launch;
    frame_.load(connections_.netLancNFEntrada, progress("DadosAdic"),
                nfe::contract::nf::GetDadosAdic, {host::Ref(b), host::Ref(l)},
                [this](const DataPacket& p) { loadInto(records_.cdsDadosAdic, p); });
}

void TfrmLancNFEntrada::GetImposNFTot(const QString& branch, const QString& launch,
                                      const QString& supplier) {
    QString b = branch, l = launch, s = supplier;
    frame_.load(connections_.netLancNFEntrada, progress("ImpostNFTot"),
                nfe::contract::nf::GetImposNFTot, {host::Ref(b), host::Ref(l), host::Ref(s)},
                [this](const DataPacket& p) { loadInto(records_.cdsImposNFTot, p); });
}

void TfrmLancNFEntrada::GetItemProImpos(const QString& branch, const QString& launch) {
    QString b = branch, l = launch;
    frame_.load(connections_.netLancNFEntrada, progress("ImpostNFProd"),
                nfe::contract::nf::GetItemProImpos, {host::Ref(b), host::Ref(l)},
                [this](const DataPacket& p) { loadInto(records_.cdsItemProImpos, p); });
}

void TfrmLancNFEntrada::GetImpImpo() {
    // In the retry frame: it is the screen's first call, so a server that is down at start gets
    // the connection question here instead of failing the screen's opening.
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetImpImpo, {},
                cdsImpImpoXML);
}

bool TfrmLancNFEntrada::GetNFDadosGerais() {
    const auto& row = records_.cdsRomaneioNF;
    const auto state = records_.cdsNotaFiscal.State();
    // The header's state is sent by name; any state other than browse, edit or insert is sent as
    // "INATIVO".
    QString stateText = state == nfe::data::dsBrowse   ? QStringLiteral("BROWSE")
                        : state == nfe::data::dsEdit   ? QStringLiteral("EDICAO")
                        : state == nfe::data::dsInsert ? QStringLiteral("INSERT")
                                                       : QStringLiteral("INATIVO");
    // "S" only when TipoOper(0) is "S" and the invoice returns against an origin or stLista has
    // entries; otherwise "N".
    stTpOper = TipoOper(0) == u"S" && (DevolucaoOrigem() || !stLista.isEmpty())
                   ? QStringLiteral("S")
                   : QStringLiteral("N");
    // A copy of stListDevol, passed by reference with stTpOper and the state text.
    QString origins = stListDevol;
    nfe::rpc::Value answer;
    frame_.callWithRetry(connections_.netLancNFEntrada, msg("AtuaServ"), [&] {
        answer = connections_.netLancNFEntrada.AppServer(
            nfe::contract::nf::GetNFDadosGerais,
            {TrimmedText(row, "CDFILIAL"), TrimmedText(row, "NRLANCTONF"),
             TrimmedText(row, "IDTPIJURNF"), TrimmedText(row, "NRINSJURNF"),
             TrimmedText(row, "CDFILIEMIT"), host::Ref(stTpOper), nfe::rpc::Value(TipoOper(8)),
             nfe::rpc::Value(TipoOper(14)), TrimmedText(row, "IDORIGDESTNF"),
             nfe::rpc::Value(TipoOper(0)), host::Ref(stateText), host::Ref(origins)});
    });

    // The answer is an array: [0] the "S" flag, [1] a message, [2..10] the nine section packets in
    // the order of targets below.
    constexpr int kElements = 11;
    const auto refuse = [](const QString& message) {
        host::MensErro(message, false);
        return false;
    };
    // A plain string answer is the server's refusal, shown as an error.
    if (answer.type() == nfe::rpc::ValueType::String)
        return refuse(answer.toString());
    // Fewer than 11 elements are refused; elements after the eleventh are not read.
    if (answer.type() != nfe::rpc::ValueType::Array || answer.toArray().size() < kElements)
        return refuse(QStringLiteral("Resposta inesperada do servidor ao carregar a nota fiscal."));
    const QList<nfe::rpc::Value>& parts = answer.toArray();
    // Any flag but "S" refuses with parts[1] when it is a string, and with an empty message
    // otherwise.
    if (parts[0].type() != nfe::rpc::ValueType::String || parts[0].toString() != u"S")
        return refuse(parts[1].type() == nfe::rpc::ValueType::String ? parts[1].toString()
                                                                     : QString());
    // Every section must be a packet before any is loaded: a half-loaded invoice would mix two.
    for (int i = 2; i < kElements; ++i)
        if (parts[i].type() != nfe::rpc::ValueType::Packet)
            return refuse(
                QStringLiteral("Resposta inesperada do servidor ao carregar a nota fiscal."));
    // The nine targets match parts[2] to parts[10]; the last packet fills cdsItensNFOrig, the
    // origin's items.
    TClientDataSet* targets[] = {
        &records_.cdsNotaFiscal,  &records_.cdsItemNotaFisc, &records_.cdsItemProduto,
        &records_.cdsItemEncargo, &records_.cdsContaPagar,   &records_.cdsDadosAdic,
        &records_.cdsImposNFTot,  &records_.cdsItemProImpos, &cdsItensNFOrig};
    // i runs 0..8, loading parts[i + 2] into targets[i].
    for (int i = 0; i < kElements - 2; ++i)
        loadInto(*targets[i], parts[i + 2].toPacket());
    return true;
}

void TfrmLancNFEntrada::RefreshCounterpart() {
    const auto& header = records_.cdsNotaFiscal;
    // IDORIGDESTNF picks the lookup: "L" an issuing branch, "C" a client, any other value a
    // supplier.
    const QString kind = TrimmedText(header, "IDORIGDESTNF");
    // True when the query is closed, empty or on another code (after trimming), so a query already
    // on this code is not reopened.
    const auto differs = [](const nfe::db::TADOIBQuery& q, const char* field,
                            const QString& value) {
        return !q.Active() || q.IsEmpty() ||
               q.FieldByName(QString::fromLatin1(field)).AsString().trimmed() != value;
    };
    // An empty query (the code was not found) gives an empty name, which leaves the box cleared.
    const auto name = [](const nfe::db::TADOIBQuery& q, const char* field) {
        return q.IsEmpty() ? QString() : q.FieldByName(QString::fromLatin1(field)).AsString();
    };
    // Each name follows its code: the other kinds' names and the name of an empty code are
    // cleared, and an empty code is not looked up (the lookups read it as "any").
    for (QLineEdit* box : {edtNmFiliEmit, edtNmCliente, edtNmFornecedor})
        box->clear();
    if (kind == u"L") {
        const QString branch = TrimmedText(header, "CDFILIEMIT");
        if (branch.isEmpty())
            return;
        if (differs(lookups.qryFiliEmit, "CDFILIAL", branch))
            TEntryLookups::Reopen(lookups.qryFiliEmit, {{QStringLiteral("P_CDFILIAL"), branch}});
        edtNmFiliEmit->setText(name(lookups.qryFiliEmit, "NMFILIAL"));
    } else if (kind == u"C") {
        const QString taxId = TrimmedText(header, "NRINSJURNF");
        if (taxId.isEmpty())
            return;
        // Client lookup limited to the given tax id by P_TODOS "N".
        if (differs(lookups.qryCliente, "NRINSJURCLIE", taxId))
            TEntryLookups::Reopen(lookups.qryCliente,
                                  {{QStringLiteral("P_TODOS"), QStringLiteral("N")},
                                   {QStringLiteral("P_NRINSJURCLIE"), taxId}});
        edtNmCliente->setText(name(lookups.qryCliente, "NMRAZSOCCLIE"));
    } else {
        const QString taxId = TrimmedText(header, "NRINSJURNF");
        if (taxId.isEmpty())
            return;
        // The supplier is looked up by its tax id together with the header's IDTPIJURNF.
        if (differs(lookups.qryFornecedor, "NRINSJURFORN", taxId))
            TEntryLookups::Reopen(
                lookups.qryFornecedor,
                {{QStringLiteral("P_IDTPIJURFORN"), TrimmedText(header, "IDTPIJURNF")},
                 {QStringLiteral("P_NRINSJURFORN"), taxId}});
        edtNmFornecedor->setText(name(lookups.qryFornecedor, "NMRAZSOCFORN"));
    }
}

// Shows the name of the company with the given code, reopening the lookup only when it holds
// another code.
void TfrmLancNFEntrada::ShowCompany(const QString& code) {
    auto& companies = lookups.qryEmpresa;
    // The code of the company the lookup holds, or empty when it is closed or found nothing.
    const auto held = [&companies] {
        return companies.Active() && !companies.IsEmpty()
                   ? companies.FieldByName(QStringLiteral("CDEMPRESA")).AsString()
                   : QString();
    };
    // An empty code clears the name without a lookup.
    if (code.isEmpty()) {
        dbeNmEmpresa->clear();
        return;
    }
    if (held() != code)
        TEntryLookups::Reopen(companies, {{QStringLiteral("P_EMPRESA"), code},
                                          {QStringLiteral("P_TODOS"), QString()}});
    // Still empty after the reopen means the code was not found, so the name is cleared.
    dbeNmEmpresa->setText(held().isEmpty()
                              ? QString()
                              : companies.FieldByName(QStringLiteral("NMRAZSOCEMPR")).AsString());
}

void TfrmLancNFEntrada::RefreshCarrier() {
    const QString carrier = TrimmedText(records_.cdsNotaFiscal, "NRINSJURTRAN");
    // Reopened on every call, with the header's tax id even when it is empty.
    TEntryLookups::Reopen(lookups.qryPesqTransp, {{QStringLiteral("P_NRINSJURTRAN"), carrier},
                                                  {QStringLiteral("P_TODOS"), QString()}});
    const auto& q = lookups.qryPesqTransp;
    const auto value = [&q](const char* field) {
        return q.IsEmpty() ? QString() : q.FieldByName(QString::fromLatin1(field)).AsString();
    };
    // The tax id box is bound to the header, laid out as a CPF or a CNPJ by its length; the rest
    // show the carrier's registration.
    dbeNrInsJurTran->SetEditMask(
        host::PictPess(carrier.size() == 11 ? QStringLiteral("F") : QStringLiteral("J")));
    // Each box takes the carrier's value, or is cleared when no carrier was found; e.g. a 14-digit
    // tax id gets the "J" picture and an 11-digit one "F".
    edtNmRazSocTrans->setText(value("NMRAZSOCTRAN"));
    dbeEndeTrans->setText(value("DSENDETRAN"));
    dbeMuniTrans->setText(value("NMMUNICIPIO"));
    dbeUFTrans->setText(value("SGESTADO"));
    dbeInscEstaTrans->setText(value("NRINSESTTRAN"));
}

void TfrmLancNFEntrada::OpenInscrEstad(const QString& company, const QString& registration) {
    // Reopens the state registration lookup for the given company and registration.
    TEntryLookups::Reopen(lookups.qryInscrEstad, {{QStringLiteral("P_CDEMPRESA"), company},
                                                  {QStringLiteral("P_CDINSCESTA"), registration}});
}

void TfrmLancNFEntrada::sbtVerificarClick() {
    // Cached lookups are dropped and the operation types and receiving branch reopened before
    // anything is reloaded.
    lookups.Forget();
    ReopenTipoOperac(QString());
    TEntryLookups::Reopen(lookups.qryFiliRece, {{QStringLiteral("P_CDFILIAL"), branchCode()}});
    // On the list tab only the list is rerun, and only when ReRunList is set.
    if (pgcPadrao->currentWidget() == tshFolhaDados) {
        if (ReRunList)
            ReRunList();
        return;
    }
    const auto& row = records_.cdsRomaneioNF;
    const QString branch = TrimmedText(row, "CDFILIAL"), launch = TrimmedText(row, "NRLANCTONF");
    // The header loads first: its CDFORNECED feeds GetImposNFTot, and its carrier is refreshed
    // inside GetNotaFiscal.
    GetNotaFiscal(branch, launch);
    GetItemNotaFisc(branch, launch);
    GetItemProduto(branch, launch);
    GetItemEncargo(branch, launch);
    GetContaPagar(branch, launch);
    GetDadosAdic(branch, launch);
    GetImposNFTot(branch, launch, TrimmedText(records_.cdsNotaFiscal, "CDFORNECED"));
    GetItemProImpos(branch, launch);
    // Counterpart names, work tables and menus come last, since they read the sections just
    // loaded.
    RefreshCounterpart();
    RebuildWorkTables();
    AtualizaMenus();
}

void TfrmLancNFEntrada::RebuildWorkTables() {
    // The rebuild is not an alteration of the invoice: neither the change handlers nor the grids
    // (whose typing puts the header into edit) may take its rows for typing.
    boAlteraNF = false;
    // Controls are disabled so the grids do not follow the work tables' rows while they are
    // rebuilt.
    records_.cdsTrabItProImpos.DisableControls();
    records_.cdsTrabImposNFTot.DisableControls();
    // The guard enables the tables in reverse order and sets boAlteraNF back to true however
    // RebuildWorkTables returns, an exception included.
    const auto restore = qScopeGuard([this] {
        records_.cdsTrabImposNFTot.EnableControls();
        records_.cdsTrabItProImpos.EnableControls();
        boAlteraNF = true;
    });
    records_.RebuildWorkTables();
}
