/*
 * Runs the appointment-booking window. A calendar picks a day, and a tree lists that day's
 * professionals with their time slots and occupancy. A grid shows the appointments of the one
 * selected slot, through a proxy model that formats the columns and lets only the type be edited.
 * Loading a day fills m_day; rebuildTree turns its rows into tree items that hold indices into
 * those rows; showSlotAppointments filters the grid to the chosen slot. Every write goes through
 * store, which reloads the day and reopens the professional, slot and appointment. TBooking runs
 * the window modally and forwards calls to it only while it is open.
 */
#include "scheduling/agendaconsulta.h"

#include "core/brformat.h"
#include "core/interaction.h"
#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "registers/recorddialog.h"
#include "scheduling/blockcheck.h"
#include "scheduling/bookingstore.h"
#include "scheduling/scheduleimages.h"
#include "scheduling/slottext.h"
#include "ui/mainwindowface.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSqlQuery>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Prefix of the loaded-date label, 12 characters long; loadedDate relies on that length plus one
// space when it cuts the date out.
const QString kInUse = QStringLiteral("Data em uso:");
// Shown by store whenever a write reports failure by returning no key.
const QString kExclusive = QStringLiteral("No momento a tabela está em uso exclusivo na rede.");
// Tooltip on a professional's tree item while it is collapsed; the expand and collapse handlers
// switch it on and off.
const QString kExpandHint = QStringLiteral("Clique aqui para expandir os registros");

// Columns of the appointment grid.
enum GridColumn { ColPatient = 0, ColBirth, ColPhone, ColStatus, ColType };

// Tree item roles.
constexpr int CodeRole = Qt::UserRole + 1;
// Holds the slot's index into m_day.MHorarioMarc().rows(), so it is only valid until the next
// m_day.load; each load is followed by rebuildTree for that reason.
constexpr int SlotRole = Qt::UserRole + 2;

// Builds a tree icon from one of the schedule images, selected by its index.
QIcon icon(int index) {
    return QIcon(QPixmap::fromImage(scheduleImage(index)));
}

// "(999)0000-9999": the phone as the register's mask shows it, when it holds digits only.
QString phoneText(const QString& phone) {
    // The check begins true only for 10 or more characters, and every character must then be an
    // ASCII digit. For example, "01134567890" becomes "(011)3456-7890", and "0113456789" becomes
    // "(011)3456-789". Anything shorter, or with a non-digit, is returned unchanged.
    const QString digits = phone.trimmed();
    bool allDigits = digits.size() >= 10;
    for (const QChar c : digits)
        allDigits = allDigits && c.isDigit() && c.unicode() < 128;
    if (!allDigits)
        return phone;
    return QLatin1Char('(') + digits.left(3) + QLatin1Char(')') + digits.mid(3, 4) +
           QLatin1Char('-') + digits.mid(7);
}

// The appointment types, for the grid's drop-down.
struct AppointmentType {
    // Trimmed code from TIPOCONSULTA, stored as the combo item's data and compared against the
    // appointment's AGE_CODTIPO.
    QString code;
    QString name;
};

// The day's appointments as the grid shows them: titles, the shown status, and the type as
// the only editable column.
class AppointmentGridModel : public QIdentityProxyModel {
public:
    // Called from setData with the appointment's AGE_CONTROLE and the chosen code; the source
    // model itself is never written here.
    std::function<void(qint64 key, const QString& type)> typeChosen;
    // Maps a grid row to the shown appointment, or null past the shown count; both setData and the
    // EditRole read depend on it.
    std::function<const AppointmentOfDay*(int row)> rowAt;
    // Set by showSlotAppointments to match the grid's enabled state, so the type cell is editable
    // only when a slot with appointments is shown.
    bool editable = false;

    // Only horizontal display headers are replaced, by section number in GridColumn order; every
    // other request goes to the source.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            static const QStringList titles{
                QStringLiteral("Paciente/Cliente"), QStringLiteral("Data/Nasc."),
                QStringLiteral("Telefone"), QStringLiteral("Status"), QStringLiteral("Tipo")};
            if (section >= 0 && section < titles.size())
                return titles[section];
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole) {
            // The status is turned into its shown text by appointmentstatus::shown, and the phone
            // is passed through the mask; the underlying values stay as they are.
            if (index.column() == ColStatus)
                return appointmentstatus::shown(QIdentityProxyModel::data(index, role).toString());
            if (index.column() == ColPhone)
                return phoneText(QIdentityProxyModel::data(index, role).toString());
        }
        // The editor reads the type code rather than the displayed text, so that TypeDelegate can
        // find the matching combo entry by its data.
        if (role == Qt::EditRole && index.column() == ColType && rowAt)
            if (const AppointmentOfDay* a = rowAt(index.row()))
                return a->AGE_CODTIPO;
        return QIdentityProxyModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Editing is cleared on every column first, so the type column is the only one that can
        // become editable.
        Qt::ItemFlags f = QIdentityProxyModel::flags(index) & ~Qt::ItemIsEditable;
        if (editable && index.column() == ColType)
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // Returns false when the role, the column or the callbacks don't fit, when the row has no
        // appointment, or when the chosen code equals the current one. This means picking the same
        // type causes no write.
        if (role != Qt::EditRole || index.column() != ColType || !rowAt || !typeChosen)
            return false;
        const AppointmentOfDay* a = rowAt(index.row());
        if (a == nullptr || a->AGE_CODTIPO == value.toString())
            return false;
        // The new type is handed over through the callback and is not kept in the model; the grid
        // shows it after the reload that follows the write.
        typeChosen(a->AGE_CONTROLE, value.toString());
        return true;
    }
};

