#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

struct UserRecord;

// The e-mails that tell a user about changes to the account. No message carries a password.
class MailUserControl {
public:
    enum class Kind { UserAdded, UserChanged, PasswordForced, PasswordChanged, PasswordForgotten };

    struct Notice {
        Kind kind = Kind::UserAdded;
        QString to;
        QString toName;
        QString subject;
        QString body;
        QDateTime composed;
        QString file; // the file that keeps it (pending() only)
    };

    // The one mail account of the program, from the settings of section "Config"
    // ("UCMailServidor", "UCMailPorta", "UCMailSeguranca", "UCMailUsuario",
    // "UCMailRemetente") and the keyring (the password, under "UCMailSenha"); never from the
    // code. A password that an older version left in the clear under "UCMailSenha" moves to
    // the keyring on the first read and leaves the settings.
    struct Account {
        QString server;
        int port = 465;
        bool startTls = false; // false: TLS from the first byte ("SSL/TLS")
        QString user;
        QString password; // empty when neither the keyring nor this run's memory has it
        QString sender;
    };
    static Account readAccount();
    // Stores the account: the password in the keyring (in memory for this run when there is
    // none), the rest in the settings. False when the password could not be kept.
    static bool writeAccount(const Account& account);
    static QString passwordKey() { return QStringLiteral("UCMailSenha"); }

    static QString subject(Kind kind);
    static Notice compose(Kind kind, const UserRecord& user);

    // The program's mail sender, once there is one; true when the message went out.
    std::function<bool(const Notice&, const Account&)> sender;

    // Sends the notice through the sender; when there is none or it fails, keeps the notice
    // in the pending folder for a later send. False when the user has no address or the
    // notice could not be kept either.
    bool deliver(const Notice& notice);

    // Data folder + "CorreioPendente/": one file per notice kept.
    static QString pendingFolder();
    static bool keep(const Notice& notice);
    static QList<Notice> pending();
};
