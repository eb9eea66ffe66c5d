#pragma once

#include <QString>
#include <QStringList>

// The help: Portuguese HTML pages carried in the program's resources (":/help/"), written into
// the data folder's "Ajuda" so that a browser can open them, and which page each window has.
namespace help {

// The pages' file names ("index.html" first).
QStringList pages();

// The data folder's "Ajuda" (created when missing).
QString folder();

// CriarAjuda: writes every page into `target` while the setting "NewHelp" is 7 or less, or when
// a page is missing there; "NewHelp" := 8 once all were written. False when a page could not be
// written (the setting is then kept, so the next start tries again).
bool CriarAjuda(const QString& target = folder());

// The page (with its anchor) of a window, by its object name or, for the windows that have
// none, its class; the contents for any other window.
QString pageFor(const QString& objectName, const QString& className);

} // namespace help
