/*
 * Builds the main window: menus whose entries mirror the controller's named actions, two rows of
 * buttons that trigger those actions, and a status bar with a progress bar, lock-key panels, a
 * busy lamp and a clock. Each entry combines its own "allowed" flag with its action's enabled
 * state; MenuButVisiv then derives the buttons and some action rights from the entries. Closing
 * runs closeEvent, then the shutdown hooks, then exitBackup, then finalStep, with timers that end
 * the process if a step stalls. The first window constructed is the one instance() returns.
 */
#include "shell/fprincipal.h"

#include "core/brformat.h"
#include "core/listcomp.h"
#include "core/mainactions.h"
#include "core/traduz.h"
#include "ui/busylamp.h"
#include "version.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSessionManager>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Set by the first window constructed, and cleared by its destructor only, so a second window
// neither replaces it nor clears it.
TClinicaJanelaMenuPrincipal* g_main = nullptr;

// Names of the dynamic properties stored on menu entries and buttons: the entry's own right, the
// controller action it runs, and whether it keeps its own caption.
const char* const kAllowed = "allowed";
const char* const kActionName = "actionName";
const char* const kFixedCaption = "fixedCaption";

// A long button caption on two lines, broken at the space nearest its middle.
QString twoLines(const QString& text) {
    // Captions shorter than 14 characters stay on one line. For "Atualizar informações" (21
    // characters, middle at 10) the space at 9 is the nearest, giving "Atualizar" over
    // "informações". On a tie the earlier space wins, because the comparison is strict.
    if (text.size() < 14)
        return text;
    qsizetype best = -1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char(' ') &&
            (best < 0 || qAbs(i - text.size() / 2) < qAbs(best - text.size() / 2)))
            best = i;
    // A long caption with no space cannot be broken and is returned unchanged.
    if (best < 0)
        return text;
    QString out = text;
    out[best] = QLatin1Char('\n');
    return out;
}

QString programTitle() {
    return QStringLiteral("Tavorine");
}

// "ResizeForms": "0" when the scaling switch is on (the default), "1" when off.
QString readResizeForms() {
    // With no stored value the default "0" is read, which means the scaling switch is on.
    QSettings s(QStringLiteral("Tavorine"), QStringLiteral("Tavorine"));
    return s.value(QStringLiteral("Config/ResizeForms"), QStringLiteral("0")).toString();
}

void writeResizeForms(const QString& value) {
    QSettings s(QStringLiteral("Tavorine"), QStringLiteral("Tavorine"));
    s.setValue(QStringLiteral("Config/ResizeForms"), value);
}

} // namespace

TClinicaJanelaMenuPrincipal::TClinicaJanelaMenuPrincipal(TComponentes& controller,
                                                         MainWindowHooks hooks, QWidget* parent)
    : QMainWindow(parent)
    , m_controller(controller)
    , m_hooks(std::move(hooks)) {
    if (g_main == nullptr)
        g_main = this;
    setObjectName(QStringLiteral("ClinicaJanelaMenuPrincipal"));
    setWindowTitle(programTitle());
    // The actions must exist before buildMenus and buildPanels run, because addEntry and
    // makeButton dereference the action they look up.
    registerMainActions(m_controller);
    // The board's refresh (button, menu entries, the board's menu) apart from
    // AtualizaInfQuadros, which rebuilds every tile and shows only when offered.
    m_controller.addAction(QStringLiteral("RefreshBoard"), QStringLiteral("Atualizar informações"),
                           QStringLiteral("Atualizar informações dos agendamentos"),
                           QStringLiteral("Movimentação"));
    if (QAction* a = m_controller.action(QStringLiteral("AtualizaInfQuadros"))) {
        a->setToolTip(QStringLiteral("Atualizar informações das consultas"));
        a->setStatusTip(a->toolTip());
        // Hidden from the start; buildPanels shows its button only while the action is visible.
        a->setVisible(false);
    }
    m_controller.setHandler(QStringLiteral("Sair"), [this] { close(); });
    m_controller.setHandler(QStringLiteral("MenuAjudaSobre"), [this] { showAbout(); });

    buildMenus();
    buildPanels();
    buildStatusBar();
    // 782 by 530 is the size of the client area; the heights of the menu bar and the status bar
    // are added so that the area keeps that size.
    resize(782, 530 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());

    m_timerFecharAgora = new QTimer(this);
    m_timerFecharAgora->setObjectName(QStringLiteral("TimerFecharAgora"));
    m_timerFecharAgora->setInterval(2000);
    // Polls every 2000 ms once the first show starts it: when FecharAgora is set and no notice is
    // being received, the window closes itself.
    connect(m_timerFecharAgora, &QTimer::timeout, this, [this] {
        const bool receiving = m_hooks.receivingNotice && m_hooks.receivingNotice();
        if (FecharAgora && !receiving)
            close();
    });
    m_timerClose = new QTimer(this);
    m_timerClose->setObjectName(QStringLiteral("TimerClose"));
    // A 35000 ms single shot started in closeEvent: if a shutdown step stalls, it runs finalStep
    // anyway. exitBackup stops it while a backup is written.
    m_timerClose->setInterval(35000);
    m_timerClose->setSingleShot(true);
    connect(m_timerClose, &QTimer::timeout, this, [this] { finalStep(); });
    m_timerTerminate = new QTimer(this);
    m_timerTerminate->setObjectName(QStringLiteral("TimerTerminate"));
    m_timerTerminate->setInterval(10000);
    m_timerTerminate->setSingleShot(true);
    // 10000 ms after finalStep, the process is ended through the hook, or else by std::_Exit(0),
    // which skips destructors and atexit handlers.
    connect(m_timerTerminate, &QTimer::timeout, this, [this] {
        if (m_hooks.endProcessNow)
            m_hooks.endProcessNow();
        else
            std::_Exit(0);
    });

    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager& manager) { commitData(manager); });
    // Installed on the whole application, so every key press in any widget passes through
    // eventFilter, which keeps the lock panels in step.
    qApp->installEventFilter(this);
}

