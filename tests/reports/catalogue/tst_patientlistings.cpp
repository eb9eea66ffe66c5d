/*
 * Tests the birthday listing, the short and full patient listings and the document form against
 * every test engine. Each data row is built per engine, and init gives each test a fresh database
 * holding one clinic row, three plans and eight patients, then deletes one plan that still has a
 * patient. Each test gets a report engine from a catalogue function and runs it. It then reads the
 * resulting document's page items by name, in print order, so the helpers can turn group headers
 * and patient fields into plain lines to compare. The scripted interaction is installed first, so
 * any question a report asks is recorded and can be checked as absent.
 */
#include "data/datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dialect.h"
#include "reports/catalogue/documentform.h"
#include "reports/catalogue/fixedlisting.h"
#include "reports/catalogue/patientlistings.h"

#include "support/goldenpages.h"
#include "support/testmain.h"

#include <QSqlQuery>

using namespace catalogue;

namespace {

// The page's plan headers and patients in print order: "[code plan]" and "code name date".
QStringList trace(const report::Document& document) {
    // Relies on item order within each page: a plan-code item opens a "[" line that the plan-name
    // item after it closes, and a patient's name and birth date are appended to the line its code
    // item started.
    QStringList result;
    for (const report::Page& page : document.pages)
        for (const report::PageItem& item : page.items) {
            // A group whose plan row was deleted has empty code and name items, so "[" + "" then "
            // " + "" + "]" gives "[ ]", the header the expected lists start with.
            if (item.name == QLatin1String("DBGrupoCON_CODCONVENIO"))
                result.append(QLatin1Char('[') + item.text);
            else if (item.name == QLatin1String("DBGrupoCON_CONVENIO"))
                result.last() += QLatin1Char(' ') + item.text + QLatin1Char(']');
            else if (item.name == QLatin1String("DBPAC_CODPACIENTE"))
                result.append(item.text);
            else if (item.name == QLatin1String("DBPAC_PACIENTE") ||
                     item.name == QLatin1String("DBPAC_DATANASCIMENTO"))
                result.last() += QLatin1Char(' ') + item.text;
        }
    return result;
}

// Plan headers and patients in print order: "[code plan]" and "code name".
QStringList codesAndNames(const report::Document& document) {
    // Same walk as trace but without the birth date, for the patient listings, whose full form has
    // no date among the fields compared here.
    QStringList result;
    for (const report::Page& page : document.pages)
        for (const report::PageItem& item : page.items) {
            if (item.name == QLatin1String("DBGrupoCON_CODCONVENIO"))
                result.append(QLatin1Char('[') + item.text);
            else if (item.name == QLatin1String("DBGrupoCON_CONVENIO"))
                result.last() += QLatin1Char(' ') + item.text + QLatin1Char(']');
            else if (item.name == QLatin1String("DBPAC_CODPACIENTE"))
                result.append(item.text);
            else if (item.name == QLatin1String("DBPAC_PACIENTE"))
                result.last() += QLatin1Char(' ') + item.text;
        }
    return result;
}

// Width of one printed character, used to place the right-hand rule at 10 + 89 characters.
double charWidthMm() {
    return catalogue::charWidth();
}

// Texts of every item with this name across all pages, in print order; an empty list when none
// exists, which the tests use to check that an item is absent.
QStringList texts(const report::Document& document, const QString& name) {
    QStringList result;
    for (const report::Page& page : document.pages)
        for (const report::PageItem& item : page.items)
            if (item.name == name)
                result.append(item.text);
    return result;
}

} // namespace

// Each slot runs once per data row, with init and cleanup around it, so every row starts from the
// same seeded database.
class TestPatientListings : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // Recreated in each init and destroyed in cleanup before the databases are dropped.
    std::unique_ptr<TDM> m_dm;

    // Each bound value is passed through the dialect's toDatabase first, so a QDate goes to every
    // engine in that engine's form; returns whether ProcessaSQL succeeded.
    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVariantList bound;
        for (const QVariant& v : values)
            bound << m_dm->dialect().toDatabase(v);
        return m_dm->ProcessaSQL(q, sql, true, bound);
    }
    // PAC_NOMEBUSCA is filled from SqlDialect::searchKey of the name, the way a registered
    // patient's search key is stored.
    bool addPatient(const QString& code, const QString& name, const QString& plan,
                    const QVariant& birth) {
        return exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                    "PAC_DATANASCIMENTO, PAC_NOMEBUSCA) VALUES (?, ?, ?, ?, ?)",
                    {code, plan, name, birth, SqlDialect::searchKey(name)});
    }

