/*
 * Removes an installed program and, when the user asks, the clinic's data, asking every question
 * through the interaction service before deleting anything. uninstall asks first (remove the
 * program, the data too, a backup, a final confirmation). It then calls the Removal's closeProgram
 * callback and checks the database again with databaseRefusal, this time with inUse. removeProgram
 * then deletes the program's files, and uninstall goes on with the data files and folders. Every
 * deletion goes through removeFile, which gathers the paths that failed, and any failure ends in
 * Failed with the list shown. Path tests use real(), so paths that no longer exist can still be
 * compared.
 */
#include "utilities/install/removal.h"

#include "core/interaction.h"
#include "core/serveraddress.h"
#include "core/traduz.h"
#include "utilities/install/installation.h"
#include "utilities/install/runningcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace installation {

namespace {

const QString Title = QStringLiteral("Tavorine");

// canonicalFilePath resolves links and ".." but is empty for a missing path. The cleaned absolute
// path is used instead, so "/opt/x/../y/a" still becomes "/opt/y/a".
QString real(const QString& path) {
    const QString r = QFileInfo(path).canonicalFilePath();
    return r.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : r;
}

// Whether `path` lies inside `folder` (never the folder itself).
bool inside(const QString& path, const QString& folder) {
    // An empty folder matches nothing.
    if (folder.isEmpty())
        return false;
    // The trailing slash keeps "/opt/app2/f" from matching folder "/opt/app". It also makes
    // "/opt/app" itself fail the test.
    const QString f = real(folder) + QLatin1Char('/');
    return real(path).startsWith(f);
}

void removeFile(const QString& path, QStringList* failed) {
    const QFileInfo info(path);
    // A dangling link is still removed, because exists() follows the link and would call it
    // missing. A file that is already gone is not a failure.
    if (!info.exists() && !info.isSymLink())
        return;
    if (!QFile::remove(path))
        *failed << path;
}

// Removes `folder` when it is empty, and its empty parents up to (not past) `stop`.
void removeIfEmpty(const QString& folder) {
    QDir dir(folder);
    // Hidden and system entries count too. An rmdir that fails is neither reported nor retried.
    if (dir.exists() &&
        dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        QDir().rmdir(folder);
}

bool yes(const QString& text) {
    MessageRequest r;
    r.text = text;
    r.kind = mtConfirmation;
    r.buttons = mbYesNo;
    // Default No: only an explicit Yes returns true.
    r.defaultResult = mrNo;
    return interaction().message(r) == mrYes;
}

void inform(const QString& text) {
    ExibeMensagem(text, mtInformation, mbOK);
}

} // namespace

QStringList removeProgram(const Removal& removal) {
    QStringList failed;
    const QDir dir(removal.installFolder);
    const QString entry =
        removal.places.applications + QLatin1Char('/') + shortcut::entryFileName();
    const QString onDesktop = removal.places.desktop + QLatin1Char('/') + shortcut::entryFileName();
    // The manifest is a file anyone of this user could edit: only what lies in the installation
    // folder or the shortcut places is taken from it.
    QFile manifest(dir.filePath(manifestFileName()));
    QStringList folders;
    if (manifest.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'));
        manifest.close();
        for (const QString& line : lines) {
            const QString path = line.trimmed();
            // Relative lines are skipped, since they would resolve against the current directory.
            if (path.isEmpty() || !QFileInfo(path).isAbsolute())
                continue;
            if (inside(path, removal.installFolder) || inside(path, removal.places.applications) ||
                inside(path, removal.places.icons)) {
                removeFile(path, &failed);
                // The parent folder is kept so it can be pruned once it is empty.
                folders << QFileInfo(path).absolutePath();
            }
        }
    }
    // These three are removed whether or not the manifest exists or lists them.
    for (const QString& path : {entry, onDesktop, dir.filePath(programFileName())})
        removeFile(path, &failed);
    // The manifest stays when anything failed, so a later removeProgram can read the list again.
    if (failed.isEmpty())
        removeFile(dir.filePath(manifestFileName()), &failed);
    // Only folders inside the installation folder are pruned. The installation folder goes last,
    // after its sub-folders.
    for (const QString& folder : std::as_const(folders))
        if (inside(folder, removal.installFolder))
            removeIfEmpty(folder);
    removeIfEmpty(removal.installFolder);
    return failed;
}

QString databaseRefusal(const Removal& removal) {
    const QString db = removal.databaseFile;
    // The checks run in this order. inUse is asked only when the callback is set.
    if (ServerAddress::isServer(db))
        return QStringLiteral("O banco de dados está em um servidor e não será excluído.");
    if (!inside(db, removal.dataFolder) && !inside(db, removal.installFolder))
        return QStringLiteral("O banco de dados '%1' está fora da pasta de dados e da pasta de "
                              "instalação e não será excluído.")
            .arg(QDir::toNativeSeparators(db));
    if (removal.inUse && removal.inUse(db))
        return QStringLiteral("O banco de dados '%1' está em uso e não será excluído.")
            .arg(QDir::toNativeSeparators(db));
    return {};
}

RemovalResult uninstall(const Removal& r) {
    if (!yes(QStringLiteral("Deseja desinstalar o programa '%1'? Os dados da clínica serão "
                            "mantidos.")
                 .arg(Title)))
        return RemovalResult::Cancelled;

    // When this is No, only the program goes and the result is ProgramRemoved.
    bool dataToo =
        yes(QStringLiteral("Deseja excluir também o banco de dados, as cópias de segurança e as "
                           "configurações?"));
    // A copy, since selectDatabase may replace databaseFile.
    Removal removal = r;
    if (dataToo) {
        const bool backup = yes(QStringLiteral("O banco de dados será excluído! Deseja fazer uma "
                                               "cópia de segurança do banco de dados do programa "
                                               "'%1'?")
                                    .arg(Title));
        // A backup of a local database that is not a file lets the user pick one. Without a chosen
        // existing file, nothing is done.
        if (backup && !ServerAddress::isServer(removal.databaseFile) &&
            !QFileInfo(removal.databaseFile).isFile()) {
            inform(QStringLiteral("O arquivo %1 não existe!")
                       .arg(QDir::toNativeSeparators(removal.databaseFile)));
            removal.databaseFile = removal.selectDatabase ? removal.selectDatabase() : QString();
            if (removal.databaseFile.isEmpty() || !QFileInfo(removal.databaseFile).isFile())
                return RemovalResult::Cancelled;
        }
        // Where it lies is seen now; whether it is in use only once the program is closed.
        Removal placed = removal;
        // The running program still holds its own database open, so use is checked only after it
        // is closed.
        placed.inUse = nullptr;
        // A refusal matters only when there is a database to delete.
        if (const QString refusal = databaseRefusal(placed);
            !refusal.isEmpty() && !removal.databaseFile.isEmpty()) {
            inform(refusal);
            return RemovalResult::Cancelled;
        }
        // The backup is written before the final confirmation and before the program is closed.
        // Cancelling later keeps the archive.
        if (backup) {
            FileRequest save;
            save.mode = FileRequest::Mode::Save;
            save.title = QStringLiteral("Salvar BackUp como...");
            save.filter = QStringLiteral("Arquivo de BackUp|*.zip");
            save.fileName = QStringLiteral("TavorineBackUp.zip");
            save.defaultSuffix = QStringLiteral("zip");
            const QString archive = interaction().chooseFile(save);
            if (archive.isEmpty())
                return RemovalResult::Cancelled;
            QString error;
            // A missing backup callback counts as a failed backup, with the general message.
            if (!removal.backup || !removal.backup(removal.databaseFile, archive, &error)) {
                inform(error.isEmpty()
                           ? QStringLiteral("Não foi possível gravar a cópia de segurança.")
                           : error);
                return RemovalResult::Failed;
            }
        }
        if (!yes(QStringLiteral("Confirma a exclusão definitiva de '%1'? Esta operação não pode "
                                "ser desfeita.")
                     .arg(QDir::toNativeSeparators(removal.dataFolder))))
            return RemovalResult::Cancelled;
    }

    // Runs only after every answer. Without the callback no copy is closed.
    if (removal.closeProgram && !removal.closeProgram()) {
        inform(stillRunningMessage());
        return RemovalResult::Failed;
    }
    // Checked again with inUse, now that the program's own copy no longer counts.
    if (dataToo && !removal.databaseFile.isEmpty())
        if (const QString refusal = databaseRefusal(removal); !refusal.isEmpty()) {
            inform(refusal);
            return RemovalResult::Failed;
        }
    // Failures from here on are gathered, not fatal, so the data removal still runs after a
    // program file could not go.
    QStringList failed = removeProgram(removal);
    if (dataToo) {
        // The database's side files (write-ahead log, shared memory, rollback journal) are removed
        // by suffix. removeFile skips the ones that do not exist.
        if (!removal.databaseFile.isEmpty() && QFileInfo(removal.databaseFile).isFile())
            for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                                          QStringLiteral("-journal")})
                removeFile(removal.databaseFile + suffix, &failed);
        const QDir data(removal.dataFolder);
        // The data folder's own sub-folders, all of them the program's or the users' layouts;
        // anything else there stays, and so does the folder then.
        for (const char* sub :
             {"Backups", "Docs", "Ajuda", "CobrIMGs", "Licencas", "Skins", "CorreioPendente"}) {
            QDir folder(data.filePath(QString::fromLatin1(sub)));
            // A folder that cannot be removed in full is listed once, not file by file.
            if (folder.exists() && !folder.removeRecursively())
                failed << folder.path();
        }
        for (const QString& folder : {removal.dataFolder, removal.installFolder})
            for (const char* name :
                 {"Tavorine.Ini", "CobrIMGs.zip", "Licencas.zip", "Tavorine.sdb"})
                removeFile(QDir(folder).filePath(QString::fromLatin1(name)), &failed);
        removeFile(removal.settingsFile, &failed);
        // Each folder goes only if it is now empty, the data folder first.
        removeIfEmpty(removal.dataFolder);
        removeIfEmpty(removal.installFolder);
    }
    // Anything that could not be deleted makes the result Failed, even though the rest is gone.
    if (!failed.isEmpty()) {
        inform(QStringLiteral("Não foi possível excluir:\n") +
               QDir::toNativeSeparators(failed.join(QLatin1Char('\n'))));
        return RemovalResult::Failed;
    }
    return dataToo ? RemovalResult::AllRemoved : RemovalResult::ProgramRemoved;
}

} // namespace installation
