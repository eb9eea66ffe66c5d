#pragma once

#include <functional>

#include <QDate>
#include <QString>

// The automatic weekday archive: data folder + "Backups/TavorineBackUp" + weekday number
// (1 Sunday ... 7 Saturday) + ".zip".
QString automaticBackupPath(const QDate& day = QDate::currentDate());

// Takes a consistent copy of the SQLite database `databaseFile` into `snapshotPath` (which
// must not exist). `connectionName` names an open connection to that database to copy
// through; without one a private read-only connection is used.
bool snapshotDatabase(const QString& databaseFile, const QString& connectionName,
                      const QString& snapshotPath, QString* error = nullptr);

// Writes the day's automatic archive of `databaseFile`, stored under its bare file name. For a
// PostgreSQL server address (see ServerAddress) it stores pg_dump's custom-format dump of the
// database as database name + ".dump"; pg_dump must be installed on the workstation.
// The "Backups" folder is created when missing. False when nothing could be written; the
// previous archive of that weekday is then left as it was.
// `progress` hears the share of the archive written (0..1). Leftovers of an archive that was
// being written when the program was stopped are removed first.
bool SaveBackUp(const QString& databaseFile, const QString& connectionName = {},
                const QDate& day = QDate::currentDate(),
                const std::function<void(double)>& progress = {});
