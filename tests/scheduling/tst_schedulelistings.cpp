/*
 * Tests the schedule listings, namely the appointment listing, the blocked-hours report and the
 * period-day helpers, both as plain functions and through the TScheduleListings command object,
 * whose dialogs are replaced by lambdas that read from a Run. init seeds a fresh database for each
 * engine row with a clinic, two professionals, three patients (one of a plan deleted after
 * registration) and seven appointments around Monday-to-Tuesday midnight. Printed documents are
 * checked by flattening them into traces of item texts in print order. The questions a command
 * asks are answered in advance through the scripted interaction, and choiceLists and messages read
 * back what was actually asked.
 */
#include "data/datatestsupport.h"

#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dialect.h"
#include "reports/catalogue/reportmessages.h"
#include "reports/ui/loaddoc.h"
#include "scheduling/listings/listingcommands.h"
#include "scheduling/listings/schedulelistings.h"

#include "support/goldenpages.h"
#include "support/testmain.h"

#include <QSqlQuery>

using namespace schedulelistings;

namespace {

// Monday 14 December 2026.
const QDate kMonday(2026, 12, 14);

// Builds a local date and time; every period and block in these tests is made from it.
QDateTime at(const QDate& date, int hour, int minute) {
    return QDateTime(date, QTime(hour, minute));
}

// Gathers, in print order, the text of every item with the given name; an empty list means that
// item never printed.
QStringList texts(const report::Document& document, const QString& name) {
    QStringList result;
    for (const report::Page& page : document.pages)
        for (const report::PageItem& item : page.items)
            if (item.name == name)
                result.append(item.text);
    return result;
}

// The appointments in print order: "[professional]" and "code name plan date time".
QStringList appointmentTrace(const report::Document& document) {
    // A professional group header adds a bracketed line, a patient code starts an appointment
    // line, and each later patient, plan or appointment field is appended to the last line with a
    // space. DAVI's plan was deleted, so its empty name leaves two spaces: "000003 DAVI
    // 14/12/2026 23:15 - 23:45".
    QStringList result;
    for (const report::Page& page : document.pages)
        for (const report::PageItem& item : page.items) {
            if (item.name == QLatin1String("DBGrupoMED_MEDICO"))
                result.append(QLatin1Char('[') + item.text + QLatin1Char(']'));
            else if (item.name == QLatin1String("DBAGE_CODPACIENTE"))
                result.append(item.text);
            else if (item.name.startsWith(QLatin1String("DBPAC_")) ||
                     item.name.startsWith(QLatin1String("DBCON_")) ||
                     (item.name.startsWith(QLatin1String("DBAGE_")) &&
                      !item.name.startsWith(QLatin1String("DBGrupo"))))
                result.last() += QLatin1Char(' ') + item.text;
        }
    return result;
}

// The blocked-hours report in print order: professionals, blocks and affected hours.
QStringList blockTrace(const report::Document& document) {
    // Keeps professional headers in brackets and block and service-hour lines as they are, so each
    // professional's blocks and affected hours follow its header.
    QStringList result;
    for (const report::Page& page : document.pages)
        for (const report::PageItem& item : page.items)
            if (item.name == QLatin1String("DBProfissional"))
                result.append(QLatin1Char('[') + item.text + QLatin1Char(']'));
            else if (item.name == QLatin1String("DBBloqueio") ||
                     item.name == QLatin1String("DBHorario"))
                result.append(item.text);
    return result;
}

// Lists the option list named by each choice question, in the order asked; its size tells how far
// a command got.
QStringList choiceLists(const ScriptedInteraction& s) {
    QStringList out;
    for (const auto& q : s.asked())
        if (q.kind == ScriptedInteraction::Kind::Choice)
            out << q.choice.listName;
    return out;
}

// Keeps only the text of message questions, leaving choices and inputs out.
QStringList messages(const ScriptedInteraction& s) {
    QStringList out;
    for (const auto& q : s.asked())
        if (q.kind == ScriptedInteraction::Kind::Message)
            out << q.message.text;
    return out;
}

// Builds the interval the command's interval dialog returns; the code stays empty unless given.
MDateTime period(const QDateTime& start, const QDateTime& end, const QString& code = {}) {
    MDateTime m;
    m.DataInicial = start.date();
    m.HoraInicial = start.time();
    m.DataFinal = end.date();
    m.HoraFinal = end.time();
    m.Codigo = code;
    return m;
}

} // namespace

