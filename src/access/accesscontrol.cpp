/*
 * Decides which menu entries and actions the user may run, and handles logging in and off,
 * passwords, accounts and carrying over older user tables. The mode is read once from the
 * "IncPass" setting in InicialConfig: empty means no control, "0" asks for a login before every
 * checked command, "1" only at opening. TDM reaches this class through the UserMayRun and
 * LogAccess hooks set by attach, and this class calls optional hooks such as ApplyRights,
 * ShowUserMenus and LoginPrompt when set. A successful login fills m_current, registers a logon
 * and loads m_rights; logoff clears them, and every rights check reads that shared state.
 */
#include "access/accesscontrol.h"

#include "access/accesstables.h"
#include "access/passwordhash.h"
#include "core/brformat.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/dataset.h"
#include "data/schema.h"

#include <QSqlQuery>

namespace {

// The first AccessControl constructed; instance() returns it, or null before one exists and after
// it is destroyed.
AccessControl* g_instance = nullptr;

// UpdateControlUsers never carries this older login, and onLoginSuccess, comparing
// case-insensitively, does not run the carry when it logs in.
const QString kMaster = QStringLiteral("master");

// The program title in single quotes, as it appears in log lines and messages.
QString quotedTitle() {
    return QLatin1Char('\'') + schema::programTitle() + QLatin1Char('\'');
}

// Entries every user reaches while user control is on: logging in again and leaving; and,
// once logged in, the own password and messages.
bool alwaysAllowed(const QString& entry, bool loggedIn) {
    // Logoff and exit stay open with nobody logged in, so a user can always leave or log in again;
    // the password change and messages need a login.
    if (entry == QLatin1String("MnEfetuarLogoff") || entry == QLatin1String("MnSair"))
        return true;
    return loggedIn &&
           (entry == QLatin1String("MnTrocarSenha") || entry == QLatin1String("MnCorreioUsuarios"));
}

// Reads a value from Config::Section; the getters below return it unchecked.
QString setting(const char* name) {
    return RegIniCtrl::ReadString(Config::Section, QString::fromLatin1(name));
}

} // namespace

// Logged at each successful login, with the user's number, login, name and e-mail.
QString connectionLine(const UserRecord& user) {
    return connectionLinePrefix() + quotedTitle() + QStringLiteral(" o usuário de número: ") +
           QString::number(user.id) +
           QStringLiteral(" apelido: \"%1\" nome: \"%2\" e-mail: \"%3\"")
               .arg(user.login, user.name, user.email);
}

// Only the first instance registers itself; one built while it lives is never returned by
// instance().
AccessControl::AccessControl(TDM& dm)
    : m_dm(dm)
    , m_store(dm) {
    if (g_instance == nullptr)
        g_instance = this;
}

// The global is cleared only by the instance it points to.
AccessControl::~AccessControl() {
    if (g_instance == this)
        g_instance = nullptr;
}

AccessControl* AccessControl::instance() {
    return g_instance;
}

QString AccessControl::IncPass() {
    return setting("IncPass");
}

void AccessControl::setIncPass(const QString& value) {
    RegIniCtrl::WriteString(Config::Section, QStringLiteral("IncPass"), value);
}

QString AccessControl::Email() {
    return setting("Email");
}

QString AccessControl::IncPermiss() {
    return setting("IncPermiss");
}

// From here on, TDM's UserMayRun and LogAccess calls reach this object through lambdas that
// capture this, so the object must outlive dm's use of them.
void AccessControl::attach(TDM& dm) {
    dm.UserMayRun = [this](const QString& item) {
        return UserMayRun(item);
    };
    dm.LogAccess = [this](const QString& item, const QString& menu) {
        logAccess(item, menu);
    };
}

// ---- Rights

QStringList AccessControl::allEntries() const {
    // Every menu entry of m_items, duplicates included; MenuIncPermiss grants this list.
    QStringList out;
    for (const MenuItemInfo& i : m_items)
        out << i.entry;
    return out;
}

// No mode allows everything; otherwise an entry passes if always allowed or among the rights, and
// with nobody logged in m_rights is empty.
bool AccessControl::entryAllowed(const QString& entry) const {
    if (m_mode.isEmpty())
        return true;
    if (alwaysAllowed(entry, m_current.has_value()))
        return true;
    return m_current.has_value() && m_rights.contains(entry);
}

