/*
 * Drives the patient register dialog's CEP button end to end against a FakeCepServer on loopback.
 * Each test gets a fresh database with two patients whose street is "Rua Velha", a CepFiller bound
 * through the register hook, and a ScriptedInteraction that records every message and answers
 * queued questions. The tests type into the dialog's editors, click the button and wait for it to
 * come back enabled. They then compare editor text, stored columns, paths asked and messages
 * shown.
 */
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "registers/registerdialogs.h"
#include "registers/registerrules.h"
#include "utilities/cep/pegacep.h"

#include "data/datatestsupport.h"
#include "fakecepserver.h"
#include "support/testmain.h"
#include "utilities/screenshot.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

// The CEP box of the register dialogs against a local stand-in for the services.
class TestPegaCep : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // The rules, registers and filler are held by pointer so init can rebuild them per test and
    // cleanup can end them in a set order.
    std::unique_ptr<RegisterRules> m_rules;
    std::unique_ptr<TRegisters> m_registers;
    std::unique_ptr<FakeCepServer> m_server;
    std::unique_ptr<CepFiller> m_filler;
    ScriptedInteraction m_script;
    std::unique_ptr<ScopedInteraction> m_scope;

    // This body shape places the address in Brasília, DF, with district Centro, and takes the code
    // as given.
    static QByteArray viaCep(const char* code, const char* street) {
        return QByteArray("{\"cep\":\"") + code + "\",\"logradouro\":\"" + street +
               "\",\"bairro\":\"Centro\",\"localidade\":\"Brasília\",\"uf\":\"DF\"}";
    }

    // The texts of every message the code under test showed, in order.
    QStringList told() const {
        QStringList out;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            out << q.message.text;
        return out;
    }

    // The first row's street, district, city and state for that patient code, or an empty list
    // when no row matches.
    QVariantList patient(const QString& code) {
        const auto r = rows(*m_dm,
                            "SELECT PAC_ENDERECO, PAC_BAIRRO, PAC_CIDADE, PAC_ESTADO FROM "
                            "PACIENTE WHERE PAC_CODPACIENTE = ?",
                            {code});
        return r.value(0);
    }

    // Some editors are a QLineEdit themselves, others a widget with one inside.
    static QLineEdit* lineOf(TRecordDialog& d, const QString& field) {
        QWidget* w = d.editor(field);
        auto* edit = qobject_cast<QLineEdit*>(w);
        return edit != nullptr ? edit : w->findChild<QLineEdit*>();
    }

    static void type(TRecordDialog& d, const QString& field, const QString& text) {
        QLineEdit* edit = lineOf(d, field);
        edit->setFocus();
        // Selecting all first makes the typed text replace the box's content instead of adding to
        // it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    static QToolButton* cepButton(TRecordDialog& d) {
        return d.findChild<QToolButton*>(QStringLiteral("BuscaCEP_PAC_CEP"));
    }