TClinicaJanelaMenuPrincipal::~TClinicaJanelaMenuPrincipal() {
    if (g_main == this)
        g_main = nullptr;
}

TClinicaJanelaMenuPrincipal* TClinicaJanelaMenuPrincipal::instance() {
    return g_main;
}

QAction* TClinicaJanelaMenuPrincipal::addEntry(QMenu* menu, const QString& entryName,
                                               const QString& actionName, const QString& caption) {
    QAction* target = m_controller.action(actionName);
    // An empty caption makes the entry follow the action's text; a given caption is fixed and
    // stays on later changes.
    auto* entry = new QAction(caption.isEmpty() ? target->text() : caption, this);
    entry->setObjectName(entryName);
    entry->setProperty(kAllowed, true);
    entry->setProperty(kActionName, actionName);
    entry->setProperty(kFixedCaption, !caption.isEmpty());
    // The handler can tell which entry ran it (one command starts differently from its
    // own menu entry).
    connect(entry, &QAction::triggered, target, [target, entry] {
        if (target->isEnabled())
            triggerFrom(target, entry->objectName());
    });
    // Any change to the action, such as its text, enabled state or check, is copied to the entry
    // at once.
    connect(target, &QAction::changed, entry, [this, entry] { updateEntry(entry); });
    menu->addAction(entry);
    m_entries.append(entry);
    updateEntry(entry);
    return entry;
}

void TClinicaJanelaMenuPrincipal::updateEntry(QAction* entry) {
    QAction* target = m_controller.action(entry->property(kActionName).toString());
    if (target == nullptr)
        return;
    if (!entry->property(kFixedCaption).toBool())
        entry->setText(target->text());
    // An entry is enabled only when both its own right and its action allow it, so neither side
    // can enable it alone.
    entry->setEnabled(entry->property(kAllowed).toBool() && target->isEnabled());
    // Only a checkable action turns the entry checkable; an entry is never turned back.
    if (target->isCheckable()) {
        entry->setCheckable(true);
        entry->setChecked(target->isChecked());
    }
}

QAction* TClinicaJanelaMenuPrincipal::menuEntry(const QString& name) const {
    // A linear search; the first entry with that object name wins, and an unknown name gives null.
    for (QAction* e : m_entries)
        if (e->objectName() == name)
            return e;
    return nullptr;
}

void TClinicaJanelaMenuPrincipal::setEntryAllowed(const QString& name, bool allowed) {
    // An unknown name is ignored without an error.
    if (QAction* e = menuEntry(name)) {
        e->setProperty(kAllowed, allowed);
        updateEntry(e);
    }
}

