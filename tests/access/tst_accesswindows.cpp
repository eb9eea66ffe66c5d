/*
 * Tests the access-control windows of the main program: each rig opens the main window over a
 * fresh database with logins required at the opening. Modal dialogs such as login, password
 * change, user registration and the rights editor are driven by WindowRobot steps, queued before
 * the call that opens the first modal window. Message boxes go to a ScriptedInteraction whose
 * recorded texts messages() returns. The last test skips the main window and drives the mail and
 * log windows directly, answering the prompts through callbacks.
 */
#include "access/accesscontrol.h"
#include "access/ui/cadusuarioswindow.h"
#include "access/ui/correiowindow.h"
#include "access/ui/loginwindow.h"
#include "access/ui/registeraccess.h"
#include "access/ui/rightseditor.h"
#include "access/ui/trocasenhawindow.h"
#include "access/ui/usereditdialog.h"
#include "access/ui/userlogwindow.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "data/datatestsupport.h"
#include "shell/fprincipal.h"

#include "support/testmain.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

// Drives modal windows: each step looks for its window and acts on it. A step runs from a fresh
// single-shot timer, so a step may open a nested modal window that later steps handle.
class WindowRobot {
public:
    using Step = std::function<bool()>;
    // Steps run strictly in the order added; start() must be called again after adding steps once
    // the queue has emptied.
    void add(Step step) { m_steps.append(std::move(step)); }
    void start() { schedule(); }
    // Checked after the modal call returns; a step still queued means its window never showed up.
    bool done() const { return m_steps.isEmpty(); }

    // Returns the first visible top-level widget of type W, or null; hidden instances are skipped,
    // so a dialog already closed is not matched again.
    template <typename W>
    static W* visible() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<W*>(w); found != nullptr && found->isVisible())
                return found;
        return nullptr;
    }

private:
    // The next timer is armed before the step runs, so if the step opens a nested modal loop, the
    // following tick still fires inside that loop. A step that returns false is put back in front
    // and retried on the next tick, which polls every 10 ms until its window appears.
    void schedule() {
        // Timers end with the robot: none fires on a robot of an earlier test.
        QTimer::singleShot(10, &m_context, [this] {
            // An empty queue arms no new timer, which ends the chain.
            if (m_steps.isEmpty())
                return;
            Step step = m_steps.takeFirst();
            schedule();
            if (!step())
                m_steps.prepend(step);
        });
    }
    QList<Step> m_steps;
    // Context of every timer, so destroying the robot cancels its pending ticks.
    QObject m_context;
};

namespace {

// Matches only a login window titled "Login"; any other title makes the step wait and retry.
WindowRobot::Step login(const QString& user, const QString& password) {
    return [user, password] {
        auto* w = WindowRobot::visible<TLoginWindow>();
        if (w == nullptr || w->windowTitle() != QStringLiteral("Login"))
            return false;
        w->findChild<QLineEdit*>("EditUsuario")->setText(user);
        w->findChild<QLineEdit*>("EditSenha")->setText(password);
        w->findChild<QPushButton*>("BtnOK")->click();
        return true;
    };
}

// Rejects whatever login window is visible, whatever its title.
WindowRobot::Step cancelLogin() {
    return [] {
        auto* w = WindowRobot::visible<TLoginWindow>();
        if (w == nullptr)
            return false;
        w->reject();
        return true;
    };
}

// Fills "Trocar Senha" and confirms it, or cancels it when `next` is empty.
WindowRobot::Step changePassword(const QString& current, const QString& next) {
    // The new password goes into both the new and the confirmation fields, so they always agree.
    return [current, next] {
        auto* w = WindowRobot::visible<TTrocaSenhaWindow>();
        if (w == nullptr)
            return false;
        if (next.isEmpty()) {
            w->reject();
            return true;
        }
        w->findChild<QLineEdit*>("EditSenhaAtual")->setText(current);
        w->findChild<QLineEdit*>("EditNovaSenha")->setText(next);
        w->findChild<QLineEdit*>("EditConfirmacao")->setText(next);
        w->accept();
        return true;
    };
}

// The main window over a fresh database, user control at the opening, the access module
// registered as the program does it.
struct AccessRig {
    TComponentes controller;
    TDM dm;
    // Filled by open(); null until open() succeeds.
    AccessControl* access = nullptr;
    std::unique_ptr<TClinicaJanelaMenuPrincipal> window;

