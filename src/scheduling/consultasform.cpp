/*
 * Builds and drives the modal booked-appointments window and the command that opens it.
 * Tf_Consultas lays out a top row (professional code, name, date, open and refresh), a grid over
 * ConsultasData's query shown through a proxy, and a column of buttons. The flags m_listing and
 * m_selected, kept in step with the query's cursor, decide which buttons are enabled. openList and
 * reloadAt read the query again and reselect a row by AGE_CONTROLE, and changeStatus and
 * editPatient write and then reload. TConsultasMarcadas shows one window at a time and exposes it
 * to other commands only while it is open.
 */
#include "scheduling/consultasform.h"

#include "core/listcomp.h"
#include "core/mainactions.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "registers/pickdialogs.h"
#include "registers/recorddialog.h"
#include "ui/mainwindowface.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The grid's columns: field, width in characters, title.
struct GridColumn {
    const char* field;
    // Multiplied in showList by the grid font's average character width, plus 8 pixels of padding.
    int width;
    const char* title;
};
// This order does not set the grid's order: columns keep the query's field order, and showList
// hides every field not listed here.
const GridColumn kGridColumns[] = {{"AGE_HORARIO", 12, "Horário"},
                                   {"PAC_PACIENTE", 26, "Paciente"},
                                   {"PAC_DATANASCIMENTO", 10, "Data/Nasc."},
                                   {"AGE_STATUS", 9, "Status"},
                                   {"TipoCons", 15, "Tipo"}};

// The match ignores case, so "age_horario" finds the first entry. nullptr means the field is not a
// grid column: showList hides it and headerData keeps the source's header.
const GridColumn* gridColumn(const QString& field) {
    for (const GridColumn& c : kGridColumns)
        if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// The list as the grid shows it: the grid's titles, the status as it is shown.
class ConsultasGridModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of the AGE_STATUS column is rewritten. The stored code is trimmed
    // before mapping, so a padded value still maps; other roles, columns and invalid values pass
    // through unchanged.
    QVariant data(const QModelIndex& index, int role) const override {
        const QVariant v = QIdentityProxyModel::data(index, role);
        if (role == Qt::DisplayRole && v.isValid() &&
            field(index.column()).compare(QLatin1String("AGE_STATUS"), Qt::CaseInsensitive) == 0)
            return appointmentstatus::shown(v.toString().trimmed());
        return v;
    }
    // Horizontal titles come from kGridColumns when the field is listed there; every other section
    // and role falls back to the source model.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            if (const GridColumn* c = gridColumn(field(section)))
                return QString::fromUtf8(c->title);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

private:
    // QList::value returns an empty string for a column past the field list, and an empty name is
    // also used when the source is not a TDataSet. An empty name matches no grid column.
    QString field(int column) const {
        const auto* ds = qobject_cast<const TDataSet*>(sourceModel());
        return ds != nullptr ? ds->fieldNames().value(column) : QString();
    }
};

// Minimum button size; makeActionButton widens a button only when its caption needs more room.
constexpr int kButtonWidth = 59;
constexpr int kButtonHeight = 40;

} // namespace

