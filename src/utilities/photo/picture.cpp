/*
 * Turns pictures into their stored form. fittedPictureSize bounds the size, and storePicture
 * scales and encodes. loadPictureFile refuses files by byte size and pixel count before decoding,
 * then decodes upright and, where it can, already reduced, and passes the result to storePicture.
 */
#include "utilities/photo/picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

QString pictureMissingMessage(const QString& path) {
    return QStringLiteral("O arquivo ") + path + QStringLiteral(" não existe!");
}

QString pictureUnreadableMessage(const QString& path) {
    return QStringLiteral("O arquivo não contém uma imagem: ") + path;
}

QSize fittedPictureSize(const QSize& size) {
    // Example: 1200 x 800 becomes 600 x 400. 6000 x 5 scales to 600 x 0 by integer division, and
    // expandedTo raises that to 600 x 1.
    if (size.isEmpty())
        return size;
    if (size.width() <= MaxPictureSide && size.height() <= MaxPictureSide)
        return size;
    return size.scaled(MaxPictureSide, MaxPictureSide, Qt::KeepAspectRatio).expandedTo({1, 1});
}

namespace {

// A picture with an alpha channel but only opaque pixels counts as opaque, so it still goes to
// JPEG.
bool hasTransparentPixels(const QImage& image) {
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) < 255)
                return true;
    }
    return false;
}

} // namespace

StoredPicture storePicture(const QImage& image) {
    StoredPicture out;
    const QSize size = fittedPictureSize(image.size());
    out.image = size == image.size()
                    ? image
                    : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const bool transparent = hasTransparentPixels(out.image);
    out.format = transparent ? QByteArrayLiteral("PNG") : QByteArrayLiteral("JPEG");
    // JPEG has no alpha, so opaque pictures are flattened to RGB32. PNG keeps the default
    // compression (-1) and JPEG uses quality 85.
    if (!transparent)
        out.image = out.image.convertToFormat(QImage::Format_RGB32);
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    out.image.save(&buffer, out.format.constData(), transparent ? -1 : 85);
    return out;
}

PictureLoad loadPictureFile(const QString& path) {
    PictureLoad out;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        out.error = pictureMissingMessage(path);
        return out;
    }
    // The error is set before the checks so each early return carries it. It is cleared only after
    // a successful decode.
    out.error = pictureUnreadableMessage(path);
    if (info.size() > MaxPictureFileBytes)
        return out;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!reader.canRead() || stored.isEmpty() ||
        qint64(stored.width()) * stored.height() > MaxPicturePixels)
        return out;
    // The reduced size is given in the file's own orientation: a quarter turn swaps it.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize fitted = fittedPictureSize(upright);
    // The scaled size applies before the turn. Example: a stored 4000 x 3000 with a quarter turn
    // is 3000 x 4000 upright and is fitted to 450 x 600, so the reader is asked for 600 x 450.
    if (fitted != upright)
        reader.setScaledSize(turned ? fitted.transposed() : fitted);
    QImage image = reader.read();
    if (image.isNull())
        return out;
    out.picture = storePicture(image);
    out.error.clear();
    return out;
}
