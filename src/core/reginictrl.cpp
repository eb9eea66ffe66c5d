/*
 * Stores per-user settings through QSettings in the platform's native format, keyed as
 * "section/name", and wraps the Config section in named getters and setters. Each call builds its
 * own QSettings with store(), so nothing is held between calls. Integers travel as their text
 * form.
 */
#include "core/reginictrl.h"

#include <QSettings>

namespace {

QString key(const QString& section, const QString& name) {
    return section + QLatin1Char('/') + name;
}

// QSettings cannot be copied, so returning it by value relies on C++17's guaranteed copy elision.
QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavorine"),
                     QStringLiteral("Tavorine"));
}

} // namespace

QString RegIniCtrl::ReadString(const QString& section, const QString& name,
                               const QString& defaultValue) {
    return store().value(key(section, name), defaultValue).toString();
}

void RegIniCtrl::WriteString(const QString& section, const QString& name, const QString& value) {
    // The temporary QSettings is destroyed at the end of the statement, and its destructor writes
    // the change out.
    store().setValue(key(section, name), value);
}

int RegIniCtrl::ReadInteger(const QString& section, const QString& name, int defaultValue) {
    bool ok = false;
    // A missing value reads as empty, which does not convert, so the default is returned. " 42 "
    // reads as 42, while "4x" gives the default.
    const int value = ReadString(section, name).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void RegIniCtrl::WriteInteger(const QString& section, const QString& name, int value) {
    WriteString(section, name, QString::number(value));
}

bool RegIniCtrl::ValueExists(const QString& section, const QString& name) {
    return store().contains(key(section, name));
}

void RegIniCtrl::DeleteValue(const QString& section, const QString& name) {
    store().remove(key(section, name));
}

namespace Config {

namespace {
QString text(const char* name) {
    return RegIniCtrl::ReadString(Section, QString::fromLatin1(name));
}
void setText(const char* name, const QString& value) {
    RegIniCtrl::WriteString(Section, QString::fromLatin1(name), value);
}
// Missing or non-numeric Config values read as 0.
int number(const char* name) {
    return RegIniCtrl::ReadInteger(Section, QString::fromLatin1(name), 0);
}
void setNumber(const char* name, int value) {
    RegIniCtrl::WriteInteger(Section, QString::fromLatin1(name), value);
}
} // namespace

// Each getter and setter uses the key of its own name in the Config section.
QString DBPath() {
    return text("DBPath");
}
void setDBPath(const QString& path) {
    setText("DBPath", path);
}
QString SoftPath() {
    return text("SoftPath");
}
void setSoftPath(const QString& folder) {
    setText("SoftPath", folder);
}
QString CriaIcon() {
    return text("CriaIcon");
}
void setCriaIcon(const QString& value) {
    setText("CriaIcon", value);
}
int NewCBXDLL() {
    return number("NewCBXDLL");
}
void setNewCBXDLL(int value) {
    setNumber("NewCBXDLL", value);
}
int NewLIBMail() {
    return number("NewLIBMail");
}
void setNewLIBMail(int value) {
    setNumber("NewLIBMail", value);
}
int NewHelp() {
    return number("NewHelp");
}
void setNewHelp(int value) {
    setNumber("NewHelp", value);
}
QString Skin() {
    return text("Skin");
}
void setSkin(const QString& value) {
    setText("Skin", value);
}
QString SkinPath() {
    return text("SkinPath");
}
void setSkinPath(const QString& path) {
    setText("SkinPath", path);
}

} // namespace Config
