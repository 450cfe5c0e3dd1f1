/*
 * A filter dialog that chooses which entry invoices the entry screen lists: a counterpart kind
 * (customer, supplier, branch or all) with a tax id or branch code checked in the reference
 * database when its box is left, issue and entry periods, and lists of series and operation types.
 * Confirming checks these criteria, remembers them in remembered_ and asks the entry screen to
 * load its list through GetRomaneioNF. Every showing restores the remembered criteria.
 * stCdCliente_ holds the customer picked in the search and narrows later customer checks. The
 * series and operation-type lists live as strings on the entry screen and are edited in place.
 */
#include "screens/filtro_nf_entrada.h"

#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "messages/catalog.h"
#include "package/lookup_db.h"
#include "platform/host/context.h"
#include "platform/host/date_edit.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/exit_check.h"
#include "platform/host/guard.h"
#include "platform/host/numbers_dates.h"
#include "platform/host/screens/keyboard.h"
#include "platform/host/searches.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace entry_layout;

namespace {

// Messages are read by key from the "msgPadrao" catalogue of TfrmFiltroNFEntrada.
QString msg(const QString& key) {
    return messages::catalog(QStringLiteral("TfrmFiltroNFEntrada"), QStringLiteral("msgPadrao"))
        .Msg(key);
}

// Binds the values and opens the query on the reference database.
void openLookup(nfe::db::TADOIBQuery& query,
                std::initializer_list<std::pair<const char*, QString>> values) {
    // Every lookup runs against the package's lookup database, and all parameters are bound as
    // strings before the query is opened.
    query.SetDatabase(nfe::package::lookupDb());
    for (const auto& [name, value] : values)
        query.ParamByName(QString::fromLatin1(name)).AsString = value;
    query.Open();
}

// The search windows show titled columns, not the database's names.
void titleColumns(nfe::db::TADOIBQuery& query,
                  std::initializer_list<std::pair<const char*, const char*>> titles) {
    auto& rows = query.DataSet();
    for (const auto& [field, title] : titles)
        rows.FieldByName(QString::fromLatin1(field)).SetDisplayLabel(QString::fromUtf8(title));
}

// A tax id is typed bare, up to 14 letters or digits, until its person type is known.
void openTaxId(QLineEdit* box) {
    box->setInputMask(
        host::parseEditMask(host::PictPess(QStringLiteral("I")) + QStringLiteral(";0; "))
            .qtInputMask);
}

// A tax id found in the register is shown in its person type's picture.
void showTaxId(QLineEdit* box, const QString& personType, const QString& taxId) {
    // The old mask is dropped first so the formatted text is not read through the bare tax-id
    // mask.
    box->setInputMask(QString());
    box->setText(host::FormatMaskText(host::PictPess(personType), taxId.trimmed()));
}

// The customer or supplier the query is on (the columns end in suffix): its tax id in its
// picture and its name.
void showParty(nfe::db::TADOIBQuery& query, QLineEdit* taxIdBox, QLineEdit* nameBox,
               const char* suffix) {
    auto& rows = query.DataSet();
    const auto value = [&](const char* prefix) {
        // Field names are the prefix followed by the suffix: with "CLIE" it reads IDTPIJURCLIE,
        // NRINSJURCLIE and NMRAZSOCCLIE.
        return rows.FieldByName(QLatin1String(prefix) + QLatin1String(suffix)).AsString();
    };
    showTaxId(taxIdBox, value("IDTPIJUR"), value("NRINSJUR"));
    nameBox->setText(value("NMRAZSOC"));
}

// A code the register does not hold puts the operator back on its box with the catalogue's text.
void requireRow(const nfe::db::TADOIBQuery& query, QLineEdit* box, const char* key) {
    if (!query.IsEmpty())
        return;
    box->setFocus(Qt::OtherFocusReason);
    host::MensErro(msg(QString::fromLatin1(key)));
}

// A remembered code goes back as it was shown; an empty box waits for a new tax id.
void restoreCode(QLineEdit* box, const QString& shown) {
    box->setInputMask(QString());
    box->setText(shown);
    if (shown.isEmpty())
        openTaxId(box);
}

// A list counts as empty when only commas and blanks are left. Example: ", ," and "" are empty,
// while "1," is not.
bool noCodes(const QString& list) {
    return QString(list).remove(QLatin1Char(',')).trimmed().isEmpty();
}

// The captions of every group in one column, so the boxes of all groups start at one edge.
void alignLabels(QWidget* body) {
    QList<QLabel*> labels;
    for (auto* form : body->findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole))
                if (auto* label = qobject_cast<QLabel*>(item->widget()))
                    labels << label;
    // The counterpart pages carry their captions inside the row they span.
    for (auto* pages : body->findChildren<QStackedWidget*>())
        labels << pages->findChildren<QLabel*>();
    // Every caption takes the width of the widest one, so captions in separate form layouts and in
    // the stacked pages line up at one edge.
    int width = 0;
    for (QLabel* label : labels)
        width = std::max(width, label->sizeHint().width());
    for (QLabel* label : labels) {
        label->setMinimumWidth(width);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

// The buddy lets the caption's & shortcut move focus to its box.
QLabel* labelFor(QWidget* parent, const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// The order matters. The builders create the controls that SetTabOrder, prepareLookups and the
// defaults use, and alignLabels must run after every caption exists. remember() comes last and
// stores the defaults as the criteria the first showing restores.
TfrmFiltroNFEntrada::TfrmFiltroNFEntrada(TfrmLancNFEntrada& entry, QWidget* parent)
    : host::TfrmRotiGeral(parent), entry_(&entry) {
    setObjectName(QStringLiteral("frmFiltroNFEntrada"));
    setWindowTitle(QStringLiteral("Filtro de Lançamento de Notas Fiscais"));
    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    buildCounterpart(panCorpo);
    buildPeriods(panCorpo);
    buildLists(panCorpo);
    buildButtons();
    alignLabels(panCorpo);
    host::SetTabOrder({cbbDestRem,  medCliente,   btpCliente,  medFornecedor,    btpFornecedor,
                       medFilial,   depEmisIni,   depEmisFim,  depEntrIni,       depEntrFim,
                       rdgTodos,    rdgLista,     btpSerie,    rdgTodosTipoOper, rdgListaTipoOper,
                       btpTipoOper, sbtConfirmar, sbtCancelar, sbtIncNF,         sbtDesfazer});
    prepareLookups();

    // A new filter lists every invoice entered this month.
    cbbDestRem->setCurrentIndex(kTodos);
    cbbDestRemChange();
    rdgTodos->setChecked(true);
    rdgTodosTipoOper->setChecked(true);
    Atualiza_Datas();
    remember();
    // The dialog is never narrower than 560 pixels.
    resize(sizeHint().expandedTo(QSize(560, 0)));
}

TfrmFiltroNFEntrada::~TfrmFiltroNFEntrada() = default;

// ---- layout

void TfrmFiltroNFEntrada::buildCounterpart(QWidget* body) {
    QGroupBox* group = Group(body, "grbDestRem", QStringLiteral("Remetente"));
    auto* form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbbDestRem = new QComboBox(group);
    cbbDestRem->setObjectName(QStringLiteral("cbbDestRem"));
    cbbDestRem->addItems({QStringLiteral("Cliente"), QStringLiteral("Fornecedor"),
                          QStringLiteral("Filial"), QStringLiteral("Todos")});
    SizeForChars(cbbDestRem, 14);
    form->addRow(labelFor(group, QStringLiteral("&Tipo:"), cbbDestRem), cbbDestRem);

    nbkCliente = new QStackedWidget(group);
    nbkCliente->setObjectName(QStringLiteral("nbkCliente"));
    const auto page = [this, form](QLineEdit* code, QWidget* search, QLineEdit* name,
                                   const QString& caption) {
        auto* strip = new QWidget(nbkCliente);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(3);
        QLabel* label = labelFor(strip, caption, code);
        // The caption's name comes from its box's name: "medCliente" gives "lblCliente".
        label->setObjectName(QStringLiteral("lbl") + code->objectName().mid(3));
        row->addWidget(label);
        // The caption keeps the form's distance to its box, as the other rows do.
        row->addSpacing(form->horizontalSpacing() - row->spacing());
        // A null search button, as on the branch page, is skipped, and only the name box takes the
        // stretch.
        for (QWidget* w : {static_cast<QWidget*>(code), search, static_cast<QWidget*>(name)})
            if (w)
                row->addWidget(w, w == name ? 1 : 0);
        nbkCliente->addWidget(strip);
    };
    medCliente = InputBox(nbkCliente, "medCliente", 18);
    btpCliente = SearchButton(nbkCliente, "btpCliente", msg("Cliente") + '|' + msg("Clie_emp"));
    edtNmCliente = LookupBox(nbkCliente, "edtNmCliente");
    page(medCliente, btpCliente, edtNmCliente, QStringLiteral("CNPJ/CPF:"));
    medFornecedor = InputBox(nbkCliente, "medFornecedor", 18);
    btpFornecedor =
        SearchButton(nbkCliente, "btpFornecedor", msg("Fornecedor") + '|' + msg("Forn_emp"));
    edtNmFornecedor = LookupBox(nbkCliente, "edtNmFornecedor");
    page(medFornecedor, btpFornecedor, edtNmFornecedor, QStringLiteral("CNPJ/CPF:"));
    medFilial = InputBox(nbkCliente, "medFilial", 4);
    medFilial->setInputMask(QStringLiteral("9999; "));
    edtNmFilial = LookupBox(nbkCliente, "edtNmFilial");
    page(medFilial, nullptr, edtNmFilial, QStringLiteral("Código:"));
    nbkCliente->addWidget(new QWidget(nbkCliente)); // "Todos": nothing to type
    form->addRow(nbkCliente);
    body->layout()->addWidget(group);

    // A code is checked when the operator leaves its box, and typing a new tax id forgets the
    // customer picked in the search.
    for (QLineEdit* box : {medCliente, medFornecedor, medFilial})
        box->installEventFilter(this);
    // Only the customer box forgets a picked code on typing. A code picked in the search narrows
    // Vd_Cliente to that one customer, and a retyped tax id must not keep it.
    connect(medCliente, &QLineEdit::textEdited, this, [this] { stCdCliente_.clear(); });
    host::connectGuarded(cbbDestRem, &QComboBox::activated, this, [this] { cbbDestRemChange(); });
}

void TfrmFiltroNFEntrada::buildPeriods(QWidget* body) {
    QGroupBox* group = Group(body, "grbPeriodo", QStringLiteral("Período"));
    auto* form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Each period is two ten-character date boxes with "a" between them on one row, captioned with
    // the start box as the caption's buddy.
    const auto period = [&](const char* startName, const char* endName, const QString& caption,
                            host::TDateEditPlus*& start, host::TDateEditPlus*& end) {
        start = new host::TDateEditPlus(group);
        end = new host::TDateEditPlus(group);
        start->setObjectName(QString::fromLatin1(startName));
        end->setObjectName(QString::fromLatin1(endName));
        for (QLineEdit* box : {static_cast<QLineEdit*>(start), static_cast<QLineEdit*>(end)})
            SizeForChars(box, 10);
        auto* strip = new QWidget(group);
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(start);
        row->addWidget(new QLabel(QStringLiteral("a"), strip));
        row->addWidget(end);
        row->addStretch(1);
        form->addRow(labelFor(group, caption, start), strip);
    };
    period("depEmisIni", "depEmisFim", QStringLiteral("&Emissão:"), depEmisIni, depEmisFim);
    period("depEntrIni", "depEntrFim", QStringLiteral("E&ntrada:"), depEntrIni, depEntrFim);
    body->layout()->addWidget(group);
}

void TfrmFiltroNFEntrada::buildLists(QWidget* body) {
    auto* strip = new QWidget(body);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    const auto choice = [&](const char* name, const QString& title, QRadioButton*& all,
                            const char* allName, QRadioButton*& list, const char* listName,
                            QToolButton*& button, const char* buttonName) {
        QGroupBox* group = Group(strip, name, title);
        auto* line = new QHBoxLayout(group);
        all = new QRadioButton(QStringLiteral("Todos"), group);
        all->setObjectName(QString::fromLatin1(allName));
        list = new QRadioButton(QStringLiteral("Lista"), group);
        list->setObjectName(QString::fromLatin1(listName));
        button = new QToolButton(group);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setText(QStringLiteral("..."));
        button->setToolTip(title);
        button->setEnabled(false);
        line->addWidget(all);
        line->addWidget(list);
        line->addWidget(button);
        line->addStretch(1);
        row->addWidget(group, 1);
        connect(list, &QRadioButton::toggled, button, &QToolButton::setEnabled);
    };
    choice("grbSerie", msg("Serie"), rdgTodos, "rdgTodos", rdgLista, "rdgLista", btpSerie,
           "btpSerie");
    choice("grbTipoOper", msg("TipoOper"), rdgTodosTipoOper, "rdgTodosTipoOper", rdgListaTipoOper,
           "rdgListaTipoOper", btpTipoOper, "btpTipoOper");
    host::connectGuarded(btpSerie, &QToolButton::clicked, this, [this] { btpSerieClick(); });
    host::connectGuarded(btpTipoOper, &QToolButton::clicked, this, [this] { btpTipoOperClick(); });
    body->layout()->addWidget(strip);
}

void TfrmFiltroNFEntrada::buildButtons() {
    sbtIncNF = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon),
                               QStringLiteral("&Incluir Nota Fiscal"), this);
    sbtIncNF->setObjectName(QStringLiteral("sbtIncNF"));
    sbtDesfazer = new QPushButton(style()->standardIcon(QStyle::SP_DialogResetButton),
                                  QStringLiteral("&Desfazer"), this);
    sbtDesfazer->setObjectName(QStringLiteral("sbtDesfazer"));
    // The base's row of buttons is the last item of its column; these go at its left.
    auto* column = static_cast<QBoxLayout*>(layout());
    // This relies on the base's layout, whose last item must be a box layout holding its buttons.
    auto* row = static_cast<QBoxLayout*>(column->itemAt(column->count() - 1)->layout());
    row->insertWidget(0, sbtIncNF);
    row->insertWidget(1, sbtDesfazer);
    // Leaving a half-typed code for these must not check it first.
    for (QPushButton* b : {sbtIncNF, sbtDesfazer, sbtCancelar})
        b->setFocusPolicy(Qt::TabFocus);
    host::connectGuarded(sbtIncNF, &QPushButton::clicked, this, [this] { sbtIncNFClick(); });
    host::connectGuarded(sbtDesfazer, &QPushButton::clicked, this, [this] { sbtDesfazerClick(); });
}

void TfrmFiltroNFEntrada::prepareLookups() {
    // Each query has a flag parameter that switches a condition off. With P_TODOS = 'T' every row
    // passes the tax-id test, and with 'N' only rows with that tax id pass. The customer query's
    // P_TODOSCLIE switches off the customer-code test the same way.
    qryCliente.SetSQL(QStringLiteral(
        "SELECT CDCLIENTE, IDTPIJURCLIE, NRINSJURCLIE, NMRAZSOCCLIE, NMFANTCLIE FROM CLIENTE "
        "WHERE ((NRINSJURCLIE = :P_NRINSJURCLIE) OR (:P_TODOS = 'T')) "
        "AND ((CDCLIENTE = :P_CDCLIENTE) OR (:P_TODOSCLIE = 'T')) ORDER BY NRINSJURCLIE"));
    qryFornecedor.SetSQL(QStringLiteral(
        "SELECT IDTPIJURFORN, NRINSJURFORN, NMRAZSOCFORN, NMFANTFORN FROM FORNECEDOR "
        "WHERE (NRINSJURFORN = :P_NRINSJURFORN) OR (:P_TODOS = 'T') ORDER BY NMRAZSOCFORN"));
    qryFilial.SetSQL(QStringLiteral("SELECT CDFILIAL, NMFILIAL FROM FILIAL "
                                    "WHERE (CDFILIAL = :P_CDFILIAL) OR (:P_TCDFILIAL = 'T') "
                                    "ORDER BY CDFILIAL"));
    qrySerieEntr.SetSQL(QStringLiteral("SELECT CDSERIEENTR, DSSERIEENTR FROM SERIEENTR "
                                       "WHERE (CDSERIEENTR = :P_SERIE) OR (:P_TODOS = 'T') "
                                       "ORDER BY CDSERIEENTR"));
    qryTipoOper.SetSQL(
        QStringLiteral("SELECT CDTIPOOPER, NMTIPOOPER FROM TIPOOPERAC "
                       "WHERE IDENTRSAIDOP = 'E' AND IDUTILOPER <> 'N' "
                       "AND ((CDTIPOOPER = :P_TIPOOPER) OR (:P_TODOS = 'T')) ORDER BY CDTIPOOPER"));

    // The customer search lists every customer. After a pick it shows the tax id and name and
    // keeps CDCLIENTE in stCdCliente_, so later checks look up that exact customer.
    auto* customers = new host::TDataSource(this, &qryCliente.DataSet());
    btpCliente->SetDataSource(customers);
    btpCliente->Fields = QStringLiteral("NRINSJURCLIE;NMRAZSOCCLIE;NMFANTCLIE;CDCLIENTE");
    btpCliente->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        openLookup(qryCliente,
                   {{"P_TODOS", QStringLiteral("T")}, {"P_TODOSCLIE", QStringLiteral("T")}});
        titleColumns(qryCliente, {{"NRINSJURCLIE", "CNPJ/CPF"},
                                  {"NMRAZSOCCLIE", "Razão social"},
                                  {"NMFANTCLIE", "Nome fantasia"},
                                  {"CDCLIENTE", "Código"}});
    };
    btpCliente->AfterPesq = [this](host::TBtnPesquisa&) {
        showParty(qryCliente, medCliente, edtNmCliente, "CLIE");
        stCdCliente_ = qryCliente.DataSet().FieldByName(QStringLiteral("CDCLIENTE")).AsString();
    };
    // The supplier search keeps no code, so a later check finds any supplier with the shown tax
    // id.
    auto* suppliers = new host::TDataSource(this, &qryFornecedor.DataSet());
    btpFornecedor->SetDataSource(suppliers);
    btpFornecedor->Fields = QStringLiteral("NMRAZSOCFORN;NRINSJURFORN;NMFANTFORN");
    btpFornecedor->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        openLookup(qryFornecedor, {{"P_TODOS", QStringLiteral("T")}});
        titleColumns(qryFornecedor, {{"NRINSJURFORN", "CNPJ/CPF"},
                                     {"NMRAZSOCFORN", "Razão social"},
                                     {"NMFANTFORN", "Nome fantasia"}});
    };
    btpFornecedor->AfterPesq = [this](host::TBtnPesquisa&) {
        showParty(qryFornecedor, medFornecedor, edtNmFornecedor, "FORN");
    };
    // The search buttons run their search on a click by themselves.
}

