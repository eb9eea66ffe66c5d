/*
 * Runs the payments control window: a table model over the payments dataset `QryPgm`, cell
 * delegates, the "Cobrança" record dialog, the window with its filter tabs, year selector, buttons
 * and popup menu, and the helpers that print boletos, receipts and carnês. The model mirrors the
 * dataset row for row and keeps the ticked entries by key in `TPagamentos::selected`. The window
 * sends each command through `run`, which then repaints the grid and recomputes which buttons are
 * enabled. Filters are built from the tabs, the year and the client checkbox and passed to
 * `TPagamentos::FiltraPagtos`. `registerPagamentos` installs the dialogs as callbacks on
 * `TPagamentos` and binds the controller's commands.
 */
#include "billing/winpagtos.h"

#include "billing/billingdialogs.h"
#include "billing/receitasaudewindow.h"
#include "billing/recibos.h"
#include "billing/recorrentedialog.h"
#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/dataset.h"
#include "registers/recorddialog.h"
#include "reports/catalogue/reportrows.h"
#include "reports/ui/loaddoc.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Tracks the window while it exists. The constructor sets it, and being a QPointer it turns null
// once the window is deleted, which is what `openPaymentsWindow` reports.
QPointer<TWinPagtos> g_window;

// The field whose value identifies an entry. The ticked set in `TPagamentos::selected` holds these
// keys, not row numbers.
const QString kKey = QStringLiteral("Chave");

// Month name in Brazilian Portuguese with its first letter upper-cased. For example, month 3 gives
// the locale's name with a capital first letter. An empty name is returned as it is.
QString monthCaption(int month) {
    QString name = QLocale(QLocale::Portuguese, QLocale::Brazil).monthName(month);
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

} // namespace

// ---- The grid

PaymentsGridModel::PaymentsGridModel(TPagamentos& pag, QObject* parent)
    : QAbstractTableModel(parent)
    , m_pag(pag) {
    // Grid rows are the dataset's rows one for one, so every structural change of the dataset
    // (reset, layout change, insert, remove) simply resets the whole grid instead of mapping rows.
    TDataSet& ds = pag.QryPgm();
    const auto reset = [this] {
        beginResetModel();
        endResetModel();
    };
    connect(&ds, &QAbstractItemModel::modelReset, this, reset);
    connect(&ds, &QAbstractItemModel::layoutChanged, this, reset);
    connect(&ds, &QAbstractItemModel::rowsInserted, this, reset);
    connect(&ds, &QAbstractItemModel::rowsRemoved, this, reset);
    // The grid's columns do not line up with the dataset's: the tick column is no field and the
    // form's name comes from `CodFPagto`. A changed cell therefore repaints its whole rows, across
    // every grid column.
    connect(&ds, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                emit dataChanged(index(from.row(), 0), index(to.row(), columnCount() - 1));
            });
}

// Order matters. Column 0 is the tick column that `setData` and the window's click handler rely
// on, and column 1 is the client's name that double-click and typing open. Each entry holds the
// field, the width in characters used by `buildGrid`, and the title.
const QList<PaymentsGridModel::Column>& PaymentsGridModel::columns() {
    static const QList<Column> list = {
        {QStringLiteral("Selected"), 5, QStringLiteral("Selecionar?")},
        {QStringLiteral("NomeCli"), 34, QStringLiteral("Nome do Cliente")},
        {QStringLiteral("DataCobr"), 12, QStringLiteral("Registro")},
        {QStringLiteral("ValorCobr"), 9, QStringLiteral("Cobrado")},
        {QStringLiteral("DataVenc"), 12, QStringLiteral("Vencimento")},
        {QStringLiteral("ValorPago"), 9, QStringLiteral("Pago")},
        {QStringLiteral("DataPagto"), 12, QStringLiteral("Pagamento")},
        {QStringLiteral("NomeFPagto"), 30, QStringLiteral("Forma de Pagamento")},
    };
    return list;
}

// A flat table: nothing under any valid parent.
int PaymentsGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_pag.QryPgm().rowCount();
}

int PaymentsGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns().size());
}

QVariant PaymentsGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The row header shows only the current row's marker, as record grids do.
    if (orientation == Qt::Vertical) {
        // Only the current dataset row (`RecNo`) gets the marker. `currentRowChanged` repaints the
        // old and new rows when it moves.
        if (role == Qt::DisplayRole)
            return section == m_pag.QryPgm().RecNo() ? QString(QChar(0x25B8)) : QString();
        return {};
    }
    // Vertical sections are handled above. Horizontal sections outside the column list fall back
    // to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns().size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columns()[section].title;
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

// Returns nothing for a row the dataset has not loaded yet, after asking the dataset to load it.
// Otherwise the role decides between the dataset's text, the form name, the tick state, alignment
// and colours.
QVariant PaymentsGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    TDataSet& ds = m_pag.QryPgm();
    const int row = index.row();
    if (!ds.rowLoaded(row)) {
        ds.requestRow(row);
        return {};
    }
    const QString& field = columns()[index.column()].field;
    // The key is read for every role, because both the tick state and the background depend on it.
    const qint64 key = ds.value(row, ds.fieldIndex(kKey)).toLongLong();
    switch (role) {
    case Qt::DisplayRole:
        // The tick column draws only its check box, with no text.
        if (field == QLatin1String("Selected"))
            return {};
        // The form's name comes from the window's cached code-to-name map. A code missing from the
        // cache shows as an empty text until the cache is reloaded.
        if (field == QLatin1String("NomeFPagto"))
            return forms.value(
                ds.value(row, ds.fieldIndex(QStringLiteral("CodFPagto"))).toString());
        return ds.data(ds.index(row, ds.fieldIndex(field)), Qt::DisplayRole);
    // The edit role gives the raw form code, which `FormCellDelegate` uses to preselect and to
    // compare with the choice. The other columns have no edit value.
    case Qt::EditRole:
        if (field == QLatin1String("NomeFPagto"))
            return ds.value(row, ds.fieldIndex(QStringLiteral("CodFPagto"))).toString();
        return {};
    case Qt::CheckStateRole:
        if (field == QLatin1String("Selected"))
            return m_pag.selected.contains(key) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (field.startsWith(QLatin1String("Valor")))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    // Once two or more entries are ticked, the ticked rows take the multi-selection colour. Every
    // other row is coloured by its status, computed from the charged and paid amounts of that row.
    case Qt::BackgroundRole: {
        if (m_pag.selected.size() >= 2 && m_pag.selected.contains(key))
            return multiSelectionColor();
        const Money charged = moneyOf(ds.value(row, ds.fieldIndex(QStringLiteral("ValorCobr"))));
        const Money paid = moneyOf(ds.value(row, ds.fieldIndex(QStringLiteral("ValorPago"))));
        return statusColor(paymentStatus(charged, paid));
    }
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
    }
    default:
        return {};
    }
}

