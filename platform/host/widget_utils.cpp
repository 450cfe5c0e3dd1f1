#include "platform/host/widget_utils.h"

#include <QWidget>

namespace host {

void SetChildEnabled(QWidget* container, bool enabled) {
    if (!container)
        return;
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(enabled);
}

} // namespace host
