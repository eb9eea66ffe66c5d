/*
 * Compares a laid-out report document with stored reference files, either as text lines with one
 * per page item or as one page painted into an image. Each compare function first checks
 * updating(): when rewriting is on, it overwrites the stored file and reports success. Otherwise
 * it reads the stored file, and on a missing file or any mismatch it writes the actual result
 * under the failures folder and returns a message naming both paths. An empty returned string
 * means a pass. Text goes through pageLines; images go through pageImage and then compareImage,
 * with comparePageImage checking the page index first.
 */
#include "goldenpages.h"

#include "reports/engine/renderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <cmath>
#include <cstdlib>

namespace golden {

namespace {

// Converts millimetres to a whole number of hundredths, rounding to nearest with halves away from
// zero, so 12.3456 mm becomes 1234.56 and then "1235", and -0.004 mm becomes "0".
QString hundredths(double mm) {
    return QString::number(std::llround(mm * 100.0));
}

// Doubling the backslash and escaping quote, newline, tab and carriage return keeps every item on
// one line and keeps the escaping reversible; for example a"b followed by a newline comes out as
// "a\"b\n" including the outer quotes.
QString quoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('"'))
            out += QLatin1String("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// QSaveFile replaces the target only when commit() succeeds, so a failed open, write or commit
// returns false and leaves any earlier file untouched; the parent folder is created first because
// names may contain subfolders.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// The format is forced to PNG whatever the path's suffix; save() returning false is the only
// failure signal.
bool writeImage(const QString& path, const QImage& image) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}

} // namespace

// Only the exact integer 1 turns on rewriting; an unset, 0 or non-numeric variable means compare.
bool updating() {
    return qEnvironmentVariableIntValue("TAVORINE_UPDATE_GOLDEN") == 1;
}

QString goldenPath(const QString& name, const QString& extension) {
    // TAVORINE_GOLDEN_DIR must be a string literal, because it is joined to "/" at compile time
    // inside QStringLiteral; the name "labels/three_by_ten" with "txt" gives
    // <dir>/labels/three_by_ten.txt.
    return QStringLiteral(TAVORINE_GOLDEN_DIR "/") + name + QLatin1Char('.') + extension;
}

QString failurePath(const QString& name, const QString& suffix) {
    // Unlike goldenPath, the suffix carries its own dot, so it can be a compound suffix such as
    // ".actual.png".
    return QStringLiteral(TAVORINE_GOLDEN_FAILURES_DIR "/") + name + suffix;
}

QStringList pageLines(const report::Document& document) {
    QStringList lines;
    for (qsizetype page = 0; page < document.pages.size(); ++page) {
        for (const report::PageItem& item : document.pages.at(page).items) {
            // Pages are numbered from 1; an item named Title at 10 mm, 20.5 mm, sized 180 × 5 mm
            // with text Hi on the first page gives: 1 Title 1000 2050 18000 500 "Hi".
            QString line = QString::number(page + 1) + QLatin1Char(' ') + item.name +
                           QLatin1Char(' ') + hundredths(item.rect.x()) + QLatin1Char(' ') +
                           hundredths(item.rect.y()) + QLatin1Char(' ') +
                           hundredths(item.rect.width()) + QLatin1Char(' ') +
                           hundredths(item.rect.height()) + QLatin1Char(' ') + quoted(item.text);
            // The offset is appended only when it is nonzero, so the lines of most items do not
            // change.
            if (item.textOffset != 0.0)
                line += QStringLiteral(" offset=") + hundredths(item.textOffset);
            lines.append(line);
        }
    }
    return lines;
}

QString comparePages(const report::Document& document, const QString& name) {
    const QStringList actual = pageLines(document);
    QByteArray bytes = actual.join(QLatin1Char('\n')).toUtf8();
    // The trailing newline matches a stored file that ends in one; the reader below drops it again
    // before splitting.
    bytes += '\n';
    const QString stored = goldenPath(name, QStringLiteral("txt"));
    if (updating()) {
        if (!writeFile(stored, bytes))
            return QStringLiteral("cannot rewrite %1").arg(stored);
        qInfo("golden pages rewritten: %s", qPrintable(stored));
        return QString();
    }
    QFile file(stored);
    // With no readable stored file, the actual lines are still kept so they can be inspected or
    // copied into place.
    if (!file.open(QIODevice::ReadOnly)) {
        const QString kept = failurePath(name, QStringLiteral(".txt"));
        writeFile(kept, bytes);
        return QStringLiteral("no stored pages %1 (actual kept in %2; TAVORINE_UPDATE_GOLDEN=1 "
                              "writes them)")
            .arg(stored, kept);
    }
    QString expectedText = QString::fromUtf8(file.readAll());
    // Dropping one final newline stops split() from producing an empty last element; an empty file
    // becomes an empty list, which equals a document without items.
    if (expectedText.endsWith(QLatin1Char('\n')))
        expectedText.chop(1);
    const QStringList expected =
        expectedText.isEmpty() ? QStringList() : expectedText.split(QLatin1Char('\n'));
    if (expected == actual)
        return QString();
    const QString kept = failurePath(name, QStringLiteral(".txt"));
    writeFile(kept, bytes);
    qsizetype line = 0;
    while (line < expected.size() && line < actual.size() && expected[line] == actual[line])
        ++line;
    return QStringLiteral("pages differ from %1 at line %2:\n  expected: %3\n  actual:   %4\n"
                          "(%5 lines expected, %6 actual; actual kept in %7)")
        .arg(stored)
        .arg(line + 1)
        .arg(line < expected.size() ? expected[line] : QStringLiteral("<end>"),
             line < actual.size() ? actual[line] : QStringLiteral("<end>"))
        .arg(expected.size())
        .arg(actual.size())
        .arg(kept);
}