// The type column's drop-down: the types by name; choosing one writes it at once.
class TypeDelegate : public QStyledItemDelegate {
public:
    // Takes ownership of the type list read once at construction; the parent passed in is the
    // grid.
    explicit TypeDelegate(std::vector<AppointmentType> types, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_types(std::move(types)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("TipoConsCombo"));
        for (const AppointmentType& t : m_types)
            box->addItem(t.name, t.code);
        // Choosing an entry commits and closes at once, so the user never has to leave the cell.
        // commitData and closeEditor are non-const signals, so they can't be emitted from this
        // const method without the cast.
        connect(box, &QComboBox::activated, this, [this, box] {
            auto* self = const_cast<TypeDelegate*>(this);
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        // If the current code is not in the list, findData returns -1 and the box is shown with
        // nothing selected.
        box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toString()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        // An empty selection writes nothing; otherwise the model receives the code stored as the
        // item's data.
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentData(), Qt::EditRole);
    }

private:
    std::vector<AppointmentType> m_types;
};

// When the query fails, an empty list is returned and the drop-down has no entries. The rows are
// sorted by SqlDialect::searchKey of the name, not by code.
std::vector<AppointmentType> readTypes(TDM& dm) {
    std::vector<AppointmentType> types;
    QSqlQuery q = dm.newQuery();
    q.setForwardOnly(true);
    if (dm.ProcessaSQL(q, QStringLiteral("SELECT TIP_CODTIPCONS, TIP_TIPO FROM TIPOCONSULTA"),
                       false)) {
        while (q.next())
            types.push_back({q.value(0).toString().trimmed(), q.value(1).toString()});
    }
    std::sort(types.begin(), types.end(), [](const AppointmentType& a, const AppointmentType& b) {
        return SqlDialect::searchKey(a.name) < SqlDialect::searchKey(b.name);
    });
    return types;
}

// The width of `chars` characters of a grid column.
int charsWidth(const QFontMetrics& fm, int chars) {
    // Uses '0' as the widest of the usual characters, plus 12 pixels of padding. For example, if a
    // digit is 7 pixels wide, 10 characters come to 82.
    return fm.horizontalAdvance(QString(chars, QLatin1Char('0'))) + 12;
}

// Builds a fixed 39×39 tool button with a 24-pixel standard icon. The parent must not be null,
// because its style supplies the icon.
QToolButton* sideButton(const QString& name, const QString& hint, QStyle::StandardPixmap pixmap,
                        QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setFixedSize(39, 39);
    b->setIconSize(QSize(24, 24));
    b->setIcon(parent->style()->standardIcon(pixmap));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Builds all the widgets, wires the signals and sizes the window. No day is loaded here; showEvent
// does that on the first show.
TF_AgendaConsulta::TF_AgendaConsulta(TDM& dm, BookingHooks hooks, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("F_AgendaConsulta"));
    setWindowTitle(QStringLiteral("Agendamentos para Clientes/Pacientes"));
    // A fixed-size dialog with only a system menu and a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    // Top bar.
    auto* top = new QHBoxLayout;
    m_inUse = new QLabel(kInUse, this);
    m_inUse->setObjectName(QStringLiteral("LabelDataEmUso"));
    m_inUse->setFixedWidth(157);
    m_inUse->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("Selecione o Profissional e o Horário"), this);
    hint->setObjectName(QStringLiteral("LabelSelecione"));
    m_atualizaInf = new QToolButton(this);
    m_atualizaInf->setObjectName(QStringLiteral("AtualizaInf"));
    m_atualizaInf->setToolTip(QStringLiteral("Atualizar informações"));
    m_atualizaInf->setText(QStringLiteral("Atualizar informações"));
    m_atualizaInf->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    m_atualizaInf->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Stays hidden until offerRefresh shows it; load hides it again after a reload.
    m_atualizaInf->setVisible(false);
    m_boardRefresh = new QToolButton(this);
    m_boardRefresh->setObjectName(QStringLiteral("BtnAtualizaInfQuadros"));
    m_boardRefresh->setToolTip(QStringLiteral("Atualizar informações das consultas"));
    m_boardRefresh->setFixedSize(20, 22);
    m_boardRefresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    // Shown only while the boardRefreshOffered hook answers true; updateBoardButton checks it on
    // each show and after each refresh.
    m_boardRefresh->setVisible(false);
    top->addWidget(m_inUse);
    top->addWidget(hint, 1);
    top->addWidget(m_atualizaInf);
    top->addWidget(m_boardRefresh);
    root->addLayout(top);

