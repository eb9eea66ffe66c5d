/*
 * Qt Test cases for the data module's routines, many of them run once per database engine through
 * data-driven rows. Before each test, init installs a scripted interaction and builds a fresh TDM
 * on a new database; cleanup releases it and drops the test databases. The tests cover next-code
 * generation with Maximo, zero padding, period date arithmetic, refused statements and scripts,
 * mapping engine errors to conditions, recovery from a lost server connection and progress
 * reporting. The scripted interaction records every question and progress event, so tests can
 * check whether the user was told anything.
 */
#include "datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "core/serveraddress.h"
#include "data/base.h"
#include "data/periodo.h"

#include "support/testmain.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

class TestDataRoutines : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    // Rebuilt for each test in init and released in cleanup, so no state carries from one test to
    // the next.
    std::unique_ptr<TDM> m_dm;

private slots:
    void init() {
        m_script.clear();
        // Installed before the TDM exists, so anything the TDM asks from then on is recorded in
        // m_script.
        setInteraction(&m_script);
        TAVORINE_USE_ENGINE_OF_ROW();
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(freshDatabasePath(QStringLiteral("routines.ABS"))));
    }
    void cleanup() {
        // The TDM is released first so its connection is closed before dropTestDatabases removes
        // the databases under it.
        m_dm.reset();
        setInteraction(nullptr);
        dropTestDatabases();
    }

    // Maximo returns the highest stored code plus one, padded to six digits. "after 000009" yields
    // 000010 from the maximum, not from the last insert. "gap kept" yields 000100 rather than
    // filling the gap at 000002. "integer column" stores 9, 12 and 100 and yields 000101, so
    // values are compared as numbers; as text, "9" would win.
    void maximo_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("next");
        for (const QString& e : testEngines()) {
            engineRow(e, "empty") << "ESPECIALIDADE"
                                  << "ESP_CODESPECIALIDADE" << QStringList{} << "000001";
            engineRow(e, "after 000009")
                << "ESPECIALIDADE"
                << "ESP_CODESPECIALIDADE" << QStringList{"000009", "000002"} << "000010";
            engineRow(e, "gap kept")
                << "ESPECIALIDADE"
                << "ESP_CODESPECIALIDADE" << QStringList{"000001", "000099"} << "000100";
            engineRow(e, "integer column")
                << "HORARIO"
                << "HOR_CONTROLE" << QStringList{"9", "12", "100"} << "000101";
        }
        // Codes longer than their column fit only where the engine ignores declared sizes.
        QTest::newRow("seven digits")
            << "ESPECIALIDADE"
            << "ESP_CODESPECIALIDADE" << QStringList{"999999"} << "1000000";
        // As text "999999" sorts above "1000000", so getting 1000001 shows the maximum is taken
        // numerically and padding never shortens a longer result.
        QTest::newRow("past seven digits")
            << "ESPECIALIDADE"
            << "ESP_CODESPECIALIDADE" << QStringList{"999999", "1000000"} << "1000001";
    }
    void maximo() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QStringList, stored);
        QFETCH(QString, next);
        QSqlQuery q = m_dm->newQuery();
        for (const QString& value : stored) {
            // HORARIO needs its other required columns filled. ESPECIALIDADE takes only a code and
            // a name.
            const QString sql = table == "HORARIO"
                                    ? "INSERT INTO HORARIO (HOR_CONTROLE, HOR_CODMEDICO, "
                                      "HOR_HORARIO, HOR_DIASEMANA) "
                                      "VALUES (?, '000001', '08:00 a 08:30', 'SEGUNDA')"
                                    : "INSERT INTO ESPECIALIDADE VALUES (?, 'Pediatria')";
            // HORARIO values are bound as integers so the control column holds numbers; the other
            // tables get the code as text.
            QVERIFY(m_dm->ProcessaSQL(q, sql, true,
                                      {table == "HORARIO" ? QVariant(value.toInt()) : value}));
        }
        QCOMPARE(m_dm->Maximo(column, table), next);
    }

    void maximoStopsSilentlyOnAnythingButANumber_data() { addEngineRows(); }
    // A code such as '00000A' cannot be incremented, and an unchecked table name is refused. Both
    // cases throw Abort without asking the user anything.
    void maximoStopsSilentlyOnAnythingButANumber() {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(
            m_dm->ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES ('00000A', 'Pediatria')", true));
        QVERIFY_THROWS_EXCEPTION(Abort, m_dm->Maximo("ESP_CODESPECIALIDADE", "ESPECIALIDADE"));
        // Names are never pasted unchecked.
        QVERIFY_THROWS_EXCEPTION(Abort, m_dm->Maximo("ESP_CODESPECIALIDADE", "X; DROP TABLE Y"));
        QVERIFY(m_script.asked().isEmpty());
    }

    void retZero_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("padded");
        // Text is left-padded with zeros up to the width. Text at or past the width comes back
        // unchanged, and empty text becomes all zeros.
        QTest::newRow("123") << "123" << 6 << "000123";
        QTest::newRow("exact") << "123456" << 6 << "123456";
        QTest::newRow("longer") << "1234567" << 6 << "1234567";
        QTest::newRow("empty") << "" << 3 << "000";
    }
    void retZero() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, padded);
        QCOMPARE(RetZero(text, width), padded);
    }

    // Period codes 1 and 2 step by days (31 Jan + 2×7 = 14 Feb; 31 Jan + 15 = 15 Feb). Codes 3 to
    // 7 step by 1, 2, 3, 6 and 12 months, with the day clamped to the month's end. Each
    // installment counts from the first date: the third monthly one from 31 Jan is 31 Mar, not 28
    // Mar. Installment 1, code 0 and unknown codes return the first date.
    void retornaDataPeriodo_data() {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("installment");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("expected");
        const QDate jan31(2023, 1, 31);
        QTest::newRow("monthly 31 Jan, 2nd") << 3 << 2 << jan31 << QDate(2023, 2, 28);
        QTest::newRow("monthly 31 Jan, 3rd") << 3 << 3 << jan31 << QDate(2023, 3, 31);
        QTest::newRow("monthly leap year") << 3 << 2 << QDate(2024, 1, 31) << QDate(2024, 2, 29);
        QTest::newRow("first is the date") << 3 << 1 << jan31 << jan31;
        QTest::newRow("weekly, 3rd") << 1 << 3 << jan31 << QDate(2023, 2, 14);
        QTest::newRow("fortnightly, 2nd") << 2 << 2 << jan31 << QDate(2023, 2, 15);
        QTest::newRow("bimonthly from 31 Dec")
            << 4 << 2 << QDate(2023, 12, 31) << QDate(2024, 2, 29);
        QTest::newRow("quarterly, 5th") << 5 << 5 << QDate(2023, 5, 31) << QDate(2024, 5, 31);
        QTest::newRow("half-yearly") << 6 << 2 << QDate(2023, 8, 31) << QDate(2024, 2, 29);
        QTest::newRow("yearly from 29 Feb") << 7 << 2 << QDate(2024, 2, 29) << QDate(2025, 2, 28);
        QTest::newRow("code 0") << 0 << 5 << jan31 << jan31;
        QTest::newRow("unknown code") << 9 << 3 << jan31 << jan31;
    }
    void retornaDataPeriodo() {
        QFETCH(int, period);
        QFETCH(int, installment);
        QFETCH(QDate, first);
        QFETCH(QDate, expected);
        QCOMPARE(RetornaDataPeriodo(period, installment, first), expected);
    }

    void rejectedStatementLeavesNoTraceAndReportsFailure_data() { addEngineRows(); }
    // Every failure here comes back as a false result, never as a question to the user.
    void rejectedStatementLeavesNoTraceAndReportsFailure() {
        QSqlQuery q = m_dm->newQuery();
        // A required value missing: refused, nothing written, no question asked.
        QVERIFY(!m_dm->ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES (?, ?)", true,
                                   {"000001", QVariant()}));
        // A refused statement leaves the query inactive, with no result set to read.
        QVERIFY(!q.isActive());
        // A script stops at its first refused statement and keeps none of them.
        QVERIFY(!m_dm->ProcessaScript(
            {{"INSERT INTO ESPECIALIDADE VALUES (?, ?)", {"000001", "Pediatria"}},
             {"INSERT INTO ESPECIALIDADE VALUES (?, ?)", {"000001", "Duplicada"}}}));
        // The second insert repeats the first one's code. The count of zero shows the first insert
        // was undone along with it.
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM ESPECIALIDADE").toInt(), 0);
        // A value that looks like SQL is stored as text.
        const QString name = "x'); DELETE FROM TIPOCONSULTA; --";
        // Parameters are bound, not pasted into the SQL. The quote and semicolon are stored
        // verbatim, and TIPOCONSULTA keeps its one seed row.
        QVERIFY(m_dm->ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES (?, ?)", true,
                                  {"000002", name}));
        QCOMPARE(scalar(*m_dm, "SELECT ESP_ESPECIALIDADE FROM ESPECIALIDADE").toString(), name);
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM TIPOCONSULTA").toInt(), 1);
        QVERIFY(m_script.asked().isEmpty());
    }

    void unreadableWorkstationTableStopsTheNotices_data() { addEngineRows(); }
    // StopNotices must not fire while REDEUSERS is readable. It fires once, together with a false
    // result, when reading REDEUSERS fails.
    void unreadableWorkstationTableStopsTheNotices() {
        int stops = 0;
        m_dm->StopNotices = [&] {
            ++stops;
        };
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(m_dm->ProcessaSQL(q, "SELECT * FROM REDEUSERS", false));
        QCOMPARE(stops, 0);
        QVERIFY(m_dm->ProcessaSQL(q, "DROP TABLE REDEUSERS", true));
        QVERIFY(!m_dm->ProcessaSQL(q, "SELECT * FROM REDEUSERS", false));
        QCOMPARE(stops, 1);
    }

    // Conditions are stored as int so the column type stays a plain QTest type. The "other" row
    // expects no table or column to be named.
    void engineErrorsNameTheirCondition_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<int>("condition");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        for (const QString& e : testEngines()) {
            engineRow(e, "unique")
                << "INSERT INTO TIPOCONSULTA VALUES (?, ?)" << QVariantList{"000001", "Retorno"}
                << int(EngineCondition::UniqueViolation) << "TIPOCONSULTA"
                << "TIP_CODTIPCONS";
            engineRow(e, "not null")
                << "INSERT INTO ESPECIALIDADE VALUES (?, ?)" << QVariantList{"000001", QVariant()}
                << int(EngineCondition::NotNullViolation) << "ESPECIALIDADE"
                << "ESP_ESPECIALIDADE";
            engineRow(e, "other") << "INSERT INTO NAOEXISTE VALUES (?)" << QVariantList{1}
                                  << int(EngineCondition::None) << ""
                                  << "";
        }
    }
    void engineErrorsNameTheirCondition() {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(int, condition);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QSqlQuery q = m_dm->newQuery();
        QVERIFY(!m_dm->ProcessaSQL(q, sql, true, params));
        // ProcessaSQL keeps the error to itself: run it again where it can be read.
        QSqlQuery raw = m_dm->newQuery();
        // Some engines reject a missing table at prepare and others only at exec. Either path
        // leaves an error to read.
        QVERIFY(raw.prepare(sql) || raw.lastError().isValid());
        for (const QVariant& p : params)
            raw.addBindValue(p);
        QVERIFY(!raw.exec());
        // The connection's dialect turns the raw QSqlError into a condition plus the table and
        // column it names.
        const EngineError e = m_dm->dialect().engineError(raw.lastError());
        QCOMPARE(int(e.condition), condition);
        QCOMPARE(e.table, table);
        QCOMPARE(e.column, column);
    }

    // Every engine code the error rules react to, as each engine reports it.
    void engineCodes_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("condition");
        using C = EngineCondition;
        // Each row gives the driver name, the engine's native code and message, and the condition
        // the dialect must derive from them.
        const auto row = [](const char* name, const char* driver, const char* code,
                            const char* text, C c) {
            QTest::newRow(name) << driver << code << text << int(c);
        };
        row("sqlite busy", "QSQLITE", "5", "database is locked", C::TableLocked);
        row("sqlite locked", "QSQLITE", "6", "database table is locked", C::TableLocked);
        row("sqlite unique", "QSQLITE", "2067",
            "UNIQUE constraint failed: CONVENIO.CON_CODCONVENIO", C::UniqueViolation);
        row("sqlite not null", "QSQLITE", "1299",
            "NOT NULL constraint failed: CONVENIO.CON_CONVENIO", C::NotNullViolation);
        row("sqlite read-only", "QSQLITE", "8", "attempt to write a readonly database",
            C::ReadOnly);
        row("sqlite corrupt", "QSQLITE", "11", "database disk image is malformed", C::Damaged);
        row("sqlite not a database", "QSQLITE", "26", "file is not a database", C::Damaged);
        row("sqlite syntax", "QSQLITE", "1", "near \"X\": syntax error", C::None);
        row("pg unique", "QPSQL", "23505", "duplicate key value", C::UniqueViolation);
        row("pg not null", "QPSQL", "23502", "null value in column \"x\"", C::NotNullViolation);
        row("pg lock not available", "QPSQL", "55P03", "could not obtain lock", C::TableLocked);
        row("pg deadlock", "QPSQL", "40P01", "deadlock detected", C::TableLocked);
        row("pg serialization", "QPSQL", "40001", "could not serialize access", C::EditChanged);
        row("pg read-only", "QPSQL", "25006", "read-only transaction", C::ReadOnly);
        row("pg too many connections", "QPSQL", "53300", "too many clients", C::ConnectionLimit);
        row("pg connection failure", "QPSQL", "08006", "connection failure", C::ConnectionLost);
        row("pg admin shutdown", "QPSQL", "57P01", "terminating connection", C::ConnectionLost);
        // With no code at all, the message text alone must identify a lost connection.
        row("pg closed without a code", "QPSQL", "", "server closed the connection unexpectedly",
            C::ConnectionLost);
        row("pg data corrupted", "QPSQL", "XX001", "invalid page", C::Damaged);
        row("pg syntax", "QPSQL", "42601", "syntax error", C::None);
    }
    void engineCodes() {
        QFETCH(QString, driver);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(int, condition);
        // The error is built by hand, so no connection is needed; only the driver name picks the
        // dialect.
        const QSqlError error({}, text, QSqlError::StatementError, code);
        QCOMPARE(int(SqlDialect::forDriver(driver)->engineError(error).condition), condition);
    }

    void lostServerConnectionIsReportedAndRestored_data() {
        QTest::addColumn<QString>("engine");
        // Needs a server that can end another backend, so this test has only a PostgreSQL row.
        QTest::newRow("PostgreSQL") << "PostgreSQL";
    }
    void lostServerConnectionIsReportedAndRestored() {
        QSqlQuery q = m_dm->newQuery();
        // The backend pid identifies m_dm's own server session, which is ended below.
        QVERIFY(m_dm->ProcessaSQL(q, "SELECT pg_backend_pid()", false));
        QVERIFY(q.next());
        const int pid = q.value(0).toInt();
        // The result is released before the session is ended, so the next failure comes from the
        // lost connection and not from a pending result.
        q.finish();
        // The server ends the connection, as when it restarts.
        {
            // A separate named connection, so m_dm's own connection is left untouched until the
            // server ends it.
            QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "killer");
            const std::optional<ServerAddress> a = ServerAddress::parse(testServerAddress());
            admin.setHostName(a->host);
            admin.setPort(a->port);
            admin.setUserName(a->user);
            admin.setDatabaseName(a->database);
            QVERIFY(admin.open());
            QSqlQuery kill(admin);
            QVERIFY(kill.prepare("SELECT pg_terminate_backend(?)"));
            kill.addBindValue(pid);
            QVERIFY(kill.exec());
            admin.close();
        }
        // Called after the block, once admin and kill are out of scope, because Qt warns when a
        // connection still in use is removed.
        QSqlDatabase::removeDatabase("killer");

        // The first statement after the kill fails, marks the connection as lost and shows exactly
        // one notice.
        QVERIFY(!m_dm->ProcessaSQL(q, "SELECT COUNT(*) FROM TIPOCONSULTA", false));
        QVERIFY(m_dm->connectionLost());
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text,
                 QString("A conexão com o servidor do banco de dados foi perdida. O programa "
                         "tentará reconectar na próxima operação."));
        // The next action connects again.
        QVERIFY(m_dm->ProcessaSQL(q, "SELECT COUNT(*) FROM TIPOCONSULTA", false));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(!m_dm->connectionLost());
        // Datasets work again on the new connection; TBTipCons reads the seed row.
        m_dm->TBTipCons->Open();
        QCOMPARE(m_dm->TBTipCons->FieldByName("TIP_TIPO").toString(), QString("Indefinido"));
        // Reconnecting shows no further notice.
        QCOMPARE(m_script.asked().size(), 1);
    }

    // Only AGENDACONSULTA gets its own caption; every other dataset shows the record count as the
    // caption and the remaining records as the label.
    void processDataSetCaptions_data() {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("label");
        QTest::newRow("appointments") << "AGENDACONSULTA"
                                      << "Carregando registros dos agendamentos..."
                                      << "Processando registro Nº: 1 de 4";
        QTest::newRow("other") << "TBPacient"
                               << "Processando registro Nº: 1 de 4"
                               << "Registros restantes: 3";
    }
    void processDataSetCaptions() {
        QFETCH(QString, dataset);
        QFETCH(QString, caption);
        QFETCH(QString, label);
        QList<int> bar;
        m_dm->StatusProgress = [&](int p) {
            bar << p;
        };
        // Record 1 of 4 sets the bar to 25. Record 4 of 4 sets it to 100 and then to 0 and hides
        // the progress window, which gives {25, 100, 0}.
        m_dm->ProcessDataSet(dataset, 1, 4);
        QVERIFY(m_script.progressVisible());
        QString shownCaption;
        QString shownLabel;
        // Events are replayed in order, so the last caption and the last label shown win.
        for (const auto& e : m_script.progressEvents()) {
            if (e.type == ScriptedInteraction::ProgressEvent::Type::Caption)
                shownCaption = e.text;
            if (e.type == ScriptedInteraction::ProgressEvent::Type::Label)
                shownLabel = e.text;
        }
        QCOMPARE(shownCaption, caption);
        QCOMPARE(shownLabel, label);
        m_dm->ProcessDataSet(dataset, 4, 4);
        QVERIFY(!m_script.progressVisible());
        QCOMPARE(bar, (QList<int>{25, 100, 0}));
    }
};

// Expands to the test runner's main for this class.
TAVORINE_TEST_MAIN(TestDataRoutines)
#include "tst_dataroutines.moc"