// An action may sit under several entries and passes when any of them does: an action under
// entries A and B, with rights holding only B, returns true at B.
bool AccessControl::actionAllowed(const QString& action) const {
    bool known = false;
    for (const MenuItemInfo& i : m_items) {
        if (i.action != action)
            continue;
        known = true;
        if (entryAllowed(i.entry))
            return true;
    }
    // An action no menu item names passes while control is off or someone is logged in.
    return !known && (m_mode.isEmpty() || m_current.has_value());
}

// As actionAllowed, but the item may match an entry, an action or a caption.
bool AccessControl::itemAllowed(const QString& item) const {
    bool known = false;
    for (const MenuItemInfo& i : m_items) {
        if (i.entry != item && i.action != item && i.caption != item)
            continue;
        known = true;
        if (entryAllowed(i.entry))
            return true;
    }
    return !known && (m_mode.isEmpty() || m_current.has_value());
}

// With nobody logged in the rights are emptied; the ApplyRights hook then updates whatever depends
// on them.
void AccessControl::applyRights() {
    m_rights = m_current ? m_store.effectiveRights(m_current->id) : QStringList();
    if (ApplyRights)
        ApplyRights();
}

// ---- Start and logoff modes

void AccessControl::InicialConfig() {
    // Nobody is logged in until a login succeeds.
    CtrlUserActive = false;
    m_current.reset();
    const QString incPass = IncPass();
    // Any value other than "0" or "1", an empty or unset one included, turns control off.
    m_mode = (incPass == QLatin1String("0") || incPass == QLatin1String("1")) ? incPass : QString();
    // With control off m_rights is emptied, yet entryAllowed allows everything because m_mode is
    // empty.
    if (m_mode.isEmpty()) {
        setMessagesActive(false);
        if (ShowUserMenus)
            ShowUserMenus(false);
        applyRights();
        return;
    }
    // A failed preparation has already shown its notice and called EndProgram.
    if (!prepareTables())
        return;
    // An administrator e-mail kept in the setting moves to account 1; the setting is cleared only
    // after setEmail succeeds, so a failure keeps it for the next start.
    const QString email = Email();
    if (!email.isEmpty() && m_store.setEmail(1, email))
        RegIniCtrl::WriteString(Config::Section, QStringLiteral("Email"), QString());
    // A cancelled login leaves nobody logged in, so the rights deny everything that needs a user.
    EfetLogoff();
    // Compared as text: an unset setting is below "31" and runs the grant, and MenuIncPermiss
    // writes "32" once it succeeds, stopping later runs. With nobody logged in it writes nothing,
    // so the grant is tried again at the next start.
    if (IncPermiss().compare(QLatin1String("31")) <= 0)
        MenuIncPermiss();
}

