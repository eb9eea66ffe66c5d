/*
 * Qt Test cases for user access control: its modes, logins, rights, tables carried over from older
 * databases, password storage, the log, mail notices and the mail account's password. Each case
 * opens a fresh database through TDM. makeAccess wires an AccessControl to login and
 * password-change prompts fed from the fixture's fields, while ScriptedInteraction records every
 * message and choice shown. init resets that state, the IncPass, Email and IncPermiss settings and
 * the pending-mail folder, so no case depends on the order the cases run in.
 */
#include "access/accesscontrol.h"
#include "access/accesstables.h"
#include "access/mailusercontrol.h"
#include "access/passwordhash.h"
#include "access/privateuser.h"
#include "core/keyring.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "data/datatestsupport.h"

#include "support/testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// The repair command's caption, used both as a menu caption and as the item name given to
// beginCommand and UserMayRun.
const QString kRepara = QStringLiteral("Verificar e Reparar o Banco de Dados");

// Each item carries an entry name (checked by entryAllowed), a caption, an action name (checked by
// actionAllowed) and its menu group; the cases below refer to all three kinds of name.
QList<MenuItemInfo> sampleMenu() {
    return {{"MnConv", QString::fromUtf8("Convênios"), "Convenio", "Cadastros"},
            {"MnSair", "Sair", "Sair", "Cadastros"},
            {"MnMenuUtilRepara", kRepara, "MenuUtilRepara", QString::fromUtf8("Utilitários")},
            {"MnConfigLogoff", QString::fromUtf8("Configuração de Logoff"), "ConfigLogoff",
             QString::fromUtf8("Segurança")},
            {"MnCadUsuarios", QString::fromUtf8("Cadastro de Usuários"), "CadUsuarios",
             QString::fromUtf8("Segurança")},
            {"MnEfetuarLogoff", "Efetuar Logoff", "EfetuarLogoff", QString::fromUtf8("Segurança")}};
}

// Settings are written under Config::Section, the same place AccessControl::IncPass and Email are
// read back from in configLogoff.
void setConfig(const char* name, const QString& value) {
    RegIniCtrl::WriteString(Config::Section, QString::fromLatin1(name), value);
}

} // namespace

class TestAccessControl : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    TComponentes m_controller;
    QList<LoginCredentials> m_logins; // answers of the login window, in order
    // Counts every call of LoginPrompt, including the one answered with nullopt once m_logins is
    // used up.
    int m_prompts = 0;
    // The master's password as it stands: its built-in one is changed at the first login.
    QString m_masterPassword;
    int m_passwordPrompts = 0;
    // When set, PasswordPrompt answers nullopt, as a user closing the change window would.
    bool m_cancelPasswordChange = false;

    // A fresh database and an access control over it that reads logins from m_logins.
    std::unique_ptr<AccessControl> makeAccess(TDM& dm) {
        auto ac = std::make_unique<AccessControl>(dm);
        ac->setMenuItems(sampleMenu());
        // Once the queued logins run out the prompt answers nullopt, which acts as a cancelled
        // login window, so each case queues exactly the logins it expects to be asked for.
        ac->LoginPrompt = [this]() -> std::optional<LoginCredentials> {
            ++m_prompts;
            if (m_logins.isEmpty())
                return std::nullopt;
            LoginCredentials typed = m_logins.takeFirst();
            // A null password stands for the master's current one, so master() still logs in after
            // PasswordPrompt has changed it.
            if (typed.login == QLatin1String("master") && typed.password.isNull())
                typed.password = m_masterPassword;
            return typed;
        };
        // "Trocar Senha" answers for the master, with a new password each time.
        ac->PasswordPrompt = [this]() -> std::optional<PasswordChange> {
            ++m_passwordPrompts;
            if (m_cancelPasswordChange)
                return std::nullopt;
            // Each answer is a new password numbered by the prompt count and becomes current
            // before returning, so the next master() login types it.
            const QString next = QStringLiteral("master-%1").arg(m_passwordPrompts);
            const PasswordChange change{m_masterPassword, next, next};
            m_masterPassword = next;
            return change;
        };
        return ac;
    }
    // The master with its password of the moment.
    static LoginCredentials master() { return {QStringLiteral("master"), QString()}; }
    // Only message texts are collected; choices and inputs asked through the script are left out.
    QStringList messages() const {
        QStringList out;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                out << q.message.text;
        return out;
    }
    static int logCount(TDM& dm) {
        // Before user control has made its tables the log counts zero lines, instead of the query
        // failing.
        if (!accesstables::exists(dm, QStringLiteral("UCTabLog")))
            return 0;
        return scalar(dm, QStringLiteral("SELECT COUNT(*) FROM UCTabLog")).toInt();
    }

