// The replication screen's layout, its lookups and the checks of its lines
// (replic_doc_confirm.cpp holds the model, the loading and the replication itself).

#include "screens/replic_doc/replic_doc.h"

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/layout_widgets.h"
#include "entry/records/field_table.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/host/business/stock.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "platform/host/searches.h"
#include "platform/host/text_utils.h"
#include "remote/connections.h"
#include "screens/replic_doc/replic_doc_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace entry_layout;
using nfe::data::TClientDataSet;
using replic_doc::msg;
using replic_doc::text;

namespace {

// Each code column with the name shown beside it and the lookup its search opens.
struct CodeColumn {
    const char* field;
    const char* name;
};
// Five code/name pairs. The display and change handlers in declareDatasets are installed once per
// pair. A code column added here therefore shows as "code - name", and its name is cleared
// whenever the code changes. Each name field is declared Hidden and is filled by the Vd_* checks.
constexpr CodeColumn kCodeColumns[] = {{"CDFILIORIGTRD", "NMFILIORIG"},
                                       {"CDFILIDESTTRD", "NMFILIDEST"},
                                       {"CDTIPOOPERTRD", "NMTIPOOPER"},
                                       {"CDALMOXARTRD", "DSALMOXARIFE"},
                                       {"CDLOCESTQTRD", "DSLOCALESTOQ"}};

// Takes QString values and binds an empty one as a null QVariant, which the COALESCE conditions in
// declareLookups treat as "any". For example, an empty P_CDFILIAL lists every branch, while "0001"
// lists only that one. The query is closed first so its parameters can be rebound when an earlier
// lookup left it open.
void openLookup(nfe::db::TADOIBQuery& q, const QList<std::pair<const char*, QString>>& params) {
    q.Close();
    q.SetDatabase(nfe::package::lookupDb());
    for (const auto& [name, value] : params)
        q.ParamByName(QString::fromLatin1(name))
            .SetValue(value.isEmpty() ? QVariant() : QVariant(value));
    q.Open();
}

} // namespace

