#pragma once

#include <functional>

#include <QString>
#include <QStringList>

// Small zip operations over libzip for the backup archives.
class ZipArchive {
public:
    // Stores the file `source` in `archive` under `entryName` at maximum compression,
    // replacing an entry of that name; the archive is created when missing. The archive is
    // rewritten aside and renamed into place, so a failure leaves the old one as it was.
    // An archive that cannot be read is replaced by a new one.
    // `progress` hears the share written so far (0..1) while the archive is written.
    static bool store(const QString& archive, const QString& source, const QString& entryName,
                      QString* error = nullptr, const std::function<void(double)>& progress = {});
    // The names of the archive's entries; empty when it cannot be read.
    static QStringList entries(const QString& archive);
    // Writes the entry `entryName` of `archive` to the file `target`.
    static bool extract(const QString& archive, const QString& entryName, const QString& target);
};
