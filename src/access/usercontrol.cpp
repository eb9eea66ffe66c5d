/*
 * Keeps accounts, profiles, rights, the user log, user messages and logged-on sessions in the
 * UCTab* tables through TDM's query helpers. Accounts and profiles share UCTabUsers and are told
 * apart by UCTypeRec, where "P" marks a profile and any other value an account. Passwords go
 * through PasswordHash; verify() checks them, and hashClearPasswords() converts stored values that
 * are not hashes yet. Log, message and logon times are 14-digit text written by stamp() and read
 * by fromStamp(). ensureReady() creates the tables and the initial account with id 1, which
 * deleteUser() refuses to remove.
 */
#include "access/usercontrol.h"

#include "access/accesstables.h"
#include "access/passwordhash.h"
#include "core/reginictrl.h"
#include "data/base.h"
#include "data/schema.h"

#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>

namespace {

// The order here fixes the indexes readUsers reads, from 0 (id) to 10 (UCInative); UCPassword is
// not among them.
const char* const kUserColumns =
    "UCIdUser, UCUserName, UCLogin, UCEmail, UCPrivileged, UCTypeRec, UCProfile, UCPassExpired, "
    "UCUserDaysSun, UCUserExpired, UCInative";

QString profileType(bool profile) {
    return profile ? QStringLiteral("P") : QStringLiteral("U");
}

} // namespace

// Lines starting with this text are the ones lastConnection() finds through LIKE with a trailing
// %.
QString connectionLinePrefix() {
    return QStringLiteral("Conectou-se para utilizar o programa ");
}

// mustChangePassword wins. Otherwise the password expires once passwordSet plus passwordDays is
// today or earlier, so 30 days after the date it was set it has expired. 0 days or an invalid date
// means it does not expire.
bool UserRecord::passwordExpired(const QDate& today) const {
    if (mustChangePassword)
        return true;
    return passwordDays > 0 && passwordSet.isValid() && passwordSet.addDays(passwordDays) <= today;
}

UserControl::UserControl(TDM& dm)
    : m_dm(dm) {
}

// Fixed-width digits from year to second, so comparing the texts orders the moments; logEntries'
// range checks and lastConnection's MAX rely on that.
QString UserControl::stamp(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QDateTime UserControl::fromStamp(const QString& text) {
    // Older tables kept messages to the minute (12 digits).
    if (text.size() == 12)
        return QDateTime::fromString(text, QStringLiteral("yyyyMMddHHmm"));
    // Text longer than 14 characters is cut to 14 before parsing; anything that does not parse
    // gives an invalid QDateTime.
    return QDateTime::fromString(text.left(14), QStringLiteral("yyyyMMddHHmmss"));
}

QString UserControl::initialPassword() {
    // The initial account's first password; the administrator changes it after the first login.
    return RegIniCtrl::ReadString(Config::Section, QStringLiteral("SenhaInicial"),
                                  QStringLiteral("vorpel"));
}

// Returns false if the tables cannot be ensured. When account 1 already exists nothing is
// inserted, so the initial account is created only once.
bool UserControl::ensureReady() {
    if (!accesstables::ensure(m_dm))
        return false;
    if (user(1))
        return true;
    QSqlQuery q = m_dm.newQuery();
    // Account 1 is privileged, of type "U", has no profile and no expiry days; its password is the
    // hash of initialPassword().
    return m_dm.ProcessaSQL(
        q,
        QStringLiteral("INSERT INTO UCTabUsers (UCIdUser, UCUserName, UCLogin, UCPassword, "
                       "UCEmail, UCPrivileged, UCTypeRec, UCProfile, UCPassExpired, "
                       "UCUserDaysSun, UCUserExpired, UCInative) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        true,
        {1, QStringLiteral("Administrador"), QStringLiteral("master"),
         PasswordHash::hash(initialPassword()), QString(), 1, profileType(false), 0,
         // Made with its password to be changed: the first login asks for a new one even
         // when the initial-password setting changes in between.
         QDate::currentDate(), 0, 1, 0});
}

// where is a condition using ? placeholders that are bound from params, and rows come sorted by
// name. A failed query returns an empty list, the same as no match.
QList<UserRecord> UserControl::readUsers(const QString& where, const QVariantList& params) const {
    QList<UserRecord> out;
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT %1 FROM UCTabUsers WHERE %2 ORDER BY UCUserName")
                              .arg(QString::fromLatin1(kUserColumns), where),
                          false, params))
        return out;
    while (q.next()) {
        UserRecord r;
        r.id = q.value(0).toInt();
        r.name = q.value(1).toString();
        r.login = q.value(2).toString();
        r.email = q.value(3).toString();
        r.privileged = q.value(4).toInt() != 0;
        // Any other type, NULL included, reads as an account.
        r.profile = q.value(5).toString() == QLatin1String("P");
        r.profileId = q.value(6).toInt();
        // The dialect converts the stored value of the date column into a QDate.
        r.passwordSet = m_dm.dialect().fromDatabase(q.value(7), schema::ColumnType::Date).toDate();
        r.passwordDays = q.value(8).toInt();
        r.mustChangePassword = q.value(9).toInt() != 0;
        r.inactive = q.value(10).toInt() != 0;
        out.append(r);
    }
    return out;
}