// A form chosen in the cell is written through `setEntryForm` with only the code, so the dataset
// first moves to that row. `done` stays false unless the work inside `guarded` completes. Ticks
// are accepted only on column 0 with the check-state role and only for loaded rows.
bool PaymentsGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.isValid() && role == Qt::EditRole && index.column() == FormColumn) {
        bool done = false;
        TRecordDialog::guarded([&] {
            if (m_pag.QryPgm().RecNo() != index.row())
                m_pag.QryPgm().MoveTo(index.row());
            done = m_pag.setEntryForm(value.toString());
        });
        return done;
    }
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != 0)
        return false;
    TDataSet& ds = m_pag.QryPgm();
    if (!ds.rowLoaded(index.row()))
        return false;
    // The tick is stored by key, so it names the entry and not a row position.
    const qint64 key = ds.value(index.row(), ds.fieldIndex(kKey)).toLongLong();
    if (value.toInt() == Qt::Checked)
        m_pag.selected.insert(key);
    else
        m_pag.selected.remove(key);
    // Every row is repainted, not just this one, because crossing the two-ticked threshold changes
    // the background of the other ticked rows too.
    selectionChanged();
    return true;
}

Qt::ItemFlags PaymentsGridModel::flags(const QModelIndex& index) const {
    // The tick column is toggled by the window on one click anywhere in the cell; the view's
    // own toggling on the indicator would undo it. The form is chosen in the cell.
    if (index.column() == FormColumn)
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    return QAbstractTableModel::flags(index);
}

// Repaints every cell. With no rows nothing is emitted, since `rowCount() - 1` would be an invalid
// index.
void PaymentsGridModel::selectionChanged() {
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Repaints only the header sections of the previously marked row and the new current row.
// Positions outside the current row count, such as a start value below zero or a row lost to a new
// filter, are skipped. Nothing happens when the row is unchanged.
void PaymentsGridModel::currentRowChanged() {
    const int row = m_pag.QryPgm().RecNo();
    if (row == m_markedRow)
        return;
    const int last = m_markedRow;
    m_markedRow = row;
    for (const int r : {last, row})
        if (r >= 0 && r < rowCount())
            emit headerDataChanged(Qt::Vertical, r, r);
}

// ---- The "Cobrança" dialog

namespace {

// The grid's cells keep their status colours when selected (the sky blue of several selected
// rows comes from the model).
class PaymentsCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Clearing the selected state stops the style from painting its highlight, so the status
    // colour from the model's background role stays visible.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_Selected;
    }
};

// The payment form's cell: a drop-down over the forms by name; a choice writes the form's code
// into the entry at once.
class FormCellDelegate : public PaymentsCellDelegate {
public:
    FormCellDelegate(TPagamentos& pag, QObject* parent)
        : PaymentsCellDelegate(parent)
        , m_pag(pag) {}

    // The combo is refilled from `paymentForms` each time the cell opens. If that call does not
    // complete inside `guarded`, the list is empty. A choice commits and closes at once, so it is
    // written without leaving the cell. The `const_cast` is needed because signals are emitted
    // from this const override.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("WinPagtosFormCell"));
        QList<std::pair<QString, QString>> forms;
        TRecordDialog::guarded([&] { forms = m_pag.paymentForms(); });
        for (const auto& [code, name] : std::as_const(forms))
            box->addItem(name, code);
        auto* self = const_cast<FormCellDelegate*>(this);
        connect(box, &QComboBox::activated, self, [self, box] {
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    // Preselects the entry's current form, or no item when the code is not in the list. It then
    // opens the list at once, so one edit trigger shows the choices.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toString()));
        box->showPopup();
    }
    // Writes only when an item is chosen and its code differs from the stored one. Choosing the
    // same form again never reaches `setEntryForm`.
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        if (box->currentIndex() >= 0 &&
            box->currentData().toString() != index.data(Qt::EditRole).toString())
            model->setData(index, box->currentData(), Qt::EditRole);
    }

private:
    TPagamentos& m_pag;
};

// The record dialog that only writes what was typed into the row: the caller's rules decide
// whether it is stored.
class TCobrancaDialog : public TRecordDialog {
public:
    using TRecordDialog::TRecordDialog;
    // On confirmation the editors are written into the row inside `guarded`. If that does not
    // finish, `stored` stays false and the dialog stays open. Cancelling closes without writing
    // anything.
    void done(int result) override {
        if (result == QDialog::Accepted) {
            bool stored = false;
            guarded([&] {
                storeEditors();
                stored = true;
            });
            if (!stored)
                return;
        }
        QDialog::done(result);
    }
};

// The form editor for the record dialog. The first item is blank with an empty code. Loading an
// empty or unknown code selects that blank item, and storing it writes a null value rather than an
// empty string. The width is the field's width in average characters, so 30 gives room for about
// 30 characters.
FieldEditor formEditor(TRecordDialog& dialog, const RecordField& field,
                       const QList<std::pair<QString, QString>>& forms) {
    auto* box = new QComboBox(&dialog);
    box->setObjectName(field.field);
    box->addItem(QString(), QString());
    for (const auto& [code, name] : forms)
        box->addItem(name, code);
    box->setMinimumWidth(field.width * box->fontMetrics().averageCharWidth());
    // A choice marks the dialog as changed.
    QObject::connect(box, &QComboBox::activated, &dialog, [&dialog] { dialog.editorChanged(); });
    FieldEditor e;
    e.widget = box;
    const QString name = field.field;
    e.load = [box, name](const TDataSet& ds) {
        const int i = box->findData(ds.FieldByName(name).toString());
        box->setCurrentIndex(i < 0 ? 0 : i);
    };
    e.store = [box, name](TDataSet& ds) {
        const QString code = box->currentData().toString();
        ds.setFieldValue(name, code.isEmpty() ? QVariant() : QVariant(code));
    };
    e.setReadOnly = [box](bool readOnly) {
        box->setEnabled(!readOnly);
    };
    return e;
}

} // namespace

