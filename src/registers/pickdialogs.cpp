/*
 * Shows a dataset, or a caller's item model, in a grid inside a modal dialog and hands back the
 * chosen key or row. PickModel exposes the configured columns of a TDataSet, reading each cell
 * either from a field or from a per-row compute function. PaintedRows wraps a caller's model to
 * add row colours and a bold current row. TPickDialog::build picks one of the two models, sizes
 * the columns, adds the optional user buttons and OK/Cancel, and calls BuscCliInitDialog last. run
 * opens the dataset, starts on a key and, after OK, moves the dataset to the chosen row to read
 * its key field; runModel returns only the row.
 */
#include "registers/pickdialogs.h"

#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "ui/dialogbuttons.h"
#include "ui/displaywidth.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The listed columns of a dataset, in their order, with their titles.
class PickModel : public QAbstractTableModel {
public:
    PickModel(TDataSet& ds, QList<PickColumn> columns, QObject* parent)
        : QAbstractTableModel(parent)
        , m_ds(ds)
        , m_columns(std::move(columns)) {
        // A dataset reset becomes a reset of this model, because both the row count and every cell
        // may have changed.
        connect(&ds, &QAbstractItemModel::modelReset, this, [this] {
            beginResetModel();
            endResetModel();
        });
        // Removed rows are also turned into a full reset instead of forwarding row numbers, so the
        // view asks rowCount, and through it RecordCount, again.
        connect(&ds, &QAbstractItemModel::rowsRemoved, this, [this] {
            beginResetModel();
            endResetModel();
        });
        // Any changed cell marks every cell of this model as changed, because a listed column need
        // not map onto one dataset column: a computed column gets the whole dataset and may read
        // any field.
        connect(&ds, &QAbstractItemModel::dataChanged, this, [this] {
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        });
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // One row per dataset record. A valid parent would mean a child level, and this flat table
        // has none.
        return parent.isValid() ? 0 : m_ds.RecordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Only the display and tooltip roles carry a value, so a cell's tooltip repeats its text,
        // which helps when a narrow column cuts the text off.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const PickColumn& c = m_columns[index.column()];
        // A computed column is called with the dataset and the row. Otherwise the field is looked
        // up by name on every call.
        if (c.compute)
            return c.compute(m_ds, index.row());
        return m_ds.data(m_ds.index(index.row(), m_ds.fieldIndex(c.field)), Qt::DisplayRole);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        // Titles come from the column list. The bounds check sends any section past the list to
        // the base header.
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section < m_columns.size())
            return m_columns[section].title;
        if (o == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return QAbstractTableModel::headerData(section, o, role);
    }

private:
    TDataSet& m_ds;
    QList<PickColumn> m_columns;
};

// A model's rows painted by the dialog's options: a background per row, black text, the
// current row in bold.
class PaintedRows : public QIdentityProxyModel {
public:
    PaintedRows(const PickModelOptions& options, QObject* parent)
        : QIdentityProxyModel(parent)
        , m_options(options) {}
    QVariant data(const QModelIndex& index, int role) const override {
        // When rowColor is set, each row asks it for its background. An invalid colour returns no
        // value, so the view falls back to the grid's base colour.
        if (role == Qt::BackgroundRole && m_options.rowColor) {
            const QColor c = m_options.rowColor(index.row());
            return c.isValid() ? QVariant(QBrush(c)) : QVariant();
        }
        // Text is forced to black whenever rows are coloured, so it stays readable on any
        // background the caller picks.
        if (role == Qt::ForegroundRole && m_options.rowColor)
            return QBrush(Qt::black);
        // boldRow is called for each cell painted. Its -1 ("none") matches no row.
        if (role == Qt::FontRole && m_options.boldRow && m_options.boldRow() == index.row()) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // This refers to the owning dialog's m_options. The proxy is a child of that dialog's grid, so
    // it never outlives them.
    const PickModelOptions& m_options;
};

} // namespace

// A function-local static: one hook is shared by every dialog. It stays empty until the program
// assigns it.
std::function<void()>& BotaoGridHook() {
    static std::function<void()> hook;
    return hook;
}

// One shared set of Cadastro hooks. Each config copies its hook when the config is built (see
// BuscConvConfig).
PickRegisterHooks& pickRegisterHooks() {
    static PickRegisterHooks hooks;
    return hooks;
}

