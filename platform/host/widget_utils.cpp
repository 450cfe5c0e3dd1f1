/*
 * Widget helpers for enabling a container's controls, for sizing a window so its whole caption
 * shows, and for a confirm/cancel button row. CaptionWidth does the measuring and FitToCaption
 * applies it as a minimum width.
 */
#include "platform/host/widget_utils.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QWidget>

namespace host {

void SetChildEnabled(QWidget* container, bool enabled) {
    if (!container)
        return;
    // Only direct children are toggled; in Qt a disabled widget also disables its descendants, so
    // grandchildren follow.
    for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setEnabled(enabled);
}

int CaptionWidth(const QWidget* window) {
    QString caption = window->windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !caption.isEmpty() && caption != program)
        caption += QStringLiteral(" \u2014 ") + program;
    // Title bars commonly use a bold face; the icon and three buttons take about 150 pixels.
    QFont font = window->font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + 150;
}

void FitToCaption(QWidget* window) {
    const int width = CaptionWidth(window);
    if (window->minimumWidth() < width)
        window->setMinimumWidth(width);
}

QDialogButtonBox* ConfirmCancelButtons(QDialog* dialog, const QString& confirmCaption) {
    // The button box is parented to dialog, which owns it; the caller still has to place it in a
    // layout.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(confirmCaption);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace host
