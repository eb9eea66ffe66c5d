/*
 * Builds the BackUpHooks from the data module, the workstations, the database file and
 * AccessControl, and points backupprotection's secret store at the keyring. It then creates the
 * TBackUp, registers its commands and gives the data module its BackUpOptions entry. The caller
 * owns the returned object, but BackUpOptions holds a raw pointer to it, so the object must live
 * as long as the data module may call that entry.
 */
#include "utilities/backup/backupwiring.h"

#include "access/accesscontrol.h"
#include "core/databasefile.h"
#include "core/keyring.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/multiuser.h"
#include "registers/nbuscfiles.h"
#include "utilities/backup/backupprotection.h"
#include "utilities/backup/savebackup.h"

std::unique_ptr<TBackUp> wireBackUp(TComponentes& controller, TDM& dm, MultiUser& multiUser,
                                    DatabaseFile& file, const QString& runningVersion) {
    BackUpHooks h;
    // Without a main window, or without the hook that reports one, the refusal is shown by
    // AccessControl or, when there is none, by a plain message. With no AccessControl every user
    // may run the command; otherwise a permitted run is logged.
    h.checkAccess = [&dm] {
        AccessControl* access = AccessControl::instance();
        // Only from the main window's menu.
        if (!dm.MainWindowPresent || !dm.MainWindowPresent()) {
            if (access != nullptr)
                access->UserNotAut();
            else
                ExibeMensagem(QStringLiteral("Usuário não autorizado, acesso negado!"),
                              mtInformation, mbOK);
            return false;
        }
        if (access == nullptr)
            return true;
        if (!access->UserMayRun(QStringLiteral("MenuUtilBackUp")))
            return false;
        access->logAccess(QStringLiteral("BackUp"), QStringLiteral("Utilitários"));
        return true;
    };
    h.mayProtect = [] {
        AccessControl* access = AccessControl::instance();
        if (access == nullptr)
            return true;
        if (!access->UserMayRun(QStringLiteral("ProtegerBackUp")))
            return false;
        access->logAccess(QStringLiteral("Proteger cópias de segurança com senha"),
                          QStringLiteral("Utilitários"));
        return true;
    };
    // && binds before ?:, so the count hook is used only when connected and set; otherwise this
    // workstation alone, 1, is counted.
    h.workstations = [&dm] {
        return dm.Connected() && dm.GetDBConnectionsCount ? dm.GetDBConnectionsCount() : 1;
    };
    h.databasePath = [&dm] {
        return dm.ArqABS;
    };
    h.connectionName = [&dm] {
        return dm.Connected() ? dm.IBD().connectionName() : QString();
    };
    h.databaseOpen = [&dm] {
        return dm.Connected();
    };
    // Notices are silenced and windows disabled first, and Logoff runs only while still connected,
    // before FechaBD closes the database.
    h.closeDatabase = [&dm, &multiUser] {
        multiUser.SetAvisaRede(false);
        dm.WinDisable();
        if (AccessControl* access = AccessControl::instance(); access != nullptr && dm.Connected())
            access->Logoff();
        multiUser.FechaBD();
    };
    h.reopenDatabase = [&file] {
        file.ReabreBancoDados();
    };
    h.backupList = [] {
        return NewBuscWinProcF(QStringLiteral("Backup"), QStringLiteral("TavorineBackup*.zip"),
                               QStringLiteral("Arquivo de Backup"), false, false);
    };
    h.statusProgress = [&dm](int percent) {
        if (dm.StatusProgress)
            dm.StatusProgress(percent);
    };
    h.switchSecurityOff = [] {
        if (AccessControl* access = AccessControl::instance())
            access->switchUserMenusOff();
    };
    h.runningVersion = runningVersion;
    // The backup passphrase is kept in the user's keyring (or for this run only).
    const QString passphraseKey = QStringLiteral("ProtegerBackUpSenha");
    // All three members use the same keyring name. The passphrase is stored as text decoded from
    // UTF-8 and turned back into UTF-8 bytes on reading.
    backupprotection::setSecretStore(
        {[passphraseKey]() -> std::optional<QByteArray> {
             if (const std::optional<QString> kept = Keyring::read(passphraseKey))
                 return kept->toUtf8();
             return std::nullopt;
         },
         [passphraseKey](const QByteArray& passphrase) {
             return Keyring::write(passphraseKey, QString::fromUtf8(passphrase));
         },
         [passphraseKey] {
             Keyring::remove(passphraseKey);
         }});
    auto backUp = std::make_unique<TBackUp>(h);
    registerBackUp(controller, *backUp);
    dm.BackUpOptions = [b = backUp.get()] {
        b->ExecutaBackUp(false);
    };
    return backUp;
}

void showAutomaticBackupFailure() {
    if (const QString failure = takeAutomaticBackupFailure(); !failure.isEmpty())
        ExibeMensagem(failure, mtWarning, mbOK);
}
