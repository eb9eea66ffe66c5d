// Workstations as separate processes on one database (a SQLite file, or the test server), each
// step ordered through their stdin and stdout: what one saves or deletes while another edits,
// and new records saved at the same moment.
#include "../data/datatestsupport.h"
#include "reliabilityunits.h"
#include "stationprocess.h"

#include "data/base.h"

#include "support/testmain.h"

#include <QSet>
#include <QSqlQuery>

#include <memory>

namespace {

const QString code = QStringLiteral("PAC_CODPACIENTE");
const QString note = QStringLiteral("PAC_OBSERVACAO");

} // namespace

class TestTwoStations : public QObject {
    Q_OBJECT

    QString m_path;
    std::unique_ptr<TDM> m_dm;
    std::vector<std::unique_ptr<StationProcess>> m_stations;

    void exec(const QString& sql, const QVariantList& params = {}) {
        QSqlQuery q = m_dm->newQuery();
        QVERIFY2(m_dm->ProcessaSQL(q, sql, true, params), qPrintable(sql));
    }
    void addPatient(const QString& patientCode, const QString& name) {
        exec(QStringLiteral("INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
                            "VALUES (?, '000001', ?)"),
             {patientCode, name});
    }
    // A started workstation on the test's database.
    StationProcess* station() {
        m_stations.push_back(std::make_unique<StationProcess>());
        StationProcess* s = m_stations.back().get();
        if (!s->serve(m_path))
            qWarning("%s", qPrintable(s->why()));
        return s;
    }
    QVariant stored(const QString& column, const QString& patientCode) {
        return scalar(
            *m_dm, QStringLiteral("SELECT %1 FROM PACIENTE WHERE PAC_CODPACIENTE = ?").arg(column),
            {patientCode});
    }

    // A new database of the row's engine, with the health plan every patient names.
    void createDatabase() {
        m_path = freshDatabasePath(QStringLiteral("stations.ABS"));
        m_dm = std::make_unique<TDM>();
        QVERIFY(m_dm->ConfigDB(m_path));
        exec(QStringLiteral("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) "
                            "VALUES ('000001', 'Particular')"));
    }

private slots:
    void cleanup() {
        for (auto& s : m_stations)
            s->quit();
        m_stations.clear();
        m_dm.reset();
        dropTestDatabases();
    }

    // Both start editing; A saves; B's save meets the changed-elsewhere conflict, keeps B's
    // typing, and A's text stays stored.
    void sameRecordEditedTwice_data() { addEngineRows(); }
    void sameRecordEditedTwice() {
        TAVORINE_USE_ENGINE_OF_ROW();
        createDatabase();
        addPatient(QStringLiteral("000001"), QStringLiteral("Ana Lima"));
        StationProcess* a = station();
        StationProcess* b = station();
        QCOMPARE(a->ask({"edit", "000001"}).value(0), QString("editing"));
        QCOMPARE(b->ask({"edit", "000001"}).value(0), QString("editing"));
        QCOMPARE(a->ask({"set", note, "Alergia a dipirona"}).value(0), QString("set"));
        QCOMPARE(a->ask({"post"}), QStringList({"posted", "000001"}));
        QCOMPARE(b->ask({"set", note, "Retorno em 30 dias"}).value(0), QString("set"));

        const QStringList answer = b->ask({"post"});
        QCOMPARE(answer.value(0), QString("conflict"));
        QCOMPARE(answer.value(1), QString("EditChanged"));
        // B is still editing, with its text in the buffer.
        QCOMPARE(
            b->ask({"get", note}),
            QStringList({"value", QString::number(int(DataSetState::Edit)), "Retorno em 30 dias"}));
        QCOMPARE(stored(note, "000001").toString(), QString("Alergia a dipirona"));
        QCOMPARE(stored("PAC_PACIENTE", "000001").toString(), QString("Ana Lima"));
    }

