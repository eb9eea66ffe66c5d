#pragma once

#include "access/accesscontrol.h"

#include <QDialog>

#include <optional>

class QLineEdit;

// The login window: "Usuário :" and "Senha :", "&OK" and "&Cancelar".
class TLoginWindow : public QDialog {
    Q_OBJECT

public:
    explicit TLoginWindow(QWidget* parent = nullptr);
    LoginCredentials credentials() const;

    // Shows the window; the typed login and password, or nothing when cancelled.
    static std::optional<LoginCredentials> ask(QWidget* parent);

private:
    QLineEdit* m_login;
    QLineEdit* m_password;
};
