/*
 * Decides where the program installs and copies it there. find combines the running file's folder,
 * the remembered SoftPath and the database name into a Finding: the folder to offer and, when
 * holdsInstallation recognises one, the existing installation, which means update mode. install
 * then writes the menu entry, the help resources, Qt's Portuguese texts, a manifest of the files
 * written, and the program file last, copying files through copyWhole's write-aside-then-rename.
 * isPackageFolder keeps both finding and installing out of system package folders.
 */
#include "utilities/install/installation.h"

#include "utilities/shortcut/desktopshortcut.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSaveFile>

namespace installation {

namespace {

// Makes a prefix test match a whole path component: "/usr" and "/usr/" both become "/usr/", while
// "/usrx/" does not start with "/usr/".
QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString programFileName() {
    return QStringLiteral("tavorine");
}

bool isInstallerName(const QString& programFile) {
    const QFileInfo info(programFile);
    // A link's own name does not count: "clinica" -> tavorine runs the program.
    const QString real = info.canonicalFilePath();
    QString name = QFileInfo(real.isEmpty() ? programFile : real).fileName();
#ifdef Q_OS_WIN
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
#endif
    // True when the names differ, ignoring case: "tavorine-setup" runs as the installer, while
    // "Tavorine", or "TAVORINE.EXE" on Windows once the suffix is cut, does not.
    return name.compare(programFileName(), Qt::CaseInsensitive) != 0;
}

QString programsFolder() {
    return QDir::homePath() + QStringLiteral("/.local/opt/tavorine");
}

bool isPackageFolder(const QString& folder) {
    // Links are resolved first, so a link in the home folder that points into /opt still counts as
    // a package folder; a folder that does not exist is checked by its cleaned name.
    const QString real = QFileInfo(folder).canonicalFilePath();
    const QString path = withSlash(QDir::cleanPath(real.isEmpty() ? folder : real));
    for (const char* system :
         {"/usr/", "/opt/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/etc/", "/var/lib/", "/snap/"})
        if (path.startsWith(QLatin1String(system)))
            return true;
    return false;
}

bool holdsInstallation(const QString& folder, const QString& databaseFileName) {
    if (folder.isEmpty() || isPackageFolder(folder))
        return false;
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(programFileName())).isFile() ||
        QFileInfo(dir.filePath(QStringLiteral("Tavorine.ABS"))).isFile())
        return true;
    // Only the database's file name is matched, inside folder: "/data/x.abs" is looked for as
    // folder/x.abs, and an empty databaseFileName skips this test.
    const QString database = QFileInfo(databaseFileName).fileName();
    return !database.isEmpty() && QFileInfo(dir.filePath(database)).isFile();
}

Finding find(const QString& installerFolder, const QString& softPath,
             const QString& databaseFileName) {
    Finding f;
    // The installer's own folder is offered only when the program already sits beside it, for
    // example when it is run from an installation folder; otherwise the user's programs folder is
    // offered.
    const bool programBeside =
        !installerFolder.isEmpty() && !isPackageFolder(installerFolder) &&
        QFileInfo(QDir(installerFolder).filePath(programFileName())).isFile();
    f.path = programBeside ? QDir::cleanPath(installerFolder) : programsFolder();
    // The remembered SoftPath takes precedence over the offered folder when both hold an
    // installation.
    if (holdsInstallation(softPath, databaseFileName))
        f.existing = QDir::cleanPath(softPath);
    else if (holdsInstallation(f.path, databaseFileName))
        f.existing = f.path;
    // In update mode the offered folder is replaced by the existing installation's folder.
    if (f.updateMode())
        f.path = f.existing;
    return f;
}

QString manifestFileName() {
    return QStringLiteral("tavorine.manifest");
}

QString copyFailedMessage(const QString& folder, const QString& reason) {
    return QStringLiteral("Não foi possível copiar o programa para a pasta '") +
           QDir::toNativeSeparators(folder) + QStringLiteral("': ") + reason;
}