    // B edits the newest patient; A deletes it and saves a new one (SQLite gives the new row
    // the deleted row's id): B's save is refused as deleted elsewhere, the new patient keeps
    // what A typed and gets a code of its own. The patients were saved through the register
    // rules, or came with a database older than the codes' high-water mark.
    void newestDeletedWhileEdited_data() {
        QTest::addColumn<bool>("olderDatabase");
        for (const QString& engine : testEngines()) {
            engineRow(engine, "saved here") << false;
            engineRow(engine, "older database") << true;
        }
    }
    void newestDeletedWhileEdited() {
        QFETCH(bool, olderDatabase);
        TAVORINE_USE_ENGINE_OF_ROW();
        createDatabase();
        if (olderDatabase) {
            // Patients saved before the database had its table of codes given: the upgrade
            // adds the table to a database that already holds them.
            addPatient(QStringLiteral("000001"), QStringLiteral("Ana Lima"));
            addPatient(QStringLiteral("000002"), QStringLiteral("Bruno Souza"));
            exec(QStringLiteral("DROP TABLE ULTIMOCODIGO"));
            QVERIFY(m_dm->ConfigDB(m_path));
            QCOMPARE(m_dm->lastConfigOutcome(), TDM::ConfigOutcome::Upgraded);
        }
        StationProcess* a = station();
        StationProcess* b = station();
        if (!olderDatabase) {
            QCOMPARE(a->ask({"new", "Ana Lima"}), QStringList({"posted", "000001"}));
            QCOMPARE(a->ask({"new", "Bruno Souza"}), QStringList({"posted", "000002"}));
        }
        QCOMPARE(b->ask({"edit", "000002"}).value(0), QString("editing"));
        QCOMPARE(b->ask({"set", note, "Nota de B"}).value(0), QString("set"));
        QCOMPARE(a->ask({"delete", "000002"}).value(0), QString("deleted"));
        const QStringList created = a->ask({"new", "Carla Dias"});
        QCOMPARE(created.value(0), QString("posted"));
        const QString carla = created.value(1);

        // First that the edit never lands on the new patient, then that it is told as the
        // deletion it is, which needs the deleted code not to have been given again.
        const QStringList answer = b->ask({"post"});
        QCOMPARE(answer.value(0), QString("conflict"));
        QCOMPARE(b->ask({"get", note}).value(2), QString("Nota de B"));
        QCOMPARE(stored("PAC_PACIENTE", carla).toString(), QString("Carla Dias"));
        QVERIFY(stored(note, carla).toString().isEmpty());
        QCOMPARE(
            scalar(*m_dm, "SELECT COUNT(*) FROM PACIENTE WHERE PAC_OBSERVACAO = ?", {"Nota de B"})
                .toInt(),
            0);
        QCOMPARE(scalar(*m_dm, "SELECT COUNT(*) FROM PACIENTE").toInt(), 2);
        QVERIFY2(carla != QLatin1String("000002"), "the deleted patient's code was given again");
        QCOMPARE(answer.value(1), QString("EditDeleted"));
    }

    // Several workstations each save whole patients at the same moment: every save goes
    // through, every patient has its own code and its whole unit.
    void newRecordsSavedAtOnce_data() {
        QTest::addColumn<int>("stations");
        QTest::addColumn<int>("each");
        for (const QString& engine : testEngines()) {
            engineRow(engine, "two workstations") << 2 << 40;
            engineRow(engine, "four workstations") << 4 << 20;
        }
    }
    void newRecordsSavedAtOnce() {
        TAVORINE_USE_ENGINE_OF_ROW();
        createDatabase();
        QFETCH(int, stations);
        QFETCH(int, each);
        QList<StationProcess*> all;
        for (int i = 0; i < stations; ++i)
            all << station();
        // Every workstation is ready before any starts, so the saves overlap.
        for (int i = 0; i < stations; ++i)
            all[i]->send({"insert", QString::number(each), QStringLiteral("Estação %1").arg(i)});
        QStringList failures;
        for (StationProcess* s : all) {
            for (QString line = s->nextLine(120000);; line = s->nextLine(120000)) {
                QVERIFY2(!line.isEmpty(), "a workstation stopped answering");
                if (line.startsWith(QLatin1String("inserted")))
                    break;
                failures << line;
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 5).join(QLatin1Char('\n'))));

        const QList<QVariantList> patients =
            rows(*m_dm, "SELECT PAC_CODPACIENTE, PAC_PACIENTE FROM PACIENTE");
        QCOMPARE(patients.size(), stations * each);
        QSet<QString> codes;
        QSet<QString> names;
        for (const QVariantList& p : patients) {
            codes.insert(p.value(0).toString());
            names.insert(p.value(1).toString());
        }
        QCOMPARE(codes.size(), stations * each);
        for (int i = 0; i < stations; ++i)
            for (int n = 1; n <= each; ++n)
                QVERIFY(names.contains(QStringLiteral("Estação %1-%2").arg(i).arg(n)));
        QCOMPARE(halfDoneUnits(*m_dm), QStringList());
    }

    // Another workstation holds the file locked while this one starts: the start waits for
    // it, and a lock held past the wait is reported as busy, never as a damaged file.
    void lockedFileAtStart_data() {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("opens");
        // A file lock: SQLite only.
        engineRow("SQLite", "released during the wait") << 1500 << true;
        engineRow("SQLite", "held past the wait") << 14000 << false;
    }
    void lockedFileAtStart() {
        QFETCH(int, holdMs);
        QFETCH(bool, opens);
        TAVORINE_USE_ENGINE_OF_ROW();
        createDatabase();
        m_dm.reset();
        StationProcess* other = station();
        other->send({"hold", QString::number(holdMs)});
        QCOMPARE(other->nextLine(), QString("locked"));

        TDM dm;
        int damageReactions = 0;
        dm.OnDamaged = [&](const QString&) {
            ++damageReactions;
        };
        QCOMPARE(dm.ConfigDB(m_path), opens);
        QCOMPARE(damageReactions, 0);
        QVERIFY(!dm.damagedOnOpen());
        if (!opens)
            QCOMPARE(dm.dialect().engineError(dm.lastOpenError()).condition,
                     EngineCondition::TableLocked);
        QCOMPARE(other->nextLine(), QString("released"));
        if (!opens)
            QVERIFY(dm.ConfigDB(m_path));
        // The clinic's own file, not a new empty one.
        QVERIFY(dm.lastConfigOutcome() != TDM::ConfigOutcome::Created);
        QCOMPARE(scalar(dm, "SELECT CON_CONVENIO FROM CONVENIO").toString(), QString("Particular"));
    }
};

TAVORINE_TEST_MAIN(TestTwoStations)
#include "tst_twostations.moc"
