/*
 * Tests the scheduling document helpers and the report layouts they feed: placeholder filling,
 * letterhead and prescription header lines, and prescription and medical-record runs that span
 * several pages. prescriptionLayout or medicalRecordLayout is handed to a ReportEngine together
 * with in-memory sources and named texts, then run with a fixed current moment. The resulting
 * pages are searched by item name through texts(), and chosen pages are compared with golden
 * images.
 */
#include "reports/engine/reportengine.h"
#include "reports/engine/sources.h"
#include "scheduling/documents.h"

#include "support/goldenpages.h"
#include "support/testmain.h"

using namespace documents;

namespace {

// Gathers, page by page and in item order, the text of every item called name; an absent name
// gives an empty list.
QStringList texts(const report::Document& document, const QString& name) {
    QStringList result;
    for (const report::Page& page : document.pages)
        for (const report::PageItem& item : page.items)
            if (item.name == name)
                result.append(item.text);
    return result;
}

} // namespace

class TestDocuments : public QObject {
    Q_OBJECT

private slots:
    // Every occurrence of each placeholder, on every line; without an appointment the text
    // keeps them.
    void placeholders_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("appointment");
        QTest::addColumn<QString>("filled");
        QTest::newRow("name twice in a line and once in another")
            << "<%PACIENTE%> e <%PACIENTE%>\nAssinado: <%PACIENTE%>" << true
            << "ANA LIMA e ANA LIMA\nAssinado: ANA LIMA";
        QTest::newRow("code, name and professional")
            << "Paciente <%COD PACIENTE%> - <%PACIENTE%>, por <%MEDICO%>." << true
            << "Paciente 000042 - ANA LIMA, por DR. RUI.";
        QTest::newRow("no appointment")
            << "Atesto que <%PACIENTE%>" << false << "Atesto que <%PACIENTE%>";
        // A placeholder with no closing mark is left untouched.
        QTest::newRow("a placeholder not closed") << "<%PACIENTE" << true << "<%PACIENTE";
    }
    void placeholders() {
        QFETCH(QString, text);
        QFETCH(bool, appointment);
        QFETCH(QString, filled);
        // The three values are the patient code, the patient name and the professional, which fill
        // COD PACIENTE, PACIENTE and MEDICO respectively.
        const std::optional<AppointmentValues> values =
            appointment ? std::optional<AppointmentValues>({QStringLiteral("000042"),
                                                            QStringLiteral("ANA LIMA"),
                                                            QStringLiteral("DR. RUI")})
                        : std::nullopt;
        QCOMPARE(fillPlaceholders(text, values), filled);
    }

    void letterheadAndStart() {
        const Clinic clinic{"CLÍNICA BOA SAÚDE", "RUA A, 1",      "CENTRO", "SANTOS", "SP",
                            "11000-000",         "(13) 3333-0000"};
        // The letterhead is the name, a rule of 59 '=', street and district, city, state and CEP,
        // and then the phone.
        QCOMPARE(letterhead(clinic),
                 (QStringList{"CLÍNICA BOA SAÚDE", QString(59, '='), "RUA A, 1 - CENTRO",
                              "SANTOS - SP - CEP.: 11000-000", "(13) 3333-0000"}));
        QCOMPARE(prescriptionStart("ANA LIMA"),
                 (QStringList{"PACIENTE..: ANA LIMA", QString(59, '=')}));
    }

    // A long prescription runs onto further pages on A4 and on A5 with nothing off the page;
    // the closing band prints for a patient only.
    void prescriptionPages_data() {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<bool>("forPatient");
        QTest::newRow("A4, patient") << "A4" << true;
        QTest::newRow("A5, patient") << "A5" << true;
        QTest::newRow("A5, blank") << "A5" << false;
    }
    void prescriptionPages() {
        QFETCH(QString, paper);
        QFETCH(bool, forPatient);
        // The paper is changed on this copy of the layout before the engine is built from it.
        report::Layout layout = prescriptionLayout();
        layout.page.paper = paper;
        report::ReportEngine engine(layout);
        QStringList lines = prescriptionStart(QStringLiteral("ANA LIMA"));
        // Eighty long lines are far more than one page holds on either paper, which forces the
        // overflow.
        for (int i = 1; i <= 80; ++i)
            lines << QStringLiteral("%1. Amoxicilina 500 mg, um comprimido de oito em oito horas "
                                    "durante sete dias, após as refeições.")
                         .arg(i);
        // The lines go in under the source name given by PrescriptionLines.
        engine.addSource(report::stringListSource(QString::fromLatin1(PrescriptionLines), lines));
        auto clinic = std::make_shared<report::MemorySource>(
            QStringLiteral("Empresa"), QStringList{QStringLiteral("EMP_EMPRESA")});
        clinic->appendRow({QStringLiteral("CLÍNICA BOA SAÚDE")});
        engine.addSource(clinic);
        QVERIFY(engine.setText(QStringLiteral("Medico"), QStringLiteral("DR. RUI")));
        QVERIFY(engine.setText(QStringLiteral("CRM"), QStringLiteral("CRM 1234")));
        // With the closing band hidden, the Medico text set above never appears in the document.
        QVERIFY(engine.setBandVisible(QStringLiteral("Fechamento"), forPatient));
        // A fixed current moment keeps any printed date stable for the golden image.
        engine.setNow(QDateTime(QDate(2026, 3, 2), QTime(8, 30)));
        const report::RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QVERIFY(result.document.pages.size() > 1);
        // Every line is printed exactly once as a Receita item, and the Titulo item appears once
        // per page.
        QCOMPARE(texts(result.document, QStringLiteral("Receita")).size(), lines.size());
        QCOMPARE(texts(result.document, QStringLiteral("Medico")),
                 forPatient ? QStringList{"DR. RUI"} : QStringList());
        QCOMPARE(texts(result.document, QStringLiteral("Titulo")).size(),
                 result.document.pages.size());
        if (paper == QLatin1String("A5") && forPatient)
            GOLDEN_COMPARE_PAGE_IMAGE(result.document, 0, "documents/receita_a5_p1");
    }

    // A long record flows onto further pages, every page headed by the patient; an older plain
    // record keeps its lines.
    void recordPages() {
        report::ReportEngine engine(medicalRecordLayout());
        auto patient = std::make_shared<report::MemorySource>(
            QStringLiteral("Paciente"),
            QStringList{QStringLiteral("PAC_CODPACIENTE"), QStringLiteral("PAC_PACIENTE")});
        patient->appendRow({QStringLiteral("000042"), QStringLiteral("ANA LIMA")});
        engine.addSource(patient);
        QStringList entries;
        // Two hundred entries, with day numbers i % 28 + 1 padded to two digits, so 1 gives 02.
        for (int i = 1; i <= 200; ++i)
            entries << QStringLiteral("%1/03/2026 - Sessão de fisioterapia; dor lombar menor.")
                           .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        // Plain lines must come back as HTML with line or paragraph breaks, while text that is
        // already HTML is returned unchanged.
        const QString html = recordHtml(entries.join(QLatin1Char('\n')));
        QVERIFY(html.contains(QLatin1String("<br")) || html.contains(QLatin1String("<p")));
        QVERIFY(engine.setText(QStringLiteral("Prontuario"), html));
        engine.setNow(QDateTime(QDate(2026, 3, 2), QTime(8, 30)));
        const report::RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QVERIFY(result.document.pages.size() >= 3);
        GOLDEN_COMPARE_PAGE_IMAGE(result.document, 1, "documents/prontuario_p2");
        // The patient name heads each page once.
        QCOMPARE(texts(result.document, QStringLiteral("PacPACIENTE")),
                 QStringList(result.document.pages.size(), QStringLiteral("ANA LIMA")));

        const QString formatted = QStringLiteral("<p><b>Retorno</b> em 30 dias</p>");
        QCOMPARE(recordHtml(formatted), formatted);
    }
};

TAVORINE_TEST_MAIN(TestDocuments)
#include "tst_documents.moc"
