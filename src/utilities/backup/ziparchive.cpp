/*
 * Wraps libzip for single-file backups: write stores one file as one deflated entry, while list,
 * entries, extract and digest read an archive back. The file is fed to libzip by a callback
 * source, readSource, which reports progress on every block and fails the read when the caller
 * cancels; libzip does this reading while the archive is being closed. extract streams an entry
 * into a QSaveFile so the target only changes on success, and digest streams it into a SHA-256
 * hash. Every error pointer may be null; setError writes to it only when it is not.
 */
#include "utilities/backup/ziparchive.h"

#include "core/privatefiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <ctime>

namespace {

// Builds a libzip error from the code that zip_open returns and releases it again after copying
// its text.
QString zipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

void setError(QString* out, const QString& text) {
    if (out != nullptr)
        *out = text;
}

} // namespace

namespace {

// The file to archive, read by libzip through this source: every block read tells the
// progress, and a cancel makes the read fail, which stops the writing of the archive.
struct FileSource {
    // Opened lazily on ZIP_SOURCE_OPEN and closed on ZIP_SOURCE_CLOSE.
    QFile file;
    // The source's size taken before the writing starts; it is both the size reported to libzip
    // and the whole against which progress is measured.
    qint64 size = 0;
    // Bytes handed to libzip since the last open.
    qint64 done = 0;
    // Point at the caller's functions, so these must live until zip_close returns, which is when
    // the reading happens.
    const std::function<void(double)>* progress = nullptr;
    const std::function<bool()>* cancelled = nullptr;
    // The last error of the source, handed back to libzip on ZIP_SOURCE_ERROR.
    zip_error_t error{};
};

zip_int64_t readSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* src = static_cast<FileSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Resetting the count lets a reopened source report progress from the start again.
        src->done = 0;
        if (!src->file.isOpen() && !src->file.open(QIODevice::ReadOnly)) {
            zip_error_set(&src->error, ZIP_ER_OPEN, 0);
            return -1;
        }
        // Rewinds a file that is still open so that a second open reads it from its first byte.
        src->file.seek(0);
        return 0;
    case ZIP_SOURCE_READ: {
        // A cancel fails the current read; libzip then stops the close and the archive is not
        // written.
        if (*src->cancelled && (*src->cancelled)()) {
            zip_error_set(&src->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        const qint64 n = src->file.read(static_cast<char*>(data), qint64(length));
        if (n < 0) {
            zip_error_set(&src->error, ZIP_ER_READ, 0);
            return -1;
        }
        src->done += n;
        // With an empty source no share is reported, since it would divide by zero. Example: 3 MB
        // read of 4 MB gives 0.75.
        if (*src->progress && src->size > 0)
            (*src->progress)(qMin(1.0, double(src->done) / double(src->size)));
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        src->file.close();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // The modification time given to the entry is the moment of writing, not that of the
        // source file.
        st->size = zip_uint64_t(src->size);
        st->mtime = time(nullptr);
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        // Copies the stored error into libzip's buffer so that zip_strerror can later describe it.
        return zip_error_to_data(&src->error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Lists exactly the commands handled above; the -1 ends the list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        // Any other command libzip sends is refused as not supported.
        zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

bool write(const QString& archive, int flags, const QString& source, const QString& entryName,
           QString* error, const std::function<void(double)>& progress,
           const std::function<bool()>& cancelled) {
    FileSource src;
    src.file.setFileName(source);
    src.size = QFileInfo(source).size();
    src.progress = &progress;
    src.cancelled = &cancelled;
    zip_error_init(&src.error);
    // Releases the source's error on every return from here on.
    struct ErrorScope {
        zip_error_t* e;
        ~ErrorScope() { zip_error_fini(e); }
    } errorScope{&src.error};
    if (!QFileInfo(source).isFile()) {
        setError(error, QStringLiteral("%1: not found").arg(source));
        return false;
    }
    const QByteArray archiveName = QFile::encodeName(archive);
    int code = 0;
    zip_t* zip = zip_open(archiveName.constData(), flags, &code);
    // A file at the path that is not a zip, or is a damaged one, is replaced by a new empty
    // archive instead of failing the call.
    if (zip == nullptr && (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS))
        zip = zip_open(archiveName.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip == nullptr) {
        setError(error, zipError(code));
        return false;
    }
    zip_source_t* data = zip_source_function(zip, readSource, &src);
    const QByteArray name = entryName.toUtf8();
    const zip_int64_t index =
        data == nullptr ? -1 : zip_file_add(zip, name.constData(), data, ZIP_FL_OVERWRITE);
    if (index < 0) {
        setError(error, QString::fromLocal8Bit(zip_strerror(zip)));
        // The source is freed here only because zip_file_add failed and the archive never took it;
        // after a successful add the archive owns it.
        if (data != nullptr)
            zip_source_free(data);
        zip_discard(zip);
        return false;
    }
    // Deflate at level 9, the strongest compression.
    if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0) {
        setError(error, QString::fromLocal8Bit(zip_strerror(zip)));
        zip_discard(zip);
        return false;
    }
    // libzip writes the new archive to a temporary file beside it and renames it on close.
    if (zip_close(zip) != 0) {
        setError(error, QString::fromLocal8Bit(zip_strerror(zip)));
        // After a failed zip_close the handle is still open, so it is discarded to free it without
        // writing.
        zip_discard(zip);
        return false;
    }
    // What we archive holds patients' data.
    if (!makePrivateFile(archive))
        qWarning("cannot make %s private", qPrintable(archive));
    return true;
}

} // namespace

bool ZipArchive::store(const QString& archive, const QString& source, const QString& entryName,
                       QString* error, const std::function<void(double)>& progress,
                       const std::function<bool()>& cancelled) {
    // Keeps the other entries of an existing archive and adds or replaces this one.
    return write(archive, ZIP_CREATE, source, entryName, error, progress, cancelled);
}

bool ZipArchive::create(const QString& archive, const QString& source, const QString& entryName,
                        QString* error, const std::function<void(double)>& progress,
                        const std::function<bool()>& cancelled) {
    // Truncates any existing archive, so this entry is the only one.
    return write(archive, ZIP_CREATE | ZIP_TRUNCATE, source, entryName, error, progress, cancelled);
}

std::optional<QList<ZipArchive::Entry>> ZipArchive::list(const QString& archive, QString* error) {
    int code = 0;
    zip_t* zip =
        zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (zip == nullptr) {
        setError(error, zipError(code));
        return std::nullopt;
    }
    QList<Entry> result;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Entries whose details cannot be read, or that have no name, are left out of the list.
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || st.name == nullptr)
            continue;
        Entry entry;
        entry.name = QString::fromUtf8(st.name);
        entry.size = (st.valid & ZIP_STAT_SIZE) != 0 ? qint64(st.size) : 0;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // In a Unix-made archive the high 16 bits of the external attributes hold the file mode;
        // 0170000 masks its type and 0120000 is a symbolic link. Example: attributes 0xA1FF0000
        // give mode 0120777, so the entry is a link.
        if (zip_file_get_external_attributes(zip, zip_uint64_t(i), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX)
            entry.link = ((attributes >> 16) & 0170000) == 0120000;
        result.append(entry);
    }
    zip_discard(zip);
    return result;
}

QStringList ZipArchive::entries(const QString& archive) {
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    // An archive that cannot be opened yields the same empty list as an archive with no entries.
    if (zip == nullptr)
        return {};
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* name = zip_get_name(zip, zip_uint64_t(i), 0))
            names.append(QString::fromUtf8(name));
    zip_discard(zip);
    return names;
}

bool ZipArchive::extract(const QString& archive, const QString& entryName, const QString& target,
                         QString* error, const std::function<bool(double)>& progress,
                         bool* writeFailed) {
    // `writeFailed` tells a failure on the target's side (opening, writing, committing) from one
    // in reading the archive.
    const auto cannotWrite = [writeFailed] {
        if (writeFailed != nullptr)
            *writeFailed = true;
    };
    if (writeFailed != nullptr)
        *writeFailed = false;
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (zip == nullptr) {
        setError(error, zipError(code));
        return false;
    }
    bool ok = false;
    const QByteArray name = entryName.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // When the entry's size is unknown or zero the whole is taken as 1, so progress cannot divide
    // by zero and reaches 1 after the first block.
    const double total = zip_stat(zip, name.constData(), 0, &st) == 0 &&
                                 (st.valid & ZIP_STAT_SIZE) != 0 && st.size > 0
                             ? double(st.size)
                             : 1.0;
    if (zip_file_t* entry = zip_fopen(zip, name.constData(), 0)) {
        QSaveFile out(target);
        // QSaveFile writes beside `target` and replaces it only on commit, so a failed or
        // cancelled extraction leaves an existing target as it was.
        if (out.open(QIODevice::WriteOnly)) {
            constexpr qint64 BufferSize = qint64(1) << 20;
            QByteArray buffer(BufferSize, Qt::Uninitialized);
            zip_int64_t n = 0;
            double done = 0;
            ok = true;
            // zip_fread returns 0 at the end of the entry and a negative number on a read error;
            // each block is at most 1 MiB.
            while (ok && (n = zip_fread(entry, buffer.data(), zip_uint64_t(BufferSize))) > 0) {
                ok = out.write(buffer.constData(), n) == n;
                if (!ok) {
                    setError(error, out.errorString());
                    cannotWrite();
                }
                done += double(n);
                // A progress callback that answers false cancels the extraction.
                if (ok && progress && !progress(qMin(1.0, done / total))) {
                    ok = false;
                    setError(error, QStringLiteral("cancelled"));
                }
            }
            if (ok && n < 0) {
                // A checksum that does not match, or a truncated entry.
                ok = false;
                setError(error, QString::fromLocal8Bit(zip_file_strerror(entry)));
            }
            if (ok && !out.commit()) {
                ok = false;
                setError(error, out.errorString());
                cannotWrite();
            }
            // Drops everything written so far; the following commit is never reached on this path.
            if (!ok)
                out.cancelWriting();
            if (ok && !makePrivateFile(target))
                qWarning("cannot make %s private", qPrintable(target));
        } else {
            setError(error, out.errorString());
            cannotWrite();
        }
        zip_fclose(entry);
    } else {
        setError(error, QString::fromLocal8Bit(zip_strerror(zip)));
    }
    zip_discard(zip);
    return ok;
}

std::optional<QByteArray> ZipArchive::digest(const QString& archive, const QString& entryName,
                                             QString* error,
                                             const std::function<bool(double)>& progress) {
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (zip == nullptr) {
        setError(error, zipError(code));
        return std::nullopt;
    }
    std::optional<QByteArray> result;
    const QByteArray name = entryName.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    const double total = zip_stat(zip, name.constData(), 0, &st) == 0 &&
                                 (st.valid & ZIP_STAT_SIZE) != 0 && st.size > 0
                             ? double(st.size)
                             : 1.0;
    if (zip_file_t* entry = zip_fopen(zip, name.constData(), 0)) {
        // The hash is taken over the entry's decompressed bytes, read in 1 MiB blocks.
        QCryptographicHash hash(QCryptographicHash::Sha256);
        constexpr qint64 BufferSize = qint64(1) << 20;
        QByteArray buffer(BufferSize, Qt::Uninitialized);
        zip_int64_t n = 0;
        double done = 0;
        bool ok = true;
        while (ok && (n = zip_fread(entry, buffer.data(), zip_uint64_t(BufferSize))) > 0) {
            hash.addData(QByteArrayView(buffer.constData(), n));
            done += double(n);
            // As in extract, a progress callback that answers false cancels, and the result stays
            // empty.
            if (progress && !progress(qMin(1.0, done / total))) {
                ok = false;
                setError(error, QStringLiteral("cancelled"));
            }
        }
        // A read error, such as a checksum that does not match, sets the error and also leaves no
        // result, so only a complete read yields a digest.
        if (ok && n < 0)
            setError(error, QString::fromLocal8Bit(zip_file_strerror(entry)));
        else if (ok)
            result = hash.result();
        zip_fclose(entry);
    } else {
        setError(error, QString::fromLocal8Bit(zip_strerror(zip)));
    }
    zip_discard(zip);
    return result;
}
