// The installer's flows over a throwaway home: closing a running copy before an update, and
// removal with the clinic's data kept unless the user asks for it twice.
#include "core/scriptedinteraction.h"
#include "utilities/install/installation.h"
#include "utilities/install/removal.h"
#include "utilities/install/runningcopy.h"

#include "support/testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace installation;
using namespace std::chrono_literals;

namespace {

// Creates the parent folders first, so nested paths such as "Backups/Tavorine-seg.zip" are written
// in one call. A failed open marks the test failed, but QVERIFY2 returns only from this helper, so
// the caller carries on.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// A missing or unreadable file reads as empty bytes, so a comparison treats a deleted file like an
// empty one.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under `folder` with its bytes, sorted.
QStringList tree(const QString& folder) {
    // Each entry is "path=hex of bytes", so comparing two snapshots catches a file that was added,
    // removed, renamed or changed by a single byte. Hidden files are included.
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << path + QLatin1Char('=') + QString::fromLatin1(read(path).toHex());
    }
    // Sorting makes the snapshot independent of the order in which the iterator visits entries.
    out.sort();
    return out;
}

// Starts `program` (a copy of the channel child) and waits for it to listen.
bool startChild(QProcess& child, const QString& program, const QString& key, const QString& mode) {
    // The child gets the channel key and the mode as its two arguments and must print "ready" as
    // its first line within ten seconds. Any other first line, or a slower start, counts as
    // failure.
    child.start(program, {key, mode});
    return child.waitForStarted() && child.waitForReadyRead(10000) &&
           child.readLine().trimmed() == "ready";
}

} // namespace

class TestInstallerFlows : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Incremented by makeHome, so each row gets its own home folder and its own channel key.
    int m_case = 0;

    // The paths of one throwaway home, together with the Removal description that uninstall
    // receives.
    struct Home {
        QString root, install, data, database, settings, outside;
        Removal removal;
    };

    // A home with the program installed and a full data folder.
    Home makeHome() {
        Home h;
        // For example, the third call uses "home3" inside the temporary directory.
        h.root = m_dir.filePath(QStringLiteral("home%1").arg(++m_case));
        QDir().mkpath(h.root);
        // HOME and XDG_DATA_HOME point into the new home, so the menu entry and icons from install
        // land there.
        qputenv("HOME", QFile::encodeName(h.root));
        qputenv("XDG_DATA_HOME", QFile::encodeName(h.root + QStringLiteral("/.local/share")));
        h.install = h.root + QStringLiteral("/.local/opt/tavorine");
        h.data = h.root + QStringLiteral("/dados");
        h.database = h.data + QStringLiteral("/Tavorine.ABS");
        h.settings = h.root + QStringLiteral("/.config/Tavorine/Tavorine.conf");
        h.outside = h.root + QStringLiteral("/outra/Clinica.ABS");
        const QString source = h.root + QStringLiteral("/novo");
        write(source, QByteArray(4096, 'p'));
        QString error;
        // The lambda gives QVERIFY2 a void function to return from, because makeHome itself
        // returns a Home.
        [&] {
            QVERIFY2(install(source, h.install, &error), qPrintable(error));
        }();
        write(h.database, "banco");
        write(h.data + QStringLiteral("/Backups/Tavorine-seg.zip"), "copia");
        write(h.data + QStringLiteral("/Docs/recibo.rtm"), "layout");
        write(h.data + QStringLiteral("/Tavorine.Ini"), "[Config]");
        // Files the program keeps in its own data folder, written so removal faces a full folder
        // it must either keep whole or delete.
        for (const char* own :
             {"Ajuda/index.html", "CobrIMGs/001.png", "Skins/Areia.skn", "CorreioPendente/1.eml"})
            write(h.data + QLatin1Char('/') + QString::fromLatin1(own), "do programa");
        write(h.settings, "[Config]\nDBPath=x\n");
        write(h.outside, "outro banco");
        // A document outside the data folder that removal must leave alone.
        write(h.root + QStringLiteral("/Docs/carta.rtm"), "do usuário");
        h.removal.installFolder = h.install;
        h.removal.dataFolder = h.data;
        h.removal.databaseFile = h.database;
        h.removal.settingsFile = h.settings;
        h.removal.places.applications = h.root + QStringLiteral("/.local/share/applications");
        h.removal.places.desktop = h.root + QStringLiteral("/Desktop");
        h.removal.places.icons = h.root + QStringLiteral("/.local/share/icons/hicolor");
        write(h.removal.places.desktop + QStringLiteral("/Tavorine.desktop"), "[Desktop Entry]");
        // Whether the database is in use is decided by isFileOpen, which the "open" row triggers
        // with a shell holding the file.
        h.removal.inUse = [](const QString& path) {
            return isFileOpen(path);
        };
        return h;
    }

