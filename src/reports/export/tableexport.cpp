/*
 * Runs the export and filter commands on whatever grid is in front. GridData maps a QTableView's
 * visible columns to dataset fields where it can, reads typed values from the dataset in blocks,
 * and falls back to the model's display text for the rest. ExportaGrid asks, through successive
 * group-box dialogs, for selected or all rows and for a file kind, then either writes a fixed file
 * in the export folder or goes through the advanced options dialog. FiltrarTable collects filter
 * texts, builds a condition and applies it to the browse session or to the dataset. Dialogs and
 * the export folder are reached through replaceable hooks, and the advanced options persist in the
 * ExportDialog settings section.
 */
#include "reports/export/tableexport.h"

#include "core/apppaths.h"
#include "core/interaction.h"
#include "core/listcomp.h"
#include "core/money.h"
#include "core/reginictrl.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/buscsession.h"
#include "registers/nbuscwin.h"
#include "registers/pickdialogs.h"
#include "reports/export/datasetexport.h"
#include "reports/export/exportdialogs.h"
#include "ui/errorhandler.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QTableView>

#include <algorithm>
#include <numeric>

namespace {

using schema::ColumnType;

// The first grid among the window's children.
QTableView* firstGrid(QWidget* window) {
    // A visible grid is preferred; when none is visible the first one found is returned, and a
    // window without grids gives null.
    if (window == nullptr)
        return nullptr;
    const auto grids = window->findChildren<QTableView*>();
    for (QTableView* g : grids)
        if (g->isVisible())
            return g;
    return grids.isEmpty() ? nullptr : grids.first();
}

// The filter texts in force on a grid, kept with it so the box opens on them again.
const char* const kFilterTexts = "tavorineFilterTexts";
// A dataset's own filter before the filter box narrowed it.
const char* const kBaseFilter = "tavorineBaseFilter";
// The parameters of that base filter, stored beside it so both are restored together.
const char* const kBaseParams = "tavorineBaseParams";

// The two option lists of these commands, kept with them.
const QList<OptionListEntry>& exportOptionLists() {
    // The first entry holds BotaoGrid's two choices and the second holds ExportaGrid's five file
    // kinds, whose first four follow kFixed's order, with the fifth being the advanced export.
    static const QList<OptionListEntry> lists = {
        {QStringLiteral("ExpFilterOPC"), QStringLiteral("Opções\nExportar Tabela\nFiltrar Tabela")},
        {QStringLiteral("ExpArqOPC"),
         QStringLiteral("Opções de Exportação\nTabela HTML\nTabela Excel\nTabela TXT\n"
                        "Tabela XML\nOpções Avançadas")},
    };
    return lists;
}

// The message goes to the application error handler under the EFCreateError class name, so it is
// handled as that kind of error.
void reportCannotCreate(const QString& error) {
    ErrorInfo info;
    info.message = error;
    info.className = QStringLiteral("EFCreateError");
    ApplicationErrorHandler::ApplicationEventsException(info);
}

// Columns whose title is in hidden are left out, and kept receives the grid index of each kept
// column in order, so hiding the second of three gives kept = {0, 2}; kept must not be null.
ExportTableInfo tableInfo(const GridData& grid, const QStringList& hidden, bool titleRow,
                          QList<int>* kept) {
    ExportTableInfo info;
    // Window captions change with the list (the browse window counts its rows): a fixed name.
    info.title = QStringLiteral("Tabela");
    info.titleRow = titleRow;
    for (int i = 0; i < grid.columns().size(); ++i) {
        if (hidden.contains(grid.columns()[i].title))
            continue;
        info.columns << grid.columns()[i];
        kept->append(i);
    }
    return info;
}

// Returns a pull source: each call fills out with the kept columns of the next listed row and
// returns true, then returns false once rows is used up. The counter sits in a shared_ptr so
// copies of the function share one position, and grid is held by reference, so the source must be
// used while grid lives.
ExportRowSource rowsOf(const GridData& grid, QList<int> rows, QList<int> kept) {
    auto next = std::make_shared<int>(0);
    return [&grid, rows, kept, next](QVariantList& out) {
        if (*next >= rows.size())
            return false;
        const QVariantList full = grid.row(rows[(*next)++]);
        out.clear();
        for (int i : kept)
            out << full.value(i);
        return true;
    };
}

// TBExport: the selected rows copied, with their labels, before the advanced export works on
// them; the progress window counts the records.
struct TBExport {
    ExportTableInfo info;
    // Already reduced to the kept columns, in selection order.
    QList<QVariantList> rows;
};

std::optional<TBExport> copySelected(const GridData& grid, const QList<int>& selected,
                                     const ExportTableInfo& info, const QList<int>& kept) {
    TBExport table;
    table.info = info;
    bool cancelled = false;
    // Copying runs inside the progress callback so the user can cancel it; the position is
    // (n+1)*100/total, so row 3 of 8 shows 37.
    interaction().progressShow(true, true, [&] {
        interaction().progressSetCaption(QStringLiteral("Aguarde..."));
        const int total = int(selected.size());
        for (int n = 0; n < total; ++n) {
            interaction().progressSetLabel(QStringLiteral("Processando registro Nº: ") +
                                           QString::number(n + 1) + QStringLiteral(" de ") +
                                           QString::number(total));
            interaction().progressSetPosition(total > 0 ? (n + 1) * 100 / total : 100);
            // Cancelling drops everything copied so far: the caller gets nothing and writes no
            // file.
            if (interaction().progressCancelled()) {
                cancelled = true;
                return;
            }
            const QVariantList full = grid.row(selected[n]);
            QVariantList row;
            for (int i : kept)
                row << full.value(i);
            table.rows << row;
        }
    });
    // The window is closed only if it is still showing.
    if (interaction().progressVisible())
        interaction().progressClose();
    if (cancelled)
        return std::nullopt;
    return table;
}

void askToOpen(const QString& path) {
    // Only a Yes answer opens the file.
    if (ExibeMensagem(QStringLiteral("Os dados foram exportados para o arquivo ") +
                          QDir::toNativeSeparators(path) +
                          QStringLiteral(". Você deseja abrir este arquivo?"),
                      mtConfirmation, mbYesNo) == mrYes)
        interaction().openDocument(path);
}

void advancedExport(const GridData& grid, bool selectedOnly, const QList<int>& selected) {
    QStringList titles;
    for (const ExportColumn& c : grid.columns())
        titles << c.title;
    // Saved options seed the dialog; when no file was saved, the default is Tabela. plus the
    // format's extension in the export folder.
    AdvancedExportOptions initial = AdvancedExportOptions::load();
    if (initial.file.isEmpty())
        initial.file = QDir(exportFolderHook()())
                           .filePath(QStringLiteral("Tabela.") + exportExtension(initial.format));
    // A cancelled dialog ends the export before anything is saved.
    const auto chosen = advancedExportDialogHook()(titles, initial);
    if (!chosen)
        return;
    // Options are saved before writing, so they persist even when the write fails.
    chosen->save();
    QList<int> kept;
    const ExportTableInfo info = tableInfo(grid, chosen->hiddenColumns, chosen->titleRow, &kept);
    ExportResult result;
    // Selected rows are first copied under the progress window; the writer then reads the copy,
    // whose rows are already cut to the kept columns.
    if (selectedOnly) {
        const auto copy = copySelected(grid, selected, info, kept);
        if (!copy)
            return;
        auto next = std::make_shared<qsizetype>(0);
        result =
            writeTable(chosen->format, chosen->file, copy->info, [&copy, next](QVariantList& row) {
                if (*next >= copy->rows.size())
                    return false;
                row = copy->rows[(*next)++];
                return true;
            });
    } else {
        // Every row from 0 to rowCount-1 goes through rowsOf in order.
        QList<int> all(grid.rowCount());
        std::iota(all.begin(), all.end(), 0);
        result = writeTable(chosen->format, chosen->file, info, rowsOf(grid, all, kept));
    }
    if (!result.ok) {
        reportCannotCreate(result.error);
        return;
    }
    askToOpen(chosen->file);
}

FilterBoxDialog& defaultFilterBox() {
    // A function-local static, so filterBoxHook can hand out a reference that callers may
    // reassign.
    static FilterBoxDialog hook = &showFilterBox;
    return hook;
}

} // namespace

