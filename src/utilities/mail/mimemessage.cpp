/*
 * Writes an outgoing Message as the exact bytes the mail server receives. build checks refusal
 * first, then writes the headers in a fixed order, keeping address and text headers within 76
 * columns through mailbox, addressList and encodeHeaderText. The body is one quoted-printable text
 * part or, when there are attachments, a multipart/mixed body with that text part first and one
 * base64 part per attachment. mailbox falls back to encodeHeaderText, which in turn splits text
 * with wordPieces; Bcc addresses reach only envelopeRecipients.
 */
#include "utilities/mail/mimemessage.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

namespace mail {

namespace {

// Shared by header folding, quoted-printable (75 characters plus the soft-break "=") and the
// base64 line length.
constexpr int LineLimit = 76;
constexpr int WordLimit = 75; // an encoded word's own limit

// Only 0x20 to 0x7E count as plain, so a tab or any other control character forces encoding.
bool plainAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Splits UTF-8 bytes of `text` into pieces whose encoded words stay within the limits; a
// character is never split.
QList<QByteArray> wordPieces(const QString& text, int firstRoom) {
    const QByteArray prefix = "=?UTF-8?B?";
    // Twelve bytes of framing per word: the ten of "=?UTF-8?B?" and the two of "?=".
    const int overhead = static_cast<int>(prefix.size()) + 2;
    QList<QByteArray> pieces;
    QByteArray current;
    int room = firstRoom;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString ch(text.at(i));
        // A surrogate pair is kept together so a character outside the basic plane is never cut; a
        // lone high surrogate at the end goes alone.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            ch += text.at(++i);
        const QByteArray bytes = ch.toUtf8();
        const QByteArray next = current + bytes;
        // Base64 length of the bytes plus the framing: 45 bytes give (47 / 3) * 4 = 60, plus 12 =
        // 72, which fits 75; 46 bytes give 64 + 12 = 76, so the piece closes before them.
        const int encoded = static_cast<int>((next.size() + 2) / 3 * 4) + overhead;
        // The check on current lets a single character wider than the room still make its own
        // piece instead of an empty one.
        if (!current.isEmpty() && encoded > room) {
            pieces << current;
            current.clear();
            // Every later piece begins after a fold "\r\n ", so it gets the whole word limit.
            room = WordLimit;
        }
        current += bytes;
    }
    if (!current.isEmpty())
        pieces << current;
    return pieces;
}

// An address with its display name: quoted when plain, encoded words otherwise.
QByteArray mailbox(const Address& a, int used) {
    const QByteArray address = '<' + a.address.toLatin1() + '>';
    if (a.name.trimmed().isEmpty())
        return a.address.toLatin1();
    if (plainAscii(a.name)) {
        QString quoted = a.name;
        // Backslashes are doubled before quotes are escaped; the other order would double the
        // backslash added before each quote.
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return '"' + quoted.toLatin1() + "\" " + address;
    }
    return encodeHeaderText(a.name, used) + ' ' + address;
}

QByteArray addressList(const QByteArray& header, const QList<Address>& list) {
    QByteArray line = header + ": ";
    QByteArray out;
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Each mailbox starts from column zero for its own encoding; a comma follows every one but
        // the last.
        const QByteArray box = mailbox(list[i], 0) + (i + 1 < list.size() ? "," : "");
        const qsizetype lastLine = line.lastIndexOf('\n');
        // Measured from the last line break, since an earlier encoded name may already have been
        // folded.
        const qsizetype column = line.size() - (lastLine < 0 ? 0 : lastLine + 1);
        // The first mailbox never folds; the extra one counts the blank. With "To: " (4) and a
        // 70-byte box the column is 74, so a following 10-byte box gives 74 + 1 + 10 = 85 > 76 and
        // folds.
        if (i > 0 && column + 1 + box.size() > LineLimit)
            line += "\r\n ";
        else if (i > 0)
            line += ' ';
        line += box;
    }
    out += line + "\r\n";
    return out;
}

QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

