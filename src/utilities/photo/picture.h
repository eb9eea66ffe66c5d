#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The pictures of the records (patient photo, clinic logo): what is stored is never larger
// than 600 x 600, upright, as JPEG (quality 85) or, when it has transparent pixels, as PNG.

constexpr int MaxPictureSide = 600;
// Files larger than this, or pictures of more pixels than this, are refused unread.
constexpr qint64 MaxPictureFileBytes = 64LL * 1024 * 1024;
constexpr qint64 MaxPicturePixels = 100LL * 1000 * 1000;

struct StoredPicture {
    QImage image;      // as stored (fitted, upright)
    QByteArray bytes;  // the encoded picture
    QByteArray format; // "JPEG" or "PNG"
};

// The size `size` takes inside MaxPictureSide x MaxPictureSide, proportions kept, never
// enlarged.
QSize fittedPictureSize(const QSize& size);

// Fits and encodes a picture (a camera frame, or a decoded file).
StoredPicture storePicture(const QImage& image);

// Reads the picture file at `path`: turned upright as its EXIF orientation says, decoded at
// the reduced size where the format allows it (JPEG), fitted and encoded as storePicture.
// On failure `error` holds what the user is told.
struct PictureLoad {
    StoredPicture picture;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
PictureLoad loadPictureFile(const QString& path);

QString pictureMissingMessage(const QString& path);
QString pictureUnreadableMessage(const QString& path);
