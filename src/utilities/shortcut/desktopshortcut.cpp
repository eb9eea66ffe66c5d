/*
 * Installs a desktop launcher for the running program. The resource icon goes into the hicolor
 * folder for its size, then the desktop entry goes into the applications folder and, on request,
 * onto the desktop. create returns the first path it could not write, or an empty string.
 * createAtStart runs it once without the desktop copy. The CriarAtalhoDeskTop handler runs it on
 * demand and tells the user on failure. Either one sets CriaIcon after a success.
 */
#include "utilities/shortcut/desktopshortcut.h"

#include "core/interaction.h"
#include "core/listcomp.h"
#include "core/reginictrl.h"
#include "core/traduz.h"
#include "data/base.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace shortcut {

namespace {

const QString IconName = QStringLiteral("tavorine");

// A desktop entry's string value: backslashes doubled, line breaks and tabs escaped.
QString stringValue(const QString& text) {
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    // QSaveFile replaces an existing file only when commit succeeds. Permissions are set
    // afterwards, on the final file.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    if (!file.commit())
        return false;
    return QFile::setPermissions(path, permissions);
}

} // namespace

Places standardPlaces() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation),
            QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
            data + QStringLiteral("/icons/hicolor")};
}

QString execArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (QChar c : argument)
        quote = quote || reserved.contains(c);
    QString arg;
    for (QChar c : argument) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                      c == QLatin1Char('\\')))
            arg += QLatin1Char('\\');
        arg += c;
        // A percent sign would start a field code.
        if (c == QLatin1Char('%'))
            arg += QLatin1Char('%');
    }
    if (quote)
        arg = QLatin1Char('"') + arg + QLatin1Char('"');
    return stringValue(arg);
}

QString desktopEntry(const QString& program, const QString& title) {
    const QString name = stringValue(title);
    // All four values are filled in one arg call, which does not rescan inserted text. A % already
    // in a value is therefore not read as a placeholder.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.1\n"
                          "Name=%1\n"
                          "GenericName=Gestão de clínica\n"
                          "Comment=Agenda, prontuários, cobranças e relatórios da clínica\n"
                          "Exec=%2\n"
                          "Path=%3\n"
                          "Icon=%4\n"
                          "Terminal=false\n"
                          "Categories=Office;MedicalSoftware;\n")
        .arg(name, execArgument(program),
             stringValue(QDir::toNativeSeparators(QFileInfo(program).absolutePath())), IconName);
}

QString entryFileName() {
    return QStringLiteral("Tavorine.desktop");
}

QString create(const Places& places, const QString& program, const QString& title, bool onDesktop) {
    // The icon beside the theme's others, in the folder of its size.
    QFile resource(QStringLiteral(":/icons/tavorine.png"));
    // A missing or undecodable resource skips the icon without failing, and the entry still names
    // Icon=tavorine.
    const QByteArray iconBytes =
        resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
    const QImage icon = QImage::fromData(iconBytes);
    if (!icon.isNull()) {
        // The folder comes from the width alone, e.g. a 256-pixel-wide icon goes to
        // 256x256/apps/tavorine.png.
        const QString size = QStringLiteral("%1x%1").arg(icon.width());
        const QString iconPath = places.icons + QLatin1Char('/') + size + QStringLiteral("/apps/") +
                                 IconName + QStringLiteral(".png");
        if (!writeFile(iconPath, iconBytes,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther))
            return iconPath;
    }
    const QByteArray entry = desktopEntry(program, title).toUtf8();
    const QFileDevice::Permissions executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther;
    QStringList targets{places.applications + QLatin1Char('/') + entryFileName()};
    if (onDesktop)
        targets << places.desktop + QLatin1Char('/') + entryFileName();
    // The applications entry is written first. If it fails, create returns before the desktop copy
    // is tried.
    for (const QString& path : std::as_const(targets))
        if (!writeFile(path, entry, executable))
            return path;
    if (onDesktop) {
        // The desktops that ask before running a launcher take one marked trusted.
        const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
        if (!gio.isEmpty()) {
            QProcess p;
            p.start(gio, {QStringLiteral("set"), targets.last(),
                          QStringLiteral("metadata::trusted"), QStringLiteral("true")});
            // The gio result is not checked. If gio is absent, fails, or runs past 5000 ms, create
            // still succeeds. targets.last() is the desktop copy here.
            p.waitForFinished(5000);
        }
    }
    return {};
}

QString failedMessage(const QString& path) {
    return QStringLiteral("Não foi possível criar o atalho ") + path + QLatin1Char('.');
}

void createAtStart(const Places& places) {
    // After a success, "Não" stops later attempts. A failure only logs a warning and leaves the
    // setting empty, so the next start tries again.
    if (!Config::CriaIcon().isEmpty())
        return;
    const QString failed =
        create(places, QCoreApplication::applicationFilePath(), schema::programTitle(), false);
    if (failed.isEmpty())
        Config::setCriaIcon(QStringLiteral("Não"));
    else
        qWarning().noquote() << failedMessage(failed);
}

} // namespace shortcut

void registerShortcut(TComponentes& controller, TDM& dm) {
    // dm is captured by reference, so it must outlive the handler. If UserMayRun or LogAccess is
    // unset, that step is skipped. A refusal returns with no message.
    controller.setHandler(QStringLiteral("CriarAtalhoDeskTop"), [&dm] {
        if (dm.UserMayRun && !dm.UserMayRun(QStringLiteral("CriarAtalhoDeskTop")))
            return;
        if (dm.LogAccess)
            dm.LogAccess(QStringLiteral("Criar Atalho no DeskTop"), QStringLiteral("Utilitários"));
        const QString failed =
            shortcut::create(shortcut::standardPlaces(), QCoreApplication::applicationFilePath(),
                             schema::programTitle(), true);
        if (!failed.isEmpty()) {
            ExibeMensagem(shortcut::failedMessage(failed), mtWarning, mbOK);
            return;
        }
        Config::setCriaIcon(QStringLiteral("Não"));
    });
}
