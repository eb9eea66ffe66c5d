/*
 * Shows a modal browse window over a BuscSession's list of patients or charges, with incremental
 * search, ordering, date, situation and listing filters, and three rows of filter tabs. NewBuscWin
 * creates the session, records it and the window in the controller's slots for its window number,
 * raises the nesting count, runs exec and passes the outcome to session.finish. Button, combo and
 * timer handlers act on the innermost open window found through activeBuscWin, falling back to
 * their own. The first show builds the list and starts a worker that fetches the tab captions;
 * applyAbas then adds the tabs and enables OK and Cancel, until which closing is refused.
 * m_syncing keeps the grid's selection and the session's selection from feeding back into each
 * other.
 */
#include "registers/nbuscwin.h"

#include "core/brformat.h"
#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/multiuser.h"
#include "registers/buscsession.h"
#include "ui/displaywidth.h"
#include "ui/mainwindowface.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Layout offsets of current systems.
constexpr int A = 4;
constexpr int B = 1;
constexpr int C = 6;
// Designed size of the window; resizeEvent moves the right-hand controls and stretches Edit by
// however much wider the window is.
constexpr int WinWidth = 782;
constexpr int WinHeight = 473;
// Height of the bottom panel, which resizeEvent keeps at the window's foot.
constexpr int PanelHeight = 104 + B;
// A main window narrower than this gives the selection and charge windows a system menu.
constexpr int NarrowMainWindow = 799;

// Captions of the "all" tab of each bar, with different mnemonic letters on the two bars that have
// one; tab 0 of each bar carries empty data so it filters nothing.
const QString TodosS = QStringLiteral("&Todos");
const QString TodosI = QStringLiteral("To&dos");
const QString TodosD = QStringLiteral("Todos");
const QString TabHint = QStringLiteral("Clique nas abas para filtrar os registros");

// Null when no controller exists, which makes activeBuscWin return null and every handler act on
// its own window.
BuscWinControl* control() {
    TComponentes* c = TComponentes::instance();
    return c != nullptr ? &buscWinControl(*c) : nullptr;
}

// A small person picture for the professional tabs.
QIcon personIcon(const QColor& color) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(5, 1, 6, 6));
    p.drawRoundedRect(QRectF(3, 8, 10, 8), 3, 3);
    return QIcon(pm);
}

QIcon planIcon() {
    return QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView);
}

// Doubles each '&' so a caption such as "A&B" shows as typed instead of making a shortcut; addTab
// keeps the raw caption as the tab's data.
QString escapeMnemonic(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The filtering value of a tab: its raw caption; empty for the "all" tab.
QString tabValue(const QTabBar* bar) {
    // Index 0 is the "all" tab and -1 an empty bar; both mean no filter.
    if (bar == nullptr || bar->currentIndex() <= 0)
        return {};
    return bar->tabData(bar->currentIndex()).toString();
}

// Chooses the tab of that filtering value ("all" when empty or gone).
void selectTab(QTabBar* bar, const QString& value) {
    int index = 0;
    // Starts at 1 since tab 0 is "all". When captions repeat, the last match wins, and an unknown
    // or empty value falls back to index 0.
    for (int i = 1; i < bar->count() && !value.isEmpty(); ++i)
        if (bar->tabData(i).toString() == value)
            index = i;
    bar->setCurrentIndex(index);
}

// The hourglass for the scope of a piece of work, taken down whatever leaves it.
class WaitCursor {
public:
    // Override cursors stack, so each WaitCursor removes only the one it set, whether its scope
    // ends normally or by an exception.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

void addTab(QTabBar* bar, const QString& caption, const QIcon& icon = {}) {
    // The raw caption goes into the tab data, which tabValue, selectTab and updateTabs compare
    // against.
    const int i = bar->addTab(icon, escapeMnemonic(caption));
    bar->setTabData(i, caption);
}

} // namespace

TBuscWin* activeBuscWin() {
    BuscWinControl* c = control();
    // Looks up the slot numbered by WinAtivo, which NewBuscWin raises on entry and lowers on
    // leaving; a count outside 1..MaxWindows, an empty slot or a slot holding another kind of
    // widget gives null.
    if (c == nullptr || c->WinAtivo < 1 || c->WinAtivo > BuscWinControl::MaxWindows)
        return nullptr;
    return qobject_cast<TBuscWin*>(c->BuscWin[c->WinAtivo].data());
}

// Every handler acts on the innermost window.
#define INNERMOST(call)                                                                            \
    [this] {                                                                                       \
        TBuscWin* w = activeBuscWin();                                                             \
        (w != nullptr ? w : this)->call;                                                           \
    }

TBuscWin::TBuscWin(TComponentes& controller, BuscSession& session, const BuscWinArgs& args,
                   QWidget* parent)
    : QDialog(parent)
    , m_controller(controller)
    , m_session(session)
    , m_args(args)
    , m_tipo(buscTipo(args.Tipo)) {
    setObjectName(QStringLiteral("BuscWin%1").arg(args.WinNum));
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint;
    // On a narrow main window the selection and charge windows get a system menu. Set before
    // the window is shown: changing the flags of a shown window hides it (and ends exec).
    if ((session.selectionMode() || session.charges()) && MainWindowFace::current() != nullptr &&
        mainWindowWidth() < NarrowMainWindow)
        flags |= Qt::WindowSystemMenuHint;
    setWindowFlags(flags);
    setModal(true);
    resize(WinWidth, WinHeight);
    build();
    // Called when the session resets. Signals are blocked so moving the tab bars and the order
    // combo back to their first entries does not start AtualizaBusca, and m_syncing keeps the
    // cleared grid selection from reaching the session.
    m_session.onReset = [this] {
        const QSignalBlocker bs(PagS);
        const QSignalBlocker bi(PagI);
        const QSignalBlocker bd(PagD);
        const QSignalBlocker bo(Combo2);
        m_syncing = true;
        NJGrid->clearSelection();
        m_syncing = false;
        PagS->setCurrentIndex(0);
        PagI->setCurrentIndex(0);
        PagD->setCurrentIndex(0);
        Combo2->setCurrentIndex(0);
    };
}

TBuscWin::~TBuscWin() {
    // The tab worker is told to stop and waited for before the window goes: it was created with
    // this window as its parent, and fetchAbas checks the stop request through its predicate.
    if (m_thread != nullptr) {
        m_thread->requestStop();
        m_thread->wait();
    }
}

void TBuscWin::build() {
    const bool charges = m_session.charges();
    const bool selection = m_session.selectionMode();
    QStyle* st = style();

    BuscTimer = new QTimer(this);
    // Each text change restarts the timer, so a search runs one second after typing stops.
    BuscTimer->setInterval(1000);
    BuscTimer->setSingleShot(false);
    // This stop is connected before the search, so the repeating timer fires once per pause in
    // typing. Both handlers act on the innermost window's timer.
    connect(BuscTimer, &QTimer::timeout, this, INNERMOST(BuscTimer->stop()));
    connect(BuscTimer, &QTimer::timeout, this, INNERMOST(ProcuraRegistro(false)));

    PesqLabel = new QLabel(QStringLiteral("Pes&quisar Caracteres"), this);
    PesqLabel->move(5, 4);
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setGeometry(5, 21, 672, 21);
    Edit->setToolTip(QStringLiteral("Entre com os caracteres para a pesquisa incremental"));
    connect(Edit, &QLineEdit::textChanged, this, [this] {
        TBuscWin* w = activeBuscWin();
        w = w != nullptr ? w : this;
        const QString t = w->Edit->text();
        // More than two characters, not all blanks, are needed; for "ab" or three spaces the timer
        // stops and no search runs.
        if (!t.trimmed().isEmpty() && t.size() > 2)
            w->BuscTimer->start();
        else
            w->BuscTimer->stop();
    });

    ButP = new QPushButton(st->standardIcon(QStyle::SP_FileDialogContentsView),
                           QStringLiteral("&Procurar"), this);
    ButP->setObjectName(QStringLiteral("ButP"));
    ButP->setAutoDefault(false);
    // Placed just right of Edit, with its bottom edge level with Edit's bottom at y 42.
    ButP->setGeometry(5 + 672 + 1, 21 + 21 - (21 + A), 75 + 25 - 4, 21 + A);
    ButP->setToolTip(QStringLiteral("Procura pelo registro na tabela"));
    connect(ButP, &QPushButton::clicked, this, INNERMOST(ProcuraRegistro(true)));

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("Panel"));
    buildPanel(m_panel);

    buildTabs();

    // Alt shortcuts through the captions' mnemonics.
    PesqLabel->setBuddy(Edit);
    (void)charges;
    (void)selection;
}

