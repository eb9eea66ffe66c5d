/*
 * Tests how TDM prepares a database through ConfigDB: creating a fresh one, running the upgrade
 * checks only when the stored version differs, rolling back a failed upgrade, and upgrading a
 * frozen older SQLite file with its rows. init selects each row's engine before any database is
 * made, and cleanup drops the server databases. Comparisons go through structure, rows and scalar,
 * whose engine-neutral output lets the same expectations hold on SQLite and PostgreSQL. The
 * installed ScriptedInteraction records any dialog, so a test can require that none was asked.
 */
#include "datatestsupport.h"

#include "core/scriptedinteraction.h"
#include "data/base.h"

#include "support/testmain.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

class TestDatabase : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        // This runs last in init, after the script is installed. A skip or failure here ends the
        // row before the test body makes a database.
        TAVORINE_USE_ENGINE_OF_ROW();
    }
    void cleanup() {
        setInteraction(nullptr);
        // Runs after the test body has returned, when its TDM objects are gone and their
        // connections closed.
        dropTestDatabases();
    }

    void newDatabaseHoldsExactlyTheSchema_data() { addEngineRows(); }
    void newDatabaseHoldsExactlyTheSchema() {
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath(QStringLiteral("new.ABS"))));
        QCOMPARE(dm.lastConfigOutcome(), TDM::ConfigOutcome::Created);

        const QMap<QString, int> expected = {
            {"ESPECIALIDADE", 2},    {"CONVENIO", 2},       {"MEDICO", 19},
            {"PACIENTE", 28},        {"EMPRESA", 15},       {"HORARIO", 7},
            {"HORBLOQ", 6},          {"TIPOCONSULTA", 2},   {"AGENDACONSULTA", 8},
            {"RELATORIO", 4},        {"PRONTUARIO", 4},     {"ACADFPGT", 7},
            {"PAGAMENTOS", 12},      {"CONTACOBR", 29},     {"COBRANCAS", 44},
            {"VERSAO", 2},           {"REDEUSERS", 3},      {"REDEMSG", 2},
            {"UCTABUSERSLOGGED", 5}, {"UCUSERS", 8},        {"UCPERMSEX", 4},
            {"UCPERMS", 3},          {"UCMSG", 7},          {"UCLOG", 4},
            {"ULTIMOCODIGO", 3},     {"CEPCACHE", 5},       {"RECEITASAUDE", 2},
            {"CNABSEQUENCIA", 3},    {"PRONTUARIODATA", 3}, {"EMAILENVIO", 7},
            {"LEMBRETEENVIO", 4},    {"LEMBRETEMODELO", 3}};
        const QMap<QString, QStringList> s = structure(dm);
        // Comparing the keys catches extra tables as well as missing ones.
        QCOMPARE(s.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // The pattern keeps lines with a space before any colon, which are the column lines,
            // and drops the "index:" lines, so the count is the number of columns.
            const QStringList columns = s.value(it.key()).filter(QRegularExpression("^[^:]+ "));
            QVERIFY2(columns.size() == it.value(), qPrintable(it.key()));
        }
        // Nullability and keys as declared.
        QVERIFY(s["PACIENTE"].contains("PAC_CODPACIENTE CHAR(6) 1 1"));
        QVERIFY(s["PACIENTE"].contains("PAC_PACIENTE VARCHAR(40) 1 0"));
        QVERIFY(s["PACIENTE"].contains("PAC_CEP VARCHAR(10) 0 0"));
        QVERIFY(s["COBRANCAS"].contains("VALORBOLETO BIGINT 1 0"));
        // The auto-increment column is the key (the server makes a key column NOT NULL).
        QCOMPARE(s["PAGAMENTOS"].filter(QRegularExpression("^CHAVE INTEGER [01] 1$")).size(), 1);
        QVERIFY(s["PACIENTE"].contains("index:IX_PACIENTE_NOME"));

        // A new database holds only its seed rows: the version row and one consultation type.
        // Every other table must be empty.
        QCOMPARE(rows(dm, "SELECT NumVers, Programa FROM VERSAO"),
                 (QList<QVariantList>{{"0", "Tavorine"}}));
        QCOMPARE(rows(dm, "SELECT TIP_CODTIPCONS, TIP_TIPO FROM TIPOCONSULTA"),
                 (QList<QVariantList>{{"000001", "Indefinido"}}));
        for (const QString& table : expected.keys())
            if (table != "VERSAO" && table != "TIPOCONSULTA")
                QVERIFY2(scalar(dm, "SELECT COUNT(*) FROM " + table).toInt() == 0,
                         qPrintable(table));
        QVERIFY(m_script.asked().isEmpty());
    }

    void checksRunOnlyWhenTheVersionDiffers_data() {
        QTest::addColumn<bool>("sameVersion");
        QTest::addColumn<bool>("columnRestored");
        for (const QString& engine : testEngines()) {
            engineRow(engine, "same version") << true << false;
            engineRow(engine, "other version") << false << true;
        }
    }
    // Each engine gets a row where the stored version equals the running one and a row where it is
    // older. Only the older version triggers the checks that restore the dropped MED_SEXO column.
    void checksRunOnlyWhenTheVersionDiffers() {
        QFETCH(bool, sameVersion);
        QFETCH(bool, columnRestored);
        const QString path = freshDatabasePath(QStringLiteral("version.ABS"));
        {
            TDM dm;
            QVERIFY(dm.ConfigDB(path));
            QSqlQuery q = dm.newQuery();
            QVERIFY(dm.ProcessaSQL(q, "ALTER TABLE MEDICO DROP COLUMN MED_SEXO", true));
            QVERIFY(dm.ProcessaSQL(q, "UPDATE VERSAO SET NumVers = ?", true,
                                   {sameVersion ? dm.runningVersion : QString("0.0.9.1")}));
            const QDateTime now = QDateTime::currentDateTime();
            // Three workstation rows: one given yesterday's date, one given today, one with a null
            // first value. Only "TODAY" remains after the second ConfigDB.
            QVERIFY(dm.ProcessaSQL(
                q, "INSERT INTO REDEUSERS VALUES (?, ?, ?), (?, ?, ?), (?, ?, ?)", true,
                {"OLD", now.addDays(-1), now, "TODAY", now, now, QVariant(), now, now}));
        }
        TDM dm;
        int menus = 0;
        // The menu hook must run exactly once while CadEmp is open, and CadEmp must be closed
        // again when ConfigDB returns.
        dm.AlterarMenu = [&] {
            QVERIFY(dm.CadEmp->Active());
            ++menus;
        };
        QVERIFY(dm.ConfigDB(path));
        QCOMPARE(dm.lastConfigOutcome(),
                 sameVersion ? TDM::ConfigOutcome::UpToDate : TDM::ConfigOutcome::Upgraded);
        QCOMPARE(dm.tableRecord("MEDICO").contains("MED_SEXO"), columnRestored);
        // The workstation clean-up and the menu captions run either way.
        QCOMPARE(rows(dm, "SELECT ComputerID FROM REDEUSERS"), (QList<QVariantList>{{"TODAY"}}));
        QCOMPARE(menus, 1);
        QVERIFY(!dm.CadEmp->Active());
    }

    // An upgrade is one unit: a failed step undoes the steps before it, the version stays
    // unstamped so the next start tries again, and the error handler hears why (rule 32 when
    // other workstations hold the database, the error report otherwise).
    void failedUpgradeChangesNothing_data() {
        QTest::addColumn<bool>("othersConnected");
        QTest::addColumn<int>("rule");
        QTest::newRow("a step fails") << false << 37;
        QTest::newRow("other workstations") << true << 32;
    }
    void failedUpgradeChangesNothing() {
        QFETCH(bool, othersConnected);
        QFETCH(int, rule);
        const QString older = freshDatabasePath(QStringLiteral("older.ABS"));
        QVERIFY(buildDatabaseFromScript(TAVORINE_FIXTURES_DIR "/older_database.sql", older));
        // Counts tables through sqlite_master, so this test only fits SQLite; its rows carry no
        // engine prefix and run there.
        const auto tables = [](TDM& dm) {
            return scalar(dm, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").toInt();
        };
        int before = 0;
        {
            TDM dm;
            QVERIFY(dm.AbreBancoDados(older));
            before = tables(dm);
            // PAGAMENTOS cannot be created while a view holds its name: a late step fails
            // after earlier tables were made.
            QSqlQuery q = dm.newQuery();
            QVERIFY(dm.ProcessaSQL(q, "CREATE VIEW PAGAMENTOS AS SELECT 1 AS x", true));
        }
        {
            TDM dm;
            // The connection count decides the rule: 2 means other workstations are connected
            // (rule 32), 1 means only this one (rule 37).
            dm.GetDBConnectionsCount = [othersConnected] {
                return othersConnected ? 2 : 1;
            };
            QVERIFY(!dm.ConfigDB(older));
            QCOMPARE(dm.lastConfigOutcome(), TDM::ConfigOutcome::UpgradeFailed);
            QVERIFY(!dm.Connected());
            QCOMPARE(classifyError(dm.lastUpgradeError(), {}).rule, rule);
        }
        {
            TDM dm;
            QVERIFY(dm.AbreBancoDados(older));
            // After the failed upgrade, the table count and the five charges are as they were.
            // Dropping the view lets the next ConfigDB succeed and carry six payment entries.
            QCOMPARE(tables(dm), before);
            QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), 5);
            QSqlQuery q = dm.newQuery();
            QVERIFY(dm.ProcessaSQL(q, "DROP VIEW PAGAMENTOS", true));
        }
        // The next start completes it.
        TDM dm;
        QVERIFY(dm.ConfigDB(older));
        QCOMPARE(dm.lastConfigOutcome(), TDM::ConfigOutcome::Upgraded);
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM PAGAMENTOS").toInt(), 6);
    }

    // The frozen older database is a SQLite file: a server database is always created by a
    // version that declares the whole layout.
    void olderDatabaseIsUpgradedKeepingEveryRow() {
        const QString older = freshDatabasePath(QStringLiteral("older.ABS"));
        QVERIFY(buildDatabaseFromScript(TAVORINE_FIXTURES_DIR "/older_database.sql", older));
        const QString fresh = freshDatabasePath(QStringLiteral("fresh.ABS"));
        QMap<QString, QStringList> expected;
        {
            TDM dm;
            // A database created fresh gives the reference structure, which the upgraded one must
            // match table by table.
            QVERIFY(dm.ConfigDB(fresh));
            expected = structure(dm);
        }

        TDM dm;
        QVERIFY(dm.ConfigDB(older));
        QCOMPARE(dm.lastConfigOutcome(), TDM::ConfigOutcome::Upgraded);
        const QMap<QString, QStringList> upgraded = structure(dm);
        QCOMPARE(upgraded.keys(), expected.keys());
        // Comparing per table makes a failure show which table's lines differ.
        for (const QString& table : expected.keys())
            QCOMPARE(upgraded[table], expected[table]);

        // Old rows kept, new columns empty.
        QCOMPARE(rows(dm, "SELECT PAC_CODPACIENTE, PAC_PACIENTE, PAC_DATANASCIMENTO, PAC_CELULAR "
                          "FROM PACIENTE ORDER BY 1"),
                 (QList<QVariantList>{{"000001", "Ana Lúcia Prado", "1980-05-17", QVariant()},
                                      {"000002", "Bruno Teixeira", "1975-11-02", QVariant()},
                                      {"000003", "Cecília Moura", QVariant(), QVariant()}}));
        // The names' search keys are filled for the rows already there.
        QCOMPARE(rows(dm, "SELECT PAC_NOMEBUSCA FROM PACIENTE ORDER BY PAC_CODPACIENTE"),
                 (QList<QVariantList>{{"ANA LUCIA PRADO"}, {"BRUNO TEIXEIRA"}, {"CECILIA MOURA"}}));
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM AGENDACONSULTA").toInt(), 3);
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM COBRANCAS").toInt(), 5);
        QCOMPARE(rows(dm, "SELECT MED_CODMEDICO, MED_MEDICO, MED_SEXO FROM MEDICO"),
                 (QList<QVariantList>{{"000001", "Dra. Helena Castro", QVariant()}}));
        QCOMPARE(rows(dm, "SELECT NumVers, Programa FROM VERSAO"),
                 (QList<QVariantList>{{"0", "Tavorine"}}));
        QCOMPARE(rows(dm, "SELECT TIP_CODTIPCONS, TIP_TIPO FROM TIPOCONSULTA"),
                 (QList<QVariantList>{{"000001", "Indefinido"}}));
        // The bank accounts keep their bank code and index, in key order.
        QCOMPARE(rows(dm, "SELECT Banco, BCIndex FROM CONTACOBR ORDER BY ChaveContaCorrente"),
                 (QList<QVariantList>{{"237", 5}, {"104", 3}, {"999", 0}}));

        // The older charges carried into the payment control: a single charge, a monthly
        // series from the 31st, a weekly series; the series without a period is not carried.
        // A series owes its value once: split exactly over its instalments (the odd cent to
        // the first), the paid value laid over them in order.
        const QList<QVariantList> expectedEntries = {
            {"000001", "Ana Lúcia Prado", 15000, 15000, "2023-01-10", "2023-01-20", "2023-01-20", 1,
             QVariant()},
            {"000002", "Bruno Teixeira", 10000, 0, "2023-01-05", "2023-01-31", QVariant(), 2, 2},
            {"000002", "Bruno Teixeira", 10000, 0, "2023-01-05", "2023-02-28", QVariant(), 2, 2},
            {"000002", "Bruno Teixeira", 10000, 0, "2023-01-05", "2023-03-31", QVariant(), 2, 2},
            {"000003", "Cecília Moura", 4001, 4001, "2023-06-01", "2023-06-07", "2023-06-07", 5, 5},
            {"000003", "Cecília Moura", 4000, 999, "2023-06-01", "2023-06-14", "2023-06-07", 5, 5},
        };
        // Worked numbers: Bruno's series due from the 31st clamps to each month's last day (01-31,
        // 02-28, 03-31). Cecília's 8001 over two instalments is 4001 + 4000. Her payment of 5000
        // fills the first instalment's 4001 and leaves 999 on the second.
        QCOMPARE(rows(dm, "SELECT CodCli, NomeCli, ValorCobr, ValorPago, DataCobr, DataVenc, "
                          "DataPagto, ChaveCobr, CodRecor FROM PAGAMENTOS ORDER BY Chave"),
                 expectedEntries);
    }
};

TAVORINE_TEST_MAIN(TestDatabase)
#include "tst_database.moc"
