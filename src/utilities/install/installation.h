#pragma once

#include <QString>

#include <functional>

// The installation mode: the program started under another name installs, updates or removes
// itself in a folder of the user's (never a package's folder, which belongs to the system's
// package manager).
namespace installation {

// The program's own file name.
QString programFileName(); // "tavorine"

// Whether the program file `programFile` (links resolved) is named other than the program,
// in any case: the program then runs as its installer.
bool isInstallerName(const QString& programFile);

// The user's programs folder: ~/.local/opt/tavorine.
QString programsFolder();

// Whether `folder` is a folder of the system's packages (/usr, /opt, /bin, ...), where an
// installation of the user's never goes and which is never taken for one.
bool isPackageFolder(const QString& folder);

// Whether `folder` holds an installation: the program, "Tavorine.ABS" or the database file
// named `databaseFileName`.
bool holdsInstallation(const QString& folder, const QString& databaseFileName);

// Where the installer stands when its window opens: `path` is the folder offered, `existing`
// the folder of an installation found (empty when none: install mode; else update mode).
struct Finding {
    QString path;
    QString existing;
    bool updateMode() const { return !existing.isEmpty(); }
};
// `installerFolder`: the running file's folder; `softPath`: the per-user "SoftPath";
// `databaseFileName`: the remembered database file's name.
Finding find(const QString& installerFolder, const QString& softPath,
             const QString& databaseFileName);

// The files an installation writes, as written to its manifest (one absolute path a line).
QString manifestFileName(); // "tavorine.manifest"

// Installs or updates the program in `folder`: the menu entry and its icon, the help pages,
// the manifest, and last the program `source` itself (0755). Each file is written aside and
// renamed into place, so a failure leaves the older file whole and no temporary behind.
// Nothing is written in the data folder. `progress` hears the program's share copied (0..1).
// False with the user's message in `error` when something could not be written.
bool install(const QString& source, const QString& folder, QString* error = nullptr,
             const std::function<void(double)>& progress = {});

// "Não foi possível copiar o programa para a pasta '" + folder + "': " + reason.
QString copyFailedMessage(const QString& folder, const QString& reason);

} // namespace installation