// Sets up both connections, the datasets and lookups, the layout and the handlers. When the screen
// is created without being shown, it also stamps the lines with the invoice's launch.
TfrmReplicDoc::TfrmReplicDoc(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmReplicDoc"));
    setWindowTitle(QStringLiteral("Replicação de Documento"));
    // Neither connection throws on failure, and both take the server address from the host before
    // each connect. ServerName then chooses the remote module each one calls.
    for (host::TNetConnection* net : {&netLancNFEntrada_, &netEstoque_}) {
        net->ThrowException = false;
        net->OnBeforeConnect = nfe::remote::takeHostAddress;
    }
    netLancNFEntrada_.ServerName = QString::fromLatin1(nfe::contract::kNFComplemento);
    netEstoque_.ServerName = QString::fromLatin1(nfe::contract::kEstoque);
    // Must run before GridOf below, because declareDatasets creates dtsTrabReplicDoc, which the
    // grid is bound to.
    declareDatasets();
    declareLookups();

    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    // The box is six characters wide but accepts four, the width that host::Ajusta pads model
    // codes to.
    medCodigo = InputBox(panCorpo, "medCodigo", 6);
    medCodigo->setMaxLength(4);
    btpReplicDoc = SearchButton(panCorpo, "btpReplicDoc", QStringLiteral("Replicação"));
    edtNmReplicDoc = LookupBox(panCorpo, "edtNmReplicDoc", 40);
    sbtCancel = new QPushButton(QStringLiteral("Limpar"), panCorpo);
    sbtCancel->setObjectName(QStringLiteral("sbtCancel"));
    sbtCancel->setToolTip(QStringLiteral("Limpar"));
    auto* codeLabel = new QLabel(QStringLiteral("Código:"), panCorpo);
    codeLabel->setBuddy(medCodigo);
    column->addWidget(
        Strip(panCorpo, {codeLabel, medCodigo, btpReplicDoc, edtNmReplicDoc, sbtCancel}));
    dbgTrabReplicDoc = GridOf(panCorpo, "dbgTrabReplicDoc", dtsTrabReplicDoc,
                              {"CDFILIORIGTRD", "CDFILIDESTTRD", "IDENTRSAIDTRD", "CDTIPOOPERTRD",
                               "CDSERIETRD", "DSITREPLDOC", "CDALMOXARTRD", "CDLOCESTQTRD"});
    // Columns() is edited as a copy and written back with SetColumns. Changing the copy alone
    // would not reach the grid.
    QVector<host::TColumn> columns = dbgTrabReplicDoc->Columns();
    // Code cells carry their names: wide enough for "0001 - Matriz São Paulo".
    for (host::TColumn& c : columns) {
        // Every code column (field name starting with "CD") gets the ellipsis button that raises
        // OnEditButtonClick and opens that column's search.
        if (c.FieldName.startsWith(QLatin1String("CD")))
            c.ButtonStyle = host::cbsEllipsis;
        // Series takes 60, direction takes 40, and every other column is a code column at 190.
        c.Width = c.FieldName == u"CDSERIETRD" ? 60 : c.FieldName == u"IDENTRSAIDTRD" ? 40 : 190;
    }
    dbgTrabReplicDoc->SetColumns(columns);
    column->addWidget(dbgTrabReplicDoc, 1);
    medCDFilial = InputBox(panCorpo, "medCDFilial", 6);
    medCDFilial->setMaxLength(4);
    btpFilial = SearchButton(panCorpo, "btpFilial", QStringLiteral("Filial"));
    edtNmFilial = LookupBox(panCorpo, "edtNmFilial", 30);
    auto* branchLabel = new QLabel(QStringLiteral("Filial geradora:"), panCorpo);
    branchLabel->setBuddy(medCDFilial);
    column->addWidget(Strip(panCorpo, {branchLabel, medCDFilial, btpFilial, edtNmFilial}));

    dbgTrabReplicDoc->OnEditButtonClick = [this](host::TDBGrid&) {
        dbgTrabReplicDocEditButtonClick();
    };
    dbgTrabReplicDoc->OnColExit = [this](host::TDBGrid&) { dbgTrabReplicDocColExit(); };
    // editingFinished also fires on focus loss when the text is unchanged. The modified flag
    // limits the check to real edits, and clearing it lets the next exit start fresh.
    host::connectGuarded(medCodigo, &QLineEdit::editingFinished, this, [this] {
        if (medCodigo->isModified())
            medCodigoExit();
        medCodigo->setModified(false);
    });
    host::connectGuarded(medCDFilial, &QLineEdit::editingFinished, this, [this] {
        if (medCDFilial->isModified())
            Vd_FilialEsp();
        medCDFilial->setModified(false);
    });
    host::connectGuarded(sbtCancel, &QPushButton::clicked, this, [this] { sbtCancelClick(); });
    // BeforePesq reloads cdsReplicDoc with an empty code, so the search window lists every model
    // for this branch and operation type.
    btpReplicDoc->SetDataSource(new host::TDataSource(this, &cdsReplicDoc));
    btpReplicDoc->Fields = QStringLiteral("NRREPLICDOC;DSREPLICDOC");
    btpReplicDoc->BeforePesq = [this](host::TBtnPesquisa&, bool&) { LoadModel(QString()); };
    // A picked model is written into the box and checked as if typed. Vd_Codigo then loads and
    // completes its lines.
    btpReplicDoc->AfterPesq = [this](host::TBtnPesquisa&) {
        medCodigo->setText(text(cdsReplicDoc, "NRREPLICDOC"));
        medCodigoExit();
    };
    btpFilial->SetDataSource(new host::TDataSource(this, &qryFilGerEsp.DataSet()));
    btpFilial->Fields = QStringLiteral("CDFILIAL;NMFILIAL");
    // A null P_CDFILIAL lists every branch. The pick goes through Vd_FilialEsp, the same check a
    // typed code gets.
    btpFilial->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        openLookup(qryFilGerEsp, {{"P_CDFILIAL", {}}});
    };
    btpFilial->AfterPesq = [this](host::TBtnPesquisa&) {
        medCDFilial->setText(text(qryFilGerEsp.DataSet(), "CDFILIAL"));
        Vd_FilialEsp();
    };
    resize(sizeHint().expandedTo(QSize(1320, 440)));

    // Created without being shown, the screen loads the lines at once: the closing reads them.
    host::guard([this] {
        // The filter is switched off so every loaded line is stamped with stLancamento, not only
        // the lines the current filter shows. completing_ keeps BeforePost's checks from running
        // on lines nobody typed. The filter is restored afterwards.
        if (!Cli_dfe99400::boShow) {
            LoadLines();
            cdsTrabReplicDoc.SetFiltered(false);
            for (cdsTrabReplicDoc.First(); !cdsTrabReplicDoc.Eof(); cdsTrabReplicDoc.Next()) {
                cdsTrabReplicDoc.Edit();
                cdsTrabReplicDoc.SetFieldValue(QStringLiteral("NRLANCTONFTRD"),
                                               Cli_dfe99400::stLancamento);
                completing_ = true;
                cdsTrabReplicDoc.Post();
                completing_ = false;
            }
            cdsTrabReplicDoc.SetFiltered(true);
            cdsTrabReplicDoc.First();
        }
        // Recorded whether or not the screen is shown; GeraReplicacao sends it to the server.
        Cli_dfe99400::stFiliProc = host::FiliProc();
    });
}