// ---- criteria

void TfrmFiltroNFEntrada::Atualiza_Datas() {
    // The branch is the entry screen's branch when it has one, otherwise the process's branch, and
    // today is that branch's processing date. The entry period runs from the first day of today's
    // month to today.
    const QString branch =
        entry_ && !entry_->branchCode().isEmpty() ? entry_->branchCode() : host::FiliProc();
    const QDate today = host::DataProc(branch);
    depEntrIni->SetDate(host::PriDiaMes(today));
    depEntrFim->SetDate(today);
    const auto& params = entry_->Records().cdsParamDFE;
    // When the DFE parameters hold "S" in IDOCINFORNF, the issue period is left blank.
    // sbtConfirmaClick then sends "T" for an invalid issue start.
    const bool noIssueDate =
        params.Active() && !params.IsEmpty() &&
        params.FieldByName(QStringLiteral("IDOCINFORNF")).AsString().trimmed() ==
            QLatin1String("S");
    depEmisIni->SetDate(noIssueDate ? QDate() : host::PriDiaMes(today));
    depEmisFim->SetDate(noIssueDate ? QDate() : today);
}

void TfrmFiltroNFEntrada::remember() {
    // A snapshot of what is on screen. Only the code and name of the chosen kind are kept, and the
    // customer code only for the customer kind.
    Criteria& r = remembered_;
    r.kind = cbbDestRem->currentIndex();
    QLineEdit* code = r.kind == kCliente      ? medCliente
                      : r.kind == kFornecedor ? medFornecedor
                      : r.kind == kFilial     ? medFilial
                                              : nullptr;
    QLineEdit* name = r.kind == kCliente      ? edtNmCliente
                      : r.kind == kFornecedor ? edtNmFornecedor
                      : r.kind == kFilial     ? edtNmFilial
                                              : nullptr;
    r.code = code ? code->text().trimmed() : QString();
    r.name = name ? name->text() : QString();
    r.customer = r.kind == kCliente ? stCdCliente_ : QString();
    r.issueFrom = depEmisIni->Date();
    r.issueTo = depEmisFim->Date();
    r.entryFrom = depEntrIni->Date();
    r.entryTo = depEntrFim->Date();
    // The series and operation-type lists are copied out of the entry screen's strings.
    r.series = seriesList();
    r.operTypes = operTypesList();
    r.allSeries = rdgTodos->isChecked();
    r.allOperTypes = rdgTodosTipoOper->isChecked();
}

