#pragma once

// The host's login: server address, operator, password, processing branch and date. Accepting
// it logs in on the application server and fills the host context.

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;

namespace host {
class HostContext;
}

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(host::HostContext& context, QWidget* parent = nullptr);

    void setServer(const QString& address);
    void setOperator(const QString& code);
    void setBranch(const QString& code);

    void accept() override;

private:
    host::HostContext& context_;
    QLineEdit* edtServidor_;
    QLineEdit* edtOperador_;
    QLineEdit* edtSenha_;
    QLineEdit* edtFilial_;
    QDateEdit* dteDataProc_;
    QLabel* lblErro_;
};

// Logs in on host:port and fills the context with the operator, branch and date. Throws
// std::runtime_error with a Portuguese message when the server refuses or cannot be reached.
void loginAndFillContext(host::HostContext& context, const QString& host, int port,
                         const QString& operatorCode, const QString& password,
                         const QString& branch, const QDate& date);
