/*
 * Runs the backup and restore commands of the Utilities menu. ExecutaBackUp asks which of the two
 * to do and, when started from the menu, closes the open database around the job. BackUpExecute
 * asks for a target file, and RestBackUpExecute or RestauraBackUp for a source; all of them end in
 * CompactaBD, which writes an archive or restores a database file or a server database from one,
 * opening a password-protected archive first. The hooks tie these steps to the rest of the
 * program. m_running tells RestauraBackUp that the surrounding command already closed the
 * database.
 */
#include "utilities/backup/backupcommands.h"

#include "core/apppaths.h"
#include "core/brformat.h"
#include "core/databasefile.h"
#include "core/folderfiles.h"
#include "core/listcomp.h"
#include "core/privatefiles.h"
#include "core/reginictrl.h"
#include "core/serveraddress.h"
#include "core/traduz.h"
#include "data/schema.h"
#include "utilities/backup/backupprotection.h"
#include "utilities/backup/protectedarchive.h"
#include "utilities/backup/restore.h"
#include "utilities/backup/savebackup.h"
#include "utilities/backup/serverdump.h"
#include "utilities/backup/ziparchive.h"

#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QTemporaryDir>

#include <optional>

namespace {

const QString BackUpFilter = QStringLiteral("Arquivo de BackUp|*.zip");
const QString BackUpFileName = QStringLiteral("TavorineBackUp.zip");

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Restores a server's database from the dump in `archive`; the server's current data is first
// dumped into the backups folder as the safety copy.
RestoreResult restoreServer(const ServerAddress& server, const QString& archive) {
    RestoreResult result;
    // Looks for a ".dump" entry, passing the name built from the server's database: a database
    // "base" gives "base.dump".
    const ArchiveEntryChoice choice = databaseEntryOf(archive, QStringLiteral(".dump"),
                                                      server.database + QStringLiteral(".dump"));
    if (!choice.readable) {
        result.status = RestoreStatus::Invalid;
        result.message = invalidArchiveNotice(archive);
        return result;
    }
    if (!choice.entry) {
        result.status = RestoreStatus::NoDatabase;
        result.message = noDatabaseNotice(archive);
        return result;
    }
    const auto unchanged = [](const QString& reason) {
        return QStringLiteral("Não foi possível restaurar o backup: ") + reason +
               QStringLiteral(" O banco de dados do servidor não foi alterado.");
    };
    const QString folder = backupsFolder();
    const bool folderMade = makePrivateFolder(folder);
    // The scratch folder and the dump extracted into it are removed when this function returns, on
    // success or failure.
    QTemporaryDir scratch(folder + QStringLiteral(".restore-XXXXXX"));
    if (!folderMade || !scratch.isValid()) {
        result.message = unchanged(QStringLiteral("a pasta ") + shown(folder) +
                                   QStringLiteral(" não pôde ser usada."));
        return result;
    }
    const QString dump = scratch.filePath(QStringLiteral("restore.dump"));
    QString why;
    if (!ZipArchive::extract(archive, *choice.entry, dump, &why)) {
        qWarning() << "restore: cannot extract" << *choice.entry << ":" << why;
        result.status = RestoreStatus::Invalid;
        result.message = invalidArchiveNotice(archive);
        return result;
    }
    // Every check of the archive comes before the safety dump, so an unsound archive stops with
    // the server untouched.
    if (!verifyServerDump(dump, &why)) {
        result.status = RestoreStatus::Unsound;
        result.message = unchanged(why + QLatin1Char('.'));
        return result;
    }
    const QString safety =
        safetyCopyName(folder + QStringLiteral("Tavorine.dump"), QDateTime::currentDateTime());
    // The safety copy is taken before the restore starts; if it cannot be made, nothing is
    // restored.
    if (!dumpServerDatabase(server, safety, &why)) {
        result.message = unchanged(why);
        return result;
    }
    makePrivateFile(safety);
    if (!restoreServerDatabase(server, dump, &why)) {
        result.message = unchanged(why);
        return result;
    }
    result.status = RestoreStatus::Restored;
    result.safetyCopy = safety;
    result.message = restoredNotice(safety);
    return result;
}

} // namespace

TBackUp::TBackUp(BackUpHooks hooks)
    : m_hooks(std::move(hooks)) {
}

