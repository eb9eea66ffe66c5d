#include "core/reginictrl.h"
#include "utilities/shortcut/desktopshortcut.h"
#include "utilities/shortcut/leftovers.h"

#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace shortcut;

// The program's desktop entry: how odd program paths are written, the files made (once, in
// place of the old ones) and what a folder that cannot be written does.
class TestShortcut : public QObject {
    Q_OBJECT

    static Places placesIn(const QString& root) {
        return {root + "/applications", root + "/Desktop", root + "/icons/hicolor"};
    }
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList({"*.desktop"}, QDir::Files);
    }

private slots:
    void execArgument_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "/usr/bin/tavorine"
                               << "/usr/bin/tavorine";
        QTest::newRow("space and accent") << "/opt/Minha Clínica/tavorine"
                                          << "\"/opt/Minha Clínica/tavorine\"";
        QTest::newRow("dollar") << "/opt/a$b/tavorine"
                                << "\"/opt/a\\\\$b/tavorine\"";
        QTest::newRow("quote") << "/opt/a\"b/tavorine"
                               << "\"/opt/a\\\\\"b/tavorine\"";
        QTest::newRow("backslash") << "/opt/a\\b/tavorine"
                                   << "\"/opt/a\\\\\\\\b/tavorine\"";
        QTest::newRow("percent") << "/opt/100%/tavorine"
                                 << "/opt/100%%/tavorine";
    }
    void execArgument() {
        QFETCH(QString, path);
        QFETCH(QString, written);
        QCOMPARE(shortcut::execArgument(path), written);
    }

    // Made twice, on the desktop too: one entry in each place, executable, the icon beside the
    // theme's others; every odd path gives an entry the desktop's own checker accepts.
    void createsValidEntriesOnce() {
        const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        QVERIFY2(!validate.isEmpty(), "desktop-file-validate missing (scripts/setup.sh)");
        for (const QString& program :
             {QStringLiteral("/usr/bin/tavorine"), QStringLiteral("/opt/Minha Clínica/tavorine"),
              QStringLiteral("/opt/a$b \"c\"/100%/x\\y/tavorine")}) {
            QTemporaryDir dir;
            const Places places = placesIn(dir.path());
            for (int round = 0; round < 2; ++round)
                QCOMPARE(create(places, program, "Tavorine", true), QString());
            QCOMPARE(entries(places.applications), QStringList{entryFileName()});
            QCOMPARE(entries(places.desktop), QStringList{entryFileName()});
            const QString onDesktop = places.desktop + "/" + entryFileName();
            QVERIFY(QFileInfo(onDesktop).isExecutable());
            QVERIFY(QFile::exists(places.icons + "/64x64/apps/tavorine.png"));
            QProcess check;
            check.start(validate, {onDesktop});
            QVERIFY(check.waitForFinished(10000));
            QVERIFY2(check.exitCode() == 0,
                     qPrintable(check.readAllStandardOutput() + check.readAllStandardError()));
        }
    }

    // A folder that cannot be written: the command names it and "CriaIcon" stays empty, so
    // the start tries again; once made, "Não".
    void unwritableFolder() {
        QTemporaryDir dir;
        Places places = placesIn(dir.path());
        places.applications = "/proc/tavorine-sem-acesso";
        QCOMPARE(create(places, "/usr/bin/tavorine", "Tavorine", false),
                 places.applications + "/" + entryFileName());
        Config::setCriaIcon({});
        createAtStart(places);
        QVERIFY(Config::CriaIcon().isEmpty());
        createAtStart(placesIn(dir.path()));
        QCOMPARE(Config::CriaIcon(), QStringLiteral("Não"));
        QCOMPARE(failedMessage("/x/Tavorine.desktop"),
                 QStringLiteral("Não foi possível criar o atalho /x/Tavorine.desktop."));
    }

    // Only the program's own leftovers go: the error report's picture at once, its archives and
    // texts after 30 days; the user's files and folders stay, whatever their names and ages.
    void leftoversOnly() {
        QTemporaryDir dir;
        const QDateTime now(QDate(2026, 12, 14), QTime(9, 0));
        struct File {
            const char* name;
            int days;
            bool removed;
        };
        const File files[] = {{"TavorineErro.bmp", 0, true},
                              {"TavorineErro-20261001-101010.zip", 40, true},
                              {"TavorineErro-20261001-101010.txt", 31, true},
                              {"TavorineErro-20261210-101010.zip", 4, false},
                              {"TavorineErro-20261114-090000.txt", 30, false},
                              {"exames.zip", 400, false},
                              {"TavorineErro-anotacoes.txt", 400, false},
                              {"Tavorine.ABS", 400, false}};
        for (const File& f : files) {
            QFile file(dir.filePath(f.name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
            file.close();
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addDays(-f.days), QFileDevice::FileModificationTime));
        }
        QVERIFY(QDir(dir.path()).mkdir("TavorineErro-20200101-000000.zip"));
        QCOMPARE(ExcluirDownloads(dir.path(), now), 3);
        for (const File& f : files)
            QVERIFY2(QFile::exists(dir.filePath(f.name)) != f.removed, f.name);
        QVERIFY(QFileInfo(dir.filePath("TavorineErro-20200101-000000.zip")).isDir());
    }
};

TAVORINE_TEST_MAIN(TestShortcut)
#include "tst_shortcut.moc"
