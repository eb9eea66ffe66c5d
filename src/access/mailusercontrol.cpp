/*
 * Reads and stores the single mail account, builds the notices sent to a user about account
 * changes, and sends them or files them for later. compose() fills a Notice from a UserRecord,
 * taking its subject from subject(). deliver() hands the notice and a freshly read account to the
 * sender callback. When there is no callback or it fails, keep() writes the notice as a text file:
 * four prefixed header lines, a blank line, then the body. pending() parses those files back into
 * Notices. The account's plain settings live in section Config; its password lives in the keyring
 * under passwordKey().
 */
#include "access/mailusercontrol.h"

#include "access/usercontrol.h"
#include "core/apppaths.h"
#include "core/brformat.h"
#include "core/keyring.h"
#include "core/reginictrl.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

namespace {

// keep() writes these header prefixes and pending() matches them at the start of each line, so
// changing one leaves files already kept unreadable as headers.
const QString kTo = QStringLiteral("Para: ");
const QString kName = QStringLiteral("Nome: ");
const QString kSubject = QStringLiteral("Assunto: ");
const QString kDate = QStringLiteral("Data: ");

QString setting(const char* name) {
    return RegIniCtrl::ReadString(Config::Section, QString::fromLatin1(name));
}

} // namespace

MailUserControl::Account MailUserControl::readAccount() {
    Account a;
    a.server = setting("UCMailServidor");
    // 465 is used when the setting is absent.
    a.port = RegIniCtrl::ReadInteger(Config::Section, QStringLiteral("UCMailPorta"), 465);
    // Any value other than exactly "STARTTLS", including an empty or missing one, means TLS from
    // the first byte.
    a.startTls = setting("UCMailSeguranca") == QLatin1String("STARTTLS");
    a.user = setting("UCMailUsuario");
    a.sender = setting("UCMailRemetente");
    // A clear password of an older version: into the keyring, out of the settings.
    if (RegIniCtrl::ValueExists(Config::Section, passwordKey())) {
        const QString clear = RegIniCtrl::ReadString(Config::Section, passwordKey());
        // An empty leftover value is simply dropped. A non-empty one leaves the settings only
        // after the keyring write succeeds, so a failed write keeps it for the next read to retry.
        if (clear.isEmpty() || Keyring::write(passwordKey(), clear))
            RegIniCtrl::DeleteValue(Config::Section, passwordKey());
    }
    // Empty when the keyring has no value under the key.
    a.password = Keyring::read(passwordKey()).value_or(QString());
    return a;
}

bool MailUserControl::writeAccount(const Account& account) {
    const auto put = [](const char* name, const QString& value) {
        RegIniCtrl::WriteString(Config::Section, QString::fromLatin1(name), value);
    };
    put("UCMailServidor", account.server.trimmed());
    RegIniCtrl::WriteInteger(Config::Section, QStringLiteral("UCMailPorta"), account.port);
    put("UCMailSeguranca",
        account.startTls ? QStringLiteral("STARTTLS") : QStringLiteral("SSL/TLS"));
    put("UCMailUsuario", account.user.trimmed());
    put("UCMailRemetente", account.sender.trimmed());
    // The clear-text setting is removed whether or not the keyring step below succeeds, so the
    // return value reports only the keyring outcome.
    RegIniCtrl::DeleteValue(Config::Section, passwordKey());
    // An empty password removes the keyring entry instead of storing an empty one.
    if (account.password.isEmpty())
        return Keyring::remove(passwordKey());
    return Keyring::write(passwordKey(), account.password);
}

QString MailUserControl::subject(Kind kind) {
    switch (kind) {
    case Kind::UserAdded:
        return QStringLiteral("Inclusão de usuário");
    case Kind::UserChanged:
        return QStringLiteral("Alteração de usuário");
    case Kind::PasswordForced:
        return QStringLiteral("Troca de senha forçada");
    case Kind::PasswordChanged:
        return QStringLiteral("Alteração de senha");
    // The subject differs from PasswordChanged only in the case of "Senha". pending() compares
    // subjects case-sensitively, so the two kinds still map back apart.
    case Kind::PasswordForgotten:
        return QStringLiteral("Alteração de Senha");
    }
    // Reached only for a value outside the enumeration; gives an empty subject.
    return {};
}

