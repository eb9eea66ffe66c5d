#pragma once

#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QMenu;
class QTableView;
class TDataSet;
class TDM;

// A column of a pick grid: a field of the table, or a value computed from the row.
struct PickColumn {
    QString field;
    int width = 0; // characters
    QString title;
    std::function<QVariant(const TDataSet&, int row)> compute;
};

struct PickDialogConfig {
    QString name;
    QString title;
    TDataSet* dataSet = nullptr;
    QString keyField;
    QList<PickColumn> columns;
    QSize maxSize{320, 240};
    QString userButton; // caption of the user button; empty for none
    std::function<void()> userAction;
};

// A pick dialog over a model instead of a dataset (the config's dataSet and keyField are then
// unused): a second user button, painted rows, a right-click menu on the grid.
struct PickModelOptions {
    QAbstractItemModel* model = nullptr;
    QString userButton2; // caption of the second user button; empty for none
    std::function<void()> userAction2;
    // The background of a row; the grid's colour when invalid.
    std::function<QColor(int row)> rowColor;
    // The row shown in bold (the current one); -1 for none.
    std::function<int()> boldRow;
    QColor gridColor; // the grid's background; the hint colour when invalid
    QMenu* gridMenu = nullptr;
    // The grid's current row changed.
    std::function<void(int row)> rowSelected;
};

// A pick dialog: the table in a grid, OK, Cancel and one user button (two over a model).
class TPickDialog : public QDialog {
    Q_OBJECT

public:
    TPickDialog(PickDialogConfig config, QWidget* parent = nullptr);
    TPickDialog(PickDialogConfig config, PickModelOptions options, QWidget* parent = nullptr);
    QTableView* grid() const { return m_grid; }
    // Positions the table on `key` when given; the chosen key on OK (the table positioned on
    // it), nothing on cancel or an empty list.
    std::optional<QString> run(const QString& key = {});
    // Over a model: starts on `row`; the chosen row on OK, nothing on cancel or an empty list.
    std::optional<int> runModel(int row = -1);

private:
    void build();

    PickDialogConfig m_config;
    PickModelOptions m_options;
    QTableView* m_grid = nullptr;
};

// The initialisation of every pick dialog: the grid's corner button running BotaoGrid, hand
// cursors and the hints of the buttons by their captions.
void BuscCliInitDialog(QDialog& dialog, QTableView* grid);
// What the grid's corner button runs (the export or filter choice); set by the program.
std::function<void()>& BotaoGridHook();
// The hint of a pick dialog's user button by its caption (empty for none).
QString userButtonHint(const QString& caption);

// The pick dialogs of the registers: the chosen code, or nothing.
std::optional<QString> BuscConv(TDM& dm, const QString& key = {});
std::optional<QString> BuscEspec(TDM& dm, const QString& key = {});
std::optional<QString> BuscProfiss(TDM& dm, const QString& key = {});
std::optional<QString> BuscTipCons(TDM& dm, const QString& key = {});
PickDialogConfig BuscConvConfig(TDM& dm);
PickDialogConfig BuscEspecConfig(TDM& dm);
PickDialogConfig BuscProfissConfig(TDM& dm);
PickDialogConfig BuscTipConsConfig(TDM& dm);

// The picker of a lookup editor: a register's pick dialog under the lookup's own title, with
// the code column first when the editor shows the code.
PickDialogConfig lookupPickConfig(PickDialogConfig config, const QString& title, bool codeFirst);

// The "Cadastro" buttons of the pickers: the register commands (set by the registration).
struct PickRegisterHooks {
    std::function<void()> convenio;
    std::function<void()> especialidade;
    std::function<void()> profissionais;
    std::function<void()> tipoConsulta;
};
PickRegisterHooks& pickRegisterHooks();

// The name of a speciality or plan by code (empty when none).
QString lookupName(TDM& dm, const QString& table, const QString& keyField, const QString& nameField,
                   const QVariant& key);