// Choices 0, 1 and 2: logoff in every window, only at opening, or control off, stored for the next
// start.
void AccessControl::ConfigLogoff() {
    const QList<OptionListEntry> list = {
        {QStringLiteral("LogoffOPC"),
         QStringLiteral("Opções de Logoff\nLogoff em Todas as Janelas\nLogoff Somente na "
                        "Abertura\nDesativar Logoff")}};
    // The dialog starts on the current mode; any value other than "0" or "1" shows as off.
    const int current = IncPass() == QLatin1String("0")   ? 0
                        : IncPass() == QLatin1String("1") ? 1
                                                          : 2;
    if (!GroupBoxDialog(QStringLiteral("LogoffOPC"), list, current, 1))
        return;
    // Without a controller, or with a choice outside 0 to 2, nothing changes.
    TComponentes* controller = TComponentes::instance();
    const int choice = controller != nullptr ? controller->GBDItem1 : -1;
    if (choice < 0 || choice > 2)
        return;
    // Turning control on needs an administrator e-mail, either on account 1 in UCTabUsers or in
    // the Email setting, which InicialConfig moves to account 1.
    if (choice < 2) {
        QString adminEmail;
        if (accesstables::exists(m_dm, QStringLiteral("UCTabUsers"))) {
            QSqlQuery q = m_dm.newQuery();
            if (m_dm.ProcessaSQL(q,
                                 QStringLiteral("SELECT UCEmail FROM UCTabUsers WHERE "
                                                "UCIdUser = ?"),
                                 false, {1}) &&
                q.next())
                adminEmail = q.value(0).toString().trimmed();
        }
        if (adminEmail.isEmpty() && Email().trimmed().isEmpty()) {
            if (ExibeMensagem(QStringLiteral("Para ativar o controle de usuários, é necessário "
                                             "que forneça o e-mail do administrador do sistema! "
                                             "Você deseja digitar este e-mail agora?"),
                              mtConfirmation, mbYesNo) != mrYes)
                return;
            // Asks until a non-empty address is typed; cancelling the box leaves the mode
            // unchanged.
            for (;;) {
                QString typed;
                if (!InputBoxDialog(QStringLiteral("Atenção Administrador do Sistema"),
                                    QStringLiteral("Digite o seu endereço de E-Mail"), QChar(), {},
                                    typed))
                    return;
                if (!typed.trimmed().isEmpty()) {
                    RegIniCtrl::WriteString(Config::Section, QStringLiteral("Email"),
                                            typed.trimmed());
                    break;
                }
                ExibeMensagem(QStringLiteral("O email não foi digitado!"), mtWarning, mbOK);
            }
        }
    }
    // Only the setting changes; m_mode is read in InicialConfig, so the running program keeps its
    // mode.
    setIncPass(choice == 0 ? QStringLiteral("0") : choice == 1 ? QStringLiteral("1") : QString());
    ExibeMensagem(QStringLiteral("Esta alteração estará ativada quando o ") + quotedTitle() +
                      QStringLiteral(" for reaberto!"),
                  mtInformation, mbOK);
}

// False when control is off or the new login fails or is cancelled.
bool AccessControl::EfetLogoff() {
    if (m_mode.isEmpty())
        return false;
    setMessagesActive(false);
    // The mail account of the notices; its password is a setting, never code.
    m_mailAccount = MailUserControl::readAccount();
    Logoff();
    return login(std::nullopt);
}

// In mode "1" the login taken at opening stays and this answers true.
bool AccessControl::TestLogoff() {
    // The mode taken at start: a change of "IncPass" takes effect when the program reopens.
    if (m_mode == QLatin1String("0"))
        return EfetLogoff();
    return true;
}

// In mode "0" a fresh login comes first, and a failed or cancelled one denies the command with no
// further message; then the item must be allowed, or the user is told.
bool AccessControl::UserMayRun(const QString& item) {
    if (m_mode.isEmpty())
        return true;
    if (!TestLogoff())
        return false;
    if (!itemAllowed(item)) {
        UserNotAut();
        return false;
    }
    return true;
}

// Checks before logging, so a denied command leaves no access line.
bool AccessControl::beginCommand(const QString& item, const QString& menu) {
    if (!UserMayRun(item))
        return false;
    logAccess(item, menu);
    return true;
}

QString AccessControl::accessLine(const QString& item, const QString& menu, const QString& login,
                                  const QString& name) {
    return QStringLiteral("Acessou o ítem \"") + item + QStringLiteral("\" no menu \"") + menu +
           QStringLiteral("\" o usuário: ") + login + QStringLiteral(" nome: ") + name;
}

// Writes only with control active and a user logged in.
void AccessControl::logAccess(const QString& item, const QString& menu) {
    if (!CtrlUserActive || !m_current)
        return;
    writeLog(accessLine(item, menu, m_current->login, m_current->name), 0);
}

// Levels used in this class: 0 for access and connection lines, 1 for changes to accounts, rights
// and passwords, 2 for login errors.
void AccessControl::writeLog(const QString& message, int level, const QString& patientCode) {
    if (CtrlUserActive && m_current)
        m_store.log(m_current->id, message, level, patientCode);
}

QString AccessControl::tablesUnavailableNotice() {
    return QStringLiteral("Não foi possível preparar as tabelas do controle de usuários no banco "
                          "de dados! Sem elas o acesso ao ") +
           quotedTitle() + QStringLiteral(" não pode ser controlado e o programa será encerrado.");
}