void TfrmFiltroNFEntrada::FormActivate() {
    const Criteria& r = remembered_;
    // cbbDestRemChange runs first because it clears every box, and the remembered code and name
    // are written back after it.
    cbbDestRem->setCurrentIndex(r.kind);
    cbbDestRemChange();
    if (r.kind == kCliente) {
        restoreCode(medCliente, r.code);
        edtNmCliente->setText(r.name);
        stCdCliente_ = r.customer;
    } else if (r.kind == kFornecedor) {
        restoreCode(medFornecedor, r.code);
        edtNmFornecedor->setText(r.name);
    } else if (r.kind == kFilial) {
        // The branch box keeps its fixed four-digit mask, so its code is set directly rather than
        // through restoreCode.
        medFilial->setText(r.code);
        edtNmFilial->setText(r.name);
    }
    depEmisIni->SetDate(r.issueFrom);
    depEmisFim->SetDate(r.issueTo);
    depEntrIni->SetDate(r.entryFrom);
    depEntrFim->SetDate(r.entryTo);
    (r.allSeries ? rdgTodos : rdgLista)->setChecked(true);
    (r.allOperTypes ? rdgTodosTipoOper : rdgListaTipoOper)->setChecked(true);
    // The buttons are set directly as well, since checking a radio that is already checked emits
    // no toggled signal.
    btpSerie->setEnabled(!r.allSeries);
    btpTipoOper->setEnabled(!r.allOperTypes);
    // Writing through the references puts the remembered lists back into the entry screen's
    // strings, dropping picks made since the last confirm.
    seriesList() = r.series;
    operTypesList() = r.operTypes;
    cbbDestRem->setFocus(Qt::OtherFocusReason);
}

