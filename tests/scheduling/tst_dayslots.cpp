/*
 * Tests how DaySlots and VerifBloq read one day's schedule from a fresh test database: the weekday
 * name, which slots a block covers, each slot's occupancy, and which professionals and slots the
 * day lists. Before each test, init installs a cleared scripted interaction, resets the key
 * counter and opens a new database; cleanup closes it and drops the test databases. The add
 * helpers insert rows straight into MEDICO, HORARIO, HORBLOQ, PACIENTE and AGENDACONSULTA. A
 * DaySlots is then loaded for kDay, and its models are compared with expected figures. Most data
 * functions repeat every case once per engine returned by testEngines.
 */
#include "data/datatestsupport.h"

#include "core/brformat.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "scheduling/blockcheck.h"
#include "scheduling/dayslots.h"

#include "support/testmain.h"

#include <QSqlQuery>

namespace {

// Thursday.
const QDate kDay(2020, 12, 24);

// A block of one professional's hours, with each end given as a date and a time; only one data row
// sets seconds, to show that they are cut.
struct Block {
    QString code;
    QDateTime start;
    QDateTime end;
};

} // namespace

// Registering the struct lets a QTest data column carry a Block.
Q_DECLARE_METATYPE(Block)

class TestDaySlots : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // The connection opened by init and reset by cleanup; every helper queries through it.
    std::unique_ptr<TDM> m_dm;
    // One counter supplies the control keys of HORARIO, HORBLOQ and AGENDACONSULTA alike, so no
    // two rows inserted in a test share a control number; init sets it back to zero.
    int m_next = 0;

    // Each value goes through the dialect's toDatabase before binding, so dates and times take the
    // stored form of the current engine. The result is ProcessaSQL's success, which callers wrap
    // in QVERIFY.
    bool exec(const QString& sql, const QVariantList& values) {
        QSqlQuery q = m_dm->newQuery();
        QVariantList bound;
        for (const QVariant& v : values)
            bound << m_dm->dialect().toDatabase(v);
        return m_dm->ProcessaSQL(q, sql, true, bound);
    }
    bool addProfessional(const QString& code, const QString& name, const QString& sex) {
        return exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO, "
                    "MED_SEXO) VALUES (?, '000001', ?, ?)",
                    {code, name, sex});
    }
    // HOR_HORARIO is built as "hh:mm a hh:mm", so 08:00 and 09:00 give "08:00 a 09:00". This is
    // the same text an appointment stores in AGE_HORARIO. The weekday is stored exactly as given,
    // so a test can insert a spelling the day never matches.
    bool addSlot(const QString& code, const QString& weekday, QTime start, QTime end,
                 int capacity) {
        return exec("INSERT INTO HORARIO (HOR_CONTROLE, HOR_CODMEDICO, HOR_HORARIO, "
                    "HOR_QTDPACIENTES, HOR_DIASEMANA, HOR_HORAINICIAL, HOR_HORAFINAL) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {++m_next, code, start.toString("hh:mm") + " a " + end.toString("hh:mm"),
                     capacity, weekday, start, end});
    }
    // Each end of the block is split into a date column and a time column.
    bool addBlock(const Block& b) {
        return exec("INSERT INTO HORBLOQ (HORBLOQ_CONTROLE, HORBLOQ_CODMEDICO, "
                    "HORBLOQ_DATAINICIAL, HORBLOQ_HORAINICIAL, HORBLOQ_DATAFINAL, "
                    "HORBLOQ_HORAFINAL) VALUES (?, ?, ?, ?, ?, ?)",
                    {++m_next, b.code, b.start.date(), b.start.time(), b.end.date(), b.end.time()});
    }
    // PAC_NOMEBUSCA gets the dialect's search key of the name.
    bool addPatient(const QString& code, const QString& name) {
        return exec("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE, "
                    "PAC_NOMEBUSCA) VALUES (?, '000001', ?, ?)",
                    {code, name, SqlDialect::searchKey(name)});
    }
    // The appointment points to its slot only through the slot text; every one is inserted as not
    // yet consulted and with type '000001'.
    bool addAppointment(const QString& patient, const QString& professional, const QDate& date,
                        const QString& slot, const QString& status) {
        return exec("INSERT INTO AGENDACONSULTA (AGE_CODPACIENTE, AGE_CONTROLE, AGE_CODMEDICO, "
                    "AGE_DATACONSULTA, AGE_HORARIO, AGE_CONSULTADO, AGE_STATUS, AGE_CODTIPO) "
                    "VALUES (?, ?, ?, ?, ?, 'NAO', ?, '000001')",
                    {patient, ++m_next, professional, date, slot, status});
    }