QList<int> gridSelectedRows(const GridData& grid) {
    QList<int> rows;
    // A browse window in selection mode with ticked rows gives those rows, found by testing each
    // row's key against the session.
    if (TBuscWin* w = grid.buscWin();
        w != nullptr && w->session().selectionMode() && w->session().selectedCount() > 0) {
        // Ticked rows of a multiple-selection window.
        BuscSession& s = w->session();
        for (int r = 0; r < grid.rowCount(); ++r)
            if (s.isSelected(s.keyAt(r)))
                rows << r;
        return rows;
    }
    QTableView* view = grid.view();
    QItemSelectionModel* selection = view->selectionModel();
    if (selection == nullptr)
        return rows;
    // With nothing selected, the current row (or row 0 when there is none) is selected in the
    // view, so there is a row to export and the user sees which one.
    if (!selection->hasSelection()) {
        const int current = view->currentIndex().isValid() ? view->currentIndex().row() : 0;
        view->selectRow(current);
    }
    // selectedIndexes lists one index per cell, so rows are deduplicated through a set and then
    // sorted ascending.
    QSet<int> seen;
    for (const QModelIndex& i : selection->selectedIndexes())
        seen.insert(i.row());
    rows = QList<int>(seen.begin(), seen.end());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// ---- GridData

GridData::GridData(QTableView* view)
    : m_view(view) {
    QAbstractItemModel* model = view->model();
    // When the active browse window owns this view, its session's grid dataset is used and field
    // names come from the session's columns; otherwise the model itself may be a dataset.
    if (TBuscWin* w = activeBuscWin(); w != nullptr && w->NJGrid == view) {
        m_busc = w;
        m_dataSet = &w->session().grid();
    } else {
        m_dataSet = qobject_cast<TDataSet*>(model);
    }
    const QHeaderView* header = view->horizontalHeader();
    const int count = model != nullptr ? model->columnCount() : 0;
    // Columns are walked in visual order, so the export follows the order the user sees, and
    // hidden ones are skipped.
    for (int visual = 0; visual < count; ++visual) {
        const int logical = header != nullptr ? header->logicalIndex(visual) : visual;
        if (logical < 0 || view->isColumnHidden(logical))
            continue;
        QString field;
        if (m_busc != nullptr && logical < m_busc->session().columns.size())
            field = m_busc->session().columns[logical].field;
        else if (m_dataSet != nullptr && logical < m_dataSet->fieldNames().size())
            field = m_dataSet->fieldNames()[logical];
        if (field == QLatin1String("Selected"))
            continue; // the tick column of a multiple selection
        // dataColumn is -1 when the column has no dataset field; such columns are read from the
        // model's display text and give no filter field.
        const int dataColumn =
            m_dataSet != nullptr && !field.isEmpty() ? m_dataSet->fieldIndex(field) : -1;
        ExportColumn column;
        column.title = model->headerData(logical, Qt::Horizontal).toString();
        ColumnType type = ColumnType::Varchar;
        if (dataColumn >= 0) {
            type = m_dataSet->fieldType(field);
            // A column with a field takes its export settings from exportColumnOf and keeps the
            // header title.
            column = exportColumnOf(*m_dataSet, field, column.title);
        }
        // These five lists stay parallel: index i in each describes the same exported column.
        m_modelColumns << logical;
        m_dataColumns << dataColumn;
        m_types << type;
        m_columns << column;
        m_fields << (dataColumn >= 0 ? field : QString());
    }
}

int GridData::rowCount() const {
    // The dataset's record count wins when there is a dataset; otherwise the model's row count is
    // used.
    if (m_dataSet != nullptr)
        return m_dataSet->RecordCount();
    return m_view->model() != nullptr ? m_view->model()->rowCount() : 0;
}

QVariantList GridData::row(int r) const {
    QVariantList out;
    out.reserve(m_columns.size());
    const QAbstractItemModel* model = m_view->model();
    // Dataset rows are cached 500 at a time starting at r, and a row outside the cached block
    // rereads from there, so reading row 700 after block 0..499 caches 700..1199.
    if (m_dataSet != nullptr &&
        (m_blockStart < 0 || r < m_blockStart || r >= m_blockStart + m_block.size())) {
        constexpr int kBlock = 500;
        m_blockStart = r;
        m_block = m_dataSet->readRows(r, kBlock, m_dataColumns);
    }
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_dataColumns[i] >= 0) {
            out << exportTyped(m_block.value(r - m_blockStart).value(i), m_types[i]);
        } else {
            out << model->data(model->index(r, m_modelColumns[i]), Qt::DisplayRole);
        }
    }
    return out;
}

