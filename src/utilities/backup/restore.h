#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Putting a backup archive's database in the place of the database file in use, so that the
// file in use is never left half-written: the entry is extracted to a temporary file in the
// same folder, proven (integrity check, the program's tables, a version this program opens),
// the file in use is kept beside it as a safety copy, and the proven file takes its place in
// one rename. Every connection to the file must be closed.

enum class RestoreStatus {
    Restored,
    Missing,    // the archive does not exist
    NoDatabase, // no usable database entry, or one this program did not make
    Invalid,    // not a readable zip archive
    NoSpace,    // the entry does not fit on the disk
    Unsound,    // the extracted database does not pass the checks
    Cancelled,
    Failed, // writing or renaming failed
};

struct RestoreResult {
    RestoreStatus status = RestoreStatus::Failed;
    // What the user is told (for every status but Restored and Cancelled: why nothing changed).
    QString message;
    // The database in use before, kept beside the restored one (empty when there was none).
    QString safetyCopy;
    bool ok() const { return status == RestoreStatus::Restored; }
};

// The archive's database entry: the one entry whose bare name ends in `suffix` (".ABS", or
// ".dump" for a server's dump), `preferred` among several. Nothing when there is none, or when
// an entry with that ending carries a folder, "..", an absolute path or is a link (such an
// archive was not made by this program). `readable` is false when the file is not a zip.
struct ArchiveEntryChoice {
    bool readable = false;
    std::optional<QString> entry;
    qint64 size = 0;
};
ArchiveEntryChoice databaseEntryOf(const QString& archive, const QString& suffix,
                                   const QString& preferred = {});

// The texts of the restore.
QString archiveMissingNotice(const QString& archive);
QString noDatabaseNotice(const QString& archive);
QString invalidArchiveNotice(const QString& archive);
QString restoredNotice(const QString& safetyCopy);
// "Tavorine-antes-da-restauracao-AAAAMMDD-hhmm.ABS" beside `databaseFile`, made unique.
QString safetyCopyName(const QString& databaseFile, const QDateTime& when);

// Why the SQLite file `path` cannot serve as the program's database (empty when it can): the
// integrity check, the program's tables, and a version record of this program and of a
// version not newer than `runningVersion`.
QString unsoundDatabaseReason(const QString& path, const QString& runningVersion);

// Restores the ".ABS" entry of `archive` into `databaseFile` (which need not exist). `progress`
// hears the share extracted (0..1) and cancels by answering false.
RestoreResult restoreDatabaseFile(const QString& archive, const QString& databaseFile,
                                  const QString& runningVersion,
                                  const std::function<bool(double)>& progress = {});

// Compares two versions part by part (major.minor.release.build): negative, zero or positive.
int compareVersionTexts(const QString& a, const QString& b);