    // Calendar and professionals.
    auto* upper = new QHBoxLayout;
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("Calendario"));
    m_calendar->setToolTip(QStringLiteral(
        "Dê Dulpo Clique na data selecionada\r\npara carregar os horários de consultas"));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    // The calendar is never smaller than 169×153. The tree below takes its height, so this has to
    // run first.
    m_calendar->setFixedSize(qMax(169, m_calendar->sizeHint().width()),
                             qMax(153, m_calendar->sizeHint().height()));
    m_professionals = new QTreeWidget(this);
    m_professionals->setObjectName(QStringLiteral("GridProfissionais"));
    m_professionals->setColumnCount(4);
    m_professionals->setHeaderHidden(true);
    m_professionals->setRootIsDecorated(true);
    m_professionals->setUniformRowHeights(true);
    // Disabled until a day is loaded that has at least one professional.
    m_professionals->setEnabled(false);
    m_professionals->setMinimumWidth(466);
    m_professionals->setFixedHeight(m_calendar->height());
    m_professionals->setSelectionMode(QAbstractItemView::SingleSelection);
    upper->addWidget(m_calendar);
    upper->addWidget(m_professionals, 1);
    root->addLayout(upper);

    // Titles above the appointments.
    auto* titles = new QHBoxLayout;
    m_selection = new QLabel(QStringLiteral("Data selecionada:"), this);
    m_selection->setObjectName(QStringLiteral("LabelSelecionada"));
    m_selection->setFixedWidth(152);
    m_selection->setAlignment(Qt::AlignCenter);
    auto* gridTitle = new QLabel(QStringLiteral("Agendamentos"), this);
    gridTitle->setObjectName(QStringLiteral("LabelAgendamentos"));
    gridTitle->setAlignment(Qt::AlignCenter);
    titles->addWidget(m_selection);
    titles->addWidget(gridTitle, 1);
    root->addLayout(titles);

    // The appointments of the selected slot and the buttons.
    auto* lower = new QHBoxLayout;
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("GridAgendamentos"));
    m_grid->setToolTip(QStringLiteral("Dê Dulpo Clique no registro selecionado \r\npara "
                                      "visualizar todos os dados do cadastro"));
    {
        QPalette p = m_grid->palette();
        // The grid uses the tooltip colours for its background and text.
        p.setColor(QPalette::Base, p.color(QPalette::ToolTipBase));
        p.setColor(QPalette::Text, p.color(QPalette::ToolTipText));
        m_grid->setPalette(p);
    }
    auto* model = new AppointmentGridModel;
    model->setParent(this);
    // The source is m_day's appointment table. Its filter, set in showSlotAppointments, decides
    // which rows the grid shows.
    model->setSourceModel(&m_day.MAgendaConsulta());
    model->rowAt = [this](int row) -> const AppointmentOfDay* {
        // Checked against the shown (filtered) count, not against all of the day's rows.
        if (row < 0 || row >= m_day.MAgendaConsulta().shownCount())
            return nullptr;
        return &m_day.MAgendaConsulta().shown(row);
    };
    // Written after the editor has closed: the grid is reloaded by the write.
    model->typeChosen = [this](qint64 key, const QString& type) {
        // A zero-delay single shot runs storeType from the event loop, after the delegate's commit
        // and close have returned.
        QTimer::singleShot(0, this, [this, key, type] { storeType(key, type); });
    };
    m_gridModel = model;
    m_grid->setModel(model);
    // Each window reads the types once, so types added elsewhere appear only in a new window.
    m_grid->setItemDelegateForColumn(ColType, new TypeDelegate(readTypes(m_dm), m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->verticalHeader()->hide();
    // Widths in characters, measured in digits (the widest of the usual characters).
    const int widths[] = {26, 10, 13, 9, 15};
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnWidth(c, charsWidth(m_grid->fontMetrics(), widths[c]));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setMinimumSize(591, 234);
    m_grid->setEnabled(false);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    lower->addWidget(m_grid, 1);

    auto* side = new QVBoxLayout;
    side->setSpacing(2);
    auto* include =
        sideButton(QStringLiteral("BtnIncluir"),
                   QStringLiteral("Localiza um novo cliente/paciente para ser incluindo "
                                  "na lista de atendimentos marcados"),
                   QStyle::SP_FileDialogNewFolder, this);
    auto* remove = sideButton(QStringLiteral("BtnExcluir"),
                              QStringLiteral("Exclui o cliente/paciente selecionado da lista de "
                                             "consultas/atendimentos marcados"),
                              QStyle::SP_TrashIcon, this);
    auto* record = sideButton(QStringLiteral("BtnCadastro"),
                              QStringLiteral("Acessa o cadastro dos clientes/pacientes"),
                              QStyle::SP_FileDialogDetailedView, this);
    auto* type = sideButton(QStringLiteral("BtnTipo"),
                            QStringLiteral("Define o tipo da consulta/atendimento"),
                            QStyle::SP_FileDialogListView, this);
    auto* billing = sideButton(QStringLiteral("BtnCobranca"),
                               QStringLiteral("Emite Boletos, Carnês ou Recibos"),
                               QStyle::SP_DriveFDIcon, this);
    auto* close = sideButton(QStringLiteral("BtnFechar"), QStringLiteral("Fechar"),
                             QStyle::SP_DialogCloseButton, this);
    // These three start disabled; updateButtons enables them by object name, so their names must
    // match the ones it looks up.
    remove->setEnabled(false);
    type->setEnabled(false);
    billing->setEnabled(false);
    for (QToolButton* b : {include, remove, record, type, billing})
        side->addWidget(b);
    side->addStretch(1);
    side->addWidget(close);
    lower->addLayout(side);
    root->addLayout(lower, 1);

    // The right-click menu.
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu"));
    // Each menu action calls its slot through TRecordDialog::guarded. The object names "MnExcluir"
    // and "MnTipo" are looked up again in updateButtons.
    const auto addItem = [this](const char* name, const char* caption,
                                void (TF_AgendaConsulta::*slot)()) {
        QAction* a = m_menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this,
                [this, slot] { TRecordDialog::guarded([&] { (this->*slot)(); }); });
        return a;
    };
    addItem("MnIncluir", "&Incluir um(a) nova consulta/atendimento",
            &TF_AgendaConsulta::IncluirClick);
    addItem("MnExcluir", "&Excluir o registro selecionado", &TF_AgendaConsulta::ExcluirClick);
    addItem("MnCadastro", "&Cadastrar um novo cliente/paciente", &TF_AgendaConsulta::CadastroClick);
    addItem("MnTipo", "&Definir o tipo da consulta/atendimento", &TF_AgendaConsulta::TipoClick);
    // The menu opens at the click point, mapped from viewport coordinates to the screen.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_grid->viewport()->mapToGlobal(at)); });

    // Each side button calls its slot through TRecordDialog::guarded, just like the menu actions.
    const auto guardedClick = [this](QToolButton* b, void (TF_AgendaConsulta::*slot)()) {
        connect(b, &QToolButton::clicked, this,
                [this, slot] { TRecordDialog::guarded([&] { (this->*slot)(); }); });
    };
    guardedClick(include, &TF_AgendaConsulta::IncluirClick);
    guardedClick(remove, &TF_AgendaConsulta::ExcluirClick);
    guardedClick(record, &TF_AgendaConsulta::CadastroClick);
    guardedClick(type, &TF_AgendaConsulta::TipoClick);
    guardedClick(billing, &TF_AgendaConsulta::CobrancaClick);
    guardedClick(m_atualizaInf, &TF_AgendaConsulta::AtualizaInfClick);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    // Runs the board-refresh hook if one is set, then shows or hides the button again according to
    // the hook's answer.
    connect(m_boardRefresh, &QToolButton::clicked, this, [this] {
        if (m_hooks.boardRefresh)
            TRecordDialog::guarded(m_hooks.boardRefresh);
        updateBoardButton();
    });
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double-click opens the patient's record, except on an editable type cell, where the
        // same double-click opens the drop-down instead.
        if (index.column() != ColType ||
            !m_grid->model()->flags(index).testFlag(Qt::ItemIsEditable))
            TRecordDialog::guarded([&] { CadastroClick(); });
    });

    // A single click only selects the date and relabels it; a double click or Enter (activated)
    // loads the day.
    connect(m_calendar, &QCalendarWidget::clicked, this, &TF_AgendaConsulta::calendarClicked);
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate& date) {
        TRecordDialog::guarded([&] { calendarActivated(date); });
    });
    connect(m_professionals, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // Skipped while the code itself rebuilds or reopens items, so that those programmatic
        // changes don't reselect slots.
        if (m_rebuilding)
            return;
        // One professional open at a time.
        m_rebuilding = true;
        for (int i = 0; i < m_professionals->topLevelItemCount(); ++i) {
            QTreeWidgetItem* other = m_professionals->topLevelItem(i);
            if (other != item && other->isExpanded())
                other->setExpanded(false);
            other->setToolTip(0, other->isExpanded() ? QString() : kExpandHint);
        }
        m_rebuilding = false;
        m_gridDataEnabled = true;
        // Selecting the first slot of the opened professional fills the grid straight away.
        if (item->childCount() > 0)
            m_professionals->setCurrentItem(item->child(0));
        slotChanged();
    });
    connect(m_professionals, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (m_rebuilding)
            return;
        item->setToolTip(0, kExpandHint);
        // With the grid data turned off and the professional itself selected, selectedSlot returns
        // nothing and the grid empties.
        m_gridDataEnabled = false;
        m_professionals->setCurrentItem(item);
        slotChanged();
    });
    connect(m_professionals, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_rebuilding)
            slotChanged();
    });

    // Never smaller than 638×431.
    resize(qMax(638, sizeHint().width()), qMax(431, sizeHint().height()));
}

