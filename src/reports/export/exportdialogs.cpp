/*
 * Builds two modal dialogs, one for exporting a report and one for filtering it, plus the
 * functions that show them. The export dialog offers the formats of kFormats, a destination file
 * kept in step with the chosen format's extension, checkable column titles, and a fixed table of
 * number and date formats. options() reads the choices back, and accept() refuses to close without
 * a file and at least one checked column. The filter box gives each field a condition edit, and
 * optionally a button that lists the field's values. It accepts only when parseFieldFilter takes
 * every text under the given dialect, and texts() returns the edits in field order. Both show
 * functions return nullopt when the dialog is cancelled.
 */
#include "reports/export/exportdialogs.h"

#include "core/interaction.h"
#include "core/traduz.h"
#include "ui/errorhandler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One export format's caption in the combo box and its chooser filter, written as
// "description|pattern".
struct FormatEntry {
    ExportFormat format;
    const char* caption;
    const char* filter;
};

// The combo box rows follow this array's order, and chooseFile indexes the array by the combo's
// current row, so the two must stay aligned.
const FormatEntry kFormats[] = {
    {ExportFormat::Xlsx, "Planilha Excel (XLSX)", "Planilha Excel|*.xlsx"},
    {ExportFormat::Sylk, "Tabela Excel (SYLK)", "Tabela Excel|*.slk"},
    {ExportFormat::Csv, "Texto separado por \";\" (CSV)", "Arquivo CSV|*.csv"},
    {ExportFormat::Txt, "Texto separado por tabulação (TXT)", "Arquivo de Texto|*.txt"},
    {ExportFormat::Html, "Tabela HTML", "Página HTML|*.html"},
    {ExportFormat::Xml, "Tabela XML", "Arquivo XML|*.xml"},
};

// Gives the combo row of a format. A format not in the table falls back to row 0, XLSX.
int formatRow(ExportFormat format) {
    for (int i = 0; i < int(std::size(kFormats)); ++i)
        if (kFormats[i].format == format)
            return i;
    return 0;
}

} // namespace