// connectControls runs after the layouts are attached to the window, because it finds every button
// by object name among the window's children.
Tf_Consultas::Tf_Consultas(TDM& dm, ConsultasData& data, const ConsultasHooks& hooks,
                           QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_data(data)
    , m_hooks(hooks) {
    setObjectName(QStringLiteral("f_Consultas"));
    setWindowTitle(QStringLiteral("Agendamentos"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Built in tab order: the top row, the list, the buttons.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addLayout(buildTop());
    buildGrid();
    auto* body = new QHBoxLayout;
    body->addWidget(m_grid, 1);
    body->addLayout(buildButtons());
    layout->addLayout(body, 1);

    connectControls();

    // Keys are seen by the window before its controls.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    resize(638, 448);
    // Open here, closed by this window when it closes.
    for (TDataSet* ds : {m_dm.TBProfiss, m_dm.TBEspec, m_dm.TBPacient, m_dm.TBConv, m_dm.TBTipCons})
        if (ds != nullptr && !ds->Active())
            m_openedHere.append(ds);
    // Starts in the empty state: no list, code box focused, actions disabled.
    reset();
}

// closeTables is guarded by m_tablesClosed, so a window closed through done() is not closed twice
// here.
Tf_Consultas::~Tf_Consultas() {
    closeTables();
}

// The top row: the professional, the date, "Abrir listagem" and the refresh button.
QHBoxLayout* Tf_Consultas::buildTop() {
    m_topPanel = new QWidget;
    m_topPanel->setObjectName(QStringLiteral("topPanel"));
    auto* topRow = new QHBoxLayout(m_topPanel);
    topRow->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox;
    group->setObjectName(QStringLiteral("professionalGroup"));
    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(6, 4, 6, 4);
    auto* codeLabel = new QLabel(QStringLiteral("Código"));
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("codeEdit"));
    m_code->setMaxLength(6);
    // Room for seven zeros plus 12 pixels, one character more than the six the box accepts.
    m_code->setFixedWidth(m_code->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    QPalette yellow = m_code->palette();
    yellow.setColor(QPalette::Base, QColor(255, 255, 0));
    m_code->setPalette(yellow);
    codeLabel->setBuddy(m_code);
    auto* pick = new QToolButton;
    pick->setObjectName(QStringLiteral("pickButton"));
    pick->setText(QStringLiteral("..."));
    pick->setToolTip(QStringLiteral("Selecione o Profissional"));
    pick->setCursor(Qt::PointingHandCursor);
    // Kept out of the tab chain; the mouse and F2 are the ways in.
    pick->setFocusPolicy(Qt::NoFocus);
    auto* nameLabel = new QLabel(QStringLiteral("Nome"));
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("nameEdit"));
    m_name->setReadOnly(true);
    m_name->setFocusPolicy(Qt::NoFocus);
    QPalette grey = m_name->palette();
    // The window's background becomes the field's base, so the read-only name looks inert.
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    m_name->setPalette(grey);
    groupRow->addWidget(codeLabel);
    groupRow->addWidget(m_code);
    groupRow->addWidget(pick);
    groupRow->addWidget(nameLabel);
    groupRow->addWidget(m_name, 1);
    topRow->addWidget(group, 1);
    auto* dateBox = new QVBoxLayout;
    dateBox->setSpacing(1);
    auto* dateLabel = new QLabel(QStringLiteral("Data do Atendimento"));
    m_date = new QDateEdit;
    m_date->setObjectName(QStringLiteral("datePicker"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    dateLabel->setBuddy(m_date);
    dateBox->addWidget(dateLabel);
    dateBox->addWidget(m_date);
    topRow->addLayout(dateBox);

    auto* open = new QPushButton(QStringLiteral("Abrir listagem"));
    open->setObjectName(QStringLiteral("openButton"));
    open->setToolTip(QStringLiteral("Exibe a listagem de agendamentos"));
    open->setCursor(Qt::PointingHandCursor);
    open->setAutoDefault(false);
    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload, nullptr, this));
    refresh->setToolTip(QStringLiteral("Atualiza a listagem"));
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setFixedWidth(22);
    // Enabled only once a list has been read; reset disables it again.
    refresh->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(m_topPanel, 1);
    top->addWidget(open, 0, Qt::AlignBottom);
    top->addWidget(refresh, 0, Qt::AlignBottom);
    return top;
}

void Tf_Consultas::buildGrid() {
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("grid"));
    // The proxy's source is the query itself, so grid row n is query row n. The row-change handler
    // and selectCurrentRow both rely on this.
    m_gridModel = new ConsultasGridModel(this);
    m_gridModel->setSourceModel(&m_data.Consultas());
    m_grid->setModel(m_gridModel);
    // Read-only, one whole row at a time; Tab leaves the grid instead of moving between cells.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    QPalette info = m_grid->palette();
    info.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    m_grid->setPalette(info);
}

// The right-hand column: the five actions, the three statuses, the close button.
QVBoxLayout* Tf_Consultas::buildButtons() {
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    const auto iconOf = [this](QStyle::StandardPixmap icon) {
        return style()->standardIcon(icon, nullptr, this);
    };
    // Every button added here goes into m_actions, which reset disables and the width loop widens.
    // The close button is built separately and is not in that list, so it stays enabled after
    // reset.
    const auto add = [&](const QString& name, const QString& caption, const QString& hint,
                         const QIcon& icon) {
        QAbstractButton* b = makeActionButton(name, caption, hint, icon);
        right->addWidget(b);
        m_actions.append(b);
    };
    add(QStringLiteral("recordButton"), {}, QStringLiteral("Inicia o atendimento"),
        iconOf(QStyle::SP_FileIcon));
    add(QStringLiteral("documentButton"), {}, QStringLiteral("Exibe o relatório"),
        iconOf(QStyle::SP_FileDialogDetailedView));
    add(QStringLiteral("listingButton"), {}, QStringLiteral("Exibe a listagem"),
        iconOf(QStyle::SP_FileDialogListView));
    add(QStringLiteral("closeAttendanceButton"), {}, QStringLiteral("Encerra o atendimento"),
        iconOf(QStyle::SP_DialogResetButton));
    add(QStringLiteral("billingButton"), {}, QStringLiteral("Emite Boletos, Carnês ou Recibos"),
        iconOf(QStyle::SP_DialogSaveButton));
    auto* statusLabel = new QLabel(QStringLiteral("Status"));
    statusLabel->setAlignment(Qt::AlignCenter);
    right->addWidget(statusLabel);
    const auto statusHint = [](const char* shown) {
        return QStringLiteral("Altera o status do agendamento selecionado para \"") +
               QString::fromUtf8(shown) + QLatin1Char('"');
    };
    add(QStringLiteral("bookedButton"), QStringLiteral("&Agendado"), statusHint("Agendado"),
        QIcon());
    add(QStringLiteral("attendedButton"), QStringLiteral("&Concluído"), statusHint("Concluído"),
        QIcon());
    add(QStringLiteral("cancelledButton"), QStringLiteral("Cancela&do"), statusHint("Cancelado"),
        QIcon());
    right->addStretch(1);
    QAbstractButton* close =
        makeActionButton(QStringLiteral("closeButton"), {}, QStringLiteral("Fechar"),
                         iconOf(QStyle::SP_DialogCloseButton));
    right->addWidget(close);
    // One column: every button as wide as the widest.
    int columnWidth = close->width();
    for (const QAbstractButton* b : std::as_const(m_actions))
        columnWidth = qMax(columnWidth, b->width());
    for (QAbstractButton* b : std::as_const(m_actions))
        b->setFixedWidth(columnWidth);
    close->setFixedWidth(columnWidth);
    return right;
}

// Every name looked up here is one given in buildTop or buildButtons.
void Tf_Consultas::connectControls() {
    QAbstractButton* const pick = button(QStringLiteral("pickButton"));
    QAbstractButton* const open = button(QStringLiteral("openButton"));
    QAbstractButton* const refresh = button(QStringLiteral("refreshButton"));
    QAbstractButton* const record = button(QStringLiteral("recordButton"));
    QAbstractButton* const document = button(QStringLiteral("documentButton"));
    QAbstractButton* const listing = button(QStringLiteral("listingButton"));
    QAbstractButton* const closeAttendance = button(QStringLiteral("closeAttendanceButton"));
    QAbstractButton* const billing = button(QStringLiteral("billingButton"));
    QAbstractButton* const booked = button(QStringLiteral("bookedButton"));
    QAbstractButton* const attended = button(QStringLiteral("attendedButton"));
    QAbstractButton* const cancelled = button(QStringLiteral("cancelledButton"));
    QAbstractButton* const close = button(QStringLiteral("closeButton"));
    // Each handler is copied into the slot and run through TRecordDialog::guarded, so a DataError
    // thrown by changeStatus or another handler propagates into guarded rather than out of the
    // signal.
    const auto guarded = [](const std::function<void()>& work) {
        return [work] {
            TRecordDialog::guarded(work);
        };
    };
    connect(pick, &QAbstractButton::clicked, this, guarded([this] { pickProfessional(); }));
    connect(open, &QAbstractButton::clicked, this, guarded([this] { openList(); }));
    connect(refresh, &QAbstractButton::clicked, this, guarded([this] { refreshList(); }));
    // The selection and the optional hook are checked again here, even though the button is
    // disabled when either is missing.
    connect(record, &QAbstractButton::clicked, this, guarded([this] {
                if (m_selected && m_hooks.medicalRecord)
                    m_hooks.medicalRecord();
            }));
    connect(document, &QAbstractButton::clicked, this, guarded([this] {
                if (m_selected && m_hooks.documents)
                    m_hooks.documents();
            }));
    connect(listing, &QAbstractButton::clicked, this, guarded([this] {
                // The key is read before triggering because the listing report reuses this query
                // and replaces its rows. The reload is skipped if the window is no longer in its
                // listing state.
                if (QAction* a = listingAction(); a != nullptr && a->isEnabled()) {
                    const QVariant key = selectedKey();
                    a->trigger();
                    // The listing reads its rows into the same query: the list comes back.
                    if (m_listing)
                        reloadAt(key);
                }
            }));
    // Closing the attendance writes nothing; it only returns the window to its empty state.
    connect(closeAttendance, &QAbstractButton::clicked, this, guarded([this] { reset(); }));
    connect(billing, &QAbstractButton::clicked, this, guarded([this] {
                // Requires a selected row, the billing action, and billingAllowed's check of the
                // main window's menu entry.
                if (QAction* a = billingAction(); m_selected && a != nullptr && billingAllowed())
                    a->trigger();
            }));
    connect(booked, &QAbstractButton::clicked, this,
            guarded([this] { changeStatus(appointmentstatus::Marcada); }));
    connect(attended, &QAbstractButton::clicked, this,
            guarded([this] { changeStatus(appointmentstatus::Atendida); }));
    connect(cancelled, &QAbstractButton::clicked, this,
            guarded([this] { changeStatus(appointmentstatus::Cancelada); }));
    // reject() ends in done(), which closes the tables.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QTableView::doubleClicked, this, guarded([this] { editPatient(); }));
    // Programmatic selections set m_syncing and update the buttons themselves. For a user's choice
    // the query's cursor follows the grid row, and m_selected stays false when the row is invalid
    // or the move fails.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_syncing)
                    return;
                m_selected = current.isValid() && m_data.Consultas().MoveTo(current.row());
                updateStatusButtons();
                updateActionButtons();
            });
}