class TestScheduleListings : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<TDM> m_dm;

    // Each bound value is converted by the dialect before binding, so dates, times and texts are
    // stored the way the current engine expects.
    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVariantList bound;
        for (const QVariant& v : values)
            bound << m_dm->dialect().toDatabase(v);
        return m_dm->ProcessaSQL(q, sql, true, bound);
    }
    bool appointment(int key, const QString& professional, const QString& patient,
                     const QDate& date, const QString& slot,
                     const QString& status = QStringLiteral("Marcada")) {
        // Every seeded appointment is marked not consulted; the status defaults to "Marcada" and
        // is overridden only for attended and cancelled ones.
        return exec("INSERT INTO AGENDACONSULTA (AGE_CONTROLE, AGE_CODMEDICO, AGE_CODPACIENTE, "
                    "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS) "
                    "VALUES (?, ?, ?, ?, ?, 'NAO', ?)",
                    {key, professional, patient, date, slot, status});
    }
    bool block(int key, const QString& professional, const QDateTime& start, const QDateTime& end) {
        return exec("INSERT INTO HORBLOQ (HORBLOQ_CONTROLE, HORBLOQ_CODMEDICO, "
                    "HORBLOQ_DATAINICIAL, HORBLOQ_HORAINICIAL, HORBLOQ_DATAFINAL, "
                    "HORBLOQ_HORAFINAL) VALUES (?, ?, ?, ?, ?, ?)",
                    {key, professional, start.date(), start.time(), end.date(), end.time()});
    }
    bool hours(int key, const QString& professional, const QString& weekday, const QTime& from,
               const QTime& to, int limit) {
        // The HOR_HORARIO label is built from the two times, "18:00 - 23:45" for example, while
        // the same times are also stored in their own columns.
        return exec("INSERT INTO HORARIO (HOR_CONTROLE, HOR_CODMEDICO, HOR_HORARIO, "
                    "HOR_QTDPACIENTES, HOR_DIASEMANA, HOR_HORAINICIAL, HOR_HORAFINAL) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {key, professional,
                     from.toString("hh:mm") + QStringLiteral(" - ") + to.toString("hh:mm"), limit,
                     weekday, from, to});
    }

    // The command object with its dialogs answered by the test: the interval, a patient
    // picker and a plan picker that return what they are given, and previews kept.
    struct Run {
        // An empty interval, plan or patient makes the matching dialog behave as cancelled.
        std::optional<MDateTime> interval;
        std::optional<QString> plan;
        std::optional<QString> patient;
        // Each document passed to the preview hook, in the order the command printed them.
        QList<report::Document> previews;
        QList<bool> docs; // designer flag of each LoadDoc
        // The document LoadDoc produced for each call, matched by index to the designer flags in
        // docs.
        QList<report::Document> printed;
        // Counts calls to the patient picker, to tell whether the command reached the browse
        // window.
        int pickedPatients = 0;
    };
    // The lambdas capture the Run by reference, so the Run must outlive the returned object;
    // setting a new interval in the Run between calls changes what the next command receives.
    std::unique_ptr<TScheduleListings> listings(Run& run) {
        auto l = std::make_unique<TScheduleListings>(*m_dm);
        l->askInterval = [&run] {
            return run.interval;
        };
        l->pickPlan = [&run] {
            return run.plan;
        };
        l->pickPatient = [&run](const QString&) {
            ++run.pickedPatients;
            return run.patient;
        };
        // Runs the engine as the preview would and keeps its document; returning ok() lets a
        // failed run fail the command.
        l->preview = [&run](const report::ReportEngine& engine) {
            const report::RunResult result = engine.run();
            run.previews.append(result.document);
            return result.ok();
        };
        // Records the designer flag and the filled document, and always reports success, so a
        // command's result depends only on its own checks.
        l->loadDoc = [&run](report::ReportDoc& doc, bool designer) {
            run.docs.append(designer);
            report::ReportEngine engine(doc.builtIn);
            doc.fill(engine);
            run.printed.append(engine.run().document);
            return true;
        };
        return l;
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        // The controller of the run is the first one alive: the last test's goes first.
        m_controller.reset();
        m_controller = std::make_unique<TComponentes>();
        // The option lists go into the new controller before the data module exists.
        loadOptionLists(*m_controller);
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("listings.ABS"))));
        // Emptying EMPRESA first leaves the row inserted next as the only clinic for letterheads
        // and captions.
        QVERIFY(exec("DELETE FROM EMPRESA"));
        QVERIFY(exec("INSERT INTO EMPRESA (EMP_CONTROLE, EMP_EMPRESA, EMP_ENDERECO, EMP_BAIRRO, "
                     "EMP_TELEFONE, EMP_CGC, EMP_CIDADE, EMP_ESTADO, EMP_CEP, EMP_INSCRICAO) "
                     "VALUES ('000001', 'CLÍNICA BOA SAÚDE', 'RUA DAS FLORES, 10', 'CENTRO', "
                     "'(11) 3333-4444', '12.345.678/0001-90', 'SÃO PAULO', 'SP', '01000-000', "
                     "'123.456.789')"));
        QVERIFY(exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) "
                     "VALUES ('000001', 'FISIOTERAPIA')"));
        QVERIFY(exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO, "
                     "MED_CRM) VALUES ('000001', '000001', 'DRA. ANA', 'CRM 1'), "
                     "('000002', '000001', 'DR. BRUNO', 'CRM 2')"));
        QVERIFY(exec("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) VALUES "
                     "('000001', 'UNIMED'), ('000002', 'AMIL'), ('000009', 'EXTINTO')"));
        QVERIFY(exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
                     "VALUES ('000001', '000001', 'CAIO'), ('000002', '000002', 'BEATRIZ'), "
                     "('000003', '000009', 'DAVI')"));
        // A plan deleted after its patient was registered.
        QVERIFY(exec("DELETE FROM CONVENIO WHERE CON_CODCONVENIO = '000009'"));
        const QDate tuesday = kMonday.addDays(1);
        // Against the 23:30 to 00:30 period used below, appointment 1 (ending 23:00) falls
        // outside, appointment 2 (ending 23:30) and appointment 5 (starting 00:30) fall inside
        // because ends count, and appointment 6 (starting 00:31) falls outside.
        QVERIFY(appointment(1, "000001", "000001", kMonday, "22:00 - 23:00"));
        QVERIFY(appointment(2, "000001", "000002", kMonday, "23:00 - 23:30"));
        QVERIFY(appointment(3, "000002", "000003", kMonday, "23:15 - 23:45", "Atendida"));
        QVERIFY(appointment(4, "000001", "000003", tuesday, "00:00 - 00:30", "Cancelada"));
        QVERIFY(appointment(5, "000002", "000001", tuesday, "00:30 - 01:00"));
        QVERIFY(appointment(6, "000001", "000002", tuesday, "00:31 - 01:00"));
        QVERIFY(appointment(7, "000001", "000001", tuesday, "00:10 - 00:20"));
    }
    void cleanup() {
        m_dm.reset();
        m_controller.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // A period of a day's part: the service hours of each weekday it touches meet its part
    // of that day; the days between count whole.
    void affectedHours_data() {
        // Each row checks one weekday's service hours against a period; most rows use Monday 23:30
        // to Tuesday 00:30.
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<QTime>("from");
        QTest::addColumn<QTime>("to");
        QTest::addColumn<bool>("affected");
        const QDateTime lateMonday = at(kMonday, 23, 30);
        const QDateTime earlyTuesday = at(kMonday.addDays(1), 0, 30);
        // Monday contributes only 23:30 to midnight, which 08:00 to 12:00 never reaches.
        QTest::newRow("Monday's hours ending before 23:30")
            << lateMonday << earlyTuesday << "SEGUNDA" << QTime(8, 0) << QTime(12, 0) << false;
        QTest::newRow("Monday's hours reaching 23:30")
            << lateMonday << earlyTuesday << "SEGUNDA" << QTime(20, 0) << QTime(23, 30) << true;
        // Tuesday contributes midnight to 00:30, so hours starting at midnight or exactly at 00:30
        // count, and hours from 08:00 do not.
        QTest::newRow("Tuesday's hours from midnight")
            << lateMonday << earlyTuesday << "TERÇA" << QTime(0, 0) << QTime(6, 0) << true;
        QTest::newRow("Tuesday's hours from 00:30")
            << lateMonday << earlyTuesday << "TERÇA" << QTime(0, 30) << QTime(6, 0) << true;
        QTest::newRow("Tuesday's hours after 00:30")
            << lateMonday << earlyTuesday << "TERÇA" << QTime(8, 0) << QTime(12, 0) << false;
        QTest::newRow("another weekday")
            << lateMonday << earlyTuesday << "QUARTA" << QTime(0, 0) << QTime(23, 0) << false;
        const QDateTime ten = at(kMonday, 10, 0);
        const QDateTime eleven = at(kMonday, 11, 0);
        QTest::newRow("one day, hours before it")
            << ten << eleven << "SEGUNDA" << QTime(8, 0) << QTime(9, 59) << false;
        QTest::newRow("one day, hours after it")
            << ten << eleven << "SEGUNDA" << QTime(11, 1) << QTime(12, 0) << false;
        QTest::newRow("one day, hours across its start")
            << ten << eleven << "SEGUNDA" << QTime(9, 0) << QTime(10, 30) << true;
        // Monday 23:30 to Wednesday 00:30 holds all of Tuesday, so Tuesday's 08:00 to 12:00 counts
        // although neither end touches it.
        QTest::newRow("a day between, whole") << lateMonday << at(kMonday.addDays(2), 0, 30)
                                              << "TERÇA" << QTime(8, 0) << QTime(12, 0) << true;
        // From Monday 10:00 to the next Monday 09:00 each Monday is partial: 09:30 to 09:45 is
        // before the first part and after the last one, and no Monday lies between.
        QTest::newRow("a week to Monday again, neither end")
            << ten << at(kMonday.addDays(7), 9, 0) << "SEGUNDA" << QTime(9, 30) << QTime(9, 45)
            << false;
        // Nine days from Monday 10:00 hold the whole next Monday, so even hours outside both ends
        // count.
        QTest::newRow("more than a week, every weekday")
            << ten << at(kMonday.addDays(9), 10, 0) << "SEGUNDA" << QTime(9, 30) << QTime(9, 45)
            << true;
    }
    void affectedHours() {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QString, weekday);
        QFETCH(QTime, from);
        QFETCH(QTime, to);
        QFETCH(bool, affected);
        // The hours are checked against the day entries periodDays returns, not against the two
        // datetimes directly.
        QCOMPARE(affects(periodDays(start, end), weekday, from, to), affected);
    }

    // The days of a long period are counted, not visited: at most eight entries.
    void periodDaysAreCounted() {
        // Monday 10:00 to Thursday 12:00 gives four entries; a period of about ten years still
        // gives seven, so the cost does not grow with its length.
        QCOMPARE(periodDays(at(kMonday, 10, 0), at(kMonday.addDays(3), 12, 0)).size(), 4);
        QCOMPARE(periodDays(at(kMonday, 10, 0), at(kMonday.addDays(3650), 12, 0)).size(), 7);
        // An end before the start gives no days at all, so no weekday can be affected.
        QVERIFY(periodDays(at(kMonday, 10, 0), at(kMonday, 9, 0)).isEmpty());
    }

    // Appointments whose slot meets the period, ends included, by professional and then date
    // and time or patient; the status, plan, patient and professional filters; a patient of a
    // deleted plan stays.
    void appointments_data() {
        // The status number is cast to StatusFilter: the rows show 1 keeps only "Atendida", 2 only
        // "Cancelada", and 3 keeps all three statuses.
        QTest::addColumn<QString>("professional");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QStringList>("lines");
        const QString mon = kMonday.toString("dd/MM/yyyy");
        const QString tue = kMonday.addDays(1).toString("dd/MM/yyyy");
        for (const QString& engine : testEngines()) {
            // Ordered by date and time within each professional, DRA. ANA's lines run Monday
            // 23:00, Tuesday 00:00, Tuesday 00:10; appointments 1 and 6 are left out as outside
            // the period.
            engineRow(engine, "23:30 to 00:30, by date")
                << QString() << 0 << 3 << QString() << QString()
                << QStringList{"[DR. BRUNO]",
                               "000003 DAVI  " + mon + " 23:15 - 23:45",
                               "000001 CAIO UNIMED " + tue + " 00:30 - 01:00",
                               "[DRA. ANA]",
                               "000002 BEATRIZ AMIL " + mon + " 23:00 - 23:30",
                               "000003 DAVI  " + tue + " 00:00 - 00:30",
                               "000001 CAIO UNIMED " + tue + " 00:10 - 00:20"};
            // Limited to professional 000001 and ordered by patient, the lines follow the names
            // BEATRIZ, CAIO, DAVI whatever their dates.
            engineRow(engine, "by patient")
                << "000001" << 1 << 3 << QString() << QString()
                << QStringList{"[DRA. ANA]", "000002 BEATRIZ AMIL " + mon + " 23:00 - 23:30",
                               "000001 CAIO UNIMED " + tue + " 00:10 - 00:20",
                               "000003 DAVI  " + tue + " 00:00 - 00:30"};
            engineRow(engine, "only attended")
                << QString() << 0 << 1 << QString() << QString()
                << QStringList{"[DR. BRUNO]", "000003 DAVI  " + mon + " 23:15 - 23:45"};
            engineRow(engine, "only cancelled")
                << QString() << 0 << 2 << QString() << QString()
                << QStringList{"[DRA. ANA]", "000003 DAVI  " + tue + " 00:00 - 00:30"};
            // Plan 000001 keeps only CAIO's appointments, which appear under both professionals.
            engineRow(engine, "one plan")
                << QString() << 0 << 3 << "000001" << QString()
                << QStringList{"[DR. BRUNO]", "000001 CAIO UNIMED " + tue + " 00:30 - 01:00",
                               "[DRA. ANA]", "000001 CAIO UNIMED " + tue + " 00:10 - 00:20"};
            engineRow(engine, "one patient")
                << QString() << 0 << 0 << QString() << "000002"
                << QStringList{"[DRA. ANA]", "000002 BEATRIZ AMIL " + mon + " 23:00 - 23:30"};
        }
    }
    void appointments() {
        QFETCH(QString, professional);
        QFETCH(int, order);
        QFETCH(int, status);
        QFETCH(QString, plan);
        QFETCH(QString, patient);
        QFETCH(QStringList, lines);
        AppointmentQuery query;
        query.start = at(kMonday, 23, 30);
        query.end = at(kMonday.addDays(1), 0, 30);
        query.professional = professional;
        // Only 1 selects the patient order; any other value orders by date and time.
        query.order = order == 1 ? AppointmentOrder::Patient : AppointmentOrder::DateTime;
        query.status = static_cast<StatusFilter>(status);
        query.plan = plan;
        query.patient = patient;
        std::optional<report::ReportEngine> engine = appointmentListing(*m_dm, query, "Período");
        QVERIFY(engine);
        const report::RunResult result = engine->run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(appointmentTrace(result.document), lines);
        QCOMPARE(texts(result.document, "Titulo"), QStringList{"LISTAGEM DOS AGENDAMENTOS"});
        QCOMPARE(texts(result.document, "Subtitulo"), QStringList{"Período"});
        // The count line must equal the appointment lines, the ones starting with a digit, so
        // headers are not counted: the first row gives 5.
        QCOMPARE(texts(result.document, "QtdRegistros"),
                 QStringList{QString::number(lines.filter(QRegularExpression("^\\d")).size())});
    }

    // The group caption follows the clinic's own title for its professionals.
    void professionalCaption_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        for (const QString& engine : testEngines()) {
            engineRow(engine, "none") << QString() << "Profissional.:";
            engineRow(engine, "own title") << "Fisioterapeuta"
                                           << "Fisioterapeuta.:";
        }
    }
    void professionalCaption() {
        QFETCH(QString, title);
        QFETCH(QString, caption);
        // A null title leaves the default caption "Profissional.:", and a title gets ".:" appended
        // to it.
        QVERIFY(exec("UPDATE EMPRESA SET EMP_TIPOPROFISS = ?", {title}));
        AppointmentQuery query;
        query.start = at(kMonday, 0, 0);
        query.end = at(kMonday, 23, 59);
        std::optional<report::ReportEngine> engine = appointmentListing(*m_dm, query, {});
        QVERIFY(engine);
        const QStringList captions = texts(engine->run().document, "LBGrupo");
        QVERIFY(!captions.isEmpty());
        QCOMPARE(captions.first(), caption);
    }

    // Blocks meeting the period (a block holding the whole period too) with the service hours
    // the period affects, per professional; a block beside the period is left out.
    void blockedHours_data() { addEngineRows(); }
    void blockedHours() {
        const QDate tuesday = kMonday.addDays(1);
        // Block 1 ends at 23:30 and meets the period's start, block 2 holds the whole period, and
        // block 3 starts at 00:31 after the period ends, so only two blocks are counted.
        QVERIFY(block(1, "000001", at(kMonday, 23, 0), at(kMonday, 23, 30)));
        QVERIFY(block(2, "000002", at(kMonday, 8, 0), at(tuesday, 18, 0)));
        QVERIFY(block(3, "000001", at(tuesday, 0, 31), at(tuesday, 2, 0)));
        // Of these hours, only ANA's Monday 18:00 to 23:45, ANA's Tuesday 00:00 to 02:00 and
        // BRUNO's Tuesday 00:15 to 01:00 meet the period's parts; the 08:00 to 12:00 ones do not.
        QVERIFY(hours(1, "000001", "SEGUNDA", QTime(8, 0), QTime(12, 0), 10));
        QVERIFY(hours(2, "000001", "SEGUNDA", QTime(18, 0), QTime(23, 45), 4));
        QVERIFY(hours(3, "000001", "TERÇA", QTime(0, 0), QTime(2, 0), 2));
        QVERIFY(hours(4, "000002", "TERÇA", QTime(8, 0), QTime(12, 0), 6));
        QVERIFY(hours(5, "000002", "TERÇA", QTime(0, 15), QTime(1, 0), 3));
        int blocks = 0;
        const std::optional<report::SourceSet> sources =
            blockedHoursSources(*m_dm, at(kMonday, 23, 30), at(tuesday, 0, 30), QString(), &blocks);
        QVERIFY(sources);
        QCOMPARE(blocks, 2);
        report::ReportEngine engine(blockedHoursLayout());
        engine.setSources(*sources);
        engine.setText("LBTitHorBloq", "Período X");
        const report::RunResult result = engine.run();
        QVERIFY2(result.ok(), qPrintable(result.message));
        // DR. BRUNO comes before DRA. ANA, which matches alphabetical order of the names; block
        // times print in 12-hour form with AM or PM.
        QCOMPARE(blockTrace(result.document),
                 (QStringList{"[DR. BRUNO]",
                              "Bloqueio registrado para às 08:00 AM de 14/12/2026 até 06:00 PM de "
                              "15/12/2026",
                              "TERÇA - Entre 00:15 e 01:00 - Limite máximo de consultas: 3",
                              "[DRA. ANA]",
                              "Bloqueio registrado para às 11:00 PM de 14/12/2026 até 11:30 PM de "
                              "14/12/2026",
                              "SEGUNDA - Entre 18:00 e 23:45 - Limite máximo de consultas: 4",
                              "TERÇA - Entre 00:00 e 02:00 - Limite máximo de consultas: 2"}));
        QCOMPARE(texts(result.document, "LBTitHorBloq"), QStringList{"Período X"});

        // One professional: his blocks only, by start.
        const std::optional<report::SourceSet> one =
            blockedHoursSources(*m_dm, at(kMonday, 0, 0), at(tuesday, 23, 59), "000001", &blocks);
        QVERIFY(one);
        QCOMPARE(blocks, 2);
        const report::DataSource* rows = one->find(QString::fromLatin1(BlocksSource));
        QVERIFY(rows != nullptr);
        QCOMPARE(rows->value(0, "HORBLOQ_CONTROLE").toInt(), 1);
        QCOMPARE(rows->value(1, "HORBLOQ_CONTROLE").toInt(), 3);
    }

    // Cancelling any question ends the command there: no report, nothing more asked.
    void cancelling_data() {
        // Step 0 cancels the interval dialog, steps 1 to 3 cancel the three choice lists, step 4
        // the plan picker and step 5 the patient browse window; choices is how many lists were
        // asked before the stop.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("choices");
        for (const QString& engine : testEngines()) {
            engineRow(engine, "interval dialog") << 0 << 0;
            engineRow(engine, "order") << 1 << 1;
            engineRow(engine, "status") << 2 << 2;
            engineRow(engine, "plan list") << 3 << 3;
            engineRow(engine, "plan picker") << 4 << 3;
            engineRow(engine, "patient browse window") << 5 << 3;
        }
    }
    void cancelling() {
        QFETCH(int, step);
        QFETCH(int, choices);
        Run run;
        // The whole of Monday, unless step 0 empties it so the dialog reads as cancelled.
        run.interval = period(at(kMonday, 0, 0), at(kMonday, 23, 59));
        if (step == 0)
            run.interval.reset();
        // Each of the three lists gets index 0, except the one at the cancelled step, which gets
        // no index.
        for (int i = 1; i <= 3; ++i)
            m_script.answerChoice(step == i ? std::nullopt : std::optional<int>(0));
        // Yes to the patient question leads to the picker, which returns nothing because
        // run.patient is never set: that is step 5's cancellation.
        m_script.answerMessage(mrYes);
        // Leaving the plan empty only at step 4 makes the plan picker the question that cancels.
        if (step != 4)
            run.plan = "000001";
        auto l = listings(run);
        QVERIFY(!l->RelHorMarq());
        QVERIFY(run.previews.isEmpty());
        QCOMPARE(choiceLists(m_script).size(), choices);
        QCOMPARE(run.pickedPatients, step == 5 ? 1 : 0);
        // At most the patient question is shown; no report or "not found" message follows a
        // cancellation.
        QVERIFY(messages(m_script).size() <= 1);
    }

    // The whole path: the three lists, the patient question; the browse window's patient
    // skips the question; nothing found says so.
    void appointmentsCommand_data() { addEngineRows(); }
    void appointmentsCommand() {
        Run run;
        run.interval = period(at(kMonday, 23, 30), at(kMonday.addDays(1), 0, 30));
        // Order 0, status 3, plan 1 and No to the patient question print all five appointments in
        // the period: 2 headers plus 5 lines give 7 trace entries.
        m_script.answerChoice(0).answerChoice(3).answerChoice(1).answerMessage(mrNo);
        auto l = listings(run);
        QVERIFY(l->RelHorMarq());
        QCOMPARE(choiceLists(m_script),
                 (QStringList{"PrintListHorMarcOPC", "StatusConsOPC", "ConvConsOPC"}));
        QCOMPARE(messages(m_script), QStringList{TScheduleListings::patientQuestion()});
        QCOMPARE(run.previews.size(), 1);
        QCOMPARE(texts(run.previews[0], "Subtitulo"),
                 QStringList{"Período de 11:30 PM de 14/12/2026 até 12:30 AM de 15/12/2026"});
        QCOMPARE(appointmentTrace(run.previews[0]).size(), 7);

        m_script.clear();
        m_script.answerChoice(0).answerChoice(3).answerChoice(1);
        // Passing a patient code skips the patient question, leaving BEATRIZ's one appointment
        // under its header: 2 entries.
        QVERIFY(l->RelHorMarq("000002"));
        QVERIFY(messages(m_script).isEmpty());
        QCOMPARE(appointmentTrace(run.previews[1]).size(), 2);

        m_script.clear();
        // Saturday 08:00 to 09:00 has no appointments, so the command reports no data after the
        // patient question and adds no preview.
        run.interval = period(at(kMonday.addDays(5), 8, 0), at(kMonday.addDays(5), 9, 0));
        m_script.answerChoice(0).answerChoice(3).answerChoice(1).answerMessage(mrNo);
        QVERIFY(!l->RelHorMarq());
        QCOMPARE(messages(m_script), (QStringList{TScheduleListings::patientQuestion(),
                                                  "Dados não encontrados para o relatório."}));
        QCOMPARE(run.previews.size(), 2);
    }

    // The blocked hours go through LoadDoc: the designer for "Relatório Editável"; nothing
    // found says so.
    void blocksCommand_data() { addEngineRows(); }
    void blocksCommand() {
        QVERIFY(block(1, "000001", at(kMonday, 9, 0), at(kMonday, 10, 0)));
        Run run;
        run.interval = period(at(kMonday, 8, 0), at(kMonday, 18, 0));
        // Choice 1 sends true as the designer flag and choice 0 sends false, as the second call
        // shows.
        m_script.answerChoice(1);
        auto l = listings(run);
        QVERIFY(l->RelHorBloq());
        QCOMPARE(run.docs, QList<bool>{true});
        QCOMPARE(texts(run.printed[0], "LBTitHorBloq"),
                 QStringList{"Período de 08:00 AM de 14/12/2026 até 06:00 PM de 14/12/2026"});

        m_script.clear();
        m_script.answerChoice(0);
        QVERIFY(l->RelHorBloq());
        QCOMPARE(run.docs, (QList<bool>{true, false}));

        m_script.clear();
        // 11:00 to 18:00 misses the 09:00 to 10:00 block, so LoadDoc is not called and the "not
        // found" message is shown.
        run.interval = period(at(kMonday, 11, 0), at(kMonday, 18, 0));
        m_script.answerChoice(0);
        QVERIFY(!l->RelHorBloq());
        QCOMPARE(run.docs.size(), 2);
        QCOMPARE(messages(m_script), QStringList{"Dados não encontrados para o relatório."});
    }

    // "Relatórios do Agendamento" routes to the listings; a part the program lacks says so.
    void agendaOptions_data() { addEngineRows(); }
    void agendaOptions() {
        Run run;
        auto l = listings(run);
        // Choice 2 only reports the route as unavailable, yet the menu still returns true.
        m_script.answerChoice(2);
        QVERIFY(l->MenuRelatGeralAgendOPC());
        QCOMPARE(messages(m_script), QStringList{catalogue::routeUnavailableMessage()});

        m_script.clear();
        m_script.answerChoice(1);
        // Choice 1 goes on to the blocked-hours interval dialog; run.interval is empty here, so
        // the command fails after the single menu list.
        QVERIFY(!l->MenuRelatGeralAgendOPC()); // the interval dialog was cancelled
        QCOMPARE(choiceLists(m_script), QStringList{"PrintAgendOPC"});
    }

    // First pages through the golden method.
    void goldenFirstPages_data() { addEngineRows(); }
    void goldenFirstPages() {
        // A fixed "now" keeps the printed date and time stable, so the pages can match the stored
        // golden files.
        const QDateTime now(QDate(2026, 12, 14), QTime(8, 30));
        AppointmentQuery query;
        query.start = at(kMonday, 23, 30);
        query.end = at(kMonday.addDays(1), 0, 30);
        std::optional<report::ReportEngine> listing = appointmentListing(
            *m_dm, query, "Período de 11:30 PM de 14/12/2026 até 12:30 AM de 15/12/2026");
        QVERIFY(listing);
        listing->setNow(now);
        const report::RunResult appointments = listing->run();
        QVERIFY(appointments.ok());
        GOLDEN_COMPARE_PAGES(appointments.document, "catalogue/agendamentos");
        GOLDEN_COMPARE_PAGE_IMAGE(appointments.document, 0, "catalogue/agendamentos_p1");

        QVERIFY(block(1, "000001", at(kMonday, 23, 0), at(kMonday, 23, 30)));
        QVERIFY(hours(1, "000001", "SEGUNDA", QTime(18, 0), QTime(23, 45), 4));
        const std::optional<report::SourceSet> sources =
            blockedHoursSources(*m_dm, query.start, query.end, QString(), nullptr);
        QVERIFY(sources);
        report::ReportEngine blocks(blockedHoursLayout());
        blocks.setSources(*sources);
        blocks.setText("LBTitHorBloq", "Período de 11:30 PM de 14/12/2026 até 12:30 AM de "
                                       "15/12/2026");
        blocks.setNow(now);
        const report::RunResult blocked = blocks.run();
        QVERIFY(blocked.ok());
        GOLDEN_COMPARE_PAGES(blocked.document, "catalogue/horarios_bloqueados");
        GOLDEN_COMPARE_PAGE_IMAGE(blocked.document, 0, "catalogue/horarios_bloqueados_p1");
    }
};

TAVORINE_TEST_MAIN(TestScheduleListings)
#include "tst_schedulelistings.moc"