namespace {

// Readable is rw-r--r-- for data files; Executable adds execute for owner, group and others,
// giving 0755.
constexpr QFileDevice::Permissions Readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions Executable =
    Readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// Copies `source` over `target` through a file beside it renamed at the end, with `permissions`.
bool copyWhole(const QString& source, const QString& target, QFileDevice::Permissions permissions,
               QString* why, const std::function<void(double)>& progress = {}) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("o arquivo %1 não pôde ser lido").arg(source);
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *why = out.errorString();
        return false;
    }
    const qint64 total = in.size();
    qint64 done = 0;
    // Reads of 1 MiB bound the memory used and pace the progress calls: a 3.5 MiB file reports
    // about 0.29, 0.57, 0.86 and 1.0.
    constexpr qint64 Chunk = qint64(1) << 20;
    while (!in.atEnd()) {
        const QByteArray block = in.read(Chunk);
        // An empty block without an error is written as nothing. A read error or a short write
        // aborts, and cancelWriting drops the temporary file so the target keeps its old contents.
        if ((block.isEmpty() && in.error() != QFileDevice::NoError) ||
            out.write(block) != block.size()) {
            *why = out.error() != QFileDevice::NoError ? out.errorString() : in.errorString();
            out.cancelWriting();
            return false;
        }
        done += block.size();
        if (progress)
            progress(total > 0 ? double(done) / double(total) : 1.0);
    }
    if (!out.setPermissions(permissions) || !out.commit()) {
        *why = out.errorString();
        out.cancelWriting();
        return false;
    }
    return true;
}

} // namespace

bool install(const QString& source, const QString& folder, QString* error,
             const std::function<void(double)>& progress) {
    QString why;
    // Every failure returns through this lambda, which wraps the reason in the user's message only
    // when an error string was passed.
    const auto failed = [&](const QString& reason) {
        if (error != nullptr)
            *error = copyFailedMessage(folder, reason);
        return false;
    };
    if (isPackageFolder(folder))
        return failed(QStringLiteral("a pasta pertence aos pacotes do sistema"));
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("a pasta não pôde ser criada"));
    const QDir dir(folder);
    const QString program = dir.filePath(programFileName());
    QStringList written;

    const shortcut::Places places = shortcut::standardPlaces();
    // A non-empty result names the file that could not be written and ends the install with that
    // name in the message.
    if (const QString bad = shortcut::create(places, program, QStringLiteral("Tavorine"), false);
        !bad.isEmpty())
        return failed(QStringLiteral("o arquivo %1 não pôde ser gravado").arg(bad));
    // Paths are appended to written in the order they are produced; the list becomes the manifest,
    // one path per line.
    written << places.applications + QLatin1Char('/') + shortcut::entryFileName();
    // The entry's icon, in the folder of its size: listed so that a removal takes it too.
    const QDir icons(places.icons);
    for (const QString& size : icons.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (const QString icon = icons.filePath(size + QStringLiteral("/apps/tavorine.png"));
            QFileInfo(icon).isFile())
            written << icon;

    // The pages go to "ajuda" inside the installation folder, apart from the data folder's "Ajuda"
    // that help::folder uses.
    const QString help = dir.filePath(QStringLiteral("ajuda"));
    if (!QDir().mkpath(help))
        return failed(QStringLiteral("a pasta %1 não pôde ser criada").arg(help));
    const QDir pages(QStringLiteral(":/help"));
    // Every file under :/help is copied, not only the .html pages, and each one is recorded for
    // the manifest.
    for (const QString& page : pages.entryList(QDir::Files)) {
        const QString target = help + QLatin1Char('/') + page;
        if (!copyWhole(pages.filePath(page), target, Readable, &why))
            return failed(why);
        written << target;
    }

    // Qt's texts in Portuguese beside the program: an installation of the user's does not
    // bring the system's translations package along.
    const QString qtTexts =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_pt_BR.qm");
    if (QFileInfo(qtTexts).isFile()) {
        const QString target = dir.filePath(QStringLiteral("qtbase_pt_BR.qm"));
        if (!copyWhole(qtTexts, target, Readable, &why))
            return failed(why);
        written << target;
    }

    // The program is listed before it is copied, so the manifest written next already names it.
    written << program;
    QSaveFile manifest(dir.filePath(manifestFileName()));
    if (!manifest.open(QIODevice::WriteOnly) ||
        manifest.write((written.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0 ||
        !manifest.commit())
        return failed(manifest.errorString());

    // The program last: until it is whole in place, the older one runs.
    if (!copyWhole(source, program, Executable, &why, progress))
        return failed(why);
    return true;
}

} // namespace installation
