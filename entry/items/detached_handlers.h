#pragma once

// The item dataset's post handlers and the checks of its value fields stay off while an import
// builds the invoice body, and come back however the build ends, on an error too.

#include "platform/data/dataset.h"

#include <QList>
#include <functional>

namespace entry_items {

// The item dataset's post handlers and the checks of its value fields stay off while the body is
// built, and come back however the build ends.
class DetachedItemHandlers {
public:
    explicit DetachedItemHandlers(nfe::data::TClientDataSet& items)
        : items_(items), beforePost_(items.BeforePost), afterPost_(items.AfterPost) {
        items.BeforePost = nullptr;
        items.AfterPost = nullptr;
        for (const char* f : kChecked) {
            auto& field = items.FieldByName(QString::fromLatin1(f));
            checks_.append(field.OnValidate);
            field.OnValidate = nullptr;
        }
    }
    ~DetachedItemHandlers() {
        items_.BeforePost = beforePost_;
        items_.AfterPost = afterPost_;
        for (qsizetype i = 0; i < checks_.size(); ++i)
            items_.FieldByName(QString::fromLatin1(kChecked[i])).OnValidate = checks_[i];
    }

private:
    static constexpr const char* kChecked[] = {"VRTOTAITEM", "QTITEMPROD", "VRUNITITEM"};
    nfe::data::TClientDataSet& items_;
    nfe::data::TClientDataSet::TDataSetNotifyEvent beforePost_, afterPost_;
    QList<std::function<void(nfe::data::TField&)>> checks_;
};

} // namespace entry_items
