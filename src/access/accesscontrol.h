#pragma once

#include "access/mailusercontrol.h"
#include "access/usercontrol.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDM;

struct LoginCredentials {
    QString login;
    QString password;
};

struct PasswordChange {
    QString current;
    QString next;
    QString confirmation;
};

// One entry of the main window's menus, as rights see it.
struct MenuItemInfo {
    QString entry;   // object name ("MnConv")
    QString caption; // without '&'
    QString action;  // the controller's action it runs
    QString menu;    // the top menu's caption, without '&'
};

// The program's side of user access: the logoff modes of the settings "IncPass", "Email" and
// "IncPermiss", the login and its events, the checks commands run before they start, the
// rights on menu entries and the user log. Asks every question through the interaction
// service; windows plug in through the hooks.
class AccessControl {
public:
    explicit AccessControl(TDM& dm);
    AccessControl(const AccessControl&) = delete;
    AccessControl& operator=(const AccessControl&) = delete;

    // The instance of the run, or nullptr.
    static AccessControl* instance();
    ~AccessControl();

    UserControl& store() { return m_store; }
    MailUserControl& mail() { return m_mail; }

    // ---- Settings of section "Config"
    static QString IncPass();
    static void setIncPass(const QString& value);
    static QString Email();
    static QString IncPermiss();

    // True from a successful login to the logoff; the program's own log lines are written
    // only while it is true.
    bool CtrlUserActive = false;
    const std::optional<UserRecord>& currentUser() const { return m_current; }
    // User control is on with someone logged in: the program's own checks and log lines apply.
    static bool controlActive(const AccessControl* access) {
        return access != nullptr && access->CtrlUserActive && access->m_current.has_value();
    }
    // "login nome: name", as the log lines name a user.
    static QString loginAndName(const UserRecord& user) {
        return user.login + QStringLiteral(" nome: ") + user.name;
    }
    // The logoff mode taken at start: "0", "1", or empty (no user control).
    QString mode() const { return m_mode; }

    // ---- Hooks (all optional)
    // The login window; nothing when cancelled. Default: two input boxes.
    std::function<std::optional<LoginCredentials>()> LoginPrompt;
    // The password window; nothing when cancelled. Default: three input boxes.
    std::function<std::optional<PasswordChange>()> PasswordPrompt;
    // Pushes the rights onto the window's entries and actions (then MenuButVisiv).
    std::function<void()> ApplyRights;
    // The messages between users on or off.
    std::function<void(bool)> SetMessagesActive;
    // Shows or hides the user menus ("Cadastro de Usuários", "Trocar Senha", "Correio de
    // Usuários", "Efetuar Logoff").
    std::function<void(bool)> ShowUserMenus;
    // Whether the appointment board exists (after the start).
    std::function<bool()> BoardBuilt;
    // Ends the program: user control that cannot work must not leave it running uncontrolled.
    std::function<void()> EndProgram;

    // ---- Rights
    void setMenuItems(QList<MenuItemInfo> items) { m_items = std::move(items); }
    const QList<MenuItemInfo>& menuItems() const { return m_items; }
    QStringList allEntries() const;
    // Whether the logged user may use the entry (every entry when user control is off).
    bool entryAllowed(const QString& entry) const;
    // Whether any entry that runs the action is allowed (actions of no entry: allowed to a
    // logged user).
    bool actionAllowed(const QString& action) const;
    // An item named by entry, action or caption.
    bool itemAllowed(const QString& item) const;
    // Reloads the user's rights and pushes them onto the window.
    void applyRights();

    // ---- Commands and routines
    // The start of user control (from the configuration pass).
    void InicialConfig();
    void ConfigLogoff();
    // Logs the current user off and asks for a login. True when someone is logged in after.
    bool EfetLogoff();
    // Before a guarded command: logs in again in mode "0". False when that login was
    // cancelled.
    bool TestLogoff();
    // The check every command runs: the user check, then the rights of its menu item
    // (refused with UserNotAut).
    bool UserMayRun(const QString& item);
    // UserMayRun and, when allowed, the access line; the one call at the start of a command.
    bool beginCommand(const QString& item, const QString& menu);
    // The access line of a command (only while CtrlUserActive).
    void logAccess(const QString& item, const QString& menu);
    static QString accessLine(const QString& item, const QString& menu, const QString& login,
                              const QString& name);
    // The notice of user control whose tables cannot be prepared (the program then ends).
    static QString tablesUnavailableNotice();
    // A line of the user log by the current user (only while CtrlUserActive).
    // `patientCode`: the patient the line is about (found by it in the patient's accesses).
    void writeLog(const QString& message, int level, const QString& patientCode = {});
    void UserNotAut();
    void UserInvalid();
    void UserNotPermiss();
    void MenuIncPermiss();
    bool LoginAutomatico(const QString& Usuario, const QString& Senha);
    bool ValidaLogin();
    // ValidaLogin saying whose login was confirmed (another account than the logged one may be
    // confirmed at a shared workstation); nothing when cancelled or invalid.
    std::optional<UserRecord> confirmLogin();
    // Carries the older user tables over; the number of accounts carried.
    int UpdateControlUsers();
    // Logs the current user off (nothing when nobody is logged in).
    void Logoff();
    // When the database changes: user control off and its menus hidden.
    void switchUserMenusOff();
    // "Trocar Senha": the current user's password. True when changed.
    bool TrocarSenha();
    // Changes the current user's password after checking the current one; the reason of a
    // refusal goes to the user.
    bool changePassword(const PasswordChange& change);

    // ---- Accounts (the users window)
    // Saves an account or profile (new when its id is 0); `password` is required for a new
    // account and optional later (empty: kept). Refusals are told to the user. Logs the
    // change and composes the user's notice.
    bool saveUser(UserRecord& record, const QString& password, const QString& confirmation);
    // Asks and removes an account or profile.
    bool removeUser(int id);
    // Stores the rights of an account or profile and applies them when it is the current user.
    bool saveRights(int id, const QStringList& entries);

    // ---- Events of the login
    void onLogin();
    void onLoginSuccess(const UserRecord& user);
    void onLoginError(const QString& login);
    void onLogoff(int userId);

    // Wires TDM::UserMayRun and TDM::LogAccess to this object.
    void attach(TDM& dm);

private:
    bool login(const std::optional<LoginCredentials>& automatic);
    // Prepares the tables; when they cannot be, says so and ends the program.
    bool prepareTables();
    std::optional<LoginCredentials> promptLogin();
    void setMessagesActive(bool on);

    TDM& m_dm;
    UserControl m_store;
    MailUserControl m_mail;
    MailUserControl::Account m_mailAccount;
    QList<MenuItemInfo> m_items;
    QStringList m_rights;
    std::optional<UserRecord> m_current;
    QString m_logonId;
    QString m_mode;
};

// The connection line of the log for a user.
QString connectionLine(const UserRecord& user);
