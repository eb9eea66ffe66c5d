/*
 * Checks the MIME writer by piping mail::build's bytes into python3's e-mail parser
 * (policy.default) and comparing the JSON it prints with the message that was built.
 * headersAndText runs data rows through the line-length, Date, blind-copy and round-trip checks.
 * attachments checks that binary parts survive byte for byte under a fixed boundary. refusals
 * checks both the reason mail::refusal gives and that build returns nothing for each broken
 * message. The tests need python3 on the PATH.
 */
#include "utilities/mail/mimemessage.h"

#include "support/testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>

// The MIME writer, read back by Python's own e-mail parser (what mail programs do).
class TestMimeMessage : public QObject {
    Q_OBJECT

    // The message as Python's parser sees it: decoded headers, text, attachments in base64.
    static QJsonObject parsed(const QByteArray& bytes) {
        // Besides the fields, the script prints the number of defects the parser found; every test
        // expects zero.
        static const char* const script = R"(
import sys, json, base64, email
from email import policy
m = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)
body = m.get_body(preferencelist=('plain',))
out = {
  'subject': str(m['subject']),
  'from_name': m['from'].addresses[0].display_name,
  'from': m['from'].addresses[0].addr_spec,
  'to': [a.addr_spec for a in m['to'].addresses] if m['to'] else [],
  'to_names': [a.display_name for a in m['to'].addresses] if m['to'] else [],
  'reply_to': m['reply-to'].addresses[0].addr_spec if m['reply-to'] else '',
  'bcc': str(m['bcc'] or ''),
  'text': body.get_content(),
  'attachments': [{'name': p.get_filename(), 'data': base64.b64encode(p.get_payload(decode=True)).decode()}
                  for p in m.iter_attachments()],
  'defects': len(m.defects),
}
print(json.dumps(out))
)";
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
        p.write(bytes);
        p.closeWriteChannel();
        // Waits up to 30 seconds. Anything Python prints on stderr is logged as a warning so a
        // parser exception is visible; with no output, fromJson yields an empty object and the
        // comparisons fail.
        p.waitForFinished(30000);
        const QByteArray err = p.readAllStandardError();
        if (!err.isEmpty())
            qWarning("%s", err.constData());
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }
    // Names with quotes and accents, two recipients, a blind copy and a reply-to, so every header
    // path is exercised.
    static mail::Message sample() {
        mail::Message m;
        m.from = {QString::fromUtf8("Clínica São José"), QStringLiteral("contato@clinica.com.br")};
        m.to = {{QStringLiteral("Dra. Ana \"Lia\" Souza"), QStringLiteral("ana@exemplo.com")},
                {QString::fromUtf8("João Çá"), QStringLiteral("joao@exemplo.com")}};
        m.bcc = {{QString(), QStringLiteral("oculto@exemplo.com")}};
        m.replyTo = mail::Address{QString(), QStringLiteral("recepcao@clinica.com.br")};
        // The offset is -3 × 3600 = -10800 seconds, which the Date header must print as -0300.
        m.date = QDateTime(QDate(2026, 12, 14), QTime(23, 45), QTimeZone(-3 * 3600));
        return m;
    }