    // Writes IncPass as "1" so the program asks for a login at the opening. Returns false and
    // leaves window and access unset when the database cannot be configured.
    bool open(const QString& file) {
        RegIniCtrl::WriteString(Config::Section, "IncPass", "1");
        if (!dm.ConfigDB(freshDatabasePath(file)))
            return false;
        MainWindowHooks hooks;
        // The lambda reads access when it is called, not when it is built, so it sees the pointer
        // that registerAccess assigns below.
        hooks.inicialConfig = [this] {
            access->InicialConfig();
        };
        hooks.terminate = [] {
        };
        // The window must exist before registerAccess, which receives its pointer.
        window = std::make_unique<TClinicaJanelaMenuPrincipal>(controller, hooks);
        access = &registerAccess(controller, dm, window.get());
        return true;
    }
};

} // namespace

class TestAccessWindows : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;

    // Texts of every message the scripted interaction recorded since the last clear.
    QStringList messages() const {
        QStringList out;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            out << q.message.text;
        return out;
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        // Blanks these settings so each test starts from empty values; tests that need logins set
        // IncPass again through AccessRig::open.
        for (const char* name : {"IncPass", "Email", "IncPermiss"})
            RegIniCtrl::WriteString(Config::Section, QString::fromLatin1(name), QString());
    }
    void cleanup() { setInteraction(nullptr); }

    // Start with logins at the opening: master logs in through the login window, adds a user
    // with one right in "Cadastro de Usuários"; that user sees the other entries disabled.
    void limitedUserSeesDeniedEntriesDisabled() {
        AccessRig rig;
        QVERIFY(rig.open("walk.ABS"));
        TComponentes& controller = rig.controller;
        TDM& dm = rig.dm;
        AccessControl* access = rig.access;
        TClinicaJanelaMenuPrincipal& window = *rig.window;
        // No-op handlers, so these commands can run without doing anything.
        for (const char* command : {"Convenio", "MenuUtilRepara"})
            controller.setHandler(command, [] {});

        // The steps are queued before show(), because the login at the opening blocks inside
        // show() until both windows are handled.
        WindowRobot robot;
        robot.add(login("master", UserControl::initialPassword()));
        robot.add(changePassword(UserControl::initialPassword(), "mestre-2026"));
        robot.start();
        window.show();
        QVERIFY(robot.done());
        QCOMPARE(access->currentUser()->login, QStringLiteral("master"));
        QVERIFY(messages().contains(
            QString::fromUtf8("Bem vindo!\nEste é seu primeiro login no programa 'Tavorine'.")));
        QVERIFY(window.menuEntry("MnMenuUtilRepara")->isEnabled());

        // The user-registration steps, queued before CadUsuarios opens its modal list.
        robot.add([] {
            auto* cad = WindowRobot::visible<TCadUsuarios>();
            if (cad == nullptr)
                return false;
            cad->incluir();
            return true;
        });
        robot.add([] {
            auto* d = WindowRobot::visible<TUserEditDialog>();
            if (d == nullptr)
                return false;
            d->findChild<QLineEdit*>("EditNome")->setText("Rita Lima");
            d->findChild<QLineEdit*>("EditLogin")->setText("rita");
            d->findChild<QLineEdit*>("EditEmail")->setText("rita@c.br");
            d->findChild<QLineEdit*>("EditSenha")->setText("rita-1234");
            d->findChild<QLineEdit*>("EditConfirmacao")->setText("rita-1234");
            d->accept();
            return true;
        });
        robot.add([] {
            auto* cad = WindowRobot::visible<TCadUsuarios>();
            if (cad == nullptr)
                return false;
            // Waits until the list shows the new account.
            auto* grid = cad->findChild<QTableWidget*>("GridUsuarios");
            // Column 1 holds the login; until the new row appears, the step returns false and the
            // robot retries.
            for (int row = 0; row < grid->rowCount(); ++row) {
                if (grid->item(row, 1)->text() != "rita")
                    continue;
                grid->selectRow(row);
                cad->permissoes();
                return true;
            }
            return false;
        });
        robot.add([] {
            auto* editor = WindowRobot::visible<TRightsEditor>();
            if (editor == nullptr)
                return false;
            editor->setEntryChecked("MnConv", true);
            editor->accept();
            return true;
        });
        robot.add([] {
            auto* cad = WindowRobot::visible<TCadUsuarios>();
            if (cad == nullptr)
                return false;
            cad->accept();
            return true;
        });
        robot.start();
        controller.action("CadUsuarios")->trigger();
        QVERIFY(robot.done());
        const std::optional<UserRecord> rita = access->store().userByLogin("rita");
        QVERIFY(rita);
        // Only the one entry checked in the rights editor is stored.
        QCOMPARE(access->store().rights(rita->id), QStringList{"MnConv"});

        robot.add(login("rita", "rita-1234"));
        robot.start();
        // Logoff reopens the login window, where rita logs in.
        controller.action("EfetuarLogoff")->trigger();
        QVERIFY(robot.done());
        QCOMPARE(access->currentUser()->login, QStringLiteral("rita"));
        struct Case {
            const char* entry;
            bool enabled;
        };
        // Each entry stays visible; only MnConv and the logoff and password entries are enabled
        // for rita.
        for (const Case& c : {Case{"MnConv", true}, Case{"MnMenuUtilRepara", false},
                              Case{"MnCadUsuarios", false}, Case{"MnConfigLogoff", false},
                              Case{"MnEfetuarLogoff", true}, Case{"MnTrocarSenha", true}}) {
            QAction* entry = window.menuEntry(c.entry);
            QVERIFY2(entry->isVisible(), c.entry);
            QVERIFY2(entry->isEnabled() == c.enabled, c.entry);
        }
        QVERIFY(window.button("BtnConvenios")->isEnabled());
        // Cleared so that the comparison below sees only the denial message.
        m_script.clear();
        QVERIFY(!dm.UserMayRun(QString::fromUtf8("Verificar e Reparar o Banco de Dados")));
        QCOMPARE(messages(),
                 QStringList{QString::fromUtf8("Usuário não autorizado, acesso negado!")});
    }

    // The master's first login shows "Trocar Senha"; cancelling it leaves nobody logged in.
    void initialPasswordCannotBeKept() {
        AccessRig rig;
        QVERIFY(rig.open("initial.ABS"));
        TComponentes& controller = rig.controller;
        AccessControl* access = rig.access;
        TClinicaJanelaMenuPrincipal& window = *rig.window;
        controller.setHandler("Convenio", [] {});
        WindowRobot robot;
        robot.add(login("master", UserControl::initialPassword()));
        // Both values empty make the step cancel "Trocar Senha".
        robot.add(changePassword({}, {}));
        robot.start();
        window.show();
        QVERIFY(robot.done());
        QVERIFY(messages().contains(QString::fromUtf8(
            "Esta é a senha inicial do usuário \"master\", é necessário trocá-la agora!")));
        QVERIFY(!access->currentUser());
        QVERIFY(!access->CtrlUserActive);
        QVERIFY(!window.menuEntry("MnConv")->isEnabled());
        // After the cancellation the initial password is still the valid one.
        QVERIFY(access->store().verify("master", UserControl::initialPassword()));
    }

    // A login cancelled at the opening leaves the administrator a way back: "Efetuar Logoff"
    // stays shown and enabled and opens the login window again.
    void cancelledLoginLeavesTheWayBack() {
        AccessRig rig;
        QVERIFY(rig.open("wayback.ABS"));
        TComponentes& controller = rig.controller;
        AccessControl* access = rig.access;
        TClinicaJanelaMenuPrincipal& window = *rig.window;
        controller.setHandler("Convenio", [] {});
        WindowRobot robot;
        // Cancelling the login at the opening leaves no user logged in.
        robot.add(cancelLogin());
        robot.start();
        window.show();
        QVERIFY(robot.done());
        QVERIFY(!access->currentUser());
        QVERIFY(!window.menuEntry("MnConv")->isEnabled());
        QAction* logoff = window.menuEntry("MnEfetuarLogoff");
        QVERIFY(logoff->isVisible());
        QVERIFY(logoff->isEnabled());
        QVERIFY(controller.action("EfetuarLogoff")->isEnabled());

        // The same logoff entry now leads through login and password change to master.
        robot.add(login("master", UserControl::initialPassword()));
        robot.add(changePassword(UserControl::initialPassword(), "mestre-2026"));
        robot.start();
        logoff->trigger();
        QVERIFY(robot.done());
        QVERIFY(access->currentUser());
        QCOMPARE(access->currentUser()->login, QStringLiteral("master"));
        QVERIFY(window.menuEntry("MnConv")->isEnabled());
    }

    void messagesAndLogWindows() {
        RegIniCtrl::WriteString(Config::Section, "IncPass", "1");
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("windows.ABS")));
        AccessControl access(dm);
        // LoginPrompt hands these credentials out in order: the wrong password first, then the
        // right one, so the failed attempt lands in the log checked below.
        QList<LoginCredentials> typed = {{"master", "nao-e-esta"},
                                         {"master", UserControl::initialPassword()}};
        access.LoginPrompt = [&]() -> std::optional<LoginCredentials> {
            return typed.takeFirst();
        };
        access.PasswordPrompt = [] {
            return std::optional<PasswordChange>(
                {UserControl::initialPassword(), "mestre-2026", "mestre-2026"});
        };
        // Runs the login through the callbacks above instead of dialogs.
        access.InicialConfig();
        QVERIFY(access.CtrlUserActive);
        UserRecord bia;
        bia.name = "Bia";
        bia.login = "bia";
        const int biaId = access.store().addUser(bia, "bia-9876");
        // After this message, user 1 has one unread message, listed with Bia in the first column
        // of the mail grid.
        QVERIFY(access.store().sendMessage(biaId, 1, "Agenda", "Paciente remarcou."));

        TCorreioUsuarios correio(access);
        QCOMPARE(correio.grid()->rowCount(), 1);
        QCOMPARE(correio.grid()->item(0, 0)->text(), QStringLiteral("Bia"));
        QCOMPARE(access.store().unreadCount(1), 1);
        // Reading row 0 shows its text and brings the unread count back to zero.
        correio.ler(0);
        QCOMPARE(correio.text()->toPlainText(), QStringLiteral("Paciente remarcou."));
        QCOMPARE(access.store().unreadCount(1), 0);

        TUserLogWindow log(access.store());
        // The level item whose data is 2 leaves a single row: the failed master login.
        log.levelFilter()->setCurrentIndex(log.levelFilter()->findData(2));
        log.filtrar();
        QCOMPARE(log.grid()->rowCount(), 1);
        QCOMPARE(log.grid()->item(0, 3)->text(),
                 QString::fromUtf8("Erro de login do usuário: \"master\""));
        log.levelFilter()->setCurrentIndex(0);
        // Level back to the first item, and a range from tomorrow to the day after, which excludes
        // every entry written today, so no rows remain.
        log.fromFilter()->setDate(QDate::currentDate().addDays(1));
        log.toFilter()->setDate(QDate::currentDate().addDays(2));
        log.filtrar();
        QCOMPARE(log.grid()->rowCount(), 0);
    }
};

TAVORINE_TEST_MAIN(TestAccessWindows)
#include "tst_accesswindows.moc"