QPushButton* TClinicaJanelaMenuPrincipal::button(const QString& name) const {
    for (QPushButton* b : m_buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

void TClinicaJanelaMenuPrincipal::buildMenus() {
    QMenuBar* bar = menuBar();
    // Entries named "Mn..." that run the controller's action of the second name.
    const auto addEntries =
        [this](QMenu* menu, std::initializer_list<std::pair<const char*, const char*>> list) {
            for (const auto& [entry, action] : list)
                addEntry(menu, QString::fromLatin1(entry), QString::fromLatin1(action));
        };

    QMenu* cad = bar->addMenu(QStringLiteral("&Cadastros"));
    addEntries(cad, {{"MnEmpresa", "Empresa"},
                     {"MnEspec", "Especializacao"},
                     {"MnConv", "Convenio"},
                     {"MnProfiss", "Profissionais"},
                     {"MnClientes", "Clientes"},
                     {"MnCadHorario", "Horario"},
                     {"MnCadBloqueios", "Bloqueios"},
                     {"MnCadRelatorio", "Relatorio"}});
    cad->addSeparator();
    addEntry(cad, QStringLiteral("MnSair"), QStringLiteral("Sair"));

    QMenu* mov = bar->addMenu(QStringLiteral("&Movimentação"));
    QMenu* recep = mov->addMenu(QStringLiteral("Recepção"));
    addEntry(recep, QStringLiteral("MnAgendamentos"), QStringLiteral("Agendamentos"));
    QMenu* cmd = recep->addMenu(QStringLiteral("Comandos"));
    addEntry(cmd, QStringLiteral("MnCmdHorario"), QStringLiteral("Horario"),
             QStringLiteral("&Horários de Atendimento"));
    addEntry(cmd, QStringLiteral("MnCmdBloqueios"), QStringLiteral("Bloqueios"),
             QStringLiteral("&Bloqueios"));
    addEntries(cmd, {{"MnCmdMarcaConsulta", "MarcaConsulta"},
                     {"MnCmdConsultasMarcadas", "ConsultasMarcadas"},
                     {"MnCmdRelatAgend", "MenuRelatGeralAgendOPC"},
                     {"MnCmdEmitCobr", "EmitCobrAgend"},
                     {"MnCmdAtualiza", "RefreshBoard"}});
    addEntries(
        mov, {{"MnMarcaConsulta", "MarcaConsulta"}, {"MnConsultasMarcadas", "ConsultasMarcadas"}});
    QMenu* cobr = mov->addMenu(QStringLiteral("Cobranças"));
    addEntries(cobr, {{"MnCtrlPag", "CtrlPag"},
                      {"MnEmissCobr", "EmissCobr"},
                      {"MnFormaPagto", "FormaPagto"},
                      {"MnReceitaSaude", "ReceitaSaude"}});

    QMenu* rel = bar->addMenu(QStringLiteral("R&elatórios"));
    addEntries(rel, {{"MnRelRelatorio", "Relatorio"},
                     {"MnImprimiRelatorio", "ImprimiRelatorio"},
                     {"MnRelEspec", "RelEspec"},
                     {"MnRelConv", "RelConv"}});
    QMenu* prof = rel->addMenu(QStringLiteral("Profissionais da Clínica"));
    addEntries(prof, {{"MnRelProfiss", "RelProfiss"},
                      {"MnRelProfissEspec", "RelProfissEspec"},
                      {"MnRelHorMarq", "RelHorMarq"},
                      {"MnRelHorBloq", "RelHorBloq"}});
    QMenu* cli = rel->addMenu(QStringLiteral("Clientes"));
    addEntries(cli, {{"MnRelCliResumida", "RelCliResumida"},
                     {"MnRelCliCompleta", "RelCliCompleta"},
                     {"MnRelCliConv", "RelCliConv"},
                     {"MnRelEtiq", "MenuRelatEtiq"},
                     {"MnRelAniver", "PrintListAniverOPC"},
                     {"MnSelProntCli", "SelProntCli"},
                     {"MnReceita", "ReceitaCli"}});

    QMenu* conf = bar->addMenu(QStringLiteral("Configurações"));
    QMenu* icons = conf->addMenu(QStringLiteral("Customização dos Ícones dos Agendamentos"));
    QMenu* size = icons->addMenu(QStringLiteral("Tamanho"));
    // The group makes the two icon-size entries exclusive, so checking one unchecks the other.
    auto* sizeGroup = new QActionGroup(this);
    for (QAction* e :
         {addEntry(size, QStringLiteral("MnIconeNormal"), QStringLiteral("IconeNormal")),
          addEntry(size, QStringLiteral("MnIconeGrande"), QStringLiteral("IconeGrande"))}) {
        e->setCheckable(true);
        sizeGroup->addAction(e);
    }
    m_resizeForms =
        conf->addAction(QStringLiteral("Redimensionar telas conforme a resolução do monitor"));
    m_resizeForms->setObjectName(QStringLiteral("MnResizeForms"));
    m_resizeForms->setCheckable(true);
    // m_resizeForms is not a controller entry, so it is handled here: the lambda undoes the
    // click's own toggle so that toggleScaling makes the one net change and stores it.
    connect(m_resizeForms, &QAction::triggered, this, [this] {
        // The click toggled the check already; toggleScaling does it again on purpose.
        m_resizeForms->setChecked(!m_resizeForms->isChecked());
        toggleScaling();
    });
    addEntry(conf, QStringLiteral("MnPrintConfig"), QStringLiteral("PrintConfig"));

    QMenu* util = bar->addMenu(QStringLiteral("Utilitá&rios"));
    // The entries of the last three menus are named "Mn" plus their action's name, for example
    // MnMenuUtilCalc for MenuUtilCalc.
    for (const char* name :
         {"MenuUtilCalc", "MenuUtilBackUp", "ProtegerBackUp", "MenuUtilTeste", "MenuUtilRede",
          "MenuUtilRepara", "ConfigSkin", "CriarAtalhoDeskTop", "ConfigEmail",
          "MensagensNaoEnviadas", "LembretesEmail", "LembretesAoAbrir", "ModeloLembrete"})
        addEntry(util, QStringLiteral("Mn") + QString::fromLatin1(name), QString::fromLatin1(name));

    QMenu* sec = bar->addMenu(QStringLiteral("Segurança"));
    for (const char* name :
         {"ConfigLogoff", "CadUsuarios", "TrocarSenha", "CorreioUsuarios", "EfetuarLogoff"})
        addEntry(sec, QStringLiteral("Mn") + QString::fromLatin1(name), QString::fromLatin1(name));

    QMenu* help = bar->addMenu(QStringLiteral("A&juda"));
    for (const char* name : {"ConteudoAjuda", "MenuContato", "MenuAjudaSobre"})
        addEntry(help, QStringLiteral("Mn") + QString::fromLatin1(name), QString::fromLatin1(name));

    // Standard edit actions of the window.
    auto* copy = new QAction(QStringLiteral("Copiar"), this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    // The copy and paste slots are called by name on the focused widget; a widget without such a
    // slot is left unchanged.
    connect(copy, &QAction::triggered, this, [] {
        if (QWidget* w = QApplication::focusWidget())
            QMetaObject::invokeMethod(w, "copy");
    });
    auto* paste = new QAction(QStringLiteral("Colar"), this);
    paste->setShortcut(QKeySequence::Paste);
    paste->setShortcutContext(Qt::WindowShortcut);
    connect(paste, &QAction::triggered, this, [] {
        if (QWidget* w = QApplication::focusWidget())
            QMetaObject::invokeMethod(w, "paste");
    });
    addAction(copy);
    addAction(paste);
}

void TClinicaJanelaMenuPrincipal::buildPanels() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Client"));
    // Filled with its own palette colour, so the area behind the panels shows that colour.
    central->setAutoFillBackground(true);
    QPalette pal = central->palette();
    pal.setColor(QPalette::Window, QColor(117, 159, 164));
    central->setPalette(pal);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const auto makeButton = [this](const QString& name, const QString& actionName,
                                   const QString& caption, QStyle::StandardPixmap icon,
                                   bool iconOnly) {
        // The action must exist, since it is dereferenced; the button copies its enabled state
        // only once, and MenuButVisiv sets it afterwards.
        QAction* target = m_controller.action(actionName);
        auto* b = new QPushButton;
        b->setObjectName(name);
        b->setProperty(kActionName, actionName);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumHeight(40);
        b->setIcon(style()->standardIcon(icon, nullptr, this));
        b->setEnabled(target->isEnabled());
        const QString text = caption.isEmpty() ? target->text() : caption;
        b->setToolTip(QString(text).remove(QLatin1Char('&')));
        // Only a button with text and no fixed caption follows the action's later text; icon-only
        // buttons are 44 pixels wide with a 24-pixel icon and show their caption as a tooltip.
        if (!iconOnly) {
            b->setText(twoLines(text));
            if (caption.isEmpty())
                connect(target, &QAction::changed, b, [b, target] {
                    b->setText(twoLines(target->text()));
                    b->setToolTip(target->text().remove(QLatin1Char('&')));
                });
        } else {
            b->setIconSize(QSize(24, 24));
            b->setFixedWidth(44);
        }
        // A click runs the action only when the action itself is enabled, whatever the button's
        // own state.
        connect(b, &QPushButton::clicked, target, [target] {
            if (target->isEnabled())
                target->trigger();
        });
        m_buttons.append(b);
        return b;
    };

    auto* top = new QWidget(central);
    top->setObjectName(QStringLiteral("PanelQuadTop"));
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(6, 4, 6, 4);
    topRow->addStretch();
    topRow->addWidget(makeButton(QStringLiteral("BtnConvenios"), QStringLiteral("Convenio"), {},
                                 QStyle::SP_FileDialogInfoView, false));
    topRow->addWidget(makeButton(QStringLiteral("BtnEspecializacoes"),
                                 QStringLiteral("Especializacao"), {},
                                 QStyle::SP_FileDialogListView, false));
    topRow->addWidget(makeButton(QStringLiteral("BtnProfissionais"),
                                 QStringLiteral("Profissionais"), QStringLiteral("&Profissionais"),
                                 QStyle::SP_DirHomeIcon, false));
    topRow->addWidget(makeButton(QStringLiteral("BtnClientes"), QStringLiteral("Clientes"), {},
                                 QStyle::SP_FileDialogContentsView, false));
    topRow->addWidget(makeButton(QStringLiteral("BtnCobrancas"), QStringLiteral("CtrlPag"),
                                 QStringLiteral("Cobranças"), QStyle::SP_DriveFDIcon, false));
    layout->addWidget(top);

    // The stack holds one page, "Quadros"; the other code fills it.
    m_pages = new QStackedWidget(central);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    auto* quadros = new QWidget;
    quadros->setObjectName(QStringLiteral("Quadros"));
    m_pages->addWidget(quadros);
    layout->addWidget(m_pages, 1);

    auto* down = new QWidget(central);
    down->setObjectName(QStringLiteral("PanelQuadDown"));
    auto* downRow = new QHBoxLayout(down);
    downRow->setContentsMargins(6, 4, 6, 4);
    downRow->addWidget(makeButton(QStringLiteral("BtnHorario"), QStringLiteral("Horario"), {},
                                  QStyle::SP_FileDialogDetailedView, false));
    downRow->addWidget(makeButton(QStringLiteral("BtnBloqueios"), QStringLiteral("Bloqueios"), {},
                                  QStyle::SP_BrowserStop, true));
    downRow->addWidget(makeButton(QStringLiteral("BtnMarcaConsulta"),
                                  QStringLiteral("MarcaConsulta"), {},
                                  QStyle::SP_FileDialogNewFolder, false));
    downRow->addWidget(makeButton(QStringLiteral("BtnConsultasMarcadas"),
                                  QStringLiteral("ConsultasMarcadas"), {},
                                  QStyle::SP_DialogApplyButton, false));
    downRow->addWidget(
        makeButton(QStringLiteral("BtnRelatAgend"), QStringLiteral("MenuRelatGeralAgendOPC"),
                   QStringLiteral("Relatórios do Agendamento"), QStyle::SP_FileIcon, true));
    downRow->addWidget(makeButton(QStringLiteral("BtnEmitCobr"), QStringLiteral("EmitCobrAgend"),
                                  QStringLiteral("Emitir Boleto, Carnê ou Recibo"),
                                  QStyle::SP_DialogSaveButton, true));
    downRow->addWidget(makeButton(QStringLiteral("BtnAtualiza"), QStringLiteral("RefreshBoard"),
                                  QStringLiteral("Atualizar informações"), QStyle::SP_BrowserReload,
                                  true));
    downRow->addStretch();
    // Shown only while the board offers a rebuild (another workstation changed data while
    // other windows were open).
    QPushButton* offer = makeButton(
        QStringLiteral("BtnAtualizaInfQuadros"), QStringLiteral("AtualizaInfQuadros"),
        QStringLiteral("Atualizar informações das consultas"), QStyle::SP_BrowserReload, false);
    QAction* offered = m_controller.action(QStringLiteral("AtualizaInfQuadros"));
    // Unlike the other buttons, this one follows both the visibility and the enabled state of its
    // action on every change.
    offer->setVisible(offered->isVisible());
    connect(offered, &QAction::changed, offer, [offer, offered] {
        offer->setVisible(offered->isVisible());
        offer->setEnabled(offered->isEnabled());
    });
    downRow->addWidget(offer);
    downRow->addWidget(makeButton(QStringLiteral("BtnSair"), QStringLiteral("Sair"), {},
                                  QStyle::SP_DialogCloseButton, false));
    layout->addWidget(down);

    setCentralWidget(central);
}

void TClinicaJanelaMenuPrincipal::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    auto* progress = new QProgressBar(bar);
    progress->setObjectName(QStringLiteral("ProgressPanel"));
    // The progress panel counts from 0 to 10 and starts empty.
    progress->setRange(0, 10);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFixedWidth(50);
    bar->addWidget(progress);

    m_hintPanel = new QLabel(bar);
    m_hintPanel->setObjectName(QStringLiteral("HintPanel"));
    m_hintPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_hintPanel, 1);

    // The order NUM, CAPS, INS, SCROLL must match the states array in updateLockPanels, which
    // pairs them by index.
    const QList<QPair<QString, int>> locks = {{QStringLiteral("NUM"), 55},
                                              {QStringLiteral("CAPS"), 55},
                                              {QStringLiteral("INS"), 50},
                                              {QStringLiteral("SCROLL"), 75}};
    for (const auto& [text, width] : locks) {
        auto* l = new QLabel(text, bar);
        l->setObjectName(QStringLiteral("Panel") + text);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedWidth(width);
        bar->addPermanentWidget(l);
        m_lockPanels.append(l);
    }
    auto* lampHolder = new QWidget(bar);
    lampHolder->setFixedWidth(50);
    auto* lampRow = new QHBoxLayout(lampHolder);
    lampRow->setContentsMargins(0, 0, 0, 0);
    lampRow->addWidget(new BusyLamp(lampHolder), 0, Qt::AlignCenter);
    bar->addPermanentWidget(lampHolder);

    m_clockPanel = new QLabel(bar);
    m_clockPanel->setObjectName(QStringLiteral("ClockPanel"));
    m_clockPanel->setAlignment(Qt::AlignCenter);
    // The clock is wide enough for a long sample date plus 12 pixels, and never narrower than 200,
    // so the text does not jump as it changes.
    m_clockPanel->setMinimumWidth(
        qMax(200, m_clockPanel->fontMetrics().horizontalAdvance(
                      QStringLiteral("quarta-feira, 30 de setembro de 2026 00:00:00")) +
                      12));
    bar->addPermanentWidget(m_clockPanel);

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &TClinicaJanelaMenuPrincipal::updateClock);
    m_clock->start();
    // Called once at once, so the clock shows before the first tick a second later.
    updateClock();
    updateLockPanels();
}

