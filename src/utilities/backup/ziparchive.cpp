#include "utilities/backup/ziparchive.h"

#include "core/privatefiles.h"

#include <QFile>
#include <QSaveFile>

#include <zip.h>

namespace {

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

struct Callbacks {
    const std::function<void(double)>* progress;
    const std::function<bool()>* cancelled;
};

bool write(const QString& archive, int flags, const QString& source, const QString& entryName,
           QString* error, const std::function<void(double)>& progress,
           const std::function<bool()>& cancelled) {
    const QByteArray archiveName = QFile::encodeName(archive);
    int code = 0;
    zip_t* zip = zip_open(archiveName.constData(), flags, &code);
    if (zip == nullptr && (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS))
        zip = zip_open(archiveName.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (zip == nullptr) {
        setError(error, zipError(code));
        return false;
    }
    zip_source_t* data = zip_source_file(zip, QFile::encodeName(source).constData(), 0, -1);
    const QByteArray name = entryName.toUtf8();
    const zip_int64_t index =
        data == nullptr ? -1 : zip_file_add(zip, name.constData(), data, ZIP_FL_OVERWRITE);
    if (index < 0) {
        setError(error, QString::fromLocal8Bit(zip_strerror(zip)));
        if (data != nullptr)
            zip_source_free(data);
        zip_discard(zip);
        return false;
    }
    if (zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0) {
        setError(error, QString::fromLocal8Bit(zip_strerror(zip)));
        zip_discard(zip);
        return false;
    }
    Callbacks callbacks{&progress, &cancelled};
    if (progress)
        zip_register_progress_callback_with_state(
            zip, 0.01,
            [](zip_t*, double share, void* state) {
                (*static_cast<Callbacks*>(state)->progress)(share);
            },
            nullptr, &callbacks);
    if (cancelled)
        zip_register_cancel_callback_with_state(
            zip,
            [](zip_t*, void* state) -> int {
                return (*static_cast<Callbacks*>(state)->cancelled)() ? 1 : 0;
            },
            nullptr, &callbacks);
    // libzip writes the new archive to a temporary file beside it and renames it on close.
    if (zip_close(zip) != 0) {
        setError(error, QString::fromLocal8Bit(zip_strerror(zip)));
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
    return write(archive, ZIP_CREATE, source, entryName, error, progress, cancelled);
}

bool ZipArchive::create(const QString& archive, const QString& source, const QString& entryName,
                        QString* error, const std::function<void(double)>& progress,
                        const std::function<bool()>& cancelled) {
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
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || st.name == nullptr)
            continue;
        Entry entry;
        entry.name = QString::fromUtf8(st.name);
        entry.size = (st.valid & ZIP_STAT_SIZE) != 0 ? qint64(st.size) : 0;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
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
                         QString* error, const std::function<bool(double)>& progress) {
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
    const double total = zip_stat(zip, name.constData(), 0, &st) == 0 &&
                                 (st.valid & ZIP_STAT_SIZE) != 0 && st.size > 0
                             ? double(st.size)
                             : 1.0;
    if (zip_file_t* entry = zip_fopen(zip, name.constData(), 0)) {
        QSaveFile out(target);
        if (out.open(QIODevice::WriteOnly)) {
            constexpr qint64 BufferSize = qint64(1) << 20;
            QByteArray buffer(BufferSize, Qt::Uninitialized);
            zip_int64_t n = 0;
            double done = 0;
            ok = true;
            while (ok && (n = zip_fread(entry, buffer.data(), zip_uint64_t(BufferSize))) > 0) {
                ok = out.write(buffer.constData(), n) == n;
                if (!ok)
                    setError(error, out.errorString());
                done += double(n);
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
            }
            if (!ok)
                out.cancelWriting();
            if (ok && !makePrivateFile(target))
                qWarning("cannot make %s private", qPrintable(target));
        } else {
            setError(error, out.errorString());
        }
        zip_fclose(entry);
    } else {
        setError(error, QString::fromLocal8Bit(zip_strerror(zip)));
    }
    zip_discard(zip);
    return ok;
}