TF_AgendaConsulta::~TF_AgendaConsulta() = default;

void TF_AgendaConsulta::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A day is loaded only on the first show, or after the label has been reset. It uses the date
    // from the boardDate hook if there is one, otherwise today.
    if (!loadedDate().isValid()) {
        const QDate date = m_hooks.boardDate ? m_hooks.boardDate() : QDate::currentDate();
        m_calendar->setSelectedDate(date);
        TRecordDialog::guarded([&] { calendarActivated(date); });
    }
    updateBoardButton();
}

void TF_AgendaConsulta::keyPressEvent(QKeyEvent* event) {
    // Escape closes; Enter does not press a button of the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return and Enter move the focus to the next widget instead of reaching the dialog's key
        // handling.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString TF_AgendaConsulta::inUseText() const {
    return m_inUse->text();
}

QDate TF_AgendaConsulta::loadedDate() const {
    // The label is the record of the loaded date: "Data em uso: dd/MM/yyyy".
    const QString text = m_inUse->text();
    // A label holding just the prefix, or too short to contain a date, means no day is loaded.
    // Otherwise, the text after the 12-character prefix and its space is parsed in the short date
    // format.
    if (text == kInUse || text.size() <= 13)
        return {};
    return QDate::fromString(text.mid(13), BrFormat::shortDateFormat());
}

QString TF_AgendaConsulta::selectionText() const {
    return m_selection->text();
}

void TF_AgendaConsulta::updateSelectionLabel() {
    const QDate date = m_calendar->selectedDate();
    m_selection->setText(QStringLiteral("Selecionada: ") + BrFormat::date(date));
    // Green means the selected date is the loaded one; blue means it has been picked but not
    // loaded yet.
    m_selection->setStyleSheet(date == loadedDate() ? QStringLiteral("color: green;")
                                                    : QStringLiteral("color: blue;"));
}

void TF_AgendaConsulta::calendarClicked(const QDate& date) {
    m_calendar->setSelectedDate(date);
    updateSelectionLabel();
}

void TF_AgendaConsulta::calendarActivated(const QDate& date) {
    m_calendar->setSelectedDate(date);
    // Reloads only when nothing is loaded or the date differs. Activating the loaded date again
    // keeps the tree and grid as they are.
    if (!loadedDate().isValid() || date != loadedDate())
        load(date);
    m_professionals->setEnabled(m_professionals->topLevelItemCount() > 0);
    updateButtons();
    updateSelectionLabel();
}

