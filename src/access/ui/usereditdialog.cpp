/*
 * Edits one UserRecord in a modal form. For a profile only the name is shown. For an account the
 * constructor also creates the login, e-mail, password, confirmation, profile, privilege, expiry,
 * must-change and inactive controls, and these stay null for profiles. record() starts from the
 * record it was given and overwrites only the fields the form shows, so id and passwordSet pass
 * through unchanged.
 */
#include "access/ui/usereditdialog.h"

#include "ui/dialogbuttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TUserEditDialog::TUserEditDialog(const UserRecord& record, const QList<UserRecord>& profiles,
                                 QWidget* parent)
    : QDialog(parent)
    , m_record(record)
    , m_name(new QLineEdit(record.name, this)) {
    setObjectName(QStringLiteral("UserEditDialog"));
    setWindowTitle(record.profile ? QStringLiteral("Perfil") : QStringLiteral("Usuário"));
    m_name->setObjectName(QStringLiteral("EditNome"));
    m_name->setMaxLength(30);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Nome :"), m_name);
    if (!record.profile) {
        m_login = new QLineEdit(record.login, this);
        m_login->setObjectName(QStringLiteral("EditLogin"));
        m_login->setMaxLength(30);
        m_email = new QLineEdit(record.email, this);
        m_email->setObjectName(QStringLiteral("EditEmail"));
        m_password = new QLineEdit(this);
        m_password->setObjectName(QStringLiteral("EditSenha"));
        m_confirmation = new QLineEdit(this);
        m_confirmation->setObjectName(QStringLiteral("EditConfirmacao"));
        for (QLineEdit* e : {m_password, m_confirmation})
            e->setEchoMode(QLineEdit::Password);
        // An id of 0 marks a new record; for an existing one the placeholder tells that a blank
        // password keeps the current one.
        if (record.id != 0)
            m_password->setPlaceholderText(QStringLiteral("em branco: mantém a senha"));
        m_profile = new QComboBox(this);
        m_profile->setObjectName(QStringLiteral("ComboPerfil"));
        // Item data 0 means no profile, the same value deleteUser writes into UCProfile when it
        // detaches accounts.
        m_profile->addItem(QStringLiteral("(nenhum)"), 0);
        for (const UserRecord& p : profiles)
            m_profile->addItem(p.name, p.id);
        // findData gives -1 for a profile id not in the list, such as 0 or a deleted profile, and
        // qMax turns that into index 0, "(nenhum)".
        m_profile->setCurrentIndex(qMax(0, m_profile->findData(record.profileId)));
        m_privileged = new QCheckBox(QStringLiteral("Usuário privilegiado"), this);
        m_privileged->setChecked(record.privileged);
        m_days = new QSpinBox(this);
        // 0 is shown as "não expira"; passwordExpired treats 0 days as no expiry.
        m_days->setRange(0, 999);
        m_days->setSpecialValueText(QStringLiteral("não expira"));
        m_days->setValue(record.passwordDays);
        m_mustChange =
            new QCheckBox(QStringLiteral("Exigir troca de senha no próximo login"), this);
        m_mustChange->setChecked(record.mustChangePassword);
        m_inactive = new QCheckBox(QStringLiteral("Inativo"), this);
        m_inactive->setChecked(record.inactive);
        form->addRow(QStringLiteral("Login :"), m_login);
        form->addRow(QStringLiteral("E-mail :"), m_email);
        form->addRow(QStringLiteral("Senha :"), m_password);
        form->addRow(QStringLiteral("Confirme a senha :"), m_confirmation);
        form->addRow(QStringLiteral("Perfil :"), m_profile);
        form->addRow(QStringLiteral("Dias para expirar a senha :"), m_days);
        form->addRow(m_privileged);
        form->addRow(m_mustChange);
        form->addRow(m_inactive);
    }
    const OkCancelButtons buttons = okCancelButtons(*this);
    buttons.ok->setDefault(true);
    QDialogButtonBox* box = buttons.box;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
}

UserRecord TUserEditDialog::record() const {
    UserRecord r = m_record;
    r.name = m_name->text().trimmed();
    if (!r.profile) {
        r.login = m_login->text().trimmed();
        r.email = m_email->text().trimmed();
        // Reads the id stored as item data, which is 0 for "(nenhum)".
        r.profileId = m_profile->currentData().toInt();
        r.privileged = m_privileged->isChecked();
        r.passwordDays = m_days->value();
        r.mustChangePassword = m_mustChange->isChecked();
        r.inactive = m_inactive->isChecked();
    }
    return r;
}

QString TUserEditDialog::password() const {
    // Empty for profiles, which have no password field.
    return m_password != nullptr ? m_password->text() : QString();
}

QString TUserEditDialog::confirmation() const {
    return m_confirmation != nullptr ? m_confirmation->text() : QString();
}