TfrmReplicDoc::~TfrmReplicDoc() {
    // dtsTrabReplicDoc is a child of the screen, so it outlives the cdsTrabReplicDoc member during
    // destruction. Detaching it here keeps it from pointing at a destroyed dataset.
    dtsTrabReplicDoc->SetDataSet(nullptr);
}

void TfrmReplicDoc::declareDatasets() {
    using records::Hidden;
    using records::Shown;
    // Hidden fields carry the invoice keys, the model keys and the looked-up names. Only titled
    // fields appear as grid columns.
    records::declareFields(cdsTrabReplicDoc, nfe::contract::layouts::trabReplicDoc(),
                           {{"CDFILIALTRD", nullptr, Hidden},
                            {"NRLANCTONFTRD", nullptr, Hidden},
                            {"CDFILIORIGTRD", "Filial Origem"},
                            {"CDFILIDESTTRD", "Filial Destino"},
                            {"IDENTRSAIDTRD", "E/S"},
                            {"CDTIPOOPERTRD", "Tipo de Operação"},
                            {"DSITREPLDOC", "Descrição"},
                            {"NMTIPOOPER", nullptr, Hidden},
                            {"NMFILIDEST", nullptr, Hidden},
                            {"NMFILIORIG", nullptr, Hidden},
                            {"NRREPLICDOC", nullptr, Hidden},
                            {"IDDOCREPLIC", nullptr, Hidden},
                            {"CDSERIETRD", "Série"},
                            {"CDALMOXARTRD", "Almoxarifado"},
                            {"CDLOCESTQTRD", "Localização"},
                            {"DSALMOXARIFE", nullptr, Hidden},
                            {"DSLOCALESTOQ", nullptr, Hidden}});
    // Fields must exist before the handlers below are attached through FieldByName.
    cdsTrabReplicDoc.CreateDataSet();
    // Code cells read "code - name".
    for (const CodeColumn& c : kCodeColumns)
        cdsTrabReplicDoc.FieldByName(QString::fromLatin1(c.field)).OnGetText =
            [this, name = QString::fromLatin1(c.name)](nfe::data::TField& field, QString& shown,
                                                       bool display) {
                // Only for display, and only when both code and name are filled. For example, code
                // "0001" with NMFILIORIG "Matriz" reads "0001 - Matriz". While editing, the bare
                // code is shown, so the editor never receives the name.
                shown = field.AsString();
                const QString n = cdsTrabReplicDoc.FieldByName(name).AsString().trimmed();
                if (display && !shown.trimmed().isEmpty() && !n.isEmpty())
                    shown = shown.trimmed() + QStringLiteral(" - ") + n;
            };
    // A changed code makes its name stale; a changed direction re-reads the type's name.
    for (const CodeColumn& c : kCodeColumns)
        cdsTrabReplicDoc.FieldByName(QString::fromLatin1(c.field)).OnChange =
            [this, name = QString::fromLatin1(c.name)](nfe::data::TField&) {
                // The name is refilled by the Vd_* check that runs when the column is left or the
                // line is posted.
                cdsTrabReplicDoc.SetFieldValue(name, QString());
            };
    cdsTrabReplicDoc.FieldByName(QStringLiteral("IDENTRSAIDTRD")).OnChange =
        [this](nfe::data::TField& field) {
            // Any value other than E or S leaves the operation type alone until BeforePost refuses
            // the direction.
            const QString direction = field.AsString().trimmed().toUpper();
            if (direction != u"E" && direction != u"S")
                return;
            // The current type is looked up under the new direction. A type not defined for that
            // direction is emptied along with its name. For example, "05" defined only for entries
            // is cleared when the line switches to "S". An empty type binds null, so the query may
            // return rows, but `known` is still false.
            openLookup(qryTipoOperac, {{"P_IDENTRSAIDOP", direction},
                                       {"P_CDTIPOOPER", text(cdsTrabReplicDoc, "CDTIPOOPERTRD")}});
            const bool known =
                !text(cdsTrabReplicDoc, "CDTIPOOPERTRD").isEmpty() && !qryTipoOperac.IsEmpty();
            if (!known)
                cdsTrabReplicDoc.SetFieldValue(QStringLiteral("CDTIPOOPERTRD"), QString());
            cdsTrabReplicDoc.SetFieldValue(QStringLiteral("NMTIPOOPER"),
                                           known ? text(qryTipoOperac.DataSet(), "NMTIPOOPER")
                                                 : QString());
        };
    // completing_ is set around posts made by the code itself (stamping or confirming), so only
    // lines the clerk types go through every check.
    cdsTrabReplicDoc.BeforePost = [this](TClientDataSet&) {
        if (!completing_)
            cdsTrabReplicDocBeforePost();
    };
    cdsTrabReplicDoc.OnNewRecord = [this](TClientDataSet&) { cdsTrabReplicDocNewRecord(); };
    // With no model, the invoice's own lines; with one, the model's lines.
    cdsTrabReplicDoc.OnFilterRecord = [this](TClientDataSet& ds, bool& accept) {
        // The model code is padded to four characters, so "12" matches stored "0012". With no
        // code, only lines whose IDDOCREPLIC is stFiliLanc + stLancamento are shown. With a code,
        // only that model's lines not yet tied to an invoice (empty IDDOCREPLIC) are shown.
        const QString code = host::Ajusta(medCodigo->text().trimmed(), 4);
        accept =
            medCodigo->text().trimmed().isEmpty()
                ? text(ds, "IDDOCREPLIC") == Cli_dfe99400::stFiliLanc + Cli_dfe99400::stLancamento
                : text(ds, "NRREPLICDOC") == code && text(ds, "IDDOCREPLIC").isEmpty();
    };
    // Filtered from the start, so the grid never shows lines of other models or invoices.
    cdsTrabReplicDoc.SetFiltered(true);
    dtsTrabReplicDoc = new host::TDataSource(this, &cdsTrabReplicDoc);
    // One row per replication model. Vd_Codigo locates rows by CDFILIAL, CDTIPOOPER and
    // NRREPLICDOC, and FormShow reads IDREPLAUTONF to lock automatic models.
    records::declareFields(cdsReplicDoc, nfe::contract::layouts::replicDoc(),
                           {{"NRREPLICDOC", "Código"},
                            {"DSREPLICDOC", "Descrição"},
                            {"CDFILIAL", nullptr, Hidden},
                            {"IDENTRSAIDOP", nullptr, Hidden},
                            {"CDTIPOOPER", nullptr, Hidden},
                            {"IDREPLAUTONF", nullptr, Hidden}});
    cdsReplicDoc.CreateDataSet();
    // Starts empty in the server's return layout, so IsEmpty can be read before any call.
    cdsIrregEst.SetData({nfe::contract::layouts::retornoFecha(), {}});
}