void TfrmFiltroNFEntrada::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    // FormActivate runs on every showing, so each opening starts from the last confirmed criteria.
    host::guard([this] { FormActivate(); });
}

// Returns a reference into the entry screen, so PesquisaLista and FormActivate change the entry
// screen's list in place.
QString& TfrmFiltroNFEntrada::seriesList() {
    return entry_->stListaSerie;
}

QString& TfrmFiltroNFEntrada::operTypesList() {
    return entry_->stListaTipoOper;
}

// ---- counterpart

void TfrmFiltroNFEntrada::cbbDestRemChange() {
    // Any change of kind clears every counterpart box and the picked customer and reopens both
    // tax-id masks. The page index is clamped to the range 0 to kTodos.
    for (QLineEdit* box :
         {medCliente, medFornecedor, medFilial, edtNmCliente, edtNmFornecedor, edtNmFilial})
        box->clear();
    stCdCliente_.clear();
    openTaxId(medCliente);
    openTaxId(medFornecedor);
    nbkCliente->setCurrentIndex(qBound(0, cbbDestRem->currentIndex(), int(kTodos)));
}

bool TfrmFiltroNFEntrada::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed only on the three code boxes, so the cast holds. checkOnExit decides
    // from the focus event whether the check runs.
    if (event->type() == QEvent::FocusOut) {
        auto* box = static_cast<QLineEdit*>(watched);
        host::checkOnExit(box, static_cast<QFocusEvent*>(event), [this, box] {
            if (box == medCliente)
                Vd_Cliente();
            else if (box == medFornecedor)
                Vd_Fornecedor();
            else
                Vd_Filial();
        });
    }
    // Every event is passed on to the base, whether it was checked or not.
    return host::TfrmRotiGeral::eventFilter(watched, event);
}

