#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

// Small zip operations over libzip for the backup archives.
class ZipArchive {
public:
    // Stores the file `source` in `archive` under `entryName` at maximum compression,
    // replacing an entry of that name; the archive is created when missing. The archive is
    // rewritten aside and renamed into place, so a failure leaves the old one as it was.
    // An archive that cannot be read is replaced by a new one.
    // `progress` hears the share written so far (0..1) while the archive is written; when
    // `cancelled` answers true the writing stops and the old archive stays.
    static bool store(const QString& archive, const QString& source, const QString& entryName,
                      QString* error = nullptr, const std::function<void(double)>& progress = {},
                      const std::function<bool()>& cancelled = {});
    // Writes a new archive holding only `source` as `entryName` (an older file at `archive` is
    // replaced only when the new one is complete).
    static bool create(const QString& archive, const QString& source, const QString& entryName,
                       QString* error = nullptr, const std::function<void(double)>& progress = {},
                       const std::function<bool()>& cancelled = {});

    // One entry as the archive's directory tells it.
    struct Entry {
        QString name;      // as stored, folder part included
        qint64 size = 0;   // uncompressed
        bool link = false; // a symbolic link recorded by a Unix zip program
    };
    // The archive's entries; nothing when the file is not a readable zip archive (`error`
    // then says why).
    static std::optional<QList<Entry>> list(const QString& archive, QString* error = nullptr);
    // The names of the archive's entries; empty when it cannot be read.
    static QStringList entries(const QString& archive);
    // The SHA-256 of the entry `entryName` as it reads back (its checksum checked too); nothing
    // when it does not read whole. `progress` hears the share read and stops it by answering
    // false.
    static std::optional<QByteArray> digest(const QString& archive, const QString& entryName,
                                            QString* error = nullptr,
                                            const std::function<bool(double)>& progress = {});
    // Writes the entry `entryName` of `archive` to the file `target` (written aside and renamed
    // into place, readable by the user only). A damaged entry (its checksum does not match)
    // fails. `progress` hears the share extracted (0..1) and stops it by answering false.
    // `writeFailed` tells a target that could not be written (disk full, no permission) from
    // an archive that could not be read.
    static bool extract(const QString& archive, const QString& entryName, const QString& target,
                        QString* error = nullptr, const std::function<bool(double)>& progress = {},
                        bool* writeFailed = nullptr);
};