void TfrmReplicDoc::declareLookups() {
    // COALESCE makes a null P_CDFILIAL list every branch. CDEMPRESA and CDINSCESTA key the exit
    // series lookup.
    qryFilial.SetSQL(QStringLiteral(
        "SELECT CDFILIAL, NMFILIAL, CDEMPRESA, CDINSCESTA FROM FILIAL WHERE CDFILIAL = "
        "COALESCE(:P_CDFILIAL, CDFILIAL) ORDER BY CDFILIAL"));
    // Always restricted to one direction. The type code itself is optional.
    qryTipoOperac.SetSQL(QStringLiteral(
        "SELECT IDENTRSAIDOP, CDTIPOOPER, NMTIPOOPER FROM TIPOOPERAC WHERE IDENTRSAIDOP = "
        ":P_IDENTRSAIDOP AND CDTIPOOPER = COALESCE(:P_CDTIPOOPER, CDTIPOOPER) ORDER BY "
        "CDTIPOOPER"));
    // Exit series belong to a company and state registration. The callers take both from the
    // line's origin branch.
    qrySerieNF.SetSQL(QStringLiteral(
        "SELECT CDSERIE, DSSERIE FROM SERIENF WHERE CDEMPRESA = :P_CDEMPRESA AND CDINSCESTA = "
        ":P_CDINSCESTA AND CDSERIE = COALESCE(:P_CDSERIE, CDSERIE) ORDER BY CDSERIE"));
    // Entry series are not tied to a branch, so only the series code filters them.
    qrySerieEntr.SetSQL(QStringLiteral(
        "SELECT CDSERIEENTR, DSSERIEENTR FROM SERIEENTR WHERE CDSERIEENTR = COALESCE(:P_CDSERIE, "
        "CDSERIEENTR) ORDER BY CDSERIEENTR"));
    // Rows whose code is a single space are excluded, because a space marks a line whose branch
    // keeps no warehouses.
    qryAlmoxarife.SetSQL(QStringLiteral(
        "SELECT CDALMOXARIFE, DSALMOXARIFE FROM ALMOXARIFADO WHERE CDFILIAL = :P_CDFILIAL AND "
        "CDALMOXARIFE = COALESCE(:P_CDALMOXARIFE, CDALMOXARIFE) AND CDALMOXARIFE <> ' ' ORDER BY "
        "CDALMOXARIFE"));
    // A location is looked up within both the branch and the line's warehouse, and single-space
    // codes are excluded as for warehouses.
    qryLocalizacao.SetSQL(QStringLiteral(
        "SELECT CDLOCALESTOQ, DSLOCALESTOQ FROM LOCALESTOQUE WHERE CDFILIAL = :P_CDFILIAL AND "
        "CDALMOXARIFE = :P_CDALMOXARIFE AND CDLOCALESTOQ = COALESCE(:P_CDLOCALESTOQ, "
        "CDLOCALESTOQ) AND CDLOCALESTOQ <> ' ' ORDER BY CDLOCALESTOQ"));
    // Same as qryFilial plus the branch's default series, which Vd_FilialEsp requires and
    // GeraReplicacao sends.
    qryFilGerEsp.SetSQL(QStringLiteral(
        "SELECT CDFILIAL, NMFILIAL, CDEMPRESA, CDINSCESTA, CDSERIE FROM FILIAL WHERE CDFILIAL = "
        "COALESCE(:P_CDFILIAL, CDFILIAL) ORDER BY CDFILIAL"));
}