QString TBackUp::restoreWarning(const QString& archive) {
    // The warning names the archive's last-modified time as "HH:mm" and its date as "dd/MM/yyyy";
    // data recorded after that moment is lost.
    const QDateTime modified = QFileInfo(archive).lastModified();
    return QStringLiteral("Atenção, ao restaurar este BackUp perderá todos os dados registrados "
                          "após às ") +
           modified.toString(QStringLiteral("HH:mm")) + QStringLiteral(" de ") +
           modified.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(", deseja continuar?");
}

QString TBackUp::backupDoneNotice(const QString& archive) {
    return QStringLiteral("O BackUp foi gravado e verificado com sucesso em ") + shown(archive) +
           QLatin1Char('.');
}

QString TBackUp::backupFailedNotice(const QString& reason) {
    return QStringLiteral("Não foi possível efetuar o BackUp: ") + reason +
           QStringLiteral(". Um arquivo de BackUp anterior com o mesmo nome não foi alterado.");
}

QString TBackUp::databasePath() const {
    const QString path = m_hooks.databasePath ? m_hooks.databasePath() : QString();
    // An absent hook or an empty answer falls back to the default database file name.
    return path.isEmpty() ? DatabaseFile::NomeArquivoBD() : path;
}

void TBackUp::beginProgress(const QString& caption) {
    // Each beginProgress must be paired with endProgress, which closes the progress window and
    // restores this cursor.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ShowDialogProgress(true, false);
    interaction().progressSetCaption(caption);
    interaction().progressSetLabel(QStringLiteral("Por favor aguarde!"));
    if (m_hooks.statusProgress)
        m_hooks.statusProgress(0);
}

bool TBackUp::progressAt(double share) {
    // The share is clamped to 0..1 and truncated to a percent: 0.456 gives 45, and 1.2 gives 100.
    // The result is false once the user has cancelled, which stops the callers that check it.
    const int percent = static_cast<int>(qBound(0.0, share, 1.0) * 100);
    interaction().progressSetPosition(percent);
    if (m_hooks.statusProgress)
        m_hooks.statusProgress(percent);
    return !DialogProgressCancelled();
}

void TBackUp::endProgress() {
    CloseDialogProgress();
    if (m_hooks.statusProgress)
        m_hooks.statusProgress(0);
    QGuiApplication::restoreOverrideCursor();
}

void TBackUp::ExecutaBackUp(bool fromMenu) {
    if (fromMenu) {
        if (m_hooks.checkAccess && !m_hooks.checkAccess())
            return;
        // Without the hook, one workstation is assumed; with 3, the notice counts 2 others and
        // nothing runs.
        const int workstations = m_hooks.workstations ? m_hooks.workstations() : 1;
        if (workstations > 1) {
            ExibeMensagem(
                DatabaseFile::otherWorkstationsNotice(workstations - 1, schema::programTitle()),
                mtInformation, mbOK);
            return;
        }
    }
    TComponentes* controller = TComponentes::instance();
    if (controller == nullptr || !GroupBoxDialog(QStringLiteral("BackUpOPC"), 0, 1))
        return;
    const int option = controller->GBDItem1;
    // The chosen item is read from the controller after the dialog: 0 backs up, 1 restores, and
    // any other value does nothing.
    if (option != 0 && option != 1)
        return;
    // Only a command started from the menu closes the database, and only when there is a hook to
    // do it.
    const bool closeAndReopen = fromMenu && m_hooks.closeDatabase;
    if (closeAndReopen)
        m_hooks.closeDatabase();
    {
        // Marks the job as running for RestauraBackUp and resets the flag when this block ends, on
        // every path out of it.
        const QScopedValueRollback<bool> running(m_running, true);
        if (option == 0) {
            BackUpExecute();
        } else if (IsFolderEmpty(backupsFolder())) {
            RestBackUpExecute();
        } else if (m_hooks.backupList) {
            const QString chosen = m_hooks.backupList();
            if (!chosen.isEmpty())
                RestauraBackUp(chosen);
        } else {
            RestBackUpExecute();
        }
    }
    if (closeAndReopen && m_hooks.reopenDatabase)
        m_hooks.reopenDatabase();
}