void TfrmFiltroNFEntrada::Vd_Cliente() {
    // The typed text goes through Ajusta_Inscricao first. An empty result clears the name and the
    // picked customer without any lookup.
    const QString taxId = host::Ajusta_Inscricao(medCliente->text());
    if (taxId.isEmpty()) {
        edtNmCliente->clear();
        stCdCliente_.clear();
        return;
    }
    // Without a customer picked in the search any customer with the tax id will do.
    openLookup(qryCliente, {{"P_NRINSJURCLIE", taxId},
                            {"P_TODOS", QStringLiteral("N")},
                            {"P_CDCLIENTE", stCdCliente_},
                            {"P_TODOSCLIE",
                             stCdCliente_.isEmpty() ? QStringLiteral("T") : QStringLiteral("N")}});
    // When nothing is found, requireRow puts focus back on the box and shows "Clie_Cad". showParty
    // then formats the box from the query's current row.
    requireRow(qryCliente, medCliente, "Clie_Cad");
    showParty(qryCliente, medCliente, edtNmCliente, "CLIE");
}

void TfrmFiltroNFEntrada::Vd_Fornecedor() {
    const QString taxId = host::Ajusta_Inscricao(medFornecedor->text());
    if (taxId.isEmpty()) {
        edtNmFornecedor->clear();
        return;
    }
    openLookup(qryFornecedor, {{"P_NRINSJURFORN", taxId}, {"P_TODOS", QStringLiteral("N")}});
    requireRow(qryFornecedor, medFornecedor, "Forn_Cad");
    showParty(qryFornecedor, medFornecedor, edtNmFornecedor, "FORN");
}

