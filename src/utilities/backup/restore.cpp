/*
 * Puts a backup archive's database entry in place of the database file in use. databaseEntryOf
 * picks the entry. restoreDatabaseFile then checks free space and extracts the entry to a hidden
 * file beside the database. It proves that file with unsoundDatabaseReason, settles any journal of
 * the current file and keeps the current file as a safety copy. Last, it renames the proven file
 * over the database. Every failure before that rename returns a message built by unchanged, and
 * the Leftover guard deletes the extracted file on each such early return.
 */
#include "utilities/backup/restore.h"

#include "core/brformat.h"
#include "core/privatefiles.h"
#include "data/repair.h"
#include "data/schema.h"
#include "utilities/backup/ziparchive.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUuid>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Wraps the path in single quotes, with the platform's separators, for messages that name the
// archive.
QString quoted(const QString& path) {
    return QLatin1Char('\'') + QDir::toNativeSeparators(path) + QLatin1Char('\'');
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A name stored by this program: no folder part, no drive, nothing but a file name.
bool bareName(const QString& name) {
    // Rejects any separator and ':' so an entry cannot point outside the folder: "../x.ABS",
    // "sub/x.ABS" and "C:x.ABS" all fail, "Tavorine.ABS" passes.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// Where an entry being restored is written (hidden, beside the database).
QString extractionName(const QString& databaseFile) {
    const QFileInfo info(databaseFile);
    // For "/data/Tavorine.ABS" this gives "/data/.Tavorine.ABS.restaurando"; the leading dot hides
    // it on Unix-like systems.
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".restaurando"));
}