void TF_AgendaConsulta::load(const QDate& date) {
    // The open professional and slot stay open when the same date is read again.
    const QString openCode = date == loadedDate() ? openProfessional() : QString();
    const std::optional<SlotOfDay> slot = date == loadedDate() ? selectedSlot() : std::nullopt;
    m_day.load(m_dm, date);
    m_inUse->setText(kInUse + QLatin1Char(' ') + BrFormat::date(date));
    rebuildTree();
    m_atualizaInf->setVisible(false);
    if (!openCode.isEmpty()) {
        // Expanding runs the itemExpanded handler, which selects the first slot; selectSlot then
        // moves the selection to the slot that was open, if it still exists.
        expandProfessional(openCode);
        if (slot)
            selectSlot(openCode, slot->HOR_HORARIO);
    }
    slotChanged();
}

void TF_AgendaConsulta::rebuildTree() {
    // clear() and the additions below emit tree signals; with the flag raised, the handlers ignore
    // them. The grid shows nothing until a professional is opened.
    m_rebuilding = true;
    m_gridDataEnabled = false;
    m_professionals->clear();
    const QHash<QString, int> counts = m_day.countsBySlot();
    const QIcon female = icon(FemaleProfessional);
    const QIcon male = icon(MaleProfessional);
    const QIcon freeClock = icon(FreeClock);
    const QIcon blockedClock = icon(BlockedClock);
    const auto& daySlots = m_day.MHorarioMarc().rows();
    QList<QTreeWidgetItem*> items;
    for (const ProfessionalOfDay& p : m_day.professionals().rows()) {
        auto* item = new QTreeWidgetItem;
        item->setIcon(0, p.ImageProfIndex() == FemaleProfessional ? female : male);
        item->setText(0, p.HOR_CODMEDICO + QStringLiteral("   ") + p.MED_MEDICO);
        item->setData(0, CodeRole, p.HOR_CODMEDICO);
        item->setForeground(0, QColor(Qt::darkBlue));
        item->setToolTip(0, kExpandHint);
        for (size_t i = 0; i < daySlots.size(); ++i) {
            const SlotOfDay& s = daySlots[i];
            // A slot belongs to a professional when both the professional code and the weekday
            // match.
            if (s.HOR_CODMEDICO != p.HOR_CODMEDICO || s.HOR_DIASEMANA != p.HOR_DIASEMANA)
                continue;
            const Occupancy o = DaySlots::occupancyOf(
                s, counts.value(DaySlots::slotKey(s.HOR_CODMEDICO, s.HOR_HORARIO)));
            auto* child = new QTreeWidgetItem(item);
            child->setIcon(0, s.ImageRelogIndex == BlockedClock ? blockedClock : freeClock);
            child->setText(0, s.HOR_HORARIO);
            child->setText(1, o.Limite);
            child->setText(2, o.Consultas);
            child->setText(3, o.Livres);
            child->setData(0, CodeRole, p.HOR_CODMEDICO);
            child->setData(0, SlotRole, static_cast<qlonglong>(i));
            const QColor colour(o.Font);
            // All four columns take the colour chosen by occupancyOf.
            for (int c = 0; c < 4; ++c)
                child->setForeground(c, colour);
        }
        items << item;
    }
    m_professionals->addTopLevelItems(items);
    // Spanning is set after the items have been added, because it only takes effect once an item
    // is in a tree.
    for (QTreeWidgetItem* item : std::as_const(items))
        item->setFirstColumnSpanned(true);
    const QFontMetrics fm = m_professionals->fontMetrics();
    // Column 0 leaves room for the indentation, a 24-pixel icon and 13 characters.
    m_professionals->setColumnWidth(0, m_professionals->indentation() + 24 + charsWidth(fm, 13));
    m_professionals->setColumnWidth(1, charsWidth(fm, 9));
    m_professionals->setColumnWidth(2, charsWidth(fm, 11));
    m_professionals->setColumnWidth(3, charsWidth(fm, 9));
    m_rebuilding = false;
}

QTreeWidgetItem* TF_AgendaConsulta::professionalItem(const QString& code) const {
    for (int i = 0; i < m_professionals->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_professionals->topLevelItem(i);
        // Returns the first top-level item with this code, or null.
        if (item->data(0, CodeRole).toString() == code)
            return item;
    }
    return nullptr;
}

bool TF_AgendaConsulta::expandProfessional(const QString& code) {
    QTreeWidgetItem* item = professionalItem(code);
    if (item == nullptr)
        return false;
    // Expanding an item that is already open emits no itemExpanded signal, so the handler's work
    // of enabling the grid data and refreshing is done here instead.
    if (item->isExpanded()) {
        m_gridDataEnabled = true;
        slotChanged();
    } else {
        item->setExpanded(true);
    }
    return true;
}

bool TF_AgendaConsulta::selectSlot(const QString& code, const QString& slotText) {
    QTreeWidgetItem* item = professionalItem(code);
    if (item == nullptr)
        return false;
    if (!item->isExpanded())
        expandProfessional(code);
    for (int i = 0; i < item->childCount(); ++i) {
        // Slots are matched by their displayed text, and the first match becomes current.
        if (item->child(i)->text(0) == slotText) {
            m_professionals->setCurrentItem(item->child(i));
            return true;
        }
    }
    return false;
}

QString TF_AgendaConsulta::openProfessional() const {
    for (int i = 0; i < m_professionals->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_professionals->topLevelItem(i);
        // Returns the first expanded professional, or an empty string when all are collapsed.
        if (item->isExpanded())
            return item->data(0, CodeRole).toString();
    }
    return {};
}

