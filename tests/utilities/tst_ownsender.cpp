/*
 * Tests EscolheEnvioEmail, EnviaEmail and sendErrorReport, covering both the program's own SMTP
 * sender and the mailto handoff to the mail program. A ScriptedInteraction answers choices,
 * records every prompt, and stands in for opening documents. init installs the script, rebuilds
 * the controller and its option lists, forgets keyring memory, and deletes both the default outbox
 * folder and a stored setting, so each test starts with no kept mail. Tests that need the SMTP
 * path write an account from the server with account(). cleanup uninstalls the script.
 */
#include "utilities/mail/outbox.h"
#include "utilities/mail/ownsender.h"

#include "access/mailusercontrol.h"
#include "core/keyring.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "smtptestserver.h"
#include "support/testmain.h"

#include <QJsonArray>
#include <QUrlQuery>

// The program's own sender and the choice between it and the mail program: From is the
// account's, the typed address only Reply-To; attachments byte for byte; a missing file or a
// bad typed address stops everything before it is kept; a failure stays in the outbox.
class TestOwnSender : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // Recreated in every init so option lists loaded by loadOptionLists start afresh.
    std::unique_ptr<TComponentes> m_controller;
    QTemporaryDir m_files;

    // Stores the server's account for the program to use. QVERIFY here returns only from this
    // helper, yet still marks the test failed.
    void account(const SmtpTestServer& server) {
        MailUserControl::Account a = server.programAccount(QStringLiteral("clinica@teste.local"));
        QVERIFY(MailUserControl::writeAccount(a));
    }

    // Collects only the texts of message prompts, in the order asked; choices and inputs are left
    // out.
    QStringList messages() const {
        QStringList out;
        for (const auto& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                out << q.message.text;
        return out;
    }

    // Writes the bytes to a file in the temporary folder and returns its full path, or an empty
    // string if it cannot be opened.
    QString file(const QString& name, const QByteArray& bytes) {
        QFile f(m_files.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(bytes);
        return f.fileName();
    }

    static mail::Draft draft() {
        mail::Draft d;
        d.to = {{QStringLiteral("Suporte"), QStringLiteral("suporte@teste.local")}};
        d.subject = QString::fromUtf8("Dúvidas/Sugestões");
        d.body = QString::fromUtf8("Nome do Usuário: Ana\nMensagem do Usuário: olá & até #1");
        return d;
    }

private slots:
    // Keyring entries for the whole run go to a separate test service name.
    void initTestCase() { Keyring::setService(QStringLiteral("TavorineTeste")); }
    void init() {
        m_script.clear();
        // Opening a document succeeds unless a test sets otherwise.
        m_script.setOpenDocumentResult(true);
        setInteraction(&m_script);
        m_controller.reset();
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        Keyring::forgetMemory();
        // Without this, Outbox().entries() would count messages kept by earlier tests.
        QDir(mail::Outbox::defaultFolder()).removeRecursively();
        RegIniCtrl::DeleteValue(Config::Section, QStringLiteral("UCMailServidor"));
    }
    void cleanup() { setInteraction(nullptr); }

    void ownSender() {
        SmtpTestServer server("starttls");
        QVERIFY(server.port() > 0);
        account(server);
        mail::Draft d = draft();
        // The explicit length 11 is required because the literal holds a NUL byte, which would
        // otherwise end it. The bytes also include a line holding only a dot.
        const QByteArray zip("PK\x03\x04\0\r\n.\r\n", 11);
        d.attachments << file("TavorineErro-1.zip", zip);
        // Chosen: the program's own sender.
        m_script.answerChoice(0);
        QVERIFY(mail::EscolheEnvioEmail(d, true, "ana@paciente.local", server.caFile()));
        // The first thing asked is the choice list "SendMailOPC", answered with item 0 above.
        QCOMPARE(m_script.asked().first().choice.listName, QString("SendMailOPC"));
        QCOMPARE(messages(), QStringList{"A mensagem foi enviada com sucesso!"});
        const QJsonObject p = server.arrivals().first();
        // From carries the account's address; the typed address shows up only as Reply-To.
        QCOMPARE(p["from"].toVariant().toStringList(), QStringList{"clinica@teste.local"});
        QCOMPARE(p["reply_to"].toVariant().toStringList(), QStringList{"ana@paciente.local"});
        QCOMPARE(p["subject"].toString(), d.subject);
        const QJsonArray att = p["attachments"].toArray();
        QCOMPARE(att.size(), 1);
        QCOMPARE(att.at(0)["name"].toString(), QString("TavorineErro-1.zip"));
        // The attachment arrives base64-encoded and must decode back to exactly the 11 bytes
        // written.
        QCOMPARE(QByteArray::fromBase64(att.at(0)["data"].toString().toLatin1()), zip);
        // A sent message leaves nothing in the default outbox.
        QCOMPARE(mail::Outbox().entries().size(), 0);
    }

    // Stopped before anything is kept: a missing file, a typed address carrying a header.
    void refusedBeforeKeeping_data() {
        QTest::addColumn<QString>("replyTo");
        QTest::addColumn<bool>("missingFile");
        QTest::addColumn<QString>("message");
        // An empty expected message means the text is built in the test from the missing file's
        // path.
        QTest::newRow("missing attachment") << "ana@paciente.local" << true << "";
        // A CR LF inside the typed address would begin another header. The refusal message echoes
        // the whole text.
        QTest::newRow("header injection")
            << "a@b.com\r\nBcc: x@y.com" << false
            << "O endereço de E-Mail não é válido: a@b.com\r\nBcc: x@y.com";
        QTest::newRow("not an address")
            << "Ana <ana@x.com>" << false << "O endereço de E-Mail não é válido: Ana <ana@x.com>";
    }
    void refusedBeforeKeeping() {
        QFETCH(QString, replyTo);
        QFETCH(bool, missingFile);
        QFETCH(QString, message);
        SmtpTestServer server("starttls");
        QVERIFY(server.port() > 0);
        account(server);
        mail::Draft d = draft();
        const QString missing = m_files.filePath("nao-existe.zip");
        if (missingFile)
            d.attachments << missing;
        // The refusal must happen before any connection, as connections() staying 0 below
        // confirms.
        QVERIFY(!mail::EnviaEmail(d, replyTo, false, server.caFile()));
        QCOMPARE(messages(), QStringList{message.isEmpty() ? "O arquivo " + missing + " não existe!"
                                                           : message});
        QCOMPARE(mail::Outbox().entries().size(), 0);
        QCOMPARE(server.arrivals().size(), 0);
        QCOMPARE(server.connections(), 0);
    }

    // A failed send is told and stays in the outbox; silent tells nothing.
    void failureKept() {
        SmtpTestServer server("drop");
        QVERIFY(server.port() > 0);
        account(server);
        // True is returned even though the send fails. The failure is told, and the message is
        // kept in the outbox.
        QVERIFY(mail::EnviaEmail(draft(), QString(), false, server.caFile()));
        QCOMPARE(messages(),
                 QStringList{"Não foi possível enviar a mensagem, ocorreu o seguinte problema: A "
                             "conexão com o servidor de e-mail foi interrompida.\nA mensagem "
                             "ficou guardada em \"Mensagens não enviadas\"."});
        QCOMPARE(mail::Outbox().entries().size(), 1);
        m_script.clear();
        // With silent set, nothing is told, yet a second entry is still kept, giving 2.
        QVERIFY(mail::EnviaEmail(draft(), QString(), true, server.caFile()));
        QCOMPARE(messages(), QStringList());
        QCOMPARE(mail::Outbox().entries().size(), 2);
    }

    // The mail program: subject and body in the address, the files to attach named; without
    // an account the choice is not offered; none installed says so.
    void mailProgram() {
        mail::Draft d = draft();
        d.attachments << file("TavorineErro-2.zip", "PK");
        // No account was written in this test, so no choice is offered and the first prompt is a
        // message.
        QVERIFY(mail::EscolheEnvioEmail(d, true, QString()));
        QCOMPARE(m_script.asked().first().kind, ScriptedInteraction::Kind::Message); // no choice
        QCOMPARE(m_script.openedDocuments().size(), 1);
        const QUrl url(m_script.openedDocuments().first(), QUrl::StrictMode);
        QCOMPARE(url.scheme(), QString("mailto"));
        QCOMPARE(url.path(), QString("suporte@teste.local"));
        const QUrlQuery q(url);
        QCOMPARE(q.queryItemValue("subject", QUrl::FullyDecoded), d.subject);
        // Newlines in the body arrive as CR LF in the decoded mailto body.
        QCOMPARE(q.queryItemValue("body", QUrl::FullyDecoded),
                 QString(d.body).replace("\n", "\r\n"));
        // Files cannot travel in the link, so the user is told which path to attach.
        QCOMPARE(messages(),
                 QStringList{"Anexe à mensagem o arquivo " + d.attachments.first() + "."});

        m_script.clear();
        m_script.setOpenDocumentResult(false);
        // When opening the link fails, false is returned along with the install message.
        QVERIFY(!mail::EscolheEnvioEmail(d, false, QString()));
        QCOMPARE(messages(), QStringList{"Instale um gerenciador de e-mails em seu sistema para "
                                         "poder usar este recurso!"});
    }

    // The error report goes to the support address when one is set; otherwise the handler
    // keeps it in a file (false here).
    void errorReport() {
        // With no support address stored, false is returned and nothing is opened.
        RegIniCtrl::DeleteValue(Config::Section, QStringLiteral("EmailSuporte"));
        QVERIFY(!mail::sendErrorReport("Erro encontrado!", {"E-mail do Usuário: ana@x.com"}, {}));
        QVERIFY(m_script.openedDocuments().isEmpty());
        RegIniCtrl::WriteString(Config::Section, QStringLiteral("EmailSuporte"),
                                QStringLiteral("suporte@teste.local"));
        // With the address set, a mailto link is opened whose subject and body carry the report.
        QVERIFY(mail::sendErrorReport("Erro encontrado!",
                                      {"Nome do Usuário: Ana", "E-mail do Usuário: ana@x.com"},
                                      file("TavorineErro-3.zip", "PK")));
        const QUrlQuery q(QUrl(m_script.openedDocuments().first()));
        QCOMPARE(q.queryItemValue("subject", QUrl::FullyDecoded), QString("Erro encontrado!"));
        QVERIFY(q.queryItemValue("body", QUrl::FullyDecoded).contains("ana@x.com"));
    }
};

TAVORINE_TEST_MAIN(TestOwnSender)
#include "tst_ownsender.moc"
