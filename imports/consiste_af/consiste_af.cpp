/*
 * Builds the AF consistency dialog and its printed report. The constructor gives the seven answer
 * datasets their layouts and shows the item comparison in a read-only grid. FormCreate then takes
 * the entry screen's invoice, its unposted header, its item, AF-relation and payable changes, and
 * its branch and launch number, and sends them to GetConsisteAFNF. The seven packets of the answer
 * fill the datasets in a fixed order. MontaRelatorio later walks those datasets to write headings
 * and tables into the report document. Helpers in the anonymous namespace turn datasets into
 * change packets and format texts, numbers and dates for the tables.
 */
#include "imports/consiste_af/consiste_af.h"

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/af_import/af_work.h"
#include "entry/af_import/entry_link.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "platform/host/pictures.h"
#include "platform/host/text_utils.h"

#include <QGroupBox>
#include <QLocale>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>
#include <cmath>

using nfe::data::DataPacket;
using nfe::data::RowState;
using nfe::data::TClientDataSet;

namespace {

namespace layouts = nfe::contract::layouts;

// The pending changes of a dataset as a packet, null when it has none.
nfe::rpc::Value changesOf(const TClientDataSet& ds) {
    // An inactive dataset, or one with no pending change, gives a default-constructed value
    // instead of an empty packet.
    if (!ds.Active() || ds.ChangeCount() == 0)
        return {};
    return nfe::rpc::Value(ds.Delta());
}

// The header as the clerk sees it: a header still being typed has posted nothing yet, so its
// current values travel as a new row, laid over what is stored.
nfe::rpc::Value headerChanges(const TClientDataSet& header) {
    // An empty header sends nothing at all, not even the field descriptions.
    if (!header.Active() || header.IsEmpty())
        return {};
    // A header that is not in edit has only posted changes, so its delta carries everything.
    if (!header.Editing())
        return changesOf(header);
    DataPacket row;
    nfe::data::PacketRow values;
    values.state = RowState::Inserted;
    // Each non-calculated field adds one description and one value at the same index, so the
    // packet's columns and its single row line up.
    for (int i = 0; i < header.FieldCount(); ++i) {
        const nfe::data::TField& f = header.Fields(i);
        if (f.Calculated())
            continue;
        row.fields << nfe::data::FieldDesc{f.FieldName(), f.DataType(), f.Size()};
        values.values << f.Value();
    }
    row.rows << values;
    return nfe::rpc::Value(row);
}

// The items' changes without the items removed on screen: an item added and removed again never
// reaches the server, a stored one marked removed goes as removed.
nfe::rpc::Value itemChanges(const TClientDataSet& items) {
    if (!items.Active() || items.ChangeCount() == 0)
        return {};
    DataPacket delta = items.Delta();
    int mark = -1;
    // Finds the IDDELETE column in the delta. If the column is absent, the delta is sent
    // unchanged, and if the name repeats, the last match wins.
    for (int i = 0; i < delta.fields.size(); ++i)
        if (delta.fields[i].name == QLatin1String("IDDELETE"))
            mark = i;
    if (mark >= 0) {
        QList<nfe::data::PacketRow> kept;
        // Rows are taken by copy so their state can be changed before they are kept.
        for (nfe::data::PacketRow r : delta.rows) {
            // Example: a row inserted on screen and then marked S is dropped. A stored row that
            // was modified and then marked S is kept with its values, but its state becomes
            // Deleted.
            if (r.values.value(mark).toString().trimmed() == u"S") {
                if (r.state == RowState::Inserted)
                    continue;
                r.state = RowState::Deleted;
            }
            kept << r;
        }
        delta.rows = kept;
    }
    return nfe::rpc::Value(delta);
}

// Example: brl(-0.004) with 2 decimals falls below 0.005, so it prints 0,00. brl(1234.5) prints
// 1.234,50 in the Brazilian locale.
QString brl(double v, int decimals = 2) {
    // A difference rounded away to nothing reads 0, not -0.
    const double shown = std::abs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v;
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(shown, 'f', decimals);
}

QString text(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

double number(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsFloat();
}

// A null or invalid date prints as an empty cell rather than as unreadable text.
QString day(const TClientDataSet& ds, const char* field) {
    const QDateTime d = ds.FieldByName(QString::fromLatin1(field)).AsDateTime();
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Blocks before and after the title put each section on its own line, so the next table starts
// below the title.
void heading(QTextCursor& cursor, const QString& title) {
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(11);
    cursor.insertBlock();
    cursor.insertText(title, bold);
    cursor.insertBlock();
}

// A table of the rows: a header line, then one line per row; numbers right-aligned.
void table(QTextCursor& cursor, const QStringList& titles, const QList<QStringList>& rows,
           const QList<bool>& numeric) {
    QTextTableFormat format;
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setBorder(0.5);
    format.setHeaderRowCount(1);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // One extra row holds the titles, and setHeaderRowCount(1) repeats that row when the table
    // crosses a page.
    QTextTable* t = cursor.insertTable(int(rows.size()) + 1, int(titles.size()), format);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(8);
    QTextCharFormat plain;
    plain.setFontPointSize(8);
    for (int c = 0; c < titles.size(); ++c)
        t->cellAt(0, c).firstCursorPosition().insertText(titles[c], bold);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < titles.size(); ++c) {
            QTextCursor cell = t->cellAt(r + 1, c).firstCursorPosition();
            // For a column past the end of the flags list, numeric.value(c) is false, so that
            // column stays left-aligned. For a short row, rows[r].value(c) gives an empty cell.
            if (numeric.value(c)) {
                QTextBlockFormat right;
                right.setAlignment(Qt::AlignRight);
                cell.setBlockFormat(right);
            }
            cell.insertText(rows[r].value(c), plain);
        }
    // Moving to the end puts the cursor after the table, so the next heading does not land inside
    // the last cell.
    cursor.movePosition(QTextCursor::End);
}

} // namespace

// The report id, program code and title go to the report base. Each answer dataset is created
// empty, so the grid and the report can bind to it before any answer arrives.
TfrmConsisteAF::TfrmConsisteAF(QWidget* parent)
    : host::TfrmDadosGerRel(QStringLiteral("DFE11600"), QStringLiteral("DFE116"),
                            QStringLiteral("Consistência de AF"), parent) {
    setObjectName(QStringLiteral("frmConsisteAF"));
    entry_af::bindToEntryModule(netLancNFEntrada_);
    // Pairs each answer dataset with the function that returns its layout. The loop below declares
    // each layout and creates the dataset.
    const struct {
        TClientDataSet* ds;
        const layouts::Layout& (*layout)();
    } sets[] = {{&cdsCorpo, layouts::consisteCorpo},
                {&cdsItens, layouts::consisteItens},
                {&cdsVencimentos, layouts::consisteVencimentos},
                {&cdsRecebMerc, layouts::consisteRecebMerc},
                {&cdsAF, layouts::consisteAF},
                {&cdsAutoForn, layouts::consisteAutoForn},
                {&cdsDtEntrega, layouts::consisteDtEntrega}};
    for (const auto& s : sets) {
        entry_af::declareLayout(*s.ds, s.layout());
        s.ds->CreateDataSet();
    }
    // Captions and display formats for the item fields shown in the grid; a null format keeps the
    // field's default display.
    const struct {
        const char* field;
        const char* title;
        const char* format;
    } shown[] = {{"NRSEQITPROD", "Seq.", nullptr},         {"CDARVPROD", "Produto", nullptr},
                 {"NMPRODUTO", "Descrição", nullptr},      {"QTITEMPROD", "Qtde NF", "#,##0.000"},
                 {"QTNFRELACAF", "Qtde AF", "#,##0.000"},  {"VRQTPERC", "Dif. Qtde %", "#,##0.00"},
                 {"VRUNITITEM", "Preço NF", "#,##0.000"},  {"VRPREUNIAF", "Preço AF", "#,##0.000"},
                 {"VRUNPERC", "Dif. Preço %", "#,##0.00"}, {"IDQTDEOK", "Qtde OK", nullptr},
                 {"IDPRECOOK", "Preço OK", nullptr}};
    for (const auto& f : shown) {
        auto& field = cdsItens.FieldByName(QString::fromLatin1(f.field));
        field.SetDisplayLabel(QString::fromUtf8(f.title));
        if (f.format)
            field.SetDisplayFormat(QString::fromLatin1(f.format));
    }
    // Product codes read as the product tree writes them.
    cdsItens.FieldByName(QStringLiteral("CDARVPROD")).SetEditMask(host::DBPict(host::kPictProduto));
    // With autoedit off and the grid read-only, the answers can be viewed on the dialog but not
    // edited.
    dtsItens = new host::TDataSource(this, &cdsItens);
    dtsItens->SetAutoEdit(false);
    grbParametros->setTitle(QStringLiteral("Itens da nota fiscal x AF"));
    auto* column = new QVBoxLayout(grbParametros);
    dbgItens = entry_layout::GridOf(grbParametros, "dbgItens", dtsItens,
                                    {"NRSEQITPROD", "CDARVPROD", "NMPRODUTO", "QTITEMPROD",
                                     "QTNFRELACAF", "VRQTPERC", "IDQTDEOK", "VRUNITITEM",
                                     "VRPREUNIAF", "VRUNPERC", "IDPRECOOK"});
    dbgItens->SetReadOnlyGrid(true);
    column->addWidget(dbgItens);

    resize(QSize(1100, 480));
    // FormCreate runs last, once the datasets and the grid exist, inside host::guard.
    host::guard([this] { FormCreate(); });
}

// cdsItens is a member and is destroyed right after this body. The data source, a child of this
// object, is only destroyed later by the base. Detaching it first keeps it from pointing at a
// dataset that no longer exists.
TfrmConsisteAF::~TfrmConsisteAF() {
    dtsItens->SetDataSet(nullptr);
}

void TfrmConsisteAF::FormCreate() {
    // Without an entry screen there is nothing to compare, and every dataset stays empty.
    TfrmLancNFEntrada* entry = entry_af::entryScreen();
    if (!entry)
        return;
    auto& r = entry->Records();
    // Branch and launch come from the invoice header when it has a row, otherwise from
    // cdsRomaneioNF's current row.
    const QString branch =
        r.cdsNotaFiscal.Active() && !r.cdsNotaFiscal.IsEmpty()
            ? r.cdsNotaFiscal.FieldByName(QStringLiteral("CDFILIAL")).AsString().trimmed()
            : r.cdsRomaneioNF.FieldByName(QStringLiteral("CDFILIAL")).AsString().trimmed();
    const QString launch =
        r.cdsNotaFiscal.Active() && !r.cdsNotaFiscal.IsEmpty()
            ? r.cdsNotaFiscal.FieldByName(QStringLiteral("NRLANCTONF")).AsString().trimmed()
            : r.cdsRomaneioNF.FieldByName(QStringLiteral("NRLANCTONF")).AsString().trimmed();
    // All four packets are gathered before the call, so they show the entry screen exactly as it
    // stood when the dialog opened.
    nfe::rpc::Value header = headerChanges(r.cdsNotaFiscal), items = itemChanges(r.cdsItemProduto),
                    relations = changesOf(r.cdsNFRelacAF), payables = changesOf(r.cdsContaPagar);
    nfe::rpc::Value answer;
    frame_.callWithRetry(
        netLancNFEntrada_, QString(),
        [&] {
            // The parameter order is header, items, relations, payables, branch, launch.
            answer = netLancNFEntrada_.AppServer(nfe::contract::nf::GetConsisteAFNF,
                                                 {host::Ref(header), host::Ref(items),
                                                  host::Ref(relations), host::Ref(payables), branch,
                                                  launch});
        },
        this);
    // Anything other than an array of at least seven packets is reported as an unexpected answer
    // from the server.
    if (answer.type() != nfe::rpc::ValueType::Array || answer.toArray().size() < 7)
        host::MensErro(QStringLiteral("Resposta inesperada do servidor à consistência de AF."));
    // This order must match the order of the server's packets, since entry i of the answer fills
    // targets[i].
    TClientDataSet* targets[] = {&cdsCorpo, &cdsItens,    &cdsVencimentos, &cdsRecebMerc,
                                 &cdsAF,    &cdsAutoForn, &cdsDtEntrega};
    for (int i = 0; i < 7; ++i)
        targets[i]->SetData(answer.toArray().at(i).toPacket());
    // The first date of an AF as it is; every further one marked with "*".
    for (cdsDtEntrega.First(); !cdsDtEntrega.Eof(); cdsDtEntrega.Next()) {
        // RecNo counts across the whole dataset, not per AF. Example: with rows for two AFs, only
        // the row with RecNo 1 keeps a plain date, and every later row gets the star.
        cdsDtEntrega.Edit();
        cdsDtEntrega.FieldByName(QStringLiteral("DTPROGENTAF"))
            .SetValue(cdsDtEntrega.RecNo() == 1
                          ? text(cdsDtEntrega, "DATAPROGAF")
                          : QStringLiteral("*") + text(cdsDtEntrega, "DATAPROGAF"));
        cdsDtEntrega.Post();
    }
    // Returns to the first item so the grid opens at the top; the columns are then sized to the
    // loaded contents.
    cdsItens.First();
    entry_layout::FitColumns(dbgItens);
}

// Writes the report into the cursor's document. It starts with two heading lines from cdsCorpo's
// first row, when there is one. Then come the item comparison, the AFs and the AF items, which are
// always printed, even with no rows. Goods received and instalments are printed only when they
// have rows.
void TfrmConsisteAF::MontaRelatorio(QTextCursor& cursor) {
    QTextCharFormat plain;
    plain.setFontPointSize(9);
    if (!cdsCorpo.IsEmpty()) {
        cdsCorpo.First();
        cursor.insertText(QStringLiteral("Filial: %1 - %2    Lançamento: %3    Nota fiscal: %4")
                              .arg(text(cdsCorpo, "CDFILIAL"), text(cdsCorpo, "NMFILIAL"),
                                   text(cdsCorpo, "NRLANCTONF"), text(cdsCorpo, "NRNOTAFISC")),
                          plain);
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("Fornecedor: %1 %2    Entrada: %3")
                              .arg(text(cdsCorpo, "NRINSJURNF"), text(cdsCorpo, "NMRAZSOCFORNNF"),
                                   day(cdsCorpo, "DTENTRSAIDNF")),
                          plain);
        cursor.insertBlock();
    }

