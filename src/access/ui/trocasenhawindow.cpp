/*
 * Builds a modal "Trocar Senha" dialog with three masked fields, for the current password, the new
 * one and its confirmation. ask() runs it on the stack and returns the three texts untrimmed only
 * when the dialog was accepted. The dialog itself does not compare the new password with its
 * confirmation.
 */
#include "access/ui/trocasenhawindow.h"

#include "ui/dialogbuttons.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTrocaSenhaWindow::TTrocaSenhaWindow(QWidget* parent)
    : QDialog(parent)
    , m_current(new QLineEdit(this))
    , m_next(new QLineEdit(this))
    , m_confirmation(new QLineEdit(this)) {
    setObjectName(QStringLiteral("TrocaSenhaWindow"));
    setWindowTitle(QStringLiteral("Trocar Senha"));
    auto* form = new QFormLayout;
    for (QLineEdit* e : {m_current, m_next, m_confirmation})
        e->setEchoMode(QLineEdit::Password);
    m_current->setObjectName(QStringLiteral("EditSenhaAtual"));
    m_next->setObjectName(QStringLiteral("EditNovaSenha"));
    m_confirmation->setObjectName(QStringLiteral("EditConfirmacao"));
    form->addRow(QStringLiteral("Senha atual :"), m_current);
    form->addRow(QStringLiteral("Nova senha :"), m_next);
    form->addRow(QStringLiteral("Confirme a nova senha :"), m_confirmation);
    const OkCancelButtons buttons = okCancelButtons(*this);
    // Default button, so Enter accepts from any field.
    buttons.ok->setDefault(true);
    QDialogButtonBox* box = buttons.box;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
}

PasswordChange TTrocaSenhaWindow::change() const {
    return {m_current->text(), m_next->text(), m_confirmation->text()};
}

std::optional<PasswordChange> TTrocaSenhaWindow::ask(QWidget* parent) {
    TTrocaSenhaWindow w(parent);
    // Cancel or closing the window yields nullopt.
    if (w.exec() != QDialog::Accepted)
        return std::nullopt;
    return w.change();
}