AdvancedExportDialogWindow::AdvancedExportDialogWindow(const QStringList& columnTitles,
                                                       const AdvancedExportOptions& initial,
                                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(QStringLiteral("Opções Avançadas"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    formatBox = new QComboBox;
    formatBox->setObjectName(QStringLiteral("Formato"));
    for (const FormatEntry& f : kFormats)
        formatBox->addItem(QString::fromUtf8(f.caption), int(f.format));
    // This runs before currentIndexChanged is connected further down, so the initial selection
    // does not rewrite the initial file name.
    formatBox->setCurrentIndex(formatRow(initial.format));
    form->addRow(QStringLiteral("&Formato:"), formatBox);
    auto* fileRow = new QHBoxLayout;
    fileEdit = new QLineEdit(initial.file);
    fileEdit->setObjectName(QStringLiteral("Arquivo"));
    fileEdit->setMinimumWidth(320);
    auto* browse = new QPushButton(QStringLiteral("&Procurar..."));
    browse->setCursor(Qt::PointingHandCursor);
    browse->setToolTip(QStringLiteral("Para escolher o arquivo, Clique aqui!"));
    fileRow->addWidget(fileEdit, 1);
    fileRow->addWidget(browse);
    auto* fileLabel = new QLabel(QStringLiteral("&Arquivo:"));
    fileLabel->setBuddy(fileEdit);
    form->addRow(fileLabel, fileRow);
    layout->addLayout(form);

    auto* columnsGroup = new QGroupBox(QStringLiteral("Colunas exportadas"));
    auto* columnsLayout = new QVBoxLayout(columnsGroup);
    columnList = new QListWidget;
    columnList->setObjectName(QStringLiteral("Colunas"));
    for (const QString& title : columnTitles) {
        auto* item = new QListWidgetItem(title, columnList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Titles listed in initial.hiddenColumns start unchecked and all others checked. Matching
        // is by title text, so two columns with the same title share one state.
        item->setCheckState(initial.hiddenColumns.contains(title) ? Qt::Unchecked : Qt::Checked);
    }
    columnsLayout->addWidget(columnList);
    titleBox = new QCheckBox(QStringLiteral("Incluir os &títulos das colunas"));
    titleBox->setChecked(initial.titleRow);
    columnsLayout->addWidget(titleBox);
    layout->addWidget(columnsGroup, 1);

    auto* formats = new QGroupBox(QStringLiteral("Formatos"));
    auto* grid = new QGridLayout(formats);
    // These values are only displayed. Nothing in the dialog edits them or returns them from
    // options().
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Separador decimal:"), QStringLiteral(",")},
        {QStringLiteral("Separador de milhar:"), QStringLiteral(".")},
        {QStringLiteral("Data:"), QStringLiteral("dd/MM/yyyy")},
        {QStringLiteral("Hora:"), QStringLiteral("hh:mm")},
        {QStringLiteral("Número:"), QStringLiteral("#.###.##0,00")},
        {QStringLiteral("Moeda:"), QStringLiteral("R$ #.###.##0,00")},
        {QStringLiteral("Lógico:"), QStringLiteral("true / false")},
        {QStringLiteral("Separador CSV:"), QStringLiteral(";")},
    };
    // The settings are laid out two per grid row: item i goes to row i/2, its label to column
    // (i%2)*2 and its value beside it. For example, i=5 lands on row 2, in columns 2 and 3.
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first), i / 2, (i % 2) * 2);
        // The value is escaped because the label is bold through markup, and a value such as "<>"
        // would otherwise be read as a tag.
        auto* value = new QLabel(QStringLiteral("<b>") + rows[i].second.toHtmlEscaped() +
                                 QStringLiteral("</b>"));
        grid->addWidget(value, i / 2, (i % 2) * 2 + 1);
    }
    layout->addWidget(formats);

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("&Exportar"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("BtnExportar"));
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    for (QPushButton* b : {ok, cancel, browse})
        b->setCursor(Qt::PointingHandCursor);
    // QDialog::accept is virtual, so this connection runs this class's accept and its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &AdvancedExportDialogWindow::chooseFile);
    // formatChanged swaps the file's extension whenever the user picks another format.
    connect(formatBox, &QComboBox::currentIndexChanged, this,
            &AdvancedExportDialogWindow::formatChanged);
    layout->addWidget(buttons);
    resize(520, 520);
}

AdvancedExportOptions AdvancedExportDialogWindow::options() const {
    AdvancedExportOptions o;
    o.format = static_cast<ExportFormat>(formatBox->currentData().toInt());
    o.file = fileEdit->text().trimmed();
    // Unchecked titles become hiddenColumns, the same rule the constructor reads them by, so the
    // options can be passed back in as `initial`.
    for (int i = 0; i < columnList->count(); ++i)
        if (columnList->item(i)->checkState() != Qt::Checked)
            o.hiddenColumns << columnList->item(i)->text();
    o.titleRow = titleBox->isChecked();
    return o;
}

void AdvancedExportDialogWindow::formatChanged() {
    // The file follows the format's extension.
    const QString file = fileEdit->text().trimmed();
    // An empty file name stays empty instead of becoming a bare extension.
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    const QString ext =
        exportExtension(static_cast<ExportFormat>(formatBox->currentData().toInt()));
    // Only the last suffix is replaced, because completeBaseName keeps everything before it. For
    // example, "vendas.2024.csv" switched to XLSX becomes "vendas.2024.xlsx".
    fileEdit->setText(QDir(info.path()).filePath(info.completeBaseName() + QLatin1Char('.') + ext));
}

