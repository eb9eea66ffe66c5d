/*
 * Tests mail::SmtpTransport against SmtpTestServer, a local server started in a named mode that
 * reports each message it received as a JSON object. message() builds one Outgoing with an
 * accented sender, a text line beginning with a dot, and an attachment that holds CR LF and a lone
 * dot, so every delivery check also covers how the body and attachment survive the transfer. Watch
 * collects every status and caption sent to the observer. The cases check outcomes and Portuguese
 * error texts, what arrived, the connection count, cancelling, that the login never appears, and
 * accounts refused before connecting.
 */
#include "utilities/mail/mimemessage.h"
#include "utilities/mail/smtptransport.h"

#include "smtptestserver.h"
#include "support/testmain.h"

#include <QJsonArray>

using mail::SendResult;
using Outcome = mail::SendResult::Outcome;

// QTest data columns and QFETCH need these types registered as metatypes.
Q_DECLARE_METATYPE(mail::Security)
Q_DECLARE_METATYPE(mail::SendResult::Outcome)

// The SMTP transport against a local server in each of its modes: what is delivered, what
// the user is told, and what never leaves (an unsecured login, an untrusted server).
class TestSmtpTransport : public QObject {
    Q_OBJECT

    static mail::ServerAccount account(const SmtpTestServer& server, mail::Security security) {
        // The account comes from the server, including its caFile, which modes clears for the
        // untrusted rows.
        return server.serverAccount(security);
    }

    static mail::Outgoing message(const QStringList& to, const QString& subject,
                                  const QStringList& bcc = {}) {
        mail::Message m;
        m.from = {QString::fromUtf8("Clínica São José"), QStringLiteral("clinica@teste.local")};
        for (const QString& a : to)
            m.to.append({QString(), a});
        for (const QString& a : bcc)
            m.bcc.append({QString(), a});
        m.subject = subject;
        m.text = QString::fromUtf8("Olá!\n.linha que começa com ponto\nAté logo.");
        // Ten bytes starting with a NUL, so the length is given explicitly. Unencoded, the CR LF,
        // dot, CR LF inside would end an SMTP data section.
        m.attachments = {{QStringLiteral("dados.bin"), QByteArray("\0\r\n.\r\nfim", 10)}};
        // The envelope recipients include the bcc addresses. build's result is dereferenced, so
        // these messages must always build.
        return {m.from.address, mail::envelopeRecipients(m), *mail::build(m)};
    }

    // Every text a send shows, for the checks on what it may never show.
    struct Watch {
        // The lambdas capture this, so the Watch must outlive any send that uses its observer.
        QStringList statuses;
        QStringList captions;
        mail::TransportObserver observer() {
            mail::TransportObserver o;
            o.status = [this](const QString& s) {
                statuses << s;
            };
            o.caption = [this](const QString& s) {
                captions << s;
            };
            return o;
        }
    };

private slots:
    // Each server mode gives its outcome and Portuguese text; a message counts as sent only
    // when every recipient took it, and the refused ones are named with the server's reply.
    void modes_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<mail::Security>("security");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QStringList>("to");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("delivered");

