/*
 * Builds a dataset's fields from a table of declarations and gives each the title, display format,
 * visibility, read-only and fixed-length settings its flags ask for. The layout overload walks the
 * views with a cursor into the shared layout, taking each field's kind and size from it, and
 * throws std::logic_error at the first name out of order or when layout fields are left unshown;
 * calculated views are added without moving the cursor. The spec overload takes kind and size from
 * each spec.
 */
#include "entry/records/field_table.h"

#include <stdexcept>

namespace records {

using namespace nfe::data;

namespace {

// A null title or format leaves the field's own default untouched; visibility, read-only and
// fixed-length are always set from the flags.
TField& present(TField& f, const char* title, unsigned flags, const char* displayFormat) {
    if (title)
        f.SetDisplayLabel(QString::fromUtf8(title));
    if (displayFormat)
        f.SetDisplayFormat(QString::fromUtf8(displayFormat));
    f.SetVisible(!(flags & Hidden));
    f.SetReadOnly(flags & ReadOnly);
    f.SetFixedChar(flags & Fixed);
    return f;
}

} // namespace

void declareFields(TClientDataSet& dataSet, const QList<FieldDesc>& layout,
                   std::initializer_list<FieldView> views) {
    qsizetype next = 0;
    for (const FieldView& v : views) {
        const QString name = QString::fromLatin1(v.name);
        // A calculated view does not consume a layout entry, so next stays where it is.
        if (v.flags & Calc) {
            present(dataSet.AddCalcField(name, v.calcType, v.calcSize), v.title, v.flags,
                    v.displayFormat);
            continue;
        }
        // With layout A, B, C and views A, C, the view C meets next = 1, where the layout has B,
        // and the exception names index 1.
        if (next >= layout.size() || layout[next].name != name)
            throw std::logic_error(QStringLiteral("%1.%2 is not the shared layout's field %3")
                                       .arg(dataSet.Name(), name)
                                       .arg(next)
                                       .toStdString());
        const FieldDesc& d = layout[next++];
        // Only text fields carry a size; every other kind is added with 0.
        present(dataSet.AddField(name, d.kind, d.kind == ftString ? d.size : 0), v.title, v.flags,
                v.displayFormat);
    }
    // Views that stop early leave next short of the layout's size, and the first field not shown
    // is named.
    if (next != layout.size())
        throw std::logic_error(QStringLiteral("%1 does not show the shared layout's field %2")
                                   .arg(dataSet.Name(), layout[next].name)
                                   .toStdString());
}

void declareFields(TClientDataSet& dataSet, std::initializer_list<FieldSpec> specs) {
    for (const FieldSpec& s : specs) {
        const QString name = QString::fromLatin1(s.name);
        // A text field of size 0 or less gets kDefaultStringSize (20); every other kind gets 0.
        const int size = s.type == ftString ? (s.size > 0 ? s.size : kDefaultStringSize) : 0;
        present((s.flags & Calc) ? dataSet.AddCalcField(name, s.type, size)
                                 : dataSet.AddField(name, s.type, size),
                s.title, s.flags, s.displayFormat);
    }
}

} // namespace records
