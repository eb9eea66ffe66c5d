#pragma once

#include "access/accesscontrol.h"

#include <QDialog>

#include <optional>

class QLineEdit;

// "Trocar Senha": the current password and the new one twice.
class TTrocaSenhaWindow : public QDialog {
    Q_OBJECT

public:
    explicit TTrocaSenhaWindow(QWidget* parent = nullptr);
    PasswordChange change() const;
    static std::optional<PasswordChange> ask(QWidget* parent);

private:
    QLineEdit* m_current;
    QLineEdit* m_next;
    QLineEdit* m_confirmation;
};
