/*
 * Wires an AccessControl into the running program. AccessModule creates it over the data module
 * and fills its hooks with closures: some open the login, password and message windows, others
 * show menus or apply rights on the main window. It then attaches the control to the data module
 * and registers the security command handlers on the controller. A one-minute timer polls the
 * current user's unread messages while messages are switched on, and prompts only when the count
 * has grown. The main window is held through a QPointer, so code that touches the window first
 * checks that it still exists.
 */
#include "access/ui/registeraccess.h"

#include "access/accesscontrol.h"
#include "access/ui/cadusuarioswindow.h"
#include "access/ui/correiowindow.h"
#include "access/ui/loginwindow.h"
#include "access/ui/trocasenhawindow.h"
#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "ui/mainwindowface.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

const QString kSeguranca = QStringLiteral("Segurança");

// Owns the access control of the run and the timer of the messages between users.
class AccessModule : public QObject {
public:
    AccessModule(TComponentes& controller, TDM& dm, MainWindowFace* window, QObject* parent)
        : QObject(parent)
        , m_controller(controller)
        , m_dm(&dm)
        , m_guard(window != nullptr ? window->mainWindow() : nullptr)
        , m_face(window)
        , m_access(std::make_unique<AccessControl>(dm))
        , m_timer(new QTimer(this)) {
        m_timer->setObjectName(QStringLiteral("UCApplicationMessage"));
        // 60000 ms gives one poll per minute; the timer runs only after SetMessagesActive(true).
        m_timer->setInterval(60000);
        connect(m_timer, &QTimer::timeout, this, [this] { checkMessages(); });
        // The hooks are filled before the control is attached to the data module, and the command
        // handlers are registered after it.
        wireHooks();
        m_access->attach(dm);
        attachCommands();
    }

    ~AccessModule() override {
        // The data module may outlive this object: leave it no dangling checks.
        if (m_dm != nullptr) {
            // m_dm is a QPointer, so this runs only while the data module still exists. Clearing
            // both hooks keeps it from calling into the access control that is being destroyed.
            m_dm->UserMayRun = nullptr;
            m_dm->LogAccess = nullptr;
        }
    }
    AccessModule(const AccessModule&) = delete;
    AccessModule& operator=(const AccessModule&) = delete;

    AccessControl& access() { return *m_access; }

private:
    // Removes every '&' mnemonic marker, so "&Cadastro" becomes "Cadastro"; a literal "&&" loses
    // both characters.
    static QString plain(const QString& caption) { return QString(caption).remove('&'); }

    // Collects only leaf actions that carry an "actionName" property. Each one is tagged with the
    // caption of its top-level menu, because top is kept once it is set. For example, Arquivo >
    // Relatórios > Vendas yields top "Arquivo". Submenu entries themselves are not collected.
    QList<MenuItemInfo> menuItems() const {
        QList<MenuItemInfo> items;
        if (window() == nullptr)
            return items;
        // A std::function is used so the lambda can call itself through the reference it captures.
        const std::function<void(const QList<QAction*>&, const QString&)> walk =
            [&](const QList<QAction*>& actions, const QString& top) {
                for (QAction* a : actions) {
                    if (QMenu* sub = a->menu())
                        walk(sub->actions(), top.isEmpty() ? plain(a->text()) : top);
                    else if (a->property("actionName").isValid())
                        items.append({a->objectName(), plain(a->text()),
                                      a->property("actionName").toString(), top});
                }
            };
        walk(m_guard->menuBar()->actions(), QString());
        return items;
    }

    void wireHooks() {
        AccessControl& ac = *m_access;
        // The menu list is taken once, at construction; actions added to the menu bar later are
        // not in it.
        ac.setMenuItems(menuItems());
        ac.LoginPrompt = [this] {
            // With the window gone, windowWidget() is null and the dialog opens without a parent.
            return TLoginWindow::ask(windowWidget());
        };
        ac.PasswordPrompt = [this] {
            return TTrocaSenhaWindow::ask(windowWidget());
        };
        ac.BoardBuilt = [this] {
            return window() != nullptr && window()->boardsCreated();
        };
        ac.SetMessagesActive = [this](bool on) {
            // Resetting the baseline to 0 means the first check after switching on prompts if
            // there is any unread message at all.
            m_lastUnread = 0;
            if (on) {
                m_timer->start();
                // Checks at once instead of waiting for the first minute to pass.
                checkMessages();
            } else {
                m_timer->stop();
            }
        };
        ac.ShowUserMenus = [this](bool on) {
            if (window() == nullptr)
                return;
            // Entries the window does not have are skipped.
            for (const char* name :
                 {"MnCadUsuarios", "MnTrocarSenha", "MnCorreioUsuarios", "MnEfetuarLogoff"})
                if (QAction* e = window()->menuEntry(QString::fromLatin1(name)))
                    e->setVisible(on);
        };
        ac.ApplyRights = [this] {
            applyRights();
        };
    }

