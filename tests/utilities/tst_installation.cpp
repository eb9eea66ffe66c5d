// The installer mode: which program names run it, and where its window stands when it opens.
#include "utilities/install/installation.h"
#include "utilities/shortcut/desktopshortcut.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace installation;

class TestInstallation : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder(const QString& name) const {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    static void touch(const QString& path) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

private slots:
    // The program's own name in any case, and a link of another name to it, run the program;
    // any other file name runs the installer.
    void names_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("linkName");
        QTest::addColumn<bool>("installer");
        QTest::newRow("tavorine") << "tavorine"
                                  << "" << false;
        QTest::newRow("TAVORINE") << "TAVORINE"
                                  << "" << false;
        QTest::newRow("link clinica") << "tavorine"
                                      << "clinica" << false;
        QTest::newRow("tavorine-instalar") << "tavorine-instalar"
                                           << "" << true;
        QTest::newRow("link to the installer") << "tavorine-instalar"
                                               << "tavorine" << true;
    }
    void names() {
        QFETCH(QString, file);
        QFETCH(QString, linkName);
        QFETCH(bool, installer);
        const QString bin = folder(QStringLiteral("bin-%1").arg(QTest::currentDataTag()));
        const QString program = bin + QLatin1Char('/') + file;
        touch(program);
        QString started = program;
        if (!linkName.isEmpty()) {
            const QString links = folder(QStringLiteral("links-%1").arg(QTest::currentDataTag()));
            started = links + QLatin1Char('/') + linkName;
            QVERIFY(QFile::link(program, started));
        }
        QCOMPARE(isInstallerName(started), installer);
    }

    // Where the window opens: an installation under "SoftPath" (the program, or only the
    // database), one beside the installer, a package folder (never taken), or none.
    void finding_data() {
        QTest::addColumn<QString>("softPathHolds"); // "program", "database", "other", ""
        QTest::addColumn<bool>("programBesideInstaller");
        QTest::addColumn<QString>("expectedPath"); // "soft", "installer", "programs"
        QTest::addColumn<bool>("update");
        QTest::newRow("SoftPath with the program") << "program" << false << "soft" << true;
        QTest::newRow("SoftPath with the database only") << "database" << false << "soft" << true;
        QTest::newRow("SoftPath with the named database") << "other" << false << "soft" << true;
        QTest::newRow("beside the installer") << "" << true << "installer" << true;
        QTest::newRow("none") << "" << false << "programs" << false;
    }
    void finding() {
        QFETCH(QString, softPathHolds);
        QFETCH(bool, programBesideInstaller);
        QFETCH(QString, expectedPath);
        QFETCH(bool, update);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString soft = folder(QStringLiteral("soft-") + tag);
        const QString installer = folder(QStringLiteral("inst-") + tag);
        if (softPathHolds == QLatin1String("program"))
            touch(soft + QStringLiteral("/tavorine"));
        else if (softPathHolds == QLatin1String("database"))
            touch(soft + QStringLiteral("/Tavorine.ABS"));
        else if (softPathHolds == QLatin1String("other"))
            touch(soft + QStringLiteral("/Clinica.ABS"));
        if (programBesideInstaller)
            touch(installer + QStringLiteral("/tavorine"));
        const Finding f = find(installer, soft, QStringLiteral("/outra/pasta/Clinica.ABS"));
        const QString expected = expectedPath == QLatin1String("soft")        ? soft
                                 : expectedPath == QLatin1String("installer") ? installer
                                                                              : programsFolder();
        QCOMPARE(f.path, QDir::cleanPath(expected));
        QCOMPARE(f.updateMode(), update);
    }

    // A package's folder is never the installer's: not offered, not taken for an installation.
    void packageFolders() {
        for (const char* system : {"/usr/bin", "/usr/local/bin", "/opt/tavorine", "/usr"})
            QVERIFY2(isPackageFolder(QString::fromLatin1(system)), system);
        QVERIFY(!isPackageFolder(programsFolder()));
        QVERIFY(!isPackageFolder(m_dir.path()));
        QVERIFY(QFileInfo(QStringLiteral("/usr/bin/env")).isFile());
        const Finding f = find(QStringLiteral("/usr/bin"), QStringLiteral("/usr/bin"), {});
        QCOMPARE(f.path, programsFolder());
        QVERIFY(!holdsInstallation(QStringLiteral("/usr/bin"), QStringLiteral("env")));
    }

    // Install, then update over it in a folder with awkward characters: the program whole and
    // executable, the menu entry valid and pointing at it, the help pages and the manifest; the
    // data folder beside is left byte for byte. An update that cannot read its program leaves
    // the installed one as it was, with no temporary file.
    void installAndUpdate() {
        const QString home = folder(QStringLiteral("home"));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        const QString target = home + QStringLiteral("/Programas $%' da clínica");
        const QString data = folder(QStringLiteral("home/dados"));
        touch(data + QStringLiteral("/Tavorine.ABS"));
        touch(data + QStringLiteral("/Tavorine.Ini"));
        const auto dataFiles = [&data] {
            QStringList out;
            for (const QString& f : QDir(data).entryList(QDir::Files)) {
                QFile file(data + QLatin1Char('/') + f);
                out << f + QLatin1Char(':') +
                           (file.open(QIODevice::ReadOnly) ? file.readAll().toHex() : QByteArray());
            }
            return out;
        };
        const QStringList dataBefore = dataFiles();

        const QString source = m_dir.filePath(QStringLiteral("novo-programa"));
        QByteArray program(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < program.size(); ++i)
            program[i] = char(i * 31 % 251);
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(program);
        }
        double last = 0;
        QString error;
        QVERIFY2(install(source, target, &error, [&last](double share) { last = share; }),
                 qPrintable(error));
        QCOMPARE(last, 1.0);
        const QString installed = target + QStringLiteral("/tavorine");
        QFile check(installed);
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), program);
        check.close();
        QVERIFY(QFileInfo(installed).isExecutable());
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/ajuda/index.html")));
        // Qt's Portuguese texts go along when the machine has them.
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/qtbase_pt_BR.qm")),
                 QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                                   QStringLiteral("/qtbase_pt_BR.qm")));
        const QString entry = home + QStringLiteral("/.local/share/applications/Tavorine.desktop");
        QFile desktop(entry);
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        // Quoting itself is the shortcut's (tested there): here, the entry runs this program.
        QVERIFY(QString::fromUtf8(desktop.readAll())
                    .contains(QStringLiteral("Exec=") + shortcut::execArgument(installed)));
        desktop.close();
        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validator.isEmpty())
            QCOMPARE(QProcess::execute(validator, {entry}), 0);
        QFile manifest(home + QStringLiteral("/Programas $%' da clínica/") + manifestFileName());
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        const QString listed = QString::fromUtf8(manifest.readAll());
        QVERIFY(listed.contains(installed));
        QVERIFY(listed.contains(entry));

        // The update that fails: the older program stays, and nothing is left beside it.
        QVERIFY(!install(m_dir.filePath(QStringLiteral("ausente")), QFileInfo(installed).path(),
                         &error));
        QVERIFY2(
            error.startsWith(QStringLiteral("Não foi possível copiar o programa para a pasta '")),
            qPrintable(error));
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), program);
        QStringList expectedFiles{"tavorine", "tavorine.manifest"};
        if (QFileInfo::exists(target + QStringLiteral("/qtbase_pt_BR.qm")))
            expectedFiles.prepend("qtbase_pt_BR.qm");
        QCOMPARE(QDir(QFileInfo(installed).path()).entryList(QDir::Files | QDir::Hidden),
                 expectedFiles);
        QCOMPARE(dataFiles(), dataBefore);
        // Never into a package's folder.
        QVERIFY(!install(source, QStringLiteral("/usr/local/bin"), &error));
    }
};

TAVORINE_TEST_MAIN(TestInstallation)
#include "tst_installation.moc"
