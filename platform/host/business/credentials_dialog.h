#pragma once

// The host's password dialog: an authorised user types his operator code and password to
// release an operation. It only collects them; the application server checks them.

#include "platform/host/dialogs.h"

#include <QDialog>

class QLineEdit;

namespace host {

class CredentialsDialog : public QDialog {
public:
    CredentialsDialog(const QString& title, const QString& prompt, QWidget* parent = nullptr);

    // The operator code upper-cased and trimmed, the password as typed.
    Credentials credentials() const;

    void accept() override;

private:
    QLineEdit* edtOperador_;
    QLineEdit* edtSenha_;
};

} // namespace host