QList<UserRecord> UserControl::users(bool profiles) const {
    // COALESCE makes a NULL type count as an account, since NULL <> 'P' is not true in SQL and
    // would drop the row.
    return readUsers(profiles ? QStringLiteral("UCTypeRec = ?")
                              : QStringLiteral("COALESCE(UCTypeRec, '') <> ?"),
                     {QStringLiteral("P")});
}

std::optional<UserRecord> UserControl::user(int id) const {
    const QList<UserRecord> found = readUsers(QStringLiteral("UCIdUser = ?"), {id});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// A blank login gives nullopt. The comparison ignores case through the dialect, and profiles are
// excluded.
std::optional<UserRecord> UserControl::userByLogin(const QString& login) const {
    if (login.trimmed().isEmpty())
        return std::nullopt;
    const QList<UserRecord> found =
        readUsers(m_dm.dialect().equalsIgnoreCase(QStringLiteral("UCLogin"), QStringLiteral("?")) +
                      QStringLiteral(" AND COALESCE(UCTypeRec, '') <> ?"),
                  {login.trimmed(), QStringLiteral("P")});
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

// MAX plus 1. On an empty table MAX is NULL, which toInt() turns into 0, so the first id is 1. A
// failed query returns 0.
int UserControl::nextId(const QString& table, const QString& column) const {
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q, QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table), false) ||
        !q.next())
        return 0;
    return q.value(0).toInt() + 1;
}