private slots:
    // Runs before each test function and before each of its data rows.
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        m_logins.clear();
        m_prompts = 0;
        // Every case starts with the master on its built-in password, as a fresh database has it.
        m_masterPassword = UserControl::initialPassword();
        m_passwordPrompts = 0;
        m_cancelPasswordChange = false;
        for (const char* name : {"IncPass", "Email", "IncPermiss"})
            setConfig(name, QString());
        // Notices kept by earlier cases would otherwise add to the pending count checked in
        // mailNoticesAreKeptWithoutASender.
        QDir(MailUserControl::pendingFolder()).removeRecursively();
    }
    // Detaches the script so nothing after this case reaches its answers.
    void cleanup() { setInteraction(nullptr); }

    // An empty IncPass turns user control off, "1" asks for a login only at opening, and "0" asks
    // at opening and before each guarded command, so two commands give 0/0, 1/1 and 1/3 prompts.
    void logoffModes_data() {
        QTest::addColumn<QString>("incPass");
        QTest::addColumn<int>("promptsAfterStart");
        QTest::addColumn<int>("promptsAfterTwoCommands");
        QTest::newRow("off") << "" << 0 << 0;
        QTest::newRow("opening only") << "1" << 1 << 1;
        QTest::newRow("every guarded command") << "0" << 1 << 3;
    }
    void logoffModes() {
        QFETCH(QString, incPass);
        QFETCH(int, promptsAfterStart);
        QFETCH(int, promptsAfterTwoCommands);
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("modes.ABS")));
        auto ac = makeAccess(dm);
        // Written after makeAccess and before InicialConfig, which is where the mode and the
        // address take effect.
        setConfig("IncPass", incPass);
        setConfig("Email", "adm@clinica.com.br");
        // Three logins are enough for the mode that asks at start and at both commands; any left
        // unused stay queued.
        for (int i = 0; i < 3; ++i)
            m_logins << master();
        ac->InicialConfig();
        QCOMPARE(m_prompts, promptsAfterStart);
        // Control is on in both modes with a login and off only when IncPass is empty.
        QCOMPARE(ac->CtrlUserActive, !incPass.isEmpty());
        const int linesAfterStart = logCount(dm);
        // Cleared so the checks below see only what the two commands asked.
        m_script.clear();
        for (int i = 0; i < 2; ++i)
            QVERIFY(ac->beginCommand(kRepara, QString::fromUtf8("Utilitários")));
        QCOMPARE(m_prompts, promptsAfterTwoCommands);
        // With control off nothing is logged, nothing is asked and the users table is never made.
        if (incPass.isEmpty()) {
            QCOMPARE(logCount(dm), 0);
            QVERIFY(m_script.asked().isEmpty());
            QVERIFY(!accesstables::exists(dm, QStringLiteral("UCTabUsers")));
            return;
        }
        // Logins aside, the commands asked nothing but notices.
        for (const ScriptedInteraction::Question& q : m_script.asked())
            QCOMPARE(q.message.buttons, MsgDlgButtons(mbOK));
        // The LIKE pattern keeps only access lines; two commands give exactly two, and the first
        // names the menu caption, its group and the user, at level 0.
        const QList<QVariantList> access = rows(
            dm, QStringLiteral("SELECT MSG, NIVEL, APPLICATIONID FROM UCTabLog WHERE MSG LIKE ?"),
            {QStringLiteral("Acessou%")});
        QCOMPARE(access.size(), 2);
        QCOMPARE(access.first().at(0).toString(),
                 QString::fromUtf8("Acessou o ítem \"Verificar e Reparar o Banco de Dados\" no "
                                   "menu \"Utilitários\" o usuário: master nome: Administrador"));
        QCOMPARE(access.first().at(1).toInt(), 0);
        QCOMPARE(access.first().at(2).toString(), QStringLiteral("Lumbrai"));
        QVERIFY(logCount(dm) > linesAfterStart);
        // The administrator's address went to the initial account, once.
        QCOMPARE(ac->store().email(1), QStringLiteral("adm@clinica.com.br"));
        QCOMPARE(AccessControl::Email(), QString());
    }

    // Three starts on one database file: only the first shows the greeting, and each later one
    // reports the date of the previous login.
    void firstLoginGreetsThenShowsLastLogin() {
        const QString path = freshDatabasePath("greeting.ABS");
        setConfig("IncPass", "1");
        const QString greeting =
            QString::fromUtf8("Bem vindo!\nEste é seu primeiro login no programa 'Tavorine'.");
        for (int start = 0; start < 3; ++start) {
            TDM dm;
            QVERIFY(dm.ConfigDB(path));
            auto ac = makeAccess(dm);
            m_logins << master();
            // The expected date comes from the clock just before the login and is compared by day
            // only, since the message stops at minutes.
            const QDateTime before = QDateTime::currentDateTime();
            ac->InicialConfig();
            QVERIFY(ac->CtrlUserActive);
            // count() needs the whole text to match, so the greeting must be shown exactly once on
            // the first start and never again.
            QCOMPARE(messages().count(greeting), start == 0 ? 1 : 0);
            if (start > 0) {
                // The last-login notice is expected as the last message shown, in dd/MM/yyyy HH:mm
                // form.
                const QString last = messages().constLast();
                const QRegularExpression form(
                    QString::fromUtf8("^Seu último login foi em (\\d\\d/\\d\\d/\\d{4}) "
                                      "(\\d\\d:\\d\\d)$"));
                const QRegularExpressionMatch m = form.match(last);
                QVERIFY2(m.hasMatch(), qPrintable(last));
                QCOMPARE(m.captured(1), before.date().toString("dd/MM/yyyy"));
            }
            // Logging off ends this start's session, so the next pass logs in as a new start on
            // the same file.
            ac->Logoff();
            m_script.clear();
        }
        // The first account got the whole menu and the setting says so.
        QCOMPARE(AccessControl::IncPermiss(), QStringLiteral("32"));
    }

    void wrongPasswordIsLoggedWithoutThePassword() {
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("wrong.ABS")));
        auto ac = makeAccess(dm);
        setConfig("IncPass", "1");
        const QString typed = QStringLiteral("Segredo-Errado-42");
        m_logins << LoginCredentials{QStringLiteral("master"), typed};
        ac->InicialConfig(); // the second prompt is cancelled
        // One typed login plus the prompt answered with nullopt after it gives two prompts.
        QCOMPARE(m_prompts, 2);
        QVERIFY(!ac->CtrlUserActive);
        QVERIFY(messages().contains(QString::fromUtf8("Usuário ou Senha inválidos!")));
        // The case expects exactly one line at level 2 for the failed login, tied to the master's
        // user id 1.
        const QList<QVariantList> errors =
            rows(dm, QStringLiteral("SELECT MSG, IDUSER FROM UCTabLog WHERE NIVEL = ?"), {2});
        QCOMPARE(errors.size(), 1);
        const QString line = errors.first().at(0).toString();
        QCOMPARE(line, QString::fromUtf8("Erro de login do usuário: \"master\""));
        QCOMPARE(errors.first().at(1).toInt(), 1);
        const QList<QVariantList> all = rows(dm, QStringLiteral("SELECT MSG FROM UCTabLog"));
        // No log line may contain the typed wrong password, so a mistyped real password never
        // reaches the log.
        for (const QVariantList& r : all)
            QVERIFY2(!r.first().toString().contains(typed), qPrintable(r.first().toString()));
        // With nobody logged in only logging in and leaving remain.
        QVERIFY(ac->entryAllowed("MnEfetuarLogoff"));
        QVERIFY(!ac->entryAllowed("MnConv"));
    }

    // A second account gets only the MnConv entry and logs in automatically; UserMayRun then has
    // to allow or refuse by caption, entry name and action name alike.
    void rightsDenyEntriesAndRefuseTheirCommands() {
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("rights.ABS")));
        auto ac = makeAccess(dm);
        setConfig("IncPass", "1");
        m_logins << master();
        ac->InicialConfig();
        QVERIFY(ac->entryAllowed("MnMenuUtilRepara"));
        UserRecord ana;
        ana.name = QStringLiteral("Ana Souza");
        ana.login = QStringLiteral("ana");
        // addUser returns the new id; the master already holds 1, so a valid new id is larger.
        const int id = ac->store().addUser(ana, QStringLiteral("ana-senha-1"));
        QVERIFY(id > 1);
        QVERIFY(ac->store().setRights(id, {QStringLiteral("MnConv")}));

        QVERIFY(ac->LoginAutomatico(QStringLiteral("ana"), QStringLiteral("ana-senha-1")));
        QCOMPARE(ac->currentUser()->login, QStringLiteral("ana"));
        // Her first login keeps the rights she was given.
        QCOMPARE(ac->store().rights(id), QStringList{QStringLiteral("MnConv")});
        m_script.clear();
        struct Case {
            QString item;
            bool allowed;
        };
        // The cases mix a caption, an entry name, a caption without the right, an action name
        // without it, and the logoff entry, which stays open to any user.
        const QList<Case> cases = {{QString::fromUtf8("Convênios"), true},
                                   {QStringLiteral("MnConv"), true},
                                   {kRepara, false},
                                   {QStringLiteral("CadUsuarios"), false},
                                   {QStringLiteral("MnEfetuarLogoff"), true}};
        for (const Case& c : cases) {
            // Cleared per case, so each refusal must show exactly its one notice and each
            // acceptance none.
            m_script.clear();
            QCOMPARE(ac->UserMayRun(c.item), c.allowed);
            QCOMPARE(messages(), c.allowed ? QStringList()
                                           : QStringList{QString::fromUtf8(
                                                 "Usuário não autorizado, acesso negado!")});
        }
        // Rights are also checked by action name: the repair action is refused and the action
        // behind MnConv allowed.
        QVERIFY(!ac->actionAllowed(QStringLiteral("MenuUtilRepara")));
        QVERIFY(ac->actionAllowed(QStringLiteral("Convenio")));
    }

    // The log of an older version has no patient column: it is added (old lines kept), and a
    // patient's lines are found by the code, never by a name two patients share.
    void logLinesByPatientCode() {
        // An older log table without the patient column is made by hand, with one line in it,
        // before UserControl prepares its tables.
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("logpac.ABS")));
        QSqlQuery q = dm.newQuery();
        QVERIFY(dm.ProcessaSQL(q,
                               "CREATE TABLE UCTabLog (APPLICATIONID VARCHAR(250), IDUSER "
                               "INTEGER, MSG TEXT, DATA VARCHAR(14), NIVEL INTEGER)",
                               true));
        UserControl store(dm);
        QVERIFY(dm.ProcessaSQL(q,
                               "INSERT INTO UCTabLog (APPLICATIONID, IDUSER, MSG, DATA, NIVEL) "
                               "VALUES (?, 1, 'antiga', '20240101120000', 0)",
                               true, {store.applicationId()}));
        QVERIFY(store.ensureReady());
        // Two lines share the message, patient name included, and differ only in the patient code.
        QVERIFY(store.log(1, "Visualizou o prontuário do paciente 'ANA LIMA'", 0, "000001"));
        QVERIFY(store.log(1, "Visualizou o prontuário do paciente 'ANA LIMA'", 0, "000002"));
        QVERIFY(store.log(1, "Acessou o menu", 0));
        const auto messages = [&store](const QString& code) {
            QStringList out;
            // The fifth field of the filter carries the code; an empty code filters nothing and
            // gives all four lines.
            for (const UserLogEntry& e : store.logEntries({std::nullopt, 0, {}, {}, code}))
                out << e.message;
            return out;
        };
        QCOMPARE(messages("000001"), QStringList{"Visualizou o prontuário do paciente 'ANA LIMA'"});
        QCOMPARE(messages("000002").size(), 1);
        QCOMPARE(messages({}).size(), 4); // every line, the older one included
        // A second start adds nothing.
        QVERIFY(store.ensureReady());
    }

    // Three accounts made three ways, the built-in master, one carried from an older clear-text
    // table and one added now, must all be stored as hashes that accept only their own password.
    void storedPasswordsAreNotThePasswords() {
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("hash.ABS")));
        UserControl store(dm);
        QVERIFY(store.ensureReady());
        // An account of the older tables, with its password in the clear.
        QSqlQuery q = dm.newQuery();
        QVERIFY(dm.ProcessaSQL(q,
                               "INSERT INTO UCUSERS (IDUSER, NOME, LOGIN, SENHA, EMAIL, "
                               "PRIVILEGIADO, TIPO, PERFIL) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                               true, {7, "Bruno", "bruno", "velha123", "b@x.br", 0, "U", 0}));
        AccessControl ac(dm);
        // The one older account, id 7, is carried over, so the count is 1.
        QCOMPARE(ac.UpdateControlUsers(), 1);
        UserRecord carla;
        carla.name = QStringLiteral("Carla");
        carla.login = QStringLiteral("carla");
        const int carlaId = store.addUser(carla, QStringLiteral("nova456"));
        struct Case {
            int id;
            QString login;
            QString password;
        };
        const QList<Case> cases = {{1, "master", UserControl::initialPassword()},
                                   {7, "bruno", "velha123"},
                                   {carlaId, "carla", "nova456"}};
        for (const Case& c : cases) {
            const QString stored = store.storedPassword(c.id);
            QVERIFY(!stored.contains(c.password));
            QVERIFY(PasswordHash::isHash(stored));
            QVERIFY(store.verify(c.login, c.password));
            // One extra character must fail, so verify compares the whole password and not a
            // prefix.
            QVERIFY(!store.verify(c.login, c.password + "x"));
        }
        // Two hashes of one password differ (salted).
        QVERIFY(PasswordHash::hash("igual") != PasswordHash::hash("igual"));
    }

    // Older tables hold two users, a profile row (TIPO "P"), a log line, a message and rights for
    // the master and for the profile; carrying twice must leave one copy of each.
    void olderTablesAreCarriedOnce() {
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("carry.ABS")));
        const QList<SqlStatement> older = {
            {"INSERT INTO UCUSERS (IDUSER, NOME, LOGIN, SENHA, TIPO) VALUES (?, ?, ?, ?, ?)",
             {1, "Mestre", "master", "x", "U"}},
            {"INSERT INTO UCUSERS (IDUSER, NOME, LOGIN, SENHA, TIPO, PERFIL) VALUES "
             "(?, ?, ?, ?, ?, ?)",
             {2, "Dora", "dora", "d1", "U", 3}},
            {"INSERT INTO UCUSERS (IDUSER, NOME, TIPO) VALUES (?, ?, ?)", {3, "Recepção", "P"}},
            {"INSERT INTO UCLOG (IDUSER, MSG, DATA, NIVEL) VALUES (?, ?, ?, ?)",
             {2, "antigo", "20200102030405", 0}},
            {"INSERT INTO UCMSG (IDMSG, USRFROM, USRTO, SUBJECT, MSG, DTSEND) VALUES "
             "(?, ?, ?, ?, ?, ?)",
             {5, 1, 2, "Oi", "Bom dia", "202001020304"}},
            {"INSERT INTO UCPERMS (IDUSER, MODULO, OBJNAME) VALUES (?, ?, ?)",
             {1, "Lumbrai", "MnConv"}},
            {"INSERT INTO UCPERMS (IDUSER, MODULO, OBJNAME) VALUES (?, ?, ?)",
             {3, "Lumbrai", "MnConv"}}};
        QVERIFY(dm.ProcessaScript(older));
        AccessControl ac(dm);
        for (int run = 0; run < 2; ++run)
            ac.UpdateControlUsers();
        // The expected rows spell out what each older row becomes: the master with profile 0, the
        // second user keeping profile 3, and the profile row with no login, profile or days.
        QCOMPARE(rows(dm, "SELECT UCIdUser, UCLogin, UCTypeRec, UCProfile, UCUserDaysSun FROM "
                          "UCTabUsers ORDER BY UCIdUser"),
                 (QList<QVariantList>{{1, "master", "U", 0, 0},
                                      {2, "dora", "U", 3, 30},
                                      {3, QVariant(), "P", QVariant(), QVariant()}}));
        // One log line for the application despite two runs.
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM UCTabLog WHERE APPLICATIONID = ?", {"Lumbrai"})
                     .toInt(),
                 1);
        QCOMPARE(ac.store().inbox(2).size(), 1);
        // The older twelve-digit DTSEND is read as year, month, day, hour and minute, with no
        // seconds.
        QCOMPARE(ac.store().inbox(2).first().sent, QDateTime(QDate(2020, 1, 2), QTime(3, 4)));
        // The master's older rights stay behind; the profile's carry and reach its members.
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM UCTabRights").toInt(), 1);
        // User 2's PERFIL of 3 points at the profile row with IDUSER 3, whose single right the
        // user now inherits.
        QCOMPARE(ac.store().effectiveRights(2), QStringList{"MnConv"});
    }

    // The master's built-in password is known to anyone with the program: its first login asks
    // for a new one with "Trocar Senha", and cancelling that ends the login.
    void initialPasswordIsChangedAtFirstLogin_data() {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("changed") << false;
        QTest::newRow("cancelled") << true;
    }
    // The same queued login serves both rows; only the answer of the change prompt differs.
    void initialPasswordIsChangedAtFirstLogin() {
        QFETCH(bool, cancel);
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("initial.ABS")));
        auto ac = makeAccess(dm);
        setConfig("IncPass", "1");
        m_cancelPasswordChange = cancel;
        m_logins << master();
        ac->InicialConfig();
        // The change prompt comes exactly once, whether it is answered or cancelled.
        QCOMPARE(m_passwordPrompts, 1);
        QVERIFY(messages().contains(QString::fromUtf8(
            "Esta é a senha inicial do usuário \"master\", é necessário trocá-la agora!")));
        QCOMPARE(ac->CtrlUserActive, !cancel);
        QCOMPARE(ac->currentUser().has_value(), !cancel);
        // verify returns an optional; the built-in password still verifies only in the row where
        // the change was cancelled.
        QCOMPARE(ac->store().verify("master", UserControl::initialPassword()).has_value(), cancel);
        if (cancel) {
            QVERIFY(!ac->entryAllowed("MnConv"));
            return;
        }
        // The next login, with the new password, asks nothing more.
        m_script.clear();
        m_logins << master();
        // EfetLogoff logs off and back in through LoginPrompt; the count staying at 1 shows no
        // second change is asked.
        QVERIFY(ac->EfetLogoff());
        QCOMPARE(m_passwordPrompts, 1);
        QCOMPARE(ac->currentUser()->login, QStringLiteral("master"));
    }

    // The initial account is made with its password to be changed: a later change of the
    // initial-password setting does not let the first password through.
    void initialAccountChangesItsPasswordAfterTheSettingChanged() {
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("settingchanged.ABS")));
        auto ac = makeAccess(dm);
        setConfig("IncPass", "1");
        // ensureReady makes the initial account before the setting changes, so the account was
        // made under the first initial password.
        QVERIFY(ac->store().ensureReady());
        const QString first = UserControl::initialPassword();
        // The initial password moves elsewhere, yet logging in with the first one must still force
        // a change, now reported as an expired password.
        setConfig("SenhaInicial", QStringLiteral("outra-senha-inicial"));
        m_logins << LoginCredentials{QStringLiteral("master"), first};
        ac->InicialConfig();
        // Put back at once so later cases start from the first initial password.
        setConfig("SenhaInicial", first);
        QCOMPARE(m_passwordPrompts, 1);
        QVERIFY(messages().contains(
            QString::fromUtf8("Sua senha expirou, é necessário trocá-la agora!")));
        QVERIFY(!ac->store().verify("master", first).has_value());
    }

    // Logging off writes the disconnection line and removes this logon's row (others stay).
    void logoffWritesTheLineAndRemovesTheLogon() {
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("logoff.ABS")));
        auto ac = makeAccess(dm);
        setConfig("IncPass", "1");
        m_logins << master();
        ac->InicialConfig();
        QVERIFY(ac->CtrlUserActive);
        // A second logon, for user 7, registered directly; the logoff below must leave its row
        // alone.
        const QString other = ac->store().registerLogon(7);
        QVERIFY(!other.isEmpty());
        const QString logged = QStringLiteral("SELECT UCIdUser FROM UCTabUsersLogged ORDER BY 1");
        QCOMPARE(rows(dm, logged), (QList<QVariantList>{{1}, {7}}));
        ac->Logoff();
        QVERIFY(!ac->CtrlUserActive);
        QCOMPARE(rows(dm, logged), (QList<QVariantList>{{7}}));
        // The disconnection line is at level 0 and names the user by number.
        QCOMPARE(rows(dm,
                      QStringLiteral("SELECT MSG, NIVEL FROM UCTabLog WHERE IDUSER = ? AND MSG "
                                     "LIKE ?"),
                      {1, QStringLiteral("Desconectou-se%")}),
                 (QList<QVariantList>{{QString::fromUtf8("Desconectou-se da utilização do "
                                                         "programa 'Tavorine' o usuário de "
                                                         "número: 1"),
                                       0}}));
    }

    // User control that cannot prepare its tables says so and ends the program; until it
    // ends, nothing that needs a user is allowed and nobody is asked to log in.
    void unpreparedTablesEndTheProgram() {
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("unprepared.ABS")));
        // A users table of another shape: the initial account cannot be written into it.
        QSqlQuery q = dm.newQuery();
        // Made before makeAccess, so user control finds a UCTabUsers without the columns it
        // writes.
        QVERIFY(dm.ProcessaSQL(q, QStringLiteral("CREATE TABLE UCTabUsers (OUTRA INTEGER)"), true));
        auto ac = makeAccess(dm);
        int ends = 0;
        // The end of the program becomes a counter, so the test process keeps running and can
        // check the state that follows.
        ac->EndProgram = [&ends] {
            ++ends;
        };
        setConfig("IncPass", "1");
        m_logins << master();
        ac->InicialConfig();
        QCOMPARE(ends, 1);
        // The program ends before anyone is asked to log in.
        QCOMPARE(m_prompts, 0);
        QVERIFY(messages().contains(AccessControl::tablesUnavailableNotice()));
        QVERIFY(!ac->CtrlUserActive);
        QVERIFY(!ac->entryAllowed("MnConv"));
        QVERIFY(!ac->actionAllowed("MenuUtilRepara"));
    }

    // An older database kept its users' passwords in the clear: once carried over (as hashes),
    // the older column is emptied in the same unit.
    void carryOverEmptiesOlderPasswords() {
        if (onServer())
            QSKIP("the older database is a file");
        const QString path = freshDatabasePath("older.ABS");
        // The fixture script builds the older layout; the rows added next are three accounts with
        // clear passwords.
        QVERIFY(buildDatabaseFromScript(TAVORINE_FIXTURES_DIR "/older_database.sql", path));
        TDM dm;
        QVERIFY(dm.ConfigDB(path));
        QVERIFY(dm.ProcessaScript(
            {{"INSERT INTO UCUSERS (IDUSER, NOME, LOGIN, SENHA, TIPO) VALUES (?, ?, ?, ?, ?)",
              {1, "Mestre", "master", "mestre0", "U"}},
             {"INSERT INTO UCUSERS (IDUSER, NOME, LOGIN, SENHA, TIPO) VALUES (?, ?, ?, ?, ?)",
              {4, "Gil", "gil", "gil-antiga", "U"}},
             {"INSERT INTO UCUSERS (IDUSER, NOME, LOGIN, SENHA, TIPO) VALUES (?, ?, ?, ?, ?)",
              {5, "Iara", "iara", "iara-antiga", "U"}}}));
        AccessControl ac(dm);
        // Three older rows are inserted and the expected count is 2, while all three clear
        // passwords are emptied below.
        QCOMPARE(ac.UpdateControlUsers(), 2);
        QCOMPARE(rows(dm, "SELECT IDUSER, SENHA FROM UCUSERS ORDER BY IDUSER"),
                 (QList<QVariantList>{{1, QVariant()}, {4, QVariant()}, {5, QVariant()}}));
        QVERIFY(ac.store().verify("gil", "gil-antiga"));
        QVERIFY(ac.store().verify("iara", "iara-antiga"));
        QVERIFY(PasswordHash::isHash(ac.store().storedPassword(4)));
    }

    // Each row scripts the chosen option, the yes/no answers and the typed texts, then gives the
    // IncPass, Email and messages expected; option 0 is every window, 1 opening only and 2
    // switching off.
    void configLogoff_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QList<int>>("confirmations");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("incPass");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("shown");
        const QString ask = QString::fromUtf8(
            "Para ativar o controle de usuários, é necessário que forneça o e-mail do "
            "administrador do sistema! Você deseja digitar este e-mail agora?");
        const QString done =
            QString::fromUtf8("Esta alteração estará ativada quando o 'Tavorine' for reaberto!");
        // A blank address is refused with its own notice and the second one accepted; each typed
        // text is followed by an OK for the notice it may bring.
        QTest::newRow("opening, blank then address")
            << 1 << QList<int>{mrYes} << QStringList{"  ", "adm@c.br"} << "1"
            << "adm@c.br" << QStringList{ask, QString::fromUtf8("O email não foi digitado!"), done};
        // Declining to type the address leaves IncPass at the "x" written by the case and the
        // address empty.
        QTest::newRow("every window, declined") << 0 << QList<int>{mrNo} << QStringList{} << "x"
                                                << "" << QStringList{ask};
        // Switching off asks nothing and empties IncPass.
        QTest::newRow("switch off") << 2 << QList<int>{} << QStringList{} << ""
                                    << "" << QStringList{done};
    }
    void configLogoff() {
        QFETCH(int, choice);
        QFETCH(QList<int>, confirmations);
        QFETCH(QStringList, inputs);
        QFETCH(QString, incPass);
        QFETCH(QString, email);
        QFETCH(QStringList, shown);
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("config.ABS")));
        // A value no row writes, so each row shows whether IncPass was changed.
        setConfig("IncPass", "x");
        AccessControl ac(dm);
        m_script.answerChoice(choice);
        // Answers are queued in the order the dialogs come: the choice, then confirmations, then
        // input and notice pairs.
        for (int answer : confirmations)
            m_script.answerMessage(answer);
        for (const QString& text : inputs) {
            m_script.answerInput(text);
            m_script.answerMessage(mrOk);
        }
        ac.ConfigLogoff();
        // The first dialog must be the three-way logoff choice, in this option order.
        const ScriptedInteraction::Question first = m_script.asked().first();
        QCOMPARE(first.choice.caption, QString::fromUtf8("Opções de Logoff"));
        QCOMPARE(first.choice.options,
                 (QStringList{"Logoff em Todas as Janelas", "Logoff Somente na Abertura",
                              "Desativar Logoff"}));
        QCOMPARE(messages(), shown);
        QCOMPARE(AccessControl::IncPass(), incPass);
        QCOMPARE(AccessControl::Email(), email);
    }

    // Each row gives whether the record changed, its state, its owner, whether the current user is
    // privileged and the before flag, then the expected box, check and clearing of the check.
    void privateUserState_data() {
        using S = PrivateUserInput::RecordState;
        QTest::addColumn<bool>("change");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("privileged");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("clear");
        // current user: "Ana"
        QTest::newRow("insert") << true << int(S::Insert) << "" << false << false << true << false
                                << true;
        QTest::newRow("browse, own")
            << true << int(S::Browse) << "Ana" << false << false << true << true << false;
        QTest::newRow("browse, other's")
            << true << int(S::Browse) << "Rui" << false << true << false << false << true;
        QTest::newRow("browse, other's, privileged")
            << true << int(S::Browse) << "Rui" << true << false << true << true << false;
        // With no change, an edit of an ownerless record depends only on privilege: a plain user
        // gets the box off and the check cleared.
        QTest::newRow("edit after check, none, plain")
            << false << int(S::Edit) << "" << false << true << false << false << true;
        QTest::newRow("edit after check, none, privileged")
            << false << int(S::Edit) << "" << true << false << true << true << false;
        // Browsing without a change keeps a set check even on another user's record.
        QTest::newRow("browse after check keeps")
            << false << int(S::Browse) << "Rui" << false << true << true << true << false;
    }
    void privateUserState() {
        QFETCH(bool, change);
        QFETCH(int, state);
        QFETCH(QString, owner);
        QFETCH(bool, privileged);
        QFETCH(bool, before);
        QFETCH(bool, box);
        QFETCH(bool, check);
        QFETCH(bool, clear);
        // Only the current user's name is fixed here; every owner is compared against it.
        const PrivateUserOutput out =
            PrivateUserState({change, PrivateUserInput::RecordState(state), owner,
                              QStringLiteral("Ana"), privileged, before});
        QCOMPARE(out.boxEnabled, box);
        QCOMPARE(out.checkEnabled, check);
        QCOMPARE(out.clearCheck, clear);
    }

    // With no sender set, deliver still succeeds and keeps each notice as pending: five kinds give
    // five kept notices, each with its subject, address and the quoted login in its body.
    void mailNoticesAreKeptWithoutASender() {
        UserRecord u;
        u.name = QStringLiteral("Eva");
        u.login = QStringLiteral("eva");
        u.email = QStringLiteral("eva@c.br");
        using K = MailUserControl::Kind;
        const QList<QPair<K, QString>> kinds = {
            {K::UserAdded, QString::fromUtf8("Inclusão de usuário")},
            {K::UserChanged, QString::fromUtf8("Alteração de usuário")},
            {K::PasswordForced, QString::fromUtf8("Troca de senha forçada")},
            {K::PasswordChanged, QString::fromUtf8("Alteração de senha")},
            {K::PasswordForgotten, QString::fromUtf8("Alteração de Senha")}};
        // A fresh MailUserControl has no sender, so every notice ends up in the pending folder
        // cleared by init.
        MailUserControl mail;
        for (const auto& [kind, subject] : kinds)
            QVERIFY(mail.deliver(MailUserControl::compose(kind, u)));
        QList<MailUserControl::Notice> kept = MailUserControl::pending();
        QCOMPARE(kept.size(), kinds.size());
        for (const auto& [kind, subject] : kinds) {
            // Found by kind, since the order pending() returns is not relied on.
            const auto it = std::find_if(kept.begin(), kept.end(),
                                         [k = kind](const auto& n) { return n.kind == k; });
            QVERIFY(it != kept.end());
            QCOMPARE(it->subject, subject);
            QCOMPARE(it->to, u.email);
            QVERIFY(it->body.contains(QStringLiteral("\"eva\"")));
        }
        // A working sender takes the notice; nothing more is kept. No address: nothing to send.
        QStringList sent;
        // The sender reports success, so the notice is sent and not added to the pending ones.
        mail.sender = [&](const MailUserControl::Notice& n, const MailUserControl::Account&) {
            sent << n.subject;
            return true;
        };
        QVERIFY(mail.deliver(MailUserControl::compose(K::UserChanged, u)));
        u.email.clear();
        // Without an address deliver returns false and neither sends nor keeps anything.
        QVERIFY(!mail.deliver(MailUserControl::compose(K::UserChanged, u)));
        QCOMPARE(sent, QStringList{QString::fromUtf8("Alteração de usuário")});
        // Still the five kept earlier.
        QCOMPARE(MailUserControl::pending().size(), kinds.size());
    }

    // The account's password lives in the keyring (or this run's memory), never in a
    // settings file; a clear one left by an older version moves there on the first read.
    void mailAccountPasswordInNoFile() {
        // A test-only keyring service and an emptied memory keep this case apart from any real
        // entry.
        Keyring::setService(QStringLiteral("TavorineTeste"));
        Keyring::forgetMemory();
        const QString clear = QStringLiteral("antiga-senha-em-claro");
        // A clear password written straight into the settings, under the account's password key.
        RegIniCtrl::WriteString(Config::Section, MailUserControl::passwordKey(), clear);
        MailUserControl::Account a = MailUserControl::readAccount();
        QCOMPARE(a.password, clear);
        // The first read returns the password yet removes the key from the settings; the second
        // read must still find it.
        QVERIFY(!RegIniCtrl::ValueExists(Config::Section, MailUserControl::passwordKey()));
        QCOMPARE(MailUserControl::readAccount().password, clear);

        a.server = QStringLiteral("smtp.clinica.com.br");
        a.port = 587;
        a.startTls = true;
        a.user = QStringLiteral("recepcao@clinica.com.br");
        a.sender = QStringLiteral("recepcao@clinica.com.br");
        a.password = QString::fromUtf8("nova-senha-çã");
        QVERIFY(MailUserControl::writeAccount(a));
        const MailUserControl::Account back = MailUserControl::readAccount();
        QCOMPARE(back.server, a.server);
        QCOMPARE(back.port, 587);
        QVERIFY(back.startTls);
        QCOMPARE(back.user, a.user);
        QCOMPARE(back.sender, a.sender);
        QCOMPARE(back.password, a.password);
        // Both folders are walked recursively, hidden files included; neither the old nor the new
        // password may appear in any file's bytes.
        for (const char* var : {"XDG_CONFIG_HOME", "TAVORINE_DATA_DIR"}) {
            QDirIterator it(qEnvironmentVariable(var), QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                QVERIFY(f.open(QIODevice::ReadOnly));
                const QByteArray bytes = f.readAll();
                QVERIFY2(!bytes.contains(clear.toUtf8()), qPrintable(f.fileName()));
                QVERIFY2(!bytes.contains(a.password.toUtf8()), qPrintable(f.fileName()));
            }
        }
        (void)Keyring::remove(MailUserControl::passwordKey());
        Keyring::forgetMemory();
    }
};

TAVORINE_TEST_MAIN(TestAccessControl)
#include "tst_accesscontrol.moc"
