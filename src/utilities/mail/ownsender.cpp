/*
 * Sends a message the program composed, either through its own sender or through the system's mail
 * program. EnviaEmail reads every attachment, checks the typed Reply-To and the account, builds
 * the message, keeps it in a fresh Outbox and sends it with resend(), so the first send and any
 * later resend from the outbox window take the same path. EscolheEnvioEmail picks between that and
 * a "mailto:" address built by draftUrl. sendErrorReport turns report lines into a draft for the
 * support address and always offers the choice.
 */
#include "utilities/mail/ownsender.h"

#include "access/mailusercontrol.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/traduz.h"
#include "utilities/mail/mailwiring.h"
#include "utilities/mail/outbox.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace mail {

namespace {

// Chosen from the file extension only, compared in lower case: "Report.PDF" gets
// "application/pdf", while "photo.png" falls through to "application/octet-stream".
QString contentType(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("zip"))
        return QStringLiteral("application/zip");
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (suffix == QLatin1String("txt"))
        return QStringLiteral("text/plain");
    return QStringLiteral("application/octet-stream");
}

// `silent` only hides these outcome messages; the validation warnings in EnviaEmail are shown
// either way.
void tell(bool silent, const QString& text) {
    if (!silent)
        ExibeMensagem(text, mtInformation, mbOK);
}

} // namespace

QString supportAddress() {
    return RegIniCtrl::ReadString(Config::Section, QStringLiteral("EmailSuporte")).trimmed();
}

bool EnviaEmail(const Draft& draft, const QString& replyTo, bool silent, const QString& caFile) {
    // Every attachment read before anything is kept.
    QList<Attachment> attachments;
    // The draft stops at the first file that is missing or cannot be opened, before any account is
    // read or anything is kept.
    for (const QString& path : draft.attachments) {
        QFile f(path);
        if (!f.exists() || !f.open(QIODevice::ReadOnly)) {
            ExibeMensagem(QStringLiteral("O arquivo ") + path + QStringLiteral(" não existe!"),
                          mtWarning, mbOK);
            return false;
        }
        attachments.append({QFileInfo(path).fileName(), f.readAll(), contentType(path)});
    }
    // A blank typed address means no Reply-To; a non-blank one must pass validAddress or the draft
    // stops.
    const QString typed = replyTo.trimmed();
    if (!typed.isEmpty() && !validAddress(typed)) {
        ExibeMensagem(QStringLiteral("O endereço de E-Mail não é válido: ") + replyTo, mtWarning,
                      mbOK);
        return false;
    }
    const std::optional<ServerAccount> account = programAccount(caFile);
    if (!account)
        return false;
    // From is always the account's; the user's own address only as Reply-To.
    Message m;
    // From carries the configured sender address with no display name.
    m.from = {QString(), MailUserControl::readAccount().sender};
    m.to = draft.to;
    if (!typed.isEmpty())
        m.replyTo = Address{QString(), typed};
    m.subject = draft.subject;
    m.text = draft.body;
    m.attachments = attachments;
    // Checked before add(), so a message refusal() rejects is told to the user and nothing is
    // kept; build(m) is dereferenced below only after this came back empty.
    const QString why = refusal(m);
    if (!why.isEmpty()) {
        ExibeMensagem(why, mtWarning, mbOK);
        return false;
    }
    Outbox outbox;
    QString error;
    // The outbox keeps the built bytes with the envelope recipients and From address, and resend()
    // then sends that kept copy.
    const QString id =
        outbox.add({m.from.address, envelopeRecipients(m), *build(m)}, m.subject, &error);
    if (id.isEmpty()) {
        tell(silent, QStringLiteral("Não foi possível enviar a mensagem, ocorreu o seguinte "
                                    "problema: ") +
                         error);
        return false;
    }
    const SendResult r = resend(outbox, *account, {id}).first();
    if (r.sent()) {
        tell(silent, QStringLiteral("A mensagem foi enviada com sucesso!"));
        return true;
    }
    QStringList problem{r.error};
    problem << refusalLines(r);
    // After the try, a message every recipient accepted is no longer in the outbox; if it is still
    // there, the failure is softened into "kept for later" and the function still returns true.
    const bool kept = outbox.entry(id).has_value();
    if (kept)
        problem << QStringLiteral("A mensagem ficou guardada em \"Mensagens não enviadas\".");
    tell(silent, QStringLiteral("Não foi possível enviar a mensagem, ocorreu o seguinte "
                                "problema: ") +
                     problem.join(QLatin1Char('\n')));
    return kept;
}

bool sendErrorReport(const QString& subject, const QStringList& lines, const QString& archive) {
    const QString support = supportAddress();
    if (!validAddress(support))
        return false;
    const QString userLine = QStringLiteral("E-mail do Usuário: ");
    QString replyTo;
    // The last line starting with the prefix wins; an address that does not validate is dropped
    // below, so the draft then carries no Reply-To.
    for (const QString& line : lines)
        if (line.startsWith(userLine))
            replyTo = line.mid(userLine.size()).trimmed();
    Draft draft;
    draft.to = {{QString(), support}};
    draft.subject = subject;
    draft.body = lines.join(QLatin1Char('\n'));
    if (!archive.isEmpty())
        draft.attachments << archive;
    return EscolheEnvioEmail(draft, true, validAddress(replyTo) ? replyTo : QString());
}

// Only the first recipient becomes the addressee; any others in the draft are not in the address.
QUrl draftUrl(const Draft& draft) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    if (!draft.to.isEmpty())
        url.setPath(draft.to.first().address);
    QString body = draft.body;
    // Line breaks are first made plain "\n" and then all turned into "\r\n", so mixed endings
    // never double: "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Subject and body are percent-encoded whole and set in StrictMode, so an "&" or "=" in them
    // cannot start another field of the query.
    url.setQuery(QStringLiteral("subject=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(draft.subject)) +
                     QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)),
                 QUrl::StrictMode);
    return url;
}

bool EscolheEnvioEmail(const Draft& draft, bool offerChoice, const QString& replyTo,
                       const QString& caFile) {
    // The own sender is offered only when a server is set up; without one, or without
    // `offerChoice`, the draft goes straight to the mail program.
    const bool ownWay = !MailUserControl::readAccount().server.trimmed().isEmpty();
    if (offerChoice && ownWay) {
        if (!GroupBoxDialog(QStringLiteral("SendMailOPC")))
            return false;
        const TComponentes* c = TComponentes::instance();
        // Item 0 of the choice is the program's own sender; any other item, or no controller
        // instance, falls through to the mail program.
        if (c != nullptr && c->GBDItem1 == 0)
            return EnviaEmail(draft, replyTo, false, caFile);
    }
    if (!interaction().openDocument(draftUrl(draft).toString(QUrl::FullyEncoded))) {
        ExibeMensagem(QStringLiteral("Instale um gerenciador de e-mails em seu sistema para "
                                     "poder usar este recurso!"),
                      mtInformation, mbOK);
        return false;
    }
    // The mail program's address carries no files: the user attaches them.
    for (const QString& path : draft.attachments)
        ExibeMensagem(QStringLiteral("Anexe à mensagem o arquivo ") + path + QLatin1Char('.'),
                      mtInformation, mbOK);
    return true;
}

} // namespace mail
