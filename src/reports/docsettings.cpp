/*
 * Reads and stores where each editable report keeps its layouts and where it prints, using
 * RegIniCtrl values for the per-report personal layout path and the global print destination. The
 * standard layout of a report is a ".dft" file directly under docsFolder(). ensureStandardLayout
 * writes a built-in layout there once and never replaces it. PrintConfig checks the user's right,
 * logs the access and lets the user pick a destination, which is kept in the range 0 to 2.
 * layoutDialogFolder keeps the open and save dialogs out of the Docs folder.
 */
#include "reports/docsettings.h"

#include "core/apppaths.h"
#include "core/privatefiles.h"
#include "core/reginictrl.h"
#include "core/traduz.h"
#include "data/base.h"
#include "reports/engine/layoutfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace report {

namespace {

// The value names given to RegIniCtrl: the personal path goes under a section named after the
// report, the destination under Config::Section.
const QString kPersonalValue = QStringLiteral("CFPath");
const QString kDestinationValue = QStringLiteral("ConfigImp");

} // namespace

QString standardLayoutPath(const QString& reportName) {
    return docsFolder() + reportName + QStringLiteral(".dft");
}

StandardFile ensureStandardLayout(const QString& reportName, const Layout& builtIn,
                                  QString* error) {
    if (error != nullptr)
        error->clear();
    // The layouts may carry a clinic's letterhead: the folder is the owner's only, like the
    // other folders of patients' files.
    const QString folder = docsFolder();
    // The folder is made only when it is missing. If that fails the function returns here, and
    // `error` stays empty.
    if (!QFileInfo(folder).isDir() && !makePrivateFolder(folder))
        return StandardFile::Unavailable;
    // Checked again after the attempt to create it: only a folder that is really a directory lets
    // the file be written.
    if (!QFileInfo(folder).isDir())
        return StandardFile::Unavailable;
    const QString path = standardLayoutPath(reportName);
    // An existing file is never overwritten, whatever it holds, so a standard layout edited in
    // place survives later runs.
    if (QFileInfo::exists(path))
        return StandardFile::Exists;
    if (!writeLayout(builtIn, path, error))
        return StandardFile::Unavailable;
    // The file is restricted to its owner only after the write has succeeded.
    makePrivateFile(path);
    return StandardFile::Written;
}

QString personalLayoutPath(const QString& reportName) {
    return RegIniCtrl::ReadString(reportName, kPersonalValue);
}

void setPersonalLayoutPath(const QString& reportName, const QString& path) {
    RegIniCtrl::WriteString(reportName, kPersonalValue, path);
}

int printDestination() {
    const int value = RegIniCtrl::ReadInteger(Config::Section, kDestinationValue, 0);
    // Stored values outside 0..2 read as the preview: 5 and -1 both give 0. setPrintDestination
    // applies the same rule when writing.
    return value >= 0 && value <= 2 ? value : 0;
}

void setPrintDestination(int destination) {
    RegIniCtrl::WriteInteger(Config::Section, kDestinationValue,
                             destination >= 0 && destination <= 2 ? destination : 0);
}

QString reportPdfPath() {
    return writableProgramFolder() + QStringLiteral("Report.pdf");
}

bool PrintConfig(TDM& dm) {
    // Both callbacks are optional. Without UserMayRun no right is checked, and without LogAccess
    // nothing is logged.
    if (dm.UserMayRun && !dm.UserMayRun(QStringLiteral("MnPrintConfig")))
        return false;
    if (dm.LogAccess)
        dm.LogAccess(QStringLiteral("Configuração de Impressão"), QStringLiteral("Configuração"));
    // The chooser opens on the current destination. After it is confirmed, the choice is read back
    // from the TComponentes instance's GBDItem1.
    if (!GroupBoxDialog(QStringLiteral("ConfigImpOPC"), printDestination(), 1))
        return false;
    const TComponentes* controller = TComponentes::instance();
    if (controller == nullptr)
        return false;
    setPrintDestination(controller->GBDItem1);
    return true;
}

QString layoutDialogFolder(const QString& fileName) {
    if (!fileName.isEmpty() && QDir::isAbsolutePath(fileName)) {
        const QString folder = QFileInfo(fileName).absolutePath();
        // Both paths go through cleanPath, so a trailing separator on docsFolder() does not
        // matter. A file lying directly in Docs matches here and falls through to the documents
        // folder.
        if (QDir::cleanPath(folder) != QDir::cleanPath(docsFolder()))
            return folder;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // When the platform has no documents location, the home folder is used instead.
    return documents.isEmpty() ? QDir::homePath() : documents;
}

} // namespace report