// ---- the lines

void TfrmReplicDoc::cdsTrabReplicDocNewRecord() {
    // A line typed in the grid gets the invoice keys and the current model code, padded to four as
    // the filter pads it. Without that padding, a code like "12" would not match and the line
    // would vanish from the grid once posted.
    const QString code = medCodigo->text().trimmed();
    cdsTrabReplicDoc.SetFieldValue(QStringLiteral("CDFILIALTRD"), Cli_dfe99400::stFiliLanc);
    cdsTrabReplicDoc.SetFieldValue(QStringLiteral("NRLANCTONFTRD"), Cli_dfe99400::stLancamento);
    cdsTrabReplicDoc.SetFieldValue(QStringLiteral("NRREPLICDOC"),
                                   code.isEmpty() ? QString() : host::Ajusta(code, 4));
    // A line typed for this invoice with no model belongs to it, as its stored lines do.
    if (code.isEmpty())
        cdsTrabReplicDoc.SetFieldValue(QStringLiteral("IDDOCREPLIC"),
                                       Cli_dfe99400::stFiliLanc + Cli_dfe99400::stLancamento);
    // The cursor starts on the first column (origin branch) of the new line.
    dbgTrabReplicDoc->SetSelectedIndex(0);
}

// The branch whose stock a line moves: the destination for an entry ("E"), the origin otherwise.
// For example, E with origin 0001 and destination 0002 gives 0002.
QString TfrmReplicDoc::LineBranch() {
    return text(cdsTrabReplicDoc, "IDENTRSAIDTRD") == u"E"
               ? text(cdsTrabReplicDoc, "CDFILIDESTTRD")
               : text(cdsTrabReplicDoc, "CDFILIORIGTRD");
}

// IndiceCol gives a negative index when the grid has no such column, and the selection is then
// left as is. The EAbort thrown afterwards ends the Post or loop that called the check, so callers
// never continue past a refusal.
void TfrmReplicDoc::RefuseLine(const char* field, const QString& message) {
    const int at = host::IndiceCol(*dbgTrabReplicDoc, QString::fromLatin1(field));
    if (at >= 0)
        dbgTrabReplicDoc->SetSelectedIndex(at);
    dbgTrabReplicDoc->setFocus(Qt::OtherFocusReason);
    host::MensErro(message);
    throw host::EAbort();
}