std::optional<SlotOfDay> TF_AgendaConsulta::selectedSlot() const {
    const QTreeWidgetItem* item = m_professionals->currentItem();
    // There is a slot only when the current item is a child of an expanded professional. The
    // stored index is then checked against the day's rows before that row is copied.
    if (item == nullptr || item->parent() == nullptr || !item->parent()->isExpanded())
        return std::nullopt;
    const auto index = static_cast<size_t>(item->data(0, SlotRole).toLongLong());
    const auto& daySlots = m_day.MHorarioMarc().rows();
    if (index >= daySlots.size())
        return std::nullopt;
    return daySlots[index];
}

std::optional<AppointmentOfDay> TF_AgendaConsulta::currentAppointment() const {
    // A disabled grid means no appointment, even when a row is still current.
    if (!m_grid->isEnabled())
        return std::nullopt;
    const QModelIndex current = m_grid->currentIndex();
    const auto& table = m_day.MAgendaConsulta();
    if (!current.isValid() || current.row() >= table.shownCount())
        return std::nullopt;
    return table.shown(current.row());
}

bool TF_AgendaConsulta::selectAppointment(qint64 key) {
    const auto& table = m_day.MAgendaConsulta();
    // Searches only the shown rows, so the appointment has to belong to the slot currently on
    // display.
    for (int r = 0; r < table.shownCount(); ++r) {
        if (table.shown(r).AGE_CONTROLE == key) {
            m_grid->setCurrentIndex(m_grid->model()->index(r, 0));
            return true;
        }
    }
    return false;
}

void TF_AgendaConsulta::slotChanged() {
    showSlotAppointments();
}

void TF_AgendaConsulta::showSlotAppointments() {
    // With no slot, the filter rejects every row and the grid empties. With a slot, m_day.inSlot
    // decides which rows are shown.
    const std::optional<SlotOfDay> slot = m_gridDataEnabled ? selectedSlot() : std::nullopt;
    // The grid's own filter: the rest of the window counts over every appointment.
    if (slot) {
        const SlotOfDay s = *slot;
        m_day.MAgendaConsulta().setFilter(
            [this, s](const AppointmentOfDay& a) { return m_day.inSlot(a, s); });
    } else {
        m_day.MAgendaConsulta().setFilter([](const AppointmentOfDay&) { return false; });
    }
    // The grid and its type editing are enabled only for a selected slot that has at least one
    // appointment. The first row is then made current if none is.
    const bool enabled = slot.has_value() && m_day.MAgendaConsulta().shownCount() > 0;
    m_grid->setEnabled(enabled);
    static_cast<AppointmentGridModel*>(m_gridModel)->editable = enabled;
    if (enabled && !m_grid->currentIndex().isValid())
        m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
    updateButtons();
}

void TF_AgendaConsulta::updateButtons() {
    const bool enabled = m_grid->isEnabled();
    // The buttons and actions are found by object name, so renaming them in the constructor breaks
    // this enabling.
    for (const char* name : {"BtnExcluir", "BtnTipo"})
        if (auto* b = findChild<QToolButton*>(QString::fromLatin1(name)))
            b->setEnabled(enabled);
    for (const char* name : {"MnExcluir", "MnTipo"})
        if (auto* a = m_menu->findChild<QAction*>(QString::fromLatin1(name)))
            a->setEnabled(enabled);
    // Billing needs an enabled grid and a billingAvailable hook that answers true.
    bool billing = enabled && m_hooks.billingAvailable && m_hooks.billingAvailable();
    if (auto* b = findChild<QToolButton*>(QStringLiteral("BtnCobranca")))
        b->setEnabled(billing);
}

void TF_AgendaConsulta::updateBoardButton() {
    m_boardRefresh->setVisible(m_hooks.boardRefreshOffered && m_hooks.boardRefreshOffered());
}

QString TF_AgendaConsulta::professionalName(const QString& code) const {
    for (const ProfessionalOfDay& p : m_day.professionals().rows())
        if (p.HOR_CODMEDICO == code)
            return p.MED_MEDICO;
    return {};
}

bool TF_AgendaConsulta::askCapacity(const SlotOfDay& slot, const QString& professional) {
    // Goes ahead silently while at least one place is free. For example, a limit of 3 with 2
    // booked leaves 1 and returns true; with 3 booked it leaves 0, and only a Yes answer proceeds.
    if (slot.HOR_QTDPACIENTES - m_day.occupancy(slot).count >= 1)
        return true;
    return ExibeMensagem(QStringLiteral("O limite para agendamento de consultas para o horário '") +
                             slot.HOR_HORARIO + QStringLiteral("' de ") + professional +
                             QStringLiteral(" foi alcançado, você deseja agendar uma nova "
                                            "consulta mesmo assim?"),
                         mtConfirmation, mbYesNo) == mrYes;
}

bool TF_AgendaConsulta::askBlock(const SlotOfDay& slot, const QString& professional) {
    // Only slots shown with the blocked clock are checked against VerifBloq, using the loaded
    // date, the start and end parsed from the slot text, and the professional.
    if (slot.ImageRelogIndex != BlockedClock)
        return true;
    const BlockTest test = VerifBloq(m_dm, loadedDate(), slottext::start(slot.HOR_HORARIO),
                                     slottext::end(slot.HOR_HORARIO), slot.HOR_CODMEDICO);
    if (test.refused) {
        // A refused check ends the inclusion after an informational message, with no question
        // asked.
        ExibeMensagem(test.refusal, mtInformation, mbOK);
        return false;
    }
    if (!test.blocked())
        return true;
    // The message names only the first block found.
    const BlockSpan& b = test.blocks.front();
    return ExibeMensagem(QStringLiteral("O horário '") + slot.HOR_HORARIO +
                             QStringLiteral("' de ") + professional +
                             QStringLiteral(" está entre o bloqueio agendado para às ") +
                             BrFormat::dateTime12(b.ENTRADA) + QStringLiteral(" até ") +
                             BrFormat::dateTime12(b.SAIDA) +
                             QStringLiteral(", você deseja agendar uma nova consulta mesmo assim?"),
                         mtConfirmation, mbYesNo) == mrYes;
}