QAbstractButton* Tf_Consultas::makeActionButton(const QString& name, const QString& caption,
                                                const QString& hint, const QIcon& icon) {
    auto* b = new QPushButton(icon, caption);
    b->setObjectName(name);
    b->setToolTip(hint);
    // Wider only when the caption would not fit.
    const int textWidth =
        b->fontMetrics().horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) + 10;
    b->setFixedSize(qMax(kButtonWidth, textWidth), kButtonHeight);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

QAbstractButton* Tf_Consultas::button(const QString& name) const {
    return findChild<QAbstractButton*>(name);
}

// Return and Enter are consumed and move focus to the next control, so they never reach the
// dialog's own key handling. F2 opens the professional picker only with no modifier and only while
// the top panel is enabled, that is, while no list is open.
bool Tf_Consultas::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier &&
            m_topPanel->isEnabled()) {
            TRecordDialog::guarded([this] { pickProfessional(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Every way of ending the dialog passes here, so the tables are closed before the dialog finishes.
void Tf_Consultas::done(int result) {
    closeTables();
    QDialog::done(result);
}

// The list query is closed here too, although it is not in m_openedHere.
void Tf_Consultas::closeTables() {
    if (m_tablesClosed)
        return;
    m_tablesClosed = true;
    m_data.Consultas().Close();
    for (TDataSet* ds : std::as_const(m_openedHere))
        ds->Close();
}

// The query is closed and both flags cleared before the buttons are disabled. The date falls back
// to today when no board-date hook is set.
void Tf_Consultas::reset() {
    m_data.Consultas().Close();
    m_listing = false;
    m_selected = false;
    button(QStringLiteral("refreshButton"))->setEnabled(false);
    m_code->clear();
    m_name->clear();
    m_date->setDate(m_hooks.boardDate ? m_hooks.boardDate() : QDate::currentDate());
    button(QStringLiteral("openButton"))->setEnabled(true);
    m_topPanel->setEnabled(true);
    m_grid->setEnabled(false);
    for (QAbstractButton* b : std::as_const(m_actions))
        b->setEnabled(false);
    m_code->setFocus();
}

// The board's name fills the box at first, but openList still runs checkCode, which replaces it
// with the name read from the database. Locate is tried only when there are at least two rows;
// with one row, the first row is already current. If openList found nothing it has already reset
// the window, so m_listing is false and nothing is selected.
void Tf_Consultas::startOnBoard() {
    reset();
    const std::optional<BoardAppointment> board =
        m_hooks.boardAppointment ? m_hooks.boardAppointment() : std::nullopt;
    if (!board)
        return;
    m_code->setText(board->professional);
    m_name->setText(board->professionalName);
    openList();
    if (m_listing && m_data.Consultas().RecordCount() > 1 &&
        m_data.Consultas().Locate(QStringLiteral("AGE_CONTROLE"), board->key))
        selectCurrentRow();
}

// An empty code clears the name without a message; an unknown code shows a message and returns the
// focus to the box. True only when a name was found, and a failed lookup throws from
// professionalName.
bool Tf_Consultas::checkCode() {
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        m_name->clear();
        return false;
    }
    const std::optional<QString> name = m_data.professionalName(code);
    if (!name) {
        m_name->clear();
        ExibeMensagem(QStringLiteral("O Código não foi encontrado."), mtInformation, mbOK);
        m_code->setFocus();
        return false;
    }
    m_name->setText(*name);
    m_name->setCursorPosition(0);
    return true;
}

// Ignored while a list is open. The typed code is passed to the picker, the hook taking precedence
// over BuscProfiss. checkCode runs even when nothing was chosen, so whatever is in the box is
// validated again.
void Tf_Consultas::pickProfessional() {
    if (!m_topPanel->isEnabled())
        return;
    for (TDataSet* ds : {m_dm.TBEspec, m_dm.TBProfiss})
        if (!ds->Active())
            ds->Open();
    const QString typed = m_code->text().trimmed();
    const std::optional<QString> chosen =
        m_hooks.pickProfessional ? m_hooks.pickProfessional(typed) : BuscProfiss(m_dm, typed);
    if (chosen)
        m_code->setText(*chosen);
    checkCode();
}

// A blank code gets its own message here, because checkCode clears blanks silently.
void Tf_Consultas::openList() {
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        ExibeMensagem(QStringLiteral("O campo \"Código\" não pode ficar em branco."), mtInformation,
                      mbOK);
        m_code->setFocus();
        return;
    }
    if (!checkCode())
        return;
    // Uses the trimmed code, so leading or trailing spaces never reach the query.
    m_data.open(code, m_date->date());
    button(QStringLiteral("refreshButton"))->setEnabled(true);
    showList();
    // An empty list shows the message and then resets, clearing both the code and the date.
    if (m_data.Consultas().IsEmpty()) {
        ExibeMensagem(QStringLiteral("O Médico selecionado não possui pacientes com horários "
                                     "marcados para essa data."),
                      mtInformation, mbOK);
        reset();
        return;
    }
    // From here the top row is locked until reset, so the professional and date stay those stored
    // by open().
    button(QStringLiteral("openButton"))->setEnabled(false);
    m_topPanel->setEnabled(false);
    m_grid->setEnabled(true);
    if (!m_dm.TBTipCons->Active())
        m_dm.TBTipCons->Open();
    m_listing = true;
    selectCurrentRow();
    m_grid->setFocus();
}

// Example: with a 7-pixel average character, the time column needs 12 × 7 + 8 = 92 pixels. If its
// contents need 110, it gets 110, and with a 10 percent window growth the factor 1.1 makes it 121.
void Tf_Consultas::showList() {
    TDataSet& ds = m_data.Consultas();
    QHeaderView* header = m_grid->horizontalHeader();
    const int charWidth = m_grid->fontMetrics().averageCharWidth();
    double factor = 1.0;
    if (MainWindowFace* face = MainWindowFace::current(); face != nullptr && face->scalingOn())
        factor = 1.0 + windowGrowthPercent(mainWindowWidth()) / 100.0;
    // A list read again resets the grid's columns: each as wide as its characters, and at
    // least as its title and values.
    for (int c = 0; c < ds.fieldNames().size(); ++c) {
        const GridColumn* column = gridColumn(ds.fieldNames().at(c));
        m_grid->setColumnHidden(c, column == nullptr);
        if (column == nullptr)
            continue;
        m_grid->resizeColumnToContents(c);
        const int width = qMax(column->width * charWidth + 8, header->sectionSize(c));
        header->resizeSection(c, static_cast<int>(width * factor));
    }
}

// Mirrors the query's cursor into the grid, using RecNo directly as the grid row. m_syncing stops
// the row-change handler from moving the cursor while the grid follows it. A negative RecNo
// selects nothing, and if AGE_HORARIO is not found, column 0 receives the current index.
void Tf_Consultas::selectCurrentRow() {
    const int row = m_data.Consultas().RecNo();
    m_syncing = true;
    if (row >= 0) {
        const int first = m_data.Consultas().fieldIndex(QStringLiteral("AGE_HORARIO"));
        m_grid->setCurrentIndex(m_gridModel->index(row, qMax(0, first)));
        m_grid->selectRow(row);
    }
    m_syncing = false;
    m_selected = row >= 0;
    updateStatusButtons();
    updateActionButtons();
}

// Guarded like selectCurrentRow, so clearing the grid does not pass through the row-change
// handler.
void Tf_Consultas::clearSelection() {
    m_syncing = true;
    m_grid->selectionModel()->clearCurrentIndex();
    m_grid->selectionModel()->clearSelection();
    m_syncing = false;
    m_selected = false;
    updateStatusButtons();
    updateActionButtons();
}

// Each status button is enabled only for a selected row whose status differs from it. A row stored
// as Marcada disables Agendado and leaves Concluído and Cancelado enabled. The trimmed value is
// compared, as in the grid model.
void Tf_Consultas::updateStatusButtons() {
    const bool row = m_listing && m_selected && !m_data.Consultas().IsEmpty();
    const QString status =
        row ? m_data.Consultas().FieldByName(QStringLiteral("AGE_STATUS")).toString().trimmed()
            : QString();
    button(QStringLiteral("bookedButton"))->setEnabled(row && status != appointmentstatus::Marcada);
    button(QStringLiteral("attendedButton"))
        ->setEnabled(row && status != appointmentstatus::Atendida);
    button(QStringLiteral("cancelledButton"))
        ->setEnabled(row && status != appointmentstatus::Cancelada);
}

// The listing button depends only on the listing state and its action, not on a selection. Closing
// the attendance is possible whenever a list is shown.
void Tf_Consultas::updateActionButtons() {
    const bool row = m_listing && m_selected;
    QAction* listing = listingAction();
    button(QStringLiteral("recordButton"))->setEnabled(row && m_hooks.medicalRecord != nullptr);
    button(QStringLiteral("documentButton"))->setEnabled(row && m_hooks.documents != nullptr);
    button(QStringLiteral("listingButton"))
        ->setEnabled(m_listing && listing != nullptr && listing->isEnabled());
    button(QStringLiteral("closeAttendanceButton"))->setEnabled(m_listing);
    button(QStringLiteral("billingButton"))->setEnabled(row && billingAllowed());
}

// Looked up on every call, and nullptr when no controller instance exists.
QAction* Tf_Consultas::listingAction() const {
    TComponentes* controller = TComponentes::instance();
    return controller != nullptr ? controller->action(QStringLiteral("RelHorMarq")) : nullptr;
}

QAction* Tf_Consultas::billingAction() const {
    return m_hooks.billing ? m_hooks.billing() : nullptr;
}

// Both the billing action from the hook and the main window's menu entry must exist and be
// enabled; without a main window face the answer is false.
bool Tf_Consultas::billingAllowed() const {
    QAction* billing = billingAction();
    if (billing == nullptr || !billing->isEnabled())
        return false;
    // The bank-charges entry of the main window rules the billing button.
    MainWindowFace* face = MainWindowFace::current();
    QAction* entry = face != nullptr ? face->menuEntry(QStringLiteral("MnEmissCobr")) : nullptr;
    return entry != nullptr && entry->isEnabled();
}

// A null QVariant means nothing is selected, and reloadAt then selects nothing.
QVariant Tf_Consultas::selectedKey() const {
    const TDataSet& ds = m_data.Consultas();
    return m_listing && m_selected && !ds.IsEmpty() ? ds.FieldByName(QStringLiteral("AGE_CONTROLE"))
                                                    : QVariant();
}

void Tf_Consultas::refreshList() {
    if (m_listing)
        reloadAt(selectedKey());
}

// The dataset reference stays valid across open(), which rebinds the same query. Opening leaves
// the first row current, so when no key is found the selection is cleared rather than letting the
// first row pass for the chosen one.
void Tf_Consultas::reloadAt(const QVariant& key) {
    TDataSet& ds = m_data.Consultas();
    // Read with the window's own statement: another command may have used the query.
    m_data.open(m_data.professional(), m_data.date());
    showList();
    button(QStringLiteral("refreshButton"))->setEnabled(true);
    if (!key.isNull() && ds.Locate(QStringLiteral("AGE_CONTROLE"), key))
        selectCurrentRow();
    else
        clearSelection();
}

void Tf_Consultas::changeStatus(const QString& status) {
    // The key is read before setStatus because the reload replaces the rows. The reload happens
    // before the throw, so the grid already shows the deletion when the error is reported.
    if (!m_listing || !m_selected || m_data.Consultas().IsEmpty())
        return;
    TDataSet& ds = m_data.Consultas();
    const QVariant key = ds.FieldByName(QStringLiteral("AGE_CONTROLE"));
    const ConsultasData::StatusChange outcome = m_data.setStatus(key.toLongLong(), status);
    // Gone: read again with nothing selected, so no other patient's row is taken for it.
    reloadAt(outcome == ConsultasData::StatusChange::Changed ? key : QVariant());
    if (outcome == ConsultasData::StatusChange::Gone)
        throw DataError(QStringLiteral("O registro que você está tentando editar já foi excluído "
                                       "por outro usuário na rede!"),
                        EngineCondition::EditDeleted);
}

// The patient is located in TBPacient so the editor opens on that record. If the patient is not
// found, the method returns without editing or reloading. The hook takes precedence over the
// controller's EditRegCli action.
void Tf_Consultas::editPatient() {
    if (!m_listing || !m_selected || m_data.Consultas().IsEmpty())
        return;
    const QVariant key = selectedKey();
    const QString patient =
        m_data.Consultas().FieldByName(QStringLiteral("AGE_CODPACIENTE")).toString();
    for (TDataSet* ds : {m_dm.TBConv, m_dm.TBPacient})
        if (!ds->Active())
            ds->Open();
    if (!m_dm.TBPacient->Locate(QStringLiteral("PAC_CODPACIENTE"), patient))
        return;
    if (m_hooks.editPatient) {
        m_hooks.editPatient();
    } else if (TComponentes* controller = TComponentes::instance()) {
        if (QAction* a = controller->action(QStringLiteral("EditRegCli")); a && a->isEnabled())
            a->trigger();
    }
    // The patient's name may have changed.
    reloadAt(key);
}

// Built from the code box and date even before a list is opened; nullopt only when the code box is
// blank.
std::optional<IntervalStart> Tf_Consultas::intervalStart() const {
    const QString code = m_code->text().trimmed();
    if (code.isEmpty())
        return std::nullopt;
    return IntervalStart{code, m_date->date()};
}

std::optional<AppointmentRef> Tf_Consultas::currentAppointment() const {
    if (!m_listing || !m_selected)
        return std::nullopt;
    return m_data.current();
}

// ---- The command

TConsultasMarcadas::TConsultasMarcadas(TDM& dm)
    : m_dm(dm)
    , m_data(dm) {
    // By default the window runs modally; runWindow is a replaceable member.
    runWindow = [](Tf_Consultas& window) {
        window.exec();
    };
}

// The permission check and access log run only when their hooks are set. A second call while the
// window is open only raises the existing window. Forget is declared after the window, so it is
// destroyed first and clears m_window before the window's destructor runs, including when an
// exception leaves the block.
void TConsultasMarcadas::ConsultasMarcadasExecute(bool emptyStart) {
    if (m_dm.UserMayRun && !m_dm.UserMayRun(kConsultasMenuEntry))
        return;
    if (m_dm.LogAccess)
        m_dm.LogAccess(QStringLiteral("Agendamentos"), QStringLiteral("Movimentação"));
    if (m_window != nullptr) {
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    {
        Tf_Consultas window(m_dm, m_data, hooks, mainWindowWidget());
        m_window = &window;
        struct Forget {
            QPointer<Tf_Consultas>& window;
            ~Forget() { window = nullptr; }
        } forget{m_window};
        if (emptyStart)
            window.reset();
        else
            window.startOnBoard();
        // Sized after the initial state is set and before the window runs.
        CalculaTamanhoJanela(&window);
        runWindow(window);
    }
    // Reached only when the window block ends normally.
    if (hooks.refreshBoard)
        hooks.refreshBoard();
}

std::optional<IntervalStart> TConsultasMarcadas::intervalStart() const {
    return m_window != nullptr ? m_window->intervalStart() : std::nullopt;
}

std::optional<AppointmentRef> TConsultasMarcadas::currentAppointment() const {
    return m_window != nullptr ? m_window->currentAppointment() : std::nullopt;
}

void TConsultasMarcadas::refreshOpenWindow() {
    if (m_window != nullptr)
        m_window->refreshList();
}

// The handler keeps references to the action and to consultas, so consultas must outlive the
// controller's handler. Whether the start is empty is decided from the trigger's source before the
// command runs.
void registerConsultas(TComponentes& controller, TConsultasMarcadas& consultas) {
    const QString name = QStringLiteral("ConsultasMarcadas");
    QAction* action = controller.addAction(name, QStringLiteral("&Consultas/Sessões Marcadas"), {},
                                           QStringLiteral("Movimentação"));
    action->setStatusTip(QStringLiteral("Iniciar atendimento"));
    action->setToolTip(QStringLiteral("Iniciar atendimento"));
    controller.setHandler(name, [action, &consultas] {
        // Read before anything runs: only the main menu's own entry starts it empty.
        const bool emptyStart = triggerSource(action) == kConsultasMenuEntry;
        TRecordDialog::guarded(
            [&consultas, emptyStart] { consultas.ConsultasMarcadasExecute(emptyStart); });
    });
}