void TBackUp::BackUpExecute() {
    FileRequest request;
    request.mode = FileRequest::Mode::Save;
    request.title = QStringLiteral("Salvar BackUp como...");
    request.filter = BackUpFilter;
    request.defaultSuffix = QStringLiteral("zip");
    request.fileName = BackUpFileName;
    const QString chosen = interaction().chooseFile(request);
    if (chosen.isEmpty())
        return;
    const QString database = databasePath();
    // A server database has no folder, so the whole address is the mask; a file is split into its
    // folder and its file name.
    if (ServerAddress::isServer(database))
        CompactaBD(QString(), chosen, false, database);
    else
        CompactaBD(folderOf(database), chosen, false, QFileInfo(database).fileName());
}

void TBackUp::RestBackUpExecute() {
    FileRequest request;
    request.mode = FileRequest::Mode::Open;
    request.title = QStringLiteral("Restaurar BackUp do arquivo...");
    request.filter = BackUpFilter;
    request.defaultSuffix = QStringLiteral("zip");
    request.fileName = BackUpFileName;
    const QString chosen = interaction().chooseFile(request);
    if (!chosen.isEmpty())
        RestauraBackUp(chosen);
}

bool TBackUp::RestauraBackUp(const QString& archive) {
    if (!QFileInfo(archive).isFile()) {
        ExibeMensagem(archiveMissingNotice(archive), mtInformation, mbOK);
        return false;
    }
    if (ExibeMensagem(restoreWarning(archive), mtConfirmation, mbYesNo) != mrYes)
        return false;
    // Run on its own (not from the backup command), the open database is closed around it.
    const bool reopen =
        !m_running && m_hooks.databaseOpen && m_hooks.databaseOpen() && m_hooks.closeDatabase;
    const QString database = databasePath();
    if (reopen)
        m_hooks.closeDatabase();
    // The hook runs before every restore attempt, whether or not the restore succeeds.
    if (m_hooks.switchSecurityOff)
        m_hooks.switchSecurityOff();
    const bool restored =
        ServerAddress::isServer(database)
            ? CompactaBD(QString(), archive, true, database)
            : CompactaBD(folderOf(database), archive, true, QFileInfo(database).fileName());
    if (restored)
        // The next configuration pass gives the current user the menu again when the
        // restored users' tables hold no rights at all.
        RegIniCtrl::WriteString(Config::Section, QStringLiteral("IncPermiss"),
                                QStringLiteral("31"));
    // The database is reopened whether or not the restore worked.
    if (reopen && m_hooks.reopenDatabase)
        m_hooks.reopenDatabase();
    return restored;
}