private slots:
    // Removal, answer by answer. Answers: Y yes, N no, O ok, F a backup archive, C the save
    // dialog cancelled. "program" and "data": whether each is left.
    void removal_data() {
        // One letter per scripted reply, used up in order.
        QTest::addColumn<QString>("answers");
        // "data", "outside", "server", "missing", "open" (held by another process), "running" (the
        // program does not close)
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("backupWorks");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("programLeft");
        QTest::addColumn<bool>("dataLeft");
        // Results are stored as int, so each RemovalResult is converted to compare with the
        // column.
        const int cancelled = int(RemovalResult::Cancelled);
        QTest::newRow("No to removal") << "N"
                                       << "data" << true << cancelled << true << true;
        QTest::newRow("keeping data")
            << "YN"
            << "data" << true << int(RemovalResult::ProgramRemoved) << false << true;
        QTest::newRow("No at the confirmation") << "YYNN"
                                                << "data" << true << cancelled << true << true;
        QTest::newRow("backup dialog cancelled") << "YYYC"
                                                 << "data" << true << cancelled << true << true;
        QTest::newRow("backup failed")
            << "YYYFO"
            << "data" << false << int(RemovalResult::Failed) << true << true;
        // Because selectDatabase returns an empty string, a missing database leaves nothing chosen
        // and the removal ends cancelled.
        QTest::newRow("missing database, none chosen")
            << "YYYO"
            << "missing" << true << cancelled << true << true;
        QTest::newRow("database outside the folders")
            << "YYNO"
            << "outside" << true << cancelled << true << true;
        QTest::newRow("database on a server") << "YYNO"
                                              << "server" << true << cancelled << true << true;
        QTest::newRow("database in use")
            << "YYNYO"
            << "open" << true << int(RemovalResult::Failed) << true << true;
        QTest::newRow("Yes twice")
            << "YYNY"
            << "data" << true << int(RemovalResult::AllRemoved) << false << false;
        QTest::newRow("Yes twice with a backup")
            << "YYYFY"
            << "data" << true << int(RemovalResult::AllRemoved) << false << false;
    }
    void removal() {
        QFETCH(QString, answers);
        QFETCH(QString, database);
        QFETCH(bool, backupWorks);
        QFETCH(int, result);
        QFETCH(bool, programLeft);
        QFETCH(bool, dataLeft);
        Home h = makeHome();
        // The file path handed back for each 'F' answer. Its folder is made beforehand so the
        // backup's QFile::copy can write there.
        const QString archive = h.root + QStringLiteral("/copia/TavorineBackUp.zip");
        QDir().mkpath(QFileInfo(archive).path());
        QProcess holder;
        if (database == QLatin1String("outside"))
            h.removal.databaseFile = h.outside;
        else if (database == QLatin1String("server"))
            h.removal.databaseFile = QStringLiteral("postgresql://clinica@servidor:5432/tavorine");
        else if (database == QLatin1String("missing"))
            h.removal.databaseFile = h.data + QStringLiteral("/Sumiu.ABS");
        else if (database == QLatin1String("open")) {
            // Another process holds the database open (the argument never reaches the script).
            holder.start(QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"),
                          QStringLiteral("exec 3<\"$1\"; echo ready; sleep 30"),
                          QStringLiteral("sh"), h.database});
            // Returns once the shell has printed "ready", which it does only after opening the
            // database on descriptor 3, so the file is held before uninstall checks it.
            QVERIFY(holder.waitForReadyRead(10000));
        }
        QString backedUp;
        // Fails with "disco cheio" when backupWorks is false; otherwise it records which database
        // was given and copies it to the target.
        h.removal.backup = [&](const QString& db, const QString& target, QString* error) {
            if (!backupWorks) {
                *error = QStringLiteral("disco cheio");
                return false;
            }
            backedUp = db;
            return QFile::copy(db, target);
        };
        // Choosing another database always yields nothing.
        h.removal.selectDatabase = [] {
            return QString();
        };
        // The running program is closed only once every answer is in, and never for nothing.
        int closings = 0;
        // Counts the calls, and returns false only in the "running" row so the program appears not
        // to close.
        h.removal.closeProgram = [&] {
            ++closings;
            return database != QLatin1String("running");
        };

        ScriptedInteraction script;
        // Y, N and O answer message boxes. Any other letter answers a file dialog: F gives the
        // archive path, and C gives an empty path, as a cancelled dialog would.
        for (const QChar a : answers) {
            if (a == QLatin1Char('Y'))
                script.answerMessage(mrYes);
            else if (a == QLatin1Char('N'))
                script.answerMessage(mrNo);
            else if (a == QLatin1Char('O'))
                script.answerMessage(mrOk);
            else
                script.answerFile(a == QLatin1Char('F') ? archive : QString());
        }
        // Snapshots taken before uninstall let the later checks tell kept data from removed data,
        // byte for byte.
        const QStringList dataBefore = tree(h.data);
        const QStringList outsideBefore = tree(h.root + QStringLiteral("/outra"));
        const QByteArray settingsBefore = read(h.settings);
        const QByteArray userDocs = read(h.root + QStringLiteral("/Docs/carta.rtm"));
        RemovalResult got;
        {
            // The script answers dialogs only while `use` is alive, and the inner block ends it
            // before the checks.
            ScopedInteraction use(&script);
            got = uninstall(h.removal);
        }
        // Called in every row; where the holder was never started, kill has no process to end.
        holder.kill();
        holder.waitForFinished();
        QCOMPARE(int(got), result);
        // Expects exactly one close when the program was removed, and also in the "running" and
        // "open" rows; every other row must never ask.
        const bool closed = !programLeft || database == QLatin1String("running") ||
                            database == QLatin1String("open");
        QCOMPARE(closings, closed ? 1 : 0);
        if (database == QLatin1String("running"))
            QCOMPARE(script.asked().last().message.text, stillRunningMessage());
        // Every scripted answer must be used and no question left unanswered, so one extra or one
        // missing dialog fails the row.
        QCOMPARE(script.pendingAnswers(), 0);
        QVERIFY(script.unanswered().isEmpty());
        // A database that may not go is named as such, and nothing more is asked.
        if (database == QLatin1String("outside") || database == QLatin1String("server") ||
            database == QLatin1String("open"))
            QVERIFY2(
                script.asked().last().message.text.endsWith(QStringLiteral("não será excluído.")),
                qPrintable(script.asked().last().message.text));
        // The data questions say what they are: the first, then the confirmation's folder.
        if (answers.size() > 2 && database == QLatin1String("data") && answers != "YYYC" &&
            answers != "YYYFO")
            QCOMPARE(
                script.asked().last().message.text,
                QStringLiteral("Confirma a exclusão definitiva de '%1'? Esta operação não pode "
                               "ser desfeita.")
                    .arg(h.data));

        const QString program = h.install + QStringLiteral("/tavorine");
        const QString entry = h.removal.places.applications + QStringLiteral("/Tavorine.desktop");
        const QString onDesktop = h.removal.places.desktop + QStringLiteral("/Tavorine.desktop");
        // The program, the menu entry, the copy on the desktop and the help pages must all be kept
        // or all be gone, matching programLeft.
        for (const QString& path :
             {program, entry, onDesktop, h.install + QStringLiteral("/ajuda/index.html")})
            QVERIFY2(QFileInfo::exists(path) == programLeft, qPrintable(path));
        QStringList icons;
        // The icon may sit in any size folder under hicolor, so tavorine.png is searched for
        // recursively.
        for (QDirIterator it(h.removal.places.icons, {QStringLiteral("tavorine.png")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            icons << it.next();
        QCOMPARE(icons.isEmpty(), !programLeft);
        if (!programLeft)
            QVERIFY(!QFileInfo::exists(h.install));
        // Kept data must match byte for byte; when the data goes, the settings file must go with
        // it.
        if (dataLeft) {
            QCOMPARE(tree(h.data), dataBefore);
            QCOMPARE(read(h.settings), settingsBefore);
        } else {
            QVERIFY(!QFileInfo::exists(h.data));
            QVERIFY(!QFileInfo::exists(h.settings));
        }
        // Never touched: a database elsewhere and the user's own documents.
        QCOMPARE(tree(h.root + QStringLiteral("/outra")), outsideBefore);
        QCOMPARE(read(h.root + QStringLiteral("/Docs/carta.rtm")), userDocs);
        // In this row the archive was written before the data folder was deleted, so it must hold
        // the database's bytes "banco", and the backup must have been given the database path.
        if (answers == QLatin1String("YYYFY")) {
            QCOMPARE(backedUp, h.database);
            QCOMPARE(read(archive), QByteArray("banco"));
        }
    }

    // A copy running from the installed file: one that obeys the channel, one that does not
    // listen (ended by SIGTERM), one that ignores everything (the message, nothing replaced).
    // A copy of the same bytes run from another folder is never touched.
    void runningCopy_data() {
        // The mode is passed on to the channel child, and onChannel decides whether it listens on
        // the key the installer uses.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("onChannel");
        QTest::addColumn<bool>("closed");
        QTest::newRow("obeys the channel") << "obey" << true << true;
        QTest::newRow("deaf, ended by SIGTERM") << "obey" << false << true;
        QTest::newRow("ignores everything") << "ignore" << true << false;
    }
    void runningCopy() {
        QFETCH(QString, mode);
        QFETCH(bool, onChannel);
        QFETCH(bool, closed);
        Home h = makeHome();
        const QString program = h.install + QStringLiteral("/tavorine");
        const QString elsewhere = h.root + QStringLiteral("/outra/tavorine");
        // The installed file is replaced by the channel child, so the running process is a program
        // started from the install path.
        QFile::remove(program);
        QVERIFY(QFile::copy(QStringLiteral(TAVORINE_CHANNEL_CHILD), program));
        QVERIFY(QFile::copy(QStringLiteral(TAVORINE_CHANNEL_CHILD), elsewhere));
        // The process id and the case number make the key differ between simultaneous test runs
        // and between rows.
        const QString key = QStringLiteral("tavorine-teste-%1-%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(m_case);
        QProcess running;
        QProcess bystander;
        QVERIFY(
            startChild(running, program, onChannel ? key : key + QStringLiteral("-outro"), mode));
        // The bystander runs the same bytes from another folder on its own key.
        QVERIFY(startChild(bystander, elsewhere, key + QStringLiteral("-vizinho"), "obey"));
        // Only the copy started from the installed path may be listed, not the bystander with
        // identical bytes.
        QCOMPARE(processesOf(program), QList<qint64>{running.processId()});

        const QByteArray before = read(program);
        const QStringList dataBefore = tree(h.data);
        const QByteArray settingsBefore = read(h.settings);
        const QString source = h.root + QStringLiteral("/versao-nova");
        write(source, QByteArray(8192, 'n'));
        QString error;
        // The 8192 'n' bytes differ from the child's, so the checks below can tell the new program
        // from the old one.
        QCOMPARE(installClosingCopy(source, h.install, key, &error, {}, 1s), closed);
        if (closed) {
            // When closing succeeds, the running copy must exit and the installed file must then
            // hold the new bytes.
            QVERIFY(running.waitForFinished(5000));
            QCOMPARE(read(program), QByteArray(8192, 'n'));
        } else {
            // When it fails, the error is the still-running message, the child keeps running and
            // the old bytes stay in place.
            QCOMPARE(error, stillRunningMessage());
            QCOMPARE(running.state(), QProcess::Running);
            QCOMPARE(read(program), before);
        }
        // The update over a full data folder leaves it and the settings byte for byte.
        QCOMPARE(tree(h.data), dataBefore);
        QCOMPARE(read(h.settings), settingsBefore);
        // The copy run from another folder must survive the update.
        QCOMPARE(bystander.state(), QProcess::Running);
        // Both children are killed at the end, since the bystander and an ignoring copy would
        // otherwise keep running.
        for (QProcess* p : {&running, &bystander}) {
            p->kill();
            p->waitForFinished();
        }
    }
};

TAVORINE_TEST_MAIN(TestInstallerFlows)
#include "tst_installerflows.moc"