QStringList GridData::fieldValues(const QString& field, const QList<int>& rows) const {
    QStringList values;
    // One field is read for the listed rows through a local 500-row block, leaving row()'s cache
    // untouched; without a dataset or for an unknown field the list is empty. Values are plain
    // toString results, not export-formatted.
    const int column = m_dataSet != nullptr ? m_dataSet->fieldIndex(field) : -1;
    if (column < 0)
        return values;
    values.reserve(rows.size());
    constexpr int kBlock = 500;
    int blockStart = -1;
    QList<QVariantList> block;
    for (int r : rows) {
        if (blockStart < 0 || r < blockStart || r >= blockStart + block.size()) {
            blockStart = r;
            block = m_dataSet->readRows(r, kBlock, {column});
        }
        values << block.value(r - blockStart).value(0).toString();
    }
    return values;
}

QList<FilterField> GridData::filterFields() const {
    QList<FilterField> fields;
    // Only columns bound to a dataset field can be filtered, and each shows the grid header as its
    // title.
    for (int i = 0; i < m_columns.size(); ++i)
        if (!m_fields[i].isEmpty())
            fields << FilterField{m_fields[i], m_columns[i].title, m_types[i]};
    return fields;
}

// ---- The grid in front

QTableView* gridInFront() {
    // The order of preference is the active browse window's grid, a focused grid in the active
    // window, the active pick dialog's grid, the last visible pick dialog among top-level widgets,
    // and then the first grid of the active window.
    if (TBuscWin* w = activeBuscWin(); w != nullptr && w->NJGrid != nullptr)
        return w->NJGrid;
    QWidget* active = QApplication::activeModalWidget();
    if (active == nullptr)
        active = QApplication::activeWindow();
    // A focused grid counts only when it belongs to the active window, or when no window is
    // active.
    if (auto* focused = qobject_cast<QTableView*>(QApplication::focusWidget());
        focused != nullptr && (active == nullptr || focused->window() == active))
        return focused;
    if (auto* pick = qobject_cast<TPickDialog*>(active))
        return pick->grid();
    TPickDialog* lastPick = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TPickDialog*>(w); p != nullptr && p->isVisible())
            lastPick = p;
    if (lastPick != nullptr)
        return lastPick->grid();
    return firstGrid(active);
}