bool TF_AgendaConsulta::askDuplicate(const SlotOfDay& slot, const QString& professional,
                                     const ChosenPatient& patient) {
    bool duplicate = false;
    const QString name = patient.name.toCaseFolded();
    // Scans all of the day's appointments, not just the shown rows, limited to this slot. A match
    // on the case-folded name or on the patient code counts as a duplicate.
    for (const AppointmentOfDay& a : m_day.MAgendaConsulta().rows())
        if (m_day.inSlot(a, slot) &&
            (a.PAC_PACIENTE.toCaseFolded() == name || a.AGE_CODPACIENTE == patient.code))
            duplicate = true;
    if (!duplicate)
        return true;
    return ExibeMensagem(QStringLiteral("O nome \"") + patient.name +
                             QStringLiteral("\" já está presente na listagem de agendamentos para "
                                            "o horário '") +
                             slot.HOR_HORARIO + QStringLiteral("' de ") + professional +
                             QStringLiteral(", você deseja agendar uma nova consulta mesmo assim?"),
                         mtConfirmation, mbYesNo) == mrYes;
}

void TF_AgendaConsulta::IncluirClick() {
    const std::optional<SlotOfDay> slot = selectedSlot();
    // Needs a selected slot with text and an open professional.
    if (!slot || slot->HOR_HORARIO.isEmpty() || openProfessional().isEmpty()) {
        ExibeMensagem(QStringLiteral("Por favor, selecione o horário."), mtInformation, mbOK);
        return;
    }
    const QString professional = professionalName(slot->HOR_CODMEDICO);
    // The questions come in this order: capacity, block, patient choice, then duplicate. Any No
    // answer or cancellation stops the inclusion before anything is written.
    if (!askCapacity(*slot, professional) || !askBlock(*slot, professional))
        return;
    const std::optional<AppointmentOfDay> current = currentAppointment();
    if (!m_hooks.choosePatient)
        return;
    const std::optional<ChosenPatient> patient =
        m_hooks.choosePatient(current ? current->AGE_CODPACIENTE : QString());
    if (!patient || patient->code.isEmpty())
        return;
    if (!askDuplicate(*slot, professional, *patient))
        return;
    const bookingstore::NewAppointment a{patient->code, slot->HOR_CODMEDICO, loadedDate(),
                                         slot->HOR_HORARIO, m_lastType};
    store(Change::Include, [&] { return bookingstore::include(m_dm, a); });
}

void TF_AgendaConsulta::ExcluirClick() {
    const std::optional<AppointmentOfDay> a = currentAppointment();
    if (!a || a->AGE_CODPACIENTE.isEmpty())
        return;
    if (ExibeMensagem(QStringLiteral("Tem certeza que deseja excluir o registro."), mtInformation,
                      mbYesNo) != mrYes)
        return;
    const qint64 key = a->AGE_CONTROLE;
    store(Change::Delete, [&]() -> std::optional<qint64> {
        const std::optional<bookingstore::Dependants> d = bookingstore::dependants(m_dm, key);
        // If the dependants can't be counted, the result is treated as a failed write, and store
        // shows its message.
        if (!d)
            return std::nullopt;
        bool withDependants = false;
        // Asks about payment and charge records only when there are some; otherwise the
        // appointment is removed on its own.
        if (d->payments > 0 || d->charges > 0)
            withDependants =
                ExibeMensagem(QStringLiteral("Há %1 registro(s) do controle de pagamentos e %2 "
                                             "registros de cobrança(s) bancária(s) associado(s) à "
                                             "este agendamento, deseja excluí-los também?")
                                  .arg(d->payments)
                                  .arg(d->charges),
                              mtConfirmation, mbYesNo) == mrYes;
        if (!bookingstore::remove(m_dm, key, withDependants))
            return std::nullopt;
        return key;
    });
}

void TF_AgendaConsulta::TipoClick() {
    const std::optional<AppointmentOfDay> a = currentAppointment();
    if (!a || !m_hooks.chooseType)
        return;
    const std::optional<QString> type = m_hooks.chooseType(a->AGE_CODTIPO);
    // No answer from the hook means the choice was cancelled.
    if (!type)
        return;
    storeType(a->AGE_CONTROLE, *type);
}

void TF_AgendaConsulta::storeType(qint64 key, const QString& type) {
    // Recorded before the write, so that later inclusions in this window use this type.
    m_lastType = type;
    store(Change::Type, [&]() -> std::optional<qint64> {
        if (!bookingstore::setType(m_dm, key, type))
            return std::nullopt;
        return key;
    });
}

void TF_AgendaConsulta::CadastroClick() {
    const std::optional<AppointmentOfDay> a = currentAppointment();
    // The reload happens only when the editPatient hook returns true, and it selects the same
    // appointment again. With no appointment, no hook, or a false answer, the action falls through
    // to including a new one.
    if (a && m_hooks.editPatient && m_hooks.editPatient(a->AGE_CODPACIENTE)) {
        // The patient's name, birth date or phone may have changed.
        load(loadedDate());
        selectAppointment(a->AGE_CONTROLE);
        return;
    }
    IncluirClick();
}