void TBuscWin::buildPanel(QWidget* panel) {
    const bool charges = m_session.charges();
    const bool selection = m_session.selectionMode();
    QStyle* st = style();
    // The panel's buttons take their height from ButP, so build must create ButP before calling
    // buildPanel.
    const QSize butSize = ButP->size();

    ButO = new QPushButton(QStringLiteral("&OK"), panel);
    ButO->setObjectName(QStringLiteral("ButO"));
    ButO->setDefault(true);
    ButO->setToolTip(QStringLiteral("Conclui o procedimento e fecha a janela"));
    ButO->setGeometry(608, 71, 61, butSize.height());
    ButO->setEnabled(false);
    connect(ButO, &QPushButton::clicked, this, &QDialog::accept);
    ButX = new QPushButton(QStringLiteral("&Cancelar"), panel);
    ButX->setObjectName(QStringLiteral("ButX"));
    ButX->setAutoDefault(false);
    ButX->setToolTip(QStringLiteral("Cancela o procedimento e fecha a janela"));
    ButX->setGeometry(608 + 61 + 7, 71, butSize.width(), butSize.height());
    ButX->setEnabled(false);
    connect(ButX, &QPushButton::clicked, this, &QDialog::reject);

    if (!selection) {
        ButCadastro = new QPushButton(st->standardIcon(QStyle::SP_FileIcon),
                                      QStringLiteral("C&adastro"), panel);
        ButCadastro->setObjectName(QStringLiteral("ButCadastro"));
        ButCadastro->setAutoDefault(false);
        ButCadastro->setGeometry(8, 71, 90, butSize.height());
        ButCadastro->setToolTip(QStringLiteral("Exibe opções de cadastro"));
        const QString dialog =
            charges ? QStringLiteral("EditRegEntrCobr") : QStringLiteral("EditRegCli");
        QAction* a = m_controller.action(dialog);
        // Enabled only when the register action exists and is enabled, and, for the patient
        // register, when the listing group is enabled too.
        ButCadastro->setEnabled(a != nullptr && a->isEnabled() &&
                                (charges || m_args.RGroupListEnabled));
        connect(ButCadastro, &QPushButton::clicked, this, INNERMOST(AbreCadastro()));

        ButRelatorio = new QPushButton(st->standardIcon(QStyle::SP_FileDialogDetailedView),
                                       m_args.Relatorio, panel);
        ButRelatorio->setObjectName(QStringLiteral("ButRelatorio"));
        ButRelatorio->setAutoDefault(false);
        ButRelatorio->setGeometry(8 + 90 + 7, 71, 90, butSize.height());
        ButRelatorio->setToolTip(QStringLiteral("Exibe opções de relatórios"));
        QAction* r = m_controller.action(charges ? QStringLiteral("PopupMenuCobr")
                                                 : QStringLiteral("RelatOPC"));
        ButRelatorio->setEnabled(r != nullptr && r->isEnabled());
        connect(ButRelatorio, &QPushButton::clicked, this, INNERMOST(Relatorio()));
    }
    // Placed right of ButRelatorio, which exists only outside selection mode, so there is no
    // values button when selecting.
    if (charges && ButRelatorio != nullptr) {
        ButValores = new QPushButton(st->standardIcon(QStyle::SP_DialogApplyButton), {}, panel);
        ButValores->setObjectName(QStringLiteral("ButValores"));
        ButValores->setAutoDefault(false);
        ButValores->setGeometry(ButRelatorio->geometry().right() + 8, 71, 60, butSize.height());
        ButValores->setToolTip(QStringLiteral("Exibe os valores da cobrança"));
        QAction* v = m_controller.action(QStringLiteral("ChargeValues"));
        ButValores->setEnabled(v != nullptr && v->isEnabled());
        connect(ButValores, &QPushButton::clicked, this,
                INNERMOST(runAction(QStringLiteral("ChargeValues"))));
    }

    auto* ordLabel = new QLabel(QStringLiteral("Orde&nar Por:"), panel);
    ordLabel->move(300, 1);
    auto* pesqPor = new QLabel(QStringLiteral("P&esquisar Por:"), panel);
    pesqPor->move(7, 1);
    // Buddies are set once every control exists; the labels are captured by value and the members
    // reached through this.
    auto buddies = [=, this] {
        ordLabel->setBuddy(Combo2);
        pesqPor->setBuddy(Combo1);
        SitLabel->setBuddy(Combo3);
        PesqInitialDateLabel->setBuddy(Data1);
        PesqFinalDateLabel->setBuddy(Data2);
    };
    PesqInitialDateLabel =
        new QLabel(m_tipo == BuscTipo::Cliente    ? QStringLiteral("Nasci&mento")
                   : m_tipo == BuscTipo::Cobranca ? QStringLiteral("Venci&mento")
                                                  : QStringLiteral("Data Inicial"),
                   panel);
    PesqInitialDateLabel->move(321, 51);

    CheckData = new QCheckBox(panel);
    CheckData->setObjectName(QStringLiteral("CheckData"));
    CheckData->setGeometry(300, 51 + B, 17, 17);
    CheckData->setEnabled(m_args.DataEnabled);
    CheckData->setChecked(m_args.DataChecked);
    // The date edits follow the box only while it is visible, and the list is rebuilt at once.
    connect(CheckData, &QCheckBox::clicked, this, [this] {
        TBuscWin* w = activeBuscWin();
        w = w != nullptr ? w : this;
        const bool on = w->CheckData->isChecked() && w->CheckData->isVisible();
        w->Data1->setEnabled(on);
        w->Data2->setEnabled(on);
        w->AtualizaBusca();
    });

    PesqDeDateLabel = new QLabel(QStringLiteral("De"), panel);
    PesqDeDateLabel->move(300, 75);
    Data1 = new QDateEdit(panel);
    Data1->setObjectName(QStringLiteral("Data1"));
    Data1->setDisplayFormat(BrFormat::shortDateFormat());
    Data1->setCalendarPopup(true);
    Data1->setGeometry(300 + 15 + 3, 71, 120, 22);
    Data1->setEnabled(m_args.DataChecked);
    const QDateTime now = QDateTime::currentDateTime();
    // Charges start 720 × 3600 seconds (30 days) back, other lists 1200 months (100 years) back;
    // Data2 starts today.
    Data1->setDate(m_tipo == BuscTipo::Cobranca ? now.addSecs(-720LL * 3600).date()
                                                : now.addMonths(-1200).date());
    PesqFinalDateLabel = new QLabel(m_tipo == BuscTipo::Cliente    ? QStringLiteral("Na&scimento")
                                    : m_tipo == BuscTipo::Cobranca ? QStringLiteral("Vencimento")
                                                                   : QStringLiteral("Data Final"),
                                    panel);
    PesqFinalDateLabel->move(Data1->geometry().right() + 1 - C + 32, 51);
    PesqAteDateLabel = new QLabel(QStringLiteral("até"), panel);
    PesqAteDateLabel->move(Data1->geometry().right() + 1 + 3, 75);
    Data2 = new QDateEdit(panel);
    Data2->setObjectName(QStringLiteral("Data2"));
    Data2->setDisplayFormat(BrFormat::shortDateFormat());
    Data2->setCalendarPopup(true);
    Data2->setGeometry(Data1->geometry().right() + 1 + 3 + 20 + 3, 71, 120, 22);
    Data2->setDate(QDate::currentDate());
    Data2->setEnabled(m_args.DataChecked);

    ButA = new QPushButton(QStringLiteral("<>"), panel);
    ButA->setObjectName(QStringLiteral("ButA"));
    ButA->setAutoDefault(false);
    ButA->setGeometry(Data2->geometry().right() + 1 - 26, CheckData->y(), 24, 15 + A);
    ButA->setToolTip(QStringLiteral("Atualiza a tabela"));
    connect(ButA, &QPushButton::clicked, this, INNERMOST(Atualiza()));

    Combo1 = new QComboBox(panel);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(7, 20, 286, 22);
    Combo1->setToolTip(QStringLiteral("Pesquisa incremental e ordem de classificação"));
    connect(Combo1, &QComboBox::currentIndexChanged, this, INNERMOST(ColunaPesquisa()));

    Combo2 = new QComboBox(panel);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(300, 20, 286, 22);
    Combo2->setToolTip(QStringLiteral("Ordem de visualização"));
    Combo2->addItems({QStringLiteral("Aleatório"), QStringLiteral("Nome"),
                      charges ? QStringLiteral("Código da Cobrança") : QStringLiteral("Código")});
    // Ignored before the first show, so setting up the combos does not rebuild the list; showEvent
    // runs the first AtualizaBusca itself.
    auto rebuildFromList = [this] {
        TBuscWin* w = activeBuscWin();
        w = w != nullptr ? w : this;
        if (!w->m_shown)
            return;
        w->NJGrid->setFocus();
        w->AtualizaBusca();
    };
    connect(Combo2, &QComboBox::currentIndexChanged, this, rebuildFromList);

    SitLabel = new QLabel(charges ? QStringLiteral("&Filtrar cobranças por:")
                                  : QStringLiteral("&Filtrar consultas por:"),
                          panel);
    SitLabel->move(7, 51);
    Combo3 = new QComboBox(panel);
    Combo3->setObjectName(QStringLiteral("Combo3"));
    const int sitLeft = 7 + SitLabel->sizeHint().width() + 4;
    Combo3->setGeometry(sitLeft, 46, 7 + 286 - sitLeft, 22);
    Combo3->addItem(QStringLiteral("Qualquer registro"));
    if (charges) {
        Combo3->setToolTip(QStringLiteral("Situação da Cobrança"));
        Combo3->addItems({QStringLiteral("Não pagas"), QStringLiteral("Pagas")});
        // Clamped to the three entries, so an out-of-range SitIndex of 5 chooses "Pagas".
        Combo3->setCurrentIndex(qBound(0, m_args.SitIndex, 2));
    }
    // The situation filter is shown only for charges; readOptions reads 0 for it otherwise.
    SitLabel->setVisible(charges);
    Combo3->setVisible(charges);
    connect(Combo3, &QComboBox::currentIndexChanged, this, rebuildFromList);

    RadioGroupList = new QGroupBox(QStringLiteral("&Listagem"), panel);
    RadioGroupList->setObjectName(QStringLiteral("RadioGroupList"));
    RadioGroupList->setGeometry(ButO->x(), 2, ButX->geometry().right() - ButO->x() + 1, 66);
    RadioGroupList->setEnabled(m_args.RGroupListEnabled);
    RadioButtons = new QButtonGroup(RadioGroupList);
    auto* rl = new QVBoxLayout(RadioGroupList);
    rl->setContentsMargins(6, 2, 2, 2);
    rl->setSpacing(0);
    const QStringList items =
        charges ? QStringList{QStringLiteral("Componente de boleto"),
                              QStringLiteral("Preencher manualmente")}
                : QStringList{QStringLiteral("Qualquer"), QStringLiteral("Masculino"),
                              QStringLiteral("Feminino")};
    for (int i = 0; i < items.size(); ++i) {
        auto* rb = new QRadioButton(items[i], RadioGroupList);
        RadioButtons->addButton(rb, i);
        rl->addWidget(rb);
    }
    // PesJur is clamped to the listed choices: 0..1 for charges, 0..2 otherwise; out of range it
    // picks the nearest end.
    if (QAbstractButton* b = RadioButtons->button(qBound(0, m_args.PesJur, items.size() - 1)))
        b->setChecked(true);
    // The group is hidden for charges but still created, so RadioButtons exists for readOptions
    // and showOptions.
    RadioGroupList->setVisible(!charges);
    connect(RadioButtons, &QButtonGroup::idClicked, this, INNERMOST(AtualizaBusca()));
    buddies();
}

