/*
 * Tests FileSearch, the mask splitter fileMasks, BrFormat::fileSize, describeFile with
 * FileRowColors, and the drive helpers, all against one temporary folder tree. initTestCase builds
 * the tree once, so every test function sees the same files in m_dir. The helper found turns a
 * search into a sorted list of paths relative to that folder. situationsAttributesAndColours
 * changes that tree: it alters one file's permissions and sets them back, and it adds a hidden
 * file. It comes after the search tests, whose counts do not include that hidden file.
 */
#include "core/brformat.h"
#include "registers/drives.h"
#include "registers/filesearch.h"

#include "support/testmain.h"

// m_dir lives as long as the test object, so the tree made in initTestCase is there for every test
// function and is deleted with the object.
class TestFileSearch : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Makes the parent folders first, since opening a file for writing does not create them, then
    // writes `bytes` letters so the size is known: touch("Tavorine.ABS", 10) gives the 10-byte
    // file later shown as "10 bytes". A failed QVERIFY here only leaves this helper, but the
    // failure is still recorded for the running test.
    void touch(const QString& name, int bytes = 0) {
        QDir().mkpath(QFileInfo(m_dir.filePath(name)).absolutePath());
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
    }

    // Collects each reported file relative to m_dir and sorts the list, so the traversal order
    // does not matter. The sort is case-sensitive, so "Tavorine.ABS" comes before "a/velho.abs"
    // because 'T' sorts before 'a'. The names list is captured by reference, so the callback is
    // only meant to fire during the search call below.
    QStringList found(FileSearch& search, const QString& mask, bool subfolders) {
        QStringList names;
        search.onFile = [&](const FoundFile& f) {
            names.append(QDir(m_dir.path()).relativeFilePath(f.path()));
        };
        search.search(m_dir.path(), mask, subfolders);
        names.sort();
        return names;
    }

