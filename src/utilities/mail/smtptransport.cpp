/*
 * Sends mail over SMTP through libcurl and reports each message's fate. send() first checks the
 * account with refusal(); each message then goes through Private::sendOne. sendOne validates the
 * envelope and opens the libcurl handle on first use, reusing it for later messages. During
 * curl_easy_perform, debugCallback feeds each command to onCommand and each reply to onReply.
 * These pair every RCPT TO with its reply, note the reply to the message data and keep the last
 * reply; sendOne builds the SendResult from that state, which resetExchange clears per message. A
 * failure or cancel closes the handle, so the next message opens a fresh connection.
 */
#include "utilities/mail/smtptransport.h"

#include "utilities/mail/mimemessage.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

#include <curl/curl.h>

#include <mutex>

namespace mail {

namespace {

// Given for CURLE_USE_SSL_FAILED: every transfer demands TLS for the whole exchange, so a server
// that cannot provide it, e.g. one not offering STARTTLS, ends the transfer here.
const QString kNoSecureConnection =
    QStringLiteral("Conexão segura indisponível, é impossível continuar!");

// libcurl's global setup must run once per process before any handle is made; call_once keeps that
// true when sends start on several threads.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool validHost(const QString& host) {
    static const QRegularExpression name(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    static const QRegularExpression ipv6(QStringLiteral("^\\[[0-9A-Fa-f:.]+\\]$"));
    // 253 characters is the longest host name allowed; an IPv6 address must come in brackets, e.g.
    // "[::1]". Because only ASCII can match, the later toLatin1 of the server name loses nothing.
    return host.size() <= 253 && (name.match(host).hasMatch() || ipv6.match(host).hasMatch());
}

// The message's bytes handed to libcurl as it asks for them.
struct Upload {
    // Points at the message's data; sendOne keeps that message alive for the whole
    // curl_easy_perform.
    const QByteArray* data = nullptr;
    qsizetype offset = 0;
};

// Copies as much as libcurl's buffer holds from where the last call stopped: a 10000-byte message
// with a 4096-byte buffer is handed over as 4096, 4096 and 1808 bytes, then 0.
size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype n = qMin(room, up->data->size() - up->offset);
    // Returning 0 tells libcurl the data is complete, which ends the message.
    if (n <= 0)
        return 0;
    std::memcpy(buffer, up->data->constData() + up->offset, static_cast<size_t>(n));
    up->offset += n;
    return static_cast<size_t>(n);
}

} // namespace

QStringList SendResult::accepted() const {
    QStringList out;
    for (const RecipientReply& r : recipients)
        if (r.accepted())
            out << r.address;
    return out;
}

QStringList SendResult::refused() const {
    QStringList out;
    for (const RecipientReply& r : recipients)
        if (r.code != 0 && !r.accepted())
            out << r.address;
    return out;
}

QStringList refusalLines(const SendResult& result) {
    QStringList out;
    for (const RecipientReply& r : result.recipients)
        if (r.code != 0 && !r.accepted())
            out << QStringLiteral("Falha no endereço = ") + r.address +
                       QStringLiteral(" Código = ") + QString::number(r.code) +
                       QStringLiteral(" Texto = ") + r.text;
    return out;
}

// The transport's state for one account: the libcurl handle, kept open across the messages of a
// batch, and what the current transfer's exchange has shown so far.
struct SmtpTransport::Private {
    ServerAccount account;
    CURL* curl = nullptr;
    // Set only for the length of send() or check(), so the callbacks never reach an observer after
    // it is gone.
    const TransportObserver* observer = nullptr;
    // Set by the server's first 220 greeting and cleared on disconnect; it limits the "Conexão
    // concluída!" caption to one per connection and decides whether the "Desconexão efetuada!"
    // caption is shown.
    bool connected = false;

