#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Messages as they go to the mail server: our own MIME writer. Lines end in CRLF; names and
// subjects in UTF-8 encoded words (RFC 2047) folded under 76 columns; the text in
// quoted-printable; attachments in base64 with their names by RFC 2231.
namespace mail {

struct Address {
    QString name;    // the display name; may be empty
    QString address; // local@domain
};

struct Attachment {
    QString fileName;
    QByteArray data;
    QString contentType = QStringLiteral("application/octet-stream");
};

struct Message {
    Address from;
    QList<Address> to;
    QList<Address> cc;
    // Blind copies go only to the server's envelope, never into the headers.
    QList<Address> bcc;
    std::optional<Address> replyTo;
    QString subject;
    QString text;
    QList<Attachment> attachments;
    QDateTime date;                                             // now when not set
    QString messageIdDomain = QStringLiteral("tavorine.local"); // the right side of Message-ID
};

// An address a header may carry: one "@", a local part and a dotted domain of printable ASCII
// without blanks, quotes, angle brackets or line breaks.
bool validAddress(const QString& address);

// Why the message cannot be written (a Portuguese message naming the value), or empty.
QString refusal(const Message& message);

// The whole message (headers and body) ready for the server; nothing when refusal() says why.
// `boundary` is for tests; a random one by default.
std::optional<QByteArray> build(const Message& message, const QString& boundary = {});

// The pieces, for the sender and the tests.
// A header's value as encoded words when it needs them, folded after `used` columns of the
// header's own name.
QByteArray encodeHeaderText(const QString& text, int used);
QByteArray quotedPrintable(const QString& text);
QByteArray base64Lines(const QByteArray& data);
// "Mon, 14 Dec 2026 23:45:00 -0300".
QByteArray rfc5322Date(const QDateTime& when);
// Every recipient (To, Cc, Bcc) for the envelope.
QStringList envelopeRecipients(const Message& message);

} // namespace mail
