#include "core/apppaths.h"
#include "core/databasefile.h"
#include "core/databaselocator.h"
#include "core/listcomp.h"
#include "core/machineid.h"
#include "core/reginictrl.h"
#include "core/scriptedinteraction.h"
#include "core/serverini.h"
#include "utilities/backup/savebackup.h"
#include "utilities/backup/ziparchive.h"

#include "support/testmain.h"

#include <QAction>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryFile>

using Q = ScriptedInteraction::Question;

namespace {

const QString Connection = QStringLiteral("tst_databasefile");

// Stands in for the data module: a database is an SQLite file with one table.
struct FakeDataModule {
    QStringList created;
    QStringList opened;
    int closes = 0;

    bool create(const QString& path) {
        created.append(path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("create"));
            db.setDatabaseName(path);
            if (db.open())
                QSqlQuery(db).exec(QStringLiteral("CREATE TABLE PACIENTE (PAC_CODIGO TEXT)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("create"));
        return QFileInfo::exists(path);
    }
    bool open(const QString& path) {
        close();
        opened.append(path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
        db.setDatabaseName(path);
        return db.open() && db.tables().contains(QStringLiteral("PACIENTE"));
    }
    void close() {
        if (QSqlDatabase::contains(Connection)) {
            QSqlDatabase::database(Connection, false).close();
            QSqlDatabase::removeDatabase(Connection);
        }
    }
    // A consistent copy through the open connection, as the data module makes it.
    bool snapshot(const QString& target) {
        snapshots.append(target);
        QSqlDatabase db = QSqlDatabase::database(Connection, false);
        QSqlQuery q(db);
        return db.isOpen() && q.prepare(QStringLiteral("VACUUM INTO ?")) &&
               (q.addBindValue(target), q.exec());
    }
    bool verify(const QString& path) {
        verified.append(path);
        bool sound = false;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("verify"));
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlQuery q(db);
            sound = db.open() && q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() &&
                    q.value(0).toString() == QStringLiteral("ok");
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("verify"));
        return sound;
    }
    QStringList snapshots;
    QStringList verified;
};

// Keeps files from being removed from `folder` while it lives (the owner's write permission
// is not enough for root, so the folder is also made immutable where that is possible).
class UndeletableFolder {
public:
    explicit UndeletableFolder(const QString& folder)
        : m_folder(folder) {
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (!holds())
            m_immutable = QProcess::execute(QStringLiteral("chattr"), {"+i", m_folder}) == 0;
    }
    ~UndeletableFolder() {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {"-i", m_folder});
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
    }
    UndeletableFolder(const UndeletableFolder&) = delete;
    UndeletableFolder& operator=(const UndeletableFolder&) = delete;
    // Whether a file in the folder really cannot be removed.
    bool holds() const {
        QTemporaryFile probe(QDir(m_folder).filePath(QStringLiteral("probe-XXXXXX")));
        return !probe.open();
    }

private:
    QString m_folder;
    bool m_immutable = false;
};

int rowsIn(const QString& path) {
    int rows = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM PACIENTE")) && q.next())
                rows = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return rows;
}

} // namespace

