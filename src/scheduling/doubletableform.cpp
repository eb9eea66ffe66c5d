/*
 * A modal master-detail dialog over two datasets given by DoubleTableConfig. Changing the upper
 * grid's current row moves the upper dataset and calls reloadLower. reloadLower re-reads the lower
 * dataset through the loadLower hook, re-hides its columns and enables the buttons. Each grid has
 * a row of Cadastro, Exportar and Filtrar buttons, and the lower row also has Fechar. Export and
 * filter trigger controller actions after focusing their grid. m_syncing stops selections made by
 * syncLower and syncUpper from moving the datasets again.
 */
#include "scheduling/doubletableform.h"

#include "core/listcomp.h"
#include "data/dataset.h"
#include "registers/recorddialog.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The grids' minimum width. The dialog's GridWidth + 10 covers the layout's 5 px left and right
// margins.
constexpr int GridWidth = 600;
constexpr int GridHeight = 233;

} // namespace

TDoubleTableForm::TDoubleTableForm(DoubleTableConfig config, QWidget* parent)
    : QDialog(parent)
    , m_config(std::move(config)) {
    setObjectName(m_config.name);
    setWindowTitle(m_config.caption);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 3, 5, 5);
    layout->setSpacing(2);

    auto* upperTitle = new QLabel(m_config.upperTitle);
    upperTitle->setObjectName(QStringLiteral("LabelUpper"));
    layout->addWidget(upperTitle);
    m_upper = makeGrid(m_config.upper);
    m_upper->setObjectName(QStringLiteral("GridUpper"));
    layout->addWidget(m_upper, 1);
    // The empty suffix names the upper buttons "BtnCadastro" and so on, and the lower ones get
    // "Lower". reloadLower finds them by these names. The two rows use different mnemonics
    // (&C/Ca&d, &E/E&x, F&i/Fi&l), so their shortcuts differ.
    layout->addWidget(buttonRow(QString(), m_upper, true));

    m_lowerTitle = new QLabel;
    m_lowerTitle->setObjectName(QStringLiteral("LabelLower"));
    m_lowerTitle->setFixedHeight(13 + 4);
    layout->addWidget(m_lowerTitle);
    m_lower = makeGrid(m_config.lower);
    m_lower->setObjectName(QStringLiteral("GridLower"));
    layout->addWidget(m_lower, 1);
    layout->addWidget(buttonRow(QStringLiteral("Lower"), m_lower, false));

    // The professionals: the visible columns, the name first.
    TDataSet* upper = m_config.upper;
    // Search keys, pictures and the link to a user account are the program's own.
    for (const QString& field : upper->fieldNames())
        if (field.endsWith(QLatin1String("BUSCA")) || field.endsWith(QLatin1String("_IDUSER")) ||
            upper->fieldType(field) == schema::ColumnType::Binary)
            m_upper->setColumnHidden(upper->fieldIndex(field), true);
    // Only a name column found after the first position moves. Index 0 is already first and −1
    // means absent. moveSection changes only the visual order.
    if (const int name = upper->fieldIndex(QStringLiteral("MED_MEDICO")); name > 0)
        m_upper->horizontalHeader()->moveSection(name, 0);
    m_upper->resizeColumnsToContents();

    // Ignored while syncing or for an invalid index. Otherwise the dataset follows the grid and
    // the lower list is rebuilt for the new record, inside TRecordDialog::guarded.
    connect(m_upper->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_syncing || !current.isValid())
                    return;
                TRecordDialog::guarded([&] {
                    m_config.upper->MoveTo(current.row());
                    reloadLower();
                });
            });
    // The lower grid only moves its dataset; nothing depends on it.
    connect(m_lower->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!m_syncing && current.isValid())
                    m_config.lower->MoveTo(current.row());
            });
    setTabOrder(m_upper, m_lower);
    resize(GridWidth + 10, 566);
}

QTableView* TDoubleTableForm::makeGrid(TDataSet* model) {
    auto* grid = new QTableView;
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setTabKeyNavigation(false);
    grid->setCursor(Qt::PointingHandCursor);
    grid->setToolTip(QStringLiteral("Clique no registro para selecioná-lo"));
    grid->setMinimumSize(GridWidth, GridHeight);
    // Row height is the font height plus 4 px.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    return grid;
}

QPushButton* TDoubleTableForm::makeButton(const QString& name, const QString& caption,
                                          const QString& hint) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setFixedSize(75, 25);
    b->setCursor(Qt::PointingHandCursor);
    // Keeps a focused button from becoming the dialog's default, so Enter does not press it.
    b->setAutoDefault(false);
    return b;
}

