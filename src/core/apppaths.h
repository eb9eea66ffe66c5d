#pragma once

#include <QString>

// Where the program keeps its files.

// The logical name of the database and of the per-machine settings file.
inline constexpr const char* DatabaseLogicalName = "Tavorine";
// "Tavorine.ABS"
QString defaultDatabaseFileName();

// The data folder, with a trailing slash, created (open to its owner only) when missing:
// TAVORINE_DATA_DIR when set, else the machine's common application data + "Tavorine". Falls
// back to the program folder when that cannot be created.
QString AplicationDataPath();
// Data folder + "Backups/" and + "Docs/" (not created here).
QString backupsFolder();
QString docsFolder();

// The per-machine settings file: data folder + "Tavorine.Ini".
QString IniFileBase();

// The folder the program was started from, with a trailing slash.
QString programFolder();
// Whether the program may write files into its own folder.
bool isFolderWritable(const QString& folder);
// Where files meant for the program folder go: the program folder when writable, else the
// data folder.
QString writableProgramFolder();
// The same decision for a given program folder.
QString writableFolderOr(const QString& folder);
// The default database file: the data folder + "Tavorine.ABS" (never beside the program, where
// a new build or installation would replace it).
QString defaultDatabasePath();

// The folder of a file path, with a trailing slash; empty for an empty path.
QString folderOf(const QString& filePath);
// `folder` with exactly one trailing slash (empty stays empty).
QString withTrailingSlash(const QString& folder);