// Edits the current record of either the payments dataset or the bank-charge dataset; the presence
// of `ChaveBoleto` tells them apart. Only `ValorPago` has the same name in both. The payment-form
// row exists only for payments. Returns true only when the user confirmed and the editors were
// stored.
bool showCobrancaDialog(TDataSet& ds, const QList<std::pair<QString, QString>>& forms,
                        QWidget* parent) {
    RecordDialogConfig config;
    config.name = QStringLiteral("Cobranca");
    config.title = QString::fromUtf8("Cobrança");
    config.dataSet = &ds;
    config.size = QSize(420, 260);
    const bool bank = ds.fieldIndex(QStringLiteral("ChaveBoleto")) >= 0;
    // Picks the payment field name, or the bank-charge field name when `bank` is set.
    const auto f = [bank](const char* payment, const char* charge) {
        return QString::fromLatin1(bank ? charge : payment);
    };
    config.fields = {
        RecordField::edit(f("DataCobr", "DataDoc"), 12, QStringLiteral("Registro")),
        RecordField::edit(f("ValorCobr", "ValorBoleto"), 14, QStringLiteral("Valor cobrado")),
        RecordField::newRow(),
        RecordField::edit(f("DataVenc", "DataVencimento"), 12, QStringLiteral("Vencimento")),
        RecordField::edit(QStringLiteral("ValorPago"), 14, QStringLiteral("Valor pago")),
        RecordField::newRow(),
        RecordField::edit(f("DataPagto", "DataPagamento"), 12, QStringLiteral("Pagamento"))};
    // Both amounts, charged and paid, use the money number editor instead of plain text.
    const auto money = [](TRecordDialog& d, const RecordField& rf) {
        return numberEditor(d, rf, NumberFormat::money());
    };
    config.editors.insert(f("ValorCobr", "ValorBoleto"), money);
    config.editors.insert(QStringLiteral("ValorPago"), money);
    if (!bank) {
        config.fields << RecordField::newRow()
                      << RecordField::edit(QStringLiteral("CodFPagto"), 30,
                                           QStringLiteral("Forma de Pagamento"));
        config.editors.insert(
            QStringLiteral("CodFPagto"),
            [forms](TRecordDialog& d, const RecordField& rf) { return formEditor(d, rf, forms); });
    }
    TCobrancaDialog dialog(config, parent);
    // A fixed-size dialog with title bar, system menu and close button only.
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    return dialog.exec() == QDialog::Accepted;
}

// ---- The window

TWinPagtos::TWinPagtos(TPagamentos& pag, const PaymentsWindowHooks& hooks, QWidget* parent)
    : QDialog(parent)
    , m_pag(pag)
    , m_hooks(hooks) {
    // The payment-form cache is filled before the grid exists, and `formNames` lets `TPagamentos`
    // read it. The lambda captures `this`, which is why the destructor clears it. Widgets are
    // built in layout order: status and month tabs on top, then the filter panel and grid beside
    // the button column, then the bottom buttons and the professional tabs. `buildPopup` comes
    // last because it links the buttons and covers every child widget that already exists.
    setObjectName(QStringLiteral("WinPagtos"));
    setWindowTitle(QStringLiteral("Controle de Pagamentos"));
    m_model = new PaymentsGridModel(pag, this);
    m_model->forms.clear();
    for (const auto& [code, name] : pag.paymentForms())
        m_model->forms.insert(code, name);
    pag.formNames = [this] {
        return m_model->forms;
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    buildTabs();
    outer->addWidget(WinPagtoPCPagPend);
    outer->addWidget(WinPagtoPCMeses);
    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    buildTopPanel(this);
    left->addWidget(WinPagtosPanelTop);
    buildGrid(this);
    left->addWidget(WinPagtosDBGrid, 1);
    middle->addLayout(left, 1);
    buildRightPanel(this);
    middle->addWidget(WinPagtosPanelRight);
    outer->addLayout(middle, 1);
    buildBottomPanel(this);
    outer->addWidget(WinPagtosPanelDown);
    outer->addWidget(WinPagtoPCDown);
    buildPopup();

    TDataSet& ds = pag.QryPgm();
    // Button states follow the dataset's state changes and moves of its current record, and every
    // grid reset.
    connect(&ds, &TDataSet::stateChanged, this, &TWinPagtos::updateStates);
    connect(&ds, &TDataSet::currentChanged, this, &TWinPagtos::updateStates);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TWinPagtos::updateStates);

    // Sized to the screen, as the program's other large windows.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        // For example, an available area of 1366×728 gives 1000×640, and 800×560 gives 760×500.
        resize(qMin(r.width() - 40, 1000), qMin(r.height() - 60, 640));
    }
    g_window = this;
}

// The `formNames` callback points at this window's model, so it is cleared before the window goes
// away.
TWinPagtos::~TWinPagtos() {
    m_pag.formNames = {};
    m_pag.clearWindowState();
}

// The professional tabs appear only when the window is not opened for an appointment (`consulta`
// empty). Tab 0 of each bar means no filter on that criterion, and month tab n is month n. Tab
// changes refilter only after the first show (`m_filtered`), so adding the tabs here runs no
// query.
void TWinPagtos::buildTabs() {
    WinPagtoPCDown = new QTabBar(this);
    WinPagtoPCDown->setObjectName(QStringLiteral("WinPagtoPCDown"));
    WinPagtoPCDown->setShape(QTabBar::RoundedSouth);
    WinPagtoPCDown->addTab(QStringLiteral("T&odos"));
    if (m_pag.consulta.isEmpty())
        for (const QString& name : m_pag.professionalTabs())
            WinPagtoPCDown->addTab(name);
    WinPagtoPCPagPend = new QTabBar(this);
    WinPagtoPCPagPend->setObjectName(QStringLiteral("WinPagtoPCPagPend"));
    WinPagtoPCPagPend->addTab(QStringLiteral("&Pendentes"));
    WinPagtoPCPagPend->addTab(QStringLiteral("P&agos"));
    WinPagtoPCMeses = new QTabBar(this);
    WinPagtoPCMeses->setObjectName(QStringLiteral("WinPagtoPCMeses"));
    WinPagtoPCMeses->setExpanding(false);
    WinPagtoPCMeses->addTab(QStringLiteral("&Todos"));
    for (int m = 1; m <= 12; ++m)
        WinPagtoPCMeses->addTab(monthCaption(m));
    for (QTabBar* bar : {WinPagtoPCDown, WinPagtoPCPagPend, WinPagtoPCMeses})
        connect(bar, &QTabBar::currentChanged, this, [this] {
            if (m_filtered)
                run([this] { FiltraPagtos(); });
        });
}

