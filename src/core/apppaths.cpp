#include "core/apppaths.h"

#include "core/privatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

QString defaultDatabaseFileName() {
    return QString::fromLatin1(DatabaseLogicalName) + QStringLiteral(".ABS");
}

QString withTrailingSlash(const QString& folder) {
    if (folder.isEmpty())
        return folder;
    QString out = QDir::fromNativeSeparators(folder);
    while (out.size() > 1 && out.endsWith(QLatin1Char('/')))
        out.chop(1);
    if (!out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return out;
}

QString folderOf(const QString& filePath) {
    if (filePath.isEmpty())
        return {};
    return withTrailingSlash(QFileInfo(QDir::fromNativeSeparators(filePath)).absolutePath());
}

QString programFolder() {
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

namespace {

// The machine's common application data folder: ProgramData on Windows; elsewhere there is no
// machine-wide folder every user may write, so the user's data folder stands in.
QString commonDataFolder() {
#ifdef Q_OS_WIN
    const QString programData = qEnvironmentVariable("ProgramData");
    if (!programData.isEmpty())
        return QDir::fromNativeSeparators(programData);
#endif
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace

QString AplicationDataPath() {
    QString folder = qEnvironmentVariable("TAVORINE_DATA_DIR");
    if (folder.isEmpty()) {
        const QString base = commonDataFolder();
        if (!base.isEmpty())
            folder = base + QLatin1Char('/') + QString::fromLatin1(DatabaseLogicalName);
    }
    // It holds the clinic's database and backups: open to its owner only when made here.
    if (!folder.isEmpty() && (QFileInfo(folder).isDir() || makePrivateFolder(folder)))
        return withTrailingSlash(QDir(folder).absolutePath());
    return programFolder();
}

QString backupsFolder() {
    return AplicationDataPath() + QStringLiteral("Backups/");
}

QString docsFolder() {
    return AplicationDataPath() + QStringLiteral("Docs/");
}

QString IniFileBase() {
    return AplicationDataPath() + QString::fromLatin1(DatabaseLogicalName) + QStringLiteral(".Ini");
}

bool isFolderWritable(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Trying is the only answer that holds for every file system and every account.
    QTemporaryFile probe(withTrailingSlash(folder) + QStringLiteral(".tavorine-probe-XXXXXX"));
    return probe.open();
}

QString writableFolderOr(const QString& folder) {
    return isFolderWritable(folder) ? withTrailingSlash(folder) : AplicationDataPath();
}

QString writableProgramFolder() {
    return writableFolderOr(programFolder());
}

QString defaultDatabasePath() {
    return AplicationDataPath() + defaultDatabaseFileName();
}
