#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class DatabaseLocator;
class TComponentes;

// What choosing and moving the database file needs from the rest of the program. Unset
// hooks do nothing (and an unset ConfigDB runs the locator alone).
struct DatabaseFileHooks {
    // Leaves the workstation table and closes the database.
    std::function<void()> FechaBD;
    // Locates and opens the database and brings its structure up to date; true when connected.
    std::function<bool()> ConfigDB;
    // Whether the main window exists.
    std::function<bool()> hasMainWindow;
    // With the main window up: frees the appointment board and switches the security menus off.
    std::function<void()> releaseMainWindow;
    // The configuration pass of the main window.
    std::function<void()> InicialConfig;
    // Network notifications between workstations.
    std::function<void()> stopNotifications;
    std::function<void()> startNotifications;
    // The file-search window over `mask`; the chosen file or an empty text.
    std::function<QString(const QString& mask, const QString& fileTipo)> findFile;
    // The user check and the rights of a menu entry (with the access log line); false refuses.
    std::function<bool(const QString& item, const QString& menu)> checkAccess;
    // Opens the system's tools to connect (0) or disconnect (1) a network drive.
    std::function<void(int option)> networkDrives;
    // Further folders that may hold a stale settings file (the installation folder).
    QStringList extraIniFolders;
    // The number of workstations that have the database open (this one included).
    std::function<int()> workstations;
    // Writes a consistent copy of the open database to `target`, a file that does not exist
    // yet (never a byte copy of a file in use); true when written.
    std::function<bool(const QString& target)> snapshot;
    // Whether the database file `path` opens and passes its integrity check.
    std::function<bool(const QString& path)> verify;
};

// Choosing, creating, moving and re-selecting the database file while the program runs.
class DatabaseFile {
public:
    DatabaseFile(DatabaseLocator& locator, DatabaseFileHooks hooks = {});
    DatabaseFileHooks& hooks() { return m_hooks; }

    // Runs ConfigDB and remembers whether the database is connected.
    bool ConfigDB();
    bool connected() const { return m_connected; }

    // Lets the user choose a database file, or a PostgreSQL server (third option). OnRun: open it
    // now; otherwise only remember it for the next start. Returns whether a database is connected
    // afterwards.
    bool SelBDOPC(bool OnRun);
    // Acts on the chosen file (creating it on confirmation when OnRun).
    void SelecionaArquivoBD(const QString& file, bool OnRun);
    // "DBPath" when that file exists, else the default database file.
    static QString NomeArquivoBD();
    // Deletes stale per-machine settings files, so that the next start falls back to "DBPath".
    void ApagaArquivosIni();
    // Forgets the settings file and closes the database for a change of file. The settings
    // file goes first: one that cannot be deleted would make the reopening find the old
    // database again, so then nothing is closed and the result is false.
    [[nodiscard]] bool FechaBancoDados();
    // Opens the database at the locator's path again.
    bool ReabreBancoDados();
    // Moves the database file to a folder the user picks: refused on a server and while other
    // workstations use it; writes a snapshot beside the target, verifies it, renames it into
    // place, opens it and only then removes the old file. On any failure (a failed removal
    // included) the program goes on with the old file and the user is told.
    void MoveBancoDados();
    // The network configuration command.
    void MenuUtilRede();

    // Copies `source` over `target` with progress; the target appears whole or not at all.
    static bool CopiaArquivo(const QString& source, const QString& target);

    // The questions and notices of these flows.
    static QString createQuestion(const QString& file);
    static QString serverAddressPrompt();
    static QString invalidServerNotice();
    static QString movedNotice(const QString& folder);
    static QString moveFailedNotice(const QString& reason, const QString& source);
    static QString moveOnServerNotice();
    // The settings file naming the database in use could not be deleted: no switch.
    static QString settingsNotDeletedNotice(const QString& ini, const QString& current);
    static QString settingsNotDeletedReason(const QString& ini);
    // The refusal of a command that needs the database to itself (move, repair, backup).
    static QString otherWorkstationsNotice(int others, const QString& title);

private:
    // Asks for a server address (the current one offered); the valid address or empty.
    QString askServerAddress(const QString& current);
    // Closes the database in use and opens `target` (created when `create`); when the
    // settings file cannot be deleted, says so and keeps the database in use.
    void switchTo(const QString& target, bool create);

    DatabaseLocator& m_locator;
    DatabaseFileHooks m_hooks;
    bool m_connected = false;
};

// Declares the network configuration command on the controller and attaches it to `file`.
void registerDatabaseFileActions(TComponentes& controller, DatabaseFile& file);
