#include "entry/records/field_table.h"

namespace records {

using namespace nfe::data;

void declareFields(TClientDataSet& dataSet, std::initializer_list<FieldSpec> specs) {
    for (const FieldSpec& s : specs) {
        const QString name = QString::fromLatin1(s.name);
        const int size = s.type == ftString ? (s.size > 0 ? s.size : kDefaultStringSize) : 0;
        TField& f = (s.flags & Calc) ? dataSet.AddCalcField(name, s.type, size)
                                     : dataSet.AddField(name, s.type, size);
        if (s.title)
            f.SetDisplayLabel(QString::fromUtf8(s.title));
        if (s.displayFormat)
            f.SetDisplayFormat(QString::fromUtf8(s.displayFormat));
        f.SetVisible(!(s.flags & Hidden));
        f.SetReadOnly(s.flags & ReadOnly);
        f.SetFixedChar(s.flags & Fixed);
    }
}

} // namespace records