void TClinicaJanelaMenuPrincipal::updateClock() {
    const QDateTime now = QDateTime::currentDateTime();
    m_clockPanel->setText(BrFormat::format(now.date(), BrFormat::longDateFormat()) +
                          QLatin1Char(' ') + BrFormat::longTime(now.time()));
}

void TClinicaJanelaMenuPrincipal::updateLockPanels() {
    // Four flags, one for each panel in m_lockPanels; the index pairs each flag with its panel.
    const bool states[] = {m_numLock, m_capsLock, m_insert, m_scrollLock};
    for (qsizetype i = 0; i < m_lockPanels.size(); ++i)
        m_lockPanels[i]->setEnabled(states[i]);
}

bool TClinicaJanelaMenuPrincipal::eventFilter(QObject* watched, QEvent* event) {
    // The platform does not tell the lock keys' states; follow their presses instead.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        bool changed = true;
        // All the flags start off, so the panels show toggles counted from the program's start
        // rather than the keyboard's real state.
        if (key == Qt::Key_NumLock)
            m_numLock = !m_numLock;
        else if (key == Qt::Key_CapsLock)
            m_capsLock = !m_capsLock;
        else if (key == Qt::Key_Insert)
            m_insert = !m_insert;
        else if (key == Qt::Key_ScrollLock)
            m_scrollLock = !m_scrollLock;
        else
            changed = false;
        if (changed && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            updateLockPanels();
    }
    // The event is always passed on, so the key still reaches its widget.
    return QMainWindow::eventFilter(watched, event);
}