// The checkbox and name label are placed by absolute geometry. The label starts at 115 or after
// the checkbox's own width plus 8, whichever is larger. The 690 spacing keeps the year selector to
// the right of them. The year comes from `boardYear` when that hook gives a positive value, else
// the current year, and it is copied to `m_pag.year`.
void TWinPagtos::buildTopPanel(QWidget* parent) {
    WinPagtosPanelTop = new QWidget(parent);
    WinPagtosPanelTop->setObjectName(QStringLiteral("WinPagtosPanelTop"));
    WinPagtosPanelTop->setFixedHeight(30);
    WinPagtosCBFiltrCli = new QCheckBox(QStringLiteral("Filtrar por cliente:"), WinPagtosPanelTop);
    WinPagtosCBFiltrCli->setObjectName(QStringLiteral("WinPagtosCBFiltrCli"));
    WinPagtosCBFiltrCli->setGeometry(4, 6, 110, 20);
    WinPagtosNomCli = new QLabel(WinPagtosPanelTop);
    WinPagtosNomCli->setObjectName(QStringLiteral("WinPagtosNomCli"));
    const int labelLeft = qMax(115, WinPagtosCBFiltrCli->sizeHint().width() + 8);
    WinPagtosCBFiltrCli->setGeometry(4, 6, labelLeft - 6, 20);
    WinPagtosNomCli->setGeometry(labelLeft, 6, 580, 20);
    QFont bold = WinPagtosNomCli->font();
    bold.setBold(true);
    WinPagtosNomCli->setFont(bold);
    WinPagtosSEAno = new QSpinBox(WinPagtosPanelTop);
    WinPagtosSEAno->setObjectName(QStringLiteral("WinPagtosSEAno"));
    WinPagtosSEAno->setRange(1000, 9999);
    WinPagtosSEAno->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Wide enough for four digits beside the arrows in the system font.
    WinPagtosSEAno->setFixedWidth(
        qMax(50, WinPagtosSEAno->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 28));
    const int boardYear = m_hooks.boardYear ? m_hooks.boardYear() : 0;
    WinPagtosSEAno->setValue(boardYear > 0 ? boardYear : QDate::currentDate().year());
    m_pag.year = WinPagtosSEAno->value();
    auto* layout = new QHBoxLayout(WinPagtosPanelTop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(690);
    layout->addStretch(1);
    layout->addWidget(WinPagtosSEAno);

    // When opened for an appointment, the client filter is forced on and locked, and the label
    // shows the appointment's patient. `currentFilter` then takes that patient's code.
    const bool appointment = !m_pag.consulta.isEmpty();
    WinPagtosCBFiltrCli->setEnabled(!appointment);
    WinPagtosCBFiltrCli->setChecked(appointment);
    if (appointment)
        WinPagtosNomCli->setText(m_pag.consultaPatient.name);
    connect(WinPagtosCBFiltrCli, &QCheckBox::clicked, this, &TWinPagtos::clientFilterClicked);
    // A new year is stored and, after the first show, filters at once.
    connect(WinPagtosSEAno, &QSpinBox::valueChanged, this, [this](int y) {
        m_pag.year = y;
        if (m_filtered)
            run([this] { FiltraPagtos(); });
    });
    // An emptied year selector shows the current year again.
    connect(WinPagtosSEAno, &QSpinBox::editingFinished, this, [this] {
        if (WinPagtosSEAno->text().trimmed().isEmpty() ||
            WinPagtosSEAno->cleanText().trimmed().isEmpty())
            WinPagtosSEAno->setValue(QDate::currentDate().year());
    });
}

// Buttons stack 32 pixels apart from y = 4 with a height of 33, so neighbours overlap by one
// pixel. Focus comes by Tab only, so a click leaves focus in the grid.
QPushButton* TWinPagtos::rightButton(const QString& name, const QString& caption,
                                     const QString& hint, int index) {
    auto* b = new QPushButton(caption, WinPagtosPanelRight);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setGeometry(2, 4 + index * 32, 85, 33);
    // Two-line captions ("Criar Cobrança") take a smaller face when the system's is too wide.
    QFont font = b->font();
    // Widest caption line in pixels, with `&` removed because the mnemonic marker is not drawn.
    const auto widest = [&caption](const QFont& f) {
        int w = 0;
        for (const QString& line : caption.split(QLatin1Char('\n')))
            w = qMax(w, QFontMetrics(f).horizontalAdvance(QString(line).remove(QLatin1Char('&'))));
        return w;
    };
    // Shrinks by half points until every line fits the 77 pixels inside the button, stopping at
    // 6.5 points even if it is still too wide. For example, a 9-point face tries 8.5, then 8, and
    // so on. A pixel-sized font reports a point size of -1, so it is never shrunk.
    while (widest(font) > 85 - 8 && font.pointSizeF() > 6.5)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    b->setFont(font);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

// Twelve buttons, so the minimum height is 4 + 12 × 32 + 4 = 392. Every handler goes through
// `run`. The delete, paid and pending commands first call `syncSelection`, so rows selected in the
// grid count as ticked. A new entry is followed by a refilter.
void TWinPagtos::buildRightPanel(QWidget* parent) {
    WinPagtosPanelRight = new QWidget(parent);
    WinPagtosPanelRight->setObjectName(QStringLiteral("WinPagtosPanelRight"));
    WinPagtosPanelRight->setFixedWidth(89);
    WinPagtosPanelRight->setMinimumHeight(4 + 12 * 32 + 4);
    int i = 0;
    WinPagtosBtnNovo = rightButton(QStringLiteral("WinPagtosBtnNovo"), QStringLiteral("&Novo"),
                                   QStringLiteral("Insere um novo registro de cobrança"), i++);
    WinPagtosBtnGravar =
        rightButton(QStringLiteral("WinPagtosBtnGravar"), QStringLiteral("&Gravar"),
                    QString::fromUtf8("Grava o registro de cobrança"), i++);
    WinPagtosBtnCancelar =
        rightButton(QStringLiteral("WinPagtosBtnCancelar"), QStringLiteral("&Cancelar"),
                    QString::fromUtf8("Cancela a edição do registro"), i++);
    WinPagtosBtnExcluir =
        rightButton(QStringLiteral("WinPagtosBtnExcluir"), QStringLiteral("&Excluir"),
                    QString::fromUtf8("Exclui a cobrança selecionada"), i++);
    WinPagtosBtnRecor =
        rightButton(QStringLiteral("WinPagtosBtnRecor"), QStringLiteral("Tornar\n&Recorrente"),
                    QString::fromUtf8("Torna recorrente a cobrança selecionada"), i++);
    WinPagtosBtnCriarRecor = rightButton(QStringLiteral("WinPagtosBtnCriarRecor"),
                                         QString::fromUtf8("Criar Cobrança\nRecorrente"),
                                         QString::fromUtf8("Cria uma cobrança recorrente"), i++);
    WinPagtosBtnPago =
        rightButton(QStringLiteral("WinPagtosBtnPago"), QStringLiteral("&Definir como\nPago"),
                    QStringLiteral("Define o registro selecionado como pago"), i++);
    WinPagtosBtnPend =
        rightButton(QStringLiteral("WinPagtosBtnPend"), QStringLiteral("Definir co&mo\nPendente"),
                    QStringLiteral("Define o registro selecionado como pendente "
                                   "de pagamento"),
                    i++);
    WinPagtosBtnPagParc =
        rightButton(QStringLiteral("WinPagtosBtnPagParc"), QStringLiteral("Pagamento\nParcia&l"),
                    QStringLiteral("Define o registro selecionado como pago parcialmente"), i++);
    WinPagtosBtnGCobr = rightButton(
        QStringLiteral("WinPagtosBtnGCobr"), QString::fromUtf8("Co&brança\nBancária"),
        QString::fromUtf8("Emite uma cobrança bancária para o registro selecionado"), i++);
    WinPagtosBtnExp =
        rightButton(QStringLiteral("WinPagtosBtnExp"), QStringLiteral("E&xportar"),
                    QStringLiteral("Exporta os registros exibidos para diversos formatos de "
                                   "arquivos"),
                    i++);
    WinPagtosBtnPrint =
        rightButton(QStringLiteral("WinPagtosBtnPrint"), QStringLiteral("&Imprimir"),
                    QString::fromUtf8("Imprime boleto ou carnê para a cobrança selecionada"), i++);

    connect(WinPagtosBtnNovo, &QPushButton::clicked, this, [this] {
        run([this] {
            m_pag.novo();
            FiltraPagtos();
        });
    });
    connect(WinPagtosBtnGravar, &QPushButton::clicked, this,
            [this] { run([this] { m_pag.gravar(); }); });
    connect(WinPagtosBtnCancelar, &QPushButton::clicked, this,
            [this] { run([this] { m_pag.cancelar(); }); });
    connect(WinPagtosBtnExcluir, &QPushButton::clicked, this, [this] {
        run([this] {
            syncSelection();
            m_pag.excluir();
        });
    });
    connect(WinPagtosBtnPago, &QPushButton::clicked, this, [this] {
        run([this] {
            syncSelection();
            m_pag.definirPago();
        });
    });
    connect(WinPagtosBtnPend, &QPushButton::clicked, this, [this] {
        run([this] {
            syncSelection();
            m_pag.definirPendente();
        });
    });
    connect(WinPagtosBtnPagParc, &QPushButton::clicked, this,
            [this] { run([this] { m_pag.pagoParcial(); }); });
    connect(WinPagtosBtnExp, &QPushButton::clicked, this, [this] {
        if (m_hooks.exportGrid)
            m_hooks.exportGrid(WinPagtosDBGrid);
    });
    // WinPagtosBtnRecorClick: one handler, the command told apart by its sender.
    for (QPushButton* b : {WinPagtosBtnRecor, WinPagtosBtnCriarRecor})
        connect(b, &QPushButton::clicked, this, [this, b] { WinPagtosBtnRecorClick(b); });
    connect(WinPagtosBtnPrint, &QPushButton::clicked, this, &TWinPagtos::WinPagtosBtnPrintClick);
    connect(WinPagtosBtnGCobr, &QPushButton::clicked, this, &TWinPagtos::WinPagtosBtnGCobrClick);
}

// Does nothing without the bank-charge hook or without permission. The current key is taken before
// the hook so the refilter can return to the same entry.
void TWinPagtos::WinPagtosBtnGCobrClick() {
    run([this] {
        if (!m_hooks.bankCharge || !m_pag.bankChargeAllowed())
            return;
        const qint64 current = m_pag.currentKey();
        m_hooks.bankCharge();
        // The charge may have changed the entry and added installments.
        m_pag.FiltraPagtos(currentFilter(), current);
    });
}

// `imprimir` decides what to print, or nothing. A boleto goes to the `printBoleto` hook when one
// is set, else to `printBoletos` with the single charge key. Receipts and carnês go to
// `printPayment`.
void TWinPagtos::WinPagtosBtnPrintClick() {
    run([this] {
        const std::optional<PaymentPrint> request = m_pag.imprimir();
        if (!request)
            return;
        if (request->kind == PaymentPrint::Kind::Boleto) {
            if (m_hooks.printBoleto)
                m_hooks.printBoleto(request->chargeKey);
            else
                printBoletos(m_pag.dm(), {request->chargeKey}, boletoprint::Kind::Boleto,
                             m_hooks.loadDoc);
            return;
        }
        printPayment(m_pag.dm(), *request, m_hooks.loadDoc);
    });
}

// Charges that cannot be issued are listed in one message, and the rest still print. Returns false
// when none is left, else the result of loading the document through `loadDoc`, or through the
// shared `DocController`. The result is false when there is no controller.
bool printBoletos(TDM& dm, const QList<qint64>& keys, boletoprint::Kind kind,
                  const std::function<bool(report::ReportDoc&, bool)>& loadDoc, bool editable) {
    const boletoprint::Rows rows = boletoprint::boletoRows(dm, keys);
    if (!rows.refused.isEmpty())
        ExibeMensagem(QString::fromUtf8("Boletos não emitidos:\n") +
                          rows.refused.join(QLatin1Char('\n')),
                      mtInformation, mbOK);
    if (rows.rows->rowCount() == 0)
        return false;
    report::ReportDoc doc = report::editableReport(
        boletoprint::reportName(kind), boletoprint::layout(kind),
        [rows = rows.rows](report::ReportEngine& engine) { boletoprint::fill(engine, rows); });
    if (loadDoc)
        return loadDoc(doc, editable);
    report::DocController* docs = report::DocController::instance();
    return docs != nullptr && docs->LoadDoc(doc, editable);
}

// Builds a carnê or a receipt for one payment key. It fails when the payment or company rows are
// missing, or the payment has no rows. The client code is taken from the first payment row and the
// company number from the first company row, empty when there is none.
bool printPayment(TDM& dm, const PaymentPrint& request,
                  const std::function<bool(report::ReportDoc&, bool)>& loadDoc) {
    const bool carne = request.kind == PaymentPrint::Kind::Carne;
    const auto rows = recibos::paymentRows(dm, request.key, carne);
    const auto company = catalogue::companyRows(dm);
    if (!rows || !company || (*rows)->rowCount() == 0)
        return false;
    const QString code = (*rows)->value(0, QStringLiteral("CodCli")).toString();
    const QString number = (*company)->rowCount() > 0
                               ? (*company)->value(0, QStringLiteral("EMP_CGC")).toString()
                               : QString();
    const QImage logo = QImage::fromData(recibos::companyLogo(dm));
    report::ReportDoc doc = report::editableReport(
        carne ? QStringLiteral("RBPagtoCarne") : QStringLiteral("RBPagtoRecibo"),
        carne ? recibos::carneLayout() : recibos::receiptLayout(),
        [rows = *rows, company = *company, code, number, logo](report::ReportEngine& engine) {
            engine.addSource(rows);
            engine.addSource(company);
            engine.setText(QStringLiteral("CodigoCliente"),
                           QString::fromUtf8("CÓDIGO DO CLIENTE: ") + code);
            engine.setText(QStringLiteral("EmpCNPJ"), recibos::companyNumberLine(number));
            // No logo, or one that does not read: nothing is printed in its place.
            if (logo.isNull())
                engine.setVisible(QStringLiteral("Logotipo"), false);
            else
                engine.setPicture(QStringLiteral("Logotipo"), logo);
        });
    if (loadDoc)
        return loadDoc(doc, request.editable);
    report::DocController* docs = report::DocController::instance();
    return docs != nullptr && docs->LoadDoc(doc, request.editable);
}

// The create command runs only when the sender is named as the creation button or the creation
// menu item. Any other sender, including null, makes the selected charge recurrent. The grid
// selection joins the ticks first in both cases.
void TWinPagtos::WinPagtosBtnRecorClick(QObject* sender) {
    const bool create =
        sender != nullptr && (sender->objectName() == QLatin1String("WinPagtosBtnCriarRecor") ||
                              sender->objectName() == QLatin1String("WinPagtosPMCriarRecor"));
    run([this, create] {
        syncSelection();
        if (create)
            m_pag.criarRecorrente();
        else
            m_pag.tornarRecorrente();
    });
}

// After the forms register closes, the form cache is reloaded and the grid repainted, so added or
// renamed forms show in the cells and in the drop-down's names.
void TWinPagtos::buildBottomPanel(QWidget* parent) {
    WinPagtosPanelDown = new QWidget(parent);
    WinPagtosPanelDown->setObjectName(QStringLiteral("WinPagtosPanelDown"));
    auto* layout = new QHBoxLayout(WinPagtosPanelDown);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* forms = new QPushButton(QStringLiteral("Formas de Pagamento"), WinPagtosPanelDown);
    forms->setObjectName(QStringLiteral("WinPagtosBtnFPagto"));
    forms->setToolTip(QStringLiteral("Exibe o cadastro das formas de pagamento"));
    forms->setCursor(Qt::PointingHandCursor);
    auto* close = new QPushButton(QStringLiteral("&Fechar"), WinPagtosPanelDown);
    close->setObjectName(QStringLiteral("WinPagtosBtnFechar"));
    close->setToolTip(QStringLiteral("Fecha a janela"));
    close->setCursor(Qt::PointingHandCursor);
    layout->addWidget(forms);
    layout->addStretch(1);
    layout->addWidget(close);
    connect(forms, &QPushButton::clicked, this, [this] {
        run([this] {
            if (m_hooks.showForms)
                m_hooks.showForms();
            m_model->forms.clear();
            for (const auto& [code, name] : m_pag.paymentForms())
                m_model->forms.insert(code, name);
            m_model->selectionChanged();
        });
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// The form cell opens on a click in the already-current cell or on the edit key; double-click also
// opens it. Column widths come from the character count in the bold face. For example, width 34
// with a 7-pixel average character gives 34 × 8 + 8 = 280, unless the title plus 12 is wider.
void TWinPagtos::buildGrid(QWidget* parent) {
    WinPagtosDBGrid = new QTableView(parent);
    WinPagtosDBGrid->setObjectName(QStringLiteral("WinPagtosDBGrid"));
    WinPagtosDBGrid->setModel(m_model);
    WinPagtosDBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    WinPagtosDBGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    WinPagtosDBGrid->setEditTriggers(QAbstractItemView::SelectedClicked |
                                     QAbstractItemView::EditKeyPressed);
    WinPagtosDBGrid->setItemDelegateForColumn(PaymentsGridModel::FormColumn,
                                              new FormCellDelegate(m_pag, WinPagtosDBGrid));
    WinPagtosDBGrid->verticalHeader()->setDefaultSectionSize(20);
    WinPagtosDBGrid->verticalHeader()->setFixedWidth(14);
    // The selected rows keep their status colours; the selection shows in sky blue.
    WinPagtosDBGrid->setItemDelegate(new PaymentsCellDelegate(WinPagtosDBGrid));
    // The cells are bold: widths in characters of the bold face.
    QFont bold = WinPagtosDBGrid->font();
    bold.setBold(true);
    const int cw = QFontMetrics(bold).averageCharWidth() + 1;
    // A column is never narrower than its title.
    const QFontMetrics titles(bold);
    for (int c = 0; c < PaymentsGridModel::columns().size(); ++c) {
        const PaymentsGridModel::Column& col = PaymentsGridModel::columns()[c];
        WinPagtosDBGrid->setColumnWidth(
            c, qMax(col.width * cw + 8, titles.horizontalAdvance(col.title) + 12));
    }
    // The corner button sits over the 14×20 corner, the size of the vertical header's width and
    // row height, instead of the view's own select-all button.
    auto* corner = new QPushButton(QStringLiteral("..."), WinPagtosDBGrid);
    corner->setObjectName(QStringLiteral("WinPagtosBtnGrid"));
    corner->setToolTip(QStringLiteral("Exportar ou filtrar"));
    WinPagtosDBGrid->setCornerButtonEnabled(false);
    corner->setGeometry(0, 0, 14, 20);
    connect(corner, &QPushButton::clicked, this, [this] {
        if (m_hooks.botaoGrid)
            m_hooks.botaoGrid(WinPagtosDBGrid);
    });
    // The dataset moves only while browsing. During an edit or insert the grid's current row can
    // move without the dataset following, and `updateStates` brings the grid back to the dataset's
    // row.
    connect(WinPagtosDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                TDataSet& ds = m_pag.QryPgm();
                if (current.isValid() && ds.State() == DataSetState::Browse &&
                    ds.RecNo() != current.row())
                    run([&] { ds.MoveTo(current.row()); });
            });
    connect(WinPagtosDBGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] {
                syncSelection();
                updateStates();
            });
    // A click in the tick column ticks at once.
    connect(WinPagtosDBGrid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() != 0)
            return;
        const bool on = m_model->data(index, Qt::CheckStateRole).toInt() == Qt::Checked;
        m_model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        updateStates();
    });
    // The client's name picks the patient, the form cell opens its editor, and any later column
    // acts as the partial-payment button, but only while that button is enabled.
    connect(WinPagtosDBGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() == 1)
            pickEntryPatient();
        else if (index.column() == PaymentsGridModel::FormColumn)
            WinPagtosDBGrid->edit(index);
        else if (index.column() > 1 && WinPagtosBtnPagParc->isEnabled())
            WinPagtosBtnPagParc->click();
    });
}

