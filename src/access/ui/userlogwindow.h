#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QTableWidget;
class UserControl;

// The user log, filtered by user, level and dates (for privileged users).
class TUserLogWindow : public QDialog {
    Q_OBJECT

public:
    explicit TUserLogWindow(UserControl& store, QWidget* parent = nullptr);
    // Reads the log with the filter's current values.
    void filtrar();
    QComboBox* userFilter() const { return m_user; }
    QComboBox* levelFilter() const { return m_level; }
    QDateEdit* fromFilter() const { return m_from; }
    QDateEdit* toFilter() const { return m_to; }
    QTableWidget* grid() const { return m_grid; }

    // "Acesso", "Alteração", "Erro de login", "Erro".
    static QString levelName(int level);

private:
    UserControl& m_store;
    QComboBox* m_user;
    QComboBox* m_level;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QTableWidget* m_grid;
};