// Leftovers of a restore cut short: the half-extracted entry (and QSaveFile's own aside file).
void removeLeftovers(const QString& databaseFile) {
    const QFileInfo info(databaseFile);
    QDir folder = info.dir();
    // The trailing '*' also matches the bare extraction name, so one pattern removes the entry and
    // any suffixed file beside it.
    const QString pattern = QLatin1Char('.') + info.fileName() + QStringLiteral(".restaurando*");
    for (const QString& stale : folder.entryList({pattern}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(stale));
}

// A private connection to a file, removed with the object.
class FileConnection {
public:
    // A UUID in the name keeps each instance's connection distinct, so several can be open at once
    // without replacing one another in Qt's registry.
    FileConnection(const QString& path, bool readOnly)
        : m_name(QStringLiteral("Tavorine-restore-") +
                 QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Waits up to 5000 ms on a locked file instead of failing at once.
        db.setConnectOptions(readOnly
                                 ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        m_ok = db.open();
    }
    // The inner scope destroys the local QSqlDatabase handle before removeDatabase, which Qt warns
    // about while a handle to the connection is still alive.
    ~FileConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;
    bool ok() const { return m_ok; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
    bool m_ok = false;
};

// A journal left beside the file in use belongs to it: it is played back (by opening the file
// for writing) before the file is kept as the safety copy, so neither file meets a journal
// that is not its own.
bool settleJournal(const QString& databaseFile) {
    const QString journal = databaseFile + QStringLiteral("-journal");
    if (!QFileInfo::exists(journal))
        return true;
    {
        // A writable connection that reads the schema lets SQLite roll back a hot journal before
        // the query returns.
        FileConnection c(databaseFile, false);
        if (c.ok()) {
            QSqlQuery q(c.db());
            q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        }
    }
    // A journal that was truncated to zero bytes rather than deleted also counts as settled; a
    // journal still holding data makes the restore stop.
    return !QFileInfo::exists(journal) || QFileInfo(journal).size() == 0;
}

bool syncFolder(const QString& folder) {
    // Syncing the folder itself makes the renames done in it durable, not only the file contents.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Keeps `databaseFile` as `safety`: a second name for the same file where the disk allows it
// (no copy, nothing to go wrong halfway), else a copy written aside and renamed into place.
bool keepSafetyCopy(const QString& databaseFile, const QString& safety, QString* why) {
    // A hard link fails when the disk has none or the name is taken; safetyCopyName has already
    // chosen a name that did not exist.
    if (::link(QFile::encodeName(databaseFile).constData(),
               QFile::encodeName(safety).constData()) == 0)
        return true;
    const QString aside = safety + QStringLiteral(".copiando");
    QFile::remove(aside);
    // The size comparison catches a copy that reported success but came out short.
    if (!QFile::copy(databaseFile, aside) ||
        QFileInfo(aside).size() != QFileInfo(databaseFile).size()) {
        QFile::remove(aside);
        *why = QStringLiteral("não foi possível guardar uma cópia do banco de dados atual em ") +
               shown(safety);
        return false;
    }
    std::error_code ec;
    // Renaming the finished copy onto the safety name means that name never holds half a copy.
    std::filesystem::rename(std::filesystem::path(aside.toStdWString()),
                            std::filesystem::path(safety.toStdWString()), ec);
    if (ec) {
        QFile::remove(aside);
        *why = QStringLiteral("não foi possível guardar uma cópia do banco de dados atual em ") +
               shown(safety);
        return false;
    }
    return true;
}

RestoreResult fail(RestoreStatus status, const QString& message) {
    RestoreResult r;
    r.status = status;
    r.message = message;
    return r;
}

QString unchanged(const QString& reason) {
    return QStringLiteral("Não foi possível restaurar o backup: ") + reason +
           QStringLiteral(". O banco de dados atual não foi alterado.");
}

} // namespace

// Missing parts count as 0 and non-numeric ones convert to 0: "1.10" vs "1.9" gives 1 (10 > 9),
// "2" vs "2.0" gives 0.
int compareVersionTexts(const QString& a, const QString& b) {
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const int x = i < pa.size() ? pa[i].trimmed().toInt() : 0;
        const int y = i < pb.size() ? pb[i].trimmed().toInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString archiveMissingNotice(const QString& archive) {
    return QStringLiteral("O arquivo ") + shown(archive) + QStringLiteral(" não existe!");
}

QString noDatabaseNotice(const QString& archive) {
    return QStringLiteral("O arquivo de backup ") + quoted(archive) +
           QStringLiteral(" não contém um banco de dados válido ou este backup não foi gerado "
                          "por este programa, a restauração não poderá ser efetuada!");
}

QString invalidArchiveNotice(const QString& archive) {
    return QStringLiteral("O arquivo ") + quoted(archive) +
           QStringLiteral(" é inválido ou está corrompido!");
}

// With an empty safetyCopy (no database existed before) the notice omits the sentence about the
// kept copy.
QString restoredNotice(const QString& safetyCopy) {
    QString text = QStringLiteral("O BackUp foi restaurado com sucesso!");
    if (!safetyCopy.isEmpty())
        text += QStringLiteral(" O banco de dados anterior foi guardado em ") + shown(safetyCopy) +
                QLatin1Char('.');
    return text;
}

// The stamp uses minutes, so a second restore in the same minute finds the name taken and tries
// "-2", then "-3", and so on until a free name appears. A database file without a suffix gets
// ".ABS".
QString safetyCopyName(const QString& databaseFile, const QDateTime& when) {
    const QFileInfo info(databaseFile);
    const QString base = info.completeBaseName() + QStringLiteral("-antes-da-restauracao-") +
                         when.toString(QStringLiteral("yyyyMMdd-HHmm"));
    const QString suffix =
        QLatin1Char('.') + (info.suffix().isEmpty() ? QStringLiteral("ABS") : info.suffix());
    QString name = info.dir().filePath(base + suffix);
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = info.dir().filePath(base + QStringLiteral("-%1").arg(n) + suffix);
    return name;
}

ArchiveEntryChoice databaseEntryOf(const QString& archive, const QString& suffix,
                                   const QString& preferred) {
    ArchiveEntryChoice choice;
    // An archive that cannot be listed leaves readable false, which the caller reports as an
    // invalid archive.
    const std::optional<QList<ZipArchive::Entry>> entries = ZipArchive::list(archive);
    if (!entries)
        return choice;
    choice.readable = true;
    QList<ZipArchive::Entry> usable;
    for (const ZipArchive::Entry& e : *entries) {
        if (!e.name.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        // One entry of that kind that is not a bare file name makes the whole archive suspect.
        if (!bareName(e.name) || e.link)
            return choice;
        usable.append(e);
    }
    if (usable.isEmpty())
        return choice;
    // The first usable entry is the default; a case-insensitive match with preferred replaces it,
    // the last such match winning.
    const ZipArchive::Entry* chosen = &usable.first();
    for (const ZipArchive::Entry& e : usable)
        if (!preferred.isEmpty() && e.name.compare(preferred, Qt::CaseInsensitive) == 0)
            chosen = &e;
    choice.entry = chosen->name;
    choice.size = chosen->size;
    return choice;
}

QString unsoundDatabaseReason(const QString& path, const QString& runningVersion) {
    QStringList problems;
    // The integrity check runs before any connection is opened; its detailed problems go only to
    // the log.
    if (!VerificaBancoDados(path, &problems)) {
        qWarning() << "restore: the archive's database is damaged:" << problems;
        return QStringLiteral("o banco de dados contido no backup está danificado");
    }
    FileConnection c(path, true);
    if (!c.ok())
        return QStringLiteral("o banco de dados contido no backup não pôde ser aberto");
    QStringList present;
    // Names are upper-cased so the required-table test ignores case.
    for (const QString& t : c.db().tables(QSql::Tables))
        present << t.toUpper();
    // The tables every version of the program has had.
    for (const char* table : {"EMPRESA", "MEDICO", "PACIENTE", "AGENDACONSULTA"})
        if (!present.contains(QLatin1String(table)))
            return QStringLiteral("o backup não contém as tabelas do programa");
    // A database without VERSAO, or with an empty VERSAO, passes on tables alone; only the first
    // row is read.
    if (present.contains(QStringLiteral("VERSAO"))) {
        QSqlQuery q(c.db());
        const bool hasOwner =
            c.db().record(QStringLiteral("VERSAO")).contains(QStringLiteral("Programa"));
        if (!q.exec(hasOwner ? QStringLiteral("SELECT NumVers, Programa FROM VERSAO")
                             : QStringLiteral("SELECT NumVers FROM VERSAO")))
            return QStringLiteral("a versão do banco de dados contido no backup não pôde ser "
                                  "lida");
        if (q.next()) {
            const QString version = q.value(0).toString();
            const QString owner = hasOwner ? q.value(1).toString() : QString();
            // An empty Programa value is accepted; only a different, non-empty owner is refused.
            if (!owner.isEmpty() && owner != schema::programTitle())
                return QStringLiteral("o banco de dados contido no backup pertence ao programa "
                                      "'%1'")
                    .arg(owner);
            // An empty runningVersion skips the version check; an older or equal stored version
            // passes.
            if (!runningVersion.isEmpty() && compareVersionTexts(version, runningVersion) > 0)
                return QStringLiteral("o banco de dados contido no backup foi gravado pela "
                                      "versão %1 do programa, mais nova que esta (%2)")
                    .arg(version, runningVersion);
        }
    }
    return {};
}

RestoreResult restoreDatabaseFile(const QString& archive, const QString& databaseFile,
                                  const QString& runningVersion,
                                  const std::function<bool(double)>& progress) {
    if (!QFileInfo(archive).isFile())
        return fail(RestoreStatus::Missing, archiveMissingNotice(archive));
    // The database's own file name is the preferred entry when the archive holds several ".ABS"
    // entries.
    const ArchiveEntryChoice choice =
        databaseEntryOf(archive, QStringLiteral(".ABS"), QFileInfo(databaseFile).fileName());
    if (!choice.readable)
        return fail(RestoreStatus::Invalid, invalidArchiveNotice(archive));
    if (!choice.entry)
        return fail(RestoreStatus::NoDatabase, noDatabaseNotice(archive));

    const QString folder = QFileInfo(databaseFile).absolutePath();
    if (!QFileInfo(folder).isDir() && !makePrivateFolder(folder))
        return fail(RestoreStatus::Failed, unchanged(QStringLiteral("a pasta ") + shown(folder) +
                                                     QStringLiteral(" não pôde ser criada")));
    // Leftovers of an earlier cut-short restore are removed before the space check, so they do not
    // count against free space.
    removeLeftovers(databaseFile);
    // The entry and, where no second name can be made, a copy of the file in use must fit.
    const QStorageInfo disk(folder);
    // An invalid volume or a negative byte count skips the check. The needed size rounds down to
    // whole MiB plus one: 3,500,000 bytes gives 3 + 1 = 4 MB.
    if (disk.isValid() && disk.bytesAvailable() >= 0 && choice.size > disk.bytesAvailable())
        return fail(RestoreStatus::NoSpace,
                    unchanged(QStringLiteral("não há espaço livre suficiente em ") + shown(folder) +
                              QStringLiteral(" (são necessários ") +
                              BrFormat::integer(choice.size / (1024 * 1024) + 1) +
                              QStringLiteral(" MB)")));

    const QString fresh = extractionName(databaseFile);
    // The guard deletes the extracted file on every return from here until keep is set after the
    // final rename.
    struct Leftover {
        QString path;
        bool keep = false;
        ~Leftover() {
            if (!keep)
                QFile::remove(path);
        }
    } leftover{fresh};
    QString why;
    bool writeFailed = false;
    if (!ZipArchive::extract(archive, *choice.entry, fresh, &why, progress, &writeFailed)) {
        // Cancellation is recognized only when a progress callback was given, since only that
        // callback can cancel.
        if (progress && why == QLatin1String("cancelled"))
            return fail(RestoreStatus::Cancelled, QString());
        qWarning() << "restore: cannot extract" << *choice.entry << "of" << archive << ":" << why;
        const QStorageInfo after(folder);
        // Space is checked again after the failure, as extraction may have stopped when the disk
        // filled.
        if (after.isValid() && after.bytesAvailable() < choice.size)
            return fail(
                RestoreStatus::NoSpace,
                unchanged(QStringLiteral("não há espaço livre suficiente em ") + shown(folder)));
        // The disk refused the copy (full, a quota, no permission): not the archive's fault.
        if (writeFailed)
            return fail(RestoreStatus::NoSpace,
                        unchanged(QStringLiteral("o banco de dados restaurado não pôde ser gravado "
                                                 "em ") +
                                  shown(folder) +
                                  QStringLiteral(" (espaço ou permissão insuficiente)")));
        // A damaged entry (its checksum does not match) is a damaged archive.
        return fail(RestoreStatus::Invalid, invalidArchiveNotice(archive));
    }
    // The extracted file is proven before the current database is touched, so an unsound backup
    // changes nothing.
    if (const QString reason = unsoundDatabaseReason(fresh, runningVersion); !reason.isEmpty())
        return fail(RestoreStatus::Unsound, unchanged(reason));

    RestoreResult result;
    // When no database exists yet there is nothing to keep, and safetyCopy stays empty.
    if (QFileInfo::exists(databaseFile)) {
        if (!settleJournal(databaseFile))
            return fail(RestoreStatus::Failed,
                        unchanged(QStringLiteral("o banco de dados atual tem uma transação "
                                                 "pendente que não pôde ser concluída")));
        const QString safety = safetyCopyName(databaseFile, QDateTime::currentDateTime());
        if (!keepSafetyCopy(databaseFile, safety, &why))
            return fail(RestoreStatus::Failed, unchanged(why));
        // The safety copy holds the same patient data as the database, so it is made private too.
        makePrivateFile(safety);
        result.safetyCopy = safety;
    }
    std::error_code ec;
    // Source and target are in the same folder, so the rename replaces the database in one step.
    std::filesystem::rename(std::filesystem::path(fresh.toStdWString()),
                            std::filesystem::path(databaseFile.toStdWString()), ec);
    if (ec) {
        qWarning() << "restore: rename failed:" << QString::fromStdString(ec.message());
        // The database in use is still the old one here, so the safety copy or second name is
        // redundant and is removed.
        if (!result.safetyCopy.isEmpty())
            QFile::remove(result.safetyCopy);
        return fail(RestoreStatus::Failed,
                    unchanged(QStringLiteral("o arquivo restaurado não pôde substituir ") +
                              shown(databaseFile)));
    }
    // After the rename the extracted path no longer exists, so the guard is told not to remove it.
    leftover.keep = true;
    // The folder sync's result is not checked; the restore already stands once the rename
    // succeeds.
    syncFolder(folder);
    makePrivateFile(databaseFile);
    result.status = RestoreStatus::Restored;
    result.message = restoredNotice(result.safetyCopy);
    return result;
}