void TBuscWin::buildTabs() {
    QStyle* st = style();
    const QIcon all = st->standardIcon(QStyle::SP_DirHomeIcon);
    m_tabArea = new QWidget(this);
    auto* v = new QVBoxLayout(m_tabArea);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    PagS = new QTabBar(m_tabArea);
    PagS->setObjectName(QStringLiteral("PagS"));
    PagS->setToolTip(TabHint);
    PagS->setExpanding(false);
    PagS->setUsesScrollButtons(true);
    PagS->setDocumentMode(true);
    PagS->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid #a0a0a0; border-radius: 3px; padding: 3px 8px; "
        "margin: 1px; background: #f0f0f0; } QTabBar::tab:selected { background: #c8d8f0; }"));
    PagS->addTab(all, TodosS);
    v->addWidget(PagS);

    // The rows nest: the plan row lives on the professional row's page, the state row on
    // the plan row's page, and the grid on the state row's page.
    auto* pageS = new QFrame(m_tabArea);
    pageS->setObjectName(QStringLiteral("PageS"));
    pageS->setFrameShape(QFrame::StyledPanel);
    auto* vs = new QVBoxLayout(pageS);
    vs->setContentsMargins(2, 2, 2, 0);
    vs->setSpacing(0);
    v->addWidget(pageS, 1);
    auto* middle = new QFrame(pageS);
    middle->setObjectName(QStringLiteral("PageI"));
    middle->setFrameShape(QFrame::StyledPanel);
    auto* h = new QHBoxLayout(middle);
    h->setContentsMargins(2, 2, 0, 2);
    h->setSpacing(0);
    NJGrid = new QTableView(middle);
    NJGrid->setObjectName(QStringLiteral("NJGrid"));
    NJGrid->setModel(&m_session.model());
    NJGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    NJGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    NJGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NJGrid->setAlternatingRowColors(false);
    NJGrid->setStyleSheet(QStringLiteral("QTableView { background: #ffffe1; }"));
    NJGrid->verticalHeader()->setDefaultSectionSize(20);
    NJGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    NJGrid->verticalHeader()->setFixedWidth(22);
    NJGrid->verticalHeader()->setTextElideMode(Qt::ElideRight);
    NJGrid->setCornerButtonEnabled(false);
    NJGrid->setToolTip(QStringLiteral("Dê Duplo Clique no registro selecionado\n") +
                       (m_session.charges()
                            ? QStringLiteral("para alterar os valores da cobrança")
                            : QStringLiteral("para visualizar todos os dados do cadastro")));
    // The filter keeps GridButton over the header corner whenever the grid is resized.
    NJGrid->installEventFilter(this);
    h->addWidget(NJGrid, 1);
    PagD = new QTabBar(middle);
    PagD->setObjectName(QStringLiteral("PagD%1").arg(m_args.WinNum));
    PagD->setShape(QTabBar::RoundedEast);
    PagD->setToolTip(TabHint);
    PagD->setExpanding(false);
    PagD->addTab(TodosD);
    h->addWidget(PagD, 0, Qt::AlignTop);
    vs->addWidget(middle, 1);
    PagI = new QTabBar(pageS);
    PagI->setObjectName(QStringLiteral("PagI%1").arg(m_args.WinNum));
    PagI->setShape(QTabBar::RoundedSouth);
    PagI->setToolTip(TabHint);
    PagI->setExpanding(false);
    PagI->setUsesScrollButtons(true);
    PagI->addTab(all, TodosI);
    vs->addWidget(PagI);
    for (QTabBar* bar : {PagS, PagI, PagD}) {
        // Empty data on tab 0 makes tabValue and selectTab treat it as "all".
        bar->setTabData(0, QString());
        connect(bar, &QTabBar::currentChanged, this, [this] {
            TBuscWin* w = activeBuscWin();
            w = w != nullptr ? w : this;
            // Tab changes before the first show, and those made with signals blocked, do not
            // rebuild the list.
            if (w->m_shown)
                w->AtualizaBusca();
        });
    }

    // A child of the grid laid over the corner between the two headers by placeGridButton.
    GridButton = new QToolButton(NJGrid);
    GridButton->setObjectName(QStringLiteral("NJGridIButton"));
    GridButton->setCursor(Qt::PointingHandCursor);
    GridButton->setIcon(st->standardIcon(QStyle::SP_FileDialogListView));
    GridButton->setToolTip(QStringLiteral("Para exportar ou filtrar a tabela, Clique aqui!"));
    QAction* bg = m_controller.action(QStringLiteral("BotaoGrid"));
    GridButton->setEnabled(bg != nullptr && bg->isEnabled());
    connect(GridButton, &QToolButton::clicked, this,
            INNERMOST(runAction(QStringLiteral("BotaoGrid"))));

    // Charges open their values; patient lists open the register only outside selection mode and
    // when listing is enabled.
    connect(NJGrid, &QTableView::doubleClicked, this, [this] {
        TBuscWin* w = activeBuscWin();
        w = w != nullptr ? w : this;
        if (w->m_session.charges())
            w->runAction(QStringLiteral("ChargeValues"));
        else if (!w->m_session.selectionMode() && w->m_args.RGroupListEnabled)
            w->AbreCadastro();
    });
    connect(NJGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The session's cursor follows the grid's current row, except while code is moving
                // the grid under m_syncing.
                if (!m_syncing && current.isValid())
                    m_session.grid().MoveTo(current.row());
            });
    connect(NJGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                if (m_syncing)
                    return;
                // m_syncing keeps each session.select from coming back through selectionChanged
                // into mirrorSelection.
                m_syncing = true;
                for (const QItemSelectionRange& r : deselected)
                    for (int row = r.top(); row <= r.bottom(); ++row)
                        m_session.select(m_session.keyAt(row), false);
                for (const QItemSelectionRange& r : selected)
                    for (int row = r.top(); row <= r.bottom(); ++row)
                        m_session.select(m_session.keyAt(row), true);
                m_syncing = false;
                setWindowTitle(m_session.selectionCaptionText());
                NJGrid->viewport()->update();
            });
    // Selections made on the session by code are redrawn on the grid; ones that came from the grid
    // are skipped.
    connect(&m_session, &BuscSession::selectionChanged, this, [this](const QString&, bool) {
        if (!m_syncing)
            mirrorSelection();
    });
    connect(&m_session, &BuscSession::tabQueryOpened, this, &TBuscWin::tabQueryOpened);
}