void AdvancedExportDialogWindow::chooseFile() {
    FileRequest r;
    r.mode = FileRequest::Mode::Save;
    r.title = QStringLiteral("Salvar Como");
    // The current text seeds the chooser's starting directory and file name.
    const QFileInfo info(fileEdit->text().trimmed());
    r.directory = info.path();
    r.fileName = info.fileName();
    // The chooser's filter is picked by the combo row, which relies on kFormats and the combo
    // sharing one order.
    const FormatEntry& f = kFormats[formatBox->currentIndex()];
    r.filter = QString::fromUtf8(f.filter);
    r.defaultSuffix = exportExtension(f.format);
    const QString chosen = interaction().chooseFile(r);
    // A cancelled chooser returns empty and leaves the field as it was.
    if (!chosen.isEmpty())
        fileEdit->setText(QDir::toNativeSeparators(chosen));
}

void AdvancedExportDialogWindow::accept() {
    // The file is checked before the columns, so with both missing only the file message shows.
    if (fileEdit->text().trimmed().isEmpty()) {
        ExibeMensagem(QStringLiteral("Informe o arquivo de destino!"), mtInformation, mbOK);
        fileEdit->setFocus();
        return;
    }
    bool any = false;
    for (int i = 0; i < columnList->count(); ++i)
        any = any || columnList->item(i)->checkState() == Qt::Checked;
    if (!any) {
        ExibeMensagem(QStringLiteral("Selecione ao menos uma coluna!"), mtInformation, mbOK);
        return;
    }
    // The dialog closes as accepted only after both checks pass.
    QDialog::accept();
}

