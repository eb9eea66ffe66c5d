#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TDM;

// A user or a profile of "UCTabUsers".
struct UserRecord {
    int id = 0;
    QString name;
    QString login;
    QString email;
    bool privileged = false;
    bool profile = false; // a profile groups rights; it cannot log in
    int profileId = 0;    // the user's profile (0: none)
    QDate passwordSet;
    int passwordDays = 0; // days a password lasts; 0: no expiry
    bool mustChangePassword = false;
    bool inactive = false;

    // Whether the password has to be changed on `today`.
    bool passwordExpired(const QDate& today) const;
};

struct UserLogEntry {
    int userId = 0;
    QString userName;
    QString message;
    QDateTime when;
    int level = 0;
};

struct UserLogFilter {
    std::optional<int> userId;
    std::optional<int> level;
    QDate from;
    QDate to;
    // Only the lines about this patient (by code).
    QString patientCode;
};

struct UserMessage {
    int id = 0;
    int from = 0;
    QString fromName;
    int to = 0;
    QString subject;
    QString text;
    QDateTime sent;
    QDateTime received; // invalid until read
};

// The store of user access: accounts and profiles, rights, the user log, the messages between
// users and the logon rows, all in the program's database. Every value is bound.
class UserControl {
public:
    explicit UserControl(TDM& dm);

    // The application identifier written into the logon and log tables.
    static QString applicationId() { return QStringLiteral("Lumbrai"); }
    // The form name of the rights of the main window's menu entries.
    static QString menuFormName() { return QStringLiteral("ClinicaJanelaMenuPrincipal"); }
    // Log texts are stored as yyyyMMddhhmmss.
    static QString stamp(const QDateTime& when);
    static QDateTime fromStamp(const QString& text);

    TDM& dm() const { return m_dm; }

    // Creates the tables that are missing and the initial account "master" (id 1, privileged)
    // with the password of the setting "SenhaInicial". False when the tables are unusable.
    bool ensureReady();
    // The initial account's password: the setting "SenhaInicial" of section "Config".
    static QString initialPassword();

    // ---- Accounts and profiles
    QList<UserRecord> users(bool profiles) const;
    std::optional<UserRecord> user(int id) const;
    std::optional<UserRecord> userByLogin(const QString& login) const;
    // Adds the account or profile with the password (ignored for a profile); its id, or 0 when
    // the login is taken or the write failed.
    int addUser(UserRecord record, const QString& password);
    bool updateUser(const UserRecord& record);
    // Removes the account and its rights; "master" (id 1) cannot be removed.
    bool deleteUser(int id);
    bool setPassword(int id, const QString& password, bool mustChange = false);
    // The active account of that login and password, else nothing.
    std::optional<UserRecord> verify(const QString& login, const QString& password) const;
    bool setEmail(int id, const QString& email);
    QString email(int id) const;
    // The stored password text (a hash); for checks.
    QString storedPassword(int id) const;
    // Hashes every password still kept in the clear. The number of passwords hashed.
    int hashClearPasswords();

    // ---- Rights on the main window's menu entries
    QStringList rights(int id) const;
    // The account's own rights plus its profile's.
    QStringList effectiveRights(int id) const;
    bool setRights(int id, const QStringList& entries);
    bool anyRights() const;

    // ---- User log
    // `patientCode`: the patient the line is about, empty for none.
    bool log(int userId, const QString& message, int level, const QString& patientCode = {});
    // The most recent connection line of the user, if any.
    std::optional<QDateTime> lastConnection(int userId) const;
    QList<UserLogEntry> logEntries(const UserLogFilter& filter) const;

    // ---- Messages between users
    bool sendMessage(int from, int to, const QString& subject, const QString& text);
    QList<UserMessage> inbox(int userId) const;
    int unreadCount(int userId) const;
    bool markRead(int messageId);
    bool deleteMessage(int messageId);

    // ---- Logon rows of "UCTabUsersLogged"
    // The logon identifier, empty when the row could not be written.
    QString registerLogon(int userId);
    void removeLogon(const QString& logonId);

private:
    int nextId(const QString& table, const QString& column) const;
    QList<UserRecord> readUsers(const QString& where, const QVariantList& params) const;

    TDM& m_dm;
};

// The beginning of the connection line of the log, by which the last login is found.
QString connectionLinePrefix();
