/*
 * Lists the mounted volumes as drives, each with a root ending in a slash, a type and a label,
 * sorted by root, and filters that list by type. classifyVolume tests, in order, network, optical,
 * RAM and then removable, falling back to fixed. Removable means a mount under the media folders
 * or a kernel removable flag. driveTypesFor turns four check boxes into the type list that
 * drivesOfTypes matches.
 */
#include "registers/drives.h"

#include "core/apppaths.h"
#include "core/networkvolume.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace {

bool isRemovableDevice(const QString& device) {
    // /dev/sdb1 -> /sys/block/sdb/removable
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // Trailing digits are dropped, "sdb1" giving "sdb"; a name still holding a slash, such as
    // "mapper/x", is rejected.
    QString disk = device.mid(5);
    while (!disk.isEmpty() && disk.back().isDigit())
        disk.chop(1);
    if (disk.isEmpty() || disk.contains(QLatin1Char('/')))
        return false;
    QFile flag(QStringLiteral("/sys/block/") + disk + QStringLiteral("/removable"));
    // True only when the flag file opens and reads exactly "1" after trimming.
    return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

} // namespace

DriveType classifyVolume(const QString& fileSystemType, const QString& device,
                         const QString& root) {
    const QString fs = fileSystemType.toLower();
    // Tested first, so a network mount under /media still counts as Remote.
    if (isNetworkVolume(fs, device))
        return DriveType::Remote;
    if (fs == QLatin1String("iso9660") || fs == QLatin1String("udf") ||
        device.startsWith(QLatin1String("/dev/sr")) ||
        device.startsWith(QLatin1String("/dev/cdrom")))
        return DriveType::CdRom;
    if (fs == QLatin1String("tmpfs") || fs == QLatin1String("ramfs"))
        return DriveType::Ram;
    if (root.startsWith(QLatin1String("/media/")) ||
        root.startsWith(QLatin1String("/run/media/")) || isRemovableDevice(device))
        return DriveType::Removable;
    return DriveType::Fixed;
}

QList<DriveInfo> mountedDrives() {
    QList<DriveInfo> out;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    for (const QStorageInfo& volume : volumes) {
        // Volumes that are invalid or not ready are skipped.
        if (!volume.isValid() || !volume.isReady())
            continue;
        DriveInfo drive;
        drive.root = withTrailingSlash(volume.rootPath());
        drive.type = classifyVolume(QString::fromLatin1(volume.fileSystemType()),
                                    QString::fromLocal8Bit(volume.device()), drive.root);
        const QString name = volume.displayName();
        // A display name equal to the root path gives just the root with its slash; otherwise
        // "name (root/)".
        drive.label = name == volume.rootPath()
                          ? drive.root
                          : name + QStringLiteral(" (") + drive.root + QLatin1Char(')');
        out.append(drive);
    }
    std::sort(out.begin(), out.end(),
              [](const DriveInfo& a, const DriveInfo& b) { return a.root < b.root; });
    return out;
}

QList<DriveType> driveTypesFor(bool removable, bool fixed, bool remote, bool cdrom) {
    QList<DriveType> types;
    if (removable)
        types.append(DriveType::Removable);
    // Without fixed drives, RAM drives are listed instead, so one of the two is always included.
    types.append(fixed ? DriveType::Fixed : DriveType::Ram);
    if (remote)
        types.append(DriveType::Remote);
    if (cdrom)
        types.append(DriveType::CdRom);
    return types;
}

QList<DriveInfo> drivesOfTypes(const QList<DriveInfo>& drives, const QList<DriveType>& types) {
    QList<DriveInfo> out;
    for (const DriveInfo& d : drives)
        if (types.contains(d.type))
            out.append(d);
    return out;
}