private slots:
    // Subjects, names and texts come back as written; every line stays within 76 columns;
    // blind copies only in the envelope.
    void headersAndText_data() {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Lembrete de consulta"
                               << "Bom dia!\nAté amanhã.";
        // The long subject with accents and an emoji has to be folded. The text mixes a
        // 200-character run of ç, a line starting with a dot, a trailing space, '=' signs and
        // tabs.
        QTest::newRow("long accented subject")
            << QString::fromUtf8("Confirmação da sua consulta de amanhã às 14h — Clínica São "
                                 "José, favor chegar quinze minutos antes do horário 😀")
            << QString::fromUtf8("Linha longa: ") + QString(200, QChar(0x00E7)) +
                   QStringLiteral("\n.linha com ponto\nfim com espaço \n= e =3D\ttab\t");
        // A subject that merely looks like an encoded word must come back literally, and the text
        // mixes CRLF with a lone CR.
        QTest::newRow("encoded-looking ascii") << "=?UTF-8?B?abc?= nada"
                                               << "a\r\nb\rc";
    }
    void headersAndText() {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        mail::Message m = sample();
        m.subject = subject;
        m.text = text;
        const std::optional<QByteArray> bytes = mail::build(m);
        QVERIFY(bytes.has_value());
        // Every line is at most 77 bytes (76 and the CR), and every line but the last ends in CR,
        // so all line breaks are CRLF.
        for (const QByteArray& line : bytes->split('\n')) {
            QVERIFY2(line.size() <= 77, line.constData()); // 76 and the CR
            QVERIFY(line.isEmpty() || line.endsWith('\r') || line == bytes->split('\n').last());
        }
        QVERIFY(bytes->startsWith("Date: Mon, 14 Dec 2026 23:45:00 -0300\r\n"));
        // The blind-copy address never appears in the bytes, only in the envelope list after the
        // To addresses.
        QVERIFY(!bytes->contains("oculto@"));
        QCOMPARE(mail::envelopeRecipients(m),
                 (QStringList{"ana@exemplo.com", "joao@exemplo.com", "oculto@exemplo.com"}));
        const QJsonObject p = parsed(*bytes);
        QCOMPARE(p["defects"].toInt(), 0);
        QCOMPARE(p["subject"].toString(), subject);
        QCOMPARE(p["from_name"].toString(), QString::fromUtf8("Clínica São José"));
        QCOMPARE(p["from"].toString(), QString("contato@clinica.com.br"));
        QCOMPARE(p["to_names"].toArray().at(0).toString(), QString("Dra. Ana \"Lia\" Souza"));
        QCOMPARE(p["to_names"].toArray().at(1).toString(), QString::fromUtf8("João Çá"));
        QCOMPARE(p["reply_to"].toString(), QString("recepcao@clinica.com.br"));
        QCOMPARE(p["bcc"].toString(), QString());
        // The expected text uses LF only: "a\r\nb\rc" becomes "a\nb\nc".
        QString expected = text;
        expected.replace("\r\n", "\n").replace('\r', '\n');
        // The parser keeps the message's own line ends (CRLF) and the last one.
        QString got = p["text"].toString().replace("\r\n", "\n");
        // One trailing newline added by the parser is dropped unless the original text ended with
        // one.
        if (got.endsWith('\n') && !expected.endsWith('\n'))
            got.chop(1);
        QCOMPARE(got, expected);
    }

    // Attachments come back byte for byte, with their names.
    void attachments() {
        mail::Message m = sample();
        m.subject = "Recibo";
        m.text = "Segue o recibo.";
        // The explicit length 12 keeps the embedded NUL bytes that a plain C-string constructor
        // would stop at; the 5000 bytes of 0x80 then make a large non-ASCII part.
        QByteArray binary("\0\r\n.\r\n..\0\xff\xfe=", 12);
        binary += QByteArray(5000, '\x80');
        m.attachments = {
            {QString::fromUtf8("Recibo São João (2026).pdf"), binary,
             QStringLiteral("application/pdf")},
            {QStringLiteral("plain.txt"), QByteArray(".\r\nFrom here\r\n"), "text/plain"},
            {QString::fromUtf8("Relatório de dados do paciente — prontuário, consultas e "
                               "pagamentos de 2026 ção.zip"),
             QByteArray("PK\x03\x04", 4), QStringLiteral("application/zip")}};
        // A fixed boundary is passed here instead of the default one.
        const std::optional<QByteArray> bytes = mail::build(m, "=_limite");
        QVERIFY(bytes.has_value());
        const QJsonObject p = parsed(*bytes);
        QCOMPARE(p["defects"].toInt(), 0);
        const QJsonArray a = p["attachments"].toArray();
        QCOMPARE(a.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(a.at(i)["name"].toString(), m.attachments[i].fileName);
            QCOMPARE(QByteArray::fromBase64(a.at(i)["data"].toString().toLatin1()),
                     m.attachments[i].data);
        }
        QCOMPARE(p["text"].toString().trimmed(), QString("Segue o recibo."));
    }

    // A line break in a header (injection), a bad address, no recipient, a nameless
    // attachment: refused with the reason, nothing built.
    void refusals_data() {
        // The kind column selects which single field the switch below breaks in the otherwise
        // valid sample.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("bcc injection")
            << 0 << "O endereço de E-Mail não é válido: a@b.com\r\nBcc: x@y";
        QTest::newRow("no domain dot") << 1 << "O endereço de E-Mail não é válido: ana@exemplo";
        QTest::newRow("sender") << 2 << "O endereço do remetente não é válido: clínica@x.com";
        QTest::newRow("subject break")
            << 3 << "O assunto da mensagem não pode conter quebras de linha!";
        QTest::newRow("no recipients") << 4 << "A mensagem não possui destinatários!";
        QTest::newRow("attachment") << 5 << "O anexo não possui um nome válido!";
        QTest::newRow("name break") << 6 << "O endereço de E-Mail não é válido: ana@exemplo.com";
    }
    void refusals() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        mail::Message m = sample();
        switch (kind) {
        case 0:
            m.to = {{QString(), "a@b.com\r\nBcc: x@y"}};
            break;
        case 1:
            m.to = {{QString(), "ana@exemplo"}};
            break;
        case 2:
            m.from.address = QString::fromUtf8("clínica@x.com");
            break;
        case 3:
            m.subject = "Assunto\r\nBcc: x@y";
            break;
        case 4:
            m.to.clear();
            m.bcc.clear();
            break;
        case 5:
            m.attachments = {{QString(), QByteArray("x")}};
            break;
        case 6:
            // A line break in a display name is reported as an invalid address, not as a broken
            // name.
            m.to = {{"Ana\nBcc: x@y", "ana@exemplo.com"}};
            break;
        }
        // Each broken message has to give exactly this reason, and build must return no bytes for
        // it.
        QCOMPARE(mail::refusal(m), message);
        QVERIFY(!mail::build(m).has_value());
    }
};

TAVORINE_TEST_MAIN(TestMimeMessage)
#include "tst_mimemessage.moc"