// ---- Commands

void MsgNotList() {
    ExibeMensagem(QStringLiteral("A lista esta vazia!"), mtInformation, mbOK);
}

void BotaoGrid(QTableView* grid) {
    if (!GroupBoxDialog(QStringLiteral("ExpFilterOPC"), exportOptionLists(), 0, 1))
        return;
    TComponentes* c = TComponentes::instance();
    // GBDItem1 holds the item chosen in the dialog: 0 exports and 1 filters.
    const int chosen = c != nullptr ? c->GBDItem1 : -1;
    if (chosen == 0)
        ExportaGrid(grid != nullptr ? grid : gridInFront());
    else if (chosen == 1)
        FiltrarTable(grid);
}

void ExportTable() {
    ExportaGrid(gridInFront());
}

std::function<QString()>& exportFolderHook() {
    static std::function<QString()> hook = &writableProgramFolder;
    return hook;
}

QString fixedExportFile(ExportFormat format) {
    // The name is the same on each call for a given format, so a later export of that kind
    // replaces the file.
    return QDir(exportFolderHook()()).filePath(QStringLiteral("Tabela.") + exportExtension(format));
}

void ExportaGrid(QTableView* view) {
    if (view == nullptr || view->model() == nullptr) {
        MsgNotList();
        return;
    }
    const GridData grid(view);
    // 1. Nothing to export.
    if (grid.rowCount() == 0) {
        MsgNotList();
        return;
    }
    // 2. With no row selected the current one is.
    const QList<int> selected = gridSelectedRows(grid);
    // 3. The selected rows or all of them.
    TComponentes* c = TComponentes::instance();
    // Without a controller the command ends, since the answers are read from it.
    if (c == nullptr || !GroupBoxDialog(QStringLiteral("ProssegExportOPC"), 0, 1))
        return;
    // Item 0 of this choice means only the selected rows are exported.
    const bool selectedOnly = c->GBDItem1 == 0;
    // 4. The kind of file.
    if (!GroupBoxDialog(QStringLiteral("ExpArqOPC"), exportOptionLists(), 0, 2))
        return;
    static const ExportFormat kFixed[] = {ExportFormat::Html, ExportFormat::Sylk, ExportFormat::Txt,
                                          ExportFormat::Xml};
    const int kind = c->GBDItem2;
    // Kinds 0 to 3 map through kFixed to a fixed file and kind 4 is the advanced export; any other
    // value exports nothing and only returns focus.
    if (kind >= 0 && kind < 4) {
        // 5. The fixed file of the kind, replaced.
        const QString path = fixedExportFile(kFixed[kind]);
        QList<int> kept;
        // The fixed kinds export every visible column with a title row.
        const ExportTableInfo info = tableInfo(grid, {}, true, &kept);
        // When all rows were chosen, selected is replaced by 0..rowCount-1.
        QList<int> rows = selected;
        if (!selectedOnly) {
            rows.resize(grid.rowCount());
            std::iota(rows.begin(), rows.end(), 0);
        }
        const ExportResult result = writeTable(kFixed[kind], path, info, rowsOf(grid, rows, kept));
        if (!result.ok)
            reportCannotCreate(result.error);
        else
            askToOpen(path);
    } else if (kind == 4) {
        // 6. The advanced export.
        advancedExport(grid, selectedOnly, selected);
    }
    // 7. The grid takes the focus back.
    if (view->isEnabled() && !view->hasFocus())
        view->setFocus();
}