// Each menu item clicks its button, so a command has one handler. `m_items` lets `updateStates`
// enable an item exactly as its button. Null entries are separators. The custom menu is set on
// every child widget that exists at this point; widgets created later, such as cell editors, do
// not get it.
void TWinPagtos::buildPopup() {
    PopupMenuPag = new QMenu(this);
    PopupMenuPag->setObjectName(QStringLiteral("PopupMenuPag"));
    const QList<std::tuple<const char*, const char*, QPushButton*>> items = {
        {"WinPagtosPMNovo", "Criar um &novo registro", WinPagtosBtnNovo},
        {"WinPagtosPMGravar", "&Gravar o registro", WinPagtosBtnGravar},
        {"WinPagtosPMCancelar", "&Cancelar edição", WinPagtosBtnCancelar},
        {"WinPagtosPMExcluir", "&Excluir registro", WinPagtosBtnExcluir},
        {nullptr, nullptr, nullptr},
        {"WinPagtosPMRecor", "Tornar &recorrente", WinPagtosBtnRecor},
        {"WinPagtosPMCriarRecor", "Criar cobrança recorrente", WinPagtosBtnCriarRecor},
        {nullptr, nullptr, nullptr},
        {"WinPagtosPMPago", "&Definir como pago", WinPagtosBtnPago},
        {"WinPagtosPMPend", "Definir co&mo pendente", WinPagtosBtnPend},
        {"WinPagtosPMParc", "Pago parcia&lmente", WinPagtosBtnPagParc},
        {nullptr, nullptr, nullptr},
        {"WinPagtosPMGCobr", "Co&brança bancária", WinPagtosBtnGCobr},
        {"WinPagtosPMExp", "E&xportar", WinPagtosBtnExp},
        {"WinPagtosPMPrint", "&Imprimir", WinPagtosBtnPrint},
    };
    for (const auto& [name, caption, button] : items) {
        if (name == nullptr) {
            PopupMenuPag->addSeparator();
            continue;
        }
        QAction* a = PopupMenuPag->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        QPushButton* b = button;
        connect(a, &QAction::triggered, b, [b] { b->click(); });
        m_items.insert(b, a);
    }
    // The Receita Saúde: the received payments informed, or no longer.
    PopupMenuPag->addSeparator();
    // Both Receita Saúde items follow the delete button's enablement in `updateStates`.
    m_informRS = PopupMenuPag->addAction(QString::fromUtf8("Informar ao Receita Saúde..."));
    m_informRS->setObjectName(QStringLiteral("WinPagtosPMInfRS"));
    connect(m_informRS, &QAction::triggered, this, [this] {
        run([this] {
            syncSelection();
            m_pag.informarReceitaSaude();
        });
    });
    m_unmarkRS = PopupMenuPag->addAction(QString::fromUtf8("Desmarcar Receita Saúde"));
    m_unmarkRS->setObjectName(QStringLiteral("WinPagtosPMDesmRS"));
    connect(m_unmarkRS, &QAction::triggered, this, [this] {
        run([this] {
            syncSelection();
            m_pag.desmarcarReceitaSaude();
        });
    });
    for (QWidget* w : findChildren<QWidget*>()) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& p) { PopupMenuPag->popup(w->mapToGlobal(p)); });
    }
}

