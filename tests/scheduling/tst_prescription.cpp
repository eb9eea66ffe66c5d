/*
 * Tests the prescription window and the stored-text document window against a fresh database that
 * init seeds for each test with one clinic, one specialty, one professional and one patient. init
 * builds the controller before the data module and selects the engine of the current data row;
 * cleanup releases them in the reverse order and drops the test databases. Printing is observed by
 * replacing the window's loadDoc or preview hook with a lambda that runs the report engine itself
 * and keeps the resulting document, which texts then searches by item name. Each question a window
 * asks is answered in advance through the scripted interaction installed in init.
 */
#include "data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dialect.h"
#include "reports/ui/loaddoc.h"
#include "scheduling/documentwindow.h"
#include "scheduling/prescriptionwindow.h"

#include "support/testmain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTextEdit>

namespace {

// Gathers, page by page in print order, the text of every item carrying the given name; an empty
// list means no band holding that item was printed.
QStringList texts(const report::Document& document, const QString& name) {
    QStringList result;
    for (const report::Page& page : document.pages)
        for (const report::PageItem& item : page.items)
            if (item.name == name)
                result.append(item.text);
    return result;
}

} // namespace

// The prescription window: blank or for a patient, the letterhead, and what it prints.
class TestPrescription : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TDM> m_dm;

    // Returns false when the statement fails, so each QVERIFY in init stops the test at the first
    // seed row that did not go in.
    bool exec(const QString& sql) {
        QSqlQuery q = m_dm->newQuery();
        return m_dm->ProcessaSQL(q, sql, true);
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        // The previous test's controller is destroyed before the new one is created, so only one
        // is alive at any time.
        m_controller.reset();
        m_controller = std::make_unique<TComponentes>();
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("prescription.ABS"))));
        // Emptying EMPRESA first leaves the row inserted next as the only clinic the letterhead
        // can be built from.
        QVERIFY(exec("DELETE FROM EMPRESA"));
        QVERIFY(exec("INSERT INTO EMPRESA (EMP_CONTROLE, EMP_EMPRESA, EMP_ENDERECO, EMP_BAIRRO, "
                     "EMP_CIDADE, EMP_ESTADO, EMP_CEP, EMP_TELEFONE) VALUES ('000001', "
                     "'CLÍNICA BOA SAÚDE', 'RUA A, 1', 'CENTRO', 'SANTOS', 'SP', '11000-000', "
                     "'(13) 3333-0000')"));
        QVERIFY(exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) "
                     "VALUES ('000001', 'CLÍNICA')"));
        QVERIFY(exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO, "
                     "MED_CRM) VALUES ('000007', '000001', 'DR. RUI', 'CRM 1234')"));
        QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
                     "VALUES ('000042', '000001', 'ANA LIMA')"));
    }
    void cleanup() {
        m_dm.reset();
        m_controller.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // Blank: an empty memo and no closing band; for a patient: the name heads the memo and
    // the professional closes the prescription. The letterhead comes from the clinic.
    void modes_data() {
        QTest::addColumn<bool>("forPatient");
        // Every engine gets a blank row and a patient row, so both modes run on each database
        // engine.
        for (const QString& engine : testEngines()) {
            engineRow(engine, "blank") << false;
            engineRow(engine, "patient") << true;
        }
    }
    void modes() {
        QFETCH(bool, forPatient);
        // Only the patient mode looks up the patient and the professional; the CRM check shows the
        // result also carries the professional's registration.
        const std::optional<PrescriptionPatient> patient =
            forPatient ? prescriptionPatient(*m_dm, "000042", "000007") : std::nullopt;
        if (forPatient) {
            QVERIFY(patient);
            QCOMPARE(patient->registration, QStringLiteral("CRM 1234"));
        }
        TF_Receituario window(*m_dm, patient);
        // Line index 3 of the letterhead joins city, state and postcode from the EMPRESA row:
        // 'SANTOS', 'SP' and '11000-000' give "SANTOS - SP - CEP.: 11000-000".
        QCOMPARE(window.letterheadBox()->text().split('\n').value(3),
                 QStringLiteral("SANTOS - SP - CEP.: 11000-000"));
        // A blank window starts with an empty memo, while the patient window already holds text:
        // the patient heading checked below.
        QCOMPARE(window.memo()->toPlainText().isEmpty(), !forPatient);
        window.memo()->insertPlainText(QStringLiteral("Dipirona 500 mg"));
        QList<bool> designers;
        report::Document printed;
        // The hook records each designer flag and keeps the last printed document; returning the
        // run's ok() lets print() report a failed run.
        window.loadDoc = [&](report::ReportDoc& doc, bool designer) {
            designers << designer;
            report::ReportEngine engine(doc.builtIn);
            doc.fill(engine);
            const report::RunResult result = engine.run();
            printed = result.document;
            return result.ok();
        };
        // Choice 1 of the layout question is the one that sends true as the designer flag, as the
        // next check shows.
        m_script.answerChoice(1);
        QVERIFY(window.print());
        QCOMPARE(designers, QList<bool>{true});
        const QStringList lines = texts(printed, QStringLiteral("Receita"));
        // The typed text prints as the last "Receita" item; only in patient mode does the first
        // one start with the patient heading.
        QCOMPARE(lines.last(), QStringLiteral("Dipirona 500 mg"));
        QCOMPARE(lines.first().startsWith(QLatin1String("PACIENTE..: ANA LIMA")), forPatient);
        // The "Medico" closing band prints only for a patient, with the professional's name; a
        // blank prescription has none.
        QCOMPARE(texts(printed, QStringLiteral("Medico")),
                 forPatient ? QStringList{"DR. RUI"} : QStringList());
        QCOMPARE(texts(printed, QStringLiteral("EmpEMPRESA")),
                 QStringList{QStringLiteral("CLÍNICA BOA SAÚDE")});

        // Cancelling the layout choice prints nothing.
        m_script.clear();
        // A cancelled choice (no index) must stop print() before loadDoc runs, so the designer
        // list keeps its single entry.
        m_script.answerChoice(std::nullopt);
        QVERIFY(!window.print());
        QCOMPARE(designers.size(), 1);
    }

    // A stored text: none chosen asks for one; shown with its placeholders filled (all of
    // them, on every line); printed on the document form without the professional's boxes.
    void documentText_data() { addEngineRows(); }
    void documentText() {
        QSqlQuery q = m_dm->newQuery();
        // The stored text goes through the dialect's conversion and uses the patient placeholder
        // three times over three lines, so a fill that replaced only the first match or only the
        // first line would fail the checks below.
        QVERIFY(m_dm->ProcessaSQL(
            q,
            "INSERT INTO RELATORIO (REL_CODRELATORIO, REL_RELATORIO, REL_TITULO, REL_DESCRICAO) "
            "VALUES ('000001', 'Atestado', 'ATESTADO', ?)",
            true,
            {m_dm->dialect().toDatabase(QStringLiteral(
                "Atesto que <%PACIENTE%> (<%COD PACIENTE%>), <%PACIENTE%>,\nfoi atendida por "
                "<%MEDICO%>.\nAss.: <%PACIENTE%>"))}));
        // The appointment values hold the patient's code, the patient's name and the
        // professional's name that fill the placeholders.
        TF_Relatorio1 window(*m_dm, documents::AppointmentValues{QStringLiteral("000042"),
                                                                 QStringLiteral("ANA LIMA"),
                                                                 QStringLiteral("DR. RUI")});
        // Index -1 means no text is chosen: showText fails after asking exactly one question, the
        // choose message.
        window.textBox()->setCurrentIndex(-1);
        QVERIFY(!window.showText());
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text, TF_Relatorio1::chooseMessage());
        window.textBox()->setCurrentIndex(0);
        QVERIFY(window.showText());
        QCOMPARE(window.titleBox()->text(), QStringLiteral("ATESTADO"));
        const QString shown = window.textEdit()->toPlainText();
        // Three copies of the name prove every placeholder was filled, including the second one on
        // the first line and the one on the last line.
        QCOMPARE(shown.count(QStringLiteral("ANA LIMA")), 3);
        QVERIFY(shown.contains(QLatin1String("(000042)")));
        QVERIFY(shown.contains(QLatin1String("DR. RUI")));
        QVERIFY(!shown.contains(QLatin1String("<%")));
        report::Document printed;
        // This window prints through the preview hook rather than loadDoc; the hook receives the
        // finished engine and runs it itself.
        window.preview = [&](const report::ReportEngine& engine) {
            const report::RunResult result = engine.run();
            printed = result.document;
            return result.ok();
        };
        QVERIFY(window.printText());
        QCOMPARE(texts(printed, QStringLiteral("Titulo1")), QStringList{"*** ATESTADO ***"});
        // One "Linha" item is printed for each of the text's three lines; no "Medico" item means
        // the professional's boxes are left off this form.
        QCOMPARE(texts(printed, QStringLiteral("Linha")).size(), 3);
        QVERIFY(texts(printed, QStringLiteral("Medico")).isEmpty());
    }

    // An unknown patient gives no prescription for a patient.
    void unknownPatient_data() { addEngineRows(); }
    // Code 000099 was never inserted, so no patient record is built.
    void unknownPatient() { QVERIFY(!prescriptionPatient(*m_dm, "000099", "000007")); }
};

TAVORINE_TEST_MAIN(TestPrescription)
#include "tst_prescription.moc"
