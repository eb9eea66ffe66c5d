#pragma once

#include <QString>

#include <functional>

class TComponentes;

// What the backup commands need from the rest of the program. Unset hooks are skipped.
struct BackUpHooks {
    // The user check and the rights of the "&BackUp" entry, with the access line; false when
    // refused (the refusal told). Also false when there is no main window.
    std::function<bool()> checkAccess;
    // The workstations that have the database open (this one included).
    std::function<int()> workstations;
    // The database in use: a file path or a server address; empty when none is known.
    std::function<QString()> databasePath;
    // The name of the open connection to it (empty when closed).
    std::function<QString()> connectionName;
    // Whether the data module's connection is open.
    std::function<bool()> databaseOpen;
    // Notices off, windows disabled, this workstation's row deleted, the database closed.
    std::function<void()> closeDatabase;
    // The database opened again (structure brought up to date), the configuration pass when the
    // main window exists, notices on.
    std::function<void()> reopenDatabase;
    // The list of automatic backups: the archive chosen to restore, or an empty text.
    std::function<QString()> backupList;
    // The status bar's progress gauge, 0..100.
    std::function<void(int)> statusProgress;
    // The main window's security menu off, before a restore changes the users' tables.
    std::function<void()> switchSecurityOff;
    // The rights of "Proteger cópias de segurança com senha", with the access line; false when
    // refused (the refusal told).
    std::function<bool()> mayProtect;
    // The running version (a newer database is refused).
    QString runningVersion;
};

// The backup and restore commands.
class TBackUp {
public:
    explicit TBackUp(BackUpHooks hooks = {});
    BackUpHooks& hooks() { return m_hooks; }

    // The backup command: `fromMenu` checks rights and other workstations and closes and reopens
    // the database around the chosen option.
    void ExecutaBackUp(bool fromMenu);
    // "Efetuar BackUp": the save dialog, then the archive of the database in use.
    void BackUpExecute();
    // "Restaurar BackUp": the open dialog, then the restore of the chosen archive.
    void RestBackUpExecute();
    // The restore of one archive: its existence, the warning with its time, the restore. True
    // when the database was replaced.
    bool RestauraBackUp(const QString& archive);
    // The zip step shared by backup and restore: `archive` (under `baseFolder` when it has no
    // folder of its own) gets the database `baseFolder` + `mask` (a server address as `mask`
    // names the server's database), or gives it back when `extract`. Tells the user of a
    // failure; true when done.
    bool CompactaBD(const QString& baseFolder, const QString& archive, bool extract,
                    const QString& mask);

    // The texts of these commands.
    static QString restoreWarning(const QString& archive);
    static QString backupDoneNotice(const QString& archive);
    static QString backupFailedNotice(const QString& reason);

private:
    QString databasePath() const;
    // Progress: the progress window (cancellable), the gauge and the busy cursor.
    void beginProgress(const QString& caption);
    bool progressAt(double share);
    void endProgress();

    BackUpHooks m_hooks;
    // The database was closed by this object for a restore and must be reopened.
    bool m_running = false;
};

// Declares "&BackUp", "Efetuar BackUp", "Restaurar BackUp" and "Proteger cópias de segurança
// com senha" on the controller and attaches them to `backUp`.
void registerBackUp(TComponentes& controller, TBackUp& backUp);
