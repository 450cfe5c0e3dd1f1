/*
 * Generates the labels for the items of an entry invoice and stores them on the server. The
 * constructor configures the remote link, then declares the datasets and builds the layout.
 * FormCreate loads the items and the invoice's labels through GetEtiqueta, drops the available
 * labels of items missing from the relabel list, and places the cursor on the first item.
 * cdsEtiqueta shows only the current item's groups, filtered on the module variable
 * Cli_dfe99950::stNrseqitprod. Closing runs FormClose, which checks that every item's labels cover
 * its quantity and sends cdsInsEtiqueta to setEtiquetaProdOl; the window closes only if that
 * succeeds. Printing turns each cdsRelEtiquetas row into a label page.
 */
#include "screens/gera_etiqueta/gera_etiqueta.h"

#include "contract/labels.h"
#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/layout_widgets.h"
#include "entry/records/field_table.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "platform/host/pictures.h"
#include "platform/host/text_utils.h"
#include "platform/rpc/check_result.h"
#include "remote/connections.h"
#include "screens/gera_etiqueta/label_pages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using nfe::data::TClientDataSet;
using nfe::data::TFieldType;
namespace labels = nfe::contract::labels;

namespace {

const QString kQuantityFormat = QStringLiteral("#####0.000");

// Reads a field of the current record as text without surrounding blanks, so padded codes such as
// item sequences compare equal to the trimmed values held elsewhere.
QString trimmedText(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

} // namespace

// The remote link is fully configured here, before any dataset or control exists, because
// FormCreate and FormClose both call through it.
TfrmGeraEtiqueta::TfrmGeraEtiqueta(QWidget* parent)
    : host::TfrmDadosGerRel(QStringLiteral("DFE11950"), QStringLiteral("DFE119"),
                            QStringLiteral("Geração de Etiqueta"), parent) {
    setObjectName(QStringLiteral("frmGeraEtiqueta"));
    netLancNFEntrada_.ServerName = QString::fromLatin1(nfe::contract::kNFComplemento);
    netLancNFEntrada_.ThrowException = false;
    netLancNFEntrada_.OnBeforeConnect = nfe::remote::takeHostAddress;
    declareDatasets();
    buildLayout();
    // The window is at least 940 by 600 even when the layout's own hint is smaller.
    resize(sizeHint().expandedTo(QSize(940, 600)));
}

TfrmGeraEtiqueta::~TfrmGeraEtiqueta() {
    // The grids and data sources are children, destroyed after the datasets they show.
    dtsProdEtiq->SetDataSet(nullptr);
    dtsEtiqueta->SetDataSet(nullptr);
}

// Message texts are looked up by key in the catalog's "msgPadrao" section for this class.
QString TfrmGeraEtiqueta::msg(const char* key) const {
    return messages::catalog(QStringLiteral("TfrmGeraEtiqueta"), QStringLiteral("msgPadrao"))
        .Msg(QString::fromLatin1(key));
}

// With no item loaded, this gives an empty string instead of reading a record that isn't there, so
// a new group gets blank keys.
QString TfrmGeraEtiqueta::itemText(const char* field) const {
    return cdsProdEtiq.Active() && !cdsProdEtiq.IsEmpty() ? trimmedText(cdsProdEtiq, field)
                                                          : QString();
}

void TfrmGeraEtiqueta::declareDatasets() {
    namespace layouts = nfe::contract::layouts;
    // Item rows come in the server's layout; the hidden keys tie each row to its invoice and item,
    // and the quantity shows three decimals.
    records::declareFields(cdsProdEtiq, layouts::prodEtiq(),
                           {
                               {"IDCHECK", nullptr, records::Hidden},
                               {"CDFILIAL", nullptr, records::Hidden},
                               {"NRLANCTONF", nullptr, records::Hidden},
                               {"CDPRODUTO", nullptr, records::Hidden},
                               {"CDARVPROD", "Código"},
                               {"NMPRODUTO", "Nome"},
                               {"SGUNIDADE", "UN"},
                               {"LOTESUBLOTE", "Lote/Sub-Lote"},
                               {"QTITEMPROD", "Quantidade", records::Shown, "#####0.000"},
                               {"DTVALILOTE", "Validade"},
                               {"NRSEQITPROD", nullptr, records::Hidden},
                           });
    // The product code is shown through the product picture, the same one Imprime applies when
    // printing.
    cdsProdEtiq.FieldByName(QStringLiteral("CDARVPROD"))
        .SetEditMask(host::DBPict(host::kPictProduto));
    // Every label of the invoice, in the server's layout; FormClose sends this whole dataset back.
    records::declareFields(cdsInsEtiqueta, layouts::insEtiqueta(),
                           {
                               {"CDFILIAL"},
                               {"NRLANCTONF"},
                               {"NRSEQITPROD"},
                               {"NRSEQETIQ"},
                               {"CDPRODUTO"},
                               {"QTETIQPROD"},
                               {"VRPESOETIQ"},
                               {"QTTOTALPRODETIQ"},
                               {"IDSTATUSETIQ"},
                               {"CDCODBARRAETIQ"},
                               {"NRPEDEXOL"},
                           });
    // The groups: one row per item, weight and status, counting its labels.
    records::declareFields(
        cdsEtiqueta,
        {
            {"CDFILIAL", nfe::data::ftString, 4, nullptr, records::Hidden},
            {"NRLANCTONF", nfe::data::ftString, 10, nullptr, records::Hidden},
            {"NRSEQITPROD", nfe::data::ftString, 4, nullptr, records::Hidden},
            {"NRSEQETIQ", nfe::data::ftString, 20, nullptr, records::Hidden},
            {"CDPRODUTO", nfe::data::ftString, 10, nullptr, records::Hidden},
            {"QTETIQPROD", nfe::data::ftFloat, 0, "Quantidade", records::Shown, "#####0"},
            {"VRPESOETIQ", nfe::data::ftFloat, 0, "Peso", records::Shown, "#####0.000"},
            {"QTTOTALPRODETIQ", nfe::data::ftFloat, 0, nullptr, records::Hidden},
            {"IDSTATUSETIQ", nfe::data::ftString, 1, "Situação"},
            {"CDCODBARRAETIQ", nfe::data::ftString, 50, nullptr, records::Hidden},
            {"NRPEDEXOL", nfe::data::ftString, 10, "Pedido"},
        });
    // The printing rows; Imprime reads these fields and no others.
    records::declareFields(cdsRelEtiquetas, {
                                                {"NMPRODUTO", nfe::data::ftString, 50},
                                                {"LOTESUBLOTE", nfe::data::ftString, 25},
                                                {"DTVALILOTE", nfe::data::ftDateTime},
                                                {"SGUNIDADE", nfe::data::ftString, 10},
                                                {"NRNOTAFISC", nfe::data::ftString, 10, "Nº da NF"},
                                                {"CDSERIEENTR", nfe::data::ftString, 5, "Série"},
                                                {"VRPESOETIQ", nfe::data::ftFloat, 0, nullptr,
                                                 records::Shown, "#####0.000"},
                                                {"QTETIQPROD", nfe::data::ftFloat},
                                                {"CDCODBARRAETIQ", nfe::data::ftString, 50},
                                                {"CDARVPROD", nfe::data::ftString, 20},
                                            });
    // The status reads as words; any letter but "A" is a label some order or process used.
    cdsEtiqueta.FieldByName(QStringLiteral("IDSTATUSETIQ")).OnGetText = [](nfe::data::TField& f,
                                                                           QString& text, bool) {
        // For example, "A" reads as "Disponível", any other letter as "Utilizada", and a blank
        // status stays blank.
        const QString status = f.AsString().trimmed();
        text = status.isEmpty() ? QString()
               : status == u"A" ? QStringLiteral("Disponível")
                                : QStringLiteral("Utilizada");
    };
    // The datasets are created once here; FormCreate only empties them, which keeps these fields,
    // handlers and indexes.
    for (TClientDataSet* ds : {&cdsProdEtiq, &cdsEtiqueta, &cdsInsEtiqueta, &cdsRelEtiquetas})
        ds->CreateDataSet();
    // Labels by item and sequence (a group's deletion takes the highest first); printing rows
    // in bar-code order, which is the same.
    cdsInsEtiqueta.SetIndexFieldNames(QStringLiteral("NRSEQITPROD;NRSEQETIQ"));
    cdsRelEtiquetas.SetIndexFieldNames(QStringLiteral("CDCODBARRAETIQ"));
    // The groups grid shows the current item's groups only.
    cdsEtiqueta.OnFilterRecord = [](TClientDataSet& ds, bool& accept) {
        // The filter reads the module variable at each evaluation, so the groups shown follow
        // whatever item code it holds; FormCreate clears it before loading.
        accept = trimmedText(ds, "NRSEQITPROD") == Cli_dfe99950::stNrseqitprod;
    };
    cdsEtiqueta.SetFiltered(true);
    cdsProdEtiq.AfterScroll = [this](TClientDataSet&) {
        // While Cli_dfe99950::boScroll is set, moving through the items doesn't call AtualizaItem,
        // so code can walk the items without updating the item's view at each step.
        if (!Cli_dfe99950::boScroll)
            AtualizaItem();
    };
    // A new group takes the current item's keys; the count and weight come from the boxes.
    cdsEtiqueta.OnNewRecord = [this](TClientDataSet& ds) {
        // The keys are copied as trimmed text from the current item, and are empty when there is
        // no item (see itemText).
        for (const char* f : {"CDFILIAL", "NRLANCTONF", "NRSEQITPROD", "CDPRODUTO"})
            ds.FieldByName(QString::fromLatin1(f)).SetValue(itemText(f));
        // Every new group starts with sequence "00000" and status "A", which reads as available.
        ds.FieldByName(QStringLiteral("NRSEQETIQ")).SetValue(QStringLiteral("00000"));
        // This holds the item's full quantity whatever the group's count is: an item of 10,000
        // stores 10 here for a group of 2 labels.
        ds.FieldByName(QStringLiteral("QTTOTALPRODETIQ"))
            .SetValue(cdsProdEtiq.FieldByName(QStringLiteral("QTITEMPROD")).AsFloat());
        ds.FieldByName(QStringLiteral("IDSTATUSETIQ")).SetValue(QStringLiteral("A"));
    };
}

void TfrmGeraEtiqueta::buildLayout() {
    // The data sources are children of the form; the destructor detaches them from the datasets.
    dtsProdEtiq = new host::TDataSource(this, &cdsProdEtiq);
    dtsEtiqueta = new host::TDataSource(this, &cdsEtiqueta);
    // AutoEdit is off, so typing in a grid never puts a dataset into edit; rows change only
    // through code.
    for (host::TDataSource* source : {dtsProdEtiq, dtsEtiqueta})
        source->SetAutoEdit(false);

    grbParametros->setTitle(QString());
    auto* column = new QVBoxLayout(grbParametros);
    column->setSpacing(8);

    // The invoice: receiving branch and number.
    edtFilial = entry_layout::LookupBox(grbParametros, "edtFilial", 40);
    edtNotaFiscal = entry_layout::LookupBox(grbParametros, "edtNotaFiscal", 12);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Filial:"), grbParametros));
    head->addWidget(edtFilial, 1);
    head->addWidget(new QLabel(QStringLiteral("Nota Fiscal:"), grbParametros));
    head->addWidget(edtNotaFiscal);
    column->addLayout(head);

    dbgItemProduto = entry_layout::GridOf(
        grbParametros, "dbgItemProduto", dtsProdEtiq,
        {"CDARVPROD", "NMPRODUTO", "SGUNIDADE", "LOTESUBLOTE", "QTITEMPROD", "DTVALILOTE"});
    dbgItemProduto->SetReadOnlyGrid(true);
    dbgItemProduto->setSelectionBehavior(QAbstractItemView::SelectRows);
    entry_layout::FitColumns(dbgItemProduto);
    column->addWidget(entry_layout::GroupAround(grbParametros, "grbItemProduto",
                                                QStringLiteral("Produtos"), dbgItemProduto),
                      2);

    // Count and weight of a new group.
    edtQtdeEtiqueta = entry_layout::InputBox(grbParametros, "edtQtdeEtiqueta", 6);
    // Count box: at most five digits, empty allowed, so "12345" is accepted and "123456" is
    // refused.
    edtQtdeEtiqueta->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), this));
    edtPeso = entry_layout::InputBox(grbParametros, "edtPeso", 12);
    // Weight box: up to six integer digits and, after a comma, up to four decimals. "1234,5" is
    // accepted; "1.5" is refused because only the comma separates decimals.
    edtPeso->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,6}(,\\d{0,4})?")), this));
    edtQtdeEtiqueta->setAlignment(Qt::AlignRight);
    edtPeso->setAlignment(Qt::AlignRight);
    btnGeraEtiqueta = new QPushButton(QStringLiteral("&Gerar Etiquetas"), grbParametros);
    btnGeraEtiqueta->setObjectName(QStringLiteral("btnGeraEtiqueta"));
    auto* entryRow = new QHBoxLayout;
    entryRow->addWidget(new QLabel(QStringLiteral("Qtde. Etiqueta:"), grbParametros));
    entryRow->addWidget(edtQtdeEtiqueta);
    entryRow->addWidget(new QLabel(QStringLiteral("Peso:"), grbParametros));
    entryRow->addWidget(edtPeso);
    entryRow->addWidget(btnGeraEtiqueta);
    entryRow->addStretch(1);
    lblQtdeAcumulada = new QLabel(grbParametros);
    lblQtdeAcumulada->setObjectName(QStringLiteral("lblQtdeAcumulada"));
    entryRow->addWidget(lblQtdeAcumulada);
    column->addLayout(entryRow);

    dbgEtiquetaGerada =
        entry_layout::GridOf(grbParametros, "dbgEtiquetaGerada", dtsEtiqueta,
                             {"QTETIQPROD", "VRPESOETIQ", "IDSTATUSETIQ", "NRPEDEXOL"});
    dbgEtiquetaGerada->SetReadOnlyGrid(true);
    dbgEtiquetaGerada->setSelectionBehavior(QAbstractItemView::SelectRows);
    entry_layout::FitColumns(dbgEtiquetaGerada);
    sbtExcluir = new QPushButton(QStringLiteral("E&xcluir"), grbParametros);
    sbtExcluir->setObjectName(QStringLiteral("sbtExcluir"));
    memAviso = new QPlainTextEdit(grbParametros);
    memAviso->setObjectName(QStringLiteral("memAviso"));
    memAviso->setReadOnly(true);
    // The warning about used labels starts hidden; only its visibility changes elsewhere.
    memAviso->setPlainText(QStringLiteral("Produto possui etiquetas \nutilizadas. "));
    memAviso->setMaximumHeight(52);
    memAviso->setVisible(false);
    auto* groupsSide = new QVBoxLayout;
    groupsSide->addWidget(sbtExcluir);
    groupsSide->addWidget(memAviso);
    groupsSide->addStretch(1);
    auto* groupsRow = new QHBoxLayout;
    groupsRow->addWidget(dbgEtiquetaGerada, 1);
    groupsRow->addLayout(groupsSide);
    auto* groups = new QGroupBox(QStringLiteral("Etiquetas Geradas"), grbParametros);
    groups->setObjectName(QStringLiteral("grbEtiquetaGerada"));
    groups->setLayout(groupsRow);
    column->addWidget(groups, 1);

    host::connectGuarded(btnGeraEtiqueta, &QPushButton::clicked, this,
                         &TfrmGeraEtiqueta::btnGeraEtiquetaClick);
    host::connectGuarded(sbtExcluir, &QPushButton::clicked, this,
                         &TfrmGeraEtiqueta::sbtExcluirClick);
    // Tab runs from the items grid to the count, the weight, the generate button and then the
    // groups grid.
    setTabOrder(dbgItemProduto, edtQtdeEtiqueta);
    setTabOrder(edtQtdeEtiqueta, edtPeso);
    setTabOrder(edtPeso, btnGeraEtiqueta);
    setTabOrder(btnGeraEtiqueta, dbgEtiquetaGerada);
}