    // What the exchange of one transfer showed. Commands sent are looked at only to pair
    // each RCPT TO with its reply; none is kept or logged.
    QString pendingRecipient;
    // One entry per reply to an RCPT TO, in the server's order; sendOne copies them onto its
    // recipients by address.
    QList<RecipientReply> replies;
    QString lastReply; // the last complete reply of the server ("535 5.7.8 …")
    // Once DATA has gone out, the next final reply other than 354 is the server's verdict on the
    // message and lands in dataReply, which stays 0 when none came.
    bool dataSent = false;
    int dataReply = 0;

    ~Private() { disconnect(); }

    void status(const QString& text) const {
        if (observer != nullptr && observer->status)
            observer->status(text);
    }
    void caption(const QString& text) const {
        if (observer != nullptr && observer->caption)
            observer->caption(text);
    }

    void disconnect() {
        // Safe to call repeatedly: with no handle it does nothing, so send() may call it after
        // sendOne has already closed.
        if (curl == nullptr)
            return;
        // Cleaning up the handle says QUIT on a live connection and closes it.
        curl_easy_cleanup(curl);
        curl = nullptr;
        if (connected)
            caption(QStringLiteral("Desconexão efetuada!"));
        connected = false;
    }

    void onCommand(const QByteArray& line) {
        // Cleared on every command, so a reply is paired only with an RCPT TO that was the very
        // last command sent.
        pendingRecipient.clear();
        if (line.startsWith("RCPT TO:")) {
            const qsizetype open = line.indexOf('<');
            const qsizetype close = line.indexOf('>', open + 1);
            if (open >= 0 && close > open)
                pendingRecipient = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        } else if (line.startsWith("STARTTLS")) {
            status(QStringLiteral("Iniciando a conexão segura…"));
        } else if (line.startsWith("AUTH")) {
            status(QStringLiteral("Autenticando o usuário…"));
        } else if (line.startsWith("MAIL FROM:")) {
            status(QStringLiteral("Enviando a mensagem…"));
        } else if (line.startsWith("DATA")) {
            dataSent = true;
        }
    }

    void onReply(const QByteArray& chunk) {
        // One chunk may hold several reply lines, each judged on its own.
        for (QByteArray line : chunk.split('\n')) {
            line = line.trimmed();
            // Shorter lines, such as the empty piece after the final newline, hold no reply code.
            if (line.size() < 3)
                continue;
            bool ok = false;
            const int code = line.left(3).toInt(&ok);
            if (!ok || (line.size() > 3 && line.at(3) == '-'))
                continue; // a continuation line: the reply ends with the last one
            // mid(4) drops the code and its separator: "550 5.1.1 No such user" gives the text
            // "5.1.1 No such user".
            const QString text = QString::fromUtf8(line.mid(4)).trimmed();
            lastReply = QString::fromUtf8(line);
            if (!pendingRecipient.isEmpty()) {
                replies.append({pendingRecipient, code, text});
                // A 3xx or higher answer to RCPT TO is a refusal; it is shown at once, in
                // refusalLines' wording, through a one-recipient result made for the purpose.
                if (code >= 300)
                    status(refusalLines(
                               {SendResult::Outcome::Partial, {}, {{pendingRecipient, code, text}}})
                               .first());
                pendingRecipient.clear();
            } else if (code == 220 && !connected) {
                connected = true;
                caption(QStringLiteral("Conexão concluída!"));
                status(QStringLiteral("Conectado a ") + account.server);
            } else if (code == 235) {
                status(QStringLiteral("Usuário autenticado."));
            } else if (dataSent && code != 354) {
                dataReply = code;
                if (code < 300)
                    status(QStringLiteral("Mensagem aceita pelo servidor."));
            }
        }
    }