// Matches whole captions including the '&' mnemonic. An unknown caption gets an empty hint, which
// clears any tooltip.
QString userButtonHint(const QString& caption) {
    if (caption == QStringLiteral("&Cadastro") || caption == QStringLiteral("&Cadastrar"))
        return QStringLiteral("Exibe opções de cadastro");
    if (caption == QStringLiteral("&Editar"))
        return QStringLiteral("Exibe opções de edição");
    if (caption == QStringLiteral("&Filtrar"))
        return QStringLiteral("Exibe opções de filtragem");
    if (caption == QStringLiteral("&Relatórios") || caption == QStringLiteral("&Relatórios/E-mail"))
        return QStringLiteral("Exibe opções de relatórios");
    if (caption == QStringLiteral("&Preenchimento"))
        return QStringLiteral("Exibe opções de preenchimento");
    if (caption == QStringLiteral("&Importar"))
        return QStringLiteral("Exibe opções de importação");
    if (caption == QStringLiteral("&Emissão"))
        return QStringLiteral("Exibe opções de emissão");
    return {};
}

void BuscCliInitDialog(QDialog& dialog, QTableView* grid) {
    if (grid != nullptr) {
        auto* corner = new QToolButton(grid);
        corner->setObjectName(QStringLiteral("BotaoGrid"));
        corner->setText(QStringLiteral("≡"));
        corner->setCursor(Qt::PointingHandCursor);
        corner->setToolTip(QStringLiteral("Para exportar ou filtrar a tabela, Clique aqui!"));
        // The button sits inside the frame at the grid's top-left corner, 22 pixels wide and as
        // tall as the header. This covers the corner cell, whose own button build turns off and
        // whose vertical header it fixes at 22 pixels.
        corner->setGeometry(grid->frameWidth(), grid->frameWidth(), 22,
                            grid->horizontalHeader()->sizeHint().height());
        // Enabled only if a hook exists when the dialog is built. The click checks again, since
        // the hook may be cleared later.
        corner->setEnabled(static_cast<bool>(BotaoGridHook()));
        QObject::connect(corner, &QToolButton::clicked, &dialog, [] {
            if (BotaoGridHook())
                BotaoGridHook()();
        });
    }
    // Covers every push button already in the dialog, including OK, Cancel and the user buttons,
    // which is why build calls this only after adding them.
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        b->setCursor(Qt::PointingHandCursor);
        const QString caption = b->text();
        if (caption == QStringLiteral("&OK"))
            b->setToolTip(QStringLiteral("Conclui o procedimento e fecha a janela"));
        else if (caption == QStringLiteral("&Cancelar"))
            b->setToolTip(QStringLiteral("Cancela o procedimento e fecha a janela"));
        else
            b->setToolTip(userButtonHint(caption));
        // This caption gets 20 extra pixels of width.
        if (caption == QStringLiteral("&Relatórios/E-mail"))
            b->setMinimumWidth(b->sizeHint().width() + 20);
    }
}

// With no parent given, the application's active window becomes the parent.
TPickDialog::TPickDialog(PickDialogConfig config, QWidget* parent)
    : QDialog(parent != nullptr ? parent : QApplication::activeWindow())
    , m_config(std::move(config)) {
    build();
}

TPickDialog::TPickDialog(PickDialogConfig config, PickModelOptions options, QWidget* parent)
    : QDialog(parent != nullptr ? parent : QApplication::activeWindow())
    , m_config(std::move(config))
    , m_options(std::move(options)) {
    build();
}