// True at once when the store's tables are ready.
bool AccessControl::prepareTables() {
    if (m_store.ensureReady())
        return true;
    // The mode stays on and nobody is logged in: until the program ends, every entry that
    // needs a user stays denied.
    m_current.reset();
    CtrlUserActive = false;
    applyRights();
    ExibeMensagem(tablesUnavailableNotice(), mtError, mbOK);
    if (EndProgram)
        EndProgram();
    return false;
}

void AccessControl::UserNotAut() {
    ExibeMensagem(QStringLiteral("Usuário não autorizado, acesso negado!"), mtInformation, mbOK);
}

void AccessControl::UserInvalid() {
    ExibeMensagem(QStringLiteral("Nome de usuário ou senha inválidos!"), mtInformation, mbOK);
}

void AccessControl::UserNotPermiss() {
    ExibeMensagem(
        QStringLiteral("Este usuário não possui permissão para realizar este procedimento!"),
        mtInformation, mbOK);
}

// Once the grant succeeds, "32" in IncPermiss stops InicialConfig from calling this again.
void AccessControl::MenuIncPermiss() {
    if (!m_current)
        return;
    // The whole menu goes only to the first account that gets rights at all; a later
    // account's first login keeps the rights its administrator gave it.
    if (!m_store.anyRights() && !m_store.setRights(m_current->id, allEntries()))
        return;
    applyRights();
    RegIniCtrl::WriteString(Config::Section, QStringLiteral("IncPermiss"), QStringLiteral("32"));
}

// Logs off and logs in with the given credentials without a prompt; if they fail, login falls back
// to the prompt. Messages come back on only on success.
bool AccessControl::LoginAutomatico(const QString& Usuario, const QString& Senha) {
    setMessagesActive(false);
    Logoff();
    const bool ok = login(LoginCredentials{Usuario, Senha});
    if (ok)
        setMessagesActive(true);
    return ok;
}

bool AccessControl::ValidaLogin() {
    return confirmLogin().has_value();
}

// Verifies a login and password without changing who is logged in; nullopt on cancel or failure,
// the failure with a message.
std::optional<UserRecord> AccessControl::confirmLogin() {
    const QString caption = QStringLiteral("Dados de acesso");
    QString typedLogin;
    if (!InputBoxDialog(caption, QStringLiteral("Digite o Login:"), QChar(), {}, typedLogin))
        return std::nullopt;
    QString typedPassword;
    if (!InputBoxDialog(caption, QStringLiteral("Digite a Senha:"), QLatin1Char('*'), {},
                        typedPassword))
        return std::nullopt;
    std::optional<UserRecord> user = m_store.verify(typedLogin, typedPassword);
    if (!user)
        UserInvalid();
    return user;
}