// ---- opening

void TfrmGeraEtiqueta::FormCreate(const TNotaEtiqueta& nota, TClientDataSet* regera) {
    nota_ = nota;
    // The module-wide flag and item code are reset so nothing from an earlier opening carries over
    // into this one.
    Cli_dfe99950::boGeraEtiq = false;
    Cli_dfe99950::stNrseqitprod.clear();
    edtFilial->setText(nota.filial + QStringLiteral(" - ") + nota.nomeFilial);
    edtNotaFiscal->setText(nota.numero);
    // The datasets are emptied rather than recreated, keeping the fields, indexes and handlers set
    // up in declareDatasets.
    for (TClientDataSet* ds : {&cdsProdEtiq, &cdsEtiqueta, &cdsInsEtiqueta, &cdsRelEtiquetas})
        ds->EmptyDataSet();

    // The reply must be an array of at least two packets: the items first, then the labels. The
    // labels are loaded only when there is at least one item.
    frame_.callWithRetry(netLancNFEntrada_, QString(), [&] {
        const nfe::rpc::Value answer = netLancNFEntrada_.AppServer(
            QString::fromLatin1(nfe::contract::nf::GetEtiqueta), {nota.filial, nota.lancamento});
        if (answer.type() != nfe::rpc::ValueType::Array || answer.toArray().size() < 2)
            host::MensErro(QStringLiteral("Resposta inesperada do servidor para GetEtiqueta."));
        cdsProdEtiq.SetData(answer.toArray()[0].toPacket());
        if (!cdsProdEtiq.IsEmpty())
            cdsInsEtiqueta.SetData(answer.toArray()[1].toPacket());
    });

    // Items the clerk chose to relabel are no longer in the entry screen's list: their
    // available labels go, to be generated again.
    if (regera && regera->Active() && !regera->IsEmpty()) {
        // Example: regera holds items 0001 and 0003. Item 0002's labels with status "A" are
        // deleted, while its used labels and all labels of 0001 and 0003 stay.
        QSet<QString> kept;
        const nfe::data::TField& keptItem = regera->FieldByName(QStringLiteral("NRSEQITPROD"));
        for (int r = 1; r <= regera->RecordCount(); ++r)
            kept.insert(regera->ValueAt(r, keptItem).toString().trimmed());
        cdsInsEtiqueta.First();
        // Delete leaves the cursor on the following record, so the loop calls Next only when it
        // keeps a record.
        while (!cdsInsEtiqueta.Eof()) {
            if (!kept.contains(trimmedText(cdsInsEtiqueta, "NRSEQITPROD")) &&
                trimmedText(cdsInsEtiqueta, "IDSTATUSETIQ") == u"A")
                cdsInsEtiqueta.Delete();
            else
                cdsInsEtiqueta.Next();
        }
        // The relabel list is emptied once applied, so the caller's dataset can't trim the labels
        // a second time.
        regera->EmptyDataSet();
    }
    // An invoice with no items to label is refused here, after any relabel trimming.
    if (cdsProdEtiq.IsEmpty())
        host::MensErro(msg("Prod_NEtiq"));

    // AtualizaItem is called directly after First, so the first item's view is set up by the end
    // of loading.
    Grava_HelEtiquetas(QStringLiteral("C"));
    cdsProdEtiq.First();
    AtualizaItem();
}

