/*
 * Tests mailing patients against a fresh test database for each row added by addEngineRows. It
 * covers five pieces. patientRecipients looks addresses up by patient code. mailtoUrl builds the
 * link. EnviaEmailPacientes runs the command over a grid selection. logResults writes EMAILENVIO
 * rows through the sendLog hook. MenuContato builds and sends the support message. init installs
 * the script, rebuilds the controller, opens a new database and inserts seven patients with good
 * and unusable addresses; cleanup releases these and drops the test databases.
 */
#include "data/datatestsupport.h"

#include "access/mailusercontrol.h"
#include "core/keyring.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "utilities/mail/mailresults.h"
#include "utilities/mail/outbox.h"
#include "utilities/mail/patientmail.h"
#include "utilities/mail/supportmessage.h"

#include "smtptestserver.h"
#include "support/testmain.h"

#include <QSqlQuery>
#include <QTableView>
#include <QUrlQuery>

// E-mail to patients: addresses by the rows' codes (never by name), unusable ones skipped and
// counted, several patients as blind copies in a "mailto:" handed to the mail program.
class TestPatientMail : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TDM> m_dm;

    // Inserts one patient with the fixed PAC_CODCONVENIO '000001' and returns ProcessaSQL's
    // result. Code, name and email are bound as parameters, so addresses with quotes or line
    // breaks are stored as given, and a null QVariant leaves the email empty.
    bool patient(const QString& code, const QString& name, const QVariant& email) {
        QSqlQuery q = m_dm->newQuery();
        return m_dm->ProcessaSQL(q,
                                 "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                                 "PAC_PACIENTE, PAC_EMAIL) VALUES (?, '000001', ?, ?)",
                                 true, {code, name, email});
    }

    // Parses strictly, decodes the bcc item and splits it on commas. This holds only because none
    // of the test addresses contains a comma.
    static QStringList bccOf(const QString& url) {
        const QUrl u(url, QUrl::StrictMode);
        return QUrlQuery(u).queryItemValue("bcc", QUrl::FullyDecoded).split(',');
    }

    QStringList messages() const {
        QStringList out;
        for (const auto& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                out << q.message.text;
        return out;
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        m_controller.reset();
        m_controller = std::make_unique<TComponentes>();
        loadOptionLists(*m_controller);
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        // Each test gets a newly made database file, so rows never carry over.
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("mail.ABS"))));
        // Two patients of one name with their own addresses; blank, missing, invalid and
        // injected addresses; an address with URL delimiters.
        QVERIFY(patient("000001", "JOSÉ SOUZA", "jose1@teste.local"));
        QVERIFY(patient("000002", "JOSÉ SOUZA", "jose2@teste.local"));
        QVERIFY(patient("000003", "SEM EMAIL", QVariant()));
        QVERIFY(patient("000004", "EM BRANCO", "   "));
        QVERIFY(patient("000005", "INVÁLIDO", "ana@"));
        QVERIFY(patient("000006", "INJETADO", "a@b.com\r\nBcc: x@y.com"));
        QVERIFY(patient("000007", "DELIMITADORES", "a&b=c#d?e+f@teste.local"));
    }
    void cleanup() {
        m_dm.reset();
        m_controller.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    void addressesByCode_data() { addEngineRows(); }
    void addressesByCode() {
        QList<int> told;
        // Tracing the nine codes: 000002 and 000001 give the two JOSÉ SOUZA addresses in input
        // order. 000003 to 000006 are unusable and 000007 is kept. The second 000002 is dropped as
        // a duplicate without being counted, and 999999 is unknown. That yields 3 recipients and 5
        // skipped.
        const auto r = mail::patientRecipients(*m_dm,
                                               {"000002", "000001", "000003", "000004", "000005",
                                                "000006", "000007", "000002", "999999"},
                                               [&](int done, int) { told << done; });
        QVERIFY(r);
        QStringList got;
        for (const mail::Address& a : r->recipients)
            got << a.address;
        QCOMPARE(got, (QStringList{"jose2@teste.local", "jose1@teste.local",
                                   "a&b=c#d?e+f@teste.local"}));
        QCOMPARE(r->recipients.first().name, QString("JOSÉ SOUZA"));
        QCOMPARE(r->skipped, 5); // no, blank, invalid, injected, unknown code
        // All nine codes fit in one batch, so progress is reported once with 9 done.
        QCOMPARE(told, QList<int>{9});

        // Several in batches of the bound-list size.
        QStringList many;
        // 1203 codes alternate between two patients. Progress comes at 500, 1000 and 1203, i.e.
        // batches of 500 with a last one of 203, while recipients collapse to 2.
        for (int i = 0; i < 1203; ++i)
            many << (i % 2 == 0 ? "000001" : "000002");
        told.clear();
        const auto big = mail::patientRecipients(*m_dm, many, [&](int done, int) { told << done; });
        QVERIFY(big);
        QCOMPARE(big->recipients.size(), 2);
        QCOMPARE(told, (QList<int>{500, 1000, 1203}));
    }

    // One address as the addressee; several as blind copies; delimiters survive.
    void mailto() {
        // A single address becomes the path, and its name is left out.
        QCOMPARE(mail::mailtoUrl({{"Ana", "ana@teste.local"}}).toString(QUrl::FullyEncoded),
                 QString("mailto:ana@teste.local"));
        // ?, # and % inside the address would otherwise start a query, a fragment or an escape.
        // After a fully encoded round trip the path must decode back unchanged.
        const QUrl odd = mail::mailtoUrl({{QString(), "a?b#c%d@teste.local"}});
        QCOMPARE(QUrl(odd.toString(QUrl::FullyEncoded)).path(QUrl::FullyDecoded),
                 QString("a?b#c%d@teste.local"));
        const QString url = mail::mailtoUrl({{QString(), "a&b=c#d?e+f@teste.local"},
                                             {QString(), "jose1@teste.local"}})
                                .toString(QUrl::FullyEncoded);
        // With several addresses the path is empty and every address goes into bcc.
        QVERIFY(url.startsWith("mailto:?bcc="));
        QCOMPARE(bccOf(url), (QStringList{"a&b=c#d?e+f@teste.local", "jose1@teste.local"}));
    }

    // The command over a grid: the chosen rows by code, the skipped ones counted, the mail
    // program opened with blind copies; none with an address, or no mail program, says so.
    void command_data() { addEngineRows(); }
    void command() {
        // The test expects view rows 0 to 4 to be patients 000001 to 000005, in the order
        // inserted.
        TDataSet* table =
            m_dm->addDataSet(QStringLiteral("TBMailTest"), QStringLiteral("PACIENTE"));
        table->Open();
        QTableView view;
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::MultiSelection);
        view.setModel(table);
        view.selectRow(0);
        view.selectRow(1);
        view.selectRow(2);

        // Choice 0 takes only the selected rows. Rows 0 to 2 give two addresses and one skipped
        // row with no email.
        m_script.answerChoice(0);
        QVERIFY(mail::EnviaEmailPacientes(*m_dm, std::nullopt, &view));
        QCOMPARE(m_script.openedDocuments().size(), 1);
        QCOMPARE(bccOf(m_script.openedDocuments().first()),
                 (QStringList{"jose1@teste.local", "jose2@teste.local"}));
        QCOMPARE(messages(), QStringList{"1 registro(s) sem e-mail válido não foram incluídos."});
        QVERIFY(view.isEnabled());
        bool labelled = false;
        for (const auto& e : m_script.progressEvents())
            labelled = labelled || e.text == QStringLiteral("Processando registro Nº: 3 de 3");
        QVERIFY(labelled);

        // Only rows without an address.
        m_script.clear();
        view.clearSelection();
        // The blank and invalid rows give no address: false is returned, only the "no e-mail"
        // message is shown, and nothing is opened.
        view.selectRow(3);
        view.selectRow(4);
        m_script.answerChoice(0);
        QVERIFY(!mail::EnviaEmailPacientes(*m_dm, std::nullopt, &view));
        QCOMPARE(messages(), QStringList{"O(s) registro(s) selecionado(s) não contem e-mail(s)!"});
        QVERIFY(m_script.openedDocuments().isEmpty());

        // Every row; no mail program on the machine.
        m_script.clear();
        m_script.setOpenDocumentResult(false);
        // Choice 1 takes every row: seven patients, 000003 to 000006 skipped (4), and three
        // addresses left.
        m_script.answerChoice(1);
        QVERIFY(!mail::EnviaEmailPacientes(*m_dm, std::nullopt, &view));
        QCOMPARE(messages(), (QStringList{"4 registro(s) sem e-mail válido não foram incluídos.",
                                          "Instale um gerenciador de e-mails em seu sistema "
                                          "para poder usar este recurso!"}));
        // Opening failed, yet the link with three blind copies was still handed over.
        QCOMPARE(bccOf(m_script.openedDocuments().first()).size(), 3);

        // "Prosseguir com:" cancelled: nothing.
        m_script.clear();
        m_script.setOpenDocumentResult(true);
        // A cancelled choice opens nothing and returns false.
        m_script.answerChoice(std::nullopt);
        QVERIFY(!mail::EnviaEmailPacientes(*m_dm, std::nullopt, &view));
        QVERIFY(m_script.openedDocuments().isEmpty());

        // One patient given: the addressee itself; no address, the message.
        m_script.clear();
        // A given address is used directly as the addressee; no grid is needed.
        QVERIFY(mail::EnviaEmailPacientes(*m_dm, mail::Address{"Ana", "ana@teste.local"}));
        QCOMPARE(m_script.openedDocuments(), QStringList{"mailto:ana@teste.local"});
        QVERIFY(!mail::EnviaEmailPacientes(*m_dm, mail::Address{"Ana", ""}));
        QCOMPARE(messages(), QStringList{"O(s) registro(s) selecionado(s) não contem e-mail(s)!"});
    }

    // Every try leaves one row per recipient in EMAILENVIO: accepted, refused with the
    // server's code and words, or the failure's reason.
    void resultsTable_data() { addEngineRows(); }
    void resultsTable() {
        // Every send result is written to EMAILENVIO through the hook. The lambda captures this
        // and uses m_dm, so it is cleared below before cleanup releases the database.
        mail::sendLog() = [this](const QString& subject, const mail::SendResult& r) {
            QVERIFY(mail::logResults(*m_dm, subject, r));
        };
        QTemporaryDir folder;
        mail::Outbox outbox(folder.path());
        // "refuse" yields one row per recipient with the server's code. "plain" fails before any
        // recipient, giving two "Falha" rows. That makes 4 rows.
        for (const QString mode : {"refuse", "plain"}) {
            SmtpTestServer server(mode);
            QVERIFY(server.port() > 0);
            mail::ServerAccount a = server.serverAccount(mail::Security::StartTls);
            mail::Message m;
            m.from = {QString(), QStringLiteral("clinica@teste.local")};
            m.to = {{QString(), "ana@teste.local"}, {QString(), "recusa1@teste.local"}};
            m.subject = mode;
            m.text = QStringLiteral("x");
            mail::queueAndSend(outbox, a,
                               {{m.from.address, mail::envelopeRecipients(m), *mail::build(m)}},
                               {QString::fromUtf8("Confirmação ") + mode});
        }
        mail::sendLog() = nullptr;
        const QList<QVariantList> got =
            rows(*m_dm, "SELECT EE_ASSUNTO, EE_DESTINATARIO, EE_SITUACAO, EE_CODIGO, EE_RESPOSTA "
                        "FROM EMAILENVIO ORDER BY EE_CHAVE");
        QCOMPARE(got.size(), 4);
        QCOMPARE(got[0], (QVariantList{"Confirmação refuse", "ana@teste.local", "Aceito", 250,
                                       "2.1.5 OK"}));
        QCOMPARE(got[1], (QVariantList{"Confirmação refuse", "recusa1@teste.local", "Recusado", 550,
                                       "5.1.1 Caixa postal inexistente"}));
        for (int i : {2, 3}) {
            QCOMPARE(got[i][2].toString(), QString("Falha"));
            QVERIFY(got[i][3].isNull());
            QCOMPARE(got[i][4].toString(),
                     QString("Conexão segura indisponível, é impossível continuar!"));
        }
        // Every logged row carries a time.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM EMAILENVIO WHERE EE_DATAHORA IS NULL").toInt(),
                 0);
    }

    // "Dúvidas/Sugestões": the heading in its order (system, program, user, database,
    // clinic), the user's message last, the address preset with the clinic's; empty fields
    // stop with "Preenchimento insuficiente".
    void supportMessage_data() { addEngineRows(); }
    void supportMessage() {
        // The company row supplies "Nome da Empresa" and the address preset for the user.
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q,
                                  "INSERT INTO EMPRESA (EMP_CONTROLE, EMP_EMPRESA, EMP_CIDADE, "
                                  "EMP_EMAIL) VALUES ('000001', ?, ?, ?)",
                                  true, {"CLÍNICA SÃO JOSÉ", "CAMPINAS", "clinica@exemplo.com"}));
        // This class has no initTestCase, so the test keyring service is set here before the
        // account is stored.
        Keyring::setService(QStringLiteral("TavorineTeste"));
        SmtpTestServer server("starttls");
        QVERIFY(server.port() > 0);
        MailUserControl::Account a = server.programAccount(QStringLiteral("envio@teste.local"));
        QVERIFY(MailUserControl::writeAccount(a));
        RegIniCtrl::WriteString(Config::Section, "EmailSuporte", "suporte@teste.local");

        // Answers are consumed in order: Yes to the opening question, then name, e-mail and
        // message inputs, then choice 0. Prompt 2 is the e-mail input, whose preset is the
        // company's address.
        m_script.answerMessage(mrYes)
            .answerInput(QStringLiteral("Ana"))
            .answerInput(QStringLiteral("ana@paciente.local"))
            .answerInput(QString::fromUtf8("Como emito um boleto?"))
            .answerChoice(0);
        QVERIFY(mail::MenuContato(*m_dm, server.caFile()));
        QCOMPARE(m_script.asked().at(2).input.value, QString("clinica@exemplo.com"));
        const QJsonObject p = server.arrivals().first();
        QCOMPARE(p["subject"].toString(), QString::fromUtf8("Dúvidas/Sugestões"));
        QCOMPARE(p["reply_to"].toVariant().toStringList(), QStringList{"ana@paciente.local"});
        QCOMPARE(p["rcpt_tos"].toVariant().toStringList(), QStringList{"suporte@teste.local"});
        // The text is reduced to LF lines, and heads keeps what comes before the first ": " of
        // each line, so the order of the heading fields can be compared.
        const QStringList lines = p["text"].toString().replace("\r\n", "\n").trimmed().split('\n');
        QStringList heads;
        for (const QString& l : lines)
            heads << l.section(": ", 0, 0);
        QCOMPARE(heads, (QStringList{"Sistema Operacional",
                                     "Nome do Programa",
                                     "Módulo",
                                     "Número da Versão",
                                     "Data e Hora do Arquivo",
                                     "Nome do Usuário",
                                     "E-mail do Usuário",
                                     "Path do Banco de Dados",
                                     "Conexões Simultãneas",
                                     "Conexão Atual",
                                     "Nome da Empresa",
                                     "Endereço",
                                     "Bairro",
                                     "Cidade",
                                     "Estado",
                                     "CEP",
                                     "Telefone",
                                     "FAX",
                                     "CGC",
                                     "Inscrição Estadual",
                                     "Mensagem do Usuário"}));
        QVERIFY(lines.contains("Nome da Empresa: CLÍNICA SÃO JOSÉ"));
        QCOMPARE(lines.last(), QString::fromUtf8("Mensagem do Usuário: Como emito um boleto?"));

        m_script.clear();
        // An empty name stops the flow with the insufficient-fields message and returns false.
        m_script.answerMessage(mrYes)
            .answerInput(QString())
            .answerInput(QStringLiteral("ana@paciente.local"))
            .answerInput(QStringLiteral("x"));
        QVERIFY(!mail::MenuContato(*m_dm, server.caFile()));
        QCOMPARE(messages().last(), QString("Preenchimento insuficiente dos campos detectado!"));
        m_script.clear();
        // No to the opening question stops after that one prompt, and the server still holds only
        // the first arrival.
        m_script.answerMessage(mrNo);
        QVERIFY(!mail::MenuContato(*m_dm, server.caFile()));
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(server.arrivals().size(), 1);
        (void)Keyring::remove(MailUserControl::passwordKey());
    }
};

TAVORINE_TEST_MAIN(TestPatientMail)
#include "tst_patientmail.moc"
