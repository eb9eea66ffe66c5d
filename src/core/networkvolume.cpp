/*
 * Decides whether a path lies on a network share. It finds the volume that holds the path, then
 * matches that volume's file system type against a list of remote types, or its device name
 * against a leading "//".
 */
#include "core/networkvolume.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QStringList>

bool isNetworkVolume(const QString& fileSystemType, const QString& device) {
    static const QStringList remote = {
        QStringLiteral("nfs"),   QStringLiteral("nfs4"),       QStringLiteral("cifs"),
        QStringLiteral("smb3"),  QStringLiteral("smbfs"),      QStringLiteral("fuse.sshfs"),
        QStringLiteral("davfs"), QStringLiteral("fuse.davfs"), QStringLiteral("9p"),
        QStringLiteral("afs"),   QStringLiteral("ncpfs"),      QStringLiteral("fuse.gvfsd-fuse")};
    // The type is compared in lower case. A device such as "//server/share" counts whatever its
    // type.
    return remote.contains(fileSystemType.toLower()) || device.startsWith(QLatin1String("//"));
}

bool isOnNetworkVolume(const QString& path) {
    const QFileInfo info(path);
    // A path that does not exist yet is judged by the folder that would hold it. A volume Qt
    // cannot resolve counts as local.
    const QStorageInfo volume(info.exists() ? info.absoluteFilePath() : info.absolutePath());
    if (!volume.isValid())
        return false;
    return isNetworkVolume(QString::fromLatin1(volume.fileSystemType()),
                           QString::fromLocal8Bit(volume.device()));
}
