#include "utilities/backup/savebackup.h"

#include "core/apppaths.h"
#include "core/brformat.h"
#include "core/privatefiles.h"
#include "core/reginictrl.h"
#include "core/serveraddress.h"
#include "data/repair.h"
#include "utilities/backup/backupprotection.h"
#include "utilities/backup/protectedarchive.h"
#include "utilities/backup/serverdump.h"
#include "utilities/backup/ziparchive.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <filesystem>
#include <future>
#include <system_error>

QString automaticBackupPath(const QDate& day) {
    return backupsFolder() + QStringLiteral("TavorineBackUp") +
           QString::number(BrFormat::sundayFirst(day)) + QStringLiteral(".zip");
}

namespace {

// Copies the pages of `source` into the new file `snapshotPath` through SQLite's online backup:
// one read transaction over the whole copy, so the copy is consistent even while another
// workstation writes (its commit waits for the copy). The pages are copied as they are; a
// rebuilt (vacuumed) copy would be smaller but takes twice as long to take and, its tables
// rewritten in order, several times as long to compress at the highest level.
bool copyPages(sqlite3* source, const QString& snapshotPath, QString* error) {
    sqlite3* target = nullptr;
    const QByteArray path = QFile::encodeName(snapshotPath);
    if (sqlite3_open_v2(path.constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        if (error != nullptr)
            *error = QString::fromUtf8(sqlite3_errmsg(target));
        sqlite3_close(target);
        return false;
    }
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main");
    int rc = SQLITE_ERROR;
    if (copy != nullptr) {
        // A writer holding the file makes the copy wait, as the program's own busy timeout.
        for (int attempt = 0; attempt < 100; ++attempt) {
            rc = sqlite3_backup_step(copy, -1);
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                break;
            sqlite3_sleep(100);
        }
        sqlite3_backup_finish(copy);
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok && error != nullptr)
        *error = QString::fromUtf8(copy != nullptr ? sqlite3_errstr(rc) : sqlite3_errmsg(target));
    sqlite3_close(target);
    return ok;
}

// The SQLite handle of the open connection `connectionName` to `databaseFile`, if it is one.
sqlite3* openHandle(const QString& databaseFile, const QString& connectionName) {
    if (connectionName.isEmpty() || !QSqlDatabase::contains(connectionName))
        return nullptr;
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isOpen() || db.driverName() != QLatin1String("QSQLITE") ||
        QFileInfo(db.databaseName()) != QFileInfo(databaseFile))
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

bool snapshotDatabase(const QString& databaseFile, const QString& connectionName,
                      const QString& snapshotPath, QString* error) {
    if (sqlite3* open = openHandle(databaseFile, connectionName))
        return copyPages(open, snapshotPath, error);
    sqlite3* source = nullptr;
    const QByteArray path = QFile::encodeName(databaseFile);
    bool ok = false;
    if (sqlite3_open_v2(path.constData(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(source, 5000);
        ok = copyPages(source, snapshotPath, error);
    } else if (error != nullptr) {
        *error = QString::fromUtf8(sqlite3_errmsg(source));
    }
    sqlite3_close(source);
    return ok;
}

namespace {

void setError(QString* out, const QString& text) {
    if (out != nullptr)
        *out = text;
}

const QString FailureValue = QStringLiteral("BackUpFalha");

// What proving the file to be archived found: why it is not sound (empty when it is) and its
// SHA-256.
struct SourceProof {
    QString problem;
    QByteArray digest;
};

// The file to archive passes its check (a database its integrity check, a server dump its
// table of contents), and its digest, against which the archive's entry is compared.
SourceProof proveSource(const QString& source, const QString& entryName) {
    SourceProof proof;
    QString why;
    if (entryName.endsWith(QLatin1String(".dump"), Qt::CaseInsensitive)) {
        if (!verifyServerDump(source, &why))
            proof.problem = QStringLiteral("a cópia não passou na verificação: ") + why;
    } else {
        QStringList problems;
        if (!VerificaBancoDados(source, &problems)) {
            qWarning() << "backup: the copy of the database is not sound:" << problems;
            proof.problem =
                QStringLiteral("a cópia gravada não passou na verificação de integridade");
        }
    }
    QFile file(source);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
        proof.digest = hash.result();
    else if (proof.problem.isEmpty())
        proof.problem = QStringLiteral("a cópia não pôde ser lida");
    return proof;
}

// Shares of the whole backup: the archive written, then read back; for a protected archive the
// plain one takes the first share and its sealing and proof the rest.
constexpr double WriteShare = 0.9;
constexpr double PlainShare = 0.85;
constexpr double SealShare = 0.1;

QByteArray fileDigest(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
        return hash.result();
    return {};
}

// Seals the proven archive `plain` with `passphrase` into `sealed`, and proves the sealed file
// opens back to the very same bytes. `plain` is left for the caller.
bool seal(const QString& plain, const QString& sealed, const QByteArray& passphrase, QString* error,
          const std::function<void(double)>& progress, const std::function<bool()>& cancelled) {
    const QByteArray expected = fileDigest(plain);
    const auto share = [&](double from, double width) {
        return [&progress, &cancelled, from, width](qint64 done, qint64 total) {
            if (progress)
                progress(from + width * (total > 0 ? double(done) / double(total) : 1.0));
            return !(cancelled && cancelled());
        };
    };
    const protectedarchive::Outcome written =
        protectedarchive::encryptFile(plain, sealed, passphrase, share(PlainShare, SealShare));
    if (!written.ok) {
        setError(error, cancelled && cancelled()
                            ? QStringLiteral("a cópia de segurança foi cancelada")
                            : QStringLiteral("a cópia não pôde ser protegida: ") + written.message);
        return false;
    }
    QString why;
    const std::optional<QByteArray> readBack = protectedarchive::plainDigest(
        sealed, passphrase, &why, share(PlainShare + SealShare, 1 - PlainShare - SealShare));
    if (expected.isEmpty() || !readBack || *readBack != expected) {
        QFile::remove(sealed);
        if (cancelled && cancelled()) {
            setError(error, QStringLiteral("a cópia de segurança foi cancelada"));
        } else {
            qWarning() << "backup: the protected archive does not read back:" << why;
            setError(error, QStringLiteral("a cópia protegida não pôde ser lida de volta"));
        }
        return false;
    }
    return true;
}

} // namespace

bool writeVerifiedArchive(const QString& archive, const QString& source, const QString& entryName,
                          QString* error, const std::function<void(double)>& reportProgress,
                          const std::function<bool()>& cancelled, const QByteArray& passphrase) {
    const bool protect = !passphrase.isEmpty();
    const std::function<void(double)> progress = [&reportProgress, protect](double share) {
        if (reportProgress)
            reportProgress(protect ? share * PlainShare : share);
    };
    const QString aside = archive + QStringLiteral(".gravando");
    // What a write of this archive cut short left beside it (libzip's own file included).
    const QFileInfo info(archive);
    for (const QString& stale : info.dir().entryList(
             {info.fileName() + QStringLiteral(".gravando*")}, QDir::Files | QDir::Hidden))
        QFile::remove(info.dir().filePath(stale));
    // The file is checked on a second thread while it is compressed; the entry written is
    // then read back and must give the very bytes that passed the check.
    std::future<SourceProof> check = std::async(std::launch::async, proveSource, source, entryName);
    QString why;
    const bool written = ZipArchive::create(
        aside, source, entryName, &why,
        [&progress](double share) {
            if (progress)
                progress(share * WriteShare);
        },
        cancelled);
    const SourceProof proof = check.get();
    if (!written) {
        QFile::remove(aside);
        if (cancelled && cancelled())
            setError(error, QStringLiteral("a cópia de segurança foi cancelada"));
        else
            setError(error, QStringLiteral("o arquivo ") + QDir::toNativeSeparators(archive) +
                                QStringLiteral(" não pôde ser gravado: ") + why);
        return false;
    }
    if (!proof.problem.isEmpty()) {
        QFile::remove(aside);
        setError(error, proof.problem);
        return false;
    }
    const std::optional<QByteArray> readBack =
        ZipArchive::digest(aside, entryName, &why, [&](double share) {
            if (progress)
                progress(WriteShare + share * (1 - WriteShare));
            return !(cancelled && cancelled());
        });
    if (!readBack || *readBack != proof.digest) {
        QFile::remove(aside);
        if (cancelled && cancelled()) {
            setError(error, QStringLiteral("a cópia de segurança foi cancelada"));
        } else {
            qWarning() << "backup: the archive does not read back:" << why;
            setError(error, QStringLiteral("a cópia gravada não pôde ser lida de volta"));
        }
        return false;
    }
    QString finished = aside;
    if (protect) {
        finished = aside + QStringLiteral(".protegido");
        const bool sealed = seal(aside, finished, passphrase, error, reportProgress, cancelled);
        QFile::remove(aside);
        if (!sealed)
            return false;
        makePrivateFile(finished);
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(finished.toStdWString()),
                            std::filesystem::path(archive.toStdWString()), ec);
    if (ec) {
        QFile::remove(finished);
        setError(error, QStringLiteral("o arquivo ") + QDir::toNativeSeparators(archive) +
                            QStringLiteral(" não pôde ser substituído"));
        return false;
    }
    return true;
}

bool writeBackupArchive(const QString& databaseFile, const QString& connectionName,
                        const QString& archive, QString* error,
                        const std::function<void(double)>& progress,
                        const std::function<bool()>& cancelled, const QByteArray& passphrase) {
    const std::optional<ServerAddress> server = ServerAddress::parse(databaseFile);
    if (databaseFile.isEmpty() || (!server && !QFileInfo(databaseFile).isFile())) {
        setError(error, QStringLiteral("o banco de dados ") +
                            QDir::toNativeSeparators(databaseFile) +
                            QStringLiteral(" não foi encontrado"));
        return false;
    }
    // The copy lives beside the archive (same disk) only while the archive is written.
    const QString folder = QFileInfo(archive).absolutePath();
    QTemporaryDir scratch(folder + QStringLiteral("/.snapshot-XXXXXX"));
    if (!scratch.isValid()) {
        setError(error, QStringLiteral("não foi possível gravar na pasta ") +
                            QDir::toNativeSeparators(folder));
        return false;
    }
    const QString snapshot = scratch.filePath(QStringLiteral("snapshot"));
    QString why;
    if (server ? !dumpServerDatabase(*server, snapshot, &why)
               : !snapshotDatabase(databaseFile, connectionName, snapshot, &why)) {
        qWarning() << "backup: cannot copy the database:" << why;
        setError(error,
                 server ? why : QStringLiteral("não foi possível copiar o banco de dados: ") + why);
        return false;
    }
    const QString entry =
        server ? server->database + QStringLiteral(".dump") : QFileInfo(databaseFile).fileName();
    return writeVerifiedArchive(archive, snapshot, entry, error, progress, cancelled, passphrase);
}

bool SaveBackUp(const QString& databaseFile, const QString& connectionName, const QDate& day,
                const std::function<void(double)>& progress) {
    QString error;
    // Backups hold every patient's data: the folder and the archives are the user's only.
    const QString folder = backupsFolder();
    bool written = false;
    if (!makePrivateFolder(folder)) {
        error = QStringLiteral("a pasta ") + QDir::toNativeSeparators(folder) +
                QStringLiteral(" não pôde ser criada");
    } else {
        // A backup cut short (the program was killed) leaves its snapshot and a partial
        // archive.
        QDir backups(folder);
        for (const QString& stale :
             backups.entryList({QStringLiteral(".snapshot-*")}, QDir::Dirs | QDir::Hidden))
            QDir(backups.filePath(stale)).removeRecursively();
        for (const QString& partial : backups.entryList({QStringLiteral("TavorineBackUp?.zip.*")},
                                                        QDir::Files | QDir::Hidden))
            QFile::remove(backups.filePath(partial));
        // While protection is on, an archive that cannot be protected is not written at all.
        const backupprotection::WritingKey key = backupprotection::forWriting();
        if (!key.refusal.isEmpty())
            error = key.refusal;
        else
            written = writeBackupArchive(databaseFile, connectionName, automaticBackupPath(day),
                                         &error, progress, {}, key.passphrase);
    }
    if (written)
        return true;
    qWarning() << "automatic backup failed:" << error;
    RegIniCtrl::WriteString(
        Config::Section, FailureValue,
        QStringLiteral("A cópia de segurança automática do banco de dados de %1 não foi "
                       "gravada: %2. A cópia anterior foi mantida.")
            .arg(BrFormat::dateTime(QDateTime::currentDateTime()), error));
    return false;
}

QString takeAutomaticBackupFailure() {
    const QString notice = RegIniCtrl::ReadString(Config::Section, FailureValue);
    if (!notice.isEmpty())
        RegIniCtrl::DeleteValue(Config::Section, FailureValue);
    return notice;
}
