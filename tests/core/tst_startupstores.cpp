/*
 * Tests the values and paths read at startup. Config values live in the user's native settings
 * store. The data folder and its subfolders come from TAVORINE_DATA_DIR, and a writable-folder
 * fallback points there too. ServerIni reads and writes an INI file with one group of two keys.
 * The machine identifier comes from the system volume serial, unless the environment overrides it
 * with valid text. Folder helpers test for emptiness and count matching files. init clears the
 * settings store so each test starts from defaults.
 */
#include "core/apppaths.h"
#include "core/folderfiles.h"
#include "core/machineid.h"
#include "core/reginictrl.h"
#include "core/serverini.h"

#include "support/testmain.h"

#include <QSettings>

class TestStartupStores : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavorine"),
                  QStringLiteral("Tavorine"))
            .clear();
    }

    void configDefaultsAndRoundTrip() {
        // Keys never written read as an empty string or 0.
        QCOMPARE(Config::DBPath(), QString());
        QCOMPARE(Config::SoftPath(), QString());
        QCOMPARE(Config::CriaIcon(), QString());
        QCOMPARE(Config::NewCBXDLL(), 0);
        QCOMPARE(Config::NewLIBMail(), 0);
        QCOMPARE(Config::NewHelp(), 0);
        QCOMPARE(Config::Skin(), QString());
        QCOMPARE(Config::SkinPath(), QString());

        Config::setNewHelp(8);
        Config::setDBPath(QStringLiteral("/srv/clínica/Tavorine.ABS"));
        // Stored as text in section "Config" of the user's store.
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavorine"),
                        QStringLiteral("Tavorine"));
        // The integer 8 is stored as the text "8", not as a number.
        QCOMPARE(store.value(QStringLiteral("Config/NewHelp")).toString(), QStringLiteral("8"));
        QCOMPARE(Config::NewHelp(), 8);
        QCOMPARE(Config::DBPath(), QStringLiteral("/srv/clínica/Tavorine.ABS"));
        // A counter that is not a number reads as its default.
        store.setValue(QStringLiteral("Config/NewLIBMail"), QStringLiteral("abc"));
        // The value is written out before Config reads it, so the reader sees "abc" and returns 0.
        store.sync();
        QCOMPARE(Config::NewLIBMail(), 0);
    }

    void dataFolderAndSettingsFile() {
        const QString data = AplicationDataPath();
        // The data folder always ends with a slash, so the names below are appended directly.
        QVERIFY(data.endsWith(QLatin1Char('/')));
        QCOMPARE(QDir(data).absolutePath(),
                 QDir(qEnvironmentVariable("TAVORINE_DATA_DIR")).absolutePath());
        QCOMPARE(IniFileBase(), data + QStringLiteral("Tavorine.Ini"));
        QCOMPARE(backupsFolder(), data + QStringLiteral("Backups/"));
        QCOMPARE(docsFolder(), data + QStringLiteral("Docs/"));
    }

    void defaultDatabaseFolder() {
        QTemporaryDir dir;
        // A writable folder is returned as given, with a trailing slash added.
        QCOMPARE(writableFolderOr(dir.path()), withTrailingSlash(dir.path()));
        // A folder that cannot hold files sends them to the data folder.
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // plain is a regular file, so plain/sub cannot be created, and the data folder is returned
        // instead.
        QCOMPARE(writableFolderOr(dir.filePath(QStringLiteral("plain/sub"))), AplicationDataPath());
    }

    // The clinic's database never sits in the build or installation folder, where a clean
    // build or a new installation would delete it.
    void defaultDatabaseInTheDataFolder() {
        QCOMPARE(QFileInfo(defaultDatabasePath()).absolutePath(),
                 QDir(qEnvironmentVariable("TAVORINE_DATA_DIR")).absolutePath());
        QCOMPARE(QFileInfo(defaultDatabasePath()).fileName(), QStringLiteral("Tavorine.ABS"));
        QVERIFY(!defaultDatabasePath().startsWith(programFolder()));
    }

    // A data folder the program makes is open to its owner only.
    void newDataFolderIsPrivate() {
        QTemporaryDir dir;
        const QByteArray saved = qgetenv("TAVORINE_DATA_DIR");
        const QString folder = dir.filePath(QStringLiteral("dados/Tavorine"));
        // The variable is changed only around this one call and then restored, so later tests see
        // the original folder.
        qputenv("TAVORINE_DATA_DIR", QFile::encodeName(folder));
        const QString data = AplicationDataPath();
        qputenv("TAVORINE_DATA_DIR", saved);
        QCOMPARE(data, withTrailingSlash(folder));
        // The current-user bits are masked out because they overlap the owner bits. What must
        // remain is exactly the owner's read, write and execute, with no group or other bits. For
        // example, mode 0700 passes and 0750 fails.
        QCOMPARE(QFileInfo(folder).permissions() &
                     ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void serverIniRoundTripAndReplace() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Tavorine.Ini"));
        // A missing file reads as no value, not as an empty ServerIni.
        QVERIFY(!ServerIni::read(file).has_value());
        const ServerIni written{QStringLiteral("\\\\servidor\\dados\\Tavorine.ABS"),
                                QStringLiteral("00C0FFEE")};
        QVERIFY(written.write(file));
        std::optional<ServerIni> back = ServerIni::read(file);
        QVERIFY(back.has_value());
        QCOMPARE(back->Servidor, written.Servidor);
        QCOMPARE(back->ID, written.ID);
        QSettings raw(file, QSettings::IniFormat);
        // The file holds one group, SERVIDOR, with exactly two keys.
        QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("SERVIDOR")});
        QCOMPARE(raw.allKeys().size(), 2);

        // Writing again replaces the file, and an empty Servidor reads back as empty.
        QVERIFY((ServerIni{QString(), QStringLiteral("00C0FFEE")}.write(file)));
        back = ServerIni::read(file);
        QCOMPARE(back->Servidor, QString());
        // Nothing is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Tavorine.Ini")});
        // A file that cannot be written leaves no trace.
        QVERIFY(!written.write(dir.filePath(QStringLiteral("Tavorine.Ini/x.Ini"))));
    }

    void machineIdentifier() {
        qunsetenv("TAVORINE_MACHINE_ID");
        const QString id = MaquinaID();
        QVERIFY2(isMachineIdText(id), qPrintable(id));
        // The identifier is stable across calls and equals the serial of the system drive's root.
        // An empty root gives an empty string.
        QCOMPARE(MaquinaID(), id);
        QCOMPARE(GetVolSN(systemDriveRoot()), id);
        QCOMPARE(GetVolSN(QString()), QString());
        QVERIFY(!GetWindowsDrive().isNull());

        qputenv("TAVORINE_MACHINE_ID", "00ab12cd");
        // Valid override text is upper-cased: 00ab12cd becomes 00AB12CD.
        QCOMPARE(MaquinaID(), QStringLiteral("00AB12CD"));
        // Anything that is not an identifier is ignored.
        qputenv("TAVORINE_MACHINE_ID", "../../x");
        QCOMPARE(MaquinaID(), id);
        qunsetenv("TAVORINE_MACHINE_ID");
    }

    void folderContents() {
        QTemporaryDir dir;
        QVERIFY(IsFolderEmpty(dir.path()));
        // A folder that does not exist counts as empty.
        QVERIFY(IsFolderEmpty(dir.filePath(QStringLiteral("missing"))));
        QCOMPARE(QtdFilesFolder(dir.path(), QStringLiteral("*.zip")), 0);

        auto touch = [&dir](const QString& name) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        };
        // A hidden file alone makes the folder non-empty.
        touch(QStringLiteral(".oculto"));
        QVERIFY(!IsFolderEmpty(dir.path()));
        QDir(dir.path()).mkdir(QStringLiteral("TavorineBackUp9.zip"));
        touch(QStringLiteral("TavorineBackUp1.zip"));
        touch(QStringLiteral("tavorinebackup2.ZIP"));
        touch(QStringLiteral("TavorineBackUp3.zip"));
        touch(QStringLiteral("outro.zip"));
        QFile::setPermissions(dir.filePath(QStringLiteral("TavorineBackUp3.zip")),
                              QFile::ReadOwner);
        // Plain files only, any case; folders, hidden and read-only files do not count.
        QCOMPARE(QtdFilesFolder(dir.path(), QStringLiteral("TavorineBackup*.zip")), 2);
        // The trailing slash is accepted. *.zip counts the files 1 and 2 plus outro.zip, giving 3.
        QCOMPARE(QtdFilesFolder(dir.path() + QLatin1Char('/'), QStringLiteral("*.zip")), 3);
    }
};

TAVORINE_TEST_MAIN(TestStartupStores)
#include "tst_startupstores.moc"
