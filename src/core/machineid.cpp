/*
 * Derives an identifier of eight upper-case hex digits for this machine. On Windows it is the
 * system volume's serial. Elsewhere GetVolSN takes the machine's unique id (or its host name)
 * together with the volume's device, hashes them with SHA-256 and keeps four digest bytes.
 * MaquinaID first accepts a well-formed override from the environment and otherwise computes the
 * value once per process.
 */
#include "core/machineid.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QSysInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The machine's own identity: its unique id, else its host name.
QByteArray machineIdentity() {
    QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty())
        id = QSysInfo::machineHostName().toUtf8();
    return id;
}

QString hex8(const QByteArray& bytes) {
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    // Four digest bytes give eight hex digits, upper-cased so that the result passes
    // isMachineIdText.
    return QString::fromLatin1(digest.left(4).toHex()).toUpper();
}

} // namespace

bool isMachineIdText(const QString& id) {
    static const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}$"));
    return form.match(id).hasMatch();
}

QChar GetWindowsDrive() {
#ifdef Q_OS_WIN
    wchar_t buffer[MAX_PATH] = {};
    if (GetWindowsDirectoryW(buffer, MAX_PATH) == 0)
        return {};
    return QChar(static_cast<char16_t>(buffer[0]));
#else
    return QLatin1Char('/');
#endif
}

QString systemDriveRoot() {
    const QChar drive = GetWindowsDrive();
    if (drive.isNull())
        return {};
#ifdef Q_OS_WIN
    return QString(drive) + QStringLiteral(":\\");
#else
    return QString(drive);
#endif
}

QString GetVolSN(const QString& Volumn) {
    if (Volumn.isEmpty())
        return {};
#ifdef Q_OS_WIN
    DWORD serial = 0;
    const std::wstring root = QDir::toNativeSeparators(Volumn).toStdWString();
    if (GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
        return QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
    return {};
#else
    const QStorageInfo volume(Volumn);
    if (!volume.isValid() || !volume.isReady())
        return {};
    // The zero byte separates the identity from the device name, so different splits of the same
    // bytes hash differently.
    return hex8(machineIdentity() + '\0' + volume.device());
#endif
}

QString MaquinaID() {
    // The override is read on every call, so it can change within a run. An ill-formed or empty
    // value falls through to the computed identifier.
    const QString forced = qEnvironmentVariable("TAVORINE_MACHINE_ID").trimmed().toUpper();
    if (isMachineIdText(forced))
        return forced;
    static const QString computed = [] {
        QString id = GetVolSN(systemDriveRoot());
        // A system volume that cannot be read still leaves the machine a stable identifier.
        if (id.isEmpty())
            id = hex8(machineIdentity());
        return id;
    }();
    return computed;
}