private slots:
    // The hook sends the register dialogs' PegaCEP requests to the filler set up here, and the 2 s
    // time-out limits how long a failing lookup can take.
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("cep.ABS"))));
        m_rules = std::make_unique<RegisterRules>(*m_dm, nullptr);
        m_rules->install();
        m_registers = std::make_unique<TRegisters>(*m_dm, nullptr, m_rules.get());
        m_server = std::make_unique<FakeCepServer>();
        WebCepConfig config;
        config.urlTemplates = {m_server->urlTemplate()};
        config.timeoutMs = 2000;
        m_filler = std::make_unique<CepFiller>(*m_dm, config);
        m_registers->hooks.PegaCEP = [this](TRecordDialog& d, const QString& cep) {
            m_filler->PegaCEP(d, cep);
        };
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q, "INSERT INTO CONVENIO VALUES ('000001', 'Particular')", true));
        for (const char* code : {"000001", "000002"})
            QVERIFY(m_dm->ProcessaSQL(q,
                                      "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, "
                                      "PAC_PACIENTE, PAC_ENDERECO) VALUES (?, '000001', ?, "
                                      "'Rua Velha')",
                                      true, {QString(code), QStringLiteral("P") + code}));
        m_dm->TBPacient->Open();
    }
    // Registers go before the rules they were given, the filler and TDM before the server, and the
    // databases are dropped last.
    void cleanup() {
        m_scope.reset();
        m_registers.reset();
        m_rules.reset();
        m_filler.reset();
        m_dm.reset();
        m_server.reset();
        dropTestDatabases();
    }

    // Typed with a dash, looked up without blocking (the button off meanwhile), written into
    // the record as the service gives it, the typed number kept; the state list gets "BR"
    // for Brasília. The second time the cache answers and nothing is asked.
    void fillsTheRecordAndCaches() {
        // The 300 ms delay keeps the answer pending long enough to see the button disabled.
        m_server->replies = {{200, viaCep("70000-000", "SQS 308 - Bloco C"), false, 300}};
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        type(dialog, "PAC_CEP", "70000-000");
        type(dialog, "PAC_TELEFONE", "6133330000");
        cepButton(dialog)->click();
        QVERIFY(!cepButton(dialog)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(cepButton(dialog)->isEnabled(), 5000);
        QCOMPARE(m_server->paths, QStringList{"/ws/70000000/json/"});
        // The box keeps the street only up to " - Bloco C"; the stored value below has a trailing
        // blank.
        QCOMPARE(lineOf(dialog, "PAC_ENDERECO")->text(), QStringLiteral("SQS 308"));
        QCOMPARE(qobject_cast<QComboBox*>(dialog.editor("PAC_ESTADO"))->currentText(),
                 QStringLiteral("Brasília"));
        QCOMPARE(lineOf(dialog, "PAC_TELEFONE")->text(), QStringLiteral("6133330000"));
        saveScreenshot(dialog, QStringLiteral("cep_filled"));
        QVERIFY(dialog.postRecord());
        // The record stores the state list's BR for Brasília.
        QCOMPARE(patient("000001"),
                 (QVariantList{"SQS 308 ", "Centro", QString::fromUtf8("Brasília"), "BR"}));
        QVERIFY(told().isEmpty());

        // The second patient, same code: from the cache, at once.
        dialog.navButton(NavButton::Next)->click();
        type(dialog, "PAC_CEP", "70000000");
        cepButton(dialog)->click();
        QCOMPARE(lineOf(dialog, "PAC_CIDADE")->text(), QString::fromUtf8("Brasília"));
        QCOMPARE(m_server->paths.size(), 1);
        QVERIFY(cepButton(dialog)->isEnabled());
    }

    // What the user is told, and that the record keeps what it had.
    void messages_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");
        QTest::newRow("seven digits")
            << "7000000" << QByteArray() << 200 << "CEP inválido: informe os 8 dígitos." << 0;
        QTest::newRow("letters") << "70000-00a" << QByteArray() << 200
                                 << "CEP inválido: informe os 8 dígitos." << 0;
        QTest::newRow("not found") << "70000000" << QByteArray("{\"erro\":\"true\"}") << 200
                                   << "CEP 70000000 não encontrado." << 1;
        QTest::newRow("broken answer")
            << "70000000" << QByteArray("{\"cep\":\"70000000\",\"uf\":") << 200
            << "Não foi possível consultar o CEP. Verifique a conexão com a internet." << 1;
        QTest::newRow("another code") << "70000000" << viaCep("01001000", "Rua X") << 200
                                      << "Não foi possível consultar o CEP. Verifique a conexão "
                                         "com a internet."
                                      << 1;
    }
    void messages() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(int, requests);
        m_server->replies = {{status, body, false, 0}};
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        type(dialog, "PAC_CEP", typed);
        cepButton(dialog)->click();
        QTRY_COMPARE_WITH_TIMEOUT(told(), QStringList{message}, 5000);
        QVERIFY(cepButton(dialog)->isEnabled());
        QCOMPARE(m_server->paths.size(), requests);
        QCOMPARE(lineOf(dialog, "PAC_ENDERECO")->text(), QStringLiteral("Rua Velha"));
        QVERIFY(lineOf(dialog, "PAC_CIDADE")->text().isEmpty());
    }

    // An answer that comes after the dialog closed, moved to another record or the code was
    // changed fills nothing; the button comes back.
    void lateAnswerDropped_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("code changed") << "code";
        QTest::newRow("record moved") << "move";
        QTest::newRow("dialog closed") << "close";
    }
    void lateAnswerDropped() {
        QFETCH(QString, what);
        // The 400 ms delay leaves time to change the code, move or close before the answer comes;
        // the 600 ms wait below passes it.
        m_server->replies = {{200, viaCep("70000-000", "SQS 308"), false, 400}};
        auto* dialog = new TRecordDialog(m_registers->EditRegCli());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // QPointer turns null when WA_DeleteOnClose deletes the dialog.
        QPointer<TRecordDialog> alive(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        type(*dialog, "PAC_CEP", "70000000");
        QToolButton* button = cepButton(*dialog);
        button->click();
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->paths.size(), 1, 5000); // asked, answer pending
        if (what == "code")
            type(*dialog, "PAC_CEP", "70000001");
        else if (what == "move")
            dialog->navButton(NavButton::Next)->click();
        else {
            // Queues the yes answer for the question closing asks about the typed code.
            m_script.answerMessage(mrYes); // drop the typed code
            dialog->close();
            QTRY_VERIFY(alive.isNull());
        }
        QTest::qWait(600); // past the answer
        if (alive) {
            QVERIFY(button->isEnabled());
            QVERIFY(lineOf(*dialog, "PAC_CIDADE")->text().isEmpty());
            m_script.answerMessage(mrYes);
            dialog->close();
        }
        QTRY_VERIFY(alive.isNull());
        // Neither patient may get a city from the dropped answer.
        QCOMPARE(patient("000001").value(2).toString(), QString());
        QCOMPARE(patient("000002").value(2).toString(), QString());
        // A dropped answer shows no message mentioning CEP.
        for (const QString& text : told())
            QVERIFY2(!text.contains(QLatin1String("CEP")), qPrintable(text));
    }

    // With allEdits false and all four boxes holding values nothing is asked.
    void nothingMissingAsksNothing() {
        m_server->replies = {{200, "{\"erro\":true}", false, 0}};
        TRecordDialog dialog(m_registers->EditRegCli());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        type(dialog, "PAC_BAIRRO", "B");
        type(dialog, "PAC_CIDADE", "C");
        // Any non-empty state fills the last of the four boxes; editorChanged lets the dialog see
        // the new value.
        qobject_cast<QComboBox*>(dialog.editor("PAC_ESTADO"))->setCurrentIndex(3);
        dialog.editorChanged();
        // PegaCEP returns false when it asks nothing, and true when a lookup starts, here only
        // with allEdits set.
        QVERIFY(!m_filler->PegaCEP(dialog, QStringLiteral("70000000"), false));
        QVERIFY(m_filler->PegaCEP(dialog, QStringLiteral("70000000"), true));
        QTRY_VERIFY_WITH_TIMEOUT(cepButton(dialog)->isEnabled(), 5000);
        QCOMPARE(m_server->paths.size(), 1);
    }
};

TAVORINE_TEST_MAIN(TestPegaCep)
#include "tst_pegacep.moc"