void FiltrarTable(QTableView* given) {
    QTableView* view = given != nullptr ? given : gridInFront();
    const auto noTable = [] {
        ExibeMensagem(QStringLiteral("Não ha tabela disponível no momento para ser filtrada!"),
                      mtInformation, mbOK);
    };
    if (view == nullptr || view->model() == nullptr) {
        noTable();
        return;
    }
    const GridData grid(view);
    TDataSet* ds = grid.dataSet();
    const QList<FilterField> fields = grid.filterFields();
    // Filtering needs a dataset and at least one column bound to a field.
    if (ds == nullptr || fields.isEmpty()) {
        noTable();
        return;
    }
    const SqlDialect& dialect = ds->dm().dialect();
    // The texts last applied to this view open the box again.
    const QStringList current = view->property(kFilterTexts).toStringList();
    // The value lists read the stored table (the browse window's table on either path).
    const QString table =
        grid.buscWin() != nullptr ? grid.buscWin()->session().table().tableName() : ds->tableName();
    TDM& dm = ds->dm();
    // The callback lets the box query a field's stored values through fieldValues, with the
    // default limit.
    const auto texts =
        filterBoxHook()(fields, current, dialect,
                        [&dm, table](const FilterField& f) { return fieldValues(dm, table, f); });
    if (!texts)
        return;
    QString error;
    const auto condition = buildFilter(fields, *texts, dialect, &error);
    if (!condition) {
        // The filter in force stays.
        reportUnfitValue(error);
        return;
    }
    if (TBuscWin* w = grid.buscWin()) {
        // The browse window's own selection (table or query) with the filter joined to it.
        w->session().options.userFilter = *condition;
        // The previous user filter is replaced, then AtualizaBusca is called to refresh the browse
        // window.
        w->AtualizaBusca();
    } else {
        // The dataset's own filter is saved only on the first filtering, so each later filter
        // joins that base rather than the previous user filter, and an empty box gives back the
        // base alone.
        if (!ds->property(kBaseFilter).isValid()) {
            ds->setProperty(kBaseFilter, ds->filter());
            ds->setProperty(kBaseParams, ds->filterParams());
        }
        const SqlCondition base{ds->property(kBaseFilter).toString(),
                                ds->property(kBaseParams).toList()};
        const SqlCondition all = andConditions(base, *condition);
        ds->setFilter(all.sql, all.params);
    }
    // Texts are stored only after the filter is applied, so a rejected filter keeps the previous
    // texts.
    view->setProperty(kFilterTexts, *texts);
}