void TfrmReplicDoc::Vd_Filial(const char* field, const char* nameField, const char* required,
                              const char* missing) {
    // An empty code is refused with the `required` message. An unknown code is refused with the
    // `missing` message.
    const QString code = text(cdsTrabReplicDoc, field);
    if (code.isEmpty())
        RefuseLine(field, msg(required));
    // Padded to four, e.g. "1" becomes "0001". It is written back only when it differs, because
    // the write fires OnChange and clears the name, which is refilled at the end.
    const QString padded = host::Ajusta(code, 4);
    if (padded != code)
        cdsTrabReplicDoc.SetFieldValue(QString::fromLatin1(field), padded);
    openLookup(qryFilial, {{"P_CDFILIAL", padded}});
    if (qryFilial.IsEmpty())
        RefuseLine(field, msg(missing));
    cdsTrabReplicDoc.SetFieldValue(QString::fromLatin1(nameField),
                                   text(qryFilial.DataSet(), "NMFILIAL"));
}

// An empty series is refused only when `required`. Entry series must exist in SERIEENTR. Exit
// series must exist among the origin branch's company and state-registration series.
void TfrmReplicDoc::Vd_Serie(bool required) {
    const QString series = text(cdsTrabReplicDoc, "CDSERIETRD");
    if (series.isEmpty()) {
        if (required)
            RefuseLine("CDSERIETRD", msg("Serie_Inf"));
        return;
    }
    if (text(cdsTrabReplicDoc, "IDENTRSAIDTRD") == u"E") {
        openLookup(qrySerieEntr, {{"P_CDSERIE", series}});
        if (qrySerieEntr.IsEmpty())
            RefuseLine("CDSERIETRD", msg("Serie_Cad"));
        return;
    }
    // An exit leaves from the origin branch, so that branch's company and registration select the
    // series list.
    openLookup(qryFilial, {{"P_CDFILIAL", text(cdsTrabReplicDoc, "CDFILIORIGTRD")}});
    openLookup(qrySerieNF, {{"P_CDEMPRESA", text(qryFilial.DataSet(), "CDEMPRESA")},
                            {"P_CDINSCESTA", text(qryFilial.DataSet(), "CDINSCESTA")},
                            {"P_CDSERIE", series}});
    if (qrySerieNF.IsEmpty())
        RefuseLine("CDSERIETRD", msg("Serie_Cad"));
}

void TfrmReplicDoc::Vd_TipoOper() {
    const QString type = text(cdsTrabReplicDoc, "CDTIPOOPERTRD");
    if (type.isEmpty())
        RefuseLine("CDTIPOOPERTRD", msg("TipoOper_Inf"));
    // Operation types are two characters, e.g. "5" becomes "05". The write-back clears NMTIPOOPER
    // through OnChange, and the lookup below refills it.
    const QString padded = host::Ajusta(type, 2);
    if (padded != type)
        cdsTrabReplicDoc.SetFieldValue(QStringLiteral("CDTIPOOPERTRD"), padded);
    // The type is checked under the line's direction, so a type valid only for the other direction
    // is refused.
    openLookup(qryTipoOperac, {{"P_IDENTRSAIDOP", text(cdsTrabReplicDoc, "IDENTRSAIDTRD")},
                               {"P_CDTIPOOPER", padded}});
    if (qryTipoOperac.IsEmpty())
        RefuseLine("CDTIPOOPERTRD", msg("TipoOper_Cad"));
    cdsTrabReplicDoc.SetFieldValue(QStringLiteral("NMTIPOOPER"),
                                   text(qryTipoOperac.DataSet(), "NMTIPOOPER"));
}

void TfrmReplicDoc::Vd_Almox(bool required) {
    // The branch depends on direction, so a warehouse is always checked against the branch whose
    // stock moves.
    const QString branch = LineBranch();
    const QString code = text(cdsTrabReplicDoc, "CDALMOXARTRD");
    // Whether the branch uses warehouses is asked of the stock module through netEstoque_. An
    // empty code is refused only when the branch uses them and `required` is set.
    if (code.isEmpty()) {
        // A branch that keeps no warehouses stores a single space.
        if (!host::Utiliza_Almoxarifado(netEstoque_, branch))
            cdsTrabReplicDoc.SetFieldValue(QStringLiteral("CDALMOXARTRD"), QStringLiteral(" "));
        else if (required)
            RefuseLine("CDALMOXARTRD", msg("Almox_Inf"));
        return;
    }
    // A given code must exist in that branch; its description fills the hidden DSALMOXARIFE.
    openLookup(qryAlmoxarife, {{"P_CDFILIAL", branch}, {"P_CDALMOXARIFE", code}});
    if (qryAlmoxarife.IsEmpty())
        RefuseLine("CDALMOXARTRD", msg("Almox_NCad"));
    cdsTrabReplicDoc.SetFieldValue(QStringLiteral("DSALMOXARIFE"),
                                   text(qryAlmoxarife.DataSet(), "DSALMOXARIFE"));
}

