#include "core/networkplaces.h"

#include <QDesktopServices>
#include <QUrl>

bool openNetworkPlaces() {
#ifdef Q_OS_WIN
    // The shell's own network folder.
    return QDesktopServices::openUrl(
        QUrl(QStringLiteral("shell:::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}")));
#else
    // The desktop's file manager shows network places and mounts shares from there.
    return QDesktopServices::openUrl(QUrl(QStringLiteral("network:///")));
#endif
}
