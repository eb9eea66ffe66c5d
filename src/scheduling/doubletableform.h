#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTableView;
class TDataSet;
class TDoubleTableForm;

// What a two-grid window shows: professionals above, one professional's list below.
struct DoubleTableConfig {
    QString name;
    QString caption;
    QString upperTitle;
    TDataSet* upper = nullptr;
    TDataSet* lower = nullptr;
    // Columns of the lower list kept out of sight.
    QStringList lowerHidden;
    // The lower buttons follow whether the upper list has rows (else always enabled).
    bool lowerButtonsFollowUpper = true;
    // Re-reads the lower list for the upper list's current row (title, query, position).
    std::function<void(TDoubleTableForm&)> loadLower;
    // "&Cadastro" and "Ca&dastro".
    std::function<void(TDoubleTableForm&)> upperRegister;
    std::function<void(TDoubleTableForm&)> lowerRegister;
};

// The two-grid window of the service hours and of the blocks: a read-only grid of the
// professionals whose row changes reload a read-only grid of the chosen professional's rows,
// each grid with its register, export and filter buttons.
class TDoubleTableForm : public QDialog {
    Q_OBJECT

public:
    explicit TDoubleTableForm(DoubleTableConfig config, QWidget* parent = nullptr);

    const DoubleTableConfig& config() const { return m_config; }
    QTableView* upperGrid() const { return m_upper; }
    QTableView* lowerGrid() const { return m_lower; }
    QLabel* lowerTitle() const { return m_lowerTitle; }
    QPushButton* button(const QString& name) const;

    // Re-reads the lower list (the upper row changed, or its rows were written).
    void reloadLower();
    // Shows the lower list's current row; the upper one's after a move by code.
    void syncLower();
    void syncUpper();

private:
    QTableView* makeGrid(TDataSet* model);
    QPushButton* makeButton(const QString& name, const QString& caption, const QString& hint);
    void runGridAction(QTableView* grid, const QString& action);
    QWidget* buttonRow(const QString& suffix, QTableView* grid, bool upper);

    DoubleTableConfig m_config;
    QTableView* m_upper = nullptr;
    QTableView* m_lower = nullptr;
    QLabel* m_lowerTitle = nullptr;
    bool m_syncing = false;
};