    // Receives every piece of the exchange that libcurl reports; it must return 0 for the transfer
    // to go on.
    static int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        auto* self = static_cast<Private*>(user);
        const QByteArray bytes(data, static_cast<qsizetype>(size));
        switch (type) {
        case CURLINFO_HEADER_OUT:
            self->onCommand(bytes);
            break;
        case CURLINFO_HEADER_IN:
            self->onReply(bytes);
            break;
        case CURLINFO_TEXT:
            // libcurl's own notes: only the TLS outcome is shown.
            if (bytes.startsWith("SSL connection using "))
                self->status(QStringLiteral("Conexão segura: ") +
                             QString::fromUtf8(bytes.mid(21)).trimmed());
            break;
        default:
            break; // message bytes and TLS records are not looked at
        }
        return 0;
    }

    // A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK, which
    // sendOne and check turn into Cancelled; bytes is told only once the total size is known.
    static int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t total,
                                curl_off_t now) {
        auto* self = static_cast<Private*>(user);
        const TransportObserver* o = self->observer;
        if (o == nullptr)
            return 0;
        if (o->bytes && total > 0)
            o->bytes(now, total);
        return o->cancelled && o->cancelled() ? 1 : 0;
    }

    // Makes the handle once and keeps it, with all these options, for every later message until
    // disconnect(); it returns true at once when a handle already exists.
    bool open() {
        if (curl != nullptr)
            return true;
        globalInit();
        curl = curl_easy_init();
        if (curl == nullptr)
            return false;
        const QByteArray scheme =
            account.security == Security::Implicit ? QByteArray("smtps") : QByteArray("smtp");
        const QByteArray url =
            scheme + "://" + account.server.toLatin1() + ':' + QByteArray::number(account.port);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        // Keeps libcurl from using signals for its timeouts, which it needs when running on a
        // worker thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Security: the whole exchange over TLS 1.2 or later, certificate and host checked.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!account.caFile.isEmpty()) {
            const QByteArray ca = account.caFile.toLocal8Bit();
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData()); // libcurl copies it
        }
        const QByteArray user = account.user.toUtf8();
        const QByteArray password = account.password.toUtf8();
        // With no user name no login is attempted, and the password is ignored.
        if (!user.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        }
        // Gives up after 30 seconds without a connection, 60 seconds without a server reply, or 60
        // seconds below 1 byte per second.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        // The exchange goes to our callback, never to a log: libcurl prints nothing itself
        // when a debug function is set.
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Private::debugCallback);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
        // The debug callback is only called when verbose is on; with it set, the output goes to
        // the callback.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        // Turning progress on is what makes libcurl call progressCallback, the only place a cancel
        // is seen during a transfer.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Private::progressCallback);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        status(QStringLiteral("Conectando a ") + account.server + QLatin1Char(':') +
               QString::number(account.port) + QStringLiteral("…"));
        return true;
    }

    // Clears only what one transfer learned; the handle and its connection stay.
    void resetExchange() {
        pendingRecipient.clear();
        replies.clear();
        lastReply.clear();
        dataSent = false;
        dataReply = 0;
    }

    // Most errors return a fixed text at once; login refusals, dropped connections and unknown
    // codes fall through to gain the server's last refusal, if there was one.
    QString errorText(CURLcode code) const {
        QString text;
        switch (code) {
        case CURLE_USE_SSL_FAILED:
            return kNoSecureConnection;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return QStringLiteral("O certificado do servidor de e-mail não é confiável; a "
                                  "conexão foi recusada.");
        case CURLE_SSL_CONNECT_ERROR:
            return QStringLiteral("Não foi possível estabelecer uma conexão segura (TLS 1.2 ou "
                                  "superior) com o servidor de e-mail.");
        case CURLE_LOGIN_DENIED:
            text = QStringLiteral("O servidor de e-mail recusou o usuário ou a senha.");
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("O servidor de e-mail ") + account.server +
                   QStringLiteral(" não foi encontrado.");
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("Não foi possível conectar ao servidor de e-mail ") +
                   account.server + QLatin1Char(':') + QString::number(account.port) +
                   QLatin1Char('.');
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("O servidor de e-mail não respondeu a tempo.");
        case CURLE_ABORTED_BY_CALLBACK:
            return QStringLiteral("O envio foi cancelado.");
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            // A dropped connection after every RCPT TO was refused is reported as all recipients
            // refused rather than as a broken connection.
            if (!replies.isEmpty() &&
                std::none_of(replies.cbegin(), replies.cend(),
                             [](const RecipientReply& r) { return r.accepted(); }))
                return QStringLiteral("O servidor de e-mail recusou todos os destinatários.");
            text = QStringLiteral("A conexão com o servidor de e-mail foi interrompida.");
            break;
        default:
            text = QStringLiteral("Falha na comunicação com o servidor de e-mail (código ") +
                   QString::number(static_cast<int>(code)) + QStringLiteral(").");
            break;
        }
        // The server's own words when it refused something (a 4xx or 5xx reply).
        if (lastReply.startsWith(QLatin1Char('4')) || lastReply.startsWith(QLatin1Char('5')))
            text += QStringLiteral(" Resposta do servidor: ") + lastReply;
        return text;
    }

    // Sends one message on the open connection, or opens one. The result starts as Failed and
    // becomes Sent or Partial only when the server takes the data.
    SendResult sendOne(const Outgoing& message) {
        SendResult result;
        for (const QString& r : message.recipients)
            result.recipients.append({r, 0, {}});
        // A cancel seen before connecting returns at once, so after a cancel the rest of a batch
        // ends here while cancelled() keeps returning true.
        if (observer != nullptr && observer->cancelled && observer->cancelled()) {
            result.outcome = SendResult::Outcome::Cancelled;
            result.error = errorText(CURLE_ABORTED_BY_CALLBACK);
            return result;
        }
        if (!validAddress(message.sender)) {
            result.error =
                QStringLiteral("O endereço do remetente não é válido: ") + message.sender;
            return result;
        }
        for (const QString& r : message.recipients)
            if (!validAddress(r)) {
                result.error = QStringLiteral("O endereço de E-Mail não é válido: ") + r;
                return result;
            }
        // Checked after the loop, since with no recipients the loop has nothing to reject.
        if (message.recipients.isEmpty()) {
            result.error = QStringLiteral("A mensagem não possui destinatários!");
            return result;
        }
        if (!open()) {
            result.error = QStringLiteral("Não foi possível iniciar o envio de e-mail.");
            return result;
        }
        resetExchange();
        const QByteArray from = '<' + message.sender.toLatin1() + '>';
        curl_slist* rcpt = nullptr;
        for (const QString& r : message.recipients)
            rcpt = curl_slist_append(rcpt, ('<' + r.toLatin1() + '>').constData());
        Upload upload{&message.data, 0};
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
#if LIBCURL_VERSION_NUM >= 0x080200
        // Lets the transfer go on when some recipients are refused, so the message can still reach
        // the others; the option's macro name differs by libcurl version.
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L);
#else
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
#endif
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(message.data.size()));
        const CURLcode code = curl_easy_perform(curl);
        // Taken off the handle before the list is freed, so the reused handle never holds a
        // pointer to freed memory.
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, nullptr);
        curl_slist_free_all(rcpt);

        // Matched without case; when an address appears twice in the replies, the later reply
        // wins.
        for (RecipientReply& r : result.recipients)
            for (const RecipientReply& got : std::as_const(replies))
                if (got.address.compare(r.address, Qt::CaseInsensitive) == 0)
                    r = got;
        // The message counts as taken only when libcurl finished cleanly and the reply to the data
        // was 2xx; a refused recipient then makes it Partial.
        const bool taken = code == CURLE_OK && dataReply >= 200 && dataReply < 300;
        if (taken) {
            const QStringList refused = result.refused();
            result.outcome =
                refused.isEmpty() ? SendResult::Outcome::Sent : SendResult::Outcome::Partial;
            if (!refused.isEmpty())
                result.error = QStringLiteral("O servidor recusou os destinatários: ") +
                               refused.join(QStringLiteral(", "));
            return result;
        }
        // Not taken: the replies to RCPT TO say nothing about delivery any more.
        if (code == CURLE_ABORTED_BY_CALLBACK)
            result.outcome = SendResult::Outcome::Cancelled;
        // A clean finish without a 2xx reply to the data means the server turned down the message
        // itself, so its last reply is quoted.
        result.error = code == CURLE_OK ? QStringLiteral("O servidor de e-mail não aceitou a "
                                                         "mensagem. Resposta do servidor: ") +
                                              lastReply
                                        : errorText(code);
        // A failed exchange leaves the connection in no known state: the next message of the
        // batch starts a new one.
        disconnect();
        return result;
    }
};