void TPickDialog::build() {
    setObjectName(m_config.name);
    setWindowTitle(m_config.title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_grid = new QTableView;
    // A model in the options takes precedence. Otherwise the config's dataSet must not be null,
    // because it is dereferenced below.
    if (m_options.model != nullptr) {
        auto* painted = new PaintedRows(m_options, m_grid);
        painted->setSourceModel(m_options.model);
        m_grid->setModel(painted);
    } else {
        m_grid->setModel(new PickModel(*m_config.dataSet, m_config.columns, m_grid));
    }
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setWordWrap(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Rows are one font line plus 6 pixels tall. The vertical header is fixed at 22 pixels, the
    // width of the corner button.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->setFixedWidth(22);
    m_grid->setCornerButtonEnabled(false);
    QPalette pal = m_grid->palette();
    // An invalid gridColor falls back to the palette's tooltip background.
    pal.setColor(QPalette::Base, m_options.gridColor.isValid() ? m_options.gridColor
                                                               : pal.color(QPalette::ToolTipBase));
    m_grid->setPalette(pal);
    if (m_options.gridMenu != nullptr) {
        m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
            m_options.gridMenu->popup(m_grid->viewport()->mapToGlobal(pos));
        });
    }
    // Each valid change of the current row is reported, and the viewport is repainted so that a
    // boldRow that follows the selection shows at once.
    if (m_options.rowSelected)
        connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) {
                    if (current.isValid())
                        m_options.rowSelected(current.row());
                    m_grid->viewport()->update();
                });
    // Width in characters times one character's width, plus 12. For example, 30 characters at 7
    // pixels give 222 pixels. Only config.columns is read, so over a model the widths still come
    // from the config's column list.
    for (int i = 0; i < m_config.columns.size(); ++i)
        m_grid->setColumnWidth(
            i, displayCharWidth(m_grid->fontMetrics()) * m_config.columns[i].width + 12);
    layout->addWidget(m_grid, 1);
    auto* box = new QDialogButtonBox;
    // The button is disabled when the config has no action at build time.
    if (!m_config.userButton.isEmpty()) {
        QPushButton* user = box->addButton(m_config.userButton, QDialogButtonBox::ActionRole);
        user->setObjectName(QStringLiteral("UserButton1"));
        user->setEnabled(static_cast<bool>(m_config.userAction));
        connect(user, &QPushButton::clicked, this, [this] {
            if (m_config.userAction)
                m_config.userAction();
            // In dataset mode the table is refreshed after the action, so records added through
            // the register appear in the list.
            if (m_options.model == nullptr && m_config.dataSet != nullptr)
                m_config.dataSet->Refresh();
        });
    }
    if (!m_options.userButton2.isEmpty()) {
        QPushButton* user = box->addButton(m_options.userButton2, QDialogButtonBox::ActionRole);
        user->setObjectName(QStringLiteral("UserButton2"));
        user->setEnabled(static_cast<bool>(m_options.userAction2));
        connect(user, &QPushButton::clicked, this, [this] {
            if (m_options.userAction2)
                m_options.userAction2();
        });
    }
    okCancelButtons(*this, QStringLiteral("&OK"), box);
    // A double click accepts, the same as OK.
    connect(m_grid, &QTableView::doubleClicked, this, &QDialog::accept);
    layout->addWidget(box);
    // maxSize is both the largest size and the starting size.
    setMaximumSize(m_config.maxSize);
    resize(m_config.maxSize);
    // This runs last, so that it finds every button created above.
    BuscCliInitDialog(*this, m_grid);
}

std::optional<QString> TPickDialog::run(const QString& key) {
    TDataSet& ds = *m_config.dataSet;
    // Remembers whether the dataset was already open. Only a dataset opened here, with nothing
    // chosen, is closed again.
    const bool wasOpen = ds.Active();
    ds.Open();
    if (!key.isEmpty())
        ds.Locate(m_config.keyField, key);
    // A negative RecNo means there is no current record, so no row is selected.
    if (ds.RecNo() >= 0)
        m_grid->selectRow(ds.RecNo());
    std::optional<QString> chosen;
    if (exec() == QDialog::Accepted) {
        const QModelIndex current = m_grid->currentIndex();
        // Moves the dataset to the chosen grid row, so the caller finds it positioned there. An
        // empty key field counts as no choice.
        if (current.isValid() && ds.MoveTo(current.row())) {
            const QString code = ds.FieldByName(m_config.keyField).toString();
            if (!code.isEmpty())
                chosen = code;
        }
    }
    // After a choice the dataset stays open even if it was opened here, because the caller expects
    // it to be positioned on the chosen record.
    if (!wasOpen && !chosen)
        ds.Close();
    return chosen;
}

std::optional<int> TPickDialog::runModel(int row) {
    QAbstractItemModel* model = m_grid->model();
    // A starting row outside the model is ignored.
    if (row >= 0 && row < model->rowCount())
        m_grid->setCurrentIndex(model->index(row, 0));
    // An empty model returns nothing even after OK.
    if (exec() != QDialog::Accepted || model->rowCount() == 0)
        return std::nullopt;
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    return current.row();
}

QString lookupName(TDM& dm, const QString& table, const QString& keyField, const QString& nameField,
                   const QVariant& key) {
    // A null or empty key returns an empty name without running a query.
    if (key.isNull() || key.toString().isEmpty())
        return {};
    QSqlQuery q = dm.newQuery();
    // The table and field names form the SQL text, and only the key is bound as a parameter. A
    // failed query or no matching row gives an empty name.
    if (!dm.ProcessaSQL(
            q, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(nameField, table, keyField),
            false, {key}) ||
        !q.next())
        return {};
    return q.value(0).toString();
}