private slots:
    // The script is cleared and installed before anything runs, so asked() only holds what this
    // row's report asked.
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("patients.ABS"))));
        // Clearing EMPRESA first leaves exactly one clinic row for the listings' header.
        QVERIFY(exec("DELETE FROM EMPRESA"));
        QVERIFY(exec("INSERT INTO EMPRESA (EMP_CONTROLE, EMP_EMPRESA, EMP_ENDERECO, EMP_BAIRRO, "
                     "EMP_TELEFONE, EMP_CGC, EMP_CIDADE, EMP_CEP, EMP_INSCRICAO) VALUES ('000001', "
                     "'CLÍNICA BOA SAÚDE', 'RUA DAS FLORES, 10', 'CENTRO', '(11) 3333-4444', "
                     "'12.345.678/0001-90', 'SÃO PAULO', '01000-000', '123.456.789')"));
        // Plan 000009 is created only so EVA can point at it before it is deleted below.
        QVERIFY(exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES "
                     "('000001', 'UNIMED'), ('000002', 'AMIL'), ('000009', 'EXTINTO')"));
        // Five March birthdays (three on the 9th), one in April, one without a date and one on 29
        // February. Within AMIL, code order (FABIO 000003, CAIO 000004) differs from name order,
        // which is what tells the two sort orders apart.
        QVERIFY(addPatient("000001", "ANA", "000001", QDate(1980, 3, 9)));
        QVERIFY(addPatient("000002", "BIA", "000001", QDate(1990, 3, 15)));
        QVERIFY(addPatient("000003", "FABIO", "000002", QDate(1992, 3, 9)));
        QVERIFY(addPatient("000004", "CAIO", "000002", QDate(1985, 3, 9)));
        QVERIFY(addPatient("000005", "DUDA", "000001", QDate(2000, 4, 9)));
        QVERIFY(addPatient("000006", "EVA", "000009", QDate(1975, 3, 20)));
        // A null QDate variant: GIL has no birth date and must never appear in a birthday listing.
        QVERIFY(addPatient("000007", "GIL", "000001", QVariant(QMetaType(QMetaType::QDate))));
        QVERIFY(addPatient("000008", "HELO", "000002", QDate(1996, 2, 29)));
        // A plan deleted after its patients were registered.
        QVERIFY(exec("DELETE FROM CONVENIO WHERE CON_CODCONVENIO = '000009'"));
    }
    // The data manager is released before the test databases are dropped, and the interaction is
    // unset so no later test sees this script.
    void cleanup() {
        m_dm.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // By month, or by day and month; by plan name, then patient name; the patient of a
    // deleted plan under an empty plan, first; no birth date, never.
    void birthdays_data() {
        // A day of 0 stands for "whole month"; birthdays() turns it into std::nullopt.
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<QStringList>("lines");
        for (const QString& engine : testEngines()) {
            // March: the deleted plan's empty group first, then AMIL before UNIMED by plan name,
            // with CAIO before FABIO by name; DUDA (April) and GIL (no date) are left out.
            engineRow(engine, "março") << 0 << 3
                                       << QStringList{"[ ]",
                                                      "000006 EVA 20/03/1975",
                                                      "[000002 AMIL]",
                                                      "000004 CAIO 09/03/1985",
                                                      "000003 FABIO 09/03/1992",
                                                      "[000001 UNIMED]",
                                                      "000001 ANA 09/03/1980",
                                                      "000002 BIA 15/03/1990"};
            // Only the three patients born on 9 March, in the same group and name order.
            engineRow(engine, "9 de março")
                << 9 << 3
                << QStringList{"[000002 AMIL]", "000004 CAIO 09/03/1985", "000003 FABIO 09/03/1992",
                               "[000001 UNIMED]", "000001 ANA 09/03/1980"};
            // Only HELO, born in the leap year 1996, matches 29 February.
            engineRow(engine, "29 de fevereiro")
                << 29 << 2 << QStringList{"[000002 AMIL]", "000008 HELO 29/02/1996"};
            // Nobody is born on 9 May, so no groups or patients print, but the report still runs.
            engineRow(engine, "9 de maio") << 9 << 5 << QStringList();
        }
    }
    void birthdays() {
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(QStringList, lines);
        std::optional<report::ReportEngine> engine =
            birthdayListing(*m_dm, day > 0 ? std::optional<int>(day) : std::nullopt, month);
        QVERIFY(engine);
        // Patient lines start with a digit and group headers with "[", so for March this counts 5
        // patients among the 8 lines.
        const int patients = static_cast<int>(lines.filter(QRegularExpression("^\\d")).size());
        // The engine's row count is checked before run, against the same number of patients.
        QCOMPARE(listedRows(*engine), patients);
        const report::RunResult result = engine->run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(trace(result.document), lines);
        QCOMPARE(texts(result.document, "Titulo"),
                 QStringList{"LISTAGEM DE ANIVERSÁRIANTES DO MÊS"});
        QCOMPARE(texts(result.document, "Subtitulo"),
                 QStringList{QStringLiteral("Mês..: %1").arg(month)});
        // One group caption prints per group header, for example 3 for March and 0 for 9 May.
        QCOMPARE(texts(result.document, "LBGrupo").size(),
                 lines.filter(QRegularExpression("^\\[")).size());
        QCOMPARE(texts(result.document, "LBPAC_CODPACIENTE"), QStringList{"Código / Cliente"});
        // The record count is the patient count, "0" when nobody matches.
        QCOMPARE(texts(result.document, "QtdRegistros"), QStringList{QString::number(patients)});
        // Even an empty birthday listing asks the user nothing.
        QVERIFY(m_script.asked().isEmpty());
    }

    // Both listings: by plan name, then code or name; one plan only when given; the patient
    // of a deleted plan under an empty plan, first.
    void patients_data() {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("byName");
        QTest::addColumn<QStringList>("lines");
        // Code order within AMIL: FABIO 000003, CAIO 000004, HELO 000008.
        const QStringList byCode{"[ ]",         "000006 EVA",  "[000002 AMIL]",   "000003 FABIO",
                                 "000004 CAIO", "000008 HELO", "[000001 UNIMED]", "000001 ANA",
                                 "000002 BIA",  "000005 DUDA", "000007 GIL"};
        // Name order within AMIL: CAIO, FABIO, HELO; the other groups have the same order either
        // way.
        const QStringList byName{"[ ]",          "000006 EVA",  "[000002 AMIL]",   "000004 CAIO",
                                 "000003 FABIO", "000008 HELO", "[000001 UNIMED]", "000001 ANA",
                                 "000002 BIA",   "000005 DUDA", "000007 GIL"};
        for (const QString& engine : testEngines()) {
            for (const bool full : {false, true}) {
                const QString kind = full ? "completa" : "resumida";
                // An empty plan code lists every plan, the deleted plan's empty group included.
                engineRow(engine, kind + ", código") << full << QString() << false << byCode;
                engineRow(engine, kind + ", cliente") << full << QString() << true << byName;
                // Plan code "000002" keeps only AMIL's group, here sorted by name.
                engineRow(engine, kind + ", AMIL por cliente")
                    << full << "000002" << true
                    << QStringList{"[000002 AMIL]", "000004 CAIO", "000003 FABIO", "000008 HELO"};
                // CASSI (000003) is inserted by patients() itself and has no patients, so nothing
                // is listed.
                engineRow(engine, kind + ", convênio sem clientes")
                    << full << "000003" << false << QStringList();
            }
        }
    }
    void patients() {
        QFETCH(bool, full);
        QFETCH(QString, plan);
        QFETCH(bool, byName);
        QFETCH(QStringList, lines);
        // Added here, not in init, so the birthday tests keep their three plans.
        QVERIFY(exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES "
                     "('000003', 'CASSI')"));
        std::optional<report::ReportEngine> engine = patientListing(
            *m_dm, full ? PatientListingKind::Completa : PatientListingKind::Resumida, plan,
            byName ? PatientOrder::Cliente : PatientOrder::Codigo);
        QVERIFY(engine);
        const int patients = static_cast<int>(lines.filter(QRegularExpression("^\\d")).size());
        QCOMPARE(listedRows(*engine), patients);
        const report::RunResult result = engine->run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(codesAndNames(result.document), lines);
        const QString title =
            full ? "LISTAGEM COMPLETA DE CLIENTES" : "LISTAGEM RESUMIDA DE CLIENTES";
        // The title repeats on every page: one copy per page of the document.
        QCOMPARE(texts(result.document, "Titulo"),
                 QStringList(result.document.pages.size(), title));
        QCOMPARE(texts(result.document, "QtdRegistros"), QStringList{QString::number(patients)});
        // The short listing has captions; the full one labels each value instead.
        QCOMPARE(texts(result.document, "LBPAC_CODPACIENTE").size(),
                 full ? 0 : result.document.pages.size());
        // The full listing has one Col1_0 label per patient, and the short listing has none.
        QCOMPARE(texts(result.document, "Col1_0").size(), full ? patients : 0);
        // Nothing runs past the rules on the right.
        const double right =
            texts(result.document, "RuleTopo").isEmpty() ? 0 : 10 + 89 * charWidthMm();
        for (const report::Page& page : result.document.pages)
            for (const report::PageItem& item : page.items)
                QVERIFY2(item.rect.right() <= right + 1e-6, qPrintable(item.name));
    }

    // The full listing's block: every value beside its label, a long note wrapped onto more
    // lines with the next patient below it.
    void fullBlock_data() { addEngineRows(); }
    void fullBlock() {
        // 12 copies of a 22-character sentence, trimmed to 263 characters, long enough to wrap
        // over several lines.
        const QString note = QString("Alergia a penicilina. ").repeated(12).trimmed();
        QVERIFY(exec("UPDATE PACIENTE SET PAC_DATACADASTRO = ?, PAC_ENDERECO = 'RUA A, 1', "
                     "PAC_BAIRRO = 'CENTRO', PAC_CIDADE = 'SANTOS', PAC_ESTADO = 'SP', "
                     "PAC_CEP = '11000-000', PAC_SEXO = 'F', PAC_IDENTIDADE = '12.345.678', "
                     "PAC_CPF = '123.456.789-00', PAC_TELEFONE = '(13) 3222-1111', "
                     "PAC_HOBBY = 'XADREZ', PAC_EMAIL = 'ana@exemplo.com.br', PAC_OBSERVACAO = ? "
                     "WHERE PAC_CODPACIENTE = '000001'",
                     {QDate(2020, 1, 31), note}));
        // Plan 000001 by code lists ANA, BIA, DUDA and GIL, with ANA first.
        std::optional<report::ReportEngine> engine =
            patientListing(*m_dm, PatientListingKind::Completa, "000001", PatientOrder::Codigo);
        QVERIFY(engine);
        const report::RunResult result = engine->run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        const auto first = [&](const QString& name) {
            return texts(result.document, name).value(0);
        };
        // Labels end in dots and a colon, padded to a common width.
        QCOMPARE(first("Col0"), QStringLiteral("Código / Cliente...:"));
        QCOMPARE(first("DBPAC_DATACADASTRO"), QStringLiteral("31/01/2020"));
        QCOMPARE(first("DBPAC_ENDERECO"), QStringLiteral("RUA A, 1"));
        QCOMPARE(first("DBPAC_CIDADE"), QStringLiteral("SANTOS"));
        QCOMPARE(first("DBPAC_ESTADO"), QStringLiteral("SP"));
        QCOMPARE(first("DBPAC_CEP"), QStringLiteral("11000-000"));
        QCOMPARE(first("DBPAC_DATANASCIMENTO"), QStringLiteral("09/03/1980"));
        QCOMPARE(first("DBPAC_CPF"), QStringLiteral("123.456.789-00"));
        QCOMPARE(first("DBPAC_EMAIL"), QStringLiteral("ana@exemplo.com.br"));
        QCOMPARE(first("DBPAC_OBSERVACAO"), note);
        QCOMPARE(first("Col9_0"), QStringLiteral("Observação.........:"));
        QList<report::PageItem> notes;
        QList<report::PageItem> codes;
        // Only the first page is scanned, where all four UNIMED patients print.
        for (const report::PageItem& item : result.document.pages.first().items) {
            if (item.name == QLatin1String("DBPAC_OBSERVACAO"))
                notes.append(item);
            if (item.name == QLatin1String("DBPAC_CODPACIENTE"))
                codes.append(item);
        }
        // Four code items: ANA, BIA, DUDA and GIL.
        QCOMPARE(codes.size(), 4);
        // Taller than 3 × 4.2 = 12.6, so the note was wrapped onto more than three lines.
        QVERIFY(notes.first().rect.height() > 3 * 4.2);
        // The next patient, BIA, starts no higher than the bottom of ANA's grown note, within
        // 1e-6.
        QVERIFY(codes[1].rect.top() >= notes.first().rect.bottom() - 1e-6);
    }

    void goldenFirstPage_data() {
        QTest::addColumn<QString>("name");
        for (const QString& engine : testEngines())
            for (const char* name :
                 {"aniversariantes_mes", "clientes_resumida", "clientes_completa"})
                engineRow(engine, name) << QString::fromLatin1(name);
    }
    void goldenFirstPage() {
        QFETCH(QString, name);
        // CAIO gets a phone, a city and a note that wraps, so the golden pages show these fields
        // filled.
        QVERIFY(exec("UPDATE PACIENTE SET PAC_TELEFONE = '(11) 9876-5432', PAC_CIDADE = 'SANTOS', "
                     "PAC_OBSERVACAO = 'Retorno em trinta dias; trazer os exames de sangue e a "
                     "receita anterior para a consulta.' WHERE PAC_CODPACIENTE = '000004'"));
        // The golden names choose the report: the March birthday listing, or the full or short
        // patient listing of all plans by name.
        std::optional<report::ReportEngine> engine =
            name == QLatin1String("aniversariantes_mes")
                ? birthdayListing(*m_dm, std::nullopt, 3)
                : patientListing(*m_dm,
                                 name == QLatin1String("clientes_completa")
                                     ? PatientListingKind::Completa
                                     : PatientListingKind::Resumida,
                                 QString(), PatientOrder::Cliente);
        QVERIFY(engine);
        // A fixed clock keeps the printed date and time equal to those in the golden files.
        engine->setNow(QDateTime(QDate(2026, 3, 2), QTime(8, 30, 0)));
        const report::RunResult result = engine->run();
        QVERIFY(result.ok());
        // Compares every page's items, then renders the first page and compares it as an image.
        GOLDEN_COMPARE_PAGES(result.document, "catalogue/" + name);
        GOLDEN_COMPARE_PAGE_IMAGE(result.document, 0, "catalogue/" + name + "_p1");
    }

    // The document form: its title, one item a line (a long one wrapped and growing), the
    // professional's boxes that can be switched off.
    void documentForm_data() { addEngineRows(); }
    void documentForm() {
        DocumentForm form;
        // The third line is an empty string; it still gets its own "Linha" item.
        form.title = QStringLiteral("ATESTADO");
        form.lines = {QStringLiteral("Dipirona 500 mg"),
                      QStringLiteral("Tomar um comprimido a cada seis horas, por três dias, "
                                     "em caso de dor ou febre; não exceder quatro comprimidos "
                                     "ao dia."),
                      QString()};
        form.professional = QStringLiteral("DRA. ANA");
        form.registration = QStringLiteral("CRM 12345");
        std::optional<report::ReportEngine> engine = documentReport(*m_dm, form);
        QVERIFY(engine);
        report::RunResult result = engine->run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(texts(result.document, "Titulo1"), QStringList{"ATESTADO"});
        QCOMPARE(texts(result.document, "Linha").size(), 3);
        QCOMPARE(texts(result.document, "Medico"), QStringList{"DRA. ANA"});
        QCOMPARE(texts(result.document, "CRM"), QStringList{"CRM 12345"});
        double tallest = 0;
        for (const report::PageItem& item : result.document.pages[0].items)
            if (item.name == QLatin1String("Linha")) {
                tallest = qMax(tallest, item.rect.height());
                // Every line item has the same fixed width, whatever its text length.
                QCOMPARE(item.rect.width(), 169.3);
            }
        // Only the long second line can exceed 1.5 line heights, so this shows it wrapped and
        // grew.
        QVERIFY(tallest > 1.5 * LineHeight);

        // The same form is reused with only the professional's boxes turned off.
        form.showProfessional = false;
        engine = documentReport(*m_dm, form);
        QVERIFY(engine);
        result = engine->run();
        QVERIFY(texts(result.document, "Medico").isEmpty());
        QVERIFY(texts(result.document, "CRM").isEmpty());
    }

    // The day and month are compared through the engine's own date functions.
    void birthdaysSqlBindsDayAndMonth_data() { addEngineRows(); }
    void birthdaysSqlBindsDayAndMonth() {
        const QString withDay = birthdaysSql(m_dm->dialect(), true);
        const QString monthOnly = birthdaysSql(m_dm->dialect(), false);
        // With a day there are two placeholders (day and month); month only leaves one.
        QCOMPARE(withDay.count(QLatin1Char('?')), 2);
        QCOMPARE(monthOnly.count(QLatin1Char('?')), 1);
        // The day and month are taken with the dialect's own expressions, and the month-only query
        // has no day expression at all.
        QVERIFY(withDay.contains(m_dm->dialect().dayOf("PAC_DATANASCIMENTO")));
        QVERIFY(monthOnly.contains(m_dm->dialect().monthOf("PAC_DATANASCIMENTO")));
        QVERIFY(!monthOnly.contains(m_dm->dialect().dayOf("PAC_DATANASCIMENTO")));
    }
};

TAVORINE_TEST_MAIN(TestPatientListings)
#include "tst_patientlistings.moc"