void TfrmReplicDoc::Vd_Local(bool required) {
    const QString branch = LineBranch();
    const QString code = text(cdsTrabReplicDoc, "CDLOCESTQTRD");
    // Same rule as warehouses: a branch without stock locations stores a single space, and
    // otherwise an empty code is refused only when required.
    if (code.isEmpty()) {
        if (!host::Utiliza_LocalEstoque(netEstoque_, branch))
            cdsTrabReplicDoc.SetFieldValue(QStringLiteral("CDLOCESTQTRD"), QStringLiteral(" "));
        else if (required)
            RefuseLine("CDLOCESTQTRD", msg("Local_Inf"));
        return;
    }
    // The location is checked under the line's warehouse, which is why the callers settle the
    // warehouse first.
    openLookup(qryLocalizacao, {{"P_CDFILIAL", branch},
                                {"P_CDALMOXARIFE", text(cdsTrabReplicDoc, "CDALMOXARTRD")},
                                {"P_CDLOCALESTOQ", code}});
    if (qryLocalizacao.IsEmpty())
        RefuseLine("CDLOCESTQTRD", msg("Local_NCad"));
    cdsTrabReplicDoc.SetFieldValue(QStringLiteral("DSLOCALESTOQ"),
                                   text(qryLocalizacao.DataSet(), "DSLOCALESTOQ"));
}

void TfrmReplicDoc::cdsTrabReplicDocBeforePost() {
    // The order matters. Branches come first because LineBranch and the series lookup read them.
    // The direction comes before the series and the type, which depend on it. The warehouse comes
    // before the location. Any refusal throws out of Post and leaves the line in edit.
    Vd_Filial("CDFILIORIGTRD", "NMFILIORIG", "CDFILIORIGTRD_Inf", "CDFILIORIGTRD_Cad");
    Vd_Filial("CDFILIDESTTRD", "NMFILIDEST", "CDFILIDESTTRD_Inf", "CDFILIDESTTRD_Cad");
    // Upper-cased here, so the direction check accepts either case.
    const QString direction = text(cdsTrabReplicDoc, "IDENTRSAIDTRD").toUpper();
    if (direction != u"E" && direction != u"S")
        RefuseLine("IDENTRSAIDTRD", msg("E/S_Inf"));
    // Origin and destination are compared after Vd_Filial padded both, so "1" and "0001" count as
    // the same branch.
    if (text(cdsTrabReplicDoc, "CDFILIDESTTRD") == text(cdsTrabReplicDoc, "CDFILIORIGTRD"))
        RefuseLine("CDFILIDESTTRD", msg("Filial_Inv"));
    // An exit line typed in the grid needs its output series; a model's line may take the
    // mirror branch's.
    Vd_Serie(direction == u"S" && dbgTrabReplicDoc->hasFocus());
    Vd_TipoOper();
    // Not required while typing. sbtConfirmaClick checks every line again with both required.
    Vd_Almox(false);
    Vd_Local(false);
}

void TfrmReplicDoc::dbgTrabReplicDocColExit() {
    // Checks only a line being edited and a non-empty cell, so leaving an empty cell raises no
    // "required" message until the line is posted.
    nfe::data::TField* field = dbgTrabReplicDoc->SelectedField();
    if (!field || !cdsTrabReplicDoc.Editing() || field->AsString().trimmed().isEmpty())
        return;
    const QString name = field->FieldName();
    if (name == u"CDFILIORIGTRD")
        Vd_Filial("CDFILIORIGTRD", "NMFILIORIG", "CDFILIORIGTRD_Inf", "CDFILIORIGTRD_Cad");
    else if (name == u"CDFILIDESTTRD")
        Vd_Filial("CDFILIDESTTRD", "NMFILIDEST", "CDFILIDESTTRD_Inf", "CDFILIDESTTRD_Cad");
    else if (name == u"CDTIPOOPERTRD" && !text(cdsTrabReplicDoc, "IDENTRSAIDTRD").isEmpty())
        Vd_TipoOper();
    else if (name == u"CDSERIETRD" && !text(cdsTrabReplicDoc, "IDENTRSAIDTRD").isEmpty())
        Vd_Serie(false);
    else if (name == u"CDALMOXARTRD")
        Vd_Almox(false);
    else if (name == u"CDLOCESTQTRD")
        Vd_Local(false);
}