// ---- closing

void TfrmGeraEtiqueta::FormClose() {
    // Numbers in the messages use the comma decimal form, such as "0,500".
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const nfe::data::TField& item = cdsProdEtiq.FieldByName(QStringLiteral("NRSEQITPROD"));
    const nfe::data::TField& name = cdsProdEtiq.FieldByName(QStringLiteral("NMPRODUTO"));
    const nfe::data::TField& quantity = cdsProdEtiq.FieldByName(QStringLiteral("QTITEMPROD"));
    const nfe::data::TField& unit = cdsProdEtiq.FieldByName(QStringLiteral("SGUNIDADE"));
    // Each item needs some labelled quantity and at least its own quantity. The first item that
    // fails becomes the current row, so the grid points at it when the message appears.
    for (int r = 1; r <= cdsProdEtiq.RecordCount(); ++r) {
        const double accumulated = QtdeAcumulada(cdsProdEtiq.ValueAt(r, item).toString().trimmed());
        const double needed = cdsProdEtiq.ValueAt(r, quantity).toDouble();
        const QString product = cdsProdEtiq.ValueAt(r, name).toString().trimmed();
        if (labels::thousandths(accumulated) <= 0) {
            cdsProdEtiq.SetRecNo(r);
            host::MensErro(messages::Format(msg("Nao_Possui_Etiq"), {product}));
        }
        // To the quantity's three decimals: 3 labels of 3,3333 cover 10.
        const qint64 missing = labels::thousandths(needed) - labels::thousandths(accumulated);
        // Example: a needed 10 against 9,5 accumulated, if thousandths gives 10000 and 9500,
        // leaves 500 missing, and the message shows "0,500" with the item's unit.
        if (missing > 0) {
            cdsProdEtiq.SetRecNo(r);
            host::MensErro(messages::Format(
                msg("Etiquetas_Insuf"), {product, brazil.toString(double(missing) / 1000.0, 'f', 3),
                                         cdsProdEtiq.ValueAt(r, unit).toString().trimmed()}));
        }
    }

    // The reply is checked only as text; a reply that isn't a string counts as empty and as no
    // error.
    QString answer;
    frame_.callWithRetry(netLancNFEntrada_, msg("AtuServi"), [&] {
        const nfe::rpc::Value result =
            netLancNFEntrada_.AppServer(QString::fromLatin1(nfe::contract::nf::setEtiquetaProdOl),
                                        {nfe::rpc::Value(cdsInsEtiqueta.Data())});
        answer = result.type() == nfe::rpc::ValueType::String ? result.toString() : QString();
    });
    static const QString kError = QStringLiteral("Erro: ");
    // The server reports a failure inside its text, and only the part after "Erro: " is shown:
    // "abc Erro: xyz" shows "xyz".
    if (answer.contains(kError))
        host::MensErro(answer.mid(answer.indexOf(kError) + kError.size()));
    // Stored: what the screen holds is now what the server holds.
    cdsInsEtiqueta.MergeChangeLog();
}

