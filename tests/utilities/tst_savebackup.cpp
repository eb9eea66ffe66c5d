/*
 * Tests the automatic backup. Each test gets a fresh SQLite database with three PACIENTE rows,
 * opened on the "main" connection, and init first empties the backups folder, so every archive a
 * test inspects was written by that test. SaveBackUp takes a database, an optional connection name
 * and a date, and writes that weekday's zip. The helpers extract the archived database into the
 * temporary folder and count its rows through a throwaway connection. cleanup closes and removes
 * "main" so that the next init can add it again.
 */
#include "core/apppaths.h"
#include "core/serveraddress.h"
#include "utilities/backup/savebackup.h"
#include "utilities/backup/ziparchive.h"

#include "data/datatestsupport.h"
#include "support/testmain.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

class TestSaveBackUp : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the test database inside m_dir. Each init sets it again and recreates the file.
    QString m_db;

    // Returns -1 when the file does not open or the query fails, for example when it is not a
    // database or has no PACIENTE table. The inner block destroys the QSqlDatabase and QSqlQuery
    // before removeDatabase, because Qt warns when a connection is removed while still in use.
    static int countRows(const QString& file, const QString& connection) {
        int rows = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(file);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT COUNT(*) FROM PACIENTE")) && q.next())
                    rows = q.value(0).toInt();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        return rows;
    }

    // The database stored in the weekday archive, extracted and counted.
    int rowsInArchive(const QDate& day) {
        const QString out = m_dir.filePath(QStringLiteral("restored.ABS"));
        // Deletes an earlier extraction first, so a count never reads a file left by a previous
        // call.
        QFile::remove(out);
        // -1 keeps a failed extraction apart from an empty table, which would give 0.
        if (!ZipArchive::extract(automaticBackupPath(day), QStringLiteral("Tavorine.ABS"), out))
            return -1;
        return countRows(out, QStringLiteral("restored"));
    }

    // The permission bits of a file or folder (-1 when missing).
    static int mode(const QString& path) {
        // Zero-initialised so that no field is left undefined when stat fails.
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        // Keeps only the nine permission bits and drops the file-type bits, so 0600 means read and
        // write for the owner alone.
        return static_cast<int>(info.st_mode & 0777);
    }