QWidget* TDoubleTableForm::buttonRow(const QString& suffix, QTableView* grid, bool upper) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(1);
    QPushButton* reg = makeButton(QStringLiteral("BtnCadastro") + suffix,
                                  upper ? QStringLiteral("&Cadastro") : QStringLiteral("Ca&dastro"),
                                  QStringLiteral("Exibe opções de cadastro"));
    QPushButton* exp = makeButton(QStringLiteral("BtnExportar") + suffix,
                                  upper ? QStringLiteral("&Exportar") : QStringLiteral("E&xportar"),
                                  QStringLiteral("Exporta a tabela"));
    QPushButton* filt = makeButton(QStringLiteral("BtnFiltrar") + suffix,
                                   upper ? QStringLiteral("F&iltrar") : QStringLiteral("Fi&ltrar"),
                                   QStringLiteral("Filtra a tabela"));
    connect(reg, &QPushButton::clicked, this, [this, upper] {
        // Chooses the upper or lower register hook by row. An unset hook makes the button do
        // nothing.
        const auto& run = upper ? m_config.upperRegister : m_config.lowerRegister;
        if (run)
            TRecordDialog::guarded([&] { run(*this); });
    });
    connect(exp, &QPushButton::clicked, this,
            [this, grid] { runGridAction(grid, QStringLiteral("ExportTable")); });
    connect(filt, &QPushButton::clicked, this,
            [this, grid] { runGridAction(grid, QStringLiteral("FiltrarTable")); });
    h->addWidget(reg);
    h->addWidget(exp);
    h->addWidget(filt);
    h->addStretch(1);
    if (!upper) {
        QPushButton* close = makeButton(QStringLiteral("BtnFechar"), QStringLiteral("&Fechar"),
                                        QStringLiteral("Fecha a janela"));
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        h->addWidget(close);
    }
    return row;
}

QPushButton* TDoubleTableForm::button(const QString& name) const {
    return findChild<QPushButton*>(name);
}

// Nothing happens without a controller or when it has no such action.
void TDoubleTableForm::runGridAction(QTableView* grid, const QString& action) {
    // The export and filter commands work on the grid in front.
    grid->setFocus();
    if (TComponentes* controller = TComponentes::instance())
        if (QAction* a = controller->action(action))
            a->trigger();
}

// The loadLower hook re-reads the lower dataset before columns are hidden and sized. Afterwards
// the grid selection is set to the dataset's current record.
void TDoubleTableForm::reloadLower() {
    if (m_config.loadLower)
        m_config.loadLower(*this);
    // A re-read query resets the grid's columns.
    for (const QString& field : std::as_const(m_config.lowerHidden))
        if (const int c = m_config.lower->fieldIndex(field); c >= 0)
            m_lower->setColumnHidden(c, true);
    // Titles and values whole (weekday, slot text, capacity are short).
    m_lower->resizeColumnsToContents();
    // When the lower buttons follow the upper grid, an empty upper dataset disables them. Export
    // and filter also need the controller to have a handler, and the upper row's Exportar and
    // Filtrar are refreshed here too.
    const bool any = !m_config.lowerButtonsFollowUpper || !m_config.upper->IsEmpty();
    TComponentes* controller = TComponentes::instance();
    const auto handled = [controller](const char* action) {
        return controller != nullptr && controller->hasHandler(QString::fromLatin1(action));
    };
    button(QStringLiteral("BtnCadastroLower"))->setEnabled(any);
    button(QStringLiteral("BtnExportarLower"))->setEnabled(any && handled("ExportTable"));
    button(QStringLiteral("BtnFiltrarLower"))->setEnabled(any && handled("FiltrarTable"));
    button(QStringLiteral("BtnExportar"))->setEnabled(handled("ExportTable"));
    button(QStringLiteral("BtnFiltrar"))->setEnabled(handled("FiltrarTable"));
    syncLower();
}

// m_syncing makes the selectRow's currentRowChanged skip MoveTo. With RecNo −1 the grid's
// selection is left as it is.
void TDoubleTableForm::syncLower() {
    m_syncing = true;
    const int row = m_config.lower->RecNo();
    if (row >= 0)
        m_lower->selectRow(row);
    m_syncing = false;
}

// The same guard keeps the upper grid's selection from calling MoveTo and reloadLower again.
void TDoubleTableForm::syncUpper() {
    m_syncing = true;
    const int row = m_config.upper->RecNo();
    if (row >= 0)
        m_upper->selectRow(row);
    m_syncing = false;
}
