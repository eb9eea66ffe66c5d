/*
 * Tests SchedulingRules against a fresh database for each test function. init builds the TDM,
 * installs the rules, counts saves through the RedeGravaDados hook and sends every question to a
 * ScriptedInteraction. It also seeds one specialty and two professionals and leaves TBProfiss on
 * 000002, so rows posted through hours() or blocks() take that code. Tests either post through
 * those datasets and read the tables back with SQL, or run the static hoursQuery and blocksQuery
 * statements on rows inserted directly.
 */
#include "../data/datatestsupport.h"

#include "access/accesscontrol.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/dataset.h"
#include "scheduling/schedulingrules.h"

#include "support/testmain.h"

#include <QSqlQuery>

// Lets BlockTimes be a QTest data column, so blockNormalisation_data can add it and
// blockNormalisation can QFETCH it.
Q_DECLARE_METATYPE(BlockTimes)

// The rules of service hours and blocks, and the lower lists of their windows, on every engine.
class TestSchedulingRules : public QObject {
    Q_OBJECT

    std::unique_ptr<TDM> m_dm;
    // Created and installed in init for each test; cleanup destroys it before the TDM it was built
    // on.
    std::unique_ptr<SchedulingRules> m_rules;
    // Supplies the scripted answers and records every message asked; cleared in init so the
    // asked() counts start from zero in each test.
    ScriptedInteraction m_script;
    // Keeps m_script as the active interaction for as long as it lives; cleanup resets it first.
    std::unique_ptr<ScopedInteraction> m_scope;
    // Number of times the rules called RedeGravaDados after a write; tests compare it to check
    // that a refused post wrote nothing.
    int m_saves = 0;

    // Runs the SQL with bound parameters through ProcessaSQL and fails the test with the statement
    // as its message if that returns false.
    void exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, params), qPrintable(sql));
    }
    // Every professional goes into specialty 000001, which init inserts before any professional.
    void addProfessional(const QString& code, const QString& name) {
        exec("INSERT INTO MEDICO (MED_CODMEDICO, MED_CODESPECIALIDADE, MED_MEDICO) "
             "VALUES (?, '000001', ?)",
             {code, name});
    }
    // Inserts straight into HORARIO, bypassing the rules, and derives both times from the slot
    // text. For "08:00 a 12:00", left(5) gives "08:00" and mid(8, 5) gives "12:00". Capacity is
    // always 1.
    void addHour(int control, const QString& code, const QString& weekday, const QString& slot) {
        exec("INSERT INTO HORARIO (HOR_CONTROLE, HOR_CODMEDICO, HOR_DIASEMANA, HOR_HORAINICIAL, "
             "HOR_HORAFINAL, HOR_HORARIO, HOR_QTDPACIENTES) VALUES (?, ?, ?, ?, ?, ?, 1)",
             {control, code, weekday, QTime::fromString(slot.left(5), "hh:mm"),
              QTime::fromString(slot.mid(8, 5), "hh:mm"), slot});
    }
    // A service hour typed as in the dialog for the professional in front, posted.
    void postHour(const QTime& start, const QTime& end, const QVariant& capacity) {
        // The weekday is always SEGUNDA. An invalid QTime is stored as a null QVariant, so the
        // rules see an empty field rather than midnight. Post can throw, as the refusal tests
        // expect.
        TDataSet& ds = m_rules->hours();
        ds.Append();
        ds.setFieldValue("HOR_DIASEMANA", "SEGUNDA");
        ds.setFieldValue("HOR_HORAINICIAL", start.isValid() ? QVariant(start) : QVariant());
        ds.setFieldValue("HOR_HORAFINAL", end.isValid() ? QVariant(end) : QVariant());
        ds.setFieldValue("HOR_QTDPACIENTES", capacity);
        ds.Post();
    }
    // Reads the first column of the single row and converts it to int.
    int count(const QString& sql, const QVariantList& params = {}) {
        return scalar(*m_dm, sql, params).toInt();
    }

