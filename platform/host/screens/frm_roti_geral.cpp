/*
 * Builds the frame of the small modal routines: a stretching body panel, a sunken rule and a
 * right-aligned row of two buttons at least 100 pixels wide. Both buttons go through the guard, so
 * the overridable handlers decide whether the dialog closes. Overriding reject puts Esc and the
 * window's close button on the same path as the cancel button.
 */
#include "platform/host/screens/frm_roti_geral.h"

#include "platform/host/guard.h"
#include "platform/host/screens/keyboard.h"
#include "platform/host/widget_utils.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace host {

TfrmRotiGeral::TfrmRotiGeral(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRotiGeral"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    panCorpo = new QWidget(this);
    panCorpo->setObjectName(QStringLiteral("panCorpo"));
    column->addWidget(panCorpo, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    sbtConfirmar = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                                   QStringLiteral("&Confirmar"), this);
    sbtConfirmar->setObjectName(QStringLiteral("sbtConfirmar"));
    sbtCancelar = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                  QStringLiteral("&Cancelar"), this);
    sbtCancelar->setObjectName(QStringLiteral("sbtCancelar"));
    for (QPushButton* b : {sbtConfirmar, sbtCancelar}) {
        b->setMinimumWidth(100);
        row->addWidget(b);
    }
    column->addLayout(row);

    connect(sbtConfirmar, &QPushButton::clicked, this, &TfrmRotiGeral::Confirmar);
    connect(sbtCancelar, &QPushButton::clicked, this, &TfrmRotiGeral::reject);
}

void TfrmRotiGeral::Confirmar() {
    // accept runs only when guard reports that the handler finished; otherwise the dialog stays up
    // with the typed input.
    if (guard([this] { sbtConfirmarClick(); }))
        accept();
}

void TfrmRotiGeral::reject() {
    if (guard([this] { sbtCancelarClick(); }))
        QDialog::reject();
}

void TfrmRotiGeral::showEvent(QShowEvent* event) {
    FitToCaption(this);
    QDialog::showEvent(event);
}

void TfrmRotiGeral::keyPressEvent(QKeyEvent* event) {
    // Any Enter stops here, so QDialog never presses its default button from a field; other keys,
    // Esc included, reach QDialog.
    if (!EnterInDialog(event))
        QDialog::keyPressEvent(event);
}

} // namespace host