AdvancedExportOptions AdvancedExportOptions::load() {
    const QString section = QStringLiteral("ExportDialog");
    AdvancedExportOptions o;
    // The format is stored by its extension: a missing key reads as Xlsx, and an unknown value
    // leaves the struct's default format.
    const QString format = RegIniCtrl::ReadString(section, QStringLiteral("Formato"),
                                                  exportExtension(ExportFormat::Xlsx));
    for (ExportFormat f : {ExportFormat::Html, ExportFormat::Sylk, ExportFormat::Txt,
                           ExportFormat::Xml, ExportFormat::Csv, ExportFormat::Xlsx})
        if (exportExtension(f) == format)
            o.format = f;
    o.file = RegIniCtrl::ReadString(section, QStringLiteral("Arquivo"));
    const QString hidden = RegIniCtrl::ReadString(section, QStringLiteral("ColunasOcultas"));
    // Hidden column titles are tab-separated, and an empty entry means none are hidden rather than
    // one empty title.
    o.hiddenColumns = hidden.isEmpty() ? QStringList() : hidden.split(QLatin1Char('\t'));
    // The title row defaults to on.
    o.titleRow = RegIniCtrl::ReadInteger(section, QStringLiteral("Titulos"), 1) != 0;
    return o;
}

void AdvancedExportOptions::save() const {
    const QString section = QStringLiteral("ExportDialog");
    RegIniCtrl::WriteString(section, QStringLiteral("Formato"), exportExtension(format));
    RegIniCtrl::WriteString(section, QStringLiteral("Arquivo"), file);
    RegIniCtrl::WriteString(section, QStringLiteral("ColunasOcultas"),
                            hiddenColumns.join(QLatin1Char('\t')));
    RegIniCtrl::WriteInteger(section, QStringLiteral("Titulos"), titleRow ? 1 : 0);
}

AdvancedExportDialog& advancedExportDialogHook() {
    // A function-local static, so the returned reference can be reassigned to replace the dialog.
    static AdvancedExportDialog hook = &showAdvancedExportDialog;
    return hook;
}

FilterBoxDialog& filterBoxHook() {
    // Goes through the namespace-local default, so both names share one hook.
    return defaultFilterBox();
}

void registerTableExport(TComponentes& controller) {
    // Each command gets its caption and hint, then a handler; BotaoGrid and FiltrarTable are
    // called without a grid, so they act on the grid in front.
    controller.addAction(QStringLiteral("BotaoGrid"), QStringLiteral("Exportar ou filtrar"),
                         QStringLiteral("Para exportar ou filtrar a tabela, Clique aqui!"));
    controller.addAction(QStringLiteral("ExportTable"), QStringLiteral("Exportar Tabela..."),
                         QStringLiteral("Para exportar a tabela, Clique aqui!"));
    controller.addAction(QStringLiteral("FiltrarTable"), QStringLiteral("Filtrar Tabela..."));
    controller.addAction(QStringLiteral("MsgNotList"), QStringLiteral("Lista Vazia"));
    controller.setHandler(QStringLiteral("BotaoGrid"), [] { BotaoGrid(); });
    controller.setHandler(QStringLiteral("ExportTable"), [] { ExportTable(); });
    controller.setHandler(QStringLiteral("FiltrarTable"), [] { FiltrarTable(); });
    controller.setHandler(QStringLiteral("MsgNotList"), [] { MsgNotList(); });
    // BotaoGridHook gets the same call, so whatever invokes that hook runs this command.
    BotaoGridHook() = [] {
        BotaoGrid();
    };
}
