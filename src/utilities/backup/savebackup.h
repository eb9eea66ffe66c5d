#pragma once

#include <functional>

#include <QByteArray>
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

// Writes `source` as the only entry `entryName` of a new archive beside `archive`, proves it
// (the file passes its check: a database its integrity check, a server dump its table of
// contents; and the entry reads back to the very same bytes) and only then renames it over
// `archive`. On a failure or when `cancelled` answers true, an older `archive` is left as it
// was and nothing else stays behind. `progress` hears the share done (0..1). With a
// `passphrase` the proven archive is then sealed as a protected archive (protectedarchive.h),
// which must open back to the same bytes before it takes the name.
bool writeVerifiedArchive(const QString& archive, const QString& source, const QString& entryName,
                          QString* error = nullptr,
                          const std::function<void(double)>& progress = {},
                          const std::function<bool()>& cancelled = {},
                          const QByteArray& passphrase = {});

// The backup of the database in use into `archive`: a consistent copy of the SQLite file
// `databaseFile` (through `connectionName` when open) stored under its bare file name, or for
// a PostgreSQL server address (see ServerAddress) pg_dump's custom-format dump as database
// name + ".dump"; written and proven as writeVerifiedArchive does. `error` says why it failed
// in the user's words.
bool writeBackupArchive(const QString& databaseFile, const QString& connectionName,
                        const QString& archive, QString* error = nullptr,
                        const std::function<void(double)>& progress = {},
                        const std::function<bool()>& cancelled = {},
                        const QByteArray& passphrase = {});

// Writes the day's automatic archive of `databaseFile` (as writeBackupArchive), protected
// while backup protection is on (backupprotection.h; the passphrase may be asked). The "Backups"
// folder is created when missing. False when nothing could be written; the previous archive
// of that weekday is then left as it was, and the failure is logged and kept for
// takeAutomaticBackupFailure.
// `progress` hears the share of the archive written (0..1). Leftovers of an archive that was
// being written when the program was stopped are removed first.
bool SaveBackUp(const QString& databaseFile, const QString& connectionName = {},
                const QDate& day = QDate::currentDate(),
                const std::function<void(double)>& progress = {});

// The notice of the last automatic backup that failed, cleared by reading it (so it is shown
// once, at the next start); empty when none failed.
QString takeAutomaticBackupFailure();
