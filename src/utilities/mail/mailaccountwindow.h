#pragma once

#include "access/mailusercontrol.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Configurações de E-mail": the program's one mail account (server, port, security, login,
// sender, password) and "Testar", which connects and logs in without sending. OK stores it
// (the password in the keyring, see MailUserControl::writeAccount).
class MailAccountWindow : public QDialog {
    Q_OBJECT

public:
    explicit MailAccountWindow(QWidget* parent = nullptr);

    MailUserControl::Account account() const;
    void setAccount(const MailUserControl::Account& account);
    // Certificates to trust besides the system's, for "Testar" (tests only).
    void setCaFile(const QString& path) { m_caFile = path; }

    // "Testar": true when the server took the login.
    bool test();
    // OK: checks, stores and closes; false (and stays open) when something is wrong.
    bool save();

    QLineEdit* serverEdit() const { return m_server; }
    QSpinBox* portBox() const { return m_port; }
    QComboBox* securityBox() const { return m_security; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* senderEdit() const { return m_sender; }
    QLineEdit* passwordEdit() const { return m_password; }
    QPushButton* testButton() const { return m_test; }

private:
    QLineEdit* m_server;
    QSpinBox* m_port;
    QComboBox* m_security;
    QLineEdit* m_user;
    QLineEdit* m_sender;
    QLineEdit* m_password;
    QPushButton* m_test;
    QString m_caFile;
};