void TBuscWin::mirrorSelection() {
    // The selection is kept by code: show it on the grid's rows.
    m_syncing = true;
    QItemSelection sel;
    const int rows = m_session.model().rowCount();
    const int selected = m_session.selectedCount();
    int found = 0;
    QItemSelectionModel* sm = NJGrid->selectionModel();
    sm->clearSelection();
    // The walk stops once selectedCount rows are found, so a selection in the first rows of a long
    // list ends early.
    for (int row = 0; row < rows && found < selected; ++row)
        if (m_session.isSelected(m_session.keyAt(row))) {
            sel.select(m_session.model().index(row, 0), m_session.model().index(row, 0));
            ++found;
        }
    sm->select(sel, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_syncing = false;
    setWindowTitle(m_session.selectionCaptionText());
    NJGrid->viewport()->update();
}

void TBuscWin::applyColumns() {
    const QFontMetrics fm(NJGrid->font());
    const int charWidth = displayCharWidth(fm);
    for (int c = 0; c < m_session.columns.size(); ++c) {
        const BuscColumn& col = m_session.columns[c];
        const int titleWidth = fm.horizontalAdvance(col.title) + 12;
        // The larger of the column's characters times the display width plus 8 and the title's
        // width capped at 160. For width 10 with 7-pixel characters and a 100-pixel title: max(78,
        // min(112, 160)) = 112.
        NJGrid->setColumnWidth(c, qMax(col.width * charWidth + 8, qMin(titleWidth, 160)));
    }
}

void TBuscWin::placeGridButton() {
    const int f = NJGrid->frameWidth();
    // Covers the corner: as wide as the vertical header and as tall as the horizontal one, inside
    // the frame.
    GridButton->setGeometry(f, f, NJGrid->verticalHeader()->width(),
                            NJGrid->horizontalHeader()->height());
    GridButton->raise();
}

void TBuscWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Setup runs on the first show only; a window shown again keeps its list and tabs.
    if (m_shown)
        return;
    m_shown = true;
    // The list is built before the search fields are added, and Combo1's signals are blocked while
    // it is filled.
    AtualizaBusca();
    const QStringList fields = m_session.searchFields();
    {
        const QSignalBlocker block(Combo1);
        Combo1->addItems(fields);
        // Clamped to the fields present: Coluna 5 with three fields chooses the third, and any
        // negative value the first.
        Combo1->setCurrentIndex(qBound(0, m_args.Coluna, static_cast<int>(fields.size()) - 1));
    }
    // ColunaPesquisa runs only when a column other than the first is chosen, since the blocked
    // signal did not call it.
    if (Combo1->currentIndex() > 0)
        ColunaPesquisa();
    PesqLabel->setText(m_session.PesqLabelText());
    applyColumns();
    placeGridButton();
    syncGridRow(true);
    // Tabs are filled on a worker for non-charge lists outside selection mode, and for charges
    // outside selection mode when no charge filter is set; otherwise OK and Cancel are enabled at
    // once.
    const bool fillTabs =
        !m_session.selectionMode() && !m_session.charges() && (m_tipo != BuscTipo::Cobranca);
    const BuscWinControl* c = control();
    const bool chargeFilter = c != nullptr && !c->CobrFilter.isEmpty();
    if (fillTabs || (m_session.charges() && !chargeFilter && !m_session.selectionMode()))
        PreencheAbas();
    else
        enableOkCancel();
    Edit->setFocus();
}