// Copies accounts, log, messages and rights from the older UC* tables into the UCTab* ones,
// returning the accounts carried; 0 also when there was nothing to carry or anything failed.
int AccessControl::UpdateControlUsers() {
    if (!m_store.ensureReady())
        return 0;
    // One unit: the accounts, their log, messages and rights arrive together, and the older
    // table's clear-text passwords are emptied with them, or nothing changes.
    Transaction unit(m_dm);
    int carried = 0;
    const auto has = [this](const char* table) {
        return accesstables::exists(m_dm, QString::fromLatin1(table));
    };
    if (has("UCUSERS")) {
        // Fields follow the struct's order, while the select reads PRIVILEGIADO at 5 and TIPO at
        // 6, so the initialiser below takes them out of column order.
        struct Older {
            int id;
            QString name, login, password, email, type;
            int privileged, profile;
        };
        QList<Older> older;
        QSqlQuery q = m_dm.newQuery();
        // A failing select undoes the unit and returns 0.
        if (!m_dm.ProcessaSQL(q,
                              QStringLiteral("SELECT IDUSER, NOME, LOGIN, SENHA, EMAIL, "
                                             "PRIVILEGIADO, TIPO, PERFIL FROM UCUSERS WHERE "
                                             "COALESCE(LOGIN, '') <> ? AND IDUSER IS NOT NULL"),
                              false, {kMaster})) {
            unit.rollback();
            return 0;
        }
        while (q.next())
            older.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toString(), q.value(4).toString(), q.value(6).toString(),
                          q.value(5).toInt(), q.value(7).toInt()});
        // An id already in the new table is skipped, so a second run carries only accounts added
        // since.
        for (const Older& o : older) {
            if (m_store.user(o.id))
                continue;
            // Type "P" rows are profiles: only id, name and type are carried, with no login or
            // password.
            const bool profile = o.type == QLatin1String("P");
            // Older passwords were kept in the clear: only their hash is carried.
            const QString hashed = profile ? QString() : PasswordHash::hash(o.password);
            // An empty hash counts as failure and undoes every account carried so far.
            if (!profile && hashed.isEmpty()) {
                unit.rollback();
                return 0;
            }
            QSqlQuery ins = m_dm.newQuery();
            // Accounts get today as password date, 30 in UCUserDaysSun, type "U" when the older
            // one was empty, and 0 in UCUserExpired and UCInative.
            const QVariantList params =
                profile ? QVariantList{o.id, o.name, QStringLiteral("P")}
                        : QVariantList{o.id,
                                       o.name,
                                       o.login,
                                       hashed,
                                       QDate::currentDate(),
                                       0,
                                       30,
                                       o.email,
                                       o.privileged,
                                       o.type.isEmpty() ? QStringLiteral("U") : o.type,
                                       o.profile,
                                       0};
            const QString sql =
                profile ? QStringLiteral("INSERT INTO UCTabUsers (UCIdUser, UCUserName, "
                                         "UCTypeRec) VALUES (?, ?, ?)")
                        : QStringLiteral("INSERT INTO UCTabUsers (UCIdUser, UCUserName, UCLogin, "
                                         "UCPassword, UCPassExpired, UCUserExpired, "
                                         "UCUserDaysSun, UCEmail, UCPrivileged, UCTypeRec, "
                                         "UCProfile, UCInative) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            if (!m_dm.ProcessaSQL(ins, sql, true, params)) {
                unit.rollback();
                return 0;
            }
            ++carried;
        }
    }
    // Each statement copies only rows not yet in its target, so repeating the carry adds no
    // duplicates; a table missing from the database is skipped.
    QList<SqlStatement> script;
    if (has("UCLOG"))
        script.append({QStringLiteral("INSERT INTO UCTabLog (APPLICATIONID, IDUSER, MSG, DATA, "
                                      "NIVEL) SELECT ?, O.IDUSER, O.MSG, O.DATA, O.NIVEL FROM "
                                      "UCLOG O WHERE NOT EXISTS (SELECT 1 FROM UCTabLog L WHERE "
                                      "L.IDUSER = O.IDUSER AND L.DATA = O.DATA AND L.MSG = "
                                      "O.MSG)"),
                       {UserControl::applicationId()}});
    if (has("UCMSG"))
        script.append({QStringLiteral("INSERT INTO UCTabMSGs (IdMsg, UsrFrom, UsrTo, Subject, "
                                      "Msg, DtSend, DtReceive) SELECT O.IDMSG, O.USRFROM, "
                                      "O.USRTO, O.SUBJECT, O.MSG, O.DTSEND, O.DTRECEIVE FROM "
                                      "UCMSG O WHERE O.IDMSG IS NOT NULL AND NOT EXISTS (SELECT "
                                      "1 FROM UCTabMSGs M WHERE M.IdMsg = O.IDMSG)"),
                       {}});
    // Rights of account 1 are not carried.
    if (has("UCPERMS"))
        script.append({QStringLiteral("INSERT INTO UCTabRights (UCIdUser, UCModule, UCCompName) "
                                      "SELECT O.IDUSER, O.MODULO, O.OBJNAME FROM UCPERMS O WHERE "
                                      "O.IDUSER <> ? AND NOT EXISTS (SELECT 1 FROM UCTabRights R "
                                      "WHERE R.UCIdUser = O.IDUSER AND R.UCModule = O.MODULO AND "
                                      "R.UCCompName = O.OBJNAME)"),
                       {1}});
    if (has("UCPERMSEX"))
        script.append(
            {QStringLiteral("INSERT INTO UCTabRightsEX (UCIdUser, UCModule, UCCompName, "
                            "UCFormName) SELECT O.IDUSER, O.MODULO, O.OBJNAME, O.FORMNAME FROM "
                            "UCPERMSEX O WHERE NOT EXISTS (SELECT 1 FROM UCTabRightsEX R WHERE "
                            "R.UCIdUser = O.IDUSER AND R.UCModule = O.MODULO AND R.UCCompName = "
                            "O.OBJNAME AND R.UCFormName = O.FORMNAME)"),
             {}});
    // Once carried, the older passwords are kept nowhere in the clear.
    if (has("UCUSERS"))
        script.append(
            {QStringLiteral("UPDATE UCUSERS SET SENHA = NULL WHERE SENHA IS NOT NULL"), {}});
    // A failure here also undoes the accounts inserted above.
    if (!script.isEmpty() && !m_dm.ProcessaScript(script)) {
        unit.rollback();
        return 0;
    }
    m_store.hashClearPasswords();
    if (!unit.commit())
        return 0;
    return carried;
}

