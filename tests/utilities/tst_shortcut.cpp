#include "core/reginictrl.h"
#include "utilities/shortcut/desktopshortcut.h"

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
};

TAVORINE_TEST_MAIN(TestShortcut)
#include "tst_shortcut.moc"
