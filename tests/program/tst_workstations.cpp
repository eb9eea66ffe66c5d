/*
 * Starts two copies of the program executable as two workstations. Each copy gets its own home
 * folder, settings file and machine id, but both use the same SQLite database file, and the test
 * checks the workstation table the copies keep in that file. environmentOf builds each copy's
 * separate environment, workstations reads the table through a short-lived connection, and keyOf
 * computes the single-instance key that a given machine id yields. The one test waits for both
 * rows to appear, then sends the ask-all-to-close message to A and expects B to exit cleanly and
 * drop its row. Finally it sends close-now to A and expects the table to end empty.
 */
#include "core/singleinstance.h"

#include "support/testmain.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>

// Two real copies of the program acting as two workstations on one database file.
class TestWorkstations : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Path of the shared database file. The test sets it before calling environmentOf, because
    // each settings file written there names it.
    QString m_database;

    // Creates data, config and runtime folders under a subfolder of the temporary root named after
    // the machine, and points the process environment at them, so the two copies share nothing but
    // the database file. If the settings file cannot be opened it is simply not written, and the
    // copy starts without it.
    QProcessEnvironment environmentOf(const QString& machine) {
        const QString home = m_root.filePath(machine);
        QDir().mkpath(home + QStringLiteral("/data"));
        QDir().mkpath(home + QStringLiteral("/config"));
        QDir().mkpath(home + QStringLiteral("/runtime"));
        // Each workstation's settings file names the shared database.
        QFile ini(home + QStringLiteral("/data/Tavorine.Ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QStringLiteral("[SERVIDOR]\nServidor=%1\nID=%2\n")
                          .arg(m_database, machine)
                          .toUtf8());
        // Starts from the test's own environment so library paths and similar settings carry over;
        // each insert below then overrides any inherited value of that key.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the copies create their windows without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TAVORINE_DATA_DIR"), home + QStringLiteral("/data"));
        // XDG_CONFIG_HOME and XDG_RUNTIME_DIR are where Qt looks for per-user config and runtime
        // files on Linux, so pointing them into the machine's folder keeps the two copies' files
        // apart.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("TAVORINE_MACHINE_ID"), machine);
        // Sets the notice interval the program reads to 200 ms, so each copy reacts within the
        // 20-second waits below.
        env.insert(QStringLiteral("TAVORINE_NOTICE_INTERVAL_MS"), QStringLiteral("200"));
        // The exit codes are what this test reads; leaks are the other tests' business.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        return env;
    }

    // Opens a connection named "peek" only for this read and removes it afterwards. The inner
    // block destroys the query and the QSqlDatabase handle before removeDatabase runs, which Qt
    // requires to drop the connection cleanly. If the file cannot be opened or the table is not
    // there yet, the result is an empty list, and the QTRY polls simply try again.
    QStringList workstations() {
        QStringList out;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
            db.setDatabaseName(m_database);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT ComputerID FROM REDEUSERS ORDER BY ComputerID")))
                    while (q.next())
                        out.append(q.value(0).toString());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
        return out;
    }

    // Computes the key a copy with the given machine id uses. It sets the same environment
    // variable in the test process, reads SingleInstance::defaultKey, and then restores the
    // earlier value.
    static QString keyOf(const QString& machine) {
        const QByteArray saved = qgetenv("TAVORINE_MACHINE_ID");
        qputenv("TAVORINE_MACHINE_ID", machine.toLatin1());
        const QString key = SingleInstance::defaultKey();
        qputenv("TAVORINE_MACHINE_ID", saved);
        return key;
    }

private slots:
    // A is started and its row awaited before B starts, so the two-row comparison below also
    // proves that B registered next to A.
    void askingAllToCloseClosesTheOther() {
        QVERIFY(m_root.isValid());
        m_database = m_root.filePath(QStringLiteral("Tavorine.ABS"));
        QProcess a;
        a.setProcessEnvironment(environmentOf(QStringLiteral("AAAAAAAA")));
        a.start(QStringLiteral(TAVORINE_EXE), {});
        QVERIFY(a.waitForStarted());
        // Polls for up to 20 seconds, because the copy must start, open the database and register
        // itself before its row appears.
        QTRY_VERIFY_WITH_TIMEOUT(workstations().contains(QStringLiteral("AAAAAAAA")), 20000);

        QProcess b;
        b.setProcessEnvironment(environmentOf(QStringLiteral("BBBBBBBB")));
        b.start(QStringLiteral(TAVORINE_EXE), {});
        QVERIFY(b.waitForStarted());
        // Compares the whole sorted list, so a leftover or duplicated row also fails the check.
        QTRY_COMPARE_WITH_TIMEOUT(workstations(), QStringList({"AAAAAAAA", "BBBBBBBB"}), 20000);

        // The private message with parameter 1, as the installation sends it, reaches A.
        QTRY_VERIFY_WITH_TIMEOUT(SingleInstance::send(keyOf(QStringLiteral("AAAAAAAA")),
                                                      SingleInstance::Message::AskAllToClose),
                                 5000);
        // B closes by itself, asking nothing, and leaves the workstation table.
        QVERIFY2(b.waitForFinished(20000), "the other workstation did not close");
        QCOMPARE(b.exitStatus(), QProcess::NormalExit);
        QCOMPARE(b.exitCode(), 0);
        // Once B has exited its row must be gone, while A keeps both its row and its running
        // process.
        QCOMPARE(workstations(), QStringList({"AAAAAAAA"}));
        QCOMPARE(a.state(), QProcess::Running);

        // Close now (parameter 0) ends A without questions.
        QVERIFY(SingleInstance::send(keyOf(QStringLiteral("AAAAAAAA")),
                                     SingleInstance::Message::CloseNow));
        // After close-now the last copy removes its row too, so the table ends empty.
        QVERIFY(a.waitForFinished(20000));
        QCOMPARE(a.exitCode(), 0);
        QVERIFY(workstations().isEmpty());
    }
};

TAVORINE_TEST_MAIN(TestWorkstations)
#include "tst_workstations.moc"