private slots:
    // The search tests rely on this layout: upper and lower case extensions, a .txt that no mask
    // matches, a file under "assembly" that the search must not report, and a link from a/volta
    // back to the root that would loop if followed.
    void initTestCase() {
        touch(QStringLiteral("Tavorine.ABS"), 10);
        touch(QStringLiteral("a/velho.abs"));
        touch(QStringLiteral("a/b/c/fundo.ABS"));
        touch(QStringLiteral("a/b/notas.txt"));
        touch(QStringLiteral("assembly/ignorado.ABS"));
        touch(QStringLiteral("z/ultimo.ABS"));
        // A link back up the tree is not followed.
        QVERIFY(QFile::link(m_dir.path(), m_dir.filePath(QStringLiteral("a/volta"))));
    }

    void findsRecursively() {
        FileSearch search;
        // Four matches: "*.ABS" also takes "velho.abs", while notas.txt, the assembly folder and
        // anything reached through the a/volta link stay out.
        QCOMPARE(found(search, QStringLiteral("*.ABS"), true),
                 (QStringList{QStringLiteral("Tavorine.ABS"), QStringLiteral("a/b/c/fundo.ABS"),
                              QStringLiteral("a/velho.abs"), QStringLiteral("z/ultimo.ABS")}));
        QCOMPARE(search.filesFound(), 4);
        // root, a, a/b, a/b/c, z
        QCOMPARE(search.foldersSearched(), 5);
    }

    // Without subfolders only the root is read, so the one root file is found and one folder is
    // counted.
    void onlyTheFolderWithoutSubfolders() {
        FileSearch search;
        QCOMPARE(found(search, QStringLiteral("*.ABS"), false),
                 QStringList{QStringLiteral("Tavorine.ABS")});
        QCOMPARE(search.foldersSearched(), 1);
    }

    // Folders arrive with a trailing slash, hence the "/a/" test. Cancelling in the callback for
    // folder a still lets that folder's own file through (a/velho.abs), but nothing below it is
    // searched: two folders in all. reset then clears both the cancelled flag and the counters.
    void cancelStopsAtTheNextFolder() {
        FileSearch search;
        QStringList folders;
        search.onFolder = [&](const QString& folder) {
            folders.append(folder);
            if (folder.endsWith(QStringLiteral("/a/")))
                search.cancel();
        };
        const QStringList names = found(search, QStringLiteral("*.ABS"), true);
        QVERIFY(search.cancelled());
        QCOMPARE(folders.size(), 2);
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Tavorine.ABS"), QStringLiteral("a/velho.abs")}));
        search.reset();
        QVERIFY(!search.cancelled());
        QCOMPARE(search.filesFound(), 0);
    }

    // Masks are split on ";" with spaces trimmed. Any folder part before the last '/' or '\' is
    // dropped, and a mask of only dots yields no mask at all.
    void masksNameFilesOnly_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("masks");
        QTest::newRow("one") << QStringLiteral("*.ABS") << QStringList{QStringLiteral("*.ABS")};
        QTest::newRow("several") << QStringLiteral("*.ABS; *.zip")
                                 << QStringList{QStringLiteral("*.ABS"), QStringLiteral("*.zip")};
        QTest::newRow("folder part dropped")
            << QStringLiteral("../../etc/*.conf") << QStringList{QStringLiteral("*.conf")};
        QTest::newRow("windows folder part")
            << QStringLiteral("C:\\dados\\*.ABS") << QStringList{QStringLiteral("*.ABS")};
        QTest::newRow("only dots") << QStringLiteral("..") << QStringList{};
    }
    void masksNameFilesOnly() {
        QFETCH(QString, mask);
        QFETCH(QStringList, masks);
        QCOMPARE(fileMasks(mask), masks);
    }

    // Sizes stay in bytes up to and including 1024 and only switch unit above it, with a comma as
    // decimal separator. For example, 1048576 is exactly 1024 KB and is still shown in KB,
    // 5×1048576+262144 is 5,25 MB, and 3×2^30+2^29 is 3,5 GB.
    void sizeTexts_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 bytes");
        QTest::newRow("1024 is bytes") << qint64(1024) << QStringLiteral("1024 bytes");
        QTest::newRow("1025 is KB") << qint64(1025) << QStringLiteral("1 KB");
        QTest::newRow("1,5 KB") << qint64(1536) << QStringLiteral("1,5 KB");
        QTest::newRow("1 MiB is KB") << qint64(1 << 20) << QStringLiteral("1024 KB");
        QTest::newRow("MB") << qint64(5 * (1 << 20) + (1 << 18)) << QStringLiteral("5,25 MB");
        QTest::newRow("GB") << (qint64(3) << 30) + (qint64(1) << 29) << QStringLiteral("3,5 GB");
    }
    void sizeTexts() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(BrFormat::fileSize(bytes), text);
    }

    // The second argument of describeFile is the path of the file in use: the same path gives "Em
    // uso" and an empty one gives "Disponível". A read-only file reads "Inativo" even when it is
    // named as in use, and its owner write permission is given back afterwards. A leading dot
    // makes a file hidden.
    void situationsAttributesAndColours() {
        const QString db = m_dir.filePath(QStringLiteral("Tavorine.ABS"));
        const FoundFile inUse = describeFile(QFileInfo(db), db);
        QCOMPARE(inUse.situationText(), QStringLiteral("Em uso"));
        QCOMPARE(inUse.attributeText(), QStringLiteral("Arquivo comum"));
        QCOMPARE(FileRowColors::of(inUse), 0xF0FFF8U);
        QCOMPARE(inUse.folder, m_dir.path() + QLatin1Char('/'));
        QCOMPARE(inUse.sizeText(), QStringLiteral("10 bytes"));

        const FoundFile free = describeFile(QFileInfo(db), QString());
        QCOMPARE(free.situationText(), QStringLiteral("Disponível"));
        QCOMPARE(FileRowColors::of(free), 0xFFFFF9U);

        const QString locked = m_dir.filePath(QStringLiteral("z/ultimo.ABS"));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner));
        const FoundFile readOnly = describeFile(QFileInfo(locked), locked);
        QCOMPARE(readOnly.situationText(), QStringLiteral("Inativo"));
        QCOMPARE(readOnly.attributeText(), QStringLiteral("Somente leitura"));
        QCOMPARE(FileRowColors::of(readOnly), 0xFFE6E7U);
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);

        touch(QStringLiteral(".oculto.ABS"));
        QCOMPARE(describeFile(QFileInfo(m_dir.filePath(QStringLiteral(".oculto.ABS"))), QString())
                     .attributeText(),
                 QStringLiteral("Arquivo oculto"));
    }

    // Each row gives the file system type, the device and the mount root of a volume, and the
    // DriveType it should be classified as.
    void driveKinds_data() {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("root");
        QTest::addColumn<int>("type");
        QTest::newRow("disk") << "ext4"
                              << "/dev/nvme0n1p2"
                              << "/" << int(DriveType::Fixed);
        QTest::newRow("share") << "cifs"
                               << "//servidor/dados"
                               << "/mnt/dados/" << int(DriveType::Remote);
        QTest::newRow("nfs") << "nfs4"
                             << "srv:/export"
                             << "/srv/" << int(DriveType::Remote);
        QTest::newRow("cd") << "iso9660"
                            << "/dev/sr0"
                            << "/media/cd/" << int(DriveType::CdRom);
        QTest::newRow("ram") << "tmpfs"
                             << "tmpfs"
                             << "/tmp/" << int(DriveType::Ram);
        QTest::newRow("pen drive") << "vfat"
                                   << "/dev/sdx1"
                                   << "/media/user/PEN/" << int(DriveType::Removable);
    }
    void driveKinds() {
        QFETCH(QString, fs);
        QFETCH(QString, device);
        QFETCH(QString, root);
        QFETCH(int, type);
        QCOMPARE(int(classifyVolume(fs, device, root)), type);
    }

    // driveTypesFor turns the four boxes into a set of types, and drivesOfTypes keeps the drives
    // of those types; the first call keeps two of the three drives. mountedDrives reads the
    // machine running the test and must list at least one drive.
    void driveTypeBoxes() {
        const QList<DriveInfo> drives = {
            {QStringLiteral("/"), QStringLiteral("/"), DriveType::Fixed},
            {QStringLiteral("/tmp/"), QStringLiteral("/tmp/"), DriveType::Ram},
            {QStringLiteral("/mnt/"), QStringLiteral("/mnt/"), DriveType::Remote}};
        QCOMPARE(drivesOfTypes(drives, driveTypesFor(false, true, true, false)).size(), 2);
        // An unticked "&Fixos" shows RAM disks instead.
        const QList<DriveInfo> ram =
            drivesOfTypes(drives, driveTypesFor(false, false, false, false));
        QCOMPARE(ram.size(), 1);
        QCOMPARE(ram.first().root, QStringLiteral("/tmp/"));
        QVERIFY(!mountedDrives().isEmpty());
    }
};

TAVORINE_TEST_MAIN(TestFileSearch)
#include "tst_filesearch.moc"
