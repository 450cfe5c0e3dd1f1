/*
 * Builds the shared dialog body: an empty stretch followed by an Ok/Cancel row, relabelled
 * Confirmar and Cancelar, that accepts or rejects the dialog, at a starting size of 640 by 420.
 */
#include "screens/screen_shell.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

TScreenShell::TScreenShell(const QString& objectName, const QString& caption, QWidget* parent)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    // The stretch comes before the button row, so the buttons stay at the bottom.
    layout->addStretch();
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Confirmar"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);
    resize(640, 420);
}
