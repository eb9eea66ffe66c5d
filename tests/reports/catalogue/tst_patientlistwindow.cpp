/*
 * Tests the patient listing window and the menu commands that open it, on a fresh database per
 * data row with three plans and three patients. The window's report output, plan picker and
 * catalogue opener are replaceable callbacks. The tests swap in lambdas that record what they are
 * given, so no preview or dialog opens. Messages, progress events and the progress window's cancel
 * go through the scripted interaction installed in init. Focus tests show the window and wait for
 * it, because the code box is checked when the focus leaves it.
 */
#include "data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/mainactions.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dialect.h"
#include "reports/catalogue/cataloguecommands.h"
#include "reports/catalogue/patientlistwindow.h"

#include "support/testmain.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QToolButton>

using namespace catalogue;

// Init and cleanup run around each data row, so every row starts from the same three plans and
// three patients.
class TestPatientListWindow : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TDM> m_dm;

    // Bound values go through the dialect's toDatabase, as in the other report tests; returns
    // whether ProcessaSQL succeeded.
    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVariantList bound;
        for (const QVariant& v : values)
            bound << m_dm->dialect().toDatabase(v);
        return m_dm->ProcessaSQL(q, sql, true, bound);
    }
    // Only questions of Message kind are kept, in the order asked; other kinds of question are
    // skipped.
    QStringList messages() const {
        QStringList result;
        for (const ScriptedInteraction::Question& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                result.append(q.message.text);
        return result;
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("patientlist.ABS"))));
        // CASSI (000003) gets no patients, which the run and checkPlan rows use.
        QVERIFY(exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES "
                     "('000001', 'UNIMED'), ('000002', 'AMIL'), ('000003', 'CASSI')"));
        // BIA has the lower code and ANA the lower name within UNIMED, so code order and name
        // order differ; the search key is the name as it stands.
        for (const auto& [code, name, plan] :
             {std::tuple{"000001", "BIA", "000001"}, std::tuple{"000002", "ANA", "000001"},
              std::tuple{"000003", "CAIO", "000002"}})
            QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                         "PAC_NOMEBUSCA) VALUES (?, ?, ?, ?)",
                         {code, plan, name, QString::fromLatin1(name)}));
    }
    // The data manager goes before the databases are dropped, and the interaction is unset.
    void cleanup() {
        m_dm.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    void window_data() { addEngineRows(); }
    void window() {
        PatientListWindow w(*m_dm, PatientListingKind::Resumida);
        QCOMPARE(w.windowTitle(), QStringLiteral("Listagem de Clientes"));
        // The window size is checked exactly.
        QCOMPARE(w.size(), QSize(381, 239));
        // The code box accepts at most 6 characters, the width the code is padded to.
        QCOMPARE(w.codeBox()->maxLength(), 6);
        QCOMPARE(w.codeBox()->palette().color(QPalette::Base), QColor(255, 255, 0));
        QVERIFY(w.nameBox()->isReadOnly());
        QVERIFY(w.byCode()->isChecked());
        QCOMPARE(w.byName()->text(), QStringLiteral("Cliente"));
        QCOMPARE(w.previewButton()->text(), QStringLiteral("&Visualizar"));
        QCOMPARE(w.previewButton()->toolTip(), QStringLiteral("Visualiza o Relatório"));
        QCOMPARE(w.printButton()->text(), QStringLiteral("&Imprimir"));
        QCOMPARE(w.printButton()->toolTip(),
                 QStringLiteral("Manda dados do relatório para impressora"));
        QCOMPARE(w.cancelButton()->text(), QStringLiteral("&Cancelar"));
        QCOMPARE(w.cancelButton()->toolTip(), QStringLiteral("Volta a Tela Inicial"));
    }

    // Leaving the code box: empty clears the name; a code is padded and its plan shown; an
    // unknown one is said and the plan's name cleared.
    void checkPlan_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        for (const QString& engine : testEngines()) {
            // Empty text and text of only spaces both succeed with both boxes cleared, and nothing
            // is said.
            engineRow(engine, "vazio") << "" << true << ""
                                       << "";
            engineRow(engine, "espaços") << "  " << true << ""
                                         << "";
            // "2" is padded to "000002" and AMIL is shown.
            engineRow(engine, "2") << "2" << true << "000002"
                                   << "AMIL";
            engineRow(engine, "000001") << "000001" << true << "000001"
                                        << "UNIMED";
            // "12" is padded to "000012", which has no plan: the check fails, the name is cleared
            // and one message is shown.
            engineRow(engine, "12") << "12" << false << "000012"
                                    << "";
        }
    }
    void checkPlan() {
        QFETCH(QString, typed);
        QFETCH(bool, found);
        QFETCH(QString, code);
        QFETCH(QString, name);
        PatientListWindow w(*m_dm, PatientListingKind::Resumida);
        // A name is already in the box, so each row shows whether checking replaces it or clears
        // it.
        w.nameBox()->setText("ANTERIOR");
        w.codeBox()->setText(typed);
        QCOMPARE(w.checkPlan(), found);
        QCOMPARE(w.codeBox()->text(), code);
        QCOMPARE(w.nameBox()->text(), name);
        QCOMPARE(messages(), found ? QStringList()
                                   : QStringList{QStringLiteral("O Código não foi encontrado.")});
        // The unknown-code message is information, not an error.
        if (!found)
            QCOMPARE(m_script.asked().first().message.kind, mtInformation);
    }

    // "&Visualizar" previews and "&Imprimir" prints the listing of the plan (or all) in the
    // chosen order; nobody to list, or an unknown code, prints nothing.
    void run_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<bool>("print");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message");
        const QString none;
        for (const QString& engine : testEngines()) {
            // All plans by code: CAIO (AMIL) first because AMIL sorts before UNIMED, then BIA
            // 000001 and ANA 000002.
            engineRow(engine, "todos por código")
                << "" << false << false << QStringList{"CAIO", "BIA", "ANA"} << none;
            engineRow(engine, "todos por cliente, impressora")
                << "" << true << true << QStringList{"CAIO", "ANA", "BIA"} << none;
            // "1" is padded to UNIMED's code, so only ANA and BIA print.
            engineRow(engine, "UNIMED por cliente")
                << "1" << true << false << QStringList{"ANA", "BIA"} << none;
            // An existing plan with no patients gives the no-data message and no output.
            engineRow(engine, "convênio sem clientes") << "3" << false << false << QStringList()
                                                       << "Dados não encontrados para o relatório.";
            // An unknown code stops at the code check, with its own message and no output.
            engineRow(engine, "código desconhecido")
                << "9" << false << false << QStringList() << "O Código não foi encontrado.";
        }
    }
    void run() {
        QFETCH(QString, typed);
        QFETCH(bool, byName);
        QFETCH(bool, print);
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        // The full listing is used here; the rows only read patient names, which both kinds print.
        PatientListWindow w(*m_dm, PatientListingKind::Completa);
        QList<bool> outputs;
        QStringList printed;
        // Replaces the preview and printer: records which one was asked for and collects the names
        // printed, and returns true as a shown report would.
        w.output = [&](const report::ReportEngine& engine, bool toPrinter) {
            outputs.append(toPrinter);
            const report::RunResult result = engine.run();
            for (const report::Page& page : result.document.pages)
                for (const report::PageItem& item : page.items)
                    if (item.name == QLatin1String("DBPAC_PACIENTE"))
                        printed.append(item.text);
            return true;
        };
        w.codeBox()->setText(typed);
        (byName ? w.byName() : w.byCode())->setChecked(true);
        (print ? w.printButton() : w.previewButton())->click();
        QCOMPARE(printed, names);
        // Output is asked for once, with the chosen button, only when someone is listed.
        QCOMPARE(outputs, names.isEmpty() ? QList<bool>() : QList<bool>{print});
        QCOMPARE(messages(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // A large clinic is read under the progress window; its Cancel stops the listing with
    // nothing shown and nothing said.
    void longReadCancelled_data() { addEngineRows(); }
    void longReadCancelled() {
        // One transaction around the inserts; codes start at 000010 (10 padded to 6 digits) so
        // they never clash with the three seeded patients.
        QVERIFY(m_dm->beginTransaction());
        for (int i = 10; i < 10 + PatientListWindow::ReadProgressRows; ++i)
            QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
                         "VALUES (?, '000001', 'X')",
                         {QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))}));
        QVERIFY(m_dm->commitTransaction());
        PatientListWindow w(*m_dm, PatientListingKind::Resumida);
        int outputs = 0;
        w.output = [&](const report::ReportEngine&, bool) {
            ++outputs;
            return true;
        };
        // The script cancels the progress window while the rows are being read.
        m_script.cancelProgressAfter(2);
        w.previewButton()->click();
        QCOMPARE(outputs, 0);
        QVERIFY(messages().isEmpty());
        // Cancelling also hides the progress window.
        QVERIFY(!m_script.progressVisible());
        bool labelled = false;
        // The read was shown under the window's reading label at least once.
        for (const auto& e : m_script.progressEvents())
            labelled = labelled || e.text == PatientListWindow::readingLabel();
        QVERIFY(labelled);

        // Not cancelled: read, then shown.
        m_script.clear();
        // -1 stops the script from cancelling, so the same window reads everything and outputs
        // once.
        m_script.cancelProgressAfter(-1);
        w.previewButton()->click();
        QCOMPARE(outputs, 1);
    }

    // The button and F2 open the plan picker over the typed code; a chosen plan is shown,
    // a cancelled picker changes nothing.
    void picker_data() { addEngineRows(); }
    void picker() {
        PatientListWindow w(*m_dm, PatientListingKind::Resumida);
        QStringList asked;
        std::optional<QString> answer = QStringLiteral("000002");
        // Records the code the picker opens on and returns the current answer; an empty optional
        // is a cancelled picker.
        w.pickPlan = [&](const QString& code) {
            asked.append(code);
            return answer;
        };
        w.codeBox()->setText("7");
        // The picker opens on the typed "7"; its choice replaces the code and shows AMIL.
        w.pickButton()->click();
        QCOMPARE(asked, QStringList{"7"});
        QCOMPARE(w.codeBox()->text(), QStringLiteral("000002"));
        QCOMPARE(w.nameBox()->text(), QStringLiteral("AMIL"));
        answer.reset();
        // The window must be shown and exposed before key clicks reach the focused code box.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.codeBox()->setFocus();
        // F2 opens the picker on the current code; the cancelled answer leaves "000002" and shows
        // no message.
        QTest::keyClick(w.codeBox(), Qt::Key_F2);
        QCOMPARE(asked, (QStringList{"7", "000002"}));
        QCOMPARE(w.codeBox()->text(), QStringLiteral("000002"));
        QVERIFY(messages().isEmpty());
        // Enter moves on from the code box, which is checked on leaving.
        w.codeBox()->setText("1");
        // Leaving by Return runs the check, which pads "1" and shows UNIMED.
        QTest::keyClick(w.codeBox(), Qt::Key_Return);
        QVERIFY(!w.codeBox()->hasFocus());
        QCOMPARE(w.nameBox()->text(), QStringLiteral("UNIMED"));
    }

    // An unknown code is said on leaving the box for another control, not on the way to
    // "&Cancelar"; the focus comes back to the box.
    void leavingTheBox_data() { addEngineRows(); }
    void leavingTheBox() {
        PatientListWindow w(*m_dm, PatientListingKind::Resumida);
        w.show();
        // Focus reasons only reach the window's handling when it is the active window.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.codeBox()->setFocus(Qt::OtherFocusReason);
        w.codeBox()->setText("9");
        // Moving to Cancel does not check the box, so "9" says nothing yet.
        w.cancelButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(messages().isEmpty());
        w.codeBox()->setFocus(Qt::OtherFocusReason);
        // Moving to any other control checks the box and reports the unknown code.
        w.byName()->setFocus(Qt::TabFocusReason);
        QCOMPARE(messages(), QStringList{"O Código não foi encontrado."});
        // Polled, because the focus comes back to the box through the event loop after the
        // message.
        QTRY_VERIFY(w.codeBox()->hasFocus());
    }

    // The three menu entries open the window of their kind, after the user check and log.
    void commands_data() { addEngineRows(); }
    void commands() {
        QStringList logged;
        // Records each access log as "item|menu".
        m_dm->LogAccess = [&](const QString& item, const QString& menu) {
            logged.append(item + QLatin1Char('|') + menu);
        };
        TComponentes controller;
        registerMainActions(controller);
        ReportCatalogue catalogue(*m_dm);
        QList<PatientListingKind> opened;
        // Records the kind asked for instead of opening a window.
        catalogue.openPatientList = [&](PatientListingKind kind) {
            opened.append(kind);
        };
        registerCatalogue(controller, catalogue);
        // RelCliConv opens the full kind too, as the expected list shows.
        for (const char* name : {"RelCliResumida", "RelCliCompleta", "RelCliConv"}) {
            QAction* action = controller.action(QString::fromLatin1(name));
            QVERIFY(action->isEnabled());
            action->trigger();
        }
        QCOMPARE(opened, (QList<PatientListingKind>{PatientListingKind::Resumida,
                                                    PatientListingKind::Completa,
                                                    PatientListingKind::Completa}));
        QCOMPARE(logged, (QStringList{"Listagem Resumida|Relatórios/Clientes",
                                      "Listagem Completa|Relatórios/Clientes",
                                      "Listagem de Clientes por Convênio|Relatórios/Clientes"}));
        // With the user denied, triggering again opens nothing, and the count stays at 3.
        m_dm->UserMayRun = [](const QString&) {
            return false;
        };
        controller.action("RelCliResumida")->trigger();
        QCOMPARE(opened.size(), 3);
        // Cleared so the data manager keeps no lambdas that refer to this test's locals.
        m_dm->UserMayRun = nullptr;
        m_dm->LogAccess = nullptr;
    }
};

TAVORINE_TEST_MAIN(TestPatientListWindow)
#include "tst_patientlistwindow.moc"