void TF_AgendaConsulta::CobrancaClick() {
    if (m_hooks.billing && m_hooks.billingAvailable && m_hooks.billingAvailable())
        m_hooks.billing();
}

void TF_AgendaConsulta::offerRefresh() {
    // Shows the refresh button so the user can reload the day when told to; the click runs
    // AtualizaInfClick.
    m_atualizaInf->setVisible(true);
    updateBoardButton();
}

void TF_AgendaConsulta::AtualizaInfClick() {
    // Resetting the label makes loadedDate invalid, so calendarActivated reloads even the same
    // date. For the same reason, load keeps nothing open, which is why the professional, slot and
    // appointment are captured here first.
    m_inUse->setText(kInUse);
    const QString openCode = openProfessional();
    const std::optional<SlotOfDay> slot = selectedSlot();
    const std::optional<AppointmentOfDay> a = currentAppointment();
    calendarActivated(m_calendar->selectedDate());
    // The same professional and slot stay open on the new figures.
    if (!openCode.isEmpty()) {
        expandProfessional(openCode);
        if (slot)
            selectSlot(openCode, slot->HOR_HORARIO);
        if (a)
            selectAppointment(a->AGE_CONTROLE);
    }
}

bool TF_AgendaConsulta::store(Change kind, const std::function<std::optional<qint64>()>& write) {
    const std::optional<SlotOfDay> slot = selectedSlot();
    // The slot is recorded by HOR_CONTROLE before the write, because the reload invalidates tree
    // indices; 0 means no slot was selected.
    const qint64 slotKey = slot ? slot->HOR_CONTROLE : 0;
    const std::optional<qint64> key = write();
    // Any write returning no key is reported with the same exclusive-use message.
    if (!key) {
        ExibeMensagem(kExclusive, mtInformation, mbOK);
        return false;
    }
    if (m_hooks.notify)
        m_hooks.notify();
    // After a delete, 0 is passed so no appointment is reselected; otherwise the written
    // appointment is selected again.
    reloadAfterChange(slotKey, kind == Change::Delete ? 0 : *key);
    return true;
}

void TF_AgendaConsulta::reloadAfterChange(qint64 slotKey, qint64 appointmentKey) {
    const QString openCode = openProfessional();
    m_day.load(m_dm, loadedDate());
    rebuildTree();
    if (!openCode.isEmpty()) {
        QTreeWidgetItem* item = professionalItem(openCode);
        if (item != nullptr) {
            // Expanded under the flag so the itemExpanded handler does not jump to the first slot.
            // Its tooltip is therefore cleared here by hand.
            m_rebuilding = true;
            item->setExpanded(true);
            item->setToolTip(0, QString());
            m_rebuilding = false;
            m_gridDataEnabled = true;
            const auto& daySlots = m_day.MHorarioMarc().rows();
            for (int i = 0; i < item->childCount(); ++i) {
                const auto index =
                    static_cast<size_t>(item->child(i)->data(0, SlotRole).toLongLong());
                // The slot is found again by its stable HOR_CONTROLE rather than by position or
                // text, and made current under the flag so the grid is filled only once, below.
                if (index < daySlots.size() && daySlots[index].HOR_CONTROLE == slotKey) {
                    m_rebuilding = true;
                    m_professionals->setCurrentItem(item->child(i));
                    m_rebuilding = false;
                }
            }
        }
    }
    m_professionals->setEnabled(m_professionals->topLevelItemCount() > 0);
    showSlotAppointments();
    if (appointmentKey != 0)
        selectAppointment(appointmentKey);
}

// ---- The command

TBooking::TBooking(TDM& dm)
    : m_dm(dm) {
}

void TBooking::MarcaConsultaExecute() {
    // Returns without opening anything when the UserMayRun hook refuses the action; the LogAccess
    // hook, if set, records the access.
    if (m_dm.UserMayRun && !m_dm.UserMayRun(QStringLiteral("MnMarcaConsulta")))
        return;
    if (m_dm.LogAccess)
        m_dm.LogAccess(QStringLiteral("Marcar Consulta"), QStringLiteral("Movimentação"));
    {
        // The window lives on the stack, and m_window points to it only while exec runs. The
        // forwarding methods below do nothing outside that time.
        TF_AgendaConsulta window(m_dm, hooks, mainWindowWidget());
        m_window = &window;
        CalculaTamanhoJanela(&window);
        window.exec();
        m_window = nullptr;
    }
    // Runs after the window has been destroyed.
    if (afterClose)
        afterClose();
}

std::optional<AppointmentOfDay> TBooking::currentAppointment() const {
    return m_window != nullptr ? m_window->currentAppointment() : std::nullopt;
}

QString TBooking::openProfessional() const {
    return m_window != nullptr ? m_window->openProfessional() : QString();
}

void TBooking::offerRefresh() {
    if (m_window != nullptr)
        m_window->offerRefresh();
}

void TBooking::refresh() {
    // Does the same as clicking the window's refresh button, through TRecordDialog::guarded.
    if (m_window != nullptr)
        TRecordDialog::guarded([this] { m_window->AtualizaInfClick(); });
}

void registerBooking(TComponentes& controller, TBooking& booking) {
    // The handler keeps a reference to booking, so booking must outlive the controller's use of
    // it.
    controller.setHandler(QStringLiteral("MarcaConsulta"), [&booking] {
        TRecordDialog::guarded([&booking] { booking.MarcaConsultaExecute(); });
    });
}