    heading(cursor, QStringLiteral("Itens da nota fiscal comparados com a AF"));
    QList<QStringList> rows;
    for (cdsItens.First(); !cdsItens.Eof(); cdsItens.Next()) {
        // An item whose IDCONQTDEAF is not S was not compared, so both check columns show a dash
        // instead of OK or Divergente.
        const bool compared = text(cdsItens, "IDCONQTDEAF") == u"S";
        const auto mark = [&](const char* ok) {
            return !compared                    ? QStringLiteral("-")
                   : text(cdsItens, ok) == u"S" ? QStringLiteral("OK")
                                                : QStringLiteral("Divergente");
        };
        rows << QStringList{
            text(cdsItens, "NRSEQITPROD"),
            host::FormatMaskText(host::DBPict(host::kPictProduto), text(cdsItens, "CDARVPROD")),
            text(cdsItens, "NMPRODUTO"),
            brl(number(cdsItens, "QTITEMPROD"), 3),
            brl(number(cdsItens, "QTNFRELACAF"), 3),
            mark("IDQTDEOK"),
            brl(number(cdsItens, "VRUNITITEM"), 3),
            brl(number(cdsItens, "VRPREUNIAF"), 3),
            brl(number(cdsItens, "VRUNPERC")),
            mark("IDPRECOOK")};
    }
    // The flag list has one entry per title: quantities, prices and the difference percentage are
    // right-aligned.
    table(cursor,
          {QStringLiteral("Seq."), QStringLiteral("Produto"), QStringLiteral("Descrição"),
           QStringLiteral("Qtde NF"), QStringLiteral("Qtde AF"), QStringLiteral("Qtde"),
           QStringLiteral("Preço NF"), QStringLiteral("Preço AF"), QStringLiteral("Dif. %"),
           QStringLiteral("Preço")},
          rows, {false, false, false, true, true, false, true, true, true, false});
    // After the loop the cursor stands on the last item. The tolerance is read from that row and
    // printed once below the table.
    if (!cdsItens.IsEmpty())
        cursor.insertText(QStringLiteral("Tolerância de preço da filial: %1%")
                              .arg(brl(number(cdsItens, "VRPETOLEVRAF"))),
                          plain);