void TfrmReplicDoc::dbgTrabReplicDocEditButtonClick() {
    // Chooses the lookup from the selected column, and opens it with a null code so the window
    // lists every choice.
    nfe::data::TField* field = dbgTrabReplicDoc->SelectedField();
    if (!field)
        return;
    const QString name = field->FieldName();
    const QString direction = text(cdsTrabReplicDoc, "IDENTRSAIDTRD");
    nfe::db::TADOIBQuery* q = nullptr;
    const char* caption = nullptr;
    QString value;
    if (name == u"CDFILIORIGTRD" || name == u"CDFILIDESTTRD") {
        openLookup(qryFilial, {{"P_CDFILIAL", {}}});
        q = &qryFilial;
        caption = "Filial";
        value = QStringLiteral("CDFILIAL");
    } else if (name == u"CDTIPOOPERTRD" && !direction.isEmpty()) {
        openLookup(qryTipoOperac, {{"P_IDENTRSAIDOP", direction}, {"P_CDTIPOOPER", {}}});
        q = &qryTipoOperac;
        caption = "TipoOper";
        value = QStringLiteral("CDTIPOOPER");
    } else if (name == u"CDSERIETRD" && direction == u"E") {
        openLookup(qrySerieEntr, {{"P_CDSERIE", {}}});
        q = &qrySerieEntr;
        caption = "SerieEntr";
        value = QStringLiteral("CDSERIEENTR");
    } else if (name == u"CDSERIETRD" && direction == u"S") {
        openLookup(qryFilial, {{"P_CDFILIAL", text(cdsTrabReplicDoc, "CDFILIORIGTRD")}});
        openLookup(qrySerieNF, {{"P_CDEMPRESA", text(qryFilial.DataSet(), "CDEMPRESA")},
                                {"P_CDINSCESTA", text(qryFilial.DataSet(), "CDINSCESTA")},
                                {"P_CDSERIE", {}}});
        q = &qrySerieNF;
        caption = "SerieSaid";
        value = QStringLiteral("CDSERIE");
    } else if (name == u"CDALMOXARTRD") {
        // Warehouses and locations are listed for LineBranch, and locations only within the line's
        // current warehouse.
        openLookup(qryAlmoxarife, {{"P_CDFILIAL", LineBranch()}, {"P_CDALMOXARIFE", {}}});
        q = &qryAlmoxarife;
        caption = "Almoxarifado";
        value = QStringLiteral("CDALMOXARIFE");
    } else if (name == u"CDLOCESTQTRD") {
        openLookup(qryLocalizacao, {{"P_CDFILIAL", LineBranch()},
                                    {"P_CDALMOXARIFE", text(cdsTrabReplicDoc, "CDALMOXARTRD")},
                                    {"P_CDLOCALESTOQ", {}}});
        q = &qryLocalizacao;
        caption = "Localização";
        value = QStringLiteral("CDLOCALESTOQ");
    }
    // Reached for a column with no search, or for a series or type on a line without a direction.
    if (!q)
        return;
    host::TDataSource source(nullptr, &q->DataSet());
    // Pesquisar shows the search window over a temporary data source. It returns false when the
    // clerk closes it without a pick.
    if (!host::Pesquisar(source, msg(caption)))
        return;
    // The picked code is written trimmed, then checked through dbgTrabReplicDocColExit as if
    // typed, which also fills its name.
    if (!cdsTrabReplicDoc.Editing())
        cdsTrabReplicDoc.Edit();
    cdsTrabReplicDoc.SetFieldValue(name, q->DataSet().FieldByName(value).AsString().trimmed());
    dbgTrabReplicDocColExit();
}

// ---- the mirror branch

void TfrmReplicDoc::Vd_FilialEsp() {
    // The name box is cleared first, so an emptied code leaves no stale name.
    edtNmFilial->clear();
    const QString code = medCDFilial->text().trimmed();
    if (code.isEmpty())
        return;
    // The padded code is written back, so the lookup and GeraReplicacao both read "0001" rather
    // than "1".
    medCDFilial->setText(host::Ajusta(code, 4));
    openLookup(qryFilGerEsp, {{"P_CDFILIAL", medCDFilial->text()}});
    const auto refuse = [this](const char* key) {
        medCDFilial->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg(key));
    };
    if (qryFilGerEsp.IsEmpty())
        refuse("Filial_Cad");
    // The mirror branch needs a default series, which GeraReplicacao sends with its company.
    if (text(qryFilGerEsp.DataSet(), "CDSERIE").isEmpty())
        refuse("Fil_Ser");
    edtNmFilial->setText(text(qryFilGerEsp.DataSet(), "NMFILIAL"));
}