QByteArray fileNameParameters(const QString& name) {
    // Names containing a quote or a backslash take the encoded form rather than being escaped.
    if (plainAscii(name) && !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\\')))
        return "; filename=\"" + name.toLatin1() + '"';
    // RFC 2231: the name in UTF-8, percent-encoded; continued over lines when long.
    const QByteArray encoded = QUrl::toPercentEncoding(name, "", "'()*");
    QByteArray out;
    const int chunk = 60;
    // Up to 60 encoded characters fit in one filename* parameter, without numbered continuations.
    if (encoded.size() <= chunk)
        return ";\r\n filename*=UTF-8''" + encoded;
    int part = 0;
    qsizetype i = 0;
    while (i < encoded.size()) {
        // A piece never ends in the middle of a %XX escape.
        qsizetype end = qMin(i + chunk, encoded.size());
        // If a chunk would end on "%C" (the "%" at end - 2) or on "%" (at end - 1), it is cut
        // before the "%", so the whole escape opens the next piece.
        if (end < encoded.size() && encoded.at(end - 1) == '%')
            end -= 1;
        else if (end < encoded.size() && encoded.at(end - 2) == '%')
            end -= 2;
        // Pieces are numbered from 0, and only the first carries the charset and the empty
        // language.
        out += ";\r\n filename*" + QByteArray::number(part) +
               "*=" + (part == 0 ? QByteArray("UTF-8''") : QByteArray()) + encoded.mid(i, end - i);
        i = end;
        ++part;
    }
    return out;
}

} // namespace

// At most 254 characters; besides the pattern, a leading dot and any pair of dots are refused.
bool validAddress(const QString& address) {
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    return address.size() <= 254 && re.match(address).hasMatch() &&
           !address.startsWith(QLatin1Char('.')) && !address.contains(QStringLiteral(".."));
}

QString refusal(const Message& message) {
    const auto bad = [](const Address& a) {
        // A line break in a display name would end the header line, so such names are refused as
        // well as bad addresses.
        return !validAddress(a.address) || hasLineBreak(a.name);
    };
    if (bad(message.from))
        return QString::fromUtf8("O endereço do remetente não é válido: ") + message.from.address;
    if (message.replyTo && bad(*message.replyTo))
        return QString::fromUtf8("O endereço de resposta não é válido: ") +
               message.replyTo->address;
    // Any one list is enough: a message with Bcc recipients only is accepted.
    if (message.to.isEmpty() && message.cc.isEmpty() && message.bcc.isEmpty())
        return QString::fromUtf8("A mensagem não possui destinatários!");
    for (const QList<Address>* list : {&message.to, &message.cc, &message.bcc})
        for (const Address& a : *list)
            if (bad(a))
                return QString::fromUtf8("O endereço de E-Mail não é válido: ") + a.address;
    if (hasLineBreak(message.subject))
        return QString::fromUtf8("O assunto da mensagem não pode conter quebras de linha!");
    for (const Attachment& a : message.attachments)
        if (a.fileName.trimmed().isEmpty() || hasLineBreak(a.fileName) ||
            hasLineBreak(a.contentType) || a.contentType.contains(QLatin1Char(';')))
            return QString::fromUtf8("O anexo não possui um nome válido!");
    return {};
}

QByteArray encodeHeaderText(const QString& text, int used) {
    // Plain text without "=?" goes out unchanged, even past 76 columns, while header name and
    // value fit 998; "=?" would otherwise be read as an encoded word.
    if (plainAscii(text) && !text.contains(QStringLiteral("=?")) && used + text.size() <= 998)
        return text.toLatin1();
    QByteArray out;
    // The first word gets the rest of the line, at least 20: a Subject with used 9 gives 76 - 9 -
    // 1 = 66.
    const QList<QByteArray> pieces = wordPieces(text, qMax(20, LineLimit - used - 1));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += "\r\n ";
        out += "=?UTF-8?B?" + pieces[i].toBase64() + "?=";
    }
    return out;
}