// Returns the new id, or 0 when an account's login is empty or already used, no id could be found,
// hashing yields nothing or the insert fails. Profiles are stored with NULL login and password.
int UserControl::addUser(UserRecord record, const QString& password) {
    if (!record.profile && (record.login.trimmed().isEmpty() || userByLogin(record.login)))
        return 0;
    const int id = nextId(QStringLiteral("UCTabUsers"), QStringLiteral("UCIdUser"));
    if (id <= 0)
        return 0;
    const QString stored = record.profile ? QString() : PasswordHash::hash(password);
    if (!record.profile && stored.isEmpty())
        return 0;
    // A record without a password date gets today's date.
    if (!record.passwordSet.isValid())
        record.passwordSet = QDate::currentDate();
    QSqlQuery q = m_dm.newQuery();
    const bool ok = m_dm.ProcessaSQL(
        q,
        QStringLiteral("INSERT INTO UCTabUsers (UCIdUser, UCUserName, UCLogin, UCPassword, "
                       "UCEmail, UCPrivileged, UCTypeRec, UCProfile, UCPassExpired, "
                       "UCUserDaysSun, UCUserExpired, UCInative) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        true,
        {id, record.name, record.profile ? QVariant() : QVariant(record.login.trimmed()),
         record.profile ? QVariant() : QVariant(stored), record.email, record.privileged ? 1 : 0,
         profileType(record.profile), record.profileId, record.passwordSet, record.passwordDays,
         record.mustChangePassword ? 1 : 0, record.inactive ? 1 : 0});
    return ok ? id : 0;
}

// The login check lets a record keep its own login: it fails only when another id has it. The
// password and its date are not touched here; setPassword() handles those.
bool UserControl::updateUser(const UserRecord& r) {
    if (!r.profile) {
        const std::optional<UserRecord> other = userByLogin(r.login);
        if (r.login.trimmed().isEmpty() || (other && other->id != r.id))
            return false;
    }
    QSqlQuery q = m_dm.newQuery();
    return m_dm.ProcessaSQL(
        q,
        QStringLiteral("UPDATE UCTabUsers SET UCUserName = ?, UCLogin = ?, UCEmail = ?, "
                       "UCPrivileged = ?, UCProfile = ?, UCUserDaysSun = ?, UCUserExpired = ?, "
                       "UCInative = ? WHERE UCIdUser = ?"),
        true,
        {r.name, r.profile ? QVariant() : QVariant(r.login.trimmed()), r.email,
         r.privileged ? 1 : 0, r.profileId, r.passwordDays, r.mustChangePassword ? 1 : 0,
         r.inactive ? 1 : 0, r.id});
}

// Account 1 cannot be deleted. In one ProcessaScript call, removes the id's rows from both rights
// tables, sets UCProfile back to 0 on accounts that used the id as their profile, and deletes the
// row itself.
bool UserControl::deleteUser(int id) {
    if (id == 1)
        return false;
    return m_dm.ProcessaScript(
        {{QStringLiteral("DELETE FROM UCTabRights WHERE UCIdUser = ?"), {id}},
         {QStringLiteral("DELETE FROM UCTabRightsEX WHERE UCIdUser = ?"), {id}},
         {QStringLiteral("UPDATE UCTabUsers SET UCProfile = 0 WHERE UCProfile = ?"), {id}},
         {QStringLiteral("DELETE FROM UCTabUsers WHERE UCIdUser = ?"), {id}}});
}

// Also stamps today as the password date and sets or clears the must-change flag, so a new
// password restarts the expiry count.
bool UserControl::setPassword(int id, const QString& password, bool mustChange) {
    if (!user(id))
        return false;
    const QString stored = PasswordHash::hash(password);
    if (stored.isEmpty())
        return false;
    QSqlQuery q = m_dm.newQuery();
    return m_dm.ProcessaSQL(q,
                            QStringLiteral("UPDATE UCTabUsers SET UCPassword = ?, "
                                           "UCPassExpired = ?, UCUserExpired = ? "
                                           "WHERE UCIdUser = ?"),
                            true, {stored, QDate::currentDate(), mustChange ? 1 : 0, id});
}

// An unknown login, an inactive account and a wrong password all give nullopt alike.
std::optional<UserRecord> UserControl::verify(const QString& login, const QString& password) const {
    const std::optional<UserRecord> u = userByLogin(login);
    if (!u || u->inactive || !PasswordHash::verify(storedPassword(u->id), password))
        return std::nullopt;
    return u;
}

bool UserControl::setEmail(int id, const QString& email) {
    QSqlQuery q = m_dm.newQuery();
    return m_dm.ProcessaSQL(q,
                            QStringLiteral("UPDATE UCTabUsers SET UCEmail = ? WHERE UCIdUser = ?"),
                            true, {email, id});
}

QString UserControl::email(int id) const {
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q, QStringLiteral("SELECT UCEmail FROM UCTabUsers WHERE UCIdUser = ?"),
                          false, {id}) ||
        !q.next())
        return {};
    return q.value(0).toString();
}

QString UserControl::storedPassword(int id) const {
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q, QStringLiteral("SELECT UCPassword FROM UCTabUsers WHERE UCIdUser = ?"),
                          false, {id}) ||
        !q.next())
        return {};
    return q.value(0).toString();
}

// Reads first inside its own scope, then updates each row one by one, and returns how many rows
// were converted. Values that are already hashes are skipped, so a second run changes nothing.
int UserControl::hashClearPasswords() {
    QList<QPair<int, QString>> clear;
    {
        QSqlQuery q = m_dm.newQuery();
        if (!m_dm.ProcessaSQL(q,
                              QStringLiteral("SELECT UCIdUser, UCPassword FROM UCTabUsers "
                                             "WHERE UCPassword IS NOT NULL"),
                              false))
            return 0;
        while (q.next())
            if (!PasswordHash::isHash(q.value(1).toString()))
                clear.append({q.value(0).toInt(), q.value(1).toString()});
    }
    int done = 0;
    for (const auto& [id, password] : clear) {
        const QString stored = PasswordHash::hash(password);
        QSqlQuery q = m_dm.newQuery();
        if (!stored.isEmpty() &&
            m_dm.ProcessaSQL(q,
                             QStringLiteral("UPDATE UCTabUsers SET UCPassword = ? "
                                            "WHERE UCIdUser = ?"),
                             true, {stored, id}))
            ++done;
    }
    return done;
}

