#pragma once

#include <QDialog>

class AccessControl;
class QMenuBar;
class QTableWidget;
class QTabWidget;
class QPushButton;

// "Cadastro de Usuários": accounts and profiles, their rights and, for a privileged user, the
// user log.
class TCadUsuarios : public QDialog {
    Q_OBJECT

public:
    TCadUsuarios(AccessControl& access, const QMenuBar* menus, QWidget* parent = nullptr);

    // The id of the selected account or profile (0: none).
    int selectedId() const;
    bool profilesShown() const;
    void reload();

    void incluir();
    void alterar();
    void excluir();
    void permissoes();
    void logUsuarios();

private:
    QTableWidget* currentTable() const;

    AccessControl& m_access;
    const QMenuBar* m_menus;
    QTabWidget* m_tabs;
    QTableWidget* m_users;
    QTableWidget* m_profiles;
    QPushButton* m_log;
};
