/*
 * Tests mail::queueAndSend and mail::resend around a mail::Outbox kept in a temporary folder,
 * against a local SmtpTestServer started in a named mode that decides how the exchange ends. Each
 * test builds messages with message(), sends them through a StartTls account, and checks three
 * things: the SendResult outcomes, what stays in the outbox (entries and their .eml files), and
 * the progress events recorded by a ScriptedInteraction installed through ScopedInteraction. init
 * empties the shared folder before each test, so an entry kept by one test cannot change the
 * counts of the next.
 */
#include "utilities/mail/mimemessage.h"
#include "utilities/mail/outbox.h"

#include "core/scriptedinteraction.h"
#include "smtptestserver.h"
#include "support/testmain.h"

#include <QFileInfo>

using mail::SendResult;
using Outcome = mail::SendResult::Outcome;
using Events = QList<ScriptedInteraction::ProgressEvent>;

// The outbox around the sender: nothing is lost whatever the server does, a resend goes to
// the recipients still pending only, and the progress window shows the exchange.
class TestOutbox : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every send asks for StartTls. Whether it works depends on the server's mode: the "plain" row
    // expects Failed under this same account.
    static mail::ServerAccount account(const SmtpTestServer& server) {
        return server.serverAccount(mail::Security::StartTls);
    }

    // Builds one plain-text message from a fixed sender with one To address per entry. It returns
    // the envelope sender, the envelope recipients and the built bytes, which is the triple
    // queueAndSend takes.
    static mail::Outgoing message(const QStringList& to) {
        mail::Message m;
        m.from = {QString(), QStringLiteral("clinica@teste.local")};
        for (const QString& a : to)
            m.to.append({QString(), a});
        m.subject = QString::fromUtf8("Lembrete de consulta");
        m.text = QStringLiteral("Sua consulta é amanhã.");
        return {m.from.address, mail::envelopeRecipients(m), *mail::build(m)};
    }

    // Keeps the texts of one event type in the order they were recorded, so first() and last() in
    // progressTexts mean the first and last shown.
    static QStringList texts(const Events& events, ScriptedInteraction::ProgressEvent::Type t) {
        QStringList out;
        for (const auto& e : events)
            if (e.type == t)
                out << e.text;
        return out;
    }

