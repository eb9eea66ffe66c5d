#pragma once

#include <QString>

// The per-user settings: organisation and application "Tavorine", values stored as text in
// sections ("Config" for all of the program's own). Every access opens the store afresh, so
// several parts of the program can read and write it without sharing an object.
class RegIniCtrl {
public:
    static QString ReadString(const QString& section, const QString& name,
                              const QString& defaultValue = {});
    static void WriteString(const QString& section, const QString& name, const QString& value);
    // Integers are stored as their text; a text that is not a number reads as the default.
    static int ReadInteger(const QString& section, const QString& name, int defaultValue = 0);
    static void WriteInteger(const QString& section, const QString& name, int value);
    static bool ValueExists(const QString& section, const QString& name);
    static void DeleteValue(const QString& section, const QString& name);
};

// The values of section "Config" that the start-up owns, with their defaults.
namespace Config {
inline const QString Section = QStringLiteral("Config");

// Full path of the database file last opened.
QString DBPath();
void setDBPath(const QString& path);
// The folder the program was started from, with a trailing slash; written on first start.
QString SoftPath();
void setSoftPath(const QString& folder);
// Empty until the desktop shortcut has been made; then "Não".
QString CriaIcon();
void setCriaIcon(const QString& value);
// Library and help refresh counters.
int NewCBXDLL();
void setNewCBXDLL(int value);
int NewLIBMail();
void setNewLIBMail(int value);
int NewHelp();
void setNewHelp(int value);
// "Ativo" when a skin file is loaded at start, and its path.
QString Skin();
void setSkin(const QString& value);
QString SkinPath();
void setSkinPath(const QString& path);
} // namespace Config
