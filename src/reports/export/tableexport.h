#pragma once

#include "reports/export/gridfilter.h"
#include "reports/export/tablewriter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTableView;
class TComponentes;
class TDataSet;
class TBuscWin;

// The export and filter commands over the grid in front: BotaoGrid, ExportTable, FiltrarTable,
// MsgNotList, ExportaGrid.

// What a grid shows, read for export: its visible columns in screen order with their types,
// and its rows by number (values typed when the grid shows a dataset).
class GridData {
public:
    explicit GridData(QTableView* view);
    QTableView* view() const { return m_view; }
    // The dataset the grid shows (nullptr over another model).
    TDataSet* dataSet() const { return m_dataSet; }
    TBuscWin* buscWin() const { return m_busc; }
    int rowCount() const;
    const QList<ExportColumn>& columns() const { return m_columns; }
    // The dataset's field of each column (empty for a computed column).
    const QStringList& fields() const { return m_fields; }
    QVariantList row(int r) const;
    // A field of the dataset for the given rows (ascending), read in blocks whether or not
    // the grid shows it; empty when the grid shows no dataset with that field.
    QStringList fieldValues(const QString& field, const QList<int>& rows) const;
    // The fields the filter box offers: the dataset's columns shown, by number.
    QList<FilterField> filterFields() const;

private:
    QTableView* m_view;
    TDataSet* m_dataSet = nullptr;
    TBuscWin* m_busc = nullptr;
    QList<int> m_modelColumns;
    QList<int> m_dataColumns; // the dataset's column of each exported column, or -1
    QList<schema::ColumnType> m_types;
    QList<ExportColumn> m_columns;
    QStringList m_fields;
    // Rows read in blocks past the dataset's cache (an export walks the rows in order).
    mutable int m_blockStart = -1;
    mutable QList<QVariantList> m_block;
};

// The rows of the grid to work on: the ticked rows of a multiple-selection browse window, else
// the selected rows; with none selected, the current row (then selected). Sorted.
QList<int> gridSelectedRows(const GridData& grid);

// The grid in front: the browse window's grid when one is open; else the focused grid of the
// active window; else the first grid of the active pick dialog, of the last pick dialog open,
// or of the window in front. nullptr when there is none.
QTableView* gridInFront();

// "A lista esta vazia!"
void MsgNotList();
// The choice between export and filter ("ExpFilterOPC") over the given grid or the one in front.
void BotaoGrid(QTableView* grid = nullptr);
void ExportTable();
void ExportaGrid(QTableView* grid);
void FiltrarTable(QTableView* grid = nullptr);

// The four fixed files in the program's folder (writableProgramFolder(); tests point the hook
// elsewhere).
QString fixedExportFile(ExportFormat format);
std::function<QString()>& exportFolderHook();

// The choices of the "Opções Avançadas" dialog, kept in the user's settings.
struct AdvancedExportOptions {
    ExportFormat format = ExportFormat::Xlsx;
    QString file;
    QStringList hiddenColumns; // titles left out
    bool titleRow = true;
    static AdvancedExportOptions load();
    void save() const;
};

// The advanced dialog (replaceable by tests): the choices, or nothing when cancelled.
using AdvancedExportDialog = std::function<std::optional<AdvancedExportOptions>(
    const QStringList& columnTitles, const AdvancedExportOptions& initial)>;
AdvancedExportDialog& advancedExportDialogHook();

// The values a field holds, for the filter box's value list.
using FieldValueSource = std::function<QStringList(const FilterField& field)>;
// The filter box (replaceable by tests): one condition text per field, or nothing when
// cancelled. `current` holds the texts of the filter in force.
using FilterBoxDialog = std::function<std::optional<QStringList>(
    const QList<FilterField>& fields, const QStringList& current, const SqlDialect& dialect,
    const FieldValueSource& values)>;
FilterBoxDialog& filterBoxHook();

// Attaches the commands to the controller's actions and the pick dialogs' grid button.
void registerTableExport(TComponentes& controller);
