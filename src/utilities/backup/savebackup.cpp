#include "utilities/backup/savebackup.h"

#include "core/apppaths.h"
#include "core/brformat.h"
#include "core/privatefiles.h"
#include "core/serveraddress.h"
#include "utilities/backup/ziparchive.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

QString automaticBackupPath(const QDate& day) {
    return backupsFolder() + QStringLiteral("TavorineBackUp") +
           QString::number(BrFormat::sundayFirst(day)) + QStringLiteral(".zip");
}

namespace {

bool vacuumInto(QSqlDatabase& db, const QString& snapshotPath, QString* error) {
    QSqlQuery query(db);
    // The target is a bound value, never part of the statement's text.
    if (!query.prepare(QStringLiteral("VACUUM INTO ?"))) {
        if (error != nullptr)
            *error = query.lastError().text();
        return false;
    }
    query.addBindValue(snapshotPath);
    if (!query.exec()) {
        if (error != nullptr)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

// pg_dump in its own format into `target`. The address goes through libpq's environment; the
// password comes from libpq's password or service file, or (typed during this run) through
// the child's environment only: never on its command line, never in a file.
bool dumpServer(const ServerAddress& server, const QString& target, QString* error) {
    const QString pgDump = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (pgDump.isEmpty()) {
        *error = QStringLiteral("pg_dump not found");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), server.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(server.port));
    env.insert(QStringLiteral("PGDATABASE"), server.database);
    if (!server.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), server.user);
    for (const QString& option : server.options) {
        const QString key = option.section(QLatin1Char('='), 0, 0);
        const QString value = option.section(QLatin1Char('='), 1);
        if (key == QLatin1String("sslmode"))
            env.insert(QStringLiteral("PGSSLMODE"), value);
        else if (key == QLatin1String("connect_timeout"))
            env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), value);
    }
    const QString password = server.rememberedPassword();
    if (!password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), password);
    QProcess dump;
    dump.setProcessEnvironment(env);
    dump.start(pgDump, {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                        QStringLiteral("--file"), target});
    constexpr int TenMinutes = 10 * 60 * 1000;
    if (!dump.waitForFinished(TenMinutes) || dump.exitStatus() != QProcess::NormalExit ||
        dump.exitCode() != 0) {
        *error = QString::fromLocal8Bit(dump.readAllStandardError()).trimmed();
        if (dump.state() != QProcess::NotRunning)
            dump.kill();
        return false;
    }
    return true;
}

} // namespace

bool snapshotDatabase(const QString& databaseFile, const QString& connectionName,
                      const QString& snapshotPath, QString* error) {
    if (!connectionName.isEmpty() && QSqlDatabase::contains(connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen() && db.driverName() == QLatin1String("QSQLITE") &&
            QFileInfo(db.databaseName()) == QFileInfo(databaseFile))
            return vacuumInto(db, snapshotPath, error);
    }
    const QString name =
        QStringLiteral("tavorine-backup-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open())
            ok = vacuumInto(db, snapshotPath, error);
        else if (error != nullptr)
            *error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

bool SaveBackUp(const QString& databaseFile, const QString& connectionName, const QDate& day,
                const std::function<void(double)>& progress) {
    const std::optional<ServerAddress> server = ServerAddress::parse(databaseFile);
    if (databaseFile.isEmpty() || (!server && !QFileInfo(databaseFile).isFile()))
        return false;
    // Backups hold every patient's data: the folder and the archives are the user's only.
    const QString folder = backupsFolder();
    if (!makePrivateFolder(folder))
        return false;
    // A backup cut short (the program was killed) leaves its snapshot and a partial archive.
    QDir backups(folder);
    for (const QString& stale :
         backups.entryList({QStringLiteral(".snapshot-*")}, QDir::Dirs | QDir::Hidden))
        QDir(backups.filePath(stale)).removeRecursively();
    for (const QString& partial :
         backups.entryList({QStringLiteral("TavorineBackUp?.zip.*")}, QDir::Files | QDir::Hidden))
        QFile::remove(backups.filePath(partial));
    // The snapshot lives beside the archives (same disk) only while the archive is written.
    QTemporaryDir scratch(folder + QStringLiteral(".snapshot-XXXXXX"));
    if (!scratch.isValid())
        return false;
    const QString snapshot = scratch.filePath(QStringLiteral("snapshot"));
    QString error;
    const bool copied = server ? dumpServer(*server, snapshot, &error)
                               : snapshotDatabase(databaseFile, connectionName, snapshot, &error);
    if (!copied) {
        qWarning() << "automatic backup: cannot copy the database:" << error;
        return false;
    }
    const QString entry =
        server ? server->database + QStringLiteral(".dump") : QFileInfo(databaseFile).fileName();
    if (!ZipArchive::store(automaticBackupPath(day), snapshot, entry, &error, progress)) {
        qWarning() << "automatic backup: cannot write the archive:" << error;
        return false;
    }
    return true;
}