SmtpTransport::SmtpTransport(ServerAccount account)
    : d(std::make_unique<Private>()) {
    d->account = std::move(account);
}

SmtpTransport::~SmtpTransport() = default;

// Checked before anything is sent. Carriage return, line feed and NUL are refused in the user and
// password because they would cut a protocol line.
QString SmtpTransport::refusal(const ServerAccount& account) {
    if (account.server.trimmed().isEmpty())
        return QStringLiteral("O servidor de e-mail não foi informado!");
    if (!validHost(account.server))
        return QStringLiteral("O endereço do servidor de e-mail não é válido: ") + account.server;
    if (account.port < 1 || account.port > 65535)
        return QStringLiteral("A porta do servidor de e-mail não é válida: ") +
               QString::number(account.port);
    for (const QString* s : {&account.user, &account.password})
        if (s->contains(QLatin1Char('\r')) || s->contains(QLatin1Char('\n')) ||
            s->contains(QChar(0)))
            return QStringLiteral("O usuário ou a senha contém caracteres inválidos!");
    return {};
}

QList<SendResult> SmtpTransport::send(const QList<Outgoing>& batch,
                                      const TransportObserver& observer) {
    QList<SendResult> results;
    // Judged once per batch; when the account is refused, every message gets that error, stays
    // Failed and no connection is opened.
    const QString refused = refusal(d->account);
    d->observer = &observer;
    for (const Outgoing& message : batch) {
        if (!refused.isEmpty()) {
            SendResult r;
            r.error = refused;
            for (const QString& a : message.recipients)
                r.recipients.append({a, 0, {}});
            results.append(r);
            continue;
        }
        results.append(d->sendOne(message));
        // A cancel closes the connection at once instead of leaving it open for the next message.
        if (results.last().outcome == SendResult::Outcome::Cancelled)
            d->disconnect();
    }
    // The connection lives only for one batch, and the observer is forgotten before returning.
    d->disconnect();
    d->observer = nullptr;
    return results;
}

SendResult SmtpTransport::check(const TransportObserver& observer) {
    SendResult result;
    result.error = refusal(d->account);
    if (!result.error.isEmpty())
        return result;
    d->observer = &observer;
    if (!d->open()) {
        result.error = QStringLiteral("Não foi possível iniciar o envio de e-mail.");
    } else {
        d->resetExchange();
        // Connect-only: greeting, STARTTLS when asked, EHLO and login; no mail command.
        curl_easy_setopt(d->curl, CURLOPT_CONNECT_ONLY, 1L);
        const CURLcode code = curl_easy_perform(d->curl);
        if (code == CURLE_OK) {
            result.outcome = SendResult::Outcome::Sent;
        } else {
            result.outcome = code == CURLE_ABORTED_BY_CALLBACK ? SendResult::Outcome::Cancelled
                                                               : SendResult::Outcome::Failed;
            result.error = d->errorText(code);
        }
    }
    d->disconnect();
    d->observer = nullptr;
    return result;
}

} // namespace mail
