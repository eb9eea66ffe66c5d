/*
 * Edits and tests the program's mail account. The constructor builds the form, wires the buttons
 * and loads the stored account. account() and setAccount() convert between the widgets and
 * MailUserControl::Account, with the security box's index 1 meaning STARTTLS. test() and save()
 * both first ask mail::accountRefusal and show its warning without going on. test() then connects
 * through checkWithProgress. save() stores through MailUserControl::writeAccount and tells the
 * user when the password will not outlive the program.
 */
#include "utilities/mail/mailaccountwindow.h"

#include "core/keyring.h"
#include "core/traduz.h"
#include "ui/dialogbuttons.h"
#include "utilities/mail/mailsender.h"
#include "utilities/mail/mailwiring.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The usual ports: 465 for TLS from the start, 587 for STARTTLS.
constexpr int ImplicitPort = 465;
constexpr int StartTlsPort = 587;

} // namespace

MailAccountWindow::MailAccountWindow(QWidget* parent)
    : QDialog(parent)
    , m_server(new QLineEdit(this))
    , m_port(new QSpinBox(this))
    , m_security(new QComboBox(this))
    , m_user(new QLineEdit(this))
    , m_sender(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_test(new QPushButton(QStringLiteral("&Testar"), this)) {
    setObjectName(QStringLiteral("ConfigEmail"));
    setWindowTitle(QStringLiteral("Configurações de E-mail"));
    m_server->setObjectName(QStringLiteral("Servidor"));
    m_port->setObjectName(QStringLiteral("Porta"));
    m_port->setRange(1, 65535);
    m_security->setObjectName(QStringLiteral("Seguranca"));
    // Index 0 is SSL/TLS and index 1 is STARTTLS. account() and setAccount() rely on this order.
    m_security->addItems({QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS")});
    m_user->setObjectName(QStringLiteral("Usuario"));
    m_sender->setObjectName(QStringLiteral("Remetente"));
    m_password->setObjectName(QStringLiteral("Senha"));
    m_password->setEchoMode(QLineEdit::Password);
    m_test->setObjectName(QStringLiteral("Testar"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Servidor SMTP:"), m_server);
    form->addRow(QStringLiteral("Porta:"), m_port);
    form->addRow(QStringLiteral("Segurança:"), m_security);
    form->addRow(QStringLiteral("Usuário (login):"), m_user);
    form->addRow(QStringLiteral("E-mail do remetente:"), m_sender);
    form->addRow(QStringLiteral("Senha:"), m_password);
    auto* box = new QDialogButtonBox(this);
    box->addButton(m_test, QDialogButtonBox::ActionRole);
    const OkCancelButtons buttons = okCancelButtons(*this, QStringLiteral("&OK"), box);
    // OK checks and stores before closing.
    disconnect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(m_test, &QPushButton::clicked, this, [this] { test(); });
    // The usual port of each kind of security, unless another was typed.
    connect(m_security, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Port 465 becomes 587 when switching to STARTTLS, and the other way round. A typed port
        // such as 2525 stays.
        if (m_port->value() == ImplicitPort || m_port->value() == StartTlsPort)
            m_port->setValue(index == 1 ? StartTlsPort : ImplicitPort);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
    resize(420, sizeHint().height());
    (void)buttons;

    // Loaded after the connections are made. setAccount sets the stored port after the security,
    // so the stored port wins over the automatic one.
    setAccount(MailUserControl::readAccount());
}

MailUserControl::Account MailAccountWindow::account() const {
    MailUserControl::Account a;
    a.server = m_server->text().trimmed();
    a.port = m_port->value();
    a.startTls = m_security->currentIndex() == 1;
    a.user = m_user->text().trimmed();
    a.sender = m_sender->text().trimmed();
    // The password is not trimmed, since spaces can be part of it.
    a.password = m_password->text();
    return a;
}

void MailAccountWindow::setAccount(const MailUserControl::Account& a) {
    m_server->setText(a.server);
    m_security->setCurrentIndex(a.startTls ? 1 : 0);
    // The port comes after the security because changing the security may move the port to 465 or
    // 587.
    m_port->setValue(a.port);
    m_user->setText(a.user);
    m_sender->setText(a.sender);
    m_password->setText(a.password);
}

bool MailAccountWindow::test() {
    const MailUserControl::Account a = account();
    // An account that is refused is never sent to the server.
    const QString why = mail::accountRefusal(a);
    if (!why.isEmpty()) {
        ExibeMensagem(why, mtWarning, mbOK);
        return false;
    }
    // Blocks behind the progress window while a worker thread connects and logs in. m_caFile adds
    // certificates to trust.
    const mail::SendResult r = mail::checkWithProgress(mail::toServerAccount(a, m_caFile));
    if (r.sent()) {
        ExibeMensagem(QStringLiteral("Conexão com o servidor de e-mail realizada com sucesso!"),
                      mtInformation, mbOK);
        return true;
    }
    ExibeMensagem(QStringLiteral("Não foi possível conectar ao servidor de e-mail, ocorreu o "
                                 "seguinte problema: ") +
                      r.error,
                  mtWarning, mbOK);
    return false;
}

bool MailAccountWindow::save() {
    const MailUserControl::Account a = account();
    const QString why = mail::accountRefusal(a);
    if (!why.isEmpty()) {
        ExibeMensagem(why, mtWarning, mbOK);
        return false;
    }
    // A failure here is reported as the password not being stored.
    if (!MailUserControl::writeAccount(a)) {
        ExibeMensagem(QStringLiteral("Não foi possível guardar a senha da conta de e-mail!"),
                      mtWarning, mbOK);
        return false;
    }
    // The account is already stored, so this only informs the user and save still succeeds.
    if (!a.password.isEmpty() && !Keyring::persistent())
        ExibeMensagem(QStringLiteral("Não há um chaveiro de senhas disponível neste computador: "
                                     "a senha ficará guardada somente até o programa ser "
                                     "fechado e será pedida novamente na próxima vez."),
                      mtInformation, mbOK);
    return true;
}
