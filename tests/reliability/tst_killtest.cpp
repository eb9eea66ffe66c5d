// A workstation writing whole units is killed (SIGKILL) at random moments; after each kill the
// database must be undamaged, hold no half-done unit, never have given one patient's code to
// another, and open again through the data module.
//   TAVORINE_KILLS      kills (20 unless set; bench/killtest.sh runs 200)
//   TAVORINE_KILL_SEED  seed of the kill moments and of the workstation's work (fixed default)
#include "../data/datatestsupport.h"
#include "reliabilityunits.h"
#include "stationprocess.h"

#include "data/base.h"

#include "support/testmain.h"

#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// An unset, non-numeric, zero or negative variable gives the fallback.
int environmentNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// SQLite's own verdict on the file, read on a connection of its own before anything else
// touches it.
QString integrityOf(const QString& path) {
    // A fixed connection name lets removeDatabase drop exactly this connection; the inner block
    // destroys `db` and `q` first, since Qt warns when a connection is removed while still in use.
    const QString name = QStringLiteral("killtest-integrity");
    QString verdict;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            verdict = QStringLiteral("not opened: ") + db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
                verdict = QStringLiteral("not checked: ") + q.lastError().text();
            // A sound file yields the single row "ok"; otherwise every problem row is appended, so
            // any other text counts as corrupt.
            while (q.next())
                verdict += q.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return verdict;
}

// The sets count a fault once even though the database is kept between runs and the same half-done
// unit or reused code is found again after each later kill.
struct Tally {
    int runs = 0;
    int corrupt = 0;
    int unopened = 0;
    QSet<QString> halfDone;
    QSet<QString> reusedCodes;
    int operations = 0;
    QStringList errors;
    QStringList details; // the first faults, for the log
    void note(const QString& what) {
        // At most 20 details, so a fault repeated in every run cannot flood the log.
        if (details.size() < 20)
            details << what;
    }
};

} // namespace

class TestKillTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { dropTestDatabases(); }

    void killAtRandomMoments_data() { addEngineRows(); }
    void killAtRandomMoments() {
        TAVORINE_USE_ENGINE_OF_ROW();
        const int kills = environmentNumber("TAVORINE_KILLS", 20);
        const auto seed = quint32(environmentNumber("TAVORINE_KILL_SEED", 20261213));
        const QString path = freshDatabasePath(QStringLiteral("kill.ABS"));
        {
            TDM dm;
            QVERIFY(dm.ConfigDB(path));
            QSqlQuery q = dm.newQuery();
            QVERIFY(dm.ProcessaSQL(q,
                                   QStringLiteral("INSERT INTO CONVENIO (CON_CODCONVENIO, "
                                                  "CON_CONVENIO) VALUES ('000001', 'Particular')"),
                                   true));
        }

        QRandomGenerator random(seed);
        Tally tally;
        QHash<QString, QString> nameOfCode; // every code ever seen, with its patient
        for (int run = 1; run <= kills; ++run) {
            ++tally.runs;
            // From the start of the process, so the opening itself may be cut short too.
            const int killAfterMs = int(random.bounded(50, 1500));
            StationProcess writer;
            // Each run works from its own seed (seed + run), all derived from one seed, so a
            // failing sequence can be run again.
            writer.write(path, seed + quint32(run));
            QVERIFY2(writer.process().waitForStarted(30000), qPrintable(writer.why()));
            QElapsedTimer timer;
            timer.start();
            QStringList lines;
            // Stdout is drained while waiting, so every line printed before the kill is collected;
            // qMax keeps each wait at least 1 ms.
            while (timer.elapsed() < killAfterMs) {
                writer.process().waitForReadyRead(
                    int(qMax<qint64>(1, killAfterMs - timer.elapsed())));
                lines << writer.pendingLines();
            }
            writer.kill();
            // Lines already buffered when the child died.
            lines << writer.pendingLines();
            for (const QString& line : lines) {
                // Only reported successes count as operations; "error" and "unopened" lines are
                // kept, and the test requires none.
                if (line.startsWith(QLatin1String("saved")) ||
                    line.startsWith(QLatin1String("booked")) ||
                    line.startsWith(QLatin1String("deleted")))
                    ++tally.operations;
                else if (line.startsWith(QLatin1String("error")) ||
                         line.startsWith(QLatin1String("unopened")))
                    tally.errors << QStringLiteral("run %1: %2").arg(run).arg(line);
            }

            // The integrity check runs only on the file engine; a corrupt file skips the other
            // checks for this run.
            if (!onServer()) {
                const QString verdict = integrityOf(path);
                if (verdict != QLatin1String("ok")) {
                    ++tally.corrupt;
                    tally.note(QStringLiteral("run %1: integrity_check: %2").arg(run).arg(verdict));
                    continue;
                }
            }
            TDM dm;
            // A reopen that created a new database counts as not reopened: the kill must not cost
            // the clinic its file.
            if (!dm.ConfigDB(path) || dm.lastConfigOutcome() == TDM::ConfigOutcome::Created) {
                ++tally.unopened;
                tally.note(QStringLiteral("run %1: the database did not reopen").arg(run));
                continue;
            }
            try {
                for (const QString& unit : halfDoneUnits(dm)) {
                    if (!tally.halfDone.contains(unit))
                        tally.note(QStringLiteral("run %1: %2").arg(run).arg(unit));
                    tally.halfDone.insert(unit);
                }
                // nameOfCode lasts across runs, so a code seen earlier under another name is a
                // reused code. For example, 000012 saved as "Paciente 20261214-3" in run 1 and
                // listed as "Paciente 20261215-1" later is flagged. Names carry the run's seed and
                // loop counter, so two runs never save the same name. A deleted code that never
                // comes back is not flagged.
                for (const QString& row : patientsByCode(dm)) {
                    const QString code = row.section(QLatin1Char('\t'), 0, 0);
                    const QString name = row.section(QLatin1Char('\t'), 1);
                    const QString before = nameOfCode.value(code);
                    if (!before.isEmpty() && before != name && !tally.reusedCodes.contains(code)) {
                        tally.reusedCodes.insert(code);
                        tally.note(QStringLiteral("run %1: code %2 of \"%3\" given to \"%4\"")
                                       .arg(run)
                                       .arg(code, before, name));
                    }
                    nameOfCode.insert(code, name);
                }
            } catch (const std::exception& e) {
                QFAIL(e.what());
            }
        }

        qInfo("kill test (%s): runs %d, corrupt databases %d, not reopened %d, half-done units "
              "%lld, reused codes %lld, operations %d, workstation errors %lld",
              onServer() ? "PostgreSQL" : "SQLite", tally.runs, tally.corrupt, tally.unopened,
              qlonglong(tally.halfDone.size()), qlonglong(tally.reusedCodes.size()),
              tally.operations, qlonglong(tally.errors.size()));
        QMap<QString, int> kinds; // half-done units by kind: the text without the unit's key
        for (const QString& unit : std::as_const(tally.halfDone))
            ++kinds[unit.section(QLatin1Char(' '), 0, -2)];
        for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
            qInfo("  half-done: %s: %d", qPrintable(kind.key()), kind.value());
        for (const QString& line : tally.details + tally.errors.mid(0, 10))
            qInfo("  %s", qPrintable(line));
        // Fewer operations than kills means the workstation rarely got past opening, and the other
        // checks would then prove little.
        QVERIFY2(tally.operations > kills, "the workstation wrote hardly anything");
        QCOMPARE(tally.corrupt, 0);
        QCOMPARE(tally.unopened, 0);
        QCOMPARE(tally.halfDone.size(), 0);
        QCOMPARE(tally.reusedCodes.size(), 0);
        QCOMPARE(tally.errors.size(), 0);
    }
};

TAVORINE_TEST_MAIN(TestKillTest)
#include "tst_killtest.moc"
