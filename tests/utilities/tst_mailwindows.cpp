/*
 * Drives the e-mail account window, the unsent-messages window and the notice-sending path, with
 * ScriptedInteraction answering every dialog and SmtpTestServer playing the mail server. The init
 * slot runs before each test and clears the keyring's memory, the stored password and the outbox
 * folder, so no test inherits another's account, password or queued mail. Each test then checks
 * three things: what the dialogs said (through lastMessage), what the server received (through
 * arrivals) and what is left on disk (through Outbox entries and settingsFilesHolding). Several
 * steps depend on order, such as setting the security mode before the port, or queueing a scripted
 * answer before the call that asks for it.
 */
#include "utilities/mail/mailaccountwindow.h"
#include "utilities/mail/mailwiring.h"
#include "utilities/mail/mimemessage.h"
#include "utilities/mail/outboxwindow.h"

#include "core/keyring.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "smtptestserver.h"
#include "support/testmain.h"
#include "utilities/screenshot.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

// "Configurações de E-mail", "Mensagens não enviadas" and the user notices sent through the
// outbox, driven with scripted answers against the local server.
class TestMailWindows : public QObject {
    Q_OBJECT

    static void fill(MailAccountWindow& w, const SmtpTestServer& server) {
        // The security index is set before the port because changing it rewrites the port, as the
        // 465 to 587 change in accountWindow shows; the server's real port must win.
        w.serverEdit()->setText(QStringLiteral("127.0.0.1"));
        w.securityBox()->setCurrentIndex(1);
        w.portBox()->setValue(server.port());
        w.userEdit()->setText(SmtpTestServer::login());
        w.senderEdit()->setText(QStringLiteral("clinica@teste.local"));
        w.passwordEdit()->setText(SmtpTestServer::password());
        // The window gets the server's CA file from the test server itself, so the TLS handshake
        // in test() can succeed against the local server.
        w.setCaFile(server.caFile());
    }

    // Returns every regular or hidden file, searched recursively under both directories, whose raw
    // bytes contain the secret's UTF-8 form; files that cannot be opened are skipped rather than
    // reported.
    static QStringList settingsFilesHolding(const QString& secret) {
        QStringList out;
        for (const char* var : {"XDG_CONFIG_HOME", "TAVORINE_DATA_DIR"}) {
            QDirIterator it(qEnvironmentVariable(var), QDir::Files | QDir::Hidden,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(secret.toUtf8()))
                    out << f.fileName();
            }
        }
        return out;
    }

    // Walks the recorded questions from the newest backwards, so the result is the most recent
    // message text; it returns an empty string when no message was asked at all.
    static QString lastMessage(const ScriptedInteraction& s) {
        for (qsizetype i = s.asked().size() - 1; i >= 0; --i)
            if (s.asked().at(i).kind == ScriptedInteraction::Kind::Message)
                return s.asked().at(i).message.text;
        return {};
    }

    // Builds a plain message and packs it the way the outbox stores it: the sender address, the
    // envelope recipients and the built MIME bytes.
    static mail::Outgoing message(const QString& to, const QString& subject) {
        mail::Message m;
        m.from = {QString(), QStringLiteral("clinica@teste.local")};
        m.to = {{QString(), to}};
        m.subject = subject;
        m.text = QStringLiteral("texto");
        return {m.from.address, mail::envelopeRecipients(m), *mail::build(m)};
    }

