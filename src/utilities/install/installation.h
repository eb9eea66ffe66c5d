#pragma once

#include <QString>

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

} // namespace installation
