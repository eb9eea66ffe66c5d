/*
 * Reads and writes the two keys of the SERVIDOR section through QSettings in INI format. write()
 * lets QSettings produce the INI text in a scratch directory, then copies those bytes into a
 * QSaveFile, so the target is replaced only on commit. Any failure before commit leaves the
 * existing file untouched.
 */
#include "core/serverini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {
const QString Section = QStringLiteral("SERVIDOR");
}

std::optional<ServerIni> ServerIni::read(const QString& path) {
    // A missing path or a directory gives nullopt; an existing file without the keys gives empty
    // strings.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(Section);
    ServerIni out;
    out.Servidor = ini.value(QStringLiteral("Servidor")).toString();
    out.ID = ini.value(QStringLiteral("ID")).toString();
    return out;
}

bool ServerIni::write(const QString& path) const {
    // QSettings writes the INI text (with its escapes); it goes to a scratch file first and is
    // then saved over the real one in one step.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString draft = scratch.filePath(QStringLiteral("draft.ini"));
    {
        QSettings ini(draft, QSettings::IniFormat);
        ini.beginGroup(Section);
        ini.setValue(QStringLiteral("Servidor"), Servidor);
        ini.setValue(QStringLiteral("ID"), ID);
        ini.endGroup();
        // Flushes now so that status() reports write errors and the draft exists before it is read
        // back.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    QFile in(draft);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = in.readAll();

    // The result of mkpath is not checked; a folder that cannot be made shows up as the open
    // failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(text) != text.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