bool TBackUp::CompactaBD(const QString& baseFolder, const QString& archive, bool extract,
                         const QString& mask) {
    // A bare file name goes into the base folder: "b.zip" with base folder "dados" becomes
    // withTrailingSlash("dados") followed by "b.zip". A path, or an empty base folder, keeps the
    // name as given.
    const QString archivePath = QFileInfo(archive).fileName() == archive && !baseFolder.isEmpty()
                                    ? withTrailingSlash(baseFolder) + archive
                                    : archive;
    const std::optional<ServerAddress> server = ServerAddress::parse(mask);
    // A server address is passed on as it is; a file mask is joined to the base folder.
    const QString database = server ? mask : withTrailingSlash(baseFolder) + mask;
    if (!extract) {
        const backupprotection::WritingKey key = backupprotection::forWriting();
        // A non-empty refusal stops the backup before any progress window opens.
        if (!key.refusal.isEmpty()) {
            ExibeMensagem(backupFailedNotice(key.refusal), mtInformation, mbOK);
            return false;
        }
        beginProgress(QStringLiteral("Efetuando BackUp..."));
        QString error;
        const bool written = writeBackupArchive(
            database, m_hooks.connectionName ? m_hooks.connectionName() : QString(), archivePath,
            &error, [this](double share) { progressAt(share); },
            [] { return DialogProgressCancelled(); }, key.passphrase);
        // Read before endProgress, which closes the progress window; in QtInteraction, closing
        // also raises the cancelled flag. A cancelled backup shows no message.
        const bool cancelled = DialogProgressCancelled();
        endProgress();
        if (written)
            ExibeMensagem(backupDoneNotice(archivePath), mtInformation, mbOK);
        else if (!cancelled)
            ExibeMensagem(backupFailedNotice(error), mtInformation, mbOK);
        return written;
    }
    // A protected archive is opened into a private folder beside the database (the server's:
    // the backups folder), and the restore works on that as on any archive.
    QString source = archivePath;
    std::optional<QTemporaryDir> opened;
    if (protectedarchive::isProtected(archivePath)) {
        // A server has no local folder, so its protected archive is opened in the backups folder,
        // which is created first.
        const QString folder = server ? backupsFolder() : withTrailingSlash(baseFolder);
        if (server)
            makePrivateFolder(folder);
        // The opened copy lives in this temporary folder, which is removed with everything in it
        // when CompactaBD returns.
        opened.emplace(folder + QStringLiteral(".restauracao-XXXXXX"));
        if (!opened->isValid()) {
            ExibeMensagem(QStringLiteral("Não foi possível restaurar o backup: a pasta ") +
                              shown(folder) + QStringLiteral(" não pôde ser usada."),
                          mtInformation, mbOK);
            return false;
        }
        // The copy keeps the archive's own file name, so a message that names it can be mapped
        // back to the chosen archive.
        source = opened->filePath(QFileInfo(archivePath).fileName());
        const backupprotection::Opened open = backupprotection::openArchive(
            archivePath, source, [this](double share) { return progressAt(share); },
            [this](bool busy) {
                if (busy)
                    beginProgress(QStringLiteral("Abrindo BackUp protegido..."));
                else
                    endProgress();
            });
        if (!open.ok) {
            // A cancelled open, or a failed one without a message, ends silently.
            if (!open.cancelled && !open.message.isEmpty())
                ExibeMensagem(open.message, mtInformation, mbOK);
            return false;
        }
    }
    beginProgress(QStringLiteral("Restaurando BackUp..."));
    // Server restores report no progress; file restores report through progressAt, which also
    // carries cancelling.
    const RestoreResult result =
        server ? restoreServer(*server, source)
               : restoreDatabaseFile(source, database, m_hooks.runningVersion,
                                     [this](double share) { return progressAt(share); });
    endProgress();
    QString message = result.message;
    // The user chose the protected archive, not the opened copy that goes with the folder.
    if (opened)
        message.replace(shown(source), shown(archivePath));
    // A cancelled restore shows nothing.
    if (result.status != RestoreStatus::Cancelled && !message.isEmpty())
        ExibeMensagem(message, mtInformation, mbOK);
    return result.ok();
}

void registerBackUp(TComponentes& controller, TBackUp& backUp) {
    controller.addAction(QStringLiteral("MenuUtilBackUp"), QStringLiteral("&BackUp"),
                         QStringLiteral("BackUp do Banco de Dados"), QStringLiteral("Utilitários"));
    controller.addAction(QStringLiteral("BackUp"), QStringLiteral("Efetuar BackUp"),
                         QStringLiteral("Efetua o BackUp"), QStringLiteral("Utilitários"));
    controller.addAction(QStringLiteral("RestBackUp"), QStringLiteral("Restaurar BackUp"),
                         QStringLiteral("Restaura o BackUp"), QStringLiteral("Utilitários"));
    QAction* protect = controller.addAction(
        QStringLiteral("ProtegerBackUp"), QStringLiteral("Proteger cópias de segurança com senha"),
        QStringLiteral("Grava as cópias de segurança protegidas por uma senha"),
        QStringLiteral("Utilitários"));
    protect->setCheckable(true);
    protect->setChecked(backupprotection::enabled());
    // The handler holds a reference to backUp and a pointer to the action, so both must outlive
    // the controller's handlers.
    controller.setHandler(QStringLiteral("ProtegerBackUp"), [&backUp, protect] {
        // Without a mayProtect hook, the setting may always be toggled.
        if (!backUp.hooks().mayProtect || backUp.hooks().mayProtect())
            backupprotection::toggle();
        // The entry shows the setting, whatever the click made of its check.
        protect->setChecked(backupprotection::enabled());
    });
    controller.setHandler(QStringLiteral("MenuUtilBackUp"),
                          [&backUp] { backUp.ExecutaBackUp(true); });
    controller.setHandler(QStringLiteral("BackUp"), [&backUp] { backUp.BackUpExecute(); });
    controller.setHandler(QStringLiteral("RestBackUp"), [&backUp] { backUp.RestBackUpExecute(); });
}
