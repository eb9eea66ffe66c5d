#pragma once

#include <QList>
#include <QString>

// The kinds of drive of the file-browse window's four type boxes (RAM disks take the place of
// fixed drives when "&Fixos" is unticked).
enum class DriveType { Removable, Fixed, Remote, CdRom, Ram };

struct DriveInfo {
    QString root;  // mount point with a trailing slash
    QString label; // what the drive list shows
    DriveType type = DriveType::Fixed;
};

// The kind of a mounted volume from its file system, device and mount point.
DriveType classifyVolume(const QString& fileSystemType, const QString& device, const QString& root);
// The machine's mounted volumes that are ready, in mount-point order.
QList<DriveInfo> mountedDrives();
// The kinds the ticked boxes stand for.
QList<DriveType> driveTypesFor(bool removable, bool fixed, bool remote, bool cdrom);
QList<DriveInfo> drivesOfTypes(const QList<DriveInfo>& drives, const QList<DriveType>& types);