// Nothing happens when nobody is logged in.
void AccessControl::Logoff() {
    if (m_current)
        onLogoff(m_current->id);
}

// Turns control off at once and for the next start, while ConfigLogoff's choice waits for the
// reopening.
void AccessControl::switchUserMenusOff() {
    setIncPass(QString());
    CtrlUserActive = false;
    m_current.reset();
    m_logonId.clear();
    m_mode.clear();
    setMessagesActive(false);
    if (ShowUserMenus)
        ShowUserMenus(false);
}

// Repeats until a change is saved and returns false only when the prompt is cancelled; each
// refusal shows its reason and asks again.
bool AccessControl::TrocarSenha() {
    if (!m_current)
        return false;
    for (;;) {
        std::optional<PasswordChange> change;
        if (PasswordPrompt) {
            change = PasswordPrompt();
        } else {
            PasswordChange c;
            const QString caption = QStringLiteral("Trocar Senha");
            const QChar star = QLatin1Char('*');
            if (InputBoxDialog(caption, QStringLiteral("Senha atual:"), star, {}, c.current) &&
                InputBoxDialog(caption, QStringLiteral("Nova senha:"), star, {}, c.next) &&
                InputBoxDialog(caption, QStringLiteral("Confirme a nova senha:"), star, {},
                               c.confirmation))
                change = c;
        }
        if (!change)
            return false;
        if (changePassword(*change))
            return true;
    }
}

// Checks run in order: current password against the stored one, new one not empty, confirmation
// equal, new one different; the first to fail gives the message.
bool AccessControl::changePassword(const PasswordChange& change) {
    if (!m_current)
        return false;
    QString refusal;
    if (!PasswordHash::verify(m_store.storedPassword(m_current->id), change.current))
        refusal = QStringLiteral("A senha atual não confere!");
    else if (change.next.isEmpty())
        refusal = QStringLiteral("A nova senha não pode ficar em branco!");
    else if (change.next != change.confirmation)
        refusal = QStringLiteral("A confirmação da nova senha não confere!");
    else if (change.next == change.current)
        refusal = QStringLiteral("A nova senha deve ser diferente da atual!");
    if (!refusal.isEmpty()) {
        ExibeMensagem(refusal, mtWarning, mbOK);
        return false;
    }
    if (!m_store.setPassword(m_current->id, change.next)) {
        ExibeMensagem(QStringLiteral("Não foi possível gravar a nova senha!"), mtError, mbOK);
        return false;
    }
    // m_current is updated with the store, and the mail below is composed from it.
    m_current->mustChangePassword = false;
    m_current->passwordSet = QDate::currentDate();
    writeLog(QStringLiteral("Alterou a própria senha o usuário: ") + m_current->login, 1);
    m_mail.deliver(MailUserControl::compose(MailUserControl::Kind::PasswordChanged, *m_current));
    ExibeMensagem(QStringLiteral("Senha alterada com sucesso!"), mtInformation, mbOK);
    return true;
}

// ---- Accounts