    heading(cursor, QStringLiteral("Autorizações de fornecimento"));
    rows.clear();
    // For each AF, the whole of cdsDtEntrega is scanned for rows with the same number. The plain
    // DATAPROGAF is joined here, so the star written to DTPROGENTAF never shows in this column.
    for (cdsAF.First(); !cdsAF.Eof(); cdsAF.Next()) {
        QStringList dates;
        for (cdsDtEntrega.First(); !cdsDtEntrega.Eof(); cdsDtEntrega.Next())
            if (text(cdsDtEntrega, "NRAUTOFORN") == text(cdsAF, "NRAUTOFORN"))
                dates << text(cdsDtEntrega, "DATAPROGAF");
        rows << QStringList{text(cdsAF, "NRAUTOFORN"), day(cdsAF, "DTAUTOFORN"),
                            text(cdsAF, "NMRAZSOCFORN"), brl(number(cdsAF, "VRTOTALAF")),
                            dates.join(QStringLiteral(", "))};
    }
    table(cursor,
          {QStringLiteral("AF"), QStringLiteral("Data"), QStringLiteral("Fornecedor"),
           QStringLiteral("Valor"), QStringLiteral("Entregas programadas")},
          rows, {false, false, false, true, false});

    heading(cursor, QStringLiteral("Itens das AFs"));
    rows.clear();
    for (cdsAutoForn.First(); !cdsAutoForn.Eof(); cdsAutoForn.Next())
        rows << QStringList{text(cdsAutoForn, "NRAUTOFORN"),
                            text(cdsAutoForn, "CDPRODUTO"),
                            text(cdsAutoForn, "CDMARCA"),
                            text(cdsAutoForn, "NMPRODUTO"),
                            brl(number(cdsAutoForn, "QTITEMAF"), 3),
                            brl(number(cdsAutoForn, "QTENTREGUE"), 3),
                            brl(number(cdsAutoForn, "VRPREUNIAF"), 3)};
    table(cursor,
          {QStringLiteral("AF"), QStringLiteral("Produto"), QStringLiteral("Marca"),
           QStringLiteral("Descrição"), QStringLiteral("Qtde AF"), QStringLiteral("Entregue"),
           QStringLiteral("Preço")},
          rows, {false, false, false, false, true, true, true});

