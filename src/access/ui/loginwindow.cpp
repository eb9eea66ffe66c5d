/*
 * Builds a modal login dialog with a login field capped at 30 characters and a masked password
 * field, where OK accepts and Cancel rejects. ask() runs the dialog on the stack and returns the
 * credentials only when it was accepted.
 */
#include "access/ui/loginwindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoginWindow::TLoginWindow(QWidget* parent)
    : QDialog(parent)
    , m_login(new QLineEdit(this))
    , m_password(new QLineEdit(this)) {
    setObjectName(QStringLiteral("LoginWindow"));
    setWindowTitle(QStringLiteral("Login"));
    m_login->setObjectName(QStringLiteral("EditUsuario"));
    m_login->setMaxLength(30);
    m_password->setObjectName(QStringLiteral("EditSenha"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Usuário :"), m_login);
    form->addRow(QStringLiteral("Senha :"), m_password);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    // Default button, so pressing Enter in either field accepts the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("BtnCancelar"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(320, sizeHint().height());
}

LoginCredentials TLoginWindow::credentials() const {
    // Only the login is trimmed; the password is passed on exactly as typed, so leading or
    // trailing spaces count.
    return {m_login->text().trimmed(), m_password->text()};
}

std::optional<LoginCredentials> TLoginWindow::ask(QWidget* parent) {
    TLoginWindow w(parent);
    // Any result but Accepted, including closing the window, yields nullopt.
    if (w.exec() != QDialog::Accepted)
        return std::nullopt;
    return w.credentials();
}
