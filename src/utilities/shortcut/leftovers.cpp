/*
 * Clears two kinds of leftovers from a folder: the error report's screen picture, matched by exact
 * name, at once, and dated report archives or texts once older than 30 days; every other file
 * stays.
 */
#include "utilities/shortcut/leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

int ExcluirDownloads(const QString& folder, const QDateTime& now) {
    // "TavorineErro-yyyyMMdd-HHmmss.zip" / ".txt", as the error report names them.
    static const QRegularExpression report(
        QStringLiteral("^TavorineErro-\\d{8}-\\d{6}\\.(zip|txt)$"));
    // daysTo counts midnights passed, so a report last changed 31 days before now is removed and
    // one changed exactly 30 days before stays.
    constexpr int KeptDays = 30;
    int removed = 0;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        const bool picture = name == QLatin1String("TavorineErro.bmp");
        const bool oldReport =
            report.match(name).hasMatch() && file.lastModified().daysTo(now) > KeptDays;
        if ((picture || oldReport) && QFile::remove(file.absoluteFilePath()))
            ++removed;
    }
    return removed;
}