// `values` may be empty, in which case no field gets a value button.
FilterBoxWindow::FilterBoxWindow(const QList<FilterField>& fields, const QStringList& current,
                                 const SqlDialect& dialect, const FieldValueSource& values,
                                 QWidget* parent)
    : QDialog(parent)
    , m_fields(fields)
    , m_dialect(dialect)
    , m_values(values) {
    setObjectName(QStringLiteral("FilterRegRelatEdit"));
    setWindowTitle(QStringLiteral("Caixa de Filtragem"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(
        QStringLiteral("Digite as condições dos campos desejados. Use \"or\" e \"and\" para "
                       "combinar valores, \"null\" para campos vazios, \"%\" como curinga e "
                       "<>, >=, <=, >, <, = para comparar; sem operador, o campo começa com o "
                       "texto digitado."));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* inner = new QWidget;
    auto* grid = new QGridLayout(inner);
    grid->addWidget(new QLabel(QStringLiteral("<b>Nº</b>")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("<b>Campo</b>")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("<b>Condição</b>")), 0, 2);
    for (int i = 0; i < fields.size(); ++i) {
        grid->addWidget(new QLabel(QString::number(i + 1)), i + 1, 0);
        auto* label = new QLabel(fields[i].title);
        grid->addWidget(label, i + 1, 1);
        // Current texts are matched to fields by position. Missing entries start empty and extra
        // entries are ignored.
        auto* edit = new QLineEdit(i < current.size() ? current[i] : QString());
        edit->setObjectName(QStringLiteral("Condicao%1").arg(i + 1));
        label->setBuddy(edit);
        grid->addWidget(edit, i + 1, 2);
        edits << edit;
        if (m_values) {
            auto* list = new QToolButton;
            list->setObjectName(QStringLiteral("Valores%1").arg(i + 1));
            list->setText(QStringLiteral("..."));
            list->setCursor(Qt::PointingHandCursor);
            list->setToolTip(QStringLiteral("Para ver os valores do campo, Clique aqui!"));
            // i is captured by value, so each button opens the values of its own field.
            connect(list, &QToolButton::clicked, this, [this, i] { chooseValue(i); });
            grid->addWidget(list, i + 1, 3);
        }
    }
    grid->setColumnStretch(2, 1);
    // The stretch on the row after the last field keeps the rows packed at the top of the scroll
    // area.
    grid->setRowStretch(int(fields.size()) + 1, 1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("&Filtrar"), QDialogButtonBox::AcceptRole);
    QPushButton* clear = buttons->addButton(QStringLiteral("&Limpar"), QDialogButtonBox::ResetRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    for (QPushButton* b : {ok, clear, cancel})
        b->setCursor(Qt::PointingHandCursor);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Limpar has ResetRole, which emits neither accepted nor rejected, so it clears the edits and
    // the box stays open.
    connect(clear, &QPushButton::clicked, this, [this] {
        for (QLineEdit* e : std::as_const(edits))
            e->clear();
    });
    layout->addWidget(buttons);
    // The height grows 34 per field from 160, capped at 640. For example, 10 fields give 500, and
    // 15 fields (685) are cut to 640.
    resize(560, qMin(640, 160 + 34 * int(fields.size())));
}

void FilterBoxWindow::chooseValue(int field) {
    QStringList values;
    {
        // The wait cursor covers only the read of the values, and is restored before any message
        // or list appears.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        values = m_values(m_fields[field]);
        QApplication::restoreOverrideCursor();
    }
    if (values.isEmpty()) {
        ExibeMensagem(QStringLiteral("O campo não possui valores."), mtInformation, mbOK);
        return;
    }
    // A list of its own: a field may hold a thousand values, too many for the option chooser.
    QDialog list(this);
    list.setObjectName(QStringLiteral("FieldValues"));
    list.setWindowTitle(QStringLiteral("Valores do campo ") + m_fields[field].title);
    auto* layout = new QVBoxLayout(&list);
    auto* view = new QListWidget;
    view->addItems(values);
    // The first value is preselected, so OK without a click picks it.
    view->setCurrentRow(0);
    layout->addWidget(view, 1);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    for (QPushButton* b : {ok, cancel})
        b->setCursor(Qt::PointingHandCursor);
    connect(buttons, &QDialogButtonBox::accepted, &list, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &list, &QDialog::reject);
    // A double click accepts with the clicked item already current.
    connect(view, &QListWidget::itemDoubleClicked, &list, &QDialog::accept);
    layout->addWidget(buttons);
    list.resize(340, 420);
    // A cancel, or no current row, leaves the condition edit unchanged.
    if (list.exec() != QDialog::Accepted || view->currentRow() < 0)
        return;
    // The chosen value, compared whole.
    edits[field]->setText(QStringLiteral("= ") + values[view->currentRow()]);
}

QStringList FilterBoxWindow::texts() const {
    QStringList out;
    // The texts come back in field order, the order the constructor reads `current` in, so they
    // can seed the next opening.
    for (const QLineEdit* e : edits)
        out << e->text();
    return out;
}

void FilterBoxWindow::accept() {
    // An unfit value keeps the box open on its field.
    for (int i = 0; i < m_fields.size(); ++i) {
        // Fields are checked in order, and the first one that fails stops the check. Its error is
        // reported, and its edit gets focus with the text selected.
        const FieldFilterResult r = parseFieldFilter(m_fields[i], edits[i]->text(), m_dialect);
        if (!r.condition) {
            reportUnfitValue(r.error);
            edits[i]->setFocus();
            edits[i]->selectAll();
            return;
        }
    }
    QDialog::accept();
}

std::optional<AdvancedExportOptions>
showAdvancedExportDialog(const QStringList& columnTitles, const AdvancedExportOptions& initial) {
    // The dialog is parented to the active window, and the options are read only when the dialog
    // was accepted.
    AdvancedExportDialogWindow dialog(columnTitles, initial, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.options();
}

std::optional<QStringList> showFilterBox(const QList<FilterField>& fields,
                                         const QStringList& current, const SqlDialect& dialect,
                                         const FieldValueSource& values) {
    // As with the export dialog, a cancel gives nullopt and an accept gives one text per field.
    FilterBoxWindow dialog(fields, current, dialect, values, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.texts();
}

// The message goes through the application's exception handler under the class name
// EDatabaseError, rather than a plain message box.
void reportUnfitValue(const QString& error) {
    ErrorInfo info;
    info.message = error;
    info.className = QStringLiteral("EDatabaseError");
    ApplicationErrorHandler::ApplicationEventsException(info);
}