private slots:
    // The temporary folder lives as long as the test object and is shared by all tests. Only plain
    // files are removed here.
    void init() {
        for (const QString& f : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(QDir(m_dir.path()).filePath(f));
    }

    // Each way a send can end, and what stays behind: a sent message leaves; the others stay
    // whole, with the recipients still owed and the reason; a resend to a working server
    // reaches exactly those.
    void keptUntilEveryoneAccepts_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("to");
        // -1 means the progress window is never cancelled, the same value used again before the
        // resend below.
        QTest::addColumn<int>("cancelAfter");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("stillPending");
        const QStringList two{"ana@teste.local", "bia@teste.local"};
        QTest::newRow("sent") << "starttls" << two << -1 << Outcome::Sent << QStringList();
        // In "refuse" mode the server refuses the recusa address and accepts the other two. The
        // result is Partial, with only the refused address left pending.
        QTest::newRow("one refused")
            << "refuse" << QStringList{"ana@teste.local", "recusa1@teste.local", "bia@teste.local"}
            << -1 << Outcome::Partial << QStringList{"recusa1@teste.local"};
        // The connection drops after the message, so no recipient counts as accepted and both stay
        // pending.
        QTest::newRow("dropped after the message") << "drop" << two << -1 << Outcome::Failed << two;
        QTest::newRow("no TLS") << "plain" << two << -1 << Outcome::Failed << two;
        QTest::newRow("wrong login") << "badlogin" << two << -1 << Outcome::Failed << two;
        // A working server, but the scripted progress window cancels after one step, so both
        // recipients stay owed.
        QTest::newRow("cancelled") << "starttls" << two << 1 << Outcome::Cancelled << two;
    }
    void keptUntilEveryoneAccepts() {
        QFETCH(QString, mode);
        QFETCH(QStringList, to);
        QFETCH(int, cancelAfter);
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, stillPending);

        ScriptedInteraction script;
        ScopedInteraction scoped(&script);
        script.cancelProgressAfter(cancelAfter);
        mail::Outbox outbox(m_dir.path());
        const mail::Outgoing m = message(to);
        QList<SendResult> results;
        {
            // The server exists only inside this block. It is gone before the kept entry is
            // inspected, and the resend needs a fresh server.
            SmtpTestServer server(mode);
            QVERIFY(server.port() > 0);
            results = mail::queueAndSend(outbox, account(server), {m}, {"Lembrete de consulta"});
        }
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().outcome, outcome);

        const QList<mail::OutboxEntry> kept = outbox.entries();
        // An empty stillPending marks the sent row: neither an entry nor any file may remain.
        if (stillPending.isEmpty()) {
            QCOMPARE(kept.size(), 0);
            QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
            return;
        }
        QCOMPARE(kept.size(), 1);
        const mail::OutboxEntry& e = kept.first();
        QCOMPARE(e.pending, stillPending);
        // One send attempt so far, so tries is 1.
        QCOMPARE(e.tries, 1);
        QCOMPARE(e.lastError, results.first().error);
        QCOMPARE(e.subject, QString("Lembrete de consulta"));
        QVERIFY(!e.lastError.isEmpty());
        // Whole and private: the very bytes, readable by the user only.
        QFile eml(m_dir.filePath(e.id + ".eml"));
        QVERIFY(eml.open(QIODevice::ReadOnly));
        QCOMPARE(eml.readAll(), m.data);
        // The group and other read/write bits must all be clear on the kept file.
        QCOMPARE(eml.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFileDevice::Permissions());

        // Cancelling is switched off so the resend can finish.
        script.cancelProgressAfter(-1);
        SmtpTestServer good("starttls");
        QVERIFY(good.port() > 0);
        const QList<SendResult> again = mail::resend(outbox, account(good), {e.id});
        QVERIFY2(again.first().sent(), qPrintable(again.first().error));
        QCOMPARE(good.arrivals().size(), 1);
        QCOMPARE(good.arrivals().first()["rcpt_tos"].toVariant().toStringList(), stillPending);
        // Both sides are reduced to LF before comparing, so only the content is compared and line
        // endings are ignored.
        QCOMPARE(good.raw(1).replace("\r\n", "\n"), QByteArray(m.data).replace("\r\n", "\n"));
        // A successful resend removes the entry.
        QCOMPARE(outbox.entries().size(), 0);
    }

    // The progress window shows the exchange: captions, status lines, a refused recipient,
    // the bytes.
    void progressTexts() {
        ScriptedInteraction script;
        ScopedInteraction scoped(&script);
        mail::Outbox outbox(m_dir.path());
        SmtpTestServer server("refuse");
        QVERIFY(server.port() > 0);
        mail::Outgoing m = message({"ana@teste.local", "recusa9@teste.local"});
        // The trailing false sets this call apart from the others in this file. The first Show
        // event is then expected to carry 2.
        const QList<SendResult> r =
            mail::queueAndSend(outbox, account(server), {m}, {"Lembrete de consulta"}, false);
        QCOMPARE(r.first().outcome, Outcome::Partial);
        const Events& ev = script.progressEvents();
        QVERIFY(!ev.isEmpty());
        QCOMPARE(ev.first().type, ScriptedInteraction::ProgressEvent::Type::Show);
        QCOMPARE(ev.first().value, 2); // modal, no Cancel button
        const QStringList captions = texts(ev, ScriptedInteraction::ProgressEvent::Type::Caption);
        const QStringList labels = texts(ev, ScriptedInteraction::ProgressEvent::Type::Label);
        QCOMPARE(captions.first(), QString("Conexão concluída!"));
        QCOMPARE(captions.last(), QString("Desconexão efetuada!"));
        // The byte count shown is the size of the built message, taken from m.data.
        QVERIFY(captions.contains(QStringLiteral("Bytes enviados = %1").arg(m.data.size())));
        QCOMPARE(
            labels.first(),
            QStringLiteral("Status da conexão = Conectando a 127.0.0.1:%1…").arg(server.port()));
        // The refused recipient is reported with the server's code and text.
        QVERIFY(labels.contains("Falha no endereço = recusa9@teste.local Código = 550 Texto = "
                                "5.1.1 Caixa postal inexistente"));
        QCOMPARE(ev.last().type, ScriptedInteraction::ProgressEvent::Type::Close);
    }

    // Several messages: kept and sent in one go, each recorded. libcurl closes a connection
    // whose message failed, so the refused one costs a second connection.
    void batch() {
        ScriptedInteraction script;
        ScopedInteraction scoped(&script);
        mail::Outbox outbox(m_dir.path());
        SmtpTestServer server("refuse");
        QVERIFY(server.port() > 0);
        const QList<SendResult> r =
            mail::queueAndSend(outbox, account(server),
                               {message({"ana@teste.local"}), message({"recusa1@teste.local"}),
                                message({"bia@teste.local"})},
                               {"um", "dois", "três"});
        // One result per message, in the order given.
        QCOMPARE(r.size(), 3);
        QVERIFY(r[0].sent());
        QCOMPARE(r[1].outcome, Outcome::Failed);
        QVERIFY(r[2].sent());
        QCOMPARE(server.connections(), 2);
        QCOMPARE(outbox.entries().size(), 1);
        // Only the refused message stays, recognised by its subject "dois".
        QCOMPARE(outbox.entries().first().subject, QString("dois"));
    }
};

TAVORINE_TEST_MAIN(TestOutbox)
#include "tst_outbox.moc"
