/*
 * Builds the rows of the file-browse list and walks folders to find them. FileSearch::search
 * splits the mask text with fileMasks and hands the patterns to searchFolder, which recurses
 * depth-first through the folder tree. Each folder raises the folder counter and goes to onFolder.
 * Each matching file raises the file counter, is turned into a FoundFile by describeFile and goes
 * to onFile. idle runs after each file and each subfolder so the caller can keep its window alive
 * and call cancel, which the walk checks before each folder; reset clears the counters and the
 * flag between searches.
 */
#include "registers/filesearch.h"

#include "core/apppaths.h"
#include "core/brformat.h"
#include "core/folderfiles.h"

#include <QDir>
#include <QRegularExpression>

QString FoundFile::dateText() const {
    return BrFormat::format(modified, BrFormat::shortDateFormat() + QLatin1Char(' ') +
                                          BrFormat::longTimeFormat());
}

QString FoundFile::sizeText() const {
    return BrFormat::fileSize(size);
}

// Read-only is checked first, so a hidden read-only file still reads "Somente leitura".
QString FoundFile::attributeText() const {
    if (readOnly)
        return QStringLiteral("Somente leitura");
    if (info.isHidden())
        return QStringLiteral("Arquivo oculto");
    if (isSystemFile(info))
        return QStringLiteral("Arquivo de sistema");
    return QStringLiteral("Arquivo comum");
}

// A read-only file reads "Inativo" even when it is the database in use, since that test comes
// first.
QString FoundFile::situationText() const {
    if (readOnly)
        return QStringLiteral("Inativo");
    return inUse ? QStringLiteral("Em uso") : QStringLiteral("Disponível");
}

FoundFile describeFile(const QFileInfo& info, const QString& openDatabase) {
    FoundFile f;
    f.info = info;
    f.name = info.fileName();
    f.folder = withTrailingSlash(info.absolutePath());
    f.modified = info.lastModified();
    f.size = info.size();
    f.readOnly = isReadOnlyFile(info);
    // An empty openDatabase means no database is open, so no row is marked in use; otherwise the
    // two file infos are compared.
    f.inUse = !openDatabase.isEmpty() && info == QFileInfo(openDatabase);
    return f;
}

// Goes through situationText, so a file that is both read-only and in use reads "Inativo" and
// takes the ReadOnly colour.
unsigned FileRowColors::of(const FoundFile& file) {
    if (file.situationText() == QLatin1String("Em uso"))
        return InUse;
    return file.readOnly ? ReadOnly : Normal;
}

QStringList fileMasks(const QString& mask) {
    QStringList out;
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    const QStringList parts = mask.split(separators, Qt::SkipEmptyParts);
    for (QString part : parts) {
        // A mask names files, never a folder: anything before the last separator goes.
        part.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // For example "C:\dados\*.fdb; *.bak" gives "*.fdb" and "*.bak". A part with no separator
        // gives -1 + 1 = 0 and is kept whole, while "dir/" becomes empty and is dropped below.
        part = part.mid(part.lastIndexOf(QLatin1Char('/')) + 1);
        if (!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."))
            out.append(part);
    }
    return out;
}

void FileSearch::reset() {
    m_cancelled = false;
    m_files = 0;
    m_folders = 0;
}

void FileSearch::search(const QString& folder, const QString& mask, bool subfolders) {
    const QStringList masks = fileMasks(mask);
    // With no usable pattern or no folder nothing is searched, and the counters keep their values.
    if (masks.isEmpty() || folder.isEmpty())
        return;
    searchFolder(withTrailingSlash(folder), masks, subfolders);
}

void FileSearch::searchFolder(const QString& folder, const QStringList& masks, bool subfolders) {
    if (m_cancelled)
        return;
    ++m_folders;
    if (onFolder)
        onFolder(folder);
    const QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(
        masks, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : files) {
        ++m_files;
        if (onFile)
            onFile(describeFile(info, openDatabase));
        if (idle)
            idle();
    }
    if (!subfolders)
        return;
    // Linked folders are not followed: they may lead back up the tree.
    const QStringList children = dir.entryList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString& child : children) {
        if (m_cancelled)
            return;
        // A folder named "assembly", in any letter case, is skipped along with everything beneath
        // it.
        if (child.compare(QLatin1String("assembly"), Qt::CaseInsensitive) == 0)
            continue;
        if (idle)
            idle();
        searchFolder(folder + child + QLatin1Char('/'), masks, subfolders);
    }
}
