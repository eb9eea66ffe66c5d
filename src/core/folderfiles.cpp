/*
 * Folder checks built on QDir. IsFolderEmpty counts every entry, hidden and system ones included.
 * QtdFilesFolder counts the wildcard-matched files that pass both isReadOnlyFile and isSystemFile.
 * A folder that does not exist counts as empty and as holding zero files.
 */
#include "core/folderfiles.h"

#include "core/apppaths.h"

#include <QDir>

bool isReadOnlyFile(const QFileInfo& info) {
    return !info.permission(QFileDevice::WriteOwner);
}

bool isSystemFile(const QFileInfo& info) {
    return info.exists() && !info.isFile() && !info.isDir() && !info.isSymLink();
}

bool IsFolderEmpty(const QString& szPath) {
    const QDir dir(withTrailingSlash(szPath));
    if (!dir.exists())
        return true;
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .isEmpty();
}

int QtdFilesFolder(const QString& szPath, const QString& Mascara) {
    const QDir dir(withTrailingSlash(szPath));
    if (!dir.exists())
        return 0;
    int count = 0;
    // QDir::Hidden is not in the filter, so hidden files never reach the loop.
    const QFileInfoList files = dir.entryInfoList({Mascara}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files)
        if (!isReadOnlyFile(info) && !isSystemFile(info))
            ++count;
    return count;
}