bool AccessControl::saveUser(UserRecord& r, const QString& password, const QString& confirmation) {
    // An id of 0 marks a new account; a profile needs only a name.
    const bool isNew = r.id == 0;
    QString refusal;
    if (r.name.trimmed().isEmpty())
        refusal = QStringLiteral("O nome deve ser preenchido!");
    else if (!r.profile && r.login.trimmed().isEmpty())
        refusal = QStringLiteral("O login deve ser preenchido!");
    else if (!r.profile && isNew && password.isEmpty())
        refusal = QStringLiteral("A senha deve ser preenchida!");
    else if (!r.profile && password != confirmation)
        refusal = QStringLiteral("A confirmação da senha não confere!");
    else if (!r.profile) {
        // A login taken by another id is refused; an account keeps its own login.
        const std::optional<UserRecord> other = m_store.userByLogin(r.login);
        if (other && other->id != r.id)
            refusal = QStringLiteral("Este login já está em uso!");
    }
    if (!refusal.isEmpty()) {
        ExibeMensagem(refusal, mtWarning, mbOK);
        return false;
    }
    // The stored state before the save decides which mail goes out.
    const std::optional<UserRecord> before = isNew ? std::nullopt : m_store.user(r.id);
    bool ok = false;
    if (isNew) {
        r.id = m_store.addUser(r, password);
        ok = r.id > 0;
    } else {
        ok = m_store.updateUser(r);
        // An empty password on an existing account keeps the stored one.
        if (ok && !r.profile && !password.isEmpty())
            ok = m_store.setPassword(r.id, password, r.mustChangePassword);
    }
    if (!ok) {
        // Back to 0, so that a retry with the same record still adds it.
        if (isNew)
            r.id = 0;
        ExibeMensagem(QStringLiteral("Não foi possível gravar o usuário!"), mtError, mbOK);
        return false;
    }
    writeLog(QStringLiteral("Gravações foram efetuadas no cadastro de usuários: ") +
                 (r.profile ? QStringLiteral("perfil ") + r.name : r.login),
             1);
    if (!r.profile) {
        using K = MailUserControl::Kind;
        // Forced when the change-password flag is on and either it was off before or a new
        // password was typed: the flag newly set with no password gives PasswordForced; the flag
        // already set with no password gives UserChanged.
        const bool forced =
            r.mustChangePassword && (!before || !before->mustChangePassword || !password.isEmpty());
        m_mail.deliver(MailUserControl::compose(
            isNew ? K::UserAdded : (forced ? K::PasswordForced : K::UserChanged), r));
    }
    return true;
}

bool AccessControl::removeUser(int id) {
    const std::optional<UserRecord> u = m_store.user(id);
    if (!u)
        return false;
    // Account 1 and the logged-in account cannot be removed.
    if (id == 1 || (m_current && m_current->id == id)) {
        UserNotPermiss();
        return false;
    }
    if (ExibeMensagem(QStringLiteral("Confirma a exclusão de \"") + u->name + QStringLiteral("\"?"),
                      mtConfirmation, mbYesNo) != mrYes)
        return false;
    if (!m_store.deleteUser(id)) {
        ExibeMensagem(QStringLiteral("Não foi possível excluir o usuário!"), mtError, mbOK);
        return false;
    }
    writeLog(QStringLiteral("Foi excluído do cadastro de usuários: ") + u->name, 1);
    return true;
}

bool AccessControl::saveRights(int id, const QStringList& entries) {
    if (!m_store.setRights(id, entries)) {
        ExibeMensagem(QStringLiteral("Não foi possível gravar as permissões!"), mtError, mbOK);
        return false;
    }
    writeLog(QStringLiteral("Gravações foram efetuadas nas permissões do usuário de número: ") +
                 QString::number(id),
             1);
    // Rights are reloaded when the edited id is the current user or its profile.
    if (m_current && (m_current->id == id || m_current->profileId == id))
        applyRights();
    return true;
}

// ---- Login

std::optional<LoginCredentials> AccessControl::promptLogin() {
    // The LoginPrompt hook replaces the two dialogs when set.
    if (LoginPrompt)
        return LoginPrompt();
    LoginCredentials c;
    if (!InputBoxDialog(QStringLiteral("Login"), QStringLiteral("Usuário :"), QChar(), {},
                        c.login) ||
        !InputBoxDialog(QStringLiteral("Login"), QStringLiteral("Senha :"), QLatin1Char('*'), {},
                        c.password))
        return std::nullopt;
    return c;
}