void TfrmGeraEtiqueta::reject() {
    // The screen closes only once its labels are stored; a refusal keeps it open as it was.
    bool stored = false;
    // host::guard catches a failure raised in FormClose, which leaves stored false and the window
    // open.
    host::guard([&] {
        FormClose();
        stored = true;
    });
    if (stored)
        host::TfrmDadosGerRel::reject();
}

// ---- printing

void TfrmGeraEtiqueta::ValidaParametros() {
    // Printing is refused when there are no label rows at all.
    if (cdsRelEtiquetas.IsEmpty())
        host::MensErro(QStringLiteral("Não há etiquetas disponíveis para imprimir."));
}

void TfrmGeraEtiqueta::Imprime(QPrinter& printer) {
    static const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const auto field = [this](const char* name) -> const nfe::data::TField& {
        return cdsRelEtiquetas.FieldByName(QString::fromLatin1(name));
    };
    // The picture is read once for all pages; with an empty picture, the code prints as it is.
    const QString picture = host::DBPict(host::kPictProduto);
    QList<label_pages::LabelText> pages;
    for (int r = 1; r <= cdsRelEtiquetas.RecordCount(); ++r) {
        const auto text = [&](const char* name) {
            return cdsRelEtiquetas.ValueAt(r, field(name)).toString().trimmed();
        };
        // A missing or invalid validity prints blank; otherwise it prints as day/month/year.
        const QDateTime validity = cdsRelEtiquetas.ValueAt(r, field("DTVALILOTE")).toDateTime();
        const QString code = text("CDARVPROD");
        // One page per row, in the bar-code order of the index. The weight prints with three
        // decimals followed by the unit, as in "2,500 KG".
        pages.append(
            {text("NMPRODUTO"), picture.isEmpty() ? code : host::FormatMaskText(picture, code),
             text("SGUNIDADE"), text("LOTESUBLOTE"),
             validity.isValid() ? validity.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
             text("NRNOTAFISC"), text("CDSERIEENTR"),
             brazil.toString(cdsRelEtiquetas.ValueAt(r, field("VRPESOETIQ")).toDouble(), 'f', 3) +
                 QLatin1Char(' ') + text("SGUNIDADE"),
             text("CDCODBARRAETIQ")});
    }
    // The print job takes the window title as its document name.
    printer.setDocName(windowTitle());
    label_pages::PrintLabels(printer, pages);
}
