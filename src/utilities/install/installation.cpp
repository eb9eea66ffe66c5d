#include "utilities/install/installation.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace installation {

namespace {

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString programFileName() {
    return QStringLiteral("tavorine");
}

bool isInstallerName(const QString& programFile) {
    const QFileInfo info(programFile);
    // A link's own name does not count: "clinica" -> tavorine runs the program.
    const QString real = info.canonicalFilePath();
    QString name = QFileInfo(real.isEmpty() ? programFile : real).fileName();
#ifdef Q_OS_WIN
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
#endif
    return name.compare(programFileName(), Qt::CaseInsensitive) != 0;
}

QString programsFolder() {
    return QDir::homePath() + QStringLiteral("/.local/opt/tavorine");
}

bool isPackageFolder(const QString& folder) {
    const QString real = QFileInfo(folder).canonicalFilePath();
    const QString path = withSlash(QDir::cleanPath(real.isEmpty() ? folder : real));
    for (const char* system :
         {"/usr/", "/opt/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/etc/", "/var/lib/", "/snap/"})
        if (path.startsWith(QLatin1String(system)))
            return true;
    return false;
}

bool holdsInstallation(const QString& folder, const QString& databaseFileName) {
    if (folder.isEmpty() || isPackageFolder(folder))
        return false;
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(programFileName())).isFile() ||
        QFileInfo(dir.filePath(QStringLiteral("Tavorine.ABS"))).isFile())
        return true;
    const QString database = QFileInfo(databaseFileName).fileName();
    return !database.isEmpty() && QFileInfo(dir.filePath(database)).isFile();
}

Finding find(const QString& installerFolder, const QString& softPath,
             const QString& databaseFileName) {
    Finding f;
    const bool programBeside =
        !installerFolder.isEmpty() && !isPackageFolder(installerFolder) &&
        QFileInfo(QDir(installerFolder).filePath(programFileName())).isFile();
    f.path = programBeside ? QDir::cleanPath(installerFolder) : programsFolder();
    if (holdsInstallation(softPath, databaseFileName))
        f.existing = QDir::cleanPath(softPath);
    else if (holdsInstallation(f.path, databaseFileName))
        f.existing = f.path;
    if (f.updateMode())
        f.path = f.existing;
    return f;
}

} // namespace installation