// Repaints every cell and recomputes every button state after the work, whether or not it
// completed inside `guarded`.
void TWinPagtos::run(const std::function<void()>& work) {
    TRecordDialog::guarded(work);
    m_model->selectionChanged();
    updateStates();
}

// A lone selected row is just the current row and does not tick anything. Only a selection of two
// or more rows adds its loaded rows' keys. Ticks are never removed here.
void TWinPagtos::syncSelection() {
    // Rows selected in the grid join the ticked ones.
    const QModelIndexList rows = WinPagtosDBGrid->selectionModel()->selectedRows();
    if (rows.size() < 2)
        return;
    TDataSet& ds = m_pag.QryPgm();
    for (const QModelIndex& i : rows)
        if (ds.rowLoaded(i.row()))
            m_pag.selected.insert(ds.value(i.row(), ds.fieldIndex(kKey)).toLongLong());
}

PaymentFilter TWinPagtos::currentFilter() const {
    PaymentFilter f;
    f.paidTab = WinPagtoPCPagPend->currentIndex() == 1;
    f.month = WinPagtoPCMeses->currentIndex();
    f.year = WinPagtosSEAno->value();
    if (WinPagtoPCDown->currentIndex() > 0)
        f.professional = WinPagtoPCDown->tabText(WinPagtoPCDown->currentIndex());
    if (WinPagtosCBFiltrCli->isChecked())
        f.clientCode = m_pag.consulta.isEmpty() ? m_filterCode : m_pag.consultaPatient.code;
    return f;
}