bool TClinicaJanelaMenuPrincipal::event(QEvent* event) {
    // Status tips go to the hint panel and are consumed, so the status bar's own message area does
    // not show them.
    if (event->type() == QEvent::StatusTip) {
        m_hintPanel->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TClinicaJanelaMenuPrincipal::MenuButVisiv() {
    // The state of a menu entry for mirroring: its rights and whether its command exists.
    const auto state = [this](const char* entryName) {
        QAction* e = menuEntry(QString::fromLatin1(entryName));
        if (e == nullptr)
            return false;
        return e->property(kAllowed).toBool() &&
               m_controller.hasHandler(e->property(kActionName).toString());
    };
    const auto setButton = [this](const char* name, bool enabled) {
        if (QPushButton* b = button(QString::fromLatin1(name)))
            b->setEnabled(enabled);
    };
    setButton("BtnConvenios", state("MnConv"));
    setButton("BtnEspecializacoes", state("MnEspec"));
    setButton("BtnProfissionais", state("MnProfiss"));
    if (QPushButton* b = button(QStringLiteral("BtnClientes"))) {
        // Rights show or hide this one; a missing command only disables it.
        QAction* e = menuEntry(QStringLiteral("MnClientes"));
        b->setVisible(e != nullptr && e->property(kAllowed).toBool());
        b->setEnabled(m_controller.hasHandler(QStringLiteral("Clientes")));
    }
    // MnCadHorario's right is overwritten with MnCmdHorario's state before BtnHorario reads it, so
    // this order matters.
    setEntryAllowed(QStringLiteral("MnCadHorario"), state("MnCmdHorario"));
    setButton("BtnHorario", state("MnCadHorario"));
    setButton("BtnBloqueios", state("MnCmdBloqueios"));
    m_controller.setActionAllowed(QStringLiteral("MarcaConsulta"), state("MnCmdMarcaConsulta"));
    // The appointment button needs both the movement entry and the command entry to be available.
    setButton("BtnMarcaConsulta", state("MnMarcaConsulta") && state("MnCmdMarcaConsulta"));
    setButton("BtnConsultasMarcadas", state("MnConsultasMarcadas"));
    m_controller.setActionAllowed(QStringLiteral("MenuRelatGeralAgendOPC"),
                                  state("MnCmdRelatAgend"));
    setButton("BtnRelatAgend", state("MnCmdRelatAgend"));
    m_controller.setActionAllowed(QStringLiteral("EmitCobrAgend"), state("MnCmdEmitCobr"));
    setButton("BtnSair", state("MnSair"));
    // The charges button takes the right of the bank charges' entry; it runs the payment
    // control, which works while the bank charges have no command yet.
    // The same for "Emitir Boleto, Carnê ou Recibo", which runs the payments of the current
    // appointment.
    {
        QAction* e = menuEntry(QStringLiteral("MnEmissCobr"));
        const bool charges = e != nullptr && e->property(kAllowed).toBool();
        // The charges button needs the bank-charges right and a payment-control handler; the issue
        // button needs that right and the command entry.
        setButton("BtnCobrancas", charges && m_controller.hasHandler(QStringLiteral("CtrlPag")));
        setButton("BtnEmitCobr", charges && state("MnCmdEmitCobr"));
    }
    // The board's menu offers the same refresh, under the same right.
    m_controller.setActionAllowed(QStringLiteral("RefreshBoard"), state("MnCmdAtualiza"));
    setButton("BtnAtualiza", state("MnCmdAtualiza"));
}

bool TClinicaJanelaMenuPrincipal::scalingOn() const {
    return m_resizeForms->isChecked();
}

void TClinicaJanelaMenuPrincipal::toggleScaling() {
    const bool wasMaximised = isMaximized();
    // A maximised window of 800 pixels or more is restored first, so the scale is worked out from
    // the normal width and not the maximised one.
    if (width() >= 800 && wasMaximised)
        showNormal();
    m_resizeForms->setChecked(!m_resizeForms->isChecked());
    // The setting is stored inverted: "0" when scaling is on, "1" when off.
    writeResizeForms(scalingOn() ? QStringLiteral("0") : QStringLiteral("1"));
    // The factor is 1 plus the growth percent over 100, so a growth of 25 gives 1.25; with scaling
    // off it is 1.0.
    const double factor = scalingOn() ? 1.0 + windowGrowthPercent(width()) / 100.0 : 1.0;
    AppXScale = factor;
    AppYScale = factor;
    if (wasMaximised)
        showMaximized();
}

void TClinicaJanelaMenuPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Everything below runs on the first show only.
    if (m_shown)
        return;
    m_shown = true;
    if (m_hooks.ensureMachineId)
        m_hooks.ensureMachineId();
    // When the inicialConfig hook is set it replaces MenuButVisiv, so it must set the buttons
    // itself.
    if (m_hooks.inicialConfig)
        m_hooks.inicialConfig();
    else
        MenuButVisiv();
    if (m_hooks.startNotices)
        m_hooks.startNotices();
    m_timerFecharAgora->start();
    QFont menuFont = menuBar()->font();
    menuFont.setPointSize(10);
    menuBar()->setFont(menuFont);
    // The menu is checked from the stored setting here rather than in the constructor, and the
    // scale factor is worked out from the width the window has once shown.
    m_resizeForms->setChecked(readResizeForms() == QLatin1String("0"));
    const double factor = scalingOn() ? 1.0 + windowGrowthPercent(width()) / 100.0 : 1.0;
    AppXScale = factor;
    AppYScale = factor;
    if (m_hooks.checkPageSize)
        m_hooks.checkPageSize();
}

void TClinicaJanelaMenuPrincipal::closeEvent(QCloseEvent* event) {
    // A close already under way is accepted at once, so the questions and hooks do not run twice.
    if (m_closing) {
        event->accept();
        return;
    }
    const bool connected = !m_hooks.isConnected || m_hooks.isConnected();
    // With no connection, or with FecharAgora already set, the program closes without asking.
    if (connected && !FecharAgora) {
        const QString title = QLatin1Char('\'') + programTitle() + QLatin1Char('\'');
        if (ExibeMensagem(QStringLiteral("Deseja realmente sair do programa ") + title +
                              QStringLiteral(" ?"),
                          mtConfirmation, mbYesNo) != mrYes) {
            event->ignore();
            return;
        }
        // The backup is offered only when the backup command has a handler.
        if (m_controller.hasHandler(QStringLiteral("MenuUtilBackUp")) &&
            ExibeMensagem(QStringLiteral("Deseja fazer uma cópia de segurança do banco de dados do "
                                         "programa ") +
                              title + QStringLiteral(" ?"),
                          mtConfirmation, mbYesNo) == mrYes)
            m_controller.action(QStringLiteral("MenuUtilBackUp"))->trigger();
        if (m_hooks.clearLastConnect)
            m_hooks.clearLastConnect();
        // Setting FecharAgora keeps the later steps and commitData from asking again.
        FecharAgora = true;
    }
    m_closing = true;
    // Nothing else is started while the program closes.
    setEnabled(false);
    m_timerFecharAgora->stop();
    // Started before the hooks, so a hook that stalls still ends in finalStep after 35000 ms.
    m_timerClose->start();
    if (m_hooks.stopNotices)
        m_hooks.stopNotices();
    if (m_hooks.deletePendingNotices)
        m_hooks.deletePendingNotices();
    if (m_hooks.closeDatabase)
        m_hooks.closeDatabase();
    exitBackup();
    event->accept();
    // Runs after the event is accepted; the m_backingUp and m_finalStepDone guards in finalStep
    // keep it from running twice.
    finalStep();
}

void TClinicaJanelaMenuPrincipal::exitBackup() {
    if (!m_hooks.saveBackup)
        return;
    // The close timers guard the steps before; a final step already under way (a stalled
    // step was cut short) leaves no time for a backup.
    if (m_finalStepDone) {
        qWarning("exit backup skipped: the program is already ending");
        return;
    }
    // A slow backup is waited for: ending the process in its middle would leave no archive
    // while the user believes one was made.
    m_timerClose->stop();
    bool written = false;
    {
        // The rollback sets m_backingUp back to false however saveBackup returns, so a finalStep
        // called during the backup does nothing, and the later one proceeds.
        const QScopedValueRollback<bool> backingUp(m_backingUp, true);
        written = m_hooks.saveBackup();
    }
    // A failed backup is reported in a message that closes on its own.
    if (!written)
        // Timed, so that a close nobody watches still ends.
        ExibeMensagem(QStringLiteral("A cópia de segurança automática do banco de dados não foi "
                                     "gravada."),
                      mtWarning, mbOK, 20);
}

void TClinicaJanelaMenuPrincipal::finalStep() {
    m_timerClose->stop();
    // The exit backup runs the final step itself when it ends.
    if (m_backingUp || m_finalStepDone)
        return;
    m_finalStepDone = true;
    // Started before the exit is asked for, so a process that does not leave its event loop is
    // still ended by the terminate timer.
    m_timerTerminate->start();
    if (m_hooks.terminate)
        m_hooks.terminate();
    else
        QCoreApplication::exit(0);
}

void TClinicaJanelaMenuPrincipal::privateMessage(int parameter) {
    // 0 closes without questions, 1 is passed to the sendCloseAll hook when one is set, and any
    // other value is ignored.
    if (parameter == 0) {
        FecharAgora = true;
        close();
    } else if (parameter == 1 && m_hooks.sendCloseAll) {
        m_hooks.sendCloseAll();
    }
}

void TClinicaJanelaMenuPrincipal::commitData(QSessionManager& manager) {
    // Nothing to do once the program is closing; answering would ask a second time.
    if (FecharAgora || m_closing)
        return;
    if (!manager.allowsInteraction()) {
        // The session ends without asking: close without questions.
        FecharAgora = true;
        close();
        return;
    }
    // The timed question defaults to mrNo, so if nobody answers the session's shutdown is
    // cancelled.
    const int answer = MessageBoxTimer(
        QStringLiteral("Deseja fechar o programa '") + programTitle() + QStringLiteral("'?"),
        QStringLiteral("Confirme:"), mrNo, true, 20, mbYesNo, mtConfirmation);
    // The interaction is released before the answer is acted on, so the session manager can go on
    // with the other programs.
    manager.release();
    if (answer != mrYes) {
        manager.cancel();
        return;
    }
    FecharAgora = true;
    close();
}

void TClinicaJanelaMenuPrincipal::showAbout() {
    // A modal box on the stack that shows the program's title, a description and the version
    // macro.
    QDialog box(this);
    box.setWindowTitle(QStringLiteral("Sobre..."));
    auto* layout = new QVBoxLayout(&box);
    auto* title = new QLabel(programTitle(), &box);
    QFont big = title->font();
    big.setPointSize(16);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Sistema para controle de clínica."), &box);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* version = new QLabel(QStringLiteral("Versão ") + QStringLiteral(TAVORINE_VERSION), &box);
    version->setObjectName(QStringLiteral("Version"));
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    auto* ok = new QPushButton(QStringLiteral("&OK"), &box);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    box.exec();
}
