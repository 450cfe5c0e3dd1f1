/*
 * Builds SearchRequests from a data source or a grid, shows them through dialogs().search and
 * applies the answer. The single-choice searches move the dataset to the chosen record, and the
 * list searches write the chosen rows' key values into a comma-separated selection. Rows are read
 * by record number, so answer row i stands for record i + 1, except in the grid search, which
 * keeps its own table of record numbers.
 */
#include "platform/host/searches.h"

#include "platform/data/dataset.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/titled_text.h"

#include <vector>

namespace host {

using namespace nfe::data;

namespace {

const QString kSeparator = QStringLiteral(",");

std::vector<TField*> columnsOf(TClientDataSet& ds, const QString& names) {
    std::vector<TField*> fields;
    // A blank list takes the visible fields in field order; otherwise names are split on
    // semicolons and trimmed, so "CODIGO; NOME" gives two columns in that order.
    if (names.trimmed().isEmpty()) {
        for (int i = 0; i < ds.FieldCount(); ++i)
            if (ds.Fields(i).Visible())
                fields.push_back(&ds.Fields(i));
    } else {
        for (const QString& name : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            fields.push_back(&ds.FieldByName(name.trimmed()));
    }
    return fields;
}

// The window's title and empty-list message; a text without a bar is the caption alone.
SearchRequest titledRequest(const QString& text, const QString& defaultTitle) {
    const bool titled = text.contains(QLatin1Char('|'));
    const TitledText t = splitTitle(text, defaultTitle);
    SearchRequest request;
    // Without a bar the whole text is the title, or defaultTitle when empty; the default message
    // stays unless the split message is non-empty.
    request.title = titled ? t.title : text.isEmpty() ? defaultTitle : text;
    request.emptyMessage =
        titled && !t.message.isEmpty() ? t.message : QStringLiteral("Nenhum registro encontrado.");
    return request;
}

// The rows as the user would see them in a grid: display texts, the dataset's order and filter.
SearchRequest requestFor(TDataSource& source, const QString& text, const QString& defaultTitle,
                         const QString& fields) {
    SearchRequest request = titledRequest(text, defaultTitle);
    TClientDataSet* ds = source.DataSet();
    // When the source is not showing or has no dataset, the request has a title but no rows.
    if (!source.Showing() || !ds)
        return request;
    const std::vector<TField*> columns = columnsOf(*ds, fields);
    for (TField* f : columns)
        request.headers << f->DisplayLabel();
    const int count = ds->RecordCount();
    request.rows.reserve(count);
    // Record numbers run from 1, so record recNo becomes row index recNo - 1.
    for (int recNo = 1; recNo <= count; ++recNo) {
        QStringList row;
        row.reserve(qsizetype(columns.size()));
        for (TField* f : columns)
            row << ds->DisplayTextAt(recNo, *f);
        request.rows << row;
    }
    return request;
}

bool pickOne(TDataSource& source, SearchRequest request) {
    const SearchAnswer answer = dialogs().search(request);
    // Cancel or an answer with no row leaves the dataset where it was.
    if (!answer.picked || answer.rows.isEmpty())
        return false;
    source.DataSet()->SetRecNo(answer.rows.first() + 1);
    return true;
}

bool pickMany(TDataSource& source, const QString& fieldName, const QString& text,
              QString& selection, bool keepMarked) {
    SearchRequest request = requestFor(source, text, QStringLiteral("Selecionar"), QString());
    request.multiSelect = true;
    // With no rows the dialog still opens, for its empty message, and selection is left as it was.
    if (request.rows.isEmpty())
        return dialogs().search(request).picked;
    TClientDataSet& ds = *source.DataSet();
    TField& key = ds.FieldByName(fieldName);
    QStringList values;
    // values[i] is the key of request row i, read by the same record numbers as the rows.
    for (int recNo = 1; recNo <= request.rows.size(); ++recNo)
        values << ds.ValueAt(recNo, key).toString();
    if (keepMarked) {
        // keepMarked pre-marks the rows whose key appears in the current selection.
        const QStringList already = selection.split(kSeparator, Qt::SkipEmptyParts);
        for (int i = 0; i < values.size(); ++i)
            if (already.contains(values[i]))
                request.marked << i;
    }
    const SearchAnswer answer = dialogs().search(request);
    if (!answer.picked)
        return false;
    selection.clear();
    // Rebuilt from scratch with the separator before each value: keys 7 and 12 give ",7,12", which
    // the SkipEmptyParts split above reads back.
    for (int row : answer.rows)
        selection += kSeparator + values.value(row);
    return true;
}

} // namespace

bool Pesquisar(TDataSource& source, const QString& text) {
    return pickOne(source, requestFor(source, text, QStringLiteral("Pesquisa"), QString()));
}

bool Pesquisar_Plus(TDataSource& source, const QString& text, const QString& fields,
                    const QString& typed) {
    SearchRequest request = requestFor(source, text, QStringLiteral("Pesquisa"), fields);
    request.typed = typed;
    return pickOne(source, std::move(request));
}

bool Procura(TDataSource& source, const QString& text) {
    return pickOne(source, requestFor(source, text, QStringLiteral("Procurar"), QString()));
}

bool Procura(TDBGrid& grid, const QString& text) {
    TDataSource* source = grid.DataSource();
    if (!source || !source->Showing())
        return false;
    SearchRequest request = titledRequest(text, QStringLiteral("Procurar"));
    const QAbstractItemModel& model = *grid.model();
    QVector<int> columns;
    for (int c = 0; c < model.columnCount(); ++c)
        if (!grid.isColumnHidden(c)) {
            columns << c;
            request.headers << model.headerData(c, Qt::Horizontal).toString();
        }
    QVector<int> recNos; // a row being inserted has no record to go to
    for (int r = 0; r < model.rowCount(); ++r) {
        // Rows with record number 0 are skipped, and recNos stays parallel to request.rows, so an
        // answer row maps straight to its record.
        const int recNo = grid.cellAt(model.index(r, 0)).recNo;
        if (recNo == 0)
            continue;
        QStringList row;
        for (int c : columns)
            row << model.index(r, c).data().toString();
        request.rows << row;
        recNos << recNo;
    }
    const SearchAnswer answer = dialogs().search(request);
    if (!answer.picked || answer.rows.isEmpty())
        return false;
    // An index past recNos falls back to record 1.
    source->DataSet()->SetRecNo(recNos.value(answer.rows.first(), 1));
    return true;
}

bool PesquisaLista(TDataSource& source, const QString& fieldName, QString& selection,
                   const QString& text) {
    return pickMany(source, fieldName, text, selection, false);
}

bool PesquisaListaMsg(TDataSource& source, const QString& fieldName, const QString& text,
                      QString& selection, bool keepMarked) {
    return pickMany(source, fieldName, text, selection, keepMarked);
}

} // namespace host
