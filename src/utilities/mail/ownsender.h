#pragma once

#include "utilities/mail/mimemessage.h"

#include <QStringList>

// The program's two ways of sending a message it composed (the support message, the error
// report): its own sender, through the outbox with the program's account, or the system's
// mail program.
namespace mail {

struct Draft {
    QList<Address> to;
    QString subject;
    QString body;
    QStringList attachments; // file paths
};

// The program's support address: the setting "EmailSuporte" of section "Config" (empty
// until set).
QString supportAddress();

// EnviaEmail: the draft from the account's own address, Reply-To the address the user typed
// (`replyTo`, may be empty), through the outbox with the progress window. A missing
// attachment, a bad typed address or an unusable account stops it before anything is kept
// (the user told why). Unless `silent`, the outcome is told. True when the message went out
// or waits in the outbox.
bool EnviaEmail(const Draft& draft, const QString& replyTo, bool silent = false,
                const QString& caFile = {});

// EscolheEnvioEmail: with `offerChoice` and an account set up, "SendMailOPC" chooses the
// program's own sender (EnviaEmail) or the mail program; otherwise the mail program ("mailto:"
// with the recipients, subject and body; the user is told which files to attach). False when
// nothing was sent or handed over.
bool EscolheEnvioEmail(const Draft& draft, bool offerChoice, const QString& replyTo,
                       const QString& caFile = {});

// The error report's hand-over (ErrorHandlerHooks::sendReport): to the support address, the
// user's typed address as Reply-To, the packed screen picture attached, the way chosen by
// "SendMailOPC". False when no support address is set or nothing went (the handler then keeps
// the report in a file).
bool sendErrorReport(const QString& subject, const QStringList& lines, const QString& archive);

// The "mailto:" of a draft: its first recipient as addressee, subject and body encoded.
QUrl draftUrl(const Draft& draft);

} // namespace mail
