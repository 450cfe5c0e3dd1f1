#pragma once

// Small builders the entry screen's layout files share, so every box, search button, panel and
// grid of the screen is made the same way: named as the system names it, sized in characters of
// the field it shows, read-only lookups out of the tab chain.

#include "platform/data/dataset.h"
#include "platform/host/dbctrls/db_grid.h"

#include <QString>
#include <QVector>
#include <initializer_list>

class QFrame;
class QGroupBox;
class QLineEdit;
class QWidget;

namespace host {
class TBtnPesquisa;
class TDataSource;
class TDBEdit;
} // namespace host

namespace entry_layout {

// Fixes widget's width to hold `chars` digits of its font plus the frame.
void SizeForChars(QWidget* widget, int chars);

// A data-aware edit of kind Edit named name over field of source.
template <typename Edit>
Edit* DbEdit(QWidget* parent, const char* name, host::TDataSource* source, const char* field,
             int chars) {
    auto* edit = new Edit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDataSource(source);
    edit->SetDataField(QString::fromLatin1(field));
    if (chars > 0)
        SizeForChars(edit, chars);
    return edit;
}

// A box the operator types into that no field holds (a search key, a branch code).
QLineEdit* InputBox(QWidget* parent, const char* name, int chars);
// A read-only box that shows what a lookup found (a name, an address); never takes the focus.
QLineEdit* LookupBox(QWidget* parent, const char* name, int chars = 0);
host::TBtnPesquisa* SearchButton(QWidget* parent, const char* name, const QString& caption);

// The widgets side by side in one unnamed strip; the last one takes the spare width when asked.
QWidget* Strip(QWidget* parent, std::initializer_list<QWidget*> widgets, bool stretchLast = false);
QGroupBox* Group(QWidget* parent, const char* name, const QString& title);
// A group box whose whole content is one widget.
QGroupBox* GroupAround(QWidget* parent, const char* name, const QString& title, QWidget* content);
QFrame* Panel(QWidget* parent, const char* name);
// A grid over source whose columns are the dataset's visible fields that carry a title, skipping
// `skip`.
host::TDBGrid* Grid(QWidget* parent, const char* name, host::TDataSource* source,
                    std::initializer_list<const char*> skip = {});
// A grid over source showing fields, in that order, under their titles.
host::TDBGrid* GridOf(QWidget* parent, const char* name, host::TDataSource* source,
                      std::initializer_list<const char*> fields);
// Makes each column as wide as its title or its values, whichever needs more.
void FitColumns(host::TDBGrid* grid);
QVector<host::TColumn> VisibleColumns(const nfe::data::TClientDataSet& dataSet,
                                      std::initializer_list<const char*> skip = {});

} // namespace entry_layout