private slots:
    // Called once for the whole run, so every keyring entry these tests create lives under a
    // service name of its own.
    void initTestCase() { Keyring::setService(QStringLiteral("TavorineTeste")); }
    void init() {
        Keyring::forgetMemory();
        (void)Keyring::remove(MailUserControl::passwordKey());
        QDir(mail::Outbox::defaultFolder()).removeRecursively();
    }

    // "Testar" says whether the server took the login; OK keeps the account, the password in
    // no settings file; a bad sender or server is refused with the reason.
    void accountWindow() {
        ScriptedInteraction script;
        ScopedInteraction scoped(&script);
        MailAccountWindow w;
        QCOMPARE(w.windowTitle(), QString("Configurações de E-mail"));
        QCOMPARE(w.portBox()->value(), 465);
        w.securityBox()->setCurrentIndex(1);
        QCOMPARE(w.portBox()->value(), 587);

        {
            SmtpTestServer good("starttls");
            QVERIFY(good.port() > 0);
            fill(w, good);
            // A successful test() only logs in: the server records no arrival, so no message is
            // sent.
            QVERIFY(w.test());
            QCOMPARE(lastMessage(script),
                     QString("Conexão com o servidor de e-mail realizada com sucesso!"));
            QCOMPARE(good.arrivals().size(), 0);
        }
        {
            SmtpTestServer bad("badlogin");
            QVERIFY(bad.port() > 0);
            fill(w, bad);
            // The "badlogin" server rejects the credentials; only the start of the message is
            // fixed, and QVERIFY2 prints the whole text if it does not match.
            QVERIFY(!w.test());
            QVERIFY2(lastMessage(script).startsWith(
                         "Não foi possível conectar ao servidor de e-mail, ocorreu o seguinte "
                         "problema: O servidor de e-mail recusou o usuário ou a senha."),
                     qPrintable(lastMessage(script)));
        }

        // A sender given with a display name in angle brackets is refused, so the field only
        // accepts a bare address.
        w.senderEdit()->setText(QStringLiteral("Clínica <x@y.com>"));
        QVERIFY(!w.save());
        QCOMPARE(lastMessage(script),
                 QString("O endereço do remetente não é válido: Clínica <x@y.com>"));
        w.senderEdit()->setText(QStringLiteral("clinica@teste.local"));
        // A server name containing a slash and dots is refused before anything is saved.
        w.serverEdit()->setText(QStringLiteral("smtp.x.com/../etc"));
        QVERIFY(!w.save());
        QCOMPARE(lastMessage(script),
                 QString("O endereço do servidor de e-mail não é válido: smtp.x.com/../etc"));

        w.serverEdit()->setText(QStringLiteral("smtp.clinica.com.br"));
        w.portBox()->setValue(2525);
        // This save succeeds, and readAccount then returns the same server, port, mode, sender and
        // password, while settingsFilesHolding finds the password in no settings file.
        QVERIFY(w.save());
        const MailUserControl::Account a = MailUserControl::readAccount();
        QCOMPARE(a.server, QString("smtp.clinica.com.br"));
        QCOMPARE(a.port, 2525);
        QVERIFY(a.startTls);
        QCOMPARE(a.sender, QString("clinica@teste.local"));
        QCOMPARE(a.password, SmtpTestServer::password());
        QCOMPARE(settingsFilesHolding(SmtpTestServer::password()), QStringList());
        // Without a keyring the user is told the password lasts for this run only.
        if (!Keyring::persistent())
            QVERIFY(lastMessage(script).contains("somente até o programa ser fechado"));
        // A fresh window loads the saved account, the password included, which has to come from
        // the keyring or its in-memory copy rather than from settings.
        MailAccountWindow again;
        again.show();
        saveScreenshot(again, QStringLiteral("configuracoes-de-email"));
        QCOMPARE(again.serverEdit()->text(), QString("smtp.clinica.com.br"));
        QCOMPARE(again.passwordEdit()->text(), SmtpTestServer::password());
    }

    // The window lists what waits; "Reenviar" sends the selected message and it leaves;
    // "Excluir" asks first.
    void outboxWindow() {
        ScriptedInteraction script;
        ScopedInteraction scoped(&script);
        mail::Outbox outbox;
        // add returns a non-empty id for each stored message; rows appear in the order the
        // messages were added.
        QVERIFY(!outbox.add(message("ana@teste.local", "Primeira"), "Primeira").isEmpty());
        QVERIFY(!outbox.add(message("bia@teste.local", "Segunda"), "Segunda").isEmpty());
        SmtpTestServer server("starttls");
        QVERIFY(server.port() > 0);
        mail::ServerAccount account = server.serverAccount(mail::Security::StartTls);

        // The window asks this callback for the account when it needs to send; here it always
        // returns the test server's account.
        OutboxWindow w(outbox, [&] { return std::optional<mail::ServerAccount>(account); });
        QCOMPARE(w.windowTitle(), QString("Mensagens não enviadas"));
        QCOMPARE(w.grid()->rowCount(), 2);
        // Column 1 holds the subject and column 2 the recipient.
        QCOMPARE(w.grid()->item(0, 1)->text(), QString("Primeira"));
        QCOMPARE(w.grid()->item(1, 2)->text(), QString("bia@teste.local"));
        w.show();
        saveScreenshot(w, QStringLiteral("mensagens-nao-enviadas"));
        // Selecting row 1 ("Segunda") as a whole row makes selectedIds hold exactly one id, so
        // resendSelected sends only that message.
        w.grid()->selectionModel()->select(w.grid()->model()->index(1, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
        QCOMPARE(w.selectedIds().size(), 1);
        w.resendSelected();
        QCOMPARE(lastMessage(script), QString("A mensagem foi enviada com sucesso!"));
        QCOMPARE(server.arrivals().size(), 1);
        QCOMPARE(server.arrivals().first()["subject"].toString(), QString("Segunda"));
        // A message that was sent leaves the outbox, so the grid drops to one row.
        QCOMPARE(w.grid()->rowCount(), 1);

        w.grid()->selectRow(0);
        // The first delete is answered No and keeps the row; the second is answered Yes and
        // removes it from both the grid and the outbox. The arrival count stays at 1, so deleting
        // sends nothing.
        script.answerMessage(mrNo);
        w.removeSelected();
        QCOMPARE(w.grid()->rowCount(), 1);
        script.answerMessage(mrYes);
        w.removeSelected();
        QCOMPARE(w.grid()->rowCount(), 0);
        QCOMPARE(outbox.entries().size(), 0);
        QCOMPARE(server.arrivals().size(), 1);
    }

    // A user notice goes through the outbox from the account's own address: sent, or kept
    // there (not as a loose note) when the server fails; the password asked once when the
    // keyring has none.
    void notices() {
        ScriptedInteraction script;
        ScopedInteraction scoped(&script);
        MailUserControl::Notice n;
        n.to = QStringLiteral("eva@teste.local");
        n.toName = QString::fromUtf8("Eva Conceição");
        n.subject = QString::fromUtf8("Alteração de senha");
        n.body = QStringLiteral("corpo");
        n.composed = QDateTime::currentDateTime();
        // "drop" makes the server fail the send and "starttls" lets it through; each pass writes
        // the account without a password.
        for (const QString mode : {"drop", "starttls"}) {
            SmtpTestServer server(mode);
            QVERIFY(server.port() > 0);
            MailUserControl::Account a =
                server.programAccount(QStringLiteral("clinica@teste.local"));
            a.password.clear();
            QVERIFY(MailUserControl::writeAccount(a)); // no password kept
            // Clearing the keyring's memory forces sendNotice to ask for the password; the single
            // queued input answers it, and zero pending answers afterwards proves it was used.
            Keyring::forgetMemory();
            script.answerInput(SmtpTestServer::password());
            // sendNotice reports success in both modes: in "drop" the notice is not lost, because
            // it is kept in the outbox with its error.
            QVERIFY(mail::sendNotice(n, MailUserControl::readAccount(), server.caFile()));
            QCOMPARE(script.pendingAnswers(), 0);
            const QList<mail::OutboxEntry> kept = mail::Outbox().entries();
            if (mode == QLatin1String("drop")) {
                QCOMPARE(kept.size(), 1);
                QCOMPARE(kept.first().pending, QStringList{"eva@teste.local"});
                QCOMPARE(kept.first().sender, QString("clinica@teste.local"));
                QVERIFY(!kept.first().lastError.isEmpty());
                // The outbox is emptied so the "starttls" pass starts with no entries.
                QDir(mail::Outbox::defaultFolder()).removeRecursively();
            } else {
                QCOMPARE(kept.size(), 0);
                QCOMPARE(server.arrivals().size(), 1);
                const QJsonObject p = server.arrivals().first();
                QCOMPARE(p["from"].toVariant().toStringList(), QStringList{"clinica@teste.local"});
                QCOMPARE(p["subject"].toString(), n.subject);
            }
            // In neither mode is a loose .txt note left in the outbox folder.
            QCOMPARE(QDir(mail::Outbox::defaultFolder()).entryList({"*.txt"}), QStringList());
        }
    }

    // Notices an older version kept as text files become outbox messages (then sent like any
    // other); without an account they stay as they are.
    void oldNoticesConverted() {
        ScriptedInteraction script;
        ScopedInteraction scoped(&script);
        MailUserControl::Notice n;
        n.to = QStringLiteral("eva@teste.local");
        n.toName = QStringLiteral("Eva");
        n.subject = QString::fromUtf8("Inclusão de usuário");
        // The body has a second line that begins with a dot; the final comparison checks that it
        // arrives unchanged.
        n.body = QString::fromUtf8("Foi criado o seu acesso.\n.Linha com ponto.");
        n.composed = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
        QVERIFY(MailUserControl::keep(n));
        mail::Outbox outbox;
        // With an empty account nothing is converted and the kept note stays pending; with the
        // server's account the same call converts it to one outbox entry.
        QCOMPARE(mail::convertOldNotices(outbox, MailUserControl::Account{}), 0);
        QCOMPARE(MailUserControl::pending().size(), 1);

        SmtpTestServer server("starttls");
        QVERIFY(server.port() > 0);
        MailUserControl::Account a = server.programAccount(QStringLiteral("clinica@teste.local"));
        QCOMPARE(mail::convertOldNotices(outbox, a), 1);
        QCOMPARE(MailUserControl::pending().size(), 0);
        const QList<mail::OutboxEntry> kept = outbox.entries();
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().subject, n.subject);
        QCOMPARE(kept.first().pending, QStringList{"eva@teste.local"});

        const QList<mail::SendResult> r =
            mail::resend(outbox, mail::toServerAccount(a, server.caFile()), {kept.first().id});
        QVERIFY2(r.first().sent(), qPrintable(r.first().error));
        const QJsonObject p = server.arrivals().first();
        QCOMPARE(p["subject"].toString(), n.subject);
        // The server's text is compared after turning CRLF into LF and trimming, since the message
        // travels with CRLF line ends.
        QCOMPARE(p["text"].toString().replace("\r\n", "\n").trimmed(), n.body);
        QCOMPARE(p["from"].toVariant().toStringList(), QStringList{"clinica@teste.local"});
        QCOMPARE(outbox.entries().size(), 0);
    }
};

TAVORINE_TEST_MAIN(TestMailWindows)
#include "tst_mailwindows.moc"
