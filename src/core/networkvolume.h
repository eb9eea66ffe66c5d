#pragma once

#include <QString>

// Whether a volume of that file system type (as the mount table names it) and device is a
// network share (NFS, SMB/CIFS, sshfs, WebDAV …).
bool isNetworkVolume(const QString& fileSystemType, const QString& device);
// Whether the file (or the folder that will hold it) lies on a network share.
bool isOnNetworkVolume(const QString& path);