PickDialogConfig BuscConvConfig(TDM& dm) {
    // Fields in the order of PickDialogConfig: name, title, dataset, key field, columns (field,
    // width in characters, title, compute), size, user button caption, action. The hook is copied
    // now, so setting it later does not reach a config already built.
    return {QStringLiteral("BuscConv"),
            QStringLiteral("Selecione o Convênio"),
            dm.TBConv,
            QStringLiteral("CON_CODCONVENIO"),
            {{QStringLiteral("CON_CONVENIO"), 30, QStringLiteral("Nome do Convênio"), {}},
             {QStringLiteral("CON_CODCONVENIO"), 6, QStringLiteral("Código"), {}}},
            {320, 240},
            QStringLiteral("&Cadastro"),
            pickRegisterHooks().convenio};
}

PickDialogConfig BuscEspecConfig(TDM& dm) {
    return {QStringLiteral("BuscEspec"),
            QStringLiteral("Selecionar Especialidade"),
            dm.TBEspec,
            QStringLiteral("ESP_CODESPECIALIDADE"),
            {{QStringLiteral("ESP_ESPECIALIDADE"), 40, QStringLiteral("Especialidade"), {}},
             {QStringLiteral("ESP_CODESPECIALIDADE"), 6, QStringLiteral("Código"), {}}},
            {320, 240},
            QStringLiteral("&Cadastro"),
            pickRegisterHooks().especialidade};
}

PickDialogConfig BuscProfissConfig(TDM& dm) {
    TDM* module = &dm;
    // Looks up the speciality name for each painted cell, which runs one query per row shown. The
    // lambda keeps a pointer to dm, so dm must outlive the dialog.
    const auto speciality = [module](const TDataSet& ds, int row) -> QVariant {
        return lookupName(*module, QStringLiteral("ESPECIALIDADE"),
                          QStringLiteral("ESP_CODESPECIALIDADE"),
                          QStringLiteral("ESP_ESPECIALIDADE"),
                          ds.value(row, ds.fieldIndex(QStringLiteral("MED_CODESPECIALIDADE"))));
    };
    // A wider 525-pixel window to fit four columns.
    return {QStringLiteral("BuscProfiss"),
            QStringLiteral("Selecione o Profissional"),
            dm.TBProfiss,
            QStringLiteral("MED_CODMEDICO"),
            {{QStringLiteral("MED_MEDICO"), 40, QStringLiteral("Nome do Profissional"), {}},
             {QStringLiteral("MED_CODMEDICO"), 6, QStringLiteral("Código"), {}},
             {QStringLiteral("Especialidade"), 40, QStringLiteral("Especialidade"), speciality},
             {QStringLiteral("MED_SEXO"), 1, QStringLiteral("Sexo"), {}}},
            {525, 240},
            QStringLiteral("&Cadastro"),
            pickRegisterHooks().profissionais};
}

PickDialogConfig BuscTipConsConfig(TDM& dm) {
    return {QStringLiteral("BuscTipCons"),
            QStringLiteral("Selecione o Tipo de Consulta/Atendimento"),
            dm.TBTipCons,
            QStringLiteral("TIP_CODTIPCONS"),
            {{QStringLiteral("TIP_TIPO"), 30, QStringLiteral("Tipo"), {}},
             {QStringLiteral("TIP_CODTIPCONS"), 6, QStringLiteral("Código"), {}}},
            {320, 240},
            QStringLiteral("&Cadastro"),
            pickRegisterHooks().tipoConsulta};
}

PickDialogConfig lookupPickConfig(PickDialogConfig config, const QString& title, bool codeFirst) {
    // The "Lookup" prefix gives the window its own object name, separate from the register's
    // picker.
    config.name = QStringLiteral("Lookup") + config.name;
    config.title = title;
    // Moves the key column to the front and keeps the rest in order. For example, [name, code,
    // speciality, sex] becomes [code, name, speciality, sex]. With no key column the list is
    // unchanged.
    if (codeFirst) {
        const auto key =
            std::find_if(config.columns.begin(), config.columns.end(),
                         [&](const PickColumn& c) { return c.field == config.keyField; });
        if (key != config.columns.end())
            std::rotate(config.columns.begin(), key, key + 1);
    }
    return config;
}

// Each picker builds a temporary dialog, parented to the active window, and runs it at once.
std::optional<QString> BuscConv(TDM& dm, const QString& key) {
    return TPickDialog(BuscConvConfig(dm)).run(key);
}
std::optional<QString> BuscEspec(TDM& dm, const QString& key) {
    return TPickDialog(BuscEspecConfig(dm)).run(key);
}
std::optional<QString> BuscProfiss(TDM& dm, const QString& key) {
    return TPickDialog(BuscProfissConfig(dm)).run(key);
}
std::optional<QString> BuscTipCons(TDM& dm, const QString& key) {
    return TPickDialog(BuscTipConsConfig(dm)).run(key);
}