// Only the rights of this application's module, sorted by entry name.
QStringList UserControl::rights(int id) const {
    QStringList out;
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT UCCompName FROM UCTabRights WHERE UCIdUser = ? "
                                         "AND UCModule = ? ORDER BY UCCompName"),
                          false, {id, applicationId()}))
        return out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The account's own rights plus its profile's, without duplicates; own {A, B} and profile {B, C}
// give {A, B, C}. A profileId equal to the id is not read twice.
QStringList UserControl::effectiveRights(int id) const {
    QStringList out = rights(id);
    const std::optional<UserRecord> u = user(id);
    if (u && u->profileId > 0 && u->profileId != id)
        for (const QString& entry : rights(u->profileId))
            if (!out.contains(entry))
                out << entry;
    return out;
}

// Replaces the module's rights for the id with one delete and then one insert per distinct entry,
// all in one script. Repeated entries are skipped, so no row is inserted twice.
bool UserControl::setRights(int id, const QStringList& entries) {
    QList<SqlStatement> script{
        {QStringLiteral("DELETE FROM UCTabRights WHERE UCIdUser = ? AND UCModule = ?"),
         {id, applicationId()}}};
    QStringList seen;
    for (const QString& e : entries) {
        if (seen.contains(e))
            continue;
        seen << e;
        script.append({QStringLiteral("INSERT INTO UCTabRights (UCIdUser, UCModule, UCCompName, "
                                      "UCFormName) VALUES (?, ?, ?, ?)"),
                       {id, applicationId(), e, menuFormName()}});
    }
    return m_dm.ProcessaScript(script);
}

// True when any right exists for this module; a failed query counts as none.
bool UserControl::anyRights() const {
    QSqlQuery q = m_dm.newQuery();
    return m_dm.ProcessaSQL(q,
                            QStringLiteral("SELECT COUNT(*) FROM UCTabRights WHERE UCModule = ?"),
                            false, {applicationId()}) &&
           q.next() && q.value(0).toInt() > 0;
}

// An empty patient code is stored as a NULL of string type rather than as empty text.
bool UserControl::log(int userId, const QString& message, int level, const QString& patientCode) {
    QSqlQuery q = m_dm.newQuery();
    return m_dm.ProcessaSQL(
        q,
        QStringLiteral("INSERT INTO UCTabLog (APPLICATIONID, IDUSER, MSG, "
                       "DATA, NIVEL, CODPAC) VALUES (?, ?, ?, ?, ?, ?)"),
        true,
        {applicationId(), userId, message, stamp(QDateTime::currentDateTime()), level,
         patientCode.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(patientCode)});
}

// The user's latest connection line; because stamps are digit strings, MAX of the text is the
// newest. A NULL result, text that does not parse or a failed query gives nullopt.
std::optional<QDateTime> UserControl::lastConnection(int userId) const {
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT MAX(DATA) AS DATA FROM UCTabLog WHERE IDUSER = ? "
                                         "AND MSG LIKE ?"),
                          false, {userId, connectionLinePrefix() + QLatin1Char('%')}) ||
        !q.next() || q.value(0).isNull())
        return std::nullopt;
    const QDateTime when = fromStamp(q.value(0).toString());
    if (!when.isValid())
        return std::nullopt;
    return when;
}

// Builds the WHERE from the filter's set fields and appends each bound parameter in the same
// order. The end date is taken up to 23:59:59, so the whole day is included. Rows come newest
// first, and the LEFT JOIN keeps entries whose user is gone, with an empty name.
QList<UserLogEntry> UserControl::logEntries(const UserLogFilter& f) const {
    QStringList where{QStringLiteral("L.APPLICATIONID = ?")};
    QVariantList params{applicationId()};
    if (f.userId) {
        where << QStringLiteral("L.IDUSER = ?");
        params << *f.userId;
    }
    if (f.level) {
        where << QStringLiteral("L.NIVEL = ?");
        params << *f.level;
    }
    if (!f.patientCode.isEmpty()) {
        where << QStringLiteral("L.CODPAC = ?");
        params << f.patientCode;
    }
    if (f.from.isValid()) {
        where << QStringLiteral("L.DATA >= ?");
        params << stamp(f.from.startOfDay());
    }
    if (f.to.isValid()) {
        where << QStringLiteral("L.DATA <= ?");
        params << stamp(QDateTime(f.to, QTime(23, 59, 59)));
    }
    QList<UserLogEntry> out;
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT L.IDUSER, U.UCUserName, L.MSG, L.DATA, L.NIVEL "
                                         "FROM UCTabLog L LEFT JOIN UCTabUsers U ON "
                                         "U.UCIdUser = L.IDUSER WHERE %1 ORDER BY L.DATA DESC")
                              .arg(where.join(QStringLiteral(" AND "))),
                          false, params))
        return out;
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                    fromStamp(q.value(3).toString()), q.value(4).toInt()});
    return out;
}

