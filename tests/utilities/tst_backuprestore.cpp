// Backup and restore: archives written and proven before they replace older ones, restores that
// never leave the clinic without a database, and the commands' questions and messages.
#include "core/apppaths.h"
#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "core/serveraddress.h"
#include "data/repair.h"
#include "data/schema.h"
#include "utilities/backup/backupcommands.h"
#include "utilities/backup/backupprotection.h"
#include "utilities/backup/protectedarchive.h"
#include "utilities/backup/restore.h"
#include "utilities/backup/savebackup.h"
#include "utilities/backup/serverdump.h"
#include "utilities/backup/ziparchive.h"

#include "data/datatestsupport.h"
#include "support/filesizelimit.h"
#include "support/testmain.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <optional>

#include <zip.h>

namespace {

const QString Version = QStringLiteral("9.9.9.9");

// SHA-256 of the whole file; an unreadable file gives an empty array, so two missing files compare
// equal.
QByteArray hashOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// Every row of every table of a SQLite file, in order, as text.
QStringList fileRows(const QString& path) {
    QStringList out;
    // A fixed connection name, removed after the inner block ends so no QSqlDatabase handle is
    // still alive when removeDatabase runs.
    const QString name = QStringLiteral("rows-of-file");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only, so reading the rows cannot change the file that is being compared.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QStringList tables = db.tables(QSql::Tables);
            // Sorted table names and rowid order make two files with the same content give
            // identical lists.
            tables.sort();
            for (const QString& t : tables) {
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t));
                while (q.next()) {
                    // Each row becomes "TABLE|value|value…", so rows of different tables never
                    // compare equal.
                    QStringList values{t};
                    for (int i = 0; i < q.record().count(); ++i)
                        values << q.value(i).toString();
                    out << values.join(QLatin1Char('|'));
                }
            }
        } else {
            // A file that cannot be opened gives one marker line instead of an empty list.
            out << QStringLiteral("not opened");
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// A zip written entry by entry: name, bytes, and whether it is recorded as a symbolic link.
struct RawEntry {
    // Stored exactly as given, so path names such as "../x.ABS" reach the archive untouched.
    QByteArray name;
    QByteArray data;
    // When true the entry is marked as a Unix symbolic link whose target is `data`.
    bool link = false;
};
// Builds a zip by hand so entries the program's own writer would never make can be tested; false
// if the archive cannot be created or an entry cannot be added.
bool writeZip(const QString& path, const QList<RawEntry>& entries) {
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip == nullptr)
        return false;
    for (const RawEntry& e : entries) {
        // The last argument 0 means libzip does not free the buffer; the bytes live in `entries`
        // until zip_close writes them.
        zip_source_t* src =
            zip_source_buffer(zip, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        // ZIP_FL_ENC_RAW keeps the name bytes as they are instead of converting them.
        const zip_int64_t index = zip_file_add(zip, e.name.constData(), src, ZIP_FL_ENC_RAW);
        if (index < 0) {
            // On a failed add the source is still ours to free, and the whole archive is dropped.
            zip_source_free(src);
            zip_discard(zip);
            return false;
        }
        // 0120777 is the Unix mode of a symbolic link with all permissions, and zip keeps the Unix
        // mode in the upper 16 bits of the external attributes.
        if (e.link)
            zip_file_set_external_attributes(zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(0120777) << 16);
    }
    // Nothing reaches the disk until zip_close; 0 means it was written.
    return zip_close(zip) == 0;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Walks the asked list from the end and returns the text of the latest message, or an empty string
// if no message was shown.
QString lastMessage(const ScriptedInteraction& ui) {
    for (qsizetype i = ui.asked().size() - 1; i >= 0; --i)
        if (ui.asked().at(i).kind == ScriptedInteraction::Kind::Message)
            return ui.asked().at(i).message.text;
    return {};
}

// Every row of every table of the program in the data module's database, sorted, as text.
QStringList serverRows(TDM& dm) {
    QStringList out;
    for (const schema::Table& t : schema::tables())
        for (const QVariantList& row : rows(dm, QStringLiteral("SELECT * FROM ") + t.name)) {
            QStringList values{t.name};
            for (const QVariant& v : row)
                values << v.toString();
            out << values.join(QLatin1Char('|'));
        }
    out.sort();
    return out;
}

} // namespace

// Each test starts from an empty temporary folder and empty automatic-backup folder; the scripted
// interaction answers every dialog from queued answers.
class TestBackupRestore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the database in use, set again in init() to Tavorine.ABS inside the temporary
    // folder.
    QString m_db;
    ScriptedInteraction m_ui;
    // Installs m_ui as the interaction for the whole run, so every question and message goes to
    // the script.
    std::unique_ptr<ScopedInteraction> m_scope;
    // Holds the registered actions for commandCreatesAndRestores.
    std::unique_ptr<TComponentes> m_controller;

    // A database of the program with `patients` patients named after `mark`.
    static bool makeClinic(const QString& path, int patients, const QString& mark) {
        TDM dm;
        if (!dm.ConfigDB(path))
            return false;
        QSqlQuery q = dm.newQuery();
        if (!dm.beginTransaction())
            return false;
        if (!dm.ProcessaSQL(q,
                            QStringLiteral("INSERT INTO CONVENIO (CON_CODCONVENIO, CON_CONVENIO) "
                                           "VALUES (?, ?)"),
                            true, {QStringLiteral("000001"), mark + QStringLiteral(" Convênio")}))
            return false;
        // Codes are zero-padded to six digits, so their text order is their number order.
        for (int i = 1; i <= patients; ++i)
            if (!dm.ProcessaSQL(q,
                                QStringLiteral("INSERT INTO PACIENTE (PAC_CODPACIENTE, "
                                               "PAC_CODCONVENIO, PAC_PACIENTE) VALUES (?, "
                                               "'000001', ?)"),
                                true,
                                {QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')),
                                 QStringLiteral("%1 Paciente %2").arg(mark).arg(i)}))
                return false;
        return dm.commitTransaction();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The folder's files other than the database and the archives the test made.
    QStringList strayFiles() const {
        QStringList out;
        for (const QString& f : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            if (f != QLatin1String("Tavorine.ABS") && !f.endsWith(QLatin1String(".zip")) &&
                !f.endsWith(QLatin1String(".bin")))
                out << f;
        return out;
    }

    // A command object that knows only the database path and the running version; other hooks are
    // left at their defaults.
    TBackUp commands() {
        BackUpHooks hooks;
        // Captures `this`, so the path is read at call time and follows changes to m_db.
        hooks.databasePath = [this] {
            return m_db;
        };
        hooks.runningVersion = Version;
        return TBackUp(hooks);
    }

private slots:
    void initTestCase() {
        m_scope = std::make_unique<ScopedInteraction>(&m_ui);
        m_controller = std::make_unique<TComponentes>();
    }
    // Removes every file of the folder and the automatic backups folder, so archives and safety
    // copies of one test cannot affect the next.
    void init() {
        m_ui.clear();
        for (const QString& f :
             QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            QFile::remove(path(f));
        QDir(backupsFolder()).removeRecursively();
        m_db = path(QStringLiteral("Tavorine.ABS"));
    }
    // Drops any server databases a test made.
    void cleanup() { dropTestDatabases(); }

    // Backup, changes, restore: every table holds again exactly what it held at the backup;
    // what was in use is kept beside it under the safety copy's name.
    void roundTripGivesIdenticalRows() {
        // 50 patients; the test deletes nine and renames the agreement, then restores.
        QVERIFY(makeClinic(m_db, 50, QStringLiteral("A")));
        const QStringList before = fileRows(m_db);
        const QString archive = path(QStringLiteral("copia.zip"));
        QString error;
        QVERIFY2(writeBackupArchive(m_db, {}, archive, &error), qPrintable(error));
        // The archive holds one entry, named after the database file.
        QCOMPARE(ZipArchive::entries(archive), QStringList{QStringLiteral("Tavorine.ABS")});
        {
            TDM dm;
            QVERIFY(dm.ConfigDB(m_db));
            QSqlQuery q = dm.newQuery();
            // Codes below "000010" are 000001 to 000009, so 41 patients remain.
            QVERIFY(dm.ProcessaSQL(q,
                                   QStringLiteral("DELETE FROM PACIENTE WHERE PAC_CODPACIENTE < ?"),
                                   true, {QStringLiteral("000010")}));
            QVERIFY(dm.ProcessaSQL(q, QStringLiteral("UPDATE CONVENIO SET CON_CONVENIO = ?"), true,
                                   {QStringLiteral("Outro")}));
        }
        const QStringList changed = fileRows(m_db);
        QVERIFY(changed != before);

        // The restore puts the archive's rows back and keeps the replaced file as a safety copy.
        const RestoreResult result = restoreDatabaseFile(archive, m_db, Version);
        QVERIFY2(result.ok(), qPrintable(result.message));
        QCOMPARE(fileRows(m_db), before);
        // The safety copy's name carries today's date as yyyyMMdd followed by a dash.
        QVERIFY(QFileInfo(result.safetyCopy)
                    .fileName()
                    .startsWith(QStringLiteral("Tavorine-antes-da-restauracao-") +
                                QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                QLatin1Char('-')));
        // The safety copy holds the rows as they were just before the restore.
        QCOMPARE(fileRows(result.safetyCopy), changed);
        QVERIFY(result.message.contains(QDir::toNativeSeparators(result.safetyCopy)));
        // Nothing but the safety copy is left in the folder, so no working file survives.
        QCOMPARE(strayFiles(), QStringList{QFileInfo(result.safetyCopy).fileName()});
        // The restored database opens as the program's.
        TDM dm;
        QVERIFY(dm.ConfigDB(m_db));
        // All 50 patients are back after the earlier delete.
        QCOMPARE(scalar(dm, QStringLiteral("SELECT COUNT(*) FROM PACIENTE")).toInt(), 50);
    }

    // Archives that do not hold a database this program made, or cannot be read: the user is
    // told why and the database in use is untouched, with nothing left beside it.
    void refusedArchivesLeaveTheDatabaseUntouched_data() {
        // Each row names how the archive is made and a piece of the message the refusal must
        // contain; kinds that are not matched below are used directly as the entry name.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no database entry") << "noentry"
                                           << "não contém um banco de dados válido";
        QTest::newRow("not a zip") << "notzip"
                                   << "é inválido ou está corrompido!";
        QTest::newRow("parent folder") << "../x.ABS"
                                       << "não contém um banco de dados válido";
        QTest::newRow("folder part") << "pasta/Tavorine.ABS"
                                     << "não contém um banco de dados válido";
        QTest::newRow("absolute path") << "/tmp/Tavorine.ABS"
                                       << "não contém um banco de dados válido";
        QTest::newRow("windows path") << "C:\\Tavorine.ABS"
                                      << "não contém um banco de dados válido";
        QTest::newRow("link") << "link"
                              << "não contém um banco de dados válido";
        QTest::newRow("truncated") << "truncated"
                                   << "é inválido ou está corrompido!";
        QTest::newRow("damaged entry") << "damaged"
                                       << "é inválido ou está corrompido!";
        QTest::newRow("not a database") << "text"
                                        << "O banco de dados atual não foi alterado.";
        QTest::newRow("another program's") << "foreign"
                                           << "pertence ao programa 'Outro'";
        QTest::newRow("newer version") << "newer"
                                       << "mais nova que esta (9.9.9.9)";
        // The disk takes no more than 64 KB: the archive is sound, the copy cannot be written.
        QTest::newRow("copy not written") << "nospace"
                                          << "não pôde ser gravado em";
    }
    void refusedArchivesLeaveTheDatabaseUntouched() {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // The database in use, whose hash must not change whatever the archive holds.
        QVERIFY(makeClinic(m_db, 20, QStringLiteral("A")));
        const QByteArray before = hashOf(m_db);
        const QString archive = path(QStringLiteral("copia.zip"));
        const QString other = path(QStringLiteral("outro.bin"));
        // A second valid database built only to borrow its bytes for the archive's entry, then
        // deleted.
        QVERIFY(makeClinic(other, 5, QStringLiteral("B")));
        const QByteArray database = fileBytes(other);
        QFile::remove(other);

        if (kind == QLatin1String("noentry")) {
            QVERIFY(writeZip(archive, {{"leiame.txt", "um texto"}}));
        } else if (kind == QLatin1String("notzip")) {
            writeBytes(archive, "isto não é um arquivo zip");
        } else if (kind == QLatin1String("link")) {
            QVERIFY(writeZip(archive, {{"Tavorine.ABS", "/etc/passwd", true}}));
        } else if (kind == QLatin1String("truncated") || kind == QLatin1String("damaged")) {
            QVERIFY(writeZip(archive, {{"Tavorine.ABS", database}}));
            QByteArray bytes = fileBytes(archive);
            if (kind == QLatin1String("truncated")) {
                // Cutting the archive in half loses the central directory at its end.
                bytes.truncate(bytes.size() / 2);
            } else {
                // Inside the compressed data, past the local header.
                for (qsizetype i = 200; i < 600; ++i)
                    bytes[i] = char(bytes[i] ^ 0x5a);
            }
            writeBytes(archive, bytes);
        } else if (kind == QLatin1String("othertables")) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "edit");
                db.setDatabaseName(other);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE NOTAS (TEXTO TEXT)")));
            }
            QSqlDatabase::removeDatabase("edit");
            QVERIFY(writeZip(archive, {{"Tavorine.ABS", fileBytes(other)}}));
            QFile::remove(other);
        } else if (kind == QLatin1String("text")) {
            QVERIFY(writeZip(archive, {{"Tavorine.ABS", "isto não é um banco de dados"}}));
        } else if (kind == QLatin1String("foreign") || kind == QLatin1String("newer")) {
            writeBytes(other, database);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "edit");
                db.setDatabaseName(other);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(kind == QLatin1String("foreign")
                                   ? QStringLiteral("UPDATE VERSAO SET Programa = 'Outro'")
                                   : QStringLiteral("UPDATE VERSAO SET NumVers = '10.0.0.0'")));
            }
            QSqlDatabase::removeDatabase("edit");
            QVERIFY(writeZip(archive, {{"Tavorine.ABS", fileBytes(other)}}));
            QFile::remove(other);
        } else if (kind == QLatin1String("nospace")) {
            QVERIFY(writeZip(archive, {{"Tavorine.ABS", database}}));
            // The entry is bigger than the 64 KB limit set below, so the restored copy cannot be
            // written.
            QVERIFY(database.size() > 64 * 1024);
        } else {
            // A path as the entry's name.
            QVERIFY(writeZip(archive, {{kind.toUtf8(), database}}));
        }

        // The size limit exists only while the restore runs and is released at once, so the checks
        // that follow are not limited.
        std::optional<FileSizeLimit> full;
        if (kind == QLatin1String("nospace"))
            full.emplace(64 * 1024);
        const RestoreResult result = restoreDatabaseFile(archive, m_db, Version);
        full.reset();
        QVERIFY(!result.ok());
        QVERIFY2(result.message.contains(expected), qPrintable(result.message));
        // Same hash as before: the database in use was not touched.
        QCOMPARE(hashOf(m_db), before);
        // Refusals leave no safety copy and no partial file in the folder.
        QCOMPARE(strayFiles(), QStringList());
        // The parent-folder entry name must not have been written above the temporary folder.
        QVERIFY(!QFileInfo::exists(QDir(m_dir.path()).filePath(QStringLiteral("../x.ABS"))));
    }

    // The restored file keeps the name of the file in use, whatever its name in the archive;
    // with no database yet the restore just puts it in place.
    void restoresIntoTheFileInUse() {
        // A database under a different name is archived and then removed, so there is no file in
        // use when the restore runs.
        const QString other = path(QStringLiteral("Clinica.ABS"));
        QVERIFY(makeClinic(other, 7, QStringLiteral("B")));
        const QStringList rows = fileRows(other);
        const QString archive = path(QStringLiteral("copia.zip"));
        QVERIFY(writeBackupArchive(other, {}, archive));
        QFile::remove(other);
        const RestoreResult result = restoreDatabaseFile(archive, m_db, Version);
        QVERIFY2(result.ok(), qPrintable(result.message));
        // With no database in place there is nothing to keep, so no safety copy is named.
        QVERIFY(result.safetyCopy.isEmpty());
        QCOMPARE(fileRows(m_db), rows);
    }

    // A backup is proven before it replaces the archive of that name; one that cannot be made
    // leaves the older archive as it was.
    void failedOrCancelledBackupKeepsThePreviousArchive() {
        // 400 patients so the previous archive differs from anything the later attempts could
        // write.
        QVERIFY(makeClinic(m_db, 400, QStringLiteral("A")));
        const QString archive = path(QStringLiteral("copia.zip"));
        QVERIFY(writeBackupArchive(m_db, {}, archive));
        const QByteArray previous = hashOf(archive);
        QVERIFY(makeClinic(path(QStringLiteral("novo.ABS")), 10, QStringLiteral("B")));
        // Leftovers of a write that was killed are cleared by the next one.
        writeBytes(archive + QStringLiteral(".gravando.aB3xYz"), "meio arquivo");

        // Cancelled while the archive is written.
        QString error;
        // The sixth argument answers true at once, so the write is cancelled.
        QVERIFY(!writeBackupArchive(path(QStringLiteral("novo.ABS")), {}, archive, &error, {},
                                    [] { return true; }));
        QCOMPARE(error, QStringLiteral("a cópia de segurança foi cancelada"));
        QCOMPARE(hashOf(archive), previous);
        // A file that is not a database is not archived.
        writeBytes(path(QStringLiteral("texto.ABS")), "não é um banco de dados");
        QVERIFY(!writeBackupArchive(path(QStringLiteral("texto.ABS")), {}, archive, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(hashOf(archive), previous);
        // A source that is a damaged database is refused by the proof.
        writeBytes(path(QStringLiteral("ruim.bin")), "SQLite format 3" + QByteArray(5000, 'x'));
        QVERIFY(!writeVerifiedArchive(archive, path(QStringLiteral("ruim.bin")),
                                      QStringLiteral("Tavorine.ABS"), &error));
        QCOMPARE(error, QStringLiteral("a cópia gravada não passou na verificação de integridade"));
        QCOMPARE(hashOf(archive), previous);
        // No temporary "copia.zip.*" file is left after any of the three failures.
        QCOMPARE(QDir(m_dir.path())
                     .entryList({QStringLiteral("copia.zip.*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // An automatic backup that fails is kept as a notice shown once at the next start.
    void automaticFailureIsShownOnce() {
        // Reading the notice also clears it, so the first read gives nothing and the last one
        // proves it is shown once.
        QCOMPARE(takeAutomaticBackupFailure(), QString());
        // The source file is absent, so the automatic backup for that day fails and stores a
        // notice.
        QVERIFY(!SaveBackUp(path(QStringLiteral("ausente.ABS")), {}, QDate(2024, 3, 5)));
        const QString notice = takeAutomaticBackupFailure();
        QVERIFY2(notice.startsWith(QStringLiteral("A cópia de segurança automática do banco de "
                                                  "dados de ")),
                 qPrintable(notice));
        QVERIFY(notice.contains(QStringLiteral("não foi encontrado")));
        QCOMPARE(takeAutomaticBackupFailure(), QString());
    }

    // The warning names the archive's own time; No changes nothing.
    void warningShowsTheArchiveTime() {
        QVERIFY(makeClinic(m_db, 3, QStringLiteral("A")));
        const QByteArray before = hashOf(m_db);
        const QString archive = path(QStringLiteral("copia.zip"));
        QVERIFY(writeBackupArchive(m_db, {}, archive));
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The archive's modification time, 14:07 on 5 March 2024, is what the warning quotes as
        // HH:mm and dd/MM/yyyy.
        QVERIFY(f.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)),
                              QFileDevice::FileModificationTime));
        f.close();
        TBackUp backUp = commands();
        // Answering No to the warning ends the restore before anything is written.
        m_ui.answerMessage(mrNo);
        QVERIFY(!backUp.RestauraBackUp(archive));
        QCOMPARE(m_ui.asked().size(), 1);
        QCOMPARE(m_ui.asked().first().message.text,
                 QStringLiteral("Atenção, ao restaurar este BackUp perderá todos os dados "
                                "registrados após às 14:07 de 05/03/2024, deseja continuar?"));
        QCOMPARE(m_ui.asked().first().message.kind, mtConfirmation);
        QCOMPARE(hashOf(m_db), before);

        m_ui.clear();
        // A path that does not exist is refused with its native-separator form in the message.
        QVERIFY(!backUp.RestauraBackUp(path(QStringLiteral("nada.zip"))));
        QCOMPARE(lastMessage(m_ui), QStringLiteral("O arquivo ") +
                                        QDir::toNativeSeparators(path(QStringLiteral("nada.zip"))) +
                                        QStringLiteral(" não existe!"));
    }

    // From the menu: other workstations refuse the command before anything is asked.
    void otherWorkstationsRefuse() {
        // Three workstations are counted, so the refusal speaks of 2 others; the database must not
        // be closed.
        BackUpHooks hooks;
        int closed = 0;
        hooks.workstations = [] {
            return 3;
        };
        hooks.closeDatabase = [&closed] {
            ++closed;
        };
        TBackUp backUp(hooks);
        backUp.ExecutaBackUp(true);
        QCOMPARE(m_ui.asked().size(), 1);
        QCOMPARE(m_ui.asked().first().message.text,
                 QStringLiteral("Existe(m) 2 usuário(s) na rede usando este banco de dados no "
                                "momento, feche o programa 'Tavorine' em todos os outros "
                                "computadores da rede para poder efetuar procedimentos de "
                                "\"BackUp\" ou \"Atualização\"!"));
        QCOMPARE(closed, 0);
    }

    // The command's whole road: "Criar BackUp" to a chosen file, then "Restaurar BackUp" from
    // the list of automatic backups (the open dialog when that folder is empty); the database
    // is closed around each and opened again.
    void commandCreatesAndRestores() {
        QVERIFY(makeClinic(m_db, 12, QStringLiteral("A")));
        const QStringList original = fileRows(m_db);
        QStringList calls;
        BackUpHooks hooks;
        // Every hook records its call so the test can check the order of closing, listing and
        // reopening.
        hooks.databasePath = [this] {
            return m_db;
        };
        hooks.runningVersion = Version;
        hooks.closeDatabase = [&calls] {
            calls << QStringLiteral("close");
        };
        hooks.reopenDatabase = [&calls] {
            calls << QStringLiteral("reopen");
        };
        QString listed;
        // `listed` is the path the backup list returns; empty stands for the list being closed
        // without a choice.
        hooks.backupList = [&calls, &listed] {
            calls << QStringLiteral("list");
            return listed;
        };
        TBackUp backUp(hooks);
        // Registering adds the command's menu actions to the controller, whose texts are checked
        // next.
        registerBackUp(*m_controller, backUp);
        QCOMPARE(m_controller->action(QStringLiteral("MenuUtilBackUp"))->toolTip(),
                 QStringLiteral("BackUp do Banco de Dados"));
        QCOMPARE(m_controller->action(QStringLiteral("RestBackUp"))->text(),
                 QStringLiteral("Restaurar BackUp"));

        const QString archive = path(QStringLiteral("minha-copia.zip"));
        // Choice 0 is "Criar BackUp", then the save dialog gets the archive path.
        m_ui.answerChoice(0).answerFile(archive);
        backUp.ExecutaBackUp(true);
        QCOMPARE(m_ui.asked().at(0).choice.options,
                 (QStringList{QStringLiteral("Criar BackUp"), QStringLiteral("Restaurar BackUp")}));
        QCOMPARE(m_ui.asked().at(1).file.title, QStringLiteral("Salvar BackUp como..."));
        QCOMPARE(m_ui.asked().at(1).file.fileName, QStringLiteral("TavorineBackUp.zip"));
        QCOMPARE(m_ui.asked().at(1).file.filter, QStringLiteral("Arquivo de BackUp|*.zip"));
        QCOMPARE(lastMessage(m_ui), TBackUp::backupDoneNotice(archive));
        // The database is closed for the backup and opened again after it.
        QCOMPARE(calls, (QStringList{"close", "reopen"}));
        QCOMPARE(ZipArchive::entries(archive), QStringList{QStringLiteral("Tavorine.ABS")});

        // Changes after the backup, then "Restaurar BackUp" with no automatic backups: the
        // open dialog.
        QVERIFY(makeClinic(path(QStringLiteral("x.ABS")), 1, QStringLiteral("X")));
        QFile::remove(m_db);
        QVERIFY(QFile::rename(path(QStringLiteral("x.ABS")), m_db));
        m_ui.clear();
        calls.clear();
        // Choice 1 is "Restaurar BackUp"; with no automatic backups the open dialog is shown, then
        // Yes to the warning.
        m_ui.answerChoice(1).answerFile(archive).answerMessage(mrYes);
        backUp.ExecutaBackUp(true);
        QCOMPARE(m_ui.asked().at(1).file.title, QStringLiteral("Restaurar BackUp do arquivo..."));
        QVERIFY2(
            lastMessage(m_ui).startsWith(QStringLiteral("O BackUp foi restaurado com sucesso!")),
            qPrintable(lastMessage(m_ui)));
        QCOMPARE(fileRows(m_db), original);
        // The list hook is not called here because the automatic backups folder is empty.
        QCOMPARE(calls, (QStringList{"close", "reopen"}));

        // With automatic backups the list is offered; closing it restores nothing.
        QVERIFY(SaveBackUp(m_db, {}, QDate(2024, 3, 5)));
        m_ui.clear();
        calls.clear();
        m_ui.answerChoice(1);
        backUp.ExecutaBackUp(true);
        QCOMPARE(calls, (QStringList{"close", "list", "reopen"}));
        // Closing the list used every queued answer; no file dialog or warning followed.
        QCOMPARE(m_ui.unanswered().size(), 0);
        // The archive chosen from the list is restored after the warning.
        listed = automaticBackupPath(QDate(2024, 3, 5));
        m_ui.clear();
        calls.clear();
        m_ui.answerChoice(1).answerMessage(mrYes);
        backUp.ExecutaBackUp(true);
        QCOMPARE(calls, (QStringList{"close", "list", "reopen"}));
        QVERIFY(lastMessage(m_ui).startsWith(QStringLiteral("O BackUp foi restaurado")));
        QCOMPARE(fileRows(m_db), original);
    }

    // The damaged-file dialog's "&BackUp" choice offers the backup options without the menu's
    // checks; restoring there replaces the damaged file, which is kept beside it.
    void damagedFileDialogRestores() {
        QVERIFY(makeClinic(m_db, 30, QStringLiteral("A")));
        const QStringList original = fileRows(m_db);
        const QString archive = path(QStringLiteral("copia.zip"));
        QVERIFY(writeBackupArchive(m_db, {}, archive));
        // Damage past the header: the file no longer passes its check.
        QByteArray bytes = fileBytes(m_db);
        // Every 7th byte from offset 4096 becomes 0xA5, leaving the first page intact.
        for (qsizetype i = 4096; i < bytes.size(); i += 7)
            bytes[i] = char(0xA5);
        writeBytes(m_db, bytes);

        TDM dm;
        // The hook reads the data module's path, so the restore targets the damaged file.
        dm.ArqABS = m_db;
        BackUpHooks hooks;
        hooks.databasePath = [&dm] {
            return dm.ArqABS;
        };
        hooks.runningVersion = Version;
        int checks = 0;
        // Counts access checks; none may run on this path, which skips the menu's checks.
        hooks.checkAccess = [&checks] {
            ++checks;
            return false;
        };
        TBackUp backUp(hooks);
        // The damaged-file dialog's backup choice runs the command without the menu's checks.
        dm.BackUpOptions = [&backUp] {
            backUp.ExecutaBackUp(false);
        };
        bool ended = false;
        dm.EndProgram = [&ended] {
            ended = true;
        };
        // Answers queued in the order the damaged-file and backup dialogs ask them; every one must
        // be used.
        m_ui.answerMessage(mrOk).answerMessage(mrYes).answerChoice(0).answerChoice(1);
        m_ui.answerFile(archive).answerMessage(mrYes).answerMessage(mrOk);
        DecryptError(dm);
        QCOMPARE(m_ui.unanswered().size(), 0);
        QCOMPARE(checks, 0);
        QVERIFY2(lastMessage(m_ui).startsWith(QStringLiteral("O BackUp foi restaurado")),
                 qPrintable(lastMessage(m_ui)));
        // The program is asked to end after the restore.
        QVERIFY(ended);
        QCOMPARE(fileRows(m_db), original);
        // The one file left is the damaged file, kept byte for byte as the safety copy.
        QCOMPARE(strayFiles().size(), 1);
        QCOMPARE(fileBytes(path(strayFiles().first())), bytes);
    }

    // Cancelling the progress window stops the backup; the older archive stays.
    void cancelledCommandKeepsThePreviousArchive() {
        // 2000 patients give a write long enough to be cancelled from the progress window.
        QVERIFY(makeClinic(m_db, 2000, QStringLiteral("A")));
        const QString archive = path(QStringLiteral("copia.zip"));
        writeBytes(archive, "arquivo anterior");
        TBackUp backUp = commands();
        m_ui.answerFile(archive);
        m_ui.cancelProgressAfter(1);
        backUp.BackUpExecute();
        QCOMPARE(fileBytes(archive), QByteArray("arquivo anterior"));
        // Cancelled on purpose: no failure is reported.
        QCOMPARE(lastMessage(m_ui), QString());
        // Set back to -1 before the tests that follow.
        m_ui.cancelProgressAfter(-1);
    }

    // The PostgreSQL tools missing or older than the server: told in words, nothing written.
    void serverToolsMissingOrOlder_data() {
        // An empty script means no pg_dump is written at all, so it cannot be found.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QString() << toolMissingNotice(QStringLiteral("pg_dump"));
        QTest::newRow("older") << "echo 'pg_dump: error: aborting because of server version "
                                  "mismatch' >&2; exit 1"
                               << toolTooOldNotice(QStringLiteral("pg_dump"));
        QTest::newRow("other failure")
            << "echo 'connection to server failed' >&2; exit 1"
            << QStringLiteral("O pg_dump do PostgreSQL falhou: connection to server failed");
    }
    void serverToolsMissingOrOlder() {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        const QString bin = path(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        if (!script.isEmpty()) {
            // A shell script named pg_dump that prints the row's text to standard error and exits
            // with 1.
            writeBytes(bin + QStringLiteral("/pg_dump"), ("#!/bin/sh\n" + script + "\n").toUtf8());
            QVERIFY(QFile::setPermissions(bin + QStringLiteral("/pg_dump"),
                                          QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        // PATH holds only the test folder, so this pg_dump, or none, is what is found.
        qputenv("PATH", bin.toLocal8Bit());
        QString error;
        const QString archive = this->path(QStringLiteral("servidor.zip"));
        // Port 1 on the local address, so no server answers.
        const bool written = writeBackupArchive(
            QStringLiteral("postgresql://usuario@127.0.0.1:1/clinica"), {}, archive, &error);
        // PATH is restored before any check, because a failing QVERIFY returns early and would
        // leave it changed.
        qputenv("PATH", path);
        QDir(bin).removeRecursively();
        QVERIFY(!written);
        QCOMPARE(error, expected);
        QVERIFY(!QFileInfo::exists(archive));
    }

    // A server database: pg_dump's dump into the archive, pg_restore of it in one transaction.
    void serverRoundTrip_data() {
        QTest::addColumn<QString>("engine");
        QTest::newRow("PostgreSQL") << "PostgreSQL";
    }
    void serverRoundTrip() {
        TAVORINE_USE_ENGINE_OF_ROW();
        // A new server database for this test, with the engine chosen by the row.
        const QString address = freshDatabasePath(QStringLiteral("restore"));
        QStringList before;
        {
            TDM dm;
            QVERIFY(dm.ConfigDB(address));
            QSqlQuery q = dm.newQuery();
            QVERIFY(dm.ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES (?, ?)", true,
                                   {"000001", "Pediatria"}));
            before = serverRows(dm);
            // More than one row, so the schema holds rows besides the inserted one.
            QVERIFY(before.size() > 1);
        }
        const QString archive = path(QStringLiteral("servidor.zip"));
        QString error;
        QVERIFY2(writeBackupArchive(address, {}, archive, &error), qPrintable(error));
        {
            TDM dm;
            QVERIFY(dm.ConfigDB(address));
            QSqlQuery q = dm.newQuery();
            // A row added after the backup; the restore must remove it.
            QVERIFY(dm.ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES (?, ?)", true,
                                   {"000002", "Ortopedia"}));
        }
        BackUpHooks hooks;
        hooks.databasePath = [address] {
            return address;
        };
        TBackUp backUp(hooks);
        // Yes to the warning before the restore.
        m_ui.answerMessage(mrYes);
        const bool restored = backUp.RestauraBackUp(archive);
        QVERIFY2(restored, qPrintable(lastMessage(m_ui)));
        QVERIFY2(lastMessage(m_ui).startsWith(QStringLiteral("O BackUp foi restaurado")),
                 qPrintable(lastMessage(m_ui)));
        {
            TDM dm;
            QVERIFY(dm.ConfigDB(address));
            QCOMPARE(serverRows(dm), before);
        }
        // A file database's archive holds no dump: refused, the server untouched.
        QVERIFY(makeClinic(m_db, 2, QStringLiteral("A")));
        QVERIFY(writeBackupArchive(m_db, {}, path(QStringLiteral("arquivo.zip"))));
        m_ui.clear();
        m_ui.answerMessage(mrYes);
        QVERIFY(!backUp.RestauraBackUp(path(QStringLiteral("arquivo.zip"))));
        QVERIFY(lastMessage(m_ui).contains(QStringLiteral("não contém um banco de dados válido")));
        TDM dm;
        QVERIFY(dm.ConfigDB(address));
        QCOMPARE(serverRows(dm), before);
    }

    // Protection switched on: the passphrase asked twice; too short, mismatched or cancelled
    // leaves it off. The settings hold a check value, never the passphrase.
    void protectionSwitch_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("on");
        QTest::newRow("too short")
            << QStringList{"curta"} << backupprotection::tooShortNotice() << false;
        QTest::newRow("mismatch") << QStringList{"senha-forte-1", "senha-forte-2"}
                                  << backupprotection::mismatchNotice() << false;
        QTest::newRow("cancelled") << QStringList{} << QString() << false;
        QTest::newRow("confirmed") << QStringList{"senha-forte-1", "senha-forte-1"}
                                   << backupprotection::switchedOnNotice() << true;
    }
    void protectionSwitch() {
        QFETCH(QStringList, typed);
        QFETCH(QString, notice);
        QFETCH(bool, on);
        // Every row starts with protection off and no passphrase remembered.
        protectionOff();
        // Each typed text answers one input question, followed by OK for the notice.
        for (const QString& t : typed)
            m_ui.answerInput(t);
        m_ui.answerMessage(mrOk);
        QCOMPARE(backupprotection::toggle(), on);
        QCOMPARE(backupprotection::enabled(), on);
        QCOMPARE(lastMessage(m_ui), notice);
        // The settings file for organisation and application "Tavorine" must not contain the typed
        // text.
        const QString settings = QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                           QStringLiteral("Tavorine"), QStringLiteral("Tavorine"))
                                     .fileName();
        QVERIFY(!fileBytes(settings).contains("senha-forte"));
        if (!on)
            return;
        // Off again only after the question.
        m_ui.clear();
        // Answering No keeps protection on.
        m_ui.answerMessage(mrNo);
        QVERIFY(!backupprotection::toggle());
        QVERIFY(backupprotection::enabled());
        // Yes to the question and OK to the notice turn it off.
        m_ui.answerMessage(mrYes).answerMessage(mrOk);
        QVERIFY(backupprotection::toggle());
        QVERIFY(!backupprotection::enabled());
    }

    // A protected backup holds nothing readable; it restores in a later run after the
    // passphrase is typed (a wrong one is told and asked again), to the very rows.
    void protectedRoundTrip() {
        QVERIFY(makeClinic(m_db, 40, QStringLiteral("A")));
        const QStringList before = fileRows(m_db);
        // Protection on with a known passphrase, so the backup below is protected.
        protectionOn(QStringLiteral("senha-forte-1"));
        const QString archive = path(QStringLiteral("protegida.zip"));
        TBackUp backUp = commands();
        m_ui.answerFile(archive).answerMessage(mrOk);
        backUp.BackUpExecute();
        QCOMPARE(lastMessage(m_ui), TBackUp::backupDoneNotice(archive));
        QVERIFY(protectedarchive::isProtected(archive));
        // A protected archive lists no zip entries, and the patient names are not found in its
        // bytes.
        QVERIFY(ZipArchive::entries(archive).isEmpty());
        QVERIFY(!fileBytes(archive).contains("A Paciente"));
        QVERIFY(makeClinic(path(QStringLiteral("x.ABS")), 1, QStringLiteral("X")));
        QFile::remove(m_db);
        QVERIFY(QFile::rename(path(QStringLiteral("x.ABS")), m_db));

        // Forgetting the passphrase makes the restore ask for it, as in a later run.
        backupprotection::forget(); // a later run
        m_ui.clear();
        // Yes to the warning, a wrong passphrase and OK to its notice, then the right one and OK.
        m_ui.answerMessage(mrYes)
            .answerInput(QStringLiteral("senha-errada"))
            .answerMessage(mrOk)
            .answerInput(QStringLiteral("senha-forte-1"))
            .answerMessage(mrOk);
        QVERIFY(backUp.RestauraBackUp(archive));
        QCOMPARE(m_ui.unanswered().size(), 0);
        // Question 0 is the warning, 1 the first input, 2 the notice for the wrong passphrase.
        QCOMPARE(m_ui.asked().at(2).message.text, backupprotection::wrongPassphraseNotice());
        QVERIFY2(lastMessage(m_ui).startsWith(QStringLiteral("O BackUp foi restaurado")),
                 qPrintable(lastMessage(m_ui)));
        QCOMPARE(fileRows(m_db), before);
        // Only the safety copy is left beside the database.
        QCOMPARE(strayFiles().size(), 1);
        // No hidden ".restauracao-*" working folder is left.
        QCOMPARE(QDir(m_dir.path())
                     .entryList({QStringLiteral(".restauracao-*")}, QDir::Dirs | QDir::Hidden),
                 QStringList());
        protectionOff();
    }

    // A protected archive that was changed or cut, three wrong passphrases, or a cancelled
    // question: the reason told (nothing for a cancel), the database untouched, nothing left.
    void protectedArchiveRefusals_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("expected");
        const QStringList right{QStringLiteral("senha-forte-1")};
        // This small archive is one chunk: a change in it cannot be told from a wrong
        // passphrase (a change in a later chunk is told as damage; see protectedarchive).
        QTest::newRow("flipped byte")
            << "flip" << QStringList{right.first(), right.first(), right.first()}
            << protectedarchive::wrongPassphraseMessage();
        QTest::newRow("cut") << "cut" << right << protectedarchive::incompleteMessage();
        // Chopping a third from the end leaves an incomplete archive.
        QTest::newRow("three wrong") << "" << QStringList{"errada-1", "errada-2", "errada-3"}
                                     << protectedarchive::wrongPassphraseMessage();
        QTest::newRow("cancelled") << "" << QStringList{} << QString();
    }
    void protectedArchiveRefusals() {
        QFETCH(QString, damage);
        QFETCH(QStringList, typed);
        QFETCH(QString, expected);
        QVERIFY(makeClinic(m_db, 20, QStringLiteral("A")));
        protectionOn(QStringLiteral("senha-forte-1"));
        const QString archive = path(QStringLiteral("protegida.zip"));
        QString error;
        // The passphrase given to protectionOn is the one used to write the archive.
        const backupprotection::WritingKey key = backupprotection::forWriting(false);
        QVERIFY(key.protect);
        QVERIFY2(writeBackupArchive(m_db, {}, archive, &error, {}, {}, key.passphrase),
                 qPrintable(error));
        QByteArray bytes = fileBytes(archive);
        // Flips the lowest bit of the middle byte.
        if (damage == QLatin1String("flip"))
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
        else if (damage == QLatin1String("cut"))
            bytes.chop(bytes.size() / 3);
        writeBytes(archive, bytes);
        QVERIFY(makeClinic(path(QStringLiteral("x.ABS")), 1, QStringLiteral("X")));
        QFile::remove(m_db);
        QVERIFY(QFile::rename(path(QStringLiteral("x.ABS")), m_db));
        const QByteArray current = fileBytes(m_db);

        backupprotection::forget();
        m_ui.clear();
        m_ui.answerMessage(mrYes);
        // Each typed passphrase is followed by OK for the notice that answers it.
        for (const QString& t : typed)
            m_ui.answerInput(t).answerMessage(mrOk);
        if (typed.isEmpty())
            m_ui.answerInput(std::nullopt);
        TBackUp backUp = commands();
        QVERIFY(!backUp.RestauraBackUp(archive));
        // Compares the last message's text, or an empty string when the last question was not a
        // message, as after a cancel.
        QCOMPARE(m_ui.asked().last().kind == ScriptedInteraction::Kind::Message
                     ? m_ui.asked().last().message.text
                     : QString(),
                 expected);
        QCOMPARE(fileBytes(m_db), current);
        QCOMPARE(strayFiles(), QStringList());
        QCOMPARE(QDir(m_dir.path())
                     .entryList({QStringLiteral(".restauracao-*")}, QDir::Dirs | QDir::Hidden),
                 QStringList());
        protectionOff();
    }

    // The automatic backup while protection is on: protected with the passphrase of this run;
    // with none known and the question cancelled, nothing is written over the older archive
    // and the failure is kept for the next start.
    void automaticBackupIsProtected() {
        QVERIFY(makeClinic(m_db, 5, QStringLiteral("A")));
        protectionOn(QStringLiteral("senha-forte-1"));
        // The same day for both backups, so the second writes over the first archive's path.
        const QDate day(2024, 3, 5);
        QVERIFY(SaveBackUp(m_db, {}, day));
        QVERIFY(protectedarchive::isProtected(automaticBackupPath(day)));
        const QByteArray written = fileBytes(automaticBackupPath(day));
        backupprotection::forget();
        m_ui.clear();
        // No passphrase is known and the question is cancelled.
        m_ui.answerInput(std::nullopt);
        QVERIFY(!SaveBackUp(m_db, {}, day));
        // The earlier archive is unchanged byte for byte.
        QCOMPARE(fileBytes(automaticBackupPath(day)), written);
        QVERIFY(takeAutomaticBackupFailure().contains(backupprotection::notGivenReason()));
        protectionOff();
    }

private:
    // Turns protection off first, then answers both passphrase questions and the notice; clearing
    // the script hides these questions from the test.
    void protectionOn(const QString& passphrase) {
        protectionOff();
        m_ui.answerInput(passphrase).answerInput(passphrase).answerMessage(mrOk);
        QVERIFY(backupprotection::toggle());
        m_ui.clear();
    }
    // Answers the turn-off question and its notice only when protection is on; the passphrase is
    // always forgotten and the script cleared.
    void protectionOff() {
        if (backupprotection::enabled()) {
            m_ui.answerMessage(mrYes).answerMessage(mrOk);
            backupprotection::toggle();
        }
        backupprotection::forget();
        m_ui.clear();
    }
};

TAVORINE_TEST_MAIN(TestBackupRestore)
#include "tst_backuprestore.moc"