void TWinPagtos::FiltraPagtos() {
    // Ticks are cleared first because the new query may no longer show those entries.
    m_pag.selected.clear();
    m_pag.FiltraPagtos(currentFilter());
    updateStates();
}

// The current row's client is passed as the picker's starting point. If nothing is chosen, the
// checkbox is unchecked again. The grid is refiltered either way, so unchecking drops the client
// filter.
void TWinPagtos::clientFilterClicked(bool checked) {
    WinPagtosNomCli->clear();
    if (checked) {
        TDataSet& ds = m_pag.QryPgm();
        const QString current = ds.Active() && !ds.IsEmpty()
                                    ? ds.FieldByName(QStringLiteral("CodCli")).toString()
                                    : QString();
        std::optional<PaymentPatient> p;
        TRecordDialog::guarded([&] {
            if (m_hooks.pickFilterPatient)
                p = m_hooks.pickFilterPatient(current);
        });
        if (p) {
            m_filterCode = p->code;
            WinPagtosNomCli->setText(p->name);
        } else {
            WinPagtosCBFiltrCli->setChecked(false);
        }
    }
    run([this] { FiltraPagtos(); });
}

void TWinPagtos::pickEntryPatient() {
    run([this] { m_pag.pickEntryPatient(); });
}

// With an inactive dataset the buttons are computed as browsing with zero rows. The current row's
// amounts feed `paymentButtons`, and the bank-charge button also needs its hook. The label shows
// the current client, or keeps the filter's patient while the filter is checked.
void TWinPagtos::updateStates() {
    TDataSet& ds = m_pag.QryPgm();
    const int rows = ds.Active() ? ds.RecordCount() : 0;
    Money charged;
    Money paid;
    QString name;
    if (rows > 0 && ds.RecNo() >= 0) {
        charged = moneyOf(ds.FieldByName(QStringLiteral("ValorCobr")));
        paid = moneyOf(ds.FieldByName(QStringLiteral("ValorPago")));
        name = ds.FieldByName(QStringLiteral("NomeCli")).toString();
    }
    const PaymentButtons b =
        paymentButtons(ds.Active() ? ds.State() : DataSetState::Browse, rows, charged, paid,
                       m_pag.controlAllowed(), m_pag.chargesAllowed());
    const QList<std::pair<QPushButton*, bool>> states = {
        {WinPagtosBtnNovo, b.novo},
        {WinPagtosBtnGravar, b.gravar},
        {WinPagtosBtnCancelar, b.cancelar},
        {WinPagtosBtnExcluir, b.excluir},
        {WinPagtosBtnRecor, b.recor},
        {WinPagtosBtnCriarRecor, b.criarRecor},
        {WinPagtosBtnPago, b.pago},
        {WinPagtosBtnPend, b.pend},
        {WinPagtosBtnPagParc, b.parc},
        {WinPagtosBtnGCobr, b.gcobr && static_cast<bool>(m_hooks.bankCharge)},
        {WinPagtosBtnExp, b.exportar},
        {WinPagtosBtnPrint, b.print},
    };
    for (const auto& [button, on] : states) {
        button->setEnabled(on);
        if (QAction* a = m_items.value(button))
            a->setEnabled(on);
    }
    for (QAction* a : {m_informRS, m_unmarkRS})
        if (a != nullptr)
            a->setEnabled(b.excluir);
    if (!name.isEmpty())
        WinPagtosNomCli->setText(name);
    else if (!WinPagtosCBFiltrCli->isChecked())
        WinPagtosNomCli->clear();
    m_model->currentRowChanged();
    // The grid follows the dataset's current row.
    if (rows > 0 && ds.RecNo() >= 0 && WinPagtosDBGrid->currentIndex().row() != ds.RecNo()) {
        const QModelIndex i = m_model->index(ds.RecNo(), 1);
        WinPagtosDBGrid->selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    }
}

