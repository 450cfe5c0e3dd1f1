#pragma once

// The host's searches over a data source: the rows of its dataset (a lookup query's result or a
// screen's list) shown in the search window. A pick moves the dataset to the chosen record; a
// pick list hands back the chosen values. Texts are "Title|Message": the title of the window and
// what an empty list says.

#include <QString>

namespace host {

class TDataSource;
class TDBGrid;

// A search over the visible fields; true when a record was chosen (the dataset is on it).
bool Pesquisar(TDataSource& source, const QString& text);
// The same with the columns named (";"-separated, empty: the visible fields) and the search box
// already holding `typed`.
bool Pesquisar_Plus(TDataSource& source, const QString& text, const QString& fields = QString(),
                    const QString& typed = QString());
// Finds a record of the screen's own list (title "Procurar" unless text gives one).
bool Procura(TDataSource& source, const QString& text = QString());
// The same over a screen's list as its grid shows it: the grid's visible columns and the texts
// in its cells, so the clerk finds a row by what they read in it.
bool Procura(TDBGrid& grid, const QString& text = QString());

// A pick list over the records: the chosen records' values of fieldName, each after a ","
// separator, go into selection ("," + value + "," + value...). True when the user confirmed.
bool PesquisaLista(TDataSource& source, const QString& fieldName, QString& selection,
                   const QString& text = QString());
// The same with its title and empty-list message from text; with keepMarked the records already
// in selection start marked.
bool PesquisaListaMsg(TDataSource& source, const QString& fieldName, const QString& text,
                      QString& selection, bool keepMarked);

} // namespace host
