#pragma once

#include <QDialog>

class AccessControl;
class QTableWidget;
class QTextEdit;

// "Correio de Usuários": the current user's messages; read, send, delete.
class TCorreioUsuarios : public QDialog {
    Q_OBJECT

public:
    explicit TCorreioUsuarios(AccessControl& access, QWidget* parent = nullptr);
    void reload();
    // Shows the message of that row and marks it read.
    void ler(int row);
    void novaMensagem();
    void excluir();
    QTableWidget* grid() const { return m_grid; }
    QTextEdit* text() const { return m_text; }

private:
    AccessControl& m_access;
    QTableWidget* m_grid;
    QTextEdit* m_text;
};
