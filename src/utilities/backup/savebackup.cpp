#include "utilities/backup/savebackup.h"

#include "app/core/apppaths.h"
#include "app/core/brformat.h"
#include "utilities/backup/ziparchive.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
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

bool SaveBackUp(const QString& databaseFile, const QString& connectionName, const QDate& day) {
    if (databaseFile.isEmpty() || !QFileInfo(databaseFile).isFile())
        return false;
    const QString folder = backupsFolder();
    if (!QDir().mkpath(folder))
        return false;
    // The snapshot lives beside the archives (same disk) only while the archive is written.
    QTemporaryDir scratch(folder + QStringLiteral(".snapshot-XXXXXX"));
    if (!scratch.isValid())
        return false;
    const QString snapshot = scratch.filePath(QStringLiteral("snapshot"));
    QString error;
    if (!snapshotDatabase(databaseFile, connectionName, snapshot, &error)) {
        qWarning() << "automatic backup: cannot copy the database:" << error;
        return false;
    }
    if (!ZipArchive::store(automaticBackupPath(day), snapshot, QFileInfo(databaseFile).fileName(),
                           &error)) {
        qWarning() << "automatic backup: cannot write the archive:" << error;
        return false;
    }
    return true;
}