void TfrmFiltroNFEntrada::Vd_Filial() {
    // The typed code is adjusted by Ajusta to four characters, looked up, and written back in that
    // adjusted form.
    const QString code = host::Ajusta(medFilial->text().trimmed(), 4);
    if (code.isEmpty()) {
        edtNmFilial->clear();
        return;
    }
    openLookup(qryFilial, {{"P_CDFILIAL", code}, {"P_TCDFILIAL", QStringLiteral("N")}});
    requireRow(qryFilial, medFilial, "Filial_Cad");
    medFilial->setText(code);
    edtNmFilial->setText(qryFilial.FieldByName(QStringLiteral("NMFILIAL")).AsString());
}

void TfrmFiltroNFEntrada::validateCounterpart() {
    switch (cbbDestRem->currentIndex()) {
    case kCliente:
        Vd_Cliente();
        break;
    case kFornecedor:
        Vd_Fornecedor();
        break;
    case kFilial:
        Vd_Filial();
        break;
    default:
        break;
    }
}

// ---- lists

void TfrmFiltroNFEntrada::btpSerieClick() {
    // Opens every series, then PesquisaLista lets the operator pick CDSERIEENTR codes into the
    // entry screen's series string. The data source lives only for this call.
    openLookup(qrySerieEntr, {{"P_TODOS", QStringLiteral("T")}});
    titleColumns(qrySerieEntr, {{"CDSERIEENTR", "Série"}, {"DSSERIEENTR", "Descrição"}});
    host::TDataSource source(nullptr, &qrySerieEntr.DataSet());
    host::PesquisaLista(source, QStringLiteral("CDSERIEENTR"), seriesList(), msg("Serie"));
}

