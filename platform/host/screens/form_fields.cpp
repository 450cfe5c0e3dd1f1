/*
 * Places caption-and-control pairs on a grid layout, moving a column cursor along the row and
 * remembering the widest row, so finish can push the spare space out of the form.
 */
#include "platform/host/screens/form_fields.h"

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

namespace host {

FormFields::FormFields(QWidget* container) : grid_(new QGridLayout(container)) {
    grid_->setHorizontalSpacing(8);
    grid_->setVerticalSpacing(6);
    grid_->setContentsMargins(12, 12, 12, 12);
}

QLabel* FormFields::add(const QString& caption, QWidget* control, int span) {
    auto* label = new QLabel(caption, grid_->parentWidget());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(control);
    const QString name = control->objectName();
    // A control named "edtCodigo" gets the label "lblCodigo".
    if (name.size() > 3)
        label->setObjectName(QStringLiteral("lbl") + name.mid(3));
    grid_->addWidget(label, row_, column_);
    grid_->addWidget(control, row_, column_ + 1, 1, span);
    // Each pair takes the caption column plus span columns.
    column_ += 1 + span;
    widest_ = std::max(widest_, column_);
    return label;
}

void FormFields::nextRow() {
    ++row_;
    column_ = 0;
}

void FormFields::finish() {
    grid_->setRowStretch(row_ + 1, 1);
    grid_->setColumnStretch(widest_, 1);
}

} // namespace host
