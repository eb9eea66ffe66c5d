#pragma once

#include <QString>
#include <QStringList>

// The program's shortcut: a desktop entry ("Tavorine.desktop") in the applications menu and,
// when asked, on the desktop, with the program's icon in the icon theme's folder.
namespace shortcut {

// Where the files go: the user's applications folder, desktop and hicolor icons folder.
struct Places {
    QString applications; // ~/.local/share/applications
    QString desktop;      // ~/Desktop (or the XDG desktop folder)
    QString icons;        // ~/.local/share/icons/hicolor
};
Places standardPlaces();

// One argument of an Exec line, quoted as desktop entries want it (reserved characters inside
// double quotes, with `"`, `` ` ``, `$` and `\` escaped; `%` doubled), then escaped as a
// desktop entry's string value (`\` doubled).
QString execArgument(const QString& argument);

// The desktop entry's text for the program `program` (its working folder the program's
// folder) named `title`.
QString desktopEntry(const QString& program, const QString& title);

// The file name of the entry: "Tavorine.desktop".
QString entryFileName();

// Writes the icon and the entry into the applications folder and, with `onDesktop`, onto the
// desktop as well (executable, and marked trusted where `gio` can). Each file is written aside
// and renamed into place, so an old shortcut stays whole until the new one is there. Returns
// the path that could not be written, empty when all were.
QString create(const Places& places, const QString& program, const QString& title, bool onDesktop);

// "Não foi possível criar o atalho " + path + "."
QString failedMessage(const QString& path);

// At start: while "CriaIcon" is empty, the applications menu's entry is made ("Não" once it
// is); a failure is logged and tried again at the next start.
void createAtStart(const Places& places = standardPlaces());

} // namespace shortcut

class TComponentes;
class TDM;
// "Criar Atalho no DeskTop" (CriarAtalhoDeskTop): the user check and access line, then the
// shortcut in the applications menu and on the desktop, or the message of the path that could
// not be written.
void registerShortcut(TComponentes& controller, TDM& dm);