void TfrmFiltroNFEntrada::btpTipoOperClick() {
    openLookup(qryTipoOper, {{"P_TODOS", QStringLiteral("T")}});
    titleColumns(qryTipoOper, {{"CDTIPOOPER", "Tipo"}, {"NMTIPOOPER", "Descrição"}});
    host::TDataSource source(nullptr, &qryTipoOper.DataSet());
    host::PesquisaLista(source, QStringLiteral("CDTIPOOPER"), operTypesList(), msg("TipoOper"));
}

// ---- commands

void TfrmFiltroNFEntrada::sbtConfirmaClick() {
    // The checks run in this order: the counterpart, both periods through the entry screen's
    // Vd_Periodo, then a non-empty list wherever "Lista" is chosen.
    validateCounterpart();
    entry_->Vd_Periodo(depEmisIni, depEmisFim);
    entry_->Vd_Periodo(depEntrIni, depEntrFim);
    if (rdgLista->isChecked() && noCodes(seriesList())) {
        btpSerie->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg(QStringLiteral("Serie_inf")));
    }
    if (rdgListaTipoOper->isChecked() && noCodes(operTypesList())) {
        btpTipoOper->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg(QStringLiteral("TipoOper_inf")));
    }
    // The criteria are remembered before the load, so the next opening and rerunLastChoice show
    // the same choice.
    remember();

    const int kind = cbbDestRem->currentIndex();
    const QString taxId = kind == kCliente      ? host::Ajusta_Inscricao(medCliente->text())
                          : kind == kFornecedor ? host::Ajusta_Inscricao(medFornecedor->text())
                                                : QString();
    const QString kindCode = kind == kCliente      ? QStringLiteral("C")
                             : kind == kFornecedor ? QStringLiteral("F")
                             : kind == kFilial     ? QStringLiteral("L")
                                                   : QString();
    const QDate issueFrom = depEmisIni->Date();
    entry_->GetRomaneioNF(entry_->branchCode(),
                          rdgLista->isChecked() ? seriesList() : QStringLiteral("T"),
                          rdgListaTipoOper->isChecked() ? operTypesList() : QStringLiteral("T"),
                          taxId, kind == kFilial ? medFilial->text().trimmed() : QString(),
                          kindCode, depEntrIni->Date(), depEntrFim->Date(), issueFrom,
                          depEmisFim->Date(), issueFrom.isValid() ? QString() : QStringLiteral("T"),
                          kind == kCliente ? stCdCliente_ : QString());
    entry_->showFilteredList();
    entry_->setFilterConfirmed(true);
}

// Opens an empty list on the entry screen, marks the filter as confirmed, asks the entry screen to
// start inserting, and closes the dialog with accept.
void TfrmFiltroNFEntrada::sbtIncNFClick() {
    entry_->openEmptyList();
    entry_->setFilterConfirmed(true);
    entry_->setInsertOnStart(true);
    accept();
}

// Resets the screen to its startup defaults. The remembered criteria stay as they were until the
// next confirm.
void TfrmFiltroNFEntrada::sbtDesfazerClick() {
    medCliente->clear();
    edtNmCliente->clear();
    stCdCliente_.clear();
    rdgTodos->setChecked(true);
    rdgTodosTipoOper->setChecked(true);
    btpSerie->setEnabled(false);
    btpTipoOper->setEnabled(false);
    Atualiza_Datas();
    cbbDestRem->setCurrentIndex(kTodos);
    cbbDestRemChange();
}

// Repeats the last confirmed filter without any typing: the remembered criteria are restored, then
// confirmed again with the same checks.
void TfrmFiltroNFEntrada::rerunLastChoice() {
    FormActivate();
    sbtConfirmaClick();
}