private slots:
    // The interaction is cleared and reinstalled, so the progress events that
    // professionalsOfTheDay reads come from the current test only.
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        m_next = 0;
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("dayslots.ABS"))));
    }
    // The connection is released before the test databases are dropped.
    void cleanup() {
        m_dm.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // Seven consecutive days starting on a Sunday, each with its uppercase Portuguese name; an
    // invalid date must give an empty string.
    void weekdayNames_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("name");
        const QStringList names{"DOMINGO", "SEGUNDA", "TERÇA", "QUARTA",
                                "QUINTA",  "SEXTA",   "SÁBADO"};
        // 2020-12-20 is a Sunday.
        for (int i = 0; i < 7; ++i)
            QTest::newRow(qPrintable(names[i])) << QDate(2020, 12, 20 + i) << names[i];
        QTest::newRow("no date") << QDate() << QString();
    }
    void weekdayNames() {
        QFETCH(QDate, date);
        QFETCH(QString, name);
        QCOMPARE(RetornaDiaSemana(date), name);
    }

    // Each case is judged by VerifBloq and by the slot list's one query for the date.
    void overlap_data() {
        QTest::addColumn<Block>("block");
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("end");
        QTest::addColumn<bool>("blocked");
        // Builds a moment on kDay shifted by dayOffset days, with seconds defaulting to zero.
        const auto at = [](int dayOffset, int h, int m, int s = 0) {
            return QDateTime(kDay.addDays(dayOffset), QTime(h, m, s));
        };
        const QString me = "000001";
        for (const QString& e : testEngines()) {
            // Touching ends count as an overlap: the slot 08:00-09:00 and a block starting at
            // 09:00 share the minute 09:00.
            engineRow(e, "slot ends as the block starts")
                << Block{me, at(0, 9, 0), at(0, 12, 0)} << QTime(8, 0) << QTime(9, 0) << true;
            engineRow(e, "slot starts as the block ends")
                << Block{me, at(0, 7, 0), at(0, 9, 0)} << QTime(9, 0) << QTime(10, 0) << true;
            // A one-minute gap is enough to leave the slot free.
            engineRow(e, "09:01 after a 09:00 end")
                << Block{me, at(0, 7, 0), at(0, 9, 0)} << QTime(9, 1) << QTime(10, 0) << false;
            engineRow(e, "block inside the slot")
                << Block{me, at(0, 10, 15), at(0, 10, 45)} << QTime(10, 0) << QTime(11, 0) << true;
            // The slot's day lies strictly inside the block, so only the block's dates, not its
            // hours, decide.
            engineRow(e, "block over days, a day in between")
                << Block{me, at(-2, 8, 0), at(2, 18, 0)} << QTime(14, 0) << QTime(15, 0) << true;
            // A block ending at 23:59 the day before does not reach a slot that starts at 00:00.
            engineRow(e, "block of the day before")
                << Block{me, at(-1, 8, 0), at(-1, 23, 59)} << QTime(0, 0) << QTime(1, 0) << false;
            // The block covers the whole slot but belongs to 000002, and the slot checked is
            // 000001's.
            engineRow(e, "another professional") << Block{"000002", at(0, 8, 0), at(0, 18, 0)}
                                                 << QTime(10, 0) << QTime(11, 0) << false;
            // Seconds are cut: 09:00:30 is the minute 09:00, which the slot touches.
            engineRow(e, "block start cut to the minute")
                << Block{me, at(0, 9, 0, 30), at(0, 12, 0)} << QTime(8, 0) << QTime(9, 0) << true;
        }
    }
    // Each row gives professional 000001 one slot of capacity 1 on kDay's weekday, plus the row's
    // block. VerifBloq must then return a verdict rather than a refusal, and DaySlots must reach
    // the same verdict on its own.
    void overlap() {
        QFETCH(Block, block);
        QFETCH(QTime, start);
        QFETCH(QTime, end);
        QFETCH(bool, blocked);
        QVERIFY(addProfessional("000001", "Dra. Ana Lima", "F"));
        QVERIFY(addSlot("000001", RetornaDiaSemana(kDay), start, end, 1));
        QVERIFY(addBlock(block));

        // When blocked, the first block's ENTRADA is the block start cut to the minute, so
        // 09:00:30 becomes 09:00, and its SAIDA keeps the block's end date.
        const BlockTest test = VerifBloq(*m_dm, kDay, start, end, "000001");
        QVERIFY(!test.refused);
        QCOMPARE(test.blocked(), blocked);
        if (blocked) {
            QCOMPARE(test.blocks.front().ENTRADA.time(),
                     QTime(block.start.time().hour(), block.start.time().minute()));
            QCOMPARE(test.blocks.front().SAIDA.date(), block.end.date());
        }

        // The slot list shows the verdict as the clock image of its single row.
        DaySlots day;
        day.load(*m_dm, kDay);
        QCOMPARE(day.MHorarioMarc().shownCount(), 1);
        QCOMPARE(day.MHorarioMarc().shown(0).ImageRelogIndex,
                 blocked ? int(BlockedClock) : int(FreeClock));
    }

    void invertedSlotRefused_data() { addEngineRows(); }
    void invertedSlotRefused() {
        // A block inside 09:00-10:00 that neither end of the inverted slot touches.
        QVERIFY(addBlock({"000001", QDateTime(kDay, QTime(9, 20)), QDateTime(kDay, QTime(9, 40))}));
        // The end 09:00 is before the start 10:00. The call is refused with the message from
        // invertedSlotMessage, which names both times, and it reports no block even though one
        // lies within those hours.
        const BlockTest test = VerifBloq(*m_dm, kDay, QTime(10, 0), QTime(9, 0), "000001");
        QVERIFY(test.refused);
        QVERIFY(!test.blocked());
        QCOMPARE(test.refusal, invertedSlotMessage(QTime(10, 0), QTime(9, 0)));
        QVERIFY(test.refusal.contains("09:00") && test.refusal.contains("10:00"));
    }

    // Consultas counts every appointment of the slot, cancelled ones included. Livres is capacity
    // minus that count and can go negative: capacity 2 with three appointments gives -1. In these
    // rows the font is red when Livres is zero or less, maroon when some places are taken and some
    // are left, and green when none are taken.
    void occupancy_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("consultas");
        QTest::addColumn<QString>("livres");
        QTest::addColumn<QString>("font");
        for (const QString& e : testEngines()) {
            engineRow(e, "overbooked, any status")
                << 2 << QStringList{"Marcada", "Atendida", "Cancelada"} << "Consultas: 3"
                << "Livres: -1"
                << "red";
            engineRow(e, "one of three") << 3 << QStringList{"Marcada"} << "Consultas: 1"
                                         << "Livres: 2"
                                         << "maroon";
            engineRow(e, "none") << 3 << QStringList{} << "Consultas: 0"
                                 << "Livres: 3"
                                 << "green";
            engineRow(e, "full with a cancelled one")
                << 1 << QStringList{"Cancelada"} << "Consultas: 1"
                << "Livres: 0"
                << "red";
        }
    }
    // Three slots and six patients are created. Patients 1 to n book the tested slot. Patients 4
    // to 6 book, in turn, another slot, another professional and another date.
    void occupancy() {
        QFETCH(int, capacity);
        QFETCH(QStringList, statuses);
        QFETCH(QString, consultas);
        QFETCH(QString, livres);
        QFETCH(QString, font);
        const QString slot = "08:00 a 09:00";
        QVERIFY(addProfessional("000001", "Dra. Ana Lima", "F"));
        QVERIFY(addProfessional("000002", "Dr. Caio Reis", "M"));
        QVERIFY(addSlot("000001", "QUINTA", QTime(8, 0), QTime(9, 0), capacity));
        QVERIFY(addSlot("000001", "QUINTA", QTime(9, 0), QTime(10, 0), 1));
        QVERIFY(addSlot("000002", "QUINTA", QTime(8, 0), QTime(9, 0), 1));
        for (int i = 0; i < 6; ++i)
            QVERIFY(addPatient(QStringLiteral("00000%1").arg(i + 1), QStringLiteral("P%1").arg(i)));
        for (int i = 0; i < statuses.size(); ++i)
            QVERIFY(addAppointment(QStringLiteral("00000%1").arg(i + 1), "000001", kDay, slot,
                                   statuses[i]));
        // Not the slot's: another slot, another professional, another date.
        QVERIFY(addAppointment("000004", "000001", kDay, "09:00 a 10:00", "Marcada"));
        QVERIFY(addAppointment("000005", "000002", kDay, slot, "Marcada"));
        QVERIFY(addAppointment("000006", "000001", kDay.addDays(7), slot, "Marcada"));

        DaySlots day;
        day.load(*m_dm, kDay);
        QCOMPARE(day.MHorarioMarc().shownCount(), 3);
        // The other slot's and the other professional's appointments fall on kDay and are shown,
        // but the one a week later is not.
        QCOMPARE(day.MAgendaConsulta().shownCount(), statuses.size() + 2);
        // The appointment grid shows another slot: counting this one must not change that.
        // By start, then end, then key: this professional's 08:00, the other's, then 09:00.
        const auto& slotRows = day.MHorarioMarc().rows();
        QCOMPARE(slotRows[1].HOR_CODMEDICO, "000002");
        const SlotOfDay other = slotRows[2];
        QCOMPARE(other.HOR_HORARIO, "09:00 a 10:00");
        // The filter narrows the appointment grid to the 09:00 slot, which holds only patient
        // 000004.
        day.MAgendaConsulta().setFilter(
            [&](const AppointmentOfDay& a) { return day.inSlot(a, other); });
        QCOMPARE(day.MAgendaConsulta().shownCount(), 1);

        const SlotOfDay mine = slotRows[0];
        QCOMPARE(mine.HOR_CODMEDICO, "000001");
        QCOMPARE(mine.HOR_HORARIO, slot);
        // Occupancy is read for the 08:00 slot while the grid is filtered to another slot; the
        // grid must keep that filter.
        const Occupancy o = day.occupancy(mine);
        QCOMPARE(o.Limite, QStringLiteral("Limite: %1").arg(capacity));
        QCOMPARE(o.Consultas, consultas);
        QCOMPARE(o.Livres, livres);
        QCOMPARE(o.Font, font);
        // The slot grid's cells give the same figures, and the appointment grid stays put.
        QCOMPARE(day.MHorarioMarc().index(0, 4).data().toString(), livres);
        QCOMPARE(day.MAgendaConsulta().shownCount(), 1);
        QCOMPARE(day.MAgendaConsulta().shown(0).AGE_CODPACIENTE, "000004");
    }

    void professionalsOfTheDay_data() { addEngineRows(); }
    // The expected list is sorted by name regardless of case and accent, so Álvaro comes before
    // Ana and bruno comes last. Equal names are ordered by code, and each professional appears
    // once despite having two slots. In these rows ImageProfIndex is 1 for F and 4 for M.
    void professionalsOfTheDay() {
        QVERIFY(addProfessional("000003", "bruno Alves", "M"));
        QVERIFY(addProfessional("000002", "Ana Souza", "F"));
        QVERIFY(addProfessional("000001", "Ana Souza", "F"));
        QVERIFY(addProfessional("000004", "Álvaro Dias", "M"));
        QVERIFY(addProfessional("000005", "Carla Nunes", "F"));
        for (const char* code : {"000001", "000002", "000003", "000004"}) {
            QVERIFY(addSlot(code, "QUINTA", QTime(14, 0), QTime(15, 0), 1));
            QVERIFY(addSlot(code, "QUINTA", QTime(8, 0), QTime(9, 0), 1));
        }
        // A weekday typed freely is never offered.
        QVERIFY(addSlot("000005", "Quinta", QTime(8, 0), QTime(9, 0), 1));

        DaySlots day;
        day.load(*m_dm, kDay);
        QStringList got;
        for (const ProfessionalOfDay& p : day.professionals().rows())
            got << p.HOR_CODMEDICO + " " + p.MED_MEDICO + " " + QString::number(p.ImageProfIndex());
        QCOMPARE(got, (QStringList{"000004 Álvaro Dias 4", "000001 Ana Souza 1",
                                   "000002 Ana Souza 1", "000003 bruno Alves 4"}));
        // Slots by start, then end.
        QCOMPARE(day.MHorarioMarc().shownCount(), 8);
        QCOMPARE(day.MHorarioMarc().rows().front().HOR_HORARIO, "08:00 a 09:00");
        QCOMPARE(day.MHorarioMarc().rows().back().HOR_HORARIO, "14:00 a 15:00");

        // Captions are kept once each, in the order first seen, so the expected list also checks
        // that professionals load before slots.
        QStringList captions;
        for (const auto& event : m_script.progressEvents())
            if (event.type == ScriptedInteraction::ProgressEvent::Type::Caption &&
                !captions.contains(event.text))
                captions << event.text;
        QCOMPARE(captions, (QStringList{"Carregando registros de profissionais...",
                                        "Carregando registros de horários..."}));
    }

    void noHoursNoList_data() { addEngineRows(); }
    // A Thursday with only a Monday slot leaves every list empty, yet weekday is still set from
    // the date.
    void noHoursNoList() {
        QVERIFY(addProfessional("000001", "Dra. Ana Lima", "F"));
        QVERIFY(addSlot("000001", "SEGUNDA", QTime(8, 0), QTime(9, 0), 1));
        DaySlots day;
        day.load(*m_dm, kDay);
        QCOMPARE(day.weekday(), "QUINTA");
        QCOMPARE(day.professionals().rowCount(), 0);
        QCOMPARE(day.MHorarioMarc().rowCount(), 0);
        QCOMPARE(day.MAgendaConsulta().rowCount(), 0);
    }
};

TAVORINE_TEST_MAIN(TestDaySlots)
#include "tst_dayslots.moc"
