/*
 * Narrows files and folders to owner-only permissions through Qt's permission flags.
 */
#include "core/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>

bool makePrivateFile(const QString& path) {
    // The flags replace every existing permission, and the file must already exist.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool makePrivateFolder(const QString& path) {
    // mkpath also succeeds when the folder exists. ExeOwner is what lets the owner enter it.
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
}
