/*
 * Builds the widgets the entry screen's layout files share, each named by setObjectName from the
 * name it is given and parented to the caller's widget. Grid takes its columns from VisibleColumns
 * and then sizes them with FitColumns; GridOf goes through Grid, replaces those columns with a
 * fixed list and refits. Widths are counted in the width of the digit '0' in the widget's font:
 * FitColumns gets each column's count from ValueChars, and SizeForChars uses the same unit for
 * edits and boxes.
 */
#include "entry/layout_widgets.h"

#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace entry_layout {

namespace {

// Characters a column needs for its field's values as the grid shows them.
int ValueChars(const nfe::data::TField& field) {
    // A field with OnGetText set is measured at 18 characters whatever its type, since the grid
    // shows the handler's text and not the stored value.
    if (field.OnGetText)
        return 18; // a text of its own, longer than the code it stands for
    switch (field.DataType()) {
    case nfe::data::ftDateTime:
        return 10;
    case nfe::data::ftFloat:
        return 10;
    case nfe::data::ftInteger:
        return 8;
    case nfe::data::ftBoolean:
        return 3;
    default:
        // Strings and other types use their declared Size held to 2..30 characters: a size-1 flag
        // gets 2, a 60-character name gets 30.
        return std::clamp(field.Size(), 2, 30);
    }
}

} // namespace

void FitColumns(host::TDBGrid* grid) {
    const QFontMetrics metrics = grid->fontMetrics();
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    // The grid must already have a data source with a dataset, since both are dereferenced here
    // without a check.
    const auto* dataSet = grid->DataSource()->DataSet();
    for (int i = 0; i < grid->Columns().size(); ++i) {
        host::TColumn& column = grid->Column(i);
        const int values = ValueChars(dataSet->FieldByName(column.FieldName)) * digit;
        // The width is the larger of the values and the title plus 8 px, then 12 px more; with a 7
        // px digit, an integer (8 chars) needs 56, a 40 px title needs 48, so the width is 56 + 12
        // = 68.
        column.Width = std::max(values, metrics.horizontalAdvance(column.Title) + 8) + 12;
    }
    grid->ColumnsChanged();
}

void SizeForChars(QWidget* widget, int chars) {
    const int digit = widget->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // The 14 px covers frame and margins; with a 7 px digit, 10 characters give 84 px, and the
    // fixed width keeps layouts from stretching it.
    widget->setFixedWidth(digit * chars + 14);
}

QLineEdit* InputBox(QWidget* parent, const char* name, int chars) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    SizeForChars(box, chars);
    return box;
}

QLineEdit* LookupBox(QWidget* parent, const char* name, int chars) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    // Shown, not typed: Enter-as-Tab walks past it.
    box->setFocusPolicy(Qt::NoFocus);
    box->setBackgroundRole(QPalette::Window);
    // A name longer than the box is read from its start, not from where setText left the cursor
    // (at the end, even when the text set is the one already shown).
    QObject::connect(box, &QLineEdit::cursorPositionChanged, box, [box] {
        // Moving the cursor to 0 emits cursorPositionChanged again; this check ends that second
        // call without another move.
        if (box->cursorPosition() != 0)
            box->setCursorPosition(0);
    });
    // The default of 0 leaves the width to the layout, so the box can take the spare width of a
    // Strip built with stretchLast.
    if (chars > 0)
        SizeForChars(box, chars);
    return box;
}

host::TBtnPesquisa* SearchButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new host::TBtnPesquisa(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->Caption = caption;
    // The tooltip is the caption up to its first '|'; a caption without '|' is used whole.
    button->setToolTip(caption.section(QLatin1Char('|'), 0, 0));
    return button;
}

QWidget* Strip(QWidget* parent, std::initializer_list<QWidget*> widgets, bool stretchLast) {
    auto* strip = new QWidget(parent);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    for (QWidget* w : widgets)
        row->addWidget(w);
    // Without stretchLast a trailing stretch packs the widgets to the left at their own widths.
    if (!stretchLast)
        row->addStretch(1);
    return strip;
}

QGroupBox* Group(QWidget* parent, const char* name, const QString& title) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

QGroupBox* GroupAround(QWidget* parent, const char* name, const QString& title, QWidget* content) {
    QGroupBox* group = Group(parent, name, title);
    auto* box = new QVBoxLayout(group);
    box->setContentsMargins(6, 2, 6, 6);
    box->addWidget(content);
    return group;
}

QFrame* Panel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

QVector<host::TColumn> VisibleColumns(const nfe::data::TClientDataSet& dataSet,
                                      std::initializer_list<const char*> skip) {
    QVector<host::TColumn> columns;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const nfe::data::TField& field = dataSet.Fields(i);
        // Skip names are compared to field names exactly, case included.
        const bool skipped = std::any_of(skip.begin(), skip.end(), [&](const char* name) {
            return field.FieldName() == QLatin1String(name);
        });
        // A field without a title of its own is kept for the logic, not for the operator.
        const bool titled = field.DisplayLabel() != field.FieldName();
        // The columns that remain keep the dataset's field order.
        if (!field.Visible() || !titled || skipped)
            continue;
        host::TColumn column;
        column.FieldName = field.FieldName();
        column.Title = field.DisplayLabel();
        columns.append(column);
    }
    return columns;
}

host::TDBGrid* Grid(QWidget* parent, const char* name, host::TDataSource* source,
                    std::initializer_list<const char*> skip) {
    auto* grid = new host::TDBGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetDataSource(source);
    // With no source or no dataset the grid gets no columns and is not fitted.
    if (source && source->DataSet()) {
        grid->SetColumns(VisibleColumns(*source->DataSet(), skip));
        FitColumns(grid);
    }
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

host::TDBGrid* GridOf(QWidget* parent, const char* name, host::TDataSource* source,
                      std::initializer_list<const char*> fields) {
    // Grid first builds the default columns; SetColumns below replaces them with the given fields
    // only.
    host::TDBGrid* grid = Grid(parent, name, source);
    QVector<host::TColumn> columns;
    for (const char* fieldName : fields) {
        host::TColumn column;
        column.FieldName = QString::fromLatin1(fieldName);
        // Every name in fields must be a field of the source's dataset, whose DisplayLabel becomes
        // the title.
        column.Title = source->DataSet()->FieldByName(column.FieldName).DisplayLabel();
        columns.append(column);
    }
    grid->SetColumns(columns);
    FitColumns(grid);
    return grid;
}

} // namespace entry_layout
