#pragma once

#include "utilities/shortcut/desktopshortcut.h"

#include <QString>
#include <QStringList>

#include <functional>

// Removing an installation. The program goes (program, menu entry, desktop shortcut and the
// files its manifest lists); the clinic's data stays unless the user asks, twice, for it to go.
namespace installation {

struct Removal {
    QString installFolder; // the installation being removed
    QString dataFolder;    // the data folder ("Backups", "Docs", "Tavorine.Ini")
    QString databaseFile;  // "DBPath": a file, a server address or empty
    QString settingsFile;  // the per-user settings store
    shortcut::Places places;
    // Writes the backup archive of `database` to `archive`; false with the reason in `error`.
    std::function<bool(const QString& database, const QString& archive, QString* error)> backup;
    // Lets the user choose the database file (SelBDOPC without opening it); the file or empty.
    std::function<QString()> selectDatabase;
    // Closes the program running from the installation, once every question is answered and
    // before anything is deleted; false when it still runs (then nothing is deleted).
    std::function<bool()> closeProgram;
    // Whether `path` is held open by some process (the database in use).
    std::function<bool(const QString& path)> inUse;
};

enum class RemovalResult { Cancelled, ProgramRemoved, AllRemoved, Failed };

// The questions and the removal, through the interaction service.
RemovalResult uninstall(const Removal& removal);

// Removes the program's files only: the manifest's files inside the installation folder or in
// the user's shortcut places, the menu entry, the desktop shortcut, the manifest, the program,
// then empty folders. Returns the paths that could not be removed.
QStringList removeProgram(const Removal& removal);

// Why the database cannot be deleted (empty when it can): a server, a file outside the data
// and installation folders, or one in use (asked after the program is closed, so that its own
// copy does not count; then nothing at all is deleted).
QString databaseRefusal(const Removal& removal);

} // namespace installation
