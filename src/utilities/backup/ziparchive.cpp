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

bool ZipArchive::store(const QString& archive, const QString& source, const QString& entryName,
                       QString* error, const std::function<void(double)>& progress) {
    const QByteArray archiveName = QFile::encodeName(archive);
    int code = 0;
    zip_t* zip = zip_open(archiveName.constData(), ZIP_CREATE, &code);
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
    if (progress)
        zip_register_progress_callback_with_state(
            zip, 0.01,
            [](zip_t*, double share, void* state) {
                (*static_cast<const std::function<void(double)>*>(state))(share);
            },
            nullptr, const_cast<std::function<void(double)>*>(&progress));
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

bool ZipArchive::extract(const QString& archive, const QString& entryName, const QString& target) {
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (zip == nullptr)
        return false;
    bool ok = false;
    if (zip_file_t* entry = zip_fopen(zip, entryName.toUtf8().constData(), 0)) {
        QSaveFile out(target);
        if (out.open(QIODevice::WriteOnly)) {
            char buffer[1 << 16];
            zip_int64_t n = 0;
            ok = true;
            while (ok && (n = zip_fread(entry, buffer, sizeof buffer)) > 0)
                ok = out.write(buffer, n) == n;
            ok = ok && n == 0 && out.commit();
            if (ok && !makePrivateFile(target))
                qWarning("cannot make %s private", qPrintable(target));
        }
        zip_fclose(entry);
    }
    zip_discard(zip);
    return ok;
}