// Loops until a login succeeds or the prompt is cancelled; automatic credentials are tried once,
// then the prompt asks.
bool AccessControl::login(const std::optional<LoginCredentials>& automatic) {
    onLogin();
    if (!prepareTables())
        return false;
    std::optional<LoginCredentials> typed = automatic;
    for (;;) {
        if (!typed)
            typed = promptLogin();
        if (!typed) {
            // Cancelled: nobody is logged in; the rights deny what needs a user.
            applyRights();
            return false;
        }
        // onLoginSuccess runs before the password checks, so a user with an expired password is
        // logged in while changing it, which TrocarSenha needs.
        if (const std::optional<UserRecord> u = m_store.verify(typed->login, typed->password)) {
            onLoginSuccess(*u);
            // The initial account's built-in password is known to anyone who has the program:
            // nobody goes on with it.
            const bool builtIn = u->id == 1 && typed->password == UserControl::initialPassword();
            if (!builtIn && !u->passwordExpired(QDate::currentDate()))
                return true;
            ExibeMensagem(builtIn
                              ? QStringLiteral("Esta é a senha inicial do usuário \"master\", "
                                               "é necessário trocá-la agora!")
                              : QStringLiteral("Sua senha expirou, é necessário trocá-la agora!"),
                          mtInformation, mbOK);
            // A cancelled change logs the user off again and the login fails.
            if (TrocarSenha())
                return true;
            Logoff();
            applyRights();
            return false;
        }
        // A wrong login is logged and the loop prompts again.
        onLoginError(typed->login);
        ExibeMensagem(QStringLiteral("Usuário ou Senha inválidos!"), mtWarning, mbOK);
        typed.reset();
    }
}

// Without a SetMessagesActive hook nothing happens.
void AccessControl::setMessagesActive(bool on) {
    if (SetMessagesActive)
        SetMessagesActive(on);
}

void AccessControl::onLogin() {
    setMessagesActive(false);
}

// The user becomes current and its logon is registered before anything is logged.
void AccessControl::onLoginSuccess(const UserRecord& user) {
    m_current = user;
    CtrlUserActive = true;
    m_logonId = m_store.registerLogon(user.id);
    setMessagesActive(true);
    const QString line = connectionLine(user);
    // At start means no BoardBuilt hook or one answering false; a later login only logs its line.
    const bool atStart = !BoardBuilt || !BoardBuilt();
    if (atStart) {
        // The last connection is read before this login's line is logged. Without one this is a
        // first login: older tables are carried, the line is logged and MenuIncPermiss may grant
        // the whole menu.
        if (const std::optional<QDateTime> last = m_store.lastConnection(user.id)) {
            ExibeMensagem(QStringLiteral("Seu último login foi em ") +
                              BrFormat::date(last->date()) + QLatin1Char(' ') +
                              BrFormat::time(last->time()),
                          mtInformation, mbOK);
            m_store.log(user.id, line, 0);
        } else {
            if (user.login.compare(kMaster, Qt::CaseInsensitive) != 0)
                UpdateControlUsers();
            m_store.log(user.id, line, 0);
            MenuIncPermiss();
            ExibeMensagem(QStringLiteral("Bem vindo!\nEste é seu primeiro login no programa ") +
                              quotedTitle() + QLatin1Char('.'),
                          mtInformation, mbOK);
        }
    } else {
        m_store.log(user.id, line, 0);
    }
    applyRights();
    if (ShowUserMenus)
        ShowUserMenus(true);
}

void AccessControl::onLoginError(const QString& login) {
    // The typed login only: a typed password is a secret, even a wrong one.
    const std::optional<UserRecord> u = m_store.userByLogin(login);
    // Logged under the account's id, or 0 for an unknown login, at level 2, with at most 50
    // characters of what was typed.
    m_store.log(u ? u->id : 0,
                QStringLiteral("Erro de login do usuário: \"%1\"").arg(login.left(50)), 2);
}

// Logs first, under the leaving user, then clears the active flag, the logon and the current user.
void AccessControl::onLogoff(int userId) {
    m_store.log(userId,
                QStringLiteral("Desconectou-se da utilização do programa ") + quotedTitle() +
                    QStringLiteral(" o usuário de número: ") + QString::number(userId),
                0);
    CtrlUserActive = false;
    setMessagesActive(false);
    // Removes the logon registered at login; its id is then cleared.
    m_store.removeLogon(m_logonId);
    m_logonId.clear();
    m_current.reset();
}
