/*
 * Tests the checking and repair of a damaged SQLite database file, and how engine errors are
 * sorted into damage, locks, read-only conditions, lost connections and refused logins. Helpers in
 * the anonymous namespace build a file with five specialities and many patients, overwrite chosen
 * pages with a fill byte, and read files back byte for byte, so a test can prove a file was or was
 * not touched. The tests drive the check, the repair, the repair menu command and the damaged-file
 * dialog through a scripted interaction that returns queued answers in order to the questions
 * asked. Each test asserts both what the user is told and what is left on disk.
 */
#include "datatestsupport.h"

#include "core/listcomp.h"
#include "core/scriptedinteraction.h"
#include "data/base.h"
#include "data/repair.h"

#include "support/testmain.h"

#include "core/brformat.h"
#include "core/errorrules.h"
#include "core/machineid.h"
#include "core/serveraddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>

#include <chrono>
#include <future>
#include <thread>

namespace {

// The patient table must span many pages, so that wiping one leaf page loses only part of it. The
// repair test expects fewer than 100 patients lost.
constexpr int kPatients = 3000;

// A database with a few specialities and many patients; returns its path.
QString populatedDatabase(const QString& name) {
    // On failure the function returns an empty path, and every caller checks for that before going
    // on.
    const QString path = freshDatabasePath(name);
    TDM dm;
    if (!dm.ConfigDB(path))
        return {};
    // All 5 + 3000 inserts run in one transaction, which ends when the function returns. RetZero
    // pads the number to six digits, so 1 becomes 000001.
    Transaction tr(dm);
    QSqlQuery q = dm.newQuery();
    for (int i = 1; i <= 5; ++i)
        dm.ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES (?, ?)", true,
                       {RetZero(QString::number(i), 6), QString("Especialidade %1").arg(i)});
    for (int i = 1; i <= kPatients; ++i)
        dm.ProcessaSQL(q,
                       "INSERT INTO PACIENTE (PAC_CODPACIENTE, PAC_CODCONVENIO, PAC_PACIENTE) "
                       "VALUES (?, '000001', ?)",
                       true,
                       {RetZero(QString::number(i), 6),
                        QString("Paciente número %1 com um nome bem comprido").arg(i)});
    return path;
}