MailUserControl::Notice MailUserControl::compose(Kind kind, const UserRecord& user) {
    Notice n;
    n.kind = kind;
    n.to = user.email.trimmed();
    n.toName = user.name;
    n.subject = subject(kind);
    // The same moment appears twice: in the body through BrFormat, and in a kept file through
    // UserControl::stamp, which pending() reads back.
    n.composed = QDateTime::currentDateTime();
    const QString who = QStringLiteral("Prezado(a) ") + user.name + QStringLiteral(",\n\n");
    const QString when = BrFormat::dateTime(n.composed);
    switch (kind) {
    case Kind::UserAdded:
        n.body = who + QStringLiteral("Foi criado o seu acesso ao programa com o login \"") +
                 user.login + QStringLiteral("\" em ") + when +
                 QStringLiteral(". A senha inicial lhe será entregue pelo administrador.");
        break;
    case Kind::UserChanged:
        n.body = who + QStringLiteral("Os dados do seu usuário \"") + user.login +
                 QStringLiteral("\" foram alterados em ") + when + QStringLiteral(".");
        break;
    case Kind::PasswordForced:
        n.body = who + QStringLiteral("O administrador exigiu a troca da senha do usuário \"") +
                 user.login + QStringLiteral("\" em ") + when +
                 QStringLiteral(". Uma nova senha será pedida no próximo login.");
        break;
    case Kind::PasswordChanged:
        n.body = who + QStringLiteral("A senha do usuário \"") + user.login +
                 QStringLiteral("\" foi alterada em ") + when +
                 QStringLiteral(". Se não foi você, avise o administrador.");
        break;
    case Kind::PasswordForgotten:
        n.body = who + QStringLiteral("Foi pedida uma nova senha para o usuário \"") + user.login +
                 QStringLiteral("\" em ") + when +
                 QStringLiteral(". Procure o administrador para recebê-la.");
        break;
    }
    return n;
}

bool MailUserControl::deliver(const Notice& notice) {
    // A user without an address gets nothing, not even a kept file.
    if (notice.to.isEmpty())
        return false;
    // The account is re-read on every delivery, so settings or keyring changes apply without a
    // restart.
    if (sender && sender(notice, readAccount()))
        return true;
    return keep(notice);
}

QString MailUserControl::pendingFolder() {
    return AplicationDataPath() + QStringLiteral("CorreioPendente/");
}

bool MailUserControl::keep(const Notice& notice) {
    if (!QDir().mkpath(pendingFolder()))
        return false;
    // The name is the stamp, a dash and the first 8 hex digits of a random UUID, e.g.
    // "<stamp>-1a2b3c4d.txt", so two notices with the same stamp get different files.
    const QString name = UserControl::stamp(notice.composed) + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128).left(8) +
                         QStringLiteral(".txt");
    // QSaveFile writes to a temporary file and only replaces the target on commit(), so an
    // interrupted write leaves no partial notice; commit() returns false when that fails.
    QSaveFile f(pendingFolder() + name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QString text = kTo + notice.to + QLatin1Char('\n') + kName + notice.toName +
                         QLatin1Char('\n') + kSubject + notice.subject + QLatin1Char('\n') + kDate +
                         UserControl::stamp(notice.composed) + QStringLiteral("\n\n") +
                         notice.body + QLatin1Char('\n');
    f.write(text.toUtf8());
    return f.commit();
}

QList<MailUserControl::Notice> MailUserControl::pending() {
    QList<Notice> out;
    const QDir dir(pendingFolder());
    // Files are read in file-name order, which starts with the stamp.
    for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        // An unreadable file is skipped, not reported.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        // The first blank line separates headers from body. Without one, split is -1, left(-1)
        // yields the whole text as header lines, and the body stays empty.
        const qsizetype split = text.indexOf(QStringLiteral("\n\n"));
        Notice n;
        n.file = dir.filePath(name);
        // Lines matching no prefix are ignored; a repeated prefix keeps its last value.
        for (const QString& line : text.left(split).split(QLatin1Char('\n'))) {
            if (line.startsWith(kTo))
                n.to = line.mid(kTo.size());
            else if (line.startsWith(kName))
                n.toName = line.mid(kName.size());
            else if (line.startsWith(kSubject))
                n.subject = line.mid(kSubject.size());
            else if (line.startsWith(kDate))
                n.composed = UserControl::fromStamp(line.mid(kDate.size()));
        }
        n.body = split < 0 ? QString() : text.mid(split + 2).trimmed();
        // Subjects are distinct, so at most one kind matches. An unknown subject leaves the
        // default kind, UserAdded.
        for (Kind k : {Kind::UserAdded, Kind::UserChanged, Kind::PasswordForced,
                       Kind::PasswordChanged, Kind::PasswordForgotten})
            if (subject(k) == n.subject)
                n.kind = k;
        out.append(n);
    }
    return out;
}
