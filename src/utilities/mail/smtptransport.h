#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The SMTP client of the program's own mail sender, on libcurl. No widgets, no database: it
// runs on whatever thread calls it (the sender runs it on a worker) and reports through
// callbacks on that thread.
//
// Always over TLS 1.2 or later, with the server's certificate and host name verified:
// implicit TLS ("smtps", usually port 465) or STARTTLS (usually 587), which the server must
// offer. The commands sent to the server are never logged (they carry the login).
namespace mail {

enum class Security {
    Implicit, // TLS from the first byte ("SSL/TLS")
    StartTls, // plain connection upgraded by STARTTLS, which the server must offer
};

struct ServerAccount {
    QString server; // host name or IP address
    int port = 465;
    Security security = Security::Implicit;
    QString user;
    QString password;
    // Certificates to trust besides the system's (a PEM file); empty: the system's only.
    QString caFile;
};

// One message of a batch: the envelope and the bytes of mail::build().
struct Outgoing {
    QString sender;         // MAIL FROM: the account's address
    QStringList recipients; // RCPT TO, in order
    QByteArray data;
};

// What the server answered to one recipient.
struct RecipientReply {
    QString address;
    int code = 0; // 0: never asked (the send stopped before)
    QString text; // the reply without its code
    bool accepted() const { return code >= 200 && code < 300; }
};

struct SendResult {
    enum class Outcome {
        Sent,      // every recipient accepted and the message taken
        Partial,   // the message went to some recipients; others refused
        Failed,    // nothing delivered
        Cancelled, // stopped by the user before the server took the message
    };
    Outcome outcome = Outcome::Failed;
    // What went wrong, in Portuguese (empty when Sent).
    QString error;
    QList<RecipientReply> recipients;

    bool sent() const { return outcome == Outcome::Sent; }
    QStringList accepted() const;
    QStringList refused() const;
};

// "Falha no endereço = … Código = … Texto = …" for every refused recipient.
QStringList refusalLines(const SendResult& result);

// Callbacks of a send, all on the sending thread; each may be empty.
struct TransportObserver {
    std::function<void(const QString&)> status;  // a status text of the exchange
    std::function<void(const QString&)> caption; // "Conexão concluída!", "Desconexão efetuada!"
    std::function<void(qint64 sent, qint64 total)> bytes;
    std::function<bool()> cancelled; // polled; true stops the exchange
};

class SmtpTransport {
public:
    explicit SmtpTransport(ServerAccount account);
    ~SmtpTransport();
    SmtpTransport(const SmtpTransport&) = delete;
    SmtpTransport& operator=(const SmtpTransport&) = delete;

    // Why the account cannot be used (Portuguese), or empty.
    static QString refusal(const ServerAccount& account);

    // Sends the messages in order over one connection (a new one only when the server drops
    // it). One result per message; after a cancel the remaining ones are Cancelled.
    QList<SendResult> send(const QList<Outgoing>& batch, const TransportObserver& observer = {});

    // Connects, secures the connection and logs in, sending nothing ("Testar"). Sent on
    // success.
    SendResult check(const TransportObserver& observer = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace mail