QByteArray quotedPrintable(const QString& text) {
    QString normal = text;
    // CRLF and lone CR become LF before splitting, so every line break is written back as CRLF.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QList<QByteArray> lines = normal.toUtf8().split('\n');
    QByteArray out;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QByteArray& line = lines[l];
        QByteArray encoded;
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            const bool last = i + 1 == line.size();
            QByteArray piece;
            // A leading dot and a trailing blank are encoded; so is anything not printable.
            if ((c == '.' && column == 0) || c == '=' || c > 126 || (c < 32 && c != '\t') ||
                ((c == ' ' || c == '\t') && last))
                piece = '=' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
            else
                piece = QByteArray(1, static_cast<char>(c));
            // A soft break keeps every line within 76 columns (the "=" counted).
            if (column + piece.size() > LineLimit - 1) {
                encoded += "=\r\n";
                column = 0;
                // After a soft break a literal dot would open the new line, so it is encoded
                // there.
                if (piece == ".")
                    piece = "=2E";
            }
            encoded += piece;
            column += static_cast<int>(piece.size());
        }
        out += encoded;
        // No CRLF after the last line; build adds one after the part.
        if (l + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

QByteArray base64Lines(const QByteArray& data) {
    const QByteArray all = data.toBase64();
    QByteArray out;
    // Each 76-character base64 line ends in CRLF; empty data gives empty output.
    for (qsizetype i = 0; i < all.size(); i += LineLimit)
        out += all.mid(i, LineLimit) + "\r\n";
    return out;
}

QByteArray rfc5322Date(const QDateTime& when) {
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.date();
    const QTime t = when.time();
    // Seconds to minutes: an offset of -10800 s gives -180, written as "-0300".
    const int offset = when.offsetFromUtc() / 60;
    const int absolute = std::abs(offset);
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(absolute / 60, 2, 10, QLatin1Char('0'))
        .arg(absolute % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

QStringList envelopeRecipients(const Message& message) {
    QStringList out;
    for (const QList<Address>* list : {&message.to, &message.cc, &message.bcc})
        for (const Address& a : *list)
            if (!out.contains(a.address, Qt::CaseInsensitive))
                out << a.address;
    return out;
}

std::optional<QByteArray> build(const Message& message, const QString& boundaryText) {
    if (!refusal(message).isEmpty())
        return std::nullopt;
    const QDateTime when = message.date.isValid() ? message.date : QDateTime::currentDateTime();
    QByteArray out;
    out += "Date: " + rfc5322Date(when) + "\r\n";
    // The used values 6, 10 and 9 are the lengths of "From: ", "Reply-To: " and "Subject: ".
    out += "From: " + mailbox(message.from, 6) + "\r\n";
    if (!message.to.isEmpty())
        out += addressList("To", message.to);
    if (!message.cc.isEmpty())
        out += addressList("Cc", message.cc);
    if (message.replyTo)
        out += "Reply-To: " + mailbox(*message.replyTo, 10) + "\r\n";
    out += "Subject: " + encodeHeaderText(message.subject, 9) + "\r\n";
    // 32 random hex digits make the left side.
    out += "Message-ID: <" + randomHex(16).toLatin1() + '@' + message.messageIdDomain.toLatin1() +
           ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    // The text part carries its own headers, so it serves as the whole body without attachments or
    // as the first part with them.
    const QByteArray textPart = "Content-Type: text/plain; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                                quotedPrintable(message.text) + "\r\n";
    if (message.attachments.isEmpty()) {
        out += textPart;
        return out;
    }
    const QByteArray boundary =
        (boundaryText.isEmpty() ? QStringLiteral("=_tavorine_") + randomHex(12) : boundaryText)
            .toLatin1();
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + textPart;
    for (const Attachment& a : message.attachments) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + a.contentType.toLatin1() + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment" + fileNameParameters(a.fileName) + "\r\n\r\n";
        out += base64Lines(a.data);
    }
    // The closing delimiter ends the multipart body.
    out += "--" + boundary + "--\r\n";
    return out;
}

} // namespace mail
