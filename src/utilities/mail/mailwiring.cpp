/*
 * Connects the program's one mail account and its menu commands to the MIME writer and the outbox.
 * toServerAccount and accountRefusal translate and check the stored account, and programAccount
 * adds the password from the keyring or a prompt, telling the user why when it gives nothing.
 * keepNotice turns a user-control notice into a built message kept in an outbox; both
 * convertOldNotices and sendNotice rely on it. wireMail registers the command handlers, installs
 * the send log that passes every result to logResults, and gives the notices object sendNotice as
 * its sender.
 */
#include "utilities/mail/mailwiring.h"

#include "core/keyring.h"
#include "core/listcomp.h"
#include "core/traduz.h"
#include "data/base.h"
#include "utilities/mail/mailaccountwindow.h"
#include "utilities/mail/mailresults.h"
#include "utilities/mail/mimemessage.h"
#include "utilities/mail/outbox.h"
#include "utilities/mail/outboxwindow.h"
#include "utilities/mail/patientmail.h"
#include "utilities/mail/supportmessage.h"

#include <QAction>
#include <QApplication>
#include <QFile>

namespace mail {

ServerAccount toServerAccount(const MailUserControl::Account& a, const QString& caFile) {
    ServerAccount s;
    s.server = a.server.trimmed();
    s.port = a.port;
    // There is no unencrypted choice: a false startTls always means implicit TLS.
    s.security = a.startTls ? Security::StartTls : Security::Implicit;
    s.user = a.user;
    s.password = a.password;
    s.caFile = caFile;
    return s;
}

QString accountRefusal(const MailUserControl::Account& a) {
    // The transport judges the server and port first, so the sender's address is checked only when
    // those pass and the first problem found is the one reported.
    const QString server = SmtpTransport::refusal(toServerAccount(a));
    if (!server.isEmpty())
        return server;
    if (!validAddress(a.sender))
        return QStringLiteral("O endereço do remetente não é válido: ") + a.sender;
    return {};
}

std::optional<ServerAccount> programAccount(const QString& caFile) {
    MailUserControl::Account a = MailUserControl::readAccount();
    // A blank server means the account was never set up; that is told as information, unlike the
    // warnings accountRefusal gives.
    if (a.server.trimmed().isEmpty()) {
        ExibeMensagem(QStringLiteral("A conta de e-mail do programa ainda não foi configurada! "
                                     "Use \"Configurações de E-mail\" no menu Utilitários."),
                      mtInformation, mbOK);
        return std::nullopt;
    }
    const QString why = accountRefusal(a);
    if (!why.isEmpty()) {
        ExibeMensagem(why, mtWarning, mbOK);
        return std::nullopt;
    }
    // The password is asked only when a user name is set; an account without a user goes on with
    // its empty password.
    if (a.password.isEmpty() && !a.user.isEmpty()) {
        const std::optional<QString> typed = Keyring::readOrAsk(
            MailUserControl::passwordKey(), QStringLiteral("Configurações de E-mail"),
            QStringLiteral("Digite a senha da conta de e-mail ") + a.user);
        // The user declined to give the password; nothing is sent and no further message is shown.
        if (!typed)
            return std::nullopt;
        a.password = *typed;
    }
    return toServerAccount(a, caFile);
}

namespace {

// A notice kept in the outbox as a message from the account's own address; its id, or empty.
QString keepNotice(Outbox& outbox, const MailUserControl::Notice& n,
                   const MailUserControl::Account& a) {
    // Checked again here so that converting with an unusable account keeps nothing and the old
    // files stay on disk.
    if (a.server.trimmed().isEmpty() || !accountRefusal(a).isEmpty())
        return {};
    Message m;
    m.from = {QString(), a.sender};
    m.to = {{n.toName, n.to}};
    m.subject = n.subject;
    m.text = n.body;
    // The notice's own composition time becomes the Date header; build falls back to now when it
    // is invalid.
    m.date = n.composed;
    const std::optional<QByteArray> bytes = build(m);
    if (!bytes)
        return {};
    // add returns an empty id on failure, so the id alone tells the callers whether the notice was
    // kept.
    return outbox.add({a.sender, envelopeRecipients(m), *bytes}, n.subject);
}

} // namespace

int convertOldNotices(Outbox& outbox, const MailUserControl::Account& account) {
    int converted = 0;
    for (const MailUserControl::Notice& n : MailUserControl::pending()) {
        if (keepNotice(outbox, n, account).isEmpty())
            continue;
        // The file goes only after its message is kept; a notice that could not be kept stays for
        // the next conversion.
        QFile::remove(n.file);
        ++converted;
    }
    return converted;
}

bool sendNotice(const MailUserControl::Notice& n, const MailUserControl::Account& a,
                const QString& caFile) {
    Outbox outbox;
    const QString id = keepNotice(outbox, n, a);
    if (id.isEmpty())
        return false;
    // The result is true even when no account is available or the send fails, because the message
    // already waits in the outbox.
    if (const std::optional<ServerAccount> account = programAccount(caFile))
        (void)resend(outbox, *account, {id}); // a failure stays in the outbox
    return true;
}

void wireMail(TComponentes& controller, TDM& dm, MailUserControl& notices) {
    controller.setHandler(QStringLiteral("ConfigEmail"), [&dm] {
        // UserMayRun is optional: when it is not set, every user may open the window.
        if (dm.UserMayRun && !dm.UserMayRun(QStringLiteral("ConfigEmail")))
            return;
        MailAccountWindow window(QApplication::activeWindow());
        window.exec();
    });
    controller.setHandler(QStringLiteral("MensagensNaoEnviadas"), [&dm] {
        if (dm.UserMayRun && !dm.UserMayRun(QStringLiteral("MensagensNaoEnviadas")))
            return;
        Outbox outbox;
        (void)convertOldNotices(outbox, MailUserControl::readAccount());
        OutboxWindow window(
            outbox, [] { return programAccount(); }, QApplication::activeWindow());
        window.exec();
    });
    // E-mail to patients: one patient when the route says which ({"email", "nome"}),
    // otherwise the rows of the grid in front.
    controller.setHandler(QStringLiteral("EnviaEmailPacientes"), [&controller, &dm] {
        QAction* a = controller.action(QStringLiteral("EnviaEmailPacientes"));
        const QVariantMap one = a != nullptr ? a->data().toMap() : QVariantMap();
        // The route's data is cleared once read, so a later trigger without it falls back to the
        // grid's rows.
        if (a != nullptr)
            a->setData({});
        if (one.contains(QStringLiteral("email")))
            EnviaEmailPacientes(dm, Address{one.value(QStringLiteral("nome")).toString(),
                                            one.value(QStringLiteral("email")).toString()});
        else
            EnviaEmailPacientes(dm);
    });
    controller.setHandler(QStringLiteral("MenuContato"), [&dm] { MenuContato(dm); });
    // Every try of a kept message leaves its results in EMAILENVIO.
    sendLog() = [&dm](const QString& subject, const SendResult& result) {
        (void)logResults(dm, subject, result); // a lost log line never stops a send
    };
    // The notices always use the default caFile.
    notices.sender = [](const MailUserControl::Notice& n, const MailUserControl::Account& a) {
        return sendNotice(n, a);
    };
}

} // namespace mail