private slots:
    void init() {
        TAVORINE_USE_ENGINE_OF_ROW();
        // Earlier tests' archives would otherwise show up in the folder listing and in the
        // permission checks.
        QDir(backupsFolder()).removeRecursively();
        m_db = m_dir.filePath(QStringLiteral("Tavorine.ABS"));
        // m_dir outlives each test, so the previous database must go or CREATE TABLE would fail on
        // an existing table.
        QFile::remove(m_db);
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("main"));
        db.setDatabaseName(m_db);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE PACIENTE (PAC_CODIGO TEXT, PAC_NOME TEXT)")));
        // Inserts rows 000001 to 000003. These three rows are the count that the archive checks
        // expect.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(q.exec(
                QStringLiteral("INSERT INTO PACIENTE VALUES ('00000%1', 'Paciente %1')").arg(i)));
    }
    void cleanup() {
        // Passing false stops database() from reopening the connection just to close it.
        QSqlDatabase::database(QStringLiteral("main"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("main"));
    }

    void serverDatabaseIsDumped_data() {
        QTest::addColumn<QString>("engine");
        QTest::newRow("PostgreSQL") << "PostgreSQL";
    }
    void serverDatabaseIsDumped() {
        // The scope destroys dm before the backup runs.
        const QString address = freshDatabasePath(QStringLiteral("backup"));
        {
            TDM dm;
            QVERIFY(dm.ConfigDB(address));
            QSqlQuery q = dm.newQuery();
            QVERIFY(dm.ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES (?, ?)", true,
                                   {"000001", "Pediatria"}));
        }
        const QDate monday(2024, 6, 3);
        // 3 June 2024 is a Monday, which by the weekday numbering below gives TavorineBackUp2.zip.
        QVERIFY(SaveBackUp(address, {}, monday));
        const QString database = ServerAddress::parse(address)->database;
        // A server database is stored as a single "<database>.dump" entry instead of the SQLite
        // file.
        QCOMPARE(ZipArchive::entries(automaticBackupPath(monday)), QStringList{database + ".dump"});
        const QString out = m_dir.filePath(QStringLiteral("restored.dump"));
        QVERIFY(ZipArchive::extract(automaticBackupPath(monday), database + ".dump", out));
        QFile dump(out);
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray bytes = dump.readAll();
        QVERIFY(bytes.startsWith("PGDMP")); // pg_dump's custom format
        // Lower case, because PostgreSQL folds unquoted identifiers such as ESPECIALIDADE to lower
        // case.
        QVERIFY(bytes.contains("especialidade"));
        dropTestDatabases();
    }

    void weekdayArchiveNames_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("name");
        QTest::newRow("sunday") << QDate(2024, 3, 3) << QStringLiteral("TavorineBackUp1.zip");
        QTest::newRow("tuesday") << QDate(2024, 3, 5) << QStringLiteral("TavorineBackUp3.zip");
        // Sunday is 1 and Saturday is 7. For example, Tuesday 5 March 2024 gives
        // TavorineBackUp3.zip.
        QTest::newRow("saturday") << QDate(2024, 3, 9) << QStringLiteral("TavorineBackUp7.zip");
    }
    void weekdayArchiveNames() {
        QFETCH(QDate, day);
        QFETCH(QString, name);
        QCOMPARE(automaticBackupPath(day),
                 AplicationDataPath() + QStringLiteral("Backups/") + name);
    }

    void archiveHoldsADatabaseWithTheRows() {
        const QDate day(2024, 3, 5);
        // Passing "main" makes the copy go through the program's own open connection.
        QVERIFY(SaveBackUp(m_db, QStringLiteral("main"), day));
        QCOMPARE(ZipArchive::entries(automaticBackupPath(day)),
                 QStringList{QStringLiteral("Tavorine.ABS")});
        // Expects the three rows from init.
        QCOMPARE(rowsInArchive(day), 3);
        // No scratch file is left beside the archives.
        QCOMPARE(
            QDir(backupsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("TavorineBackUp3.zip")});
    }

    // Through the program's own connection (its SQLite handle): the copy holds what was
    // committed when it was taken, not another connection's open transaction, and the next
    // copy has it once committed. (A private connection: snapshotIsConsistentWhileAWriteIsOpen.)
    void copyLeavesOutAnOpenTransaction() {
        const QString through = QStringLiteral("main");
        const QString writerName = QStringLiteral("writer");
        {
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), writerName);
            writer.setDatabaseName(m_db);
            QVERIFY(writer.open());
            QSqlQuery w(writer);
            // BEGIN IMMEDIATE takes the write lock at once. The insert below then stays
            // uncommitted while the snapshot is taken.
            QVERIFY(w.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(w.exec(QStringLiteral("INSERT INTO PACIENTE VALUES ('000009', 'Em curso')")));
            const QString snapshot = m_dir.filePath(QStringLiteral("copia.ABS"));
            QFile::remove(snapshot);
            QString error;
            QVERIFY2(snapshotDatabase(m_db, through, snapshot, &error), qPrintable(error));
            // Three, not four: the writer's pending row is not in the copy.
            QCOMPARE(countRows(snapshot, QStringLiteral("copy")), 3);
            QVERIFY(w.exec(QStringLiteral("COMMIT")));
            writer.close();
        }
        // Called after the block, once the writer and its query no longer exist.
        QSqlDatabase::removeDatabase(writerName);
        // Once committed, the next copy has it.
        const QString again = m_dir.filePath(QStringLiteral("copia2.ABS"));
        QFile::remove(again);
        QVERIFY(snapshotDatabase(m_db, through, again));
        // The committed row now appears, so the count is 4.
        QCOMPARE(countRows(again, QStringLiteral("copy")), 4);
    }

    void sameWeekdayReplacesTheEntry() {
        const QDate day(2024, 3, 5);
        QVERIFY(SaveBackUp(m_db, QString(), day));
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("main")));
        // Adds a fourth row between two saves on the same day.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO PACIENTE VALUES ('000004', 'Paciente 4')")));
        QVERIFY(SaveBackUp(m_db, QString(), day));
        // One entry holding four rows shows that the second save replaced the archive's content
        // instead of adding to it.
        QCOMPARE(ZipArchive::entries(automaticBackupPath(day)).size(), 1);
        QCOMPARE(rowsInArchive(day), 4);
    }

    void snapshotIsConsistentWhileAWriteIsOpen() {
        // A transaction that has not committed is not part of the copy.
        QSqlDatabase writer = QSqlDatabase::database(QStringLiteral("main"));
        // The transaction is on "main", while the save below names no connection. This is the
        // private-connection case.
        QVERIFY(writer.transaction());
        QVERIFY(
            QSqlQuery(writer).exec(QStringLiteral("INSERT INTO PACIENTE VALUES ('000009', 'X')")));
        const QDate day(2024, 3, 6);
        QVERIFY(SaveBackUp(m_db, QString(), day));
        // The rollback happens only after the save, so the pending row existed during the copy.
        QVERIFY(writer.rollback());
        QCOMPARE(rowsInArchive(day), 3);
    }

    void damagedArchiveIsReplaced() {
        const QDate day(2024, 3, 7);
        QDir().mkpath(backupsFolder());
        QFile junk(automaticBackupPath(day));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // Puts a file that is not a zip where Thursday's archive belongs. The save must overwrite
        // it rather than fail.
        junk.write("not a zip");
        junk.close();
        QVERIFY(SaveBackUp(m_db, QString(), day));
        QCOMPARE(rowsInArchive(day), 3);
    }

    // Archives hold every patient's data: readable by the user only, also where an earlier
    // version left the folder and the weekday's archive open to others.
    void backupsAreReadableByTheUserOnly() {
        const QDate day(2024, 3, 5);
        QVERIFY(SaveBackUp(m_db, QString(), day));
        // Loosens the archive to 0644 and the folder to 0705, as an earlier install might have
        // left them.
        QVERIFY(QFile::setPermissions(automaticBackupPath(day),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther));
        QVERIFY(QFile::setPermissions(backupsFolder(), QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ExeOwner | QFile::ReadOther |
                                                           QFile::ExeOther));
        // The first date rewrites the loosened archive; the next day, a Wednesday, creates
        // TavorineBackUp4.zip.
        for (const QDate& d : {day, day.addDays(1)}) {
            QVERIFY(SaveBackUp(m_db, QString(), d));
            QCOMPARE(mode(automaticBackupPath(d)), 0600);
        }
        QCOMPARE(mode(backupsFolder()), 0700);
        // A database taken out of an archive is private too.
        QCOMPARE(rowsInArchive(day), 3);
        // The file that rowsInArchive extracted is checked as well.
        QCOMPARE(mode(m_dir.filePath(QStringLiteral("restored.ABS"))), 0600);
    }

    void failuresWriteNothing() {
        // A database path that does not exist, with the other arguments left at their defaults.
        QVERIFY(!SaveBackUp(m_dir.filePath(QStringLiteral("missing.ABS"))));
        QFile notDb(m_dir.filePath(QStringLiteral("texto.ABS")));
        QVERIFY(notDb.open(QIODevice::WriteOnly));
        notDb.write("isto não é um banco de dados");
        notDb.close();
        // A text file in place of a database must also fail.
        QVERIFY(!SaveBackUp(notDb.fileName(), QString(), QDate(2024, 3, 8)));
        // That failure must leave no archive for the day.
        QVERIFY(!QFileInfo::exists(automaticBackupPath(QDate(2024, 3, 8))));
    }
};

TAVORINE_TEST_MAIN(TestSaveBackUp)
#include "tst_savebackup.moc"