private slots:
    // Order matters here. The rules are installed before the save hook is replaced. The
    // professionals must exist before TBProfiss opens, and Locate must put 000002 in front so that
    // new hours and blocks take that code. hours() and blocks() are opened last so they start from
    // the seeded state.
    void init() {
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("scheduling.ABS"))));
        m_rules = std::make_unique<SchedulingRules>(*m_dm, nullptr);
        m_rules->install();
        m_saves = 0;
        m_rules->RedeGravaDados = [this] {
            ++m_saves;
        };
        m_script.clear();
        m_scope = std::make_unique<ScopedInteraction>(&m_script);
        exec("INSERT INTO ESPECIALIDADE (ESP_CODESPECIALIDADE, ESP_ESPECIALIDADE) "
             "VALUES ('000001', 'Clínica')");
        addProfessional("000001", "Dra. Rita");
        addProfessional("000002", "Dr. João");
        m_dm->TBProfiss->Open();
        QVERIFY(m_dm->TBProfiss->Locate("MED_CODMEDICO", "000002"));
        m_rules->hours().Open();
        m_rules->blocks().Open();
    }
    // Releases in reverse order of creation: the interaction scope, then the rules, then the TDM
    // they refer to.
    void cleanup() {
        m_scope.reset();
        m_rules.reset();
        m_dm.reset();
    }

    // A new hour takes the professional in front, a code from the high-water mark, the slot
    // text of its times and a capacity of at least 1; changing a time rewrites the text.
    void hourStoredWithItsSlotText_data() {
        // Capacity is a QVariant so the null case can be fed in; both 0 and null are expected to
        // be stored as 1.
        QTest::addColumn<QVariant>("capacity");
        QTest::addColumn<int>("stored");
        QTest::newRow("capacity 3") << QVariant(3) << 3;
        QTest::newRow("capacity 0 becomes 1") << QVariant(0) << 1;
        QTest::newRow("no capacity becomes 1") << QVariant() << 1;
    }
    // Both the code and the control number are checked on the first post into an empty HORARIO.
    // The control number is expected to be 1 there and 2 on the next post.
    void hourStoredWithItsSlotText() {
        QFETCH(QVariant, capacity);
        QFETCH(int, stored);
        postHour(QTime(8, 0), QTime(12, 0), capacity);
        TDataSet& ds = m_rules->hours();
        QCOMPARE(ds.FieldByName("HOR_CODMEDICO").toString(), QString("000002"));
        QCOMPARE(ds.FieldByName("HOR_HORARIO").toString(), QString("08:00 a 12:00"));
        QCOMPARE(ds.FieldByName("HOR_QTDPACIENTES").toInt(), stored);
        QCOMPARE(ds.FieldByName("HOR_CONTROLE").toInt(), 1);
        // Exactly one save after one post; the capacity correction happens inside that same post.
        QCOMPARE(m_saves, 1);
        // Editing only the start time must rewrite HOR_HORARIO to "07:30 a 12:00". The count below
        // reads the table rather than the dataset, which proves the text was written.
        ds.Edit();
        ds.setFieldValue("HOR_HORAINICIAL", QTime(7, 30));
        ds.Post();
        QCOMPARE(count("SELECT COUNT(*) FROM HORARIO WHERE HOR_HORARIO = ?", {"07:30 a 12:00"}), 1);
        postHour(QTime(13, 0), QTime(17, 0), 1);
        QCOMPARE(ds.FieldByName("HOR_CONTROLE").toInt(), 2);
    }

    // An empty time leaves no slot text: the required-field message, nothing stored.
    void emptyTimeNeedsTheSlotText_data() {
        // Each row leaves one of the two times invalid, which postHour turns into a null field.
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("end");
        QTest::newRow("no start") << QTime() << QTime(12, 0);
        QTest::newRow("no end") << QTime(8, 0) << QTime();
    }
    void emptyTimeNeedsTheSlotText() {
        QFETCH(QTime, start);
        QFETCH(QTime, end);
        // Post must throw RequiredFieldError. QFAIL is reached only if it returned normally.
        try {
            postHour(start, end, 1);
            QFAIL("the post went through");
        } catch (const RequiredFieldError& e) {
            QCOMPARE(e.message(), QString("É obrigatório o preenchimento do campo \"Horário\"."));
        }
        // The dataset stays in Insert after the error, so the typed row is kept for correction and
        // no row reaches HORARIO.
        QCOMPARE(m_rules->hours().State(), DataSetState::Insert);
        QCOMPARE(count("SELECT COUNT(*) FROM HORARIO"), 0);
    }

    // A slot ending before (or when) it starts is refused with a message; nothing changes.
    void endBeforeStartRefused_data() {
        // The equal row shows that an end equal to the start is refused just like an earlier one.
        QTest::addColumn<QTime>("end");
        QTest::newRow("before") << QTime(7, 59);
        QTest::newRow("equal") << QTime(8, 0);
    }
    void endBeforeStartRefused() {
        QFETCH(QTime, end);
        // The refusal shows endBeforeStartMessage exactly once and then throws Abort. The row
        // stays in Insert, HORARIO stays empty, and the save hook never fires.
        QVERIFY_THROWS_EXCEPTION(Abort, postHour(QTime(8, 0), end, 1));
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text, SchedulingRules::endBeforeStartMessage());
        QCOMPARE(m_rules->hours().State(), DataSetState::Insert);
        QCOMPARE(count("SELECT COUNT(*) FROM HORARIO"), 0);
        QCOMPARE(m_saves, 0);
    }

    // Weekdays from Sunday to Saturday, free-typed ones last, then by start time; only the
    // professional asked for, whose code is bound (a quote in it is just a character).
    void hoursQueryOrder() {
        // The code "00'003" contains a quote, so the second query only finds its row if the code
        // is bound as a parameter.
        addProfessional("00'003", "Dr. O'Neil");
        addHour(1, "000002", "SEXTA", "08:00 a 09:00");
        addHour(2, "000002", "Feriados", "07:00 a 08:00");
        addHour(3, "000002", "DOMINGO", "10:00 a 11:00");
        addHour(4, "000002", "SEGUNDA", "14:00 a 15:00");
        addHour(5, "000002", "SEGUNDA", "08:00 a 09:00");
        addHour(6, "000002", "SÁBADO", "08:00 a 09:00");
        addHour(7, "000001", "SEGUNDA", "06:00 a 07:00");
        addHour(8, "00'003", "TERÇA", "06:00 a 07:00");
        // Expected order for 000002: DOMINGO 10:00 (3), SEGUNDA 08:00 (5), SEGUNDA 14:00 (4),
        // SEXTA (1), SÁBADO (6), then the free-typed Feriados (2) last. Row 7 belongs to 000001
        // and row 8 to 00'003, so neither appears. Column 0 of each row is HOR_CONTROLE.
        const SqlStatement st = SchedulingRules::hoursQuery("000002");
        QList<int> order;
        for (const QVariantList& r : rows(*m_dm, st.sql, st.params))
            order << r.at(0).toInt();
        QCOMPARE(order, (QList<int>{3, 5, 4, 1, 6, 2}));
        const SqlStatement quoted = SchedulingRules::hoursQuery("00'003");
        // Only row 8 matches. Column 4 carries the professional's name, so the query returns the
        // MEDICO name with each hour.
        const QList<QVariantList> other = rows(*m_dm, quoted.sql, quoted.params);
        QCOMPARE(other.size(), 1);
        QCOMPARE(other.first().at(4).toString(), QString("Dr. O'Neil"));
    }

    void blocksQueryOrder() {
        // Inserts a block of one hour on a single day, in positional column order: control,
        // professional, start date, start time, end date and end time.
        const auto add = [this](int control, const QString& code, const QDate& d, int hour) {
            exec("INSERT INTO HORBLOQ VALUES (?, ?, ?, ?, ?, ?)",
                 {control, code, d, QTime(hour, 0), d, QTime(hour + 1, 0)});
        };
        add(1, "000002", QDate(2024, 5, 2), 8);
        add(2, "000002", QDate(2024, 5, 1), 14);
        add(3, "000002", QDate(2024, 5, 1), 9);
        add(4, "000001", QDate(2024, 4, 1), 9);
        // Sorted by start date, then start time: 3 (1 May 09:00), 2 (1 May 14:00), 1 (2 May
        // 08:00). Row 4 belongs to 000001 and is left out.
        const SqlStatement st = SchedulingRules::blocksQuery("000002");
        QList<int> order;
        for (const QVariantList& r : rows(*m_dm, st.sql, st.params))
            order << r.at(0).toInt();
        QCOMPARE(order, (QList<int>{3, 2, 1}));
    }

    // How a typed block is stored. "now" is 15/03/2024 16:45:30.
    void blockNormalisation_data() {
        // Each row pairs the four values as typed with the four expected in HORBLOQ. The rules fix
        // an end that is not after the start by moving it one minute past the start, and a missing
        // or earlier end date becomes the start date. An empty start becomes "now" without its
        // seconds.
        QTest::addColumn<BlockTimes>("typed");
        QTest::addColumn<BlockTimes>("stored");
        const QDate d(2024, 5, 10);
        const QDate today(2024, 3, 15);
        QTest::newRow("10:00 to 09:00 on one day") << BlockTimes{d, QTime(10, 0), d, QTime(9, 0)}
                                                   << BlockTimes{d, QTime(10, 0), d, QTime(10, 1)};
        // An end equal to the start is pushed one minute later, to 10:01, just like an earlier
        // end.
        QTest::newRow("equal times") << BlockTimes{d, QTime(10, 0), d, QTime(10, 0)}
                                     << BlockTimes{d, QTime(10, 0), d, QTime(10, 1)};
        QTest::newRow("end date first") << BlockTimes{d, QTime(8, 0), d.addDays(-2), QTime(12, 0)}
                                        << BlockTimes{d, QTime(8, 0), d, QTime(12, 0)};
        QTest::newRow("no end date") << BlockTimes{d, QTime(8, 0), QDate(), QTime(12, 0)}
                                     << BlockTimes{d, QTime(8, 0), d, QTime(12, 0)};
        // With now at 16:45:30, the start becomes 15/03/2024 16:45 with its seconds dropped. The
        // end becomes one minute later on the same day, 16:46.
        QTest::newRow("empty start") << BlockTimes{QDate(), QTime(), QDate(), QTime()}
                                     << BlockTimes{today, QTime(16, 45), today, QTime(16, 46)};
        QTest::newRow("midnight start kept")
            << BlockTimes{d, QTime(0, 0), d.addDays(1), QTime(0, 0)}
            << BlockTimes{d, QTime(0, 0), d.addDays(1), QTime(0, 0)};
        QTest::newRow("midnight end kept, later day")
            << BlockTimes{d, QTime(22, 0), d.addDays(1), QTime(0, 0)}
            << BlockTimes{d, QTime(22, 0), d.addDays(1), QTime(0, 0)};
        // 23:59 plus one minute rolls over, so the end becomes 00:00 on the following day rather
        // than 00:00 on the start day.
        QTest::newRow("23:59 plus a minute is the next day")
            << BlockTimes{d, QTime(23, 59), d, QTime(8, 0)}
            << BlockTimes{d, QTime(23, 59), d.addDays(1), QTime(0, 0)};
        QTest::newRow("several days") << BlockTimes{d, QTime(18, 0), d.addDays(3), QTime(7, 0)}
                                      << BlockTimes{d, QTime(18, 0), d.addDays(3), QTime(7, 0)};
    }
    // now is replaced by a fixed moment so the "empty start" row has a known result. Each typed
    // value that is invalid is posted as null.
    void blockNormalisation() {
        QFETCH(BlockTimes, typed);
        QFETCH(BlockTimes, stored);
        m_rules->now = [] {
            return QDateTime(QDate(2024, 3, 15), QTime(16, 45, 30));
        };
        TDataSet& ds = m_rules->blocks();
        ds.Append();
        const auto put = [&ds](const char* field, const QVariant& v) {
            ds.setFieldValue(field, v);
        };
        put("HORBLOQ_DATAINICIAL",
            typed.startDate.isValid() ? QVariant(typed.startDate) : QVariant());
        put("HORBLOQ_HORAINICIAL",
            typed.startTime.isValid() ? QVariant(typed.startTime) : QVariant());
        put("HORBLOQ_DATAFINAL", typed.endDate.isValid() ? QVariant(typed.endDate) : QVariant());
        put("HORBLOQ_HORAFINAL", typed.endTime.isValid() ? QVariant(typed.endTime) : QVariant());
        ds.Post();
        const QList<QVariantList> saved =
            rows(*m_dm, "SELECT HORBLOQ_CODMEDICO, HORBLOQ_DATAINICIAL, HORBLOQ_HORAINICIAL, "
                        "HORBLOQ_DATAFINAL, HORBLOQ_HORAFINAL FROM HORBLOQ");
        QCOMPARE(saved.size(), 1);
        const QVariantList& r = saved.first();
        QCOMPARE(r.at(0).toString(), QString("000002"));
        // Dates are compared as ISO text. Times are compared on their first five characters only,
        // hh:mm, whatever seconds the column returns.
        QCOMPARE(r.at(1).toString(), stored.startDate.toString(Qt::ISODate));
        QCOMPARE(r.at(2).toString().left(5), stored.startTime.toString("hh:mm"));
        QCOMPARE(r.at(3).toString(), stored.endDate.toString(Qt::ISODate));
        QCOMPARE(r.at(4).toString().left(5), stored.endTime.toString("hh:mm"));
        // The block takes the professional in front (000002), and the post triggers one save.
        QCOMPARE(m_saves, 1);
    }

    // With user control on, a deletion leaves its line in the user log after the commit.
    void deleteLogLines() {
        // User control needs a ready user store, a user and a login. The new user's id is expected
        // to be above 1, and CtrlUserActive is then switched on so that deletions are logged.
        AccessControl access(*m_dm);
        QVERIFY(access.store().ensureReady());
        UserRecord ana;
        ana.name = "Ana Souza";
        ana.login = "ana";
        QVERIFY(access.store().addUser(ana, "ana-senha-1") > 1);
        QVERIFY(access.LoginAutomatico("ana", "ana-senha-1"));
        access.CtrlUserActive = true;
        // A second SchedulingRules is built with the AccessControl, so its deletions can name the
        // logged-in user; m_rules from init stays alive alongside it.
        SchedulingRules rules(*m_dm, &access);
        rules.install();
        addHour(1, "000002", "SEGUNDA", "08:00 a 12:00");
        exec("INSERT INTO HORBLOQ VALUES (7, '000002', ?, ?, ?, ?)",
             {QDate(2020, 12, 24), QTime(8, 5), QDate(2020, 12, 24), QTime(14, 0)});
        // Both datasets are refreshed so they contain the rows just inserted by SQL, and Delete
        // then removes the current row of each.
        rules.hours().Refresh();
        rules.blocks().Refresh();
        rules.hours().Delete();
        rules.blocks().Delete();
        // Log lines are sorted by MSG, so the block line ("bloqueio") comes before the hour line
        // ("horário").
        QStringList lines;
        for (const QVariantList& r :
             rows(*m_dm, "SELECT MSG FROM UCTabLog WHERE NIVEL = 1 ORDER BY MSG"))
            lines << r.at(0).toString();
        // The block message writes its times in 12-hour form, so 14:00 appears as 02:00 PM, and
        // writes its dates as dd/MM/yyyy. Both lines end with the login and the user's name.
        QCOMPARE(lines,
                 (QStringList{"Foi excluído o bloqueio de horário 08:05 AM de 24/12/2020 até 02:00 "
                              "PM de 24/12/2020! do(a) Profissional: Dr. João, referente ao código "
                              "de registro: 7 pelo usuário: ana nome: Ana Souza",
                              "Foi excluído o horário de atendimento do(a) Profissional: Dr. João, "
                              "referente ao dia da semana: SEGUNDA no horário: 08:00 a 12:00 pelo "
                              "usuário: ana nome: Ana Souza"}));
        QCOMPARE(count("SELECT COUNT(*) FROM HORARIO"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM HORBLOQ"), 0);
    }
};

TAVORINE_TEST_MAIN(TestSchedulingRules)
#include "tst_schedulingrules.moc"