QImage pageImage(const report::Document& document, int index, const ImageOptions& options) {
    // All pages share document.pageSize. At the default 50 dpi, pxPerMm is about 1.9685, so a 210
    // × 297 mm page becomes 413 × 585 pixels after qRound.
    const double pxPerMm = options.dpi / 25.4;
    const QSize size(qRound(document.pageSize.width() * pxPerMm),
                     qRound(document.pageSize.height() * pxPerMm));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The index is not checked here; comparePageImage rejects indexes outside the document before
    // calling.
    report::renderPage(painter, document, index, pxPerMm);
    // The painter is ended before the image is returned, so all painting is finished on the copy
    // the caller receives.
    painter.end();
    return image;
}

QString compareImage(const QImage& actualImage, const QString& name, const ImageOptions& options) {
    // Converting both sides to RGB32 lets the scanlines be read as QRgb arrays and keeps a loaded
    // PNG's format or alpha from counting as a difference.
    const QImage actual = actualImage.convertToFormat(QImage::Format_RGB32);
    const QString stored = goldenPath(name, QStringLiteral("png"));
    if (updating()) {
        if (!writeImage(stored, actual))
            return QStringLiteral("cannot rewrite %1").arg(stored);
        qInfo("golden image rewritten: %s", qPrintable(stored));
        return QString();
    }
    const QString keptActual = failurePath(name, QStringLiteral(".actual.png"));
    // A QImage built from a path is null when the file is missing or cannot be decoded, and both
    // cases are handled as having no stored image.
    const QImage expectedImage(stored);
    if (expectedImage.isNull()) {
        writeImage(keptActual, actual);
        return QStringLiteral("no stored image %1 (actual kept in %2; TAVORINE_UPDATE_GOLDEN=1 "
                              "writes it)")
            .arg(stored, keptActual);
    }
    const QImage expected = expectedImage.convertToFormat(QImage::Format_RGB32);
    // Sizes must match before the pixel loop, which indexes both images by the actual image's
    // width and height.
    if (expected.size() != actual.size()) {
        writeImage(keptActual, actual);
        return QStringLiteral("image %1 is %2x%3, actual %4x%5 (kept in %6)")
            .arg(stored)
            .arg(expected.width())
            .arg(expected.height())
            .arg(actual.width())
            .arg(actual.height())
            .arg(keptActual);
    }
    // The difference picture: the actual page faded, differing pixels in red.
    QImage difference(actual.size(), QImage::Format_RGB32);
    qint64 differing = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const QRgb* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(difference.scanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            // The delta is the largest of the three channel differences (0 to 255); for example,
            // (200,100,50) against (180,130,50) gives 30, which is within the default tolerance of
            // 48.
            const int delta =
                qMax(qMax(qAbs(qRed(a[x]) - qRed(e[x])), qAbs(qGreen(a[x]) - qGreen(e[x]))),
                     qAbs(qBlue(a[x]) - qBlue(e[x])));
            worst = qMax(worst, delta);
            if (delta > options.channelTolerance) {
                ++differing;
                d[x] = qRgb(255, 0, 0);
            } else {
                // Maps grey 0..255 to 192..255, so the page stays faintly visible behind the red
                // marks.
                const int grey = 192 + qGray(a[x]) / 4;
                d[x] = qRgb(grey, grey, grey);
            }
        }
    }
    // Widening to qint64 before multiplying keeps large pages from overflowing int.
    const qint64 total = qint64(actual.width()) * actual.height();
    const double share = total > 0 ? double(differing) / double(total) : 0.0;
    // At 413 × 585 = 241,605 pixels, the default share of 0.005 passes up to 1,208 differing
    // pixels.
    if (share <= options.maxDifferingShare)
        return QString();
    const QString keptDifference = failurePath(name, QStringLiteral(".difference.png"));
    // Images are kept only on failure, so passing runs leave the failures folder alone.
    writeImage(keptActual, actual);
    writeImage(keptDifference, difference);
    return QStringLiteral("image differs from %1: %2 of %3 pixels (%4 %, allowed %5 %) differ by "
                          "more than %6 (worst %7); actual kept in %8, difference in %9")
        .arg(stored)
        .arg(differing)
        .arg(total)
        .arg(share * 100.0, 0, 'f', 3)
        .arg(options.maxDifferingShare * 100.0, 0, 'f', 3)
        .arg(options.channelTolerance)
        .arg(worst)
        .arg(keptActual, keptDifference);
}

QString comparePageImage(const report::Document& document, int index, const QString& name,
                         const ImageOptions& options) {
    // Indexes are zero-based, but the message shows the page number from 1.
    if (index < 0 || index >= document.pages.size())
        return QStringLiteral("the document has no page %1").arg(index + 1);
    return compareImage(pageImage(document, index, options), name, options);
}

} // namespace golden