        // The two addresses every accepted case expects to be delivered.
        const QStringList two{"ana@teste.local", "bia@teste.local"};
        const auto implicit = mail::Security::Implicit;
        const auto starttls = mail::Security::StartTls;
        QTest::newRow("implicit TLS")
            << "implicit" << implicit << true << two << Outcome::Sent << QString() << two;
        QTest::newRow("STARTTLS") << "starttls" << starttls << true << two << Outcome::Sent
                                  << QString() << two;
        // The server offers no TLS although StartTls is requested, so the send fails before any
        // login.
        QTest::newRow("server without TLS")
            << "plain" << starttls << true << two << Outcome::Failed
            << "Conexão segura indisponível, é impossível continuar!" << QStringList();
        QTest::newRow("wrong login")
            << "badlogin" << starttls << true << two << Outcome::Failed
            << "O servidor de e-mail recusou o usuário ou a senha. Resposta do servidor: 535 "
               "5.7.8 Authentication credentials invalid"
            << QStringList();
        // The recusa addresses are refused. With others accepted, the outcome is Partial and the
        // two accepted ones still get the message.
        QTest::newRow("some recipients refused")
            << "refuse" << starttls << true
            << QStringList{"ana@teste.local", "recusa1@teste.local", "bia@teste.local"}
            << Outcome::Partial << "O servidor recusou os destinatários: recusa1@teste.local"
            << two;
        // When every recipient is refused, the outcome is Failed and nothing is delivered.
        QTest::newRow("every recipient refused")
            << "refuse" << starttls << true
            << QStringList{"recusa1@teste.local", "recusa2@teste.local"} << Outcome::Failed
            << "O servidor de e-mail recusou todos os destinatários." << QStringList();
        // Expected to fail and to leave no arrival, even though the message itself was sent.
        QTest::newRow("dropped after the message")
            << "drop" << starttls << true << two << Outcome::Failed
            << "A conexão com o servidor de e-mail foi interrompida." << QStringList();
        // caFile is cleared for these rows, so the server's certificate cannot be verified and no
        // connection is made in either mode.
        QTest::newRow("untrusted certificate, implicit")
            << "implicit" << implicit << false << two << Outcome::Failed
            << "O certificado do servidor de e-mail não é confiável; a conexão foi recusada."
            << QStringList();
        QTest::newRow("untrusted certificate, STARTTLS")
            << "starttls" << starttls << false << two << Outcome::Failed
            << "O certificado do servidor de e-mail não é confiável; a conexão foi recusada."
            << QStringList();
    }
    void modes() {
        QFETCH(QString, mode);
        QFETCH(mail::Security, security);
        QFETCH(bool, trusted);
        QFETCH(QStringList, to);
        QFETCH(Outcome, outcome);
        QFETCH(QString, error);
        QFETCH(QStringList, delivered);

        SmtpTestServer server(mode);
        QVERIFY(server.port() > 0);
        mail::ServerAccount a = account(server, security);
        // Without a CA file the test server's certificate has nothing to be checked against.
        if (!trusted)
            a.caFile.clear();
        mail::SmtpTransport transport(a);
        Watch watch;
        const QList<SendResult> results = transport.send(
            {message(to, QString::fromUtf8("Confirmação de consulta"))}, watch.observer());
        QCOMPARE(results.size(), 1);
        const SendResult& r = results.first();
        QCOMPARE(r.error, error);
        QCOMPARE(r.outcome, outcome);
        // sent() is true only for Sent; a Partial result does not count as sent.
        QCOMPARE(r.sent(), outcome == Outcome::Sent);
        if (outcome == Outcome::Partial) {
            QCOMPARE(r.refused(), QStringList{"recusa1@teste.local"});
            QCOMPARE(r.accepted(), delivered);
            QCOMPARE(mail::refusalLines(r),
                     QStringList{"Falha no endereço = recusa1@teste.local Código = 550 Texto = "
                                 "5.1.1 Caixa postal inexistente"});
            // The refusal line is also shown to the user as a status.
            QVERIFY(watch.statuses.contains(mail::refusalLines(r).first()));
        }

        const QList<QJsonObject> got = server.arrivals();
        // The server records one arrival whenever at least one recipient accepted the message.
        QCOMPARE(got.size(), delivered.isEmpty() ? 0 : 1);
        if (!delivered.isEmpty()) {
            const QJsonObject p = got.first();
            QCOMPARE(p["defects"].toInt(), 0);
            // Only the accepted recipients reach the envelope.
            QCOMPARE(p["rcpt_tos"].toVariant().toStringList(), delivered);
            QCOMPARE(p["mail_from"].toString(), QString("clinica@teste.local"));
            QCOMPARE(p["subject"].toString(), QString::fromUtf8("Confirmação de consulta"));
            // After normalising CR LF, the leading-dot line must be intact, so the dot added for
            // transfer was removed again.
            QCOMPARE(p["text"].toString().replace("\r\n", "\n").trimmed(),
                     QString::fromUtf8("Olá!\n.linha que começa com ponto\nAté logo."));
            const QJsonArray att = p["attachments"].toArray();
            QCOMPARE(att.size(), 1);
            // The base64 attachment must decode to the same ten bytes.
            QCOMPARE(QByteArray::fromBase64(att.at(0)["data"].toString().toLatin1()),
                     QByteArray("\0\r\n.\r\nfim", 10));
            QVERIFY(watch.captions.contains("Conexão concluída!"));
        }
        if (mode == "plain") // stopped before any login was offered to an open line
            QVERIFY(!watch.statuses.join('\n').contains("Autenticando"));
        // If any caption appeared, the last one is the disconnection, on failure as well as on
        // success.
        QVERIFY(watch.captions.isEmpty() || watch.captions.last() == "Desconexão efetuada!");
    }

    // A batch goes over one connection; blind copies reach the envelope and no header.
    void batchOverOneConnection() {
        SmtpTestServer server("starttls");
        QVERIFY(server.port() > 0);
        mail::SmtpTransport transport(account(server, mail::Security::StartTls));
        QList<mail::Outgoing> batch;
        for (int i = 1; i <= 3; ++i)
            batch << message({QStringLiteral("p%1@teste.local").arg(i)},
                             QStringLiteral("Lembrete %1").arg(i), {"copia@teste.local"});
        const QList<SendResult> results = transport.send(batch);
        QCOMPARE(results.size(), 3);
        for (const SendResult& r : results)
            QVERIFY2(r.sent(), qPrintable(r.error));
        const QList<QJsonObject> got = server.arrivals();
        QCOMPARE(got.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(got[i]["subject"].toString(), QStringLiteral("Lembrete %1").arg(i + 1));
            QCOMPARE(
                got[i]["rcpt_tos"].toVariant().toStringList(),
                (QStringList{QStringLiteral("p%1@teste.local").arg(i + 1), "copia@teste.local"}));
            // No Bcc header is parsed, and the raw message, numbered from 1, never contains the
            // copy address.
            QCOMPARE(got[i]["bcc"].toString(), QString());
            QVERIFY(!server.raw(i + 1).contains("copia@"));
        }
        // All three messages went over a single connection.
        QCOMPARE(server.connections(), 1);
    }

    // A cancel once logged in stops before the server takes the message; the rest of the
    // batch is not tried.
    void cancel() {
        SmtpTestServer server("starttls");
        QVERIFY(server.port() > 0);
        mail::SmtpTransport transport(account(server, mail::Security::StartTls));
        bool stop = false;
        mail::TransportObserver o;
        // Sets stop when the authenticated status appears; the transport polls cancelled after
        // that.
        o.status = [&](const QString& s) {
            if (s == "Usuário autenticado.")
                stop = true;
        };
        o.cancelled = [&] {
            return stop;
        };
        const QList<SendResult> results = transport.send(
            {message({"ana@teste.local"}, "Um"), message({"bia@teste.local"}, "Dois")}, o);
        // Both messages get a result, the second as Cancelled without being tried.
        QCOMPARE(results.size(), 2);
        QVERIFY(stop);
        for (const SendResult& r : results) {
            QCOMPARE(r.outcome, Outcome::Cancelled);
            QCOMPARE(r.error, QString("O envio foi cancelado."));
        }
        QCOMPARE(server.arrivals().size(), 0);
    }

    // "Testar": login checked without sending; a refused login says so.
    void check() {
        // Runs the check once against each of the three modes.
        for (const QString mode : {"starttls", "badlogin", "plain"}) {
            SmtpTestServer server(mode);
            QVERIFY(server.port() > 0);
            mail::SmtpTransport transport(account(server, mail::Security::StartTls));
            const SendResult r = transport.check();
            // Only the STARTTLS server with a good login passes; the other two fail with their own
            // texts.
            QCOMPARE(r.sent(), mode == QLatin1String("starttls"));
            if (mode == QLatin1String("badlogin"))
                QVERIFY2(r.error.startsWith("O servidor de e-mail recusou o usuário ou a senha."),
                         qPrintable(r.error));
            if (mode == QLatin1String("plain"))
                QCOMPARE(r.error, QString("Conexão segura indisponível, é impossível continuar!"));
            // A check never delivers a message in any mode.
            QCOMPARE(server.arrivals().size(), 0);
        }
    }

    // The login never shows: not in a status, a caption, an error or any log line.
    void loginNeverShown() {
        // Static because the handler must convert to a plain function pointer, which a capturing
        // lambda cannot.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { logged << m; });
        Watch watch;
        QStringList errors;
        for (const QString mode : {"starttls", "badlogin"}) {
            SmtpTestServer server(mode);
            QVERIFY(server.port() > 0);
            mail::SmtpTransport transport(account(server, mail::Security::StartTls));
            for (const SendResult& r :
                 transport.send({message({"ana@teste.local"}, "x")}, watch.observer()))
                errors << r.error;
        }
        // Restores the previous handler so later tests log as usual.
        qInstallMessageHandler(previous);
        const QString all = (logged + watch.statuses + watch.captions + errors).join('\n');
        // Without statuses, the absence checks below would prove nothing.
        QVERIFY(!watch.statuses.isEmpty());
        // NUL, login, NUL, password is the SASL PLAIN form. Its base64, and the password's own
        // base64, are the forms a login sends on the wire.
        const QByteArray plain =
            '\0' + SmtpTestServer::login().toUtf8() + '\0' + SmtpTestServer::password().toUtf8();
        for (const QString& secret :
             {SmtpTestServer::password(), QString::fromLatin1(plain.toBase64()),
              QString::fromLatin1(SmtpTestServer::password().toUtf8().toBase64())})
            QVERIFY2(!all.contains(secret), qPrintable(secret));
    }

    // An account that could change what is contacted is refused before any connection.
    void accountRefusals_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << 465 << "u"
                               << "O servidor de e-mail não foi informado!";
        QTest::newRow("path") << "smtp.exemplo.com/x" << 465 << "u"
                              << "O endereço do servidor de e-mail não é válido: "
                                 "smtp.exemplo.com/x";
        QTest::newRow("user part") << "u@smtp.exemplo.com" << 465 << "u"
                                   << "O endereço do servidor de e-mail não é válido: "
                                      "u@smtp.exemplo.com";
        QTest::newRow("blank") << "smtp exemplo.com" << 465 << "u"
                               << "O endereço do servidor de e-mail não é válido: "
                                  "smtp exemplo.com";
        // Ports must be within 1 to 65535, so 0 and 70000 are both refused.
        QTest::newRow("port 0") << "smtp.exemplo.com" << 0 << "u"
                                << "A porta do servidor de e-mail não é válida: 0";
        QTest::newRow("port 70000") << "smtp.exemplo.com" << 70000 << "u"
                                    << "A porta do servidor de e-mail não é válida: 70000";
        // A line break in the user name would end the SMTP command line, so it is refused.
        QTest::newRow("user line break") << "smtp.exemplo.com" << 587 << "u\r\nRSET"
                                         << "O usuário ou a senha contém caracteres inválidos!";
        QTest::newRow("good") << "smtp.exemplo.com" << 587 << "u@exemplo.com"
                              << "";
        // A bracketed IPv6 address is accepted.
        QTest::newRow("ipv6") << "[::1]" << 587 << "u"
                              << "";
    }
    void accountRefusals() {
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, message);
        mail::ServerAccount a;
        a.server = server;
        a.port = port;
        a.user = user;
        // refusal is empty for an account it accepts, and otherwise holds the text the user is
        // shown.
        QCOMPARE(mail::SmtpTransport::refusal(a), message);
        // A refused account sends nothing. The result carries the same text, and no server is
        // running.
        if (!message.isEmpty()) {
            mail::SmtpTransport transport(a);
            const QList<SendResult> r = transport.send({message_({"ana@teste.local"})});
            QCOMPARE(r.first().error, message);
        }
    }

private:
    // A one-recipient message with subject "x", used by accountRefusals.
    static mail::Outgoing message_(const QStringList& to) { return message(to, "x"); }
};

TAVORINE_TEST_MAIN(TestSmtpTransport)
#include "tst_smtptransport.moc"
