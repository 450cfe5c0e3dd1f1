/*
 * Builds the supervisor-release dialog: a word-wrapped prompt above an operator field and a masked
 * password field, with confirm and cancel buttons from ConfirmCancelButtons. The caller reads
 * credentials() after the dialog is accepted. Through accept(), the dialog stays open while the
 * operator field is blank, so the password alone can never confirm it.
 */
#include "platform/host/business/credentials_dialog.h"

#include "platform/host/widget_utils.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace host {

CredentialsDialog::CredentialsDialog(const QString& title, const QString& prompt, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmSenhaLiberacao"));
    setWindowTitle(title);

    auto* message = new QLabel(prompt, this);
    message->setObjectName(QStringLiteral("lblMensagem"));
    message->setWordWrap(true);
    edtOperador_ = new QLineEdit(this);
    edtOperador_->setObjectName(QStringLiteral("edtOperador"));
    // The ten-character cap applies to the text as typed. credentials() then trims and upper-cases
    // it, so " ab " comes back as "AB".
    edtOperador_->setMaxLength(10);
    edtSenha_ = new QLineEdit(this);
    edtSenha_->setObjectName(QStringLiteral("edtSenha"));
    edtSenha_->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("&Operador:"), edtOperador_);
    form->addRow(QStringLiteral("&Senha:"), edtSenha_);

    auto* buttons = ConfirmCancelButtons(this, QStringLiteral("&Liberar"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Operator first, then password, so Tab moves from the code to the secret.
    setTabOrder(edtOperador_, edtSenha_);
    setMinimumWidth(340);
}

Credentials CredentialsDialog::credentials() const {
    return {edtOperador_->text().trimmed().toUpper(), edtSenha_->text()};
}

// An empty operator code cannot release anything: keep the dialog open on that field.
void CredentialsDialog::accept() {
    if (edtOperador_->text().trimmed().isEmpty()) {
        edtOperador_->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace host
