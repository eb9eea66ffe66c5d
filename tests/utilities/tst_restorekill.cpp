// A restore killed (SIGKILL) at random moments leaves a database that opens and is wholly the
// old one or wholly the new one.
//   TAVORINE_KILLS      kills (8 unless set)
//   TAVORINE_KILL_SEED  seed of the kill moments (fixed default)
#include "data/base.h"
#include "utilities/backup/savebackup.h"

#include "support/testmain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// An unset, non-numeric, zero or negative value gives the fallback: TAVORINE_KILLS=0 still runs 8
// kills.
int environmentNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The integrity verdict and the patients' marks ("A" or "B", one per patient) of the file.
struct State {
    QString integrity;
    // -1 marks that the count query never ran or failed.
    int patients = -1;
    // Distinct first letters of the names, split on commas, so a file mixing both sources yields
    // {"A", "B"}.
    QStringList marks;
};

State stateOf(const QString& path) {
    State s;
    const QString name = QStringLiteral("restorekill-check");
    {
        // A named connection so it never collides with the default one the program's TDM may use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("PRAGMA integrity_check")))
                while (q.next())
                    s.integrity += q.value(0).toString();
            if (q.exec(QStringLiteral("SELECT COUNT(*), GROUP_CONCAT(DISTINCT "
                                      "SUBSTR(PAC_PACIENTE, 1, 1)) FROM PACIENTE")) &&
                q.next()) {
                s.patients = q.value(0).toInt();
                s.marks = q.value(1).toString().split(QLatin1Char(','));
            }
        } else {
            s.integrity = QStringLiteral("not opened: ") + db.lastError().text();
        }
    }
    // The inner scope has ended db and q first; Qt warns, and keeps the connection alive, if
    // copies are still in use when it is removed.
    QSqlDatabase::removeDatabase(name);
    return s;
}

} // namespace

class TestRestoreKill : public QObject {
    Q_OBJECT

    static bool makeClinic(const QString& path, int patients, const QString& mark) {
        // The whole fill runs in one transaction; any failed insert returns false without
        // committing.
        TDM dm;
        if (!dm.ConfigDB(path) || !dm.beginTransaction())
            return false;
        QSqlQuery q = dm.newQuery();
        if (!dm.ProcessaSQL(q,
                            QStringLiteral("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) "
                                           "VALUES ('000001', 'Particular')"),
                            true))
            return false;
        // Codes are padded to six digits (i = 7 gives "000007") and names start with the mark, so
        // the first letter tells which source a row came from.
        for (int i = 1; i <= patients; ++i)
            if (!dm.ProcessaSQL(q,
                                QStringLiteral("INSERT INTO PACIENTE (PAC_CODPACIENTE, "
                                               "PAC_CODCONVENIO, PAC_PACIENTE) VALUES (?, "
                                               "'000001', ?)"),
                                true,
                                {QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')),
                                 QStringLiteral("%1 Paciente de teste número %2 com um nome longo")
                                     .arg(mark)
                                     .arg(i)}))
                return false;
        return dm.commitTransaction();
    }

private slots:
    void killedRestoreLeavesOldOrNew() {
        QTemporaryDir dir;
        const int kills = environmentNumber("TAVORINE_KILLS", 8);
        // A fixed default seed makes the kill moments repeatable between runs.
        const auto seed = quint32(environmentNumber("TAVORINE_KILL_SEED", 20261214));
        const QString a = dir.filePath(QStringLiteral("a.ABS"));
        const QString b = dir.filePath(QStringLiteral("b.ABS"));
        // The two sources differ in both the mark and the count (20000 against 15000), so a
        // mixture shows up in either check.
        QVERIFY(makeClinic(a, 20000, QStringLiteral("A")));
        QVERIFY(makeClinic(b, 15000, QStringLiteral("B")));
        const QString archiveA = dir.filePath(QStringLiteral("a.zip"));
        const QString archiveB = dir.filePath(QStringLiteral("b.zip"));
        QVERIFY(writeBackupArchive(a, {}, archiveA));
        QVERIFY(writeBackupArchive(b, {}, archiveB));
        const QString db = dir.filePath(QStringLiteral("Tavorine.ABS"));
        // The live database starts as a copy of A; each run starts from whatever state the
        // previous kill left.
        QVERIFY(QFile::copy(a, db));

        QRandomGenerator random(seed);
        int restores = 0;
        int sawA = 0;
        int sawB = 0;
        for (int run = 1; run <= kills; ++run) {
            // A delay of 30 to 1199 ms, since bounded excludes the upper limit.
            const int killAfterMs = int(random.bounded(30, 1200));
            QProcess child;
            child.start(QStringLiteral(TAVORINE_RESTORE_CHILD), {archiveA, archiveB, db});
            QVERIFY2(child.waitForStarted(30000), qPrintable(child.errorString()));
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < killAfterMs)
                child.waitForReadyRead(int(qMax<qint64>(1, killAfterMs - timer.elapsed())));
            child.kill();
            QVERIFY(child.waitForFinished(10000));
            const QString output = QString::fromUtf8(child.readAllStandardOutput());
            // Output is read only after the kill; any "error" fails the run, and each "restored"
            // line counts one completed restore.
            QVERIFY2(!output.contains(QLatin1String("error")), qPrintable(output));
            restores += int(output.count(QLatin1String("restored")));

            const State s = stateOf(db);
            QVERIFY2(s.integrity == QLatin1String("ok"),
                     qPrintable(QStringLiteral("run %1: %2").arg(run).arg(s.integrity)));
            // Only wholly A with 20000 patients or wholly B with 15000 passes; anything else names
            // what was found.
            if (s.marks == QStringList{QStringLiteral("A")} && s.patients == 20000)
                ++sawA;
            else if (s.marks == QStringList{QStringLiteral("B")} && s.patients == 15000)
                ++sawB;
            else
                QFAIL(qPrintable(QStringLiteral("run %1: %2 patients marked %3")
                                     .arg(run)
                                     .arg(s.patients)
                                     .arg(s.marks.join(QLatin1Char(',')))));
            // The program opens it as its database.
            TDM dm;
            // The file must open as an existing database; a Created outcome means it was not
            // recognised.
            QVERIFY2(dm.ConfigDB(db) && dm.lastConfigOutcome() != TDM::ConfigOutcome::Created,
                     qPrintable(QStringLiteral("run %1: not reopened").arg(run)));
        }
        qInfo("restore kill test: %d kills, %d restores completed, database old/new A %d, B %d",
              kills, restores, sawA, sawB);
        // Without at least one completed restore, every kill came before any work finished and the
        // run proves nothing.
        QVERIFY2(restores > 0, "no restore completed before the kills");
    }
};

TAVORINE_TEST_MAIN(TestRestoreKill)
#include "tst_restorekill.moc"
