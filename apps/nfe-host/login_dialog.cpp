/*
 * Collects the login fields, checks them locally, then logs in through the process-wide client
 * session and copies the operator, branch, server and date into the host context. accept() closes
 * the dialog only when loginAndFillContext succeeds. Any local or server problem appears in the
 * red label, and the password field is cleared so the password must be typed again. The context is
 * written only after a successful login, so a failed attempt leaves it as it was.
 */
#include "apps/nfe-host/login_dialog.h"

#include "platform/host/context.h"
#include "platform/host/widget_utils.h"
#include "platform/rpc/session.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <stdexcept>

void loginAndFillContext(host::HostContext& context, const QString& host, int port,
                         const QString& operatorCode, const QString& password,
                         const QString& branch, const QDate& date) {
    try {
        nfe::rpc::ClientSession::process().login(host, port, operatorCode, password);
    } catch (const std::exception& e) {
        // Any login error is rewrapped with a Portuguese prefix, so callers deal with one
        // exception type and one message style.
        throw std::runtime_error(std::string("Não foi possível entrar no sistema: ") + e.what());
    }
    context.operador = operatorCode;
    // The operator's name starts out as its code; loadBranchInfo replaces it with the name in
    // OPERADOR when that can be read.
    context.nomeOperador = operatorCode;
    context.filiProc = branch;
    context.webURL = host;
    context.webPort = port;
    context.setDataProc(date);
}

LoginDialog::LoginDialog(host::HostContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Entrada no Sistema"));

    edtServidor_ = new QLineEdit(this);
    edtServidor_->setObjectName(QStringLiteral("edtServidor"));
    edtServidor_->setPlaceholderText(QStringLiteral("servidor:porta"));
    edtOperador_ = new QLineEdit(this);
    edtOperador_->setObjectName(QStringLiteral("edtOperador"));
    // Operator codes are capped at 10 characters.
    edtOperador_->setMaxLength(10);
    edtSenha_ = new QLineEdit(this);
    edtSenha_->setObjectName(QStringLiteral("edtSenha"));
    edtSenha_->setEchoMode(QLineEdit::Password);
    edtFilial_ = new QLineEdit(this);
    edtFilial_->setObjectName(QStringLiteral("edtFilial"));
    edtFilial_->setMaxLength(4);
    // Only up to four digits are accepted, so the branch can later be left-padded with zeros.
    edtFilial_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), this));
    // The processing date starts at today.
    dteDataProc_ = new QDateEdit(QDate::currentDate(), this);
    dteDataProc_->setObjectName(QStringLiteral("dteDataProc"));
    dteDataProc_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    dteDataProc_->setCalendarPopup(true);
    lblErro_ = new QLabel(this);
    lblErro_->setObjectName(QStringLiteral("lblErro"));
    lblErro_->setStyleSheet(QStringLiteral("color: #b00020;"));
    lblErro_->setWordWrap(true);
    lblErro_->hide();

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    form->addRow(QStringLiteral("&Servidor:"), edtServidor_);
    form->addRow(QStringLiteral("&Operador:"), edtOperador_);
    form->addRow(QStringLiteral("S&enha:"), edtSenha_);
    form->addRow(QStringLiteral("&Filial:"), edtFilial_);
    form->addRow(QStringLiteral("&Data de processamento:"), dteDataProc_);

    auto* buttons = host::ConfirmCancelButtons(this, QStringLiteral("&Entrar"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblErro_);
    layout->addWidget(buttons);
    setTabOrder(edtServidor_, edtOperador_);
    setTabOrder(edtOperador_, edtSenha_);
    setTabOrder(edtSenha_, edtFilial_);
    setTabOrder(edtFilial_, dteDataProc_);
    setMinimumWidth(380);
}

void LoginDialog::setServer(const QString& address) {
    edtServidor_->setText(address);
}
void LoginDialog::setOperator(const QString& code) {
    edtOperador_->setText(code);
}
void LoginDialog::setBranch(const QString& code) {
    edtFilial_->setText(code);
}

void LoginDialog::accept() {
    const QString address = edtServidor_->text().trimmed();
    // Splits at the last colon as the server does: "srv:8211" gives host "srv" and port 8211; no
    // colon, or one at index 0, fails.
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const int port = colon > 0 ? address.mid(colon + 1).toInt(&portOk) : 0;
    QString problem;
    // Checks run in field order and only the first problem is shown.
    if (!portOk || port <= 0 || port > 65535)
        problem = QStringLiteral("Informe o servidor no formato servidor:porta.");
    else if (edtOperador_->text().trimmed().isEmpty())
        problem = QStringLiteral("Informe o operador.");
    else if (edtFilial_->text().isEmpty())
        problem = QStringLiteral("Informe a filial de processamento.");
    if (problem.isEmpty()) {
        // The wait cursor covers the blocking login call and is restored before any error is
        // shown.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            loginAndFillContext(context_, address.left(colon), port,
                                edtOperador_->text().trimmed().toUpper(), edtSenha_->text(),
                                edtFilial_->text().rightJustified(4, QLatin1Char('0')),
                                dteDataProc_->date());
        } catch (const std::exception& e) {
            problem = QString::fromUtf8(e.what());
        }
        QApplication::restoreOverrideCursor();
    }
    if (!problem.isEmpty()) {
        lblErro_->setText(problem);
        lblErro_->show();
        // Clearing the password forces it to be typed again after every failed attempt.
        edtSenha_->clear();
        return;
    }
    QDialog::accept();
}