    // Sets each menu entry's allowed state on the window, then sets each distinct action name once
    // on the controller, since several entries can share one action. Last it calls MenuButVisiv().
    // The controller side runs even when the window is gone.
    void applyRights() {
        AccessControl& ac = *m_access;
        QStringList actions;
        for (const MenuItemInfo& i : ac.menuItems()) {
            if (window() != nullptr)
                window()->setEntryAllowed(i.entry, ac.entryAllowed(i.entry));
            if (!actions.contains(i.action))
                actions << i.action;
        }
        for (const QString& a : actions)
            m_controller.setActionAllowed(a, ac.actionAllowed(a));
        if (window() != nullptr)
            window()->MenuButVisiv();
    }

    // Prompts only when the unread count rose since the last check: going from 2 to 3 prompts,
    // while 3 to 3 or 3 to 1 does not. The new count becomes the baseline either way, so answering
    // No stops the prompt from repeating until another message arrives.
    void checkMessages() {
        const std::optional<UserRecord>& me = m_access->currentUser();
        // Nothing is checked without a logged user or while CtrlUserActive is off.
        if (!me || !m_access->CtrlUserActive)
            return;
        const int unread = m_access->store().unreadCount(me->id);
        const bool more = unread > m_lastUnread;
        m_lastUnread = unread;
        if (!more)
            return;
        if (ExibeMensagem(QStringLiteral("Você possui %1 mensagem(ns) não lida(s) no Correio de "
                                         "Usuários. Deseja lê-la(s) agora?")
                              .arg(unread),
                          mtConfirmation, mbYesNo) == mrYes)
            openMessages();
    }

    void openMessages() {
        TCorreioUsuarios w(*m_access, windowWidget());
        w.exec();
        // The count is re-read after the mailbox closes, so messages left unread there do not set
        // off another prompt.
        if (const std::optional<UserRecord>& me = m_access->currentUser())
            m_lastUnread = m_access->store().unreadCount(me->id);
    }

    QString caption(const char* action) const {
        QAction* a = m_controller.action(QString::fromLatin1(action));
        // Falls back to the raw action name when the controller has no such action.
        return a != nullptr ? plain(a->text()) : QString::fromLatin1(action);
    }

    // Every handler except EfetuarLogoff first calls beginCommand with its caption and the
    // "Segurança" group, and stops when that returns false.
    void attachCommands() {
        AccessControl& ac = *m_access;
        m_controller.setHandler(QStringLiteral("ConfigLogoff"), [this, &ac] {
            if (ac.beginCommand(caption("ConfigLogoff"), kSeguranca))
                ac.ConfigLogoff();
        });
        m_controller.setHandler(QStringLiteral("CadUsuarios"), [this, &ac] {
            if (!ac.beginCommand(caption("CadUsuarios"), kSeguranca))
                return;
            // Only a logged user marked privileged may open the users register; anyone else gets
            // UserNotPermiss().
            if (!ac.currentUser() || !ac.currentUser()->privileged) {
                ac.UserNotPermiss();
                return;
            }
            // The menu bar is passed so the users window can build its rights tree; it is null
            // once the window is gone.
            TCadUsuarios w(ac, m_guard != nullptr ? m_guard->menuBar() : nullptr, windowWidget());
            w.exec();
        });
        m_controller.setHandler(QStringLiteral("TrocarSenha"), [this, &ac] {
            if (ac.beginCommand(caption("TrocarSenha"), kSeguranca))
                ac.TrocarSenha();
        });
        m_controller.setHandler(QStringLiteral("CorreioUsuarios"), [this, &ac] {
            if (ac.beginCommand(caption("CorreioUsuarios"), kSeguranca) && ac.currentUser())
                openMessages();
        });
        m_controller.setHandler(QStringLiteral("EfetuarLogoff"), [&ac] { ac.EfetLogoff(); });
    }

    TComponentes& m_controller;
    // A QPointer, so the destructor can tell whether the data module still exists.
    QPointer<TDM> m_dm;
    // The main window, while it exists (it may close before the controller ends).
    MainWindowFace* window() const { return m_guard != nullptr ? m_face : nullptr; }
    QWidget* windowWidget() const { return m_guard.data(); }

    // Becomes null when the main window is destroyed. m_face is a plain pointer to the interface
    // whose mainWindow() this was taken from, so window() hands it out only while this is set.
    QPointer<QMainWindow> m_guard;
    MainWindowFace* m_face;
    std::unique_ptr<AccessControl> m_access;
    QTimer* m_timer;
    // Unread count at the last check or mailbox close; a prompt appears only when the count goes
    // above it.
    int m_lastUnread = 0;
};

} // namespace

AccessControl& registerAccess(TComponentes& controller, TDM& dm, MainWindowFace* window) {
    // Owned by the controller, which lives for the whole run; the window may go first.
    auto* module = new AccessModule(controller, dm, window, &controller);
    return module->access();
}