// Overwrites the table page (not an index page) holding the patient in the middle.
bool damagePatientPage(const QString& path) {
    // The page size is read through a short-lived data module whose scope closes before the file
    // is opened as raw bytes.
    int pageSize = 0;
    {
        TDM dm;
        if (!dm.AbreBancoDados(path))
            return false;
        pageSize = scalar(dm, "PRAGMA page_size").toInt();
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || pageSize <= 0)
        return false;
    const QByteArray data = f.readAll();
    // kPatients / 2 is 1500. The trailing space keeps the marker from matching a longer number
    // that starts with the same digits.
    const QByteArray marker = QString("Paciente número %1 ").arg(kPatients / 2).toUtf8();
    // The scan starts at the second page and visits whole pages only. The first page holds the
    // file header and the catalogue.
    for (qint64 at = pageSize; at + pageSize <= data.size(); at += pageSize) {
        const QByteArray page = data.mid(at, pageSize);
        // 0x0D starts a leaf page of a table.
        if (page.at(0) == '\x0d' && page.contains(marker)) {
            f.seek(at);
            // Only the first matching leaf page is wiped. If no page carries the marker, the
            // function returns false and the file is unchanged.
            f.write(QByteArray(pageSize, '\x5a'));
            return true;
        }
    }
    return false;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    // An unreadable or missing file gives an empty array, so comparing before and after still
    // works for paths that are not files.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Overwrites page `page` (1 is the first) of the file with garbage; on the first page the file
// header is kept, so only the catalogue is hit.
bool damagePage(const QString& path, qint64 page) {
    int pageSize = 0;
    {
        TDM dm;
        if (!dm.AbreBancoDados(path))
            return false;
        pageSize = scalar(dm, "PRAGMA page_size").toInt();
    }
    QFile f(path);
    if (pageSize <= 0 || page < 1 || !f.open(QIODevice::ReadWrite))
        return false;
    // With a 4096-byte page, page 1 is written from offset 100 for 3996 bytes, and page 3 from
    // 8192 for 4096 bytes.
    const qint64 from = (page - 1) * pageSize + (page == 1 ? 100 : 0);
    const qint64 size = page * pageSize - from;
    // The function succeeds only when the whole range was written.
    return f.seek(from) && f.write(QByteArray(size, '\x5a')) == size;
}

qint64 rootPage(const QString& path, const QString& table) {
    TDM dm;
    if (!dm.AbreBancoDados(path))
        return -1;
    // A name missing from the catalogue gives a null value, which converts to 0, and damagePage
    // refuses page 0.
    return scalar(dm, "SELECT rootpage FROM sqlite_master WHERE name = ?", {table}).toLongLong();
}

// Every row of every table of the file.
qint64 totalRows(TDM& dm) {
    qint64 total = 0;
    // SQLite's own tables are skipped. Each remaining table is counted by name, so the total
    // covers every table the schema created.
    for (const QVariantList& t : rows(
             dm, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"))
        total += scalar(dm, "SELECT COUNT(*) FROM " + t.first().toString()).toLongLong();
    return total;
}

QStringList keptOriginals(const QString& path) {
    const QFileInfo info(path);
    // This matches the kept copies named after the file's base name, so "damaged.ABS" matches
    // "damaged-danificado-*".
    return info.dir().entryList({info.completeBaseName() + "-danificado-*"});
}

// Keeps a file or folder from being written while it lives (permissions alone do not stop
// root, so it is also made immutable where that is possible).
class WriteProtected {
public:
    // The write bits are cleared first. Only if writing still succeeds, as it does for root, is
    // the immutable attribute tried, and the flag records whether that worked so the destructor
    // undoes only what was done.
    explicit WriteProtected(const QString& path)
        : m_path(path) {
        m_permissions = QFile::permissions(path);
        QFile::setPermissions(path, m_permissions & ~(QFile::WriteOwner | QFile::WriteUser |
                                                      QFile::WriteGroup | QFile::WriteOther));
        if (!holds())
            m_immutable = QProcess::execute("chattr", {"+i", m_path}) == 0;
    }
    // The immutable attribute is removed before the mode is restored, because an immutable file's
    // permissions cannot be changed.
    ~WriteProtected() {
        if (m_immutable)
            QProcess::execute("chattr", {"-i", m_path});
        QFile::setPermissions(m_path, m_permissions);
    }
    WriteProtected(const WriteProtected&) = delete;
    WriteProtected& operator=(const WriteProtected&) = delete;
    // A folder counts as protected when a probe file cannot be created in it. A file counts as
    // protected when it cannot be opened for read and write.
    bool holds() const {
        if (QFileInfo(m_path).isDir()) {
            QTemporaryFile probe(QDir(m_path).filePath("probe-XXXXXX"));
            return !probe.open();
        }
        QFile probe(m_path);
        return !probe.open(QIODevice::ReadWrite);
    }

private:
    QString m_path;
    // This holds the permissions found before protecting, and the destructor restores them.
    QFileDevice::Permissions m_permissions;
    bool m_immutable = false;
};

// The count in this text is the other workstations only. A file with this machine's row plus one
// other row, or a connection count of 2, yields 1.
const QString kOthersNotice =
    "Existe(m) 1 usuário(s) na rede usando este banco de dados no momento, feche o programa "
    "'Tavorine' em todos os outros computadores da rede para poder efetuar procedimentos de "
    "\"BackUp\" ou \"Atualização\"!";

} // namespace

class TestRepair : public QObject {
    Q_OBJECT

    ScriptedInteraction m_script;

private slots:
    void init() {
        m_script.clear();
        setInteraction(&m_script);
        TAVORINE_USE_ENGINE_OF_ROW();
    }
    void cleanup() {
        setInteraction(nullptr);
        dropTestDatabases();
    }

    void soundFilePassesTheCheck() {
        const QString path = populatedDatabase("sound.ABS");
        QVERIFY(!path.isEmpty());
        QStringList problems;
        QVERIFY(VerificaBancoDados(path, &problems));
        QVERIFY(problems.isEmpty());
    }

    void repairKeepsTheReadableRows() {
        const QString path = populatedDatabase("damaged.ABS");
        QVERIFY(!path.isEmpty());
        // This wipes one leaf page of the patient table, so the check must fail and list at least
        // one problem.
        QVERIFY(damagePatientPage(path));
        QStringList problems;
        QVERIFY(!VerificaBancoDados(path, &problems));
        QVERIFY(!problems.isEmpty());

        // Reading the damaged rows while running reports the damage.
        {
            TDM dm;
            QVERIFY(dm.AbreBancoDados(path));
            QStringList damaged;
            dm.OnDamaged = [&](const QString& file) {
                damaged << file;
            };
            QSqlQuery q = dm.newQuery();
            // NOT INDEXED makes SQLite scan the table itself rather than an index, so the query
            // reaches the wiped page. The failure must call OnDamaged once, with the file's path.
            QVERIFY(!dm.ProcessaSQL(q, "SELECT SUM(LENGTH(PAC_PACIENTE)) FROM PACIENTE NOT INDEXED",
                                    false));
            QCOMPARE(damaged, QStringList{path});
        }

        // The damaged bytes are captured before the repair, to compare with the kept copy
        // afterwards.
        const QByteArray original = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QList<int> progress;
        const RepairReport report = ReparaBancoDados(path, [&](int p) { progress << p; });
        QVERIFY2(report.ok, qPrintable(report.error));
        // Only the patient table was damaged, and every table could still be counted.
        QCOMPARE(report.tablesDamaged, 1);
        QCOMPARE(report.tablesUncounted, 0);
        QCOMPARE(progress.last(), 100);

        // The damaged original is kept beside, byte for byte.
        QVERIFY(QFileInfo(report.backupPath).dir() == QFileInfo(path).dir());
        QFile backup(report.backupPath);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QVERIFY(backup.readAll() == original);

        QVERIFY(VerificaBancoDados(path));
        // Both hold patients' data: readable by this user only.
        for (const QString& file : {path, report.backupPath})
            QCOMPARE(QFileInfo(file).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                     QFile::ReadOwner | QFile::WriteOwner);
        TDM dm;
        QVERIFY(dm.ConfigDB(path));
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM ESPECIALIDADE").toInt(), 5);
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM TIPOCONSULTA").toInt(), 1);
        const int patients = scalar(dm, "SELECT COUNT(*) FROM PACIENTE").toInt();
        // One leaf page holds fewer than 100 of these rows, so the count must fall between 2901
        // and 2999.
        QVERIFY2(patients < kPatients && patients > kPatients - 100,
                 qPrintable(QString::number(patients)));
        // What the user is told: every row copied, every patient of the damaged page lost.
        QCOMPARE(report.rowsCopied, totalRows(dm));
        QCOMPARE(report.rowsLost, qint64(kPatients - patients));
        // The copied count goes through BrFormat::integer while the lost count is a plain number,
        // and the backup path uses native separators.
        QCOMPARE(RepairOutcomeNotice(report),
                 "Reparo concluído: " + BrFormat::integer(totalRows(dm)) +
                     " registro(s) copiado(s), " + QString::number(kPatients - patients) +
                     " registro(s) perdido(s). O arquivo original foi guardado em " +
                     QDir::toNativeSeparators(report.backupPath) + ".");
        // Rows on both sides of the damaged page survive, intact.
        QCOMPARE(scalar(dm, "SELECT PAC_PACIENTE FROM PACIENTE WHERE PAC_CODPACIENTE = ?",
                        {RetZero(QString::number(kPatients), 6)})
                     .toString(),
                 QString("Paciente número %1 com um nome bem comprido").arg(kPatients));
        QCOMPARE(scalar(dm, "SELECT PAC_PACIENTE FROM PACIENTE WHERE PAC_CODPACIENTE = '000001'")
                     .toString(),
                 QString("Paciente número 1 com um nome bem comprido"));
        // The indexes came along.
        QVERIFY(scalar(dm, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'IX_PACIENTE_NOME'")
                    .toInt() == 1);
    }

    // A server has no file to repair: the command runs the server's checks and says so.
    void repairCommandOnAServerRunsItsChecks_data() {
        QTest::addColumn<QString>("engine");
        QTest::newRow("PostgreSQL") << "PostgreSQL";
    }
    void repairCommandOnAServerRunsItsChecks() {
        TComponentes controller;
        TDM dm;
        QVERIFY(dm.ConfigDB(freshDatabasePath("server")));
        registerDataActions(controller, dm);
        // The other connections do not stop the command on a server. The count of 3 would refuse
        // the repair on a file.
        dm.GetDBConnectionsCount = [] {
            return 3; // the others go on working
        };
        m_script.answerMessage(mrYes);
        controller.action("MenuUtilRepara")->trigger();
        const QString tables = QString::number(schema::tables().size());
        // The two questions are the confirmation, answered Yes, and the closing report. The report
        // gives the number of tables in the schema.
        QCOMPARE(m_script.asked().size(), 2);
        QCOMPARE(m_script.asked().last().message.text,
                 "Verificação concluída no servidor: " + tables +
                     " tabela(s) do banco de dados verificada(s) e otimizada(s) (VACUUM "
                     "ANALYZE).");
        QVERIFY(dm.Connected());
        // Statistics exist now for the program's tables.
        QVERIFY(scalar(dm, "SELECT COUNT(*) FROM pg_stat_user_tables WHERE last_vacuum IS NOT "
                           "NULL AND last_analyze IS NOT NULL")
                    .toInt() == schema::tables().size());
    }

    void repairCommandAsksAndRefusesWithOtherWorkstations_data() {
        QTest::addColumn<int>("workstations");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("firstQuestion");
        QTest::addColumn<bool>("repaired");
        // Three connections means two other workstations, which is the count shown. The only
        // answer needed is the acknowledgement, and no repair follows.
        QTest::newRow("other workstations")
            << 3 << int(mrOk)
            << "Existe(m) 2 usuário(s) na rede usando este banco de dados no momento, feche o "
               "programa 'Tavorine' em todos os outros computadores da rede para poder efetuar "
               "procedimentos de \"BackUp\" ou \"Atualização\"!"
            << false;
        QTest::newRow("declined") << 1 << int(mrNo)
                                  << "Este recurso verifica e repara a estrutura do banco de "
                                     "dados caso esteja corrompido. Este procedimento pode "
                                     "demorar alguns minutos, deseja continuar?"
                                  << false;
        QTest::newRow("accepted") << 1 << int(mrYes)
                                  << "Este recurso verifica e repara a estrutura do banco de "
                                     "dados caso esteja corrompido. Este procedimento pode "
                                     "demorar alguns minutos, deseja continuar?"
                                  << true;
    }
    void repairCommandAsksAndRefusesWithOtherWorkstations() {
        QFETCH(int, workstations);
        QFETCH(int, answer);
        QFETCH(QString, firstQuestion);
        QFETCH(bool, repaired);
        const QString path = populatedDatabase("command.ABS");
        TComponentes controller;
        TDM dm;
        QVERIFY(dm.ConfigDB(path));
        registerDataActions(controller, dm);
        // The stub replaces the real workstation count, so each row decides whether others are
        // present.
        dm.GetDBConnectionsCount = [&] {
            return workstations;
        };
        QStringList logged;
        dm.LogAccess = [&](const QString& item, const QString& menu) {
            logged << item + "/" + menu;
        };
        // The notice receiver's connection ends before the file is swapped.
        int stopsWhileConnected = 0;
        // This counts only the calls made while still connected, which proves the notices stop
        // before the connection closes for the file swap.
        dm.StopNoticesAndWait = [&] {
            stopsWhileConnected += dm.Connected() ? 1 : 0;
        };
        // The second answer acknowledges the closing report in the accepted row.
        m_script.answerMessage(answer).answerMessage(mrOk);
        controller.action("MenuUtilRepara")->trigger();
        QCOMPARE(m_script.asked().first().message.text, firstQuestion);
        QCOMPARE(stopsWhileConnected, repaired ? 1 : 0);
        if (repaired)
            QVERIFY2(m_script.asked().last().message.text.startsWith(
                         "Reparo concluído: " + BrFormat::integer(totalRows(dm)) +
                         " registro(s) copiado(s), 0 registro(s) perdido(s)."),
                     qPrintable(m_script.asked().last().message.text));
        // The access is logged in every row, including the refused and declined ones.
        QCOMPARE(logged, QStringList{"Verificar e Reparar o Banco de Dados/Utilitários"});
        const QStringList backups = QFileInfo(path).dir().entryList({"command-danificado-*"});
        QCOMPARE(!backups.isEmpty(), repaired);
        // After any outcome, the module is connected again and all 3000 patients are readable.
        QVERIFY(dm.Connected());
        QCOMPARE(scalar(dm, "SELECT COUNT(*) FROM PACIENTE").toInt(), kPatients);
        // The kept copies are deleted so they do not stay in the test folder.
        for (const QString& b : backups)
            QFile::remove(QFileInfo(path).dir().filePath(b));
    }

    // A busy lock, a permission, a network failure or a refused password is no damage.
    void onlyDamageIsDamage_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("condition");
        QTest::addColumn<bool>("refusedLogin");
        using C = EngineCondition;
        const auto row = [](const char* name, const char* driver, const char* code,
                            const char* text, QSqlError::ErrorType type, C c, bool refused) {
            QTest::newRow(name) << driver << code << text << int(type) << int(c) << refused;
        };
        const auto statement = QSqlError::StatementError;
        const auto connection = QSqlError::ConnectionError;
        // Each row pairs a native code and text from the driver with the condition it must map to.
        // A busy lock and a disk I/O error must not count as damage.
        row("sqlite busy", "QSQLITE", "5", "database is locked", statement, C::TableLocked, false);
        row("sqlite permission", "QSQLITE", "3", "access permission denied", statement, C::ReadOnly,
            false);
        row("sqlite cannot open", "QSQLITE", "14", "unable to open database file", connection,
            C::ReadOnly, false);
        row("sqlite read-only", "QSQLITE", "8", "attempt to write a readonly database", statement,
            C::ReadOnly, false);
        row("sqlite i/o error", "QSQLITE", "10", "disk I/O error", statement, C::None, false);
        row("sqlite corrupt", "QSQLITE", "11", "database disk image is malformed", statement,
            C::Damaged, false);
        row("pg lock timeout", "QPSQL", "55P03", "canceling statement due to lock timeout",
            statement, C::TableLocked, false);
        row("pg insufficient privilege", "QPSQL", "42501", "permission denied for table PACIENTE",
            statement, C::ReadOnly, false);
        // An unreachable server and a refused password both map to a lost connection. Only the
        // second is a refused login.
        row("pg unreachable", "QPSQL", "",
            "connection to server at \"10.0.0.5\", port 5432 failed: Connection refused",
            connection, C::ConnectionLost, false);
        row("pg wrong password", "QPSQL", "",
            "connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  password "
            "authentication failed for user \"clinica\"",
            connection, C::ConnectionLost, true);
        // The SQLSTATE alone marks a refused login, even though its condition is none.
        row("pg invalid password code", "QPSQL", "28P01", "password authentication failed",
            statement, C::None, true);
        row("pg data corrupted", "QPSQL", "XX001", "invalid page in block 4", statement, C::Damaged,
            false);
    }
    void onlyDamageIsDamage() {
        QFETCH(QString, driver);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(int, condition);
        QFETCH(bool, refusedLogin);
        // The message goes in as the database text, with no driver text, and the code goes in as
        // the native error code.
        const QSqlError error({}, text, QSqlError::ErrorType(type), code);
        const auto dialect = SqlDialect::forDriver(driver);
        QCOMPARE(int(dialect->engineError(error).condition), condition);
        QCOMPARE(dialect->isDamaged(error), condition == int(EngineCondition::Damaged));
        QCOMPARE(dialect->isRefusedLogin(error), refusedLogin);
    }

    // Opening fails at start-up: only a damaged file gets the damaged-file dialog; a lock held
    // by another workstation or a folder that refuses writes is told as it is.
    void openFailureIsToldAsItIs_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("questions");
        QTest::newRow("busy") << "busy"
                              << "Todos os registros desta tabela estão bloqueados pois estão "
                                 "sendo utilizados por outro usuário na rede."
                              << 1;
        QTest::newRow("read-only folder")
            << "read-only"
            << "O banco de dados {path} não possui permissão de gravação pela rede!" << 1;
        QTest::newRow("server unreachable")
            << "unreachable"
            << "Não foi possível conectar ao servidor do banco de dados tavorine em 127.0.0.1:1. "
               "Verifique a conexão de rede e se o servidor está em funcionamento, e abra o "
               "programa novamente."
            << 1;
        QTest::newRow("server refuses the user")
            << "refused"
            << "O servidor do banco de dados {server} recusou o usuário ou a senha informada. "
               "Verifique o usuário e a senha e abra o programa novamente."
            << 1;
        QTest::newRow("not a database")
            << "damaged"
            << "Ocorreu uma falha na leitura do banco de dados, o arquivo pode estar corrompido, "
               "você terá que reabrir o programa 'Tavorine'."
            << 2;
    }
    void openFailureIsToldAsItIs() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(int, questions);
        // path is reassigned by some rows, so the final comparison uses the path that was actually
        // opened.
        QString path = populatedDatabase("start.ABS");
        QVERIFY(!path.isEmpty());
        // A second connection, separate from the data module, plays the other workstation.
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-workstation");
        other.setDatabaseName(path);
        QVERIFY(other.open());
        QSqlQuery hold(other);
        std::optional<WriteProtected> protect;
        if (failure == "busy") {
            // The exclusive transaction holds the file, so the data module's open fails only after
            // its wait.
            QVERIFY(hold.exec("BEGIN EXCLUSIVE"));
        } else if (failure == "read-only") {
            // A new database where none can be made.
            path = QFileInfo(path).dir().filePath("protegida/Tavorine.ABS");
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            protect.emplace(QFileInfo(path).absolutePath());
            if (!protect->holds())
                QSKIP("no way to protect a folder from writing on this machine");
        } else if (failure == "refused") {
            std::optional<ServerAddress> server =
                ServerAddress::parse(qEnvironmentVariable("TAVORINE_TEST_PG"));
            if (!server) {
                if (serverRequired())
                    QFAIL("TAVORINE_TEST_PG names no test server");
                QSKIP("TAVORINE_TEST_PG names no test server (scripts/pgtest.sh starts one)");
            }
            // The user is replaced with one the server does not have, so the server refuses the
            // login rather than being unreachable.
            server->user = "naoexiste";
            path = server->toString();
            message.replace("{server}", server->displayName());
        } else if (failure == "unreachable") {
            // Nothing listens on port 1.
            path = "postgresql://clinica@127.0.0.1:1/tavorine";
        } else {
            // The file is replaced by 8192 fill bytes, which is not a database.
            QFile garbage(path);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write(QByteArray(8192, '\x5a'));
        }
        const QByteArray before = contents(path);
        // The damaged row asks a second question, which is answered No. The other rows use only
        // the first answer.
        m_script.answerMessage(mrOk).answerMessage(mrNo);
        {
            TDM dm;
            QVERIFY(!dm.ConfigDB(path)); // a lock only after the wait
            // damagedOnOpen is true only for the unreadable file. Locks, permissions and server
            // failures must not set it.
            QCOMPARE(dm.damagedOnOpen(), failure == "damaged");
            ReportOpenFailure(dm);
        }
        // The lock and the connection are released, and the handle is reset before removeDatabase,
        // so the connection is no longer in use when it is removed.
        hold.finish();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other-workstation");
        protect.reset();
        QCOMPARE(m_script.asked().size(), questions);
        QCOMPARE(m_script.asked().first().message.text,
                 message.replace("{path}", QDir::toNativeSeparators(path)));
        // A failed open must neither keep a copy nor alter the file.
        QVERIFY(keptOriginals(path).isEmpty());
        QVERIFY(contents(path) == before);
    }

    // A file or folder that refuses writes: the write fails and says so, nothing calls it
    // damaged.
    void readOnlyIsNotDamaged_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }
    void readOnlyIsNotDamaged() {
        QFETCH(bool, folder);
        const QString path = populatedDatabase(folder ? "rofolder.ABS" : "rofile.ABS");
        QVERIFY(!path.isEmpty());
        WriteProtected protect(folder ? QFileInfo(path).absolutePath() : path);
        if (!protect.holds())
            QSKIP("no way to protect a file from writing on this machine");
        TDM dm;
        QStringList damaged;
        dm.OnDamaged = [&](const QString& file) {
            damaged << file;
        };
        // Opening for reads still succeeds; only writes are refused.
        QVERIFY(dm.AbreBancoDados(path));
        QSqlQuery q = dm.newQuery();
        QVERIFY(!dm.ProcessaSQL(q, "INSERT INTO ESPECIALIDADE VALUES (?, ?)", true,
                                {"000099", "Nova"}));
        QVERIFY(damaged.isEmpty());
        // A raw exec is used to get the engine's own error for classification.
        QSqlQuery raw = dm.newQuery();
        QVERIFY(!raw.exec("INSERT INTO ESPECIALIDADE VALUES ('000099', 'Nova')"));
        const EngineError e = dm.dialect().engineError(raw.lastError());
        QCOMPARE(int(e.condition), int(EngineCondition::ReadOnly));
        ErrorInfo info;
        info.condition = e.condition;
        // The error rules choose rule 18 from the condition alone, with an empty second argument.
        QCOMPARE(classifyError(info, {}).rule, 18);
    }

    // A table or a catalogue that cannot be read at all stops the repair: the original stays
    // in place byte for byte, and nothing is left behind.
    void unreadableTableStopsTheRepair_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a table") << "ESPECIALIDADE"
                                 << "o fim da tabela ESPECIALIDADE";
        QTest::newRow("the catalogue") << ""
                                       << "a lista de tabelas do arquivo";
    }
    void unreadableTableStopsTheRepair() {
        QFETCH(QString, table);
        QFETCH(QString, reason);
        const QString path = populatedDatabase("unreadable.ABS");
        QVERIFY(!path.isEmpty());
        // An empty table name selects page 1, the catalogue, while its header is kept. Otherwise
        // the table's root page is wiped.
        QVERIFY(damagePage(path, table.isEmpty() ? 1 : rootPage(path, table)));
        const QByteArray damaged = contents(path);

        // The repair runs without a progress callback.
        const RepairReport report = ReparaBancoDados(path);
        QVERIFY(!report.ok);
        QVERIFY2(report.error.startsWith(reason), qPrintable(report.error));
        QVERIFY(contents(path) == damaged);
        QVERIFY(keptOriginals(path).isEmpty());
        // The repair must leave no working file with the ".reparo" suffix behind.
        QVERIFY(!QFileInfo::exists(path + ".reparo"));
        QCOMPARE(RepairOutcomeNotice(report),
                 "Não foi possível reparar o banco de dados: " + report.error +
                     ". O arquivo original não foi alterado.");
    }

    // The damaged-file dialog closes every connection of the program and repairs only when no
    // other workstation is recorded in the file; "&BackUp" is not offered while no backup
    // choices exist.
    void damagedFileDialog_data() {
        QTest::addColumn<bool>("otherWorkstation");
        QTest::newRow("alone") << false;
        QTest::newRow("another workstation") << true;
    }
    void damagedFileDialog() {
        QFETCH(bool, otherWorkstation);
        const QString path = populatedDatabase("dialog.ABS");
        QVERIFY(!path.isEmpty());
        TComponentes controller;
        TDM dm;
        QVERIFY(dm.ConfigDB(path));
        QSqlQuery q = dm.newQuery();
        // This workstation's own row never counts.
        QVERIFY(dm.ProcessaSQL(q, "INSERT INTO REDEUSERS (ComputerID, LastUpdate) VALUES (?, ?)",
                               true, {MaquinaID(), QDateTime::currentDateTime()}));
        if (otherWorkstation)
            QVERIFY(dm.ProcessaSQL(q,
                                   "INSERT INTO REDEUSERS (ComputerID, LastUpdate) VALUES (?, ?)",
                                   true, {"OUTRA-ESTACAO", QDateTime::currentDateTime()}));
        // The page is wiped after the rows are written, so the workstation rows live in the
        // damaged file.
        QVERIFY(damagePatientPage(path));
        const QByteArray damaged = contents(path);
        int stopsWhileConnected = 0;
        dm.StopNoticesAndWait = [&] {
            stopsWhileConnected += dm.Connected() ? 1 : 0;
        };
        bool ended = false;
        dm.EndProgram = [&] {
            ended = true;
        };
        // The answers are: acknowledge the damage notice, agree to go on, pick the first option
        // (repair), and acknowledge the outcome.
        m_script.answerMessage(mrOk).answerMessage(mrYes).answerChoice(0).answerMessage(mrOk);
        DecryptError(dm);

        // The program is asked to end in both rows, and the dialog closes the module's connection
        // before repairing or refusing.
        QVERIFY(ended);
        QCOMPARE(stopsWhileConnected, 1);
        QVERIFY(!dm.Connected());
        QCOMPARE(m_script.asked().size(), 4);
        const ChoiceRequest choice = m_script.asked().at(2).choice;
        QCOMPARE(choice.listName, QString("DecryptErrorOPC"));
        QCOMPARE(choice.options, (QStringList{"Verificar e Reparar o Banco de Dados",
                                              "Selecionar Banco de Dados"}));
        QCOMPARE(controller.GBDItem2, 1);
        const QString outcome = m_script.asked().last().message.text;
        // With another workstation recorded, the repair is refused and the damaged file stays as
        // it was.
        if (otherWorkstation) {
            QCOMPARE(outcome, kOthersNotice);
            QVERIFY(contents(path) == damaged);
            QVERIFY(keptOriginals(path).isEmpty());
            return;
        }
        const QStringList kept = keptOriginals(path);
        QCOMPARE(kept.size(), 1);
        const QString keptPath = QFileInfo(path).dir().filePath(kept.first());
        QVERIFY(contents(keptPath) == damaged);
        QVERIFY(outcome.startsWith("Reparo concluído: "));
        QVERIFY2(outcome.endsWith(" O arquivo original foi guardado em " +
                                  QDir::toNativeSeparators(keptPath) + "."),
                 qPrintable(outcome));
        QVERIFY(VerificaBancoDados(path));
        QFile::remove(keptPath);
    }

    // The automatic repair met while running waits for the other workstations as well.
    void repairWhileRunningRefusedWithOtherWorkstations() {
        const QString path = populatedDatabase("running.ABS");
        QVERIFY(!path.isEmpty());
        TComponentes controller;
        TDM dm;
        QVERIFY(dm.ConfigDB(path));
        registerDataActions(controller, dm);
        // Two connections means one other workstation, so the repair is refused before the notices
        // are stopped.
        dm.GetDBConnectionsCount = [] {
            return 2;
        };
        bool stopped = false;
        dm.StopNoticesAndWait = [&] {
            stopped = true;
        };
        const QByteArray before = contents(path);
        m_script.answerMessage(mrOk);
        // The damage callback is invoked directly, as it would be when a query fails while the
        // program runs.
        dm.OnDamaged(path);
        QCOMPARE(m_script.asked().size(), 1);
        QCOMPARE(m_script.asked().first().message.text, kOthersNotice);
        QVERIFY(!stopped);
        QVERIFY(dm.Connected());
        QVERIFY(keptOriginals(path).isEmpty());
        QVERIFY(contents(path) == before);
    }

    // Another workstation's write in progress is waited for, as by every other connection,
    // instead of stopping the repair.
    void repairWaitsForALock() {
        const QString path = populatedDatabase("locked.ABS");
        QVERIFY(!path.isEmpty());
        std::promise<bool> locked;
        std::future<bool> lockTaken = locked.get_future();
        // The writer uses its own named connection in its own thread. It takes an exclusive lock,
        // holds it for 1.5 s, then rolls back.
        std::thread writer([&] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer");
                db.setDatabaseName(path);
                QSqlQuery q(db);
                locked.set_value(db.open() && q.exec("BEGIN EXCLUSIVE"));
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                q.exec("ROLLBACK");
                q.finish();
                db.close();
            }
            // removeDatabase runs after the scope has destroyed the handle, so the connection is
            // no longer in use.
            QSqlDatabase::removeDatabase("writer");
        });
        // The repair starts only after the writer reports the lock. If taking the lock failed, the
        // repair is skipped and a default report is used.
        const bool taken = lockTaken.get();
        const RepairReport report = taken ? ReparaBancoDados(path) : RepairReport();
        // The thread is joined before any check, because a failed check would return while the
        // thread is still joinable, and destroying a joinable std::thread terminates the program.
        writer.join();
        QVERIFY(taken);
        QVERIFY2(report.ok, qPrintable(report.error));
        // Waiting for the lock rather than failing means no row is lost.
        QCOMPARE(report.rowsLost, 0);
        QFile::remove(report.backupPath);
    }

    // The copy for a move: taken through the open connection, sound, whole.
    void snapshotOfTheOpenDatabase() {
        const QString path = populatedDatabase("snapshot.ABS");
        QVERIFY(!path.isEmpty());
        TDM dm;
        QVERIFY(dm.ConfigDB(path));
        const QString target = QFileInfo(path).dir().filePath("copia/Tavorine.ABS");
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        // The copy is taken through the module's open connection, and the target folder must
        // already exist.
        QVERIFY(SnapshotDatabase(dm, target));
        QVERIFY(VerificaBancoDados(target));
        const qint64 rowsHere = totalRows(dm);
        {
            TDM copy;
            QVERIFY(copy.AbreBancoDados(target));
            QCOMPARE(totalRows(copy), rowsHere);
        }
        // Never over an existing file.
        QVERIFY(!SnapshotDatabase(dm, target));
        QVERIFY(dm.Connected());
    }
};

TAVORINE_TEST_MAIN(TestRepair)
#include "tst_repair.moc"