    // An empty dataset here prints neither heading nor table, unlike the three sections above.
    if (!cdsRecebMerc.IsEmpty()) {
        heading(cursor, QStringLiteral("Mercadoria recebida"));
        rows.clear();
        for (cdsRecebMerc.First(); !cdsRecebMerc.Eof(); cdsRecebMerc.Next())
            rows << QStringList{text(cdsRecebMerc, "CDPRODUTO"), text(cdsRecebMerc, "CDMARCA"),
                                brl(number(cdsRecebMerc, "QTENTRMERC"), 3)};
        table(cursor, {QStringLiteral("Produto"), QStringLiteral("Marca"), QStringLiteral("Qtde")},
              rows, {false, false, true});
    }
    if (!cdsVencimentos.IsEmpty()) {
        heading(cursor, QStringLiteral("Vencimentos"));
        rows.clear();
        for (cdsVencimentos.First(); !cdsVencimentos.Eof(); cdsVencimentos.Next())
            rows << QStringList{text(cdsVencimentos, "NRPARCELAPAG"),
                                day(cdsVencimentos, "DTORIGVENPAG"),
                                brl(number(cdsVencimentos, "VRORIGPAG"))};
        table(cursor,
              {QStringLiteral("Parcela"), QStringLiteral("Vencimento"), QStringLiteral("Valor")},
              rows, {false, false, true});
    }
}