void TBuscWin::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // dx is how much wider the window is than its designed width; Edit grows by it and the
    // right-hand controls shift by it.
    const int dx = width() - WinWidth;
    Edit->setGeometry(5, 21, 672 + dx, Edit->height());
    ButP->move(5 + 672 + dx + 1, ButP->y());
    m_panel->setGeometry(0, height() - PanelHeight, width(), PanelHeight);
    ButO->move(608 + dx, ButO->y());
    ButX->move(608 + 61 + 7 + dx, ButX->y());
    RadioGroupList->move(ButO->x(), RadioGroupList->y());
    // The tab area runs from 4 pixels below Edit down to the top of the panel.
    const int top = Edit->geometry().bottom() + 1 + 4;
    m_tabArea->setGeometry(3, top, width() - 4, height() - top - PanelHeight);
    if (m_shown)
        placeGridButton();
}

void TBuscWin::closeEvent(QCloseEvent* event) {
    // Alt+F4 is refused until the window is ready.
    if (!ButX->isEnabled()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TBuscWin::keyPressEvent(QKeyEvent* event) {
    // F4 and Enter are swallowed while Cancel or OK are disabled, so neither closes the window
    // before the tabs are ready.
    if (event->key() == Qt::Key_F4 && !ButX->isEnabled()) {
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !ButO->isEnabled()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TBuscWin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == NJGrid && event->type() == QEvent::Resize && m_shown)
        placeGridButton();
    return QDialog::eventFilter(watched, event);
}

void TBuscWin::reject() {
    // Escape and the Cancel button close the window only once Cancel is enabled.
    if (ButX->isEnabled())
        QDialog::reject();
}

void TBuscWin::enableOkCancel() {
    // From here tabQueryOpened keeps the tabs in step, and refreshes also reopen the plans and tab
    // queries.
    m_abasReady = true;
    ButO->setEnabled(true);
    ButX->setEnabled(true);
}

void TBuscWin::readOptions() {
    BuscOptions& o = m_session.options;
    o.S = tabValue(PagS);
    o.I = tabValue(PagI);
    o.D = tabValue(PagD);
    o.order = Combo2->currentIndex();
    // The situation is read only when its combo is shown or the list is of charges, and is 0
    // otherwise.
    o.situation = Combo3->isVisible() || m_session.charges() ? Combo3->currentIndex() : 0;
    o.dateOn = CheckData->isChecked() && CheckData->isEnabled();
    o.start = Data1->date();
    o.end = Data2->date();
    // checkedId is -1 when no radio is checked, which is read as 0.
    o.listagem = qMax(0, RadioButtons->checkedId());
    if (const BuscWinControl* c = control(); c != nullptr && m_session.charges()) {
        o.cobrFilter = c->CobrFilter;
        o.filtraCobr = c->FiltraCobrText;
    }
}

void TBuscWin::AtualizaBusca() {
    const WaitCursor wait;
    m_listStale = false;
    // Kept so a failed rebuild can put the previous options back in both the session and the
    // controls.
    const BuscOptions lastGood = m_session.options;
    readOptions();
    // Outside selection mode a rebuild starts with nothing selected; syncGridRow then selects the
    // current row alone.
    if (!m_session.selectionMode()) {
        m_syncing = true;
        m_session.clearSelection();
        m_syncing = false;
    }
    if (!m_session.AtualizaBusca()) {
        // The error was reported; the controls go back to the list still shown.
        m_session.options = lastGood;
        showOptions(lastGood);
    }
    // The session may change the end date while rebuilding; Data2 takes it with signals blocked so
    // no second rebuild starts.
    if (m_session.options.end != Data2->date()) {
        const QSignalBlocker block(Data2);
        Data2->setDate(m_session.options.end);
    }
    syncGridRow(true);
    // In selection mode the rows ticked before the rebuild stay ticked.
    if (m_session.selectionMode() && m_session.selectedCount() > 0)
        mirrorSelection();
    else
        updateCaption();
}

void TBuscWin::showOptions(const BuscOptions& o) {
    // Every filter control is blocked so putting the old options back does not start another
    // rebuild.
    const QSignalBlocker bs(PagS);
    const QSignalBlocker bi(PagI);
    const QSignalBlocker bd(PagD);
    const QSignalBlocker b2(Combo2);
    const QSignalBlocker b3(Combo3);
    const QSignalBlocker br(RadioButtons);
    const QSignalBlocker bc(CheckData);
    selectTab(PagS, o.S);
    selectTab(PagI, o.I);
    selectTab(PagD, o.D);
    Combo2->setCurrentIndex(o.order);
    if (Combo3->isVisible() || m_session.charges())
        Combo3->setCurrentIndex(o.situation);
    if (QAbstractButton* b = RadioButtons->button(o.listagem))
        b->setChecked(true);
    // The box is set only when it is enabled, matching readOptions, which takes a disabled box as
    // off.
    if (CheckData->isEnabled()) {
        CheckData->setChecked(o.dateOn);
        Data1->setEnabled(o.dateOn);
        Data2->setEnabled(o.dateOn);
    }
}

void TBuscWin::updateCaption() {
    setWindowTitle(m_session.caption());
}

void TBuscWin::syncGridRow(bool select) {
    // With no active grid or no current record the grid is left as it is.
    const int row = m_session.grid().Active() ? m_session.grid().RecNo() : -1;
    if (row < 0)
        return;
    m_syncing = true;
    const QModelIndex idx = m_session.model().index(row, 0);
    // Outside selection mode the current row alone is selected, on the grid and in the session; in
    // selection mode only the current index moves and the ticked rows stay.
    const auto flags = select && !m_session.selectionMode()
                           ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                           : QItemSelectionModel::NoUpdate;
    NJGrid->selectionModel()->setCurrentIndex(idx, flags);
    if (select && !m_session.selectionMode()) {
        m_session.clearSelection();
        m_session.select(m_session.keyAt(row), true);
    }
    NJGrid->scrollTo(idx, QAbstractItemView::PositionAtCenter);
    m_syncing = false;
}

void TBuscWin::ColunaPesquisa() {
    // When the session refuses the column, the edit, label and widths stay as they were.
    if (!m_session.ColunaPesquisa(Combo1->currentText()))
        return;
    Edit->setMaxLength(m_session.searchMaxLength());
    PesqLabel->setText(m_session.PesqLabelText());
    PesqLabel->adjustSize();
    applyColumns();
    syncGridRow(false);
}

void TBuscWin::ProcuraRegistro(bool messages) {
    const BuscSession::Search r = m_session.ProcuraRegistro(Edit->text(), messages);
    switch (r) {
    // With no text an explicit search puts the focus back on Edit; a timer search does nothing.
    case BuscSession::Search::EmptyText:
        if (messages)
            Edit->setFocus();
        break;
    // A hit, including one found after the session cleared its filters, moves the grid to the
    // found row and refreshes the caption.
    case BuscSession::Search::FoundAfterReset:
    case BuscSession::Search::Found:
        syncGridRow(true);
        updateCaption();
        break;
    default:
        break;
    }
}

void TBuscWin::runAction(const QString& name, const QVariant& argument) {
    QAction* a = m_controller.action(name);
    // A missing or disabled action is skipped without a message; the argument travels in the
    // action's data.
    if (a == nullptr || !a->isEnabled())
        return;
    a->setData(argument);
    a->trigger();
}

bool TBuscWin::locateCurrent() {
    // When the current record is gone the user is told, the table is read again and the list
    // rebuilt; false stops the caller.
    if (m_session.locateCurrent())
        return true;
    ExibeMensagem(recordGoneText(), mtWarning, mbOK);
    {
        const WaitCursor wait;
        m_session.table().Refresh();
    }
    AtualizaBusca();
    return false;
}

void TBuscWin::AbreCadastro() {
    // The dialog opens on the row under the cursor, or not at all.
    if (!locateCurrent())
        return;
    runAction(m_session.charges() ? QStringLiteral("EditRegEntrCobr")
                                  : QStringLiteral("EditRegCli"));
    // An edit the charge dialog left open is cancelled before the table is refreshed.
    if (m_session.charges() && m_session.table().State() != DataSetState::Browse)
        m_session.table().Cancel();
    {
        const WaitCursor wait;
        m_session.table().Refresh();
        // The dialog may have registered a health plan.
        if (m_abasReady)
            m_session.plans().Refresh();
    }
    AtualizaBusca();
}

void TBuscWin::Atualiza() {
    // The tab queries are reopened only once the tabs have been filled. Their tabQueryOpened may
    // mark the list stale, but the AtualizaBusca below rebuilds it first and clears the mark.
    if (m_abasReady)
        m_session.refreshTabQueries(true);
    AtualizaBusca();
}

void TBuscWin::Relatorio() {
    // An empty or inactive list runs MsgNotList instead of opening a report.
    if (!m_session.grid().Active() || m_session.grid().IsEmpty()) {
        runAction(QStringLiteral("MsgNotList"));
        return;
    }
    if (!locateCurrent())
        return;
    if (m_session.charges())
        runAction(QStringLiteral("PopupMenuCobr"));
    else
        runAction(QStringLiteral("RelatOPC"), QStringLiteral("Cliente"));
}

// ---- Tab filling

void TBuscWin::PreencheAbas() {
    // Only copied values cross to the worker; the window itself is reached through a QPointer back
    // on the interface thread.
    const QString connection = m_session.dm().IBD().connectionName();
    const bool charges = m_session.charges();
    const BuscWinControl* c = control();
    const QString professional =
        c != nullptr && c->professionalRestriction ? c->professionalRestriction() : QString();
    QPointer<TBuscWin> self(this);
    m_thread = new TXThread(
        [connection, charges, professional, self](TXThread& thread) {
            AbasData data = fetchAbas(connection, charges, professional,
                                      [&thread] { return thread.stopRequested(); });
            if (thread.stopRequested())
                return;
            // Controls change only on the interface thread.
            QMetaObject::invokeMethod(
                qApp,
                [self, data] {
                    // The window may be gone when the queued call runs; the QPointer is then null
                    // and nothing happens.
                    if (self != nullptr)
                        self->applyAbas(data);
                },
                Qt::QueuedConnection);
        },
        this);
    m_thread->setObjectName(QStringLiteral("ThreadXSelect-%1").arg(PreencheAbasJob));
    m_thread->start();
}

void TBuscWin::applyAbas(const AbasData& data) {
    // A failed filling is told as an error, never shown as a clinic without tabs; the window
    // stays usable on the tabs that came.
    if (!data.ok)
        m_session.dm().reportError(std::make_exception_ptr(DataError(
            QStringLiteral("As abas da listagem não puderam ser preenchidas."), data.error)));
    const QSignalBlocker bs(PagS);
    const QSignalBlocker bi(PagI);
    const QSignalBlocker bd(PagD);
    const QIcon female = personIcon(QColor(214, 84, 150));
    const QIcon male = personIcon(QColor(52, 101, 190));
    for (const AbasData::Professional& p : data.professionals)
        addTab(PagS, p.name, p.sex == QLatin1String("F") ? female : male);
    // The window is disabled while the state and plan tabs are added, then enabled again together
    // with OK and Cancel.
    setEnabled(false);
    for (const QString& s : data.states)
        addTab(PagD, s);
    for (const QString& p : data.plans)
        addTab(PagI, p, planIcon());
    enableOkCancel();
    setEnabled(true);
    // From now on the plan query is kept open: a refresh or a workstation notice reopens it
    // and the plan tabs follow (as the state tabs follow the state query).
    if (!m_session.plans().Active())
        m_session.refreshTabQueries(false);
}

void TBuscWin::tabQueryOpened(TDataSet* query) {
    // Until applyAbas has run the tabs are still being filled, so a reopened query changes
    // nothing.
    if (!m_abasReady)
        return;
    const bool plans = query == &m_session.plans();
    if (updateTabs(plans ? PagI : PagD,
                   plans ? m_session.planCaptions() : m_session.stateCaptions(),
                   plans ? planIcon() : QIcon())) {
        // The chosen tab is gone: list again under "all", unless a rebuild that reads the
        // tabs anew comes first (the refresh button opens the queries before rebuilding).
        m_listStale = true;
        // Deferred to the event loop, so a rebuild already under way clears m_listStale first and
        // this one is skipped.
        QTimer::singleShot(0, this, [this] {
            if (m_shown && m_listStale)
                AtualizaBusca();
        });
    }
}

// Adds each caption not yet present (exact comparison), hides tabs whose caption is no longer
// listed (comparison ignoring case), and returns whether the chosen tab was hidden, after moving
// the choice to "all".
bool TBuscWin::updateTabs(QTabBar* bar, const QStringList& captions, const QIcon& icon) {
    const QSignalBlocker block(bar);
    for (const QString& c : captions) {
        bool present = false;
        for (int i = 1; i < bar->count() && !present; ++i)
            present = bar->tabData(i).toString() == c;
        if (!present)
            addTab(bar, c, icon);
    }
    // Hiding the chosen tab moves the choice by itself: remember it first.
    const int current = bar->currentIndex();
    bool currentHidden = false;
    for (int i = 1; i < bar->count(); ++i) {
        const QString caption = bar->tabData(i).toString();
        const bool shown = std::any_of(captions.cbegin(), captions.cend(), [&](const QString& c) {
            return c.compare(caption, Qt::CaseInsensitive) == 0;
        });
        bar->setTabVisible(i, shown);
        if (!shown && current == i)
            currentHidden = true;
    }
    if (currentHidden)
        bar->setCurrentIndex(0);
    return currentHidden;
}

// ---- Entry point

bool NewBuscWin(TDataSet& Tabela, const QString& Codigo, const QString& Nome, int Coluna,
                const QString& Tipo, const QString& Relatorio, bool DataEnabled, bool DataChecked,
                bool RGroupListEnabled, bool MultReg, int SitIndex, int PesJur, int WinNum) {
    TComponentes* controller = TComponentes::instance();
    // Fails without a controller or with a window number outside 1..MaxWindows, before any count
    // is changed.
    if (controller == nullptr || WinNum < 1 || WinNum > BuscWinControl::MaxWindows)
        return false;
    BuscWinControl& ctl = buscWinControl(*controller);
    // WinAtivo counts the nesting. Leave lowers it and clears this number's slots on every way
    // out, exceptions included, as the last local to be destroyed.
    ++ctl.WinAtivo;
    struct Leave {
        BuscWinControl& c;
        int n;
        ~Leave() {
            c.Sessions[n] = nullptr;
            c.BuscWin[n] = nullptr;
            --c.WinAtivo;
        }
    } leave{ctl, WinNum};

    // Marking of selected patients applies only when the controller enables it and the table is
    // not a query.
    BuscSession session(Tabela.dm(), Tabela, buscTipo(Tipo),
                        ctl.TBPacientSelectedVisible && !Tabela.isQuery(), WinNum);
    ctl.Sessions[WinNum] = &session;
    ctl.ItemColuna = Coluna;
    // The code is located only for patient lists; the name is located in the charge's or the
    // patient's name field, with the two flags passed as given.
    if (!Codigo.isEmpty() && !session.charges())
        Tabela.Locate(QStringLiteral("PAC_CODPACIENTE"), Codigo);
    if (!Nome.isEmpty())
        Tabela.Locate(session.charges() ? QStringLiteral("NomeSacado")
                                        : QStringLiteral("PAC_PACIENTE"),
                      Nome, {true, true});

    BuscWinArgs args{Codigo,    Nome,        Coluna,      Tipo,
                     Relatorio, DataEnabled, DataChecked, RGroupListEnabled,
                     MultReg,   SitIndex,    PesJur,      WinNum};
    // A nested browse window opens over the active modal one, otherwise over the main window.
    QWidget* parent = QApplication::activeModalWidget();
    if (parent == nullptr)
        parent = mainWindowWidget();
    auto* win = new TBuscWin(*controller, session, args, parent);
    ctl.BuscWin[WinNum] = win;
    CalculaTamanhoJanela(win);
    const bool ok = win->exec() == QDialog::Accepted;
    // finish reads the outcome while the window still exists; the window is deleted before the
    // slots are cleared by Leave.
    const bool result = session.finish(ok, MultReg, ctl.CodList, DataEnabled);
    delete win;
    return result;
}

void registerBrowse(TComponentes& controller, TDM& dm) {
    buscWinControl(controller);
    // The charges table is added only when the data module does not have one yet.
    if (dm.TBCobr == nullptr)
        dm.TBCobr = dm.addDataSet(QStringLiteral("TBCobr"), QStringLiteral("COBRANCAS"));
    // TBuscWin finds these actions by name and enables its buttons from whether each exists and is
    // enabled.
    controller.addAction(QStringLiteral("EditRegCli"), QStringLiteral("Cadastro de Pacientes"));
    controller.addAction(QStringLiteral("EditRegEntrCobr"),
                         QStringLiteral("Cadastro de Cobranças"));
    controller.addAction(QStringLiteral("RelatOPC"), QStringLiteral("Relatórios"));
    controller.addAction(QStringLiteral("BotaoGrid"), QStringLiteral("Exportar ou filtrar"),
                         QStringLiteral("Para exportar ou filtrar a tabela, Clique aqui!"));
    controller.addAction(QStringLiteral("MsgNotList"), QStringLiteral("A lista esta vazia!"));
    controller.addAction(QStringLiteral("PopupMenuCobr"), QStringLiteral("Opções da cobrança"));
    controller.addAction(QStringLiteral("ChargeValues"), QStringLiteral("Valores da cobrança"),
                         QStringLiteral("Exibe os valores da cobrança"));
}