// The subject is cut to 50 characters and the text to 255. DtReceive is left NULL, which is what
// marks the message unread.
bool UserControl::sendMessage(int from, int to, const QString& subject, const QString& text) {
    const int id = nextId(QStringLiteral("UCTabMSGs"), QStringLiteral("IdMsg"));
    if (id <= 0)
        return false;
    QSqlQuery q = m_dm.newQuery();
    return m_dm.ProcessaSQL(q,
                            QStringLiteral("INSERT INTO UCTabMSGs (IdMsg, UsrFrom, UsrTo, Subject, "
                                           "Msg, DtSend, DtReceive) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                            true,
                            {id, from, to, subject.left(50), text.left(255),
                             stamp(QDateTime::currentDateTime()), QVariant()});
}

// Newest first; messages with the same send time are ordered by higher id first.
QList<UserMessage> UserControl::inbox(int userId) const {
    QList<UserMessage> out;
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT M.IdMsg, M.UsrFrom, U.UCUserName, M.UsrTo, "
                                         "M.Subject, M.Msg, M.DtSend, M.DtReceive FROM UCTabMSGs M "
                                         "LEFT JOIN UCTabUsers U ON U.UCIdUser = M.UsrFrom "
                                         "WHERE M.UsrTo = ? ORDER BY M.DtSend DESC, M.IdMsg DESC"),
                          false, {userId}))
        return out;
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(),
                    q.value(3).toInt(), q.value(4).toString(), q.value(5).toString(),
                    fromStamp(q.value(6).toString()), fromStamp(q.value(7).toString())});
    return out;
}

// Unread means DtReceive is NULL or empty; COALESCE covers both.
int UserControl::unreadCount(int userId) const {
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("SELECT COUNT(*) FROM UCTabMSGs WHERE UsrTo = ? AND "
                                         "COALESCE(DtReceive, '') = ''"),
                          false, {userId}) ||
        !q.next())
        return 0;
    return q.value(0).toInt();
}

// The condition keeps the first read time, so marking a message that is already read changes
// nothing.
bool UserControl::markRead(int messageId) {
    QSqlQuery q = m_dm.newQuery();
    return m_dm.ProcessaSQL(q,
                            QStringLiteral("UPDATE UCTabMSGs SET DtReceive = ? WHERE IdMsg = ? "
                                           "AND COALESCE(DtReceive, '') = ''"),
                            true, {stamp(QDateTime::currentDateTime()), messageId});
}

bool UserControl::deleteMessage(int messageId) {
    QSqlQuery q = m_dm.newQuery();
    return m_dm.ProcessaSQL(q, QStringLiteral("DELETE FROM UCTabMSGs WHERE IdMsg = ?"), true,
                            {messageId});
}

// Returns a new braced UUID as the logon id, or an empty string if the insert fails; the machine
// name is cut to 50 characters.
QString UserControl::registerLogon(int userId) {
    const QString logonId = QUuid::createUuid().toString(QUuid::WithBraces);
    QSqlQuery q = m_dm.newQuery();
    if (!m_dm.ProcessaSQL(q,
                          QStringLiteral("INSERT INTO UCTabUsersLogged (UCIdLogon, UCIdUser, "
                                         "UCApplicationId, UCMachineName, UCData) "
                                         "VALUES (?, ?, ?, ?, ?)"),
                          true,
                          {logonId, userId, applicationId(), QSysInfo::machineHostName().left(50),
                           stamp(QDateTime::currentDateTime())}))
        return {};
    return logonId;
}

void UserControl::removeLogon(const QString& logonId) {
    // An empty id, such as one from a failed registerLogon(), is ignored.
    if (logonId.isEmpty())
        return;
    QSqlQuery q = m_dm.newQuery();
    m_dm.ProcessaSQL(q, QStringLiteral("DELETE FROM UCTabUsersLogged WHERE UCIdLogon = ?"), true,
                     {logonId});
}
