/*
 * Checks loadPictureFile on files written into a temporary directory. It covers EXIF orientation
 * applied so the picture is stored upright, fitting into 600 x 600 without enlarging, and keeping
 * PNG versus re-encoding as JPEG. It also covers the error text for files that are missing, empty,
 * not pictures, or whose header claims too many pixels. Accepted loads are checked through the
 * decoded image and by decoding the stored bytes again, so what is stored matches what is shown.
 */
#include "utilities/photo/picture.h"

#include "photofixtures.h"

#include "support/testmain.h"
#include <QImageReader>

using namespace photofixtures;

namespace {

// Loose thresholds: JPEG compression shifts pure red and blue and blurs the seam, so exact values
// would fail.
bool reddish(QRgb c) {
    return qRed(c) > 180 && qBlue(c) < 80;
}
bool bluish(QRgb c) {
    return qBlue(c) > 180 && qRed(c) < 80;
}

} // namespace

class TestPicture : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    // A 1200 x 800 photo whose left half is red, tagged with each orientation: stored upright,
    // fitted into 600 x 600, as JPEG. `top` and `left` name the colour found at the middle of
    // the top edge and of the left edge.
    void orientation_data() {
        // 1200 x 800 fitted into 600 x 600 is halved: 600 x 400 when kept landscape (1, 3), 400 x
        // 600 when turned a quarter (6, 8).
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        // Only one of left and top decides each row; the other is mixed, because the seam between
        // the halves crosses the middle of that edge.
        QTest::newRow("1 as stored") << 1 << QSize(600, 400) << "red"
                                     << "mixed";
        QTest::newRow("3 upside down") << 3 << QSize(600, 400) << "blue"
                                       << "mixed";
        QTest::newRow("6 phone held upright") << 6 << QSize(400, 600) << "mixed"
                                              << "red";
        QTest::newRow("8 turned the other way") << 8 << QSize(400, 600) << "mixed"
                                                << "blue";
    }
    void orientation() {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QString, left);
        QFETCH(QString, top);
        const QString file = path(QStringLiteral("o%1.jpg").arg(orientation));
        QVERIFY(writeFile(file, jpegWithOrientation(halves({1200, 800}), orientation)));
        const PictureLoad load = loadPictureFile(file);
        QVERIFY2(load.ok(), qPrintable(load.error));
        QCOMPARE(load.picture.format, QByteArray("JPEG"));
        QCOMPARE(load.picture.image.size(), size);
        // What is stored reads back the same way (no orientation left to apply).
        QImage stored;
        QVERIFY(stored.loadFromData(load.picture.bytes, "JPEG"));
        QCOMPARE(stored.size(), size);
        const auto colour = [](QRgb c) {
            return reddish(c)  ? QStringLiteral("red")
                   : bluish(c) ? QStringLiteral("blue")
                               : QStringLiteral("mixed");
        };
        // Samples 5 pixels in from each edge, away from the border, at the middle of the other
        // axis.
        const int w = stored.width(), h = stored.height();
        const QString leftSeen = colour(stored.pixel(5, h / 2));
        const QString rightSeen = colour(stored.pixel(w - 5, h / 2));
        const QString topSeen = colour(stored.pixel(w / 2, 5));
        const QString bottomSeen = colour(stored.pixel(w / 2, h - 5));
        // Landscape rows are judged by the left edge, portrait rows by the top edge; the opposite
        // edge must differ, which rules out a picture of one colour.
        if (left != QLatin1String("mixed")) {
            QCOMPARE(leftSeen, left);
            QVERIFY(rightSeen != left);
        } else {
            QCOMPARE(topSeen, top);
            QVERIFY(bottomSeen != top);
        }
    }

    void formats_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        const auto encoded = [](const QImage& image, const char* format) {
            QByteArray out;
            QBuffer b(&out);
            b.open(QIODevice::WriteOnly);
            image.save(&b, format);
            return out;
        };
        // Only the green square is opaque, so the alpha is in use and PNG is kept; 800 x 400 is
        // halved to 600 x 300.
        QImage transparent(800, 400, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        QPainter(&transparent).fillRect(100, 100, 200, 200, Qt::green);
        // Has an alpha channel but every pixel is opaque, so it is re-encoded as JPEG.
        QImage opaqueAlpha(300, 300, QImage::Format_ARGB32);
        opaqueAlpha.fill(Qt::yellow);
        // 100 x 100 already fits, so only the format changes.
        QImage bmp = halves({100, 100}).convertToFormat(QImage::Format_RGB16);
        QTest::newRow("png with transparency stays png")
            << "logo.png" << encoded(transparent, "PNG") << QSize(600, 300) << QByteArray("PNG");
        QTest::newRow("png with an unused alpha becomes jpeg")
            << "flat.png" << encoded(opaqueAlpha, "PNG") << QSize(300, 300) << QByteArray("JPEG");
        QTest::newRow("old 16-bit bitmap")
            << "old.BMP" << encoded(bmp, "BMP") << QSize(100, 100) << QByteArray("JPEG");
        QTest::newRow("small photo not enlarged")
            << "small.jpg" << jpegWithOrientation(halves({120, 90}), 1) << QSize(120, 90)
            << QByteArray("JPEG");
        // 300 x 1500 fitted to 600 high is a factor of 0.4: 120 x 600.
        QTest::newRow("tall picture fitted") << "tall.png" << encoded(halves({300, 1500}), "PNG")
                                             << QSize(120, 600) << QByteArray("JPEG");
    }
    void formats() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QVERIFY(writeFile(path(name), bytes));
        const PictureLoad load = loadPictureFile(path(name));
        QVERIFY2(load.ok(), qPrintable(load.error));
        QCOMPARE(load.picture.image.size(), size);
        QCOMPARE(load.picture.format, format);
        QCOMPARE(QImage::fromData(load.picture.bytes).size(), size);
    }

    void refused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // nothing written when null
        QTest::addColumn<QString>("message");
        const QString notPicture = QStringLiteral("O arquivo não contém uma imagem: ");
        // Begins like a JPEG but the rest is filler; it must get the same message as plain text.
        QByteArray corrupt("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
        corrupt += QByteArray(4000, '\x5A');
        QTest::newRow("corrupt jpeg") << "corrupt.jpg" << corrupt << notPicture;
        QTest::newRow("text named jpg")
            << "notes.jpg" << QByteArray("receita: dipirona\n") << notPicture;
        QTest::newRow("empty file") << "empty.png" << QByteArray("") << notPicture;
        QTest::newRow("missing") << "missing.jpg" << QByteArray() << "O arquivo ";
    }
    void refused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // A null byte array means no file is written; that row's message is compared whole against
        // pictureMissingMessage, the others as prefix plus path.
        if (!bytes.isNull())
            QVERIFY(writeFile(path(name), bytes));
        const PictureLoad load = loadPictureFile(path(name));
        QVERIFY(!load.ok());
        // A refused load carries no bytes, so a caller cannot store anything by mistake.
        QVERIFY(load.picture.bytes.isEmpty());
        if (bytes.isNull())
            QCOMPARE(load.error, pictureMissingMessage(path(name)));
        else
            QCOMPARE(load.error, message + path(name));
    }

    // A picture whose header claims more pixels than allowed is refused before decoding.
    void hugeDimensionsRefused() {
        // A valid 16 x 16 JPEG whose frame header is then edited; sof + 5 skips the marker (2),
        // the length (2) and the precision (1) to reach height and width.
        QByteArray jpeg = jpegWithOrientation(halves({16, 16}), 1);
        // The frame header (FF C0, length, precision, height, width): 20000 x 20000.
        const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
        QVERIFY(sof > 0);
        const char dims[4] = {0x4E, 0x20, 0x4E, 0x20};
        jpeg.replace(sof + 5, 4, QByteArray(dims, 4));
        QVERIFY(writeFile(path("huge.jpg"), jpeg));
        QImageReader reader(path("huge.jpg"));
        // QImageReader reads the size from the header alone, which confirms the edit took effect
        // before loadPictureFile is tried.
        QCOMPARE(reader.size(), QSize(20000, 20000)); // what the header claims
        const PictureLoad load = loadPictureFile(path("huge.jpg"));
        // 20000 x 20000 is 400 million pixels; the error must be the unreadable-picture message
        // for that path.
        QCOMPARE(load.error, pictureUnreadableMessage(path("huge.jpg")));
    }
};

TAVORINE_TEST_MAIN(TestPicture)
#include "tst_picture.moc"