// The first query runs on the first show only. Setting `m_filtered` also lets later tab and year
// changes refilter.
void TWinPagtos::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_filtered) {
        m_filtered = true;
        run([this] { FiltraPagtos(); });
    }
}

// Keys with no text, such as arrows and modifiers, still move in the grid as usual.
void TWinPagtos::keyPressEvent(QKeyEvent* event) {
    // Any key but Escape in the patient's cell picks the patient.
    if (WinPagtosDBGrid->hasFocus() && WinPagtosDBGrid->currentIndex().column() == 1 &&
        event->key() != Qt::Key_Escape && !event->text().isEmpty()) {
        pickEntryPatient();
        return;
    }
    QDialog::keyPressEvent(event);
}

TWinPagtos* openPaymentsWindow() {
    return g_window.data();
}

// Without an appointment, the previous appointment patient is dropped. The window is modal and
// deleted right after `exec`, which also nulls `g_window`. It is never deleted on close.
void ExibeWinPagtos(TPagamentos& pag, const PaymentsWindowHooks& hooks, const QString& Consulta) {
    pag.consulta = Consulta;
    if (Consulta.isEmpty())
        pag.consultaPatient = {};
    QWidget* parent = QApplication::activeWindow();
    auto* window = new TWinPagtos(pag, hooks, parent);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->exec();
    delete window;
}

// ---- The entry points

void registerPagamentos(TComponentes& controller, TPagamentos& pag,
                        const PaymentsCommandHooks& hooks) {
    // Registers the `EmitPag` command in "Movimentação"; its handler is set further down.
    controller.addAction(QStringLiteral("EmitPag"), QString(), {}, QStringLiteral("Movimentação"));
    // The payment forms are read again each time the dialog opens. `pag` is held by reference, as
    // it is in every handler below, so it must outlive them; `hooks` is copied.
    pag.showCobranca = [&pag](TDataSet& ds) {
        return showCobrancaDialog(ds, pag.paymentForms(), QApplication::activeWindow());
    };
    // Beside the payments window the bank-charge dialog shows only its record.
    paymentsWindowOpenHook() = [] {
        // True only while a `TWinPagtos` is alive.
        return openPaymentsWindow() != nullptr;
    };
    pag.showRecorrente = [](const recorrente::SeriesValues& defaults, const QDate& base) {
        return showRecorrenteDialog(defaults, base, QApplication::activeWindow());
    };
    pag.chooseInformDate = [](const QDate& earliest) {
        return chooseInformDateDialog(earliest, QApplication::activeWindow());
    };
    // "Recibos do Receita Saúde", under the right of the payment control.
    controller.setHandler(QStringLiteral("ReceitaSaude"), [&pag, hooks] {
        // The permission is checked inside `guarded`. The window is modal and gets the grid-button
        // hook of the payments window.
        TRecordDialog::guarded([&] {
            if (!pag.receitaSaudeAllowed())
                return;
            TWinReceitaSaude window(pag.dm(), hooks.window.botaoGrid, QApplication::activeWindow());
            window.exec();
        });
    });
    // `pag` opens the window through this callback with an appointment, or with an empty one for
    // the general window.
    pag.showWindow = [&pag, hooks](const QString& consulta) {
        ExibeWinPagtos(pag, hooks.window, consulta);
    };
    // Shared by `EmitPag` and the scheduling command. Without the `currentOpening` hook the
    // opening is default-constructed.
    const auto emitPag = [&pag, hooks] {
        TRecordDialog::guarded([&] {
            PaymentsOpening o = hooks.currentOpening ? hooks.currentOpening() : PaymentsOpening{};
            pag.abrePagamentos(o);
        });
    };
    controller.setHandler(QStringLiteral("EmitPag"), emitPag);
    // When the command comes from `BtnCobrancas` and the `EmissCobr` handler exists, a choice is
    // asked first. Cancelling it does nothing, `GBDItem1` of 1 runs `EmissCobr`, and any other
    // choice opens the payments as from any other source.
    controller.setHandler(QStringLiteral("CtrlPag"), [&controller, &pag] {
        // The main window's "Cobranças" offers the bank charges too, once they have a command.
        QAction* self = controller.action(QStringLiteral("CtrlPag"));
        if (triggerSource(self) == QLatin1String("BtnCobrancas") &&
            controller.hasHandler(QStringLiteral("EmissCobr"))) {
            if (!GroupBoxDialog(QStringLiteral("SelCobrPagOPC")))
                return;
            if (controller.GBDItem1 == 1) {
                controller.action(QStringLiteral("EmissCobr"))->trigger();
                return;
            }
        }
        TRecordDialog::guarded([&pag] { pag.abrePagamentos({}); });
    });
    // Unless the opening is from `EmptyBoard`, or `EmitCobr` has no handler, the same choice is
    // asked. Cancelling stops, 1 runs `EmitCobr`, and any other value falls through to `emitPag`.
    controller.setHandler(QStringLiteral("EmitCobrAgend"), [&controller, hooks, emitPag] {
        const PaymentsOpening o = hooks.currentOpening ? hooks.currentOpening() : PaymentsOpening{};
        if (o.from != PaymentsOpening::From::EmptyBoard &&
            controller.hasHandler(QStringLiteral("EmitCobr"))) {
            if (!GroupBoxDialog(QStringLiteral("SelCobrPagOPC")))
                return;
            if (controller.GBDItem1 == 1) {
                controller.action(QStringLiteral("EmitCobr"))->trigger();
                return;
            }
        }
        emitPag();
    });
}