class TestDatabaseFile : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TComponentes> m_controller;
    std::unique_ptr<FakeDataModule> m_data;
    std::unique_ptr<DatabaseLocator> m_locator;
    std::unique_ptr<DatabaseFile> m_file;

    int m_workstations = 1;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    // The database at `current` with `rows` patients, open as the file in use.
    void openCurrent(const QString& current, int rows) {
        makeDatabase(current, rows);
        Config::setDBPath(current);
        QVERIFY(m_file->ConfigDB());
        m_script.clear();
        m_data->opened.clear();
    }

    // A database with `rows` patients at `file`.
    void makeDatabase(const QString& file, int rows) {
        QVERIFY(m_data->create(file));
        m_data->created.clear();
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        for (int i = 0; i < rows; ++i)
            QVERIFY(QSqlQuery(db).exec(
                QStringLiteral("INSERT INTO PACIENTE VALUES ('00000%1')").arg(i)));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    }

    QStringList messagesAsked() const {
        QStringList out;
        for (const Q& q : m_script.asked())
            if (q.kind == ScriptedInteraction::Kind::Message)
                out.append(q.message.text);
        return out;
    }

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        QDir(AplicationDataPath()).removeRecursively();
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavorine"),
                  QStringLiteral("Tavorine"))
            .clear();
        m_dir = std::make_unique<QTemporaryDir>();
        m_controller = std::make_unique<TComponentes>();
        m_data = std::make_unique<FakeDataModule>();
        m_locator = std::make_unique<DatabaseLocator>();
        m_locator->defaultFile = path(QStringLiteral("program/Tavorine.ABS"));
        QDir().mkpath(path(QStringLiteral("program")));
        m_file = std::make_unique<DatabaseFile>(*m_locator);
        FakeDataModule* data = m_data.get();
        DatabaseFile* file = m_file.get();
        m_locator->setActions({
            [data](const QString& p) { return data->create(p); },
            [data](const QString& p) { return data->open(p); },
            [](const QString& p) { SaveBackUp(p, Connection); },
            [file] { return file->SelBDOPC(true); },
        });
        m_file->hooks().FechaBD = [data] {
            data->close();
        };
        m_file->hooks().snapshot = [data](const QString& target) {
            return data->snapshot(target);
        };
        m_file->hooks().verify = [data](const QString& p) {
            return data->verify(p);
        };
        m_file->hooks().workstations = [this] {
            return m_workstations;
        };
        m_workstations = 1;
    }

    void cleanup() {
        m_data->close();
        m_file.reset();
        m_locator.reset();
        m_controller.reset();
        setInteraction(nullptr);
    }

    void firstStartOnACleanMachine() {
        QVERIFY(m_file->ConfigDB());
        const QString db = path(QStringLiteral("program/Tavorine.ABS"));
        QCOMPARE(m_data->created, QStringList{db});
        QCOMPARE(m_data->opened, QStringList{db});
        const std::optional<ServerIni> ini = ServerIni::read(IniFileBase());
        QVERIFY(ini.has_value());
        QCOMPARE(ini->Servidor, db);
        QVERIFY(isMachineIdText(ini->ID));
        QCOMPARE(ini->ID, MaquinaID());
        QCOMPARE(Config::DBPath(), db);
        // The clinic's data is readable by this user only.
        QCOMPARE(QFileInfo(db).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        // The first automatic backup, since "Backups" was empty.
        QCOMPARE(ZipArchive::entries(automaticBackupPath()),
                 QStringList{QStringLiteral("Tavorine.ABS")});
        QVERIFY(m_script.asked().isEmpty());

        // The next start opens the same file and makes no new backup.
        const QDateTime archived = QFileInfo(automaticBackupPath()).lastModified();
        m_data->close();
        QVERIFY(m_file->ConfigDB());
        QCOMPARE(m_data->opened.last(), db);
        QCOMPARE(m_data->created.size(), 1);
        QCOMPARE(QFileInfo(automaticBackupPath()).lastModified(), archived);
    }

    void unreachableDatabaseAsks_data() {
        QTest::addColumn<QString>("servidor");
        QTest::newRow("empty Servidor") << QString();
        QTest::newRow("file gone") << QStringLiteral("gone/Tavorine.ABS");
    }
    void unreachableDatabaseAsks() {
        QFETCH(QString, servidor);
        const QString target = servidor.isEmpty() ? servidor : path(servidor);
        QVERIFY((ServerIni{target, QStringLiteral("0A1B2C3D")}.write(IniFileBase())));
        m_script.answerMessage(mrNo);
        QVERIFY(!m_file->ConfigDB());
        QVERIFY(!m_file->connected());
        QCOMPARE(messagesAsked(),
                 QStringList{QStringLiteral("Atenção, o banco de dados '") + target +
                             QStringLiteral("' não esta acessível, por favor habilite o acesso a "
                                            "este arquivo! Deseja configurar o acesso?")});
        const Q& q = m_script.asked().first();
        QCOMPARE(q.message.kind, mtInformation);
        QCOMPARE(q.message.buttons, mbYes | mbNo);
        QVERIFY(m_data->created.isEmpty());
        QVERIFY(m_data->opened.isEmpty());
        QVERIFY(!QFileInfo::exists(automaticBackupPath()));
    }

    void unreachableDatabaseYesLetsTheUserChoose() {
        const QString chosen = path(QStringLiteral("share/Clinica.ABS"));
        makeDatabase(chosen, 2);
        QVERIFY((ServerIni{QString(), QStringLiteral("0A1B2C3D")}.write(IniFileBase())));
        m_script.answerMessage(mrYes).answerChoice(0).answerFile(chosen);
        QVERIFY(m_file->ConfigDB());
        QCOMPARE(m_data->opened.last(), chosen);
        QCOMPARE(ServerIni::read(IniFileBase())->Servidor, chosen);
        QCOMPARE(Config::DBPath(), chosen);
        const Q& file = m_script.asked().last();
        QCOMPARE(file.file.title, QStringLiteral("Selecione o banco de dados do sistema"));
        QCOMPARE(file.file.filter, QStringLiteral("Banco de Dados|*.ABS"));
    }

    void settingsFileDeletedFallsBackToDBPath() {
        const QString remembered = path(QStringLiteral("share/Tavorine.ABS"));
        makeDatabase(remembered, 3);
        Config::setDBPath(remembered);
        QVERIFY(m_file->ConfigDB());
        QCOMPARE(m_data->opened, QStringList{remembered});
        QVERIFY(m_data->created.isEmpty());
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("program/Tavorine.ABS"))));
        QCOMPARE(ServerIni::read(IniFileBase())->Servidor, remembered);
        QCOMPARE(rowsIn(remembered), 3);
    }

    void settingsFileWithoutIdGetsThisMachine() {
        const QString db = path(QStringLiteral("share/Tavorine.ABS"));
        makeDatabase(db, 0);
        QVERIFY((ServerIni{db, QString()}.write(IniFileBase())));
        QVERIFY(m_file->ConfigDB());
        const std::optional<ServerIni> ini = ServerIni::read(IniFileBase());
        QCOMPARE(ini->Servidor, db);
        QCOMPARE(ini->ID, MaquinaID());
        QCOMPARE(Config::DBPath(), db);
    }

    void chosenMissingFileWithOnRun_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("create") << int(mrYes);
        QTest::newRow("refuse") << int(mrNo);
    }
    void chosenMissingFileWithOnRun() {
        QFETCH(int, answer);
        const QString current = path(QStringLiteral("share/Tavorine.ABS"));
        makeDatabase(current, 1);
        Config::setDBPath(current);
        QVERIFY(m_file->ConfigDB());
        m_script.clear();
        m_data->opened.clear();

        const QString chosen = path(QStringLiteral("novo/Outro.ABS"));
        QDir().mkpath(path(QStringLiteral("novo")));
        m_script.answerChoice(0).answerFile(chosen).answerMessage(answer);
        QVERIFY(m_file->SelBDOPC(true));
        QCOMPARE(messagesAsked(), QStringList{QStringLiteral("O arquivo de banco de dados ") +
                                              QDir::toNativeSeparators(chosen) +
                                              QStringLiteral(" não existe, deseja criá-lo?")});
        const QString expected = answer == mrYes ? chosen : current;
        QCOMPARE(m_locator->ArqABS, expected);
        QCOMPARE(Config::DBPath(), expected);
        if (answer == mrYes) {
            QCOMPARE(m_data->created, QStringList{chosen});
            QCOMPARE(m_data->opened, QStringList{chosen});
            QCOMPARE(rowsIn(chosen), 0);
            QCOMPARE(ServerIni::read(IniFileBase())->Servidor, chosen);
        } else {
            QVERIFY(m_data->created.isEmpty());
            QVERIFY(m_data->opened.isEmpty());
            QVERIFY(!QFileInfo::exists(chosen));
        }
    }

    // A settings file that cannot be deleted would make the reopening find the old database
    // in it again: the switch is refused and said, and the database in use stays open.
    void settingsFileNotDeletedKeepsTheDatabaseInUse_data() {
        QTest::addColumn<bool>("server");
        QTest::newRow("another file") << false;
        QTest::newRow("a server") << true;
    }
    void settingsFileNotDeletedKeepsTheDatabaseInUse() {
        QFETCH(bool, server);
        const QString current = path(QStringLiteral("share/Tavorine.ABS"));
        openCurrent(current, 2);
        const QString chosen = path(QStringLiteral("novo/Outro.ABS"));
        makeDatabase(chosen, 5);
        int closes = 0;
        m_file->hooks().FechaBD = [this, &closes] {
            ++closes;
            m_data->close();
        };
        std::optional<UndeletableFolder> undeletable(AplicationDataPath());
        if (!undeletable->holds())
            QSKIP("no way to keep a file from being removed on this machine");
        if (server)
            m_script.answerChoice(2).answerInput(
                QStringLiteral("postgresql://clinica@servidor:5432/tavorine"));
        else
            m_script.answerChoice(0).answerFile(chosen);
        const bool connected = m_file->SelBDOPC(true);
        undeletable.reset();

        QCOMPARE(messagesAsked(),
                 QStringList{DatabaseFile::settingsNotDeletedNotice(IniFileBase(), current)});
        QVERIFY(connected);
        QCOMPARE(closes, 0);
        QVERIFY(m_data->opened.isEmpty());
        QCOMPARE(m_locator->ArqABS, current);
        QCOMPARE(ServerIni::read(IniFileBase())->Servidor, current);
        QCOMPARE(Config::DBPath(), current);
    }

    void choiceForTheNextStartOnlyRemembers() {
        const QString chosen = path(QStringLiteral("share/Tavorine.ABS"));
        makeDatabase(chosen, 0);
        Config::setSoftPath(path(QStringLiteral("program/")));
        const QString stale = path(QStringLiteral("program/Tavorine.Ini"));
        QVERIFY((ServerIni{QStringLiteral("x"), QStringLiteral("1")}.write(stale)));
        QVERIFY((ServerIni{QStringLiteral("y"), QStringLiteral("2")}.write(IniFileBase())));
        QVERIFY((ServerIni{QStringLiteral("z"), QStringLiteral("3")}.write(
            path(QStringLiteral("share/Tavorine.Ini")))));
        m_script.answerChoice(0).answerFile(chosen);
        QVERIFY(!m_file->SelBDOPC(false));
        QCOMPARE(Config::DBPath(), chosen);
        QVERIFY(m_data->opened.isEmpty());
        for (const QString& ini :
             {stale, IniFileBase(), path(QStringLiteral("share/Tavorine.Ini"))})
            QVERIFY2(!QFileInfo::exists(ini), qPrintable(ini));
    }

    void serverOption_data() {
        QTest::addColumn<bool>("onRun");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        const QString address = QStringLiteral("postgresql://clinica@10.0.0.5:5433/tavorine");
        for (const bool onRun : {true, false}) {
            const QString when = onRun ? QStringLiteral("now: ") : QStringLiteral("next start: ");
            QTest::newRow(qPrintable(when + "valid")) << onRun << address << address;
            QTest::newRow(qPrintable(when + "default port"))
                << onRun << QStringLiteral(" postgres://clinica@servidor/tavorine ")
                << QStringLiteral("postgresql://clinica@servidor:5432/tavorine");
            QTest::newRow(qPrintable(when + "password refused"))
                << onRun << QStringLiteral("postgresql://clinica:segredo@10.0.0.5/tavorine")
                << QString();
            QTest::newRow(qPrintable(when + "no database"))
                << onRun << QStringLiteral("postgresql://clinica@10.0.0.5:5433/") << QString();
            QTest::newRow(qPrintable(when + "a file"))
                << onRun << path("share/Tavorine.ABS") << QString();
        }
    }
    void serverOption() {
        QFETCH(bool, onRun);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QVERIFY((ServerIni{QStringLiteral("antes"), QStringLiteral("1")}.write(IniFileBase())));
        m_script.answerChoice(2).answerInput(typed);
        m_file->SelBDOPC(onRun);
        QCOMPARE(m_script.asked().at(1).input.caption,
                 QStringLiteral("Conectar a um Servidor PostgreSQL"));
        QVERIFY(m_data->created.isEmpty());
        if (stored.isEmpty()) {
            QCOMPARE(messagesAsked(), QStringList{DatabaseFile::invalidServerNotice()});
            QCOMPARE(ServerIni::read(IniFileBase())->Servidor, QStringLiteral("antes"));
            QVERIFY(m_data->opened.isEmpty());
            return;
        }
        QVERIFY(messagesAsked().isEmpty());
        QCOMPARE(ServerIni::read(IniFileBase())->Servidor, stored);
        QCOMPARE(m_data->opened, onRun ? QStringList{stored} : QStringList{});
        // The database path of the files is left alone.
        QVERIFY(Config::DBPath() != stored);
    }

    void searchOptionUsesTheFileSearch() {
        const QString found = path(QStringLiteral("share/Tavorine.ABS"));
        makeDatabase(found, 0);
        QString askedMask;
        QString askedType;
        m_file->hooks().findFile = [&](const QString& mask, const QString& type) {
            askedMask = mask;
            askedType = type;
            return found;
        };
        m_script.answerChoice(1);
        QVERIFY(m_file->SelBDOPC(true));
        QCOMPARE(askedMask, QStringLiteral("*.ABS"));
        QCOMPARE(askedType, QStringLiteral("Banco de Dados"));
        QCOMPARE(m_data->opened.last(), found);
        QCOMPARE(m_script.asked().size(), 1);
    }

    void moveToAnUnwritableFolderKeepsTheOldFile() {
        const QString current = path(QStringLiteral("share/Tavorine.ABS"));
        openCurrent(current, 4);
        // A folder below a plain file cannot be made, whoever runs the program.
        QFile blocker(path(QStringLiteral("plain")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_script.answerFile(path(QStringLiteral("plain/destino")));
        m_file->MoveBancoDados();

        QVERIFY(m_file->connected());
        QCOMPARE(m_locator->ArqABS, current);
        QVERIFY(m_data->opened.isEmpty()); // never closed
        QCOMPARE(rowsIn(current), 4);
        QCOMPARE(Config::DBPath(), current);
        QCOMPARE(ServerIni::read(IniFileBase())->Servidor, current);
        QCOMPARE(messagesAsked(),
                 QStringList{DatabaseFile::moveFailedNotice(
                     QStringLiteral("a cópia não pôde ser gravada no diretório ") +
                         QDir::toNativeSeparators(path(QStringLiteral("plain/destino/"))) + ".",
                     current)});
        QVERIFY(!m_script.progressVisible());
    }

    void moveReplacesAnExistingTarget() {
        const QString current = path(QStringLiteral("share/Tavorine.ABS"));
        makeDatabase(current, 5);
        Config::setDBPath(current);
        QVERIFY(m_file->ConfigDB());
        const QString target = path(QStringLiteral("server/Tavorine.ABS"));
        makeDatabase(target, 1);
        m_script.clear();
        m_script.answerFile(path(QStringLiteral("server")))
            .answerMessage(mrYes)
            .answerMessage(mrOk);
        m_file->MoveBancoDados();

        QVERIFY(m_file->connected());
        QCOMPARE(m_locator->ArqABS, target);
        QCOMPARE(rowsIn(target), 5);
        QVERIFY(!QFileInfo::exists(current));
        QCOMPARE(Config::DBPath(), target);
        // Copied from the open database beside the target, proven, then renamed into place.
        const QString copy = path(QStringLiteral("server/.Tavorine.ABS.movendo"));
        QCOMPARE(m_data->snapshots, QStringList{copy});
        QCOMPARE(m_data->verified, QStringList{copy});
        QVERIFY(!QFileInfo::exists(copy));
        QCOMPARE(QFileInfo(target).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(messagesAsked(),
                 (QStringList{QStringLiteral("Existe um arquivo com o mesmo nome no diretório "
                                             "selecionado, deseja substituí-lo?"),
                              QStringLiteral("O banco de dados foi movido para o diretório ") +
                                  QDir::toNativeSeparators(path(QStringLiteral("server/"))) +
                                  QStringLiteral(" com sucesso!")}));
        QVERIFY(!m_script.progressVisible());
    }

    void moveRefusals_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("same folder")
            << QStringLiteral("share")
            << QStringLiteral("O banco de dados já está armazenado no diretório selecionado!");
        QTest::newRow("keep target")
            << QStringLiteral("server")
            << QStringLiteral("Existe um arquivo com o mesmo nome no diretório selecionado, deseja "
                              "substituí-lo?");
    }
    void moveRefusals() {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        const QString current = path(QStringLiteral("share/Tavorine.ABS"));
        makeDatabase(current, 2);
        makeDatabase(path(QStringLiteral("server/Tavorine.ABS")), 0);
        Config::setDBPath(current);
        QVERIFY(m_file->ConfigDB());
        m_data->opened.clear();
        m_script.clear();
        m_script.answerFile(path(folder)).answerMessage(mrNo);
        m_file->MoveBancoDados();
        QCOMPARE(messagesAsked(), QStringList{message});
        QVERIFY(m_data->opened.isEmpty());
        QCOMPARE(rowsIn(current), 2);
        QCOMPARE(rowsIn(path(QStringLiteral("server/Tavorine.ABS"))), 0);
    }

    // Whatever fails, the old file stays the one in use, whole, and the user is told.
    void moveFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason"); // {dir}: this test's folder
        QTest::newRow("copy not written")
            << "snapshot"
            << "a cópia não pôde ser gravada no diretório {dir}/server/.";
        QTest::newRow("copy not sound") << "verify"
                                        << "a cópia gravada no diretório {dir}/server/ não passou "
                                           "na verificação de integridade.";
        QTest::newRow("old file not removable")
            << "remove"
            << "o arquivo original {dir}/share/Tavorine.ABS não pôde ser removido.";
        QTest::newRow("settings file not removable") << "settings"
                                                     << "o arquivo de configurações {ini} não "
                                                        "pôde ser apagado.";
    }
    void moveFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        reason.replace("{dir}", QDir::toNativeSeparators(m_dir->path()));
        reason.replace("{ini}", QDir::toNativeSeparators(IniFileBase()));
        const QString current = path(QStringLiteral("share/Tavorine.ABS"));
        openCurrent(current, 3);
        QDir().mkpath(path(QStringLiteral("server")));
        if (failure == "snapshot")
            m_file->hooks().snapshot = [](const QString&) {
                return false;
            };
        if (failure == "verify")
            m_file->hooks().verify = [](const QString&) {
                return false;
            };
        std::optional<UndeletableFolder> undeletable;
        if (failure == "remove" || failure == "settings") {
            undeletable.emplace(failure == "remove" ? path(QStringLiteral("share"))
                                                    : AplicationDataPath());
            if (!undeletable->holds())
                QSKIP("no way to keep a file from being removed on this machine");
        }
        m_script.answerFile(path(QStringLiteral("server")));
        m_file->MoveBancoDados();
        undeletable.reset();

        QCOMPARE(messagesAsked(), QStringList{DatabaseFile::moveFailedNotice(reason, current)});
        QVERIFY(m_file->connected());
        QCOMPARE(m_locator->ArqABS, current);
        QCOMPARE(Config::DBPath(), current);
        QCOMPARE(ServerIni::read(IniFileBase())->Servidor, current);
        QCOMPARE(rowsIn(current), 3);
        QVERIFY(
            QDir(path(QStringLiteral("server"))).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void moveRefusedBeforeAnything_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("workstations");
        QTest::addColumn<QString>("message");
        QTest::newRow("other workstations")
            << path(QStringLiteral("share/Tavorine.ABS")) << 3
            << "Existe(m) 2 usuário(s) na rede usando este banco de dados no momento, feche o "
               "programa 'Tavorine' em todos os outros computadores da rede para poder efetuar "
               "procedimentos de \"BackUp\" ou \"Atualização\"!";
        QTest::newRow("server") << "postgresql://clinica@10.0.0.5:5432/tavorine" << 1
                                << DatabaseFile::moveOnServerNotice();
    }
    // Refused before anything is asked or touched.
    void moveRefusedBeforeAnything() {
        QFETCH(QString, database);
        QFETCH(int, workstations);
        QFETCH(QString, message);
        const QString current = path(QStringLiteral("share/Tavorine.ABS"));
        openCurrent(current, 2);
        m_locator->ArqABS = database;
        m_workstations = workstations;
        m_file->MoveBancoDados();
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(messagesAsked(), QStringList{message});
        QVERIFY(m_data->snapshots.isEmpty());
        QVERIFY(m_data->opened.isEmpty());
        QCOMPARE(rowsIn(current), 2);
    }

    // A database file this machine knew that is gone (a network folder not connected) is asked
    // about, never replaced by a new empty one.
    void rememberedFileGoneIsNeverReplaced() {
        const QString gone = path(QStringLiteral("share/Tavorine.ABS"));
        Config::setDBPath(gone);
        m_script.answerMessage(mrNo);
        QVERIFY(!m_file->ConfigDB());
        QCOMPARE(messagesAsked(), QStringList{DatabaseLocator::missingDatabaseQuestion(gone)});
        QVERIFY(m_data->created.isEmpty());
        QVERIFY(m_data->opened.isEmpty());
        QVERIFY(!QFileInfo::exists(gone));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("program/Tavorine.ABS"))));
    }

    // The default database lives in the data folder; one recorded in the settings file keeps
    // working where it is.
    void defaultDatabaseInTheDataFolder_data() {
        QTest::addColumn<bool>("recorded");
        QTest::newRow("first start") << false;
        QTest::newRow("recorded beside the program") << true;
    }
    void defaultDatabaseInTheDataFolder() {
        QFETCH(bool, recorded);
        m_locator->defaultFile.clear();
        const QString old = path(QStringLiteral("program/Tavorine.ABS"));
        if (recorded) {
            makeDatabase(old, 2);
            QVERIFY((ServerIni{old, MaquinaID()}.write(IniFileBase())));
        }
        QVERIFY(m_file->ConfigDB());
        const QString expected =
            recorded ? old
                     : qEnvironmentVariable("TAVORINE_DATA_DIR") + QStringLiteral("/Tavorine.ABS");
        QCOMPARE(m_data->opened, QStringList{QDir::cleanPath(expected)});
        QCOMPARE(m_data->created, recorded ? QStringList{} : QStringList{m_data->opened});
        QCOMPARE(Config::DBPath(), m_data->opened.first());
        if (recorded)
            QCOMPARE(rowsIn(old), 2);
    }

    void networkCommand_data() {
        QTest::addColumn<int>("confirm");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("expectedDrives");
        QTest::newRow("declined") << int(mrNo) << 0 << -1;
        QTest::newRow("map drive") << int(mrYes) << 0 << 0;
        QTest::newRow("disconnect drive") << int(mrYes) << 1 << 1;
    }
    void networkCommand() {
        QFETCH(int, confirm);
        QFETCH(int, option);
        QFETCH(int, expectedDrives);
        int drives = -1;
        m_file->hooks().networkDrives = [&drives](int o) {
            drives = o;
        };
        registerDatabaseFileActions(*m_controller, *m_file);
        QAction* action = m_controller->action(QStringLiteral("MenuUtilRede"));
        QVERIFY(action != nullptr);
        QCOMPARE(action->text(), QStringLiteral("Configurações de Rede"));
        QVERIFY(action->isEnabled());
        m_script.answerMessage(confirm).answerChoice(option);
        action->trigger();
        QCOMPARE(drives, expectedDrives);
        QCOMPARE(m_script.asked().first().message.text,
                 QStringLiteral("Atenção, a função de configuração de rede deve ser utilizada "
                                "somente por usuários avançados, deseja continuar?"));
        if (confirm == mrYes)
            QCOMPARE(m_script.asked().at(1).choice.listName, QStringLiteral("RedeOPC"));
    }

    void networkCommandRefusedWithoutRights() {
        m_file->hooks().checkAccess = [](const QString& item, const QString& menu) {
            return !(item == QStringLiteral("Configurações de Rede") &&
                     menu == QStringLiteral("Utilitários"));
        };
        m_file->MenuUtilRede();
        QVERIFY(m_script.asked().isEmpty());
    }
};

TAVORINE_TEST_MAIN(TestDatabaseFile)
#include "tst_databasefile.moc"
