/*
 * Tests the layout file: toJson and fromJson turn a Layout into JSON text and back, and
 * writeLayout and readLayout do the same through a file with messages that name the path.
 * fullLayout builds a layout that uses every band kind and every element kind, with each property
 * off its default, so a round trip that loses anything fails the == check. Other tests check the
 * JSON's readable shape, defaults for missing keys, refusal of damaged, foreign, newer or
 * oversized files, and that a failed write leaves the earlier file as it was.
 */
#include "reports/engine/layoutfile.h"

#include "support/filesizelimit.h"
#include "support/testmain.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

namespace {

QByteArray pngBytes() {
    // An 8 × 6 half-transparent image, so the alpha channel has to survive as well; each call
    // encodes it again, and the tests compare against a later call.
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An element whose every property differs from its default, so a property the file drops or
// mixes up with another one breaks the comparison.
Element everyProperty(ElementKind kind, int n) {
    Element e;
    e.name = QStringLiteral("Elemento%1").arg(n);
    e.kind = kind;
    // The offset by n makes the elements differ from one another.
    e.rect = QRectF(1.25 + n, 2.5, 33.3, 4.05);
    // Quotes, accents and a line break exercise the JSON escaping.
    e.text = QStringLiteral("Texto \"com\" aspas, acentuação e\nduas linhas");
    e.expression = QStringLiteral("Etiq.PAC_PACIENTE + ' - ' + FormatDate(Date)");
    e.format = QStringLiteral("dd/MM/yyyy hh:mm");
    e.font = Font{QStringLiteral("Times New Roman"), 11.5, true, true, true};
    e.frame = Frame{true, false, true, true, 0.35, QColor(0x12, 0x34, 0x56), Qt::DashDotLine};
    e.align = HAlign::Justify;
    e.valign = VAlign::Bottom;
    // Alpha 0x80 is written "#80ff0000", and the opaque background is written "#eeeedd".
    e.color = QColor(0xff, 0x00, 0x00, 0x80);
    e.background = QColor(0xee, 0xee, 0xdd);
    e.wordWrap = true;
    e.stretch = true;
    e.visible = false;
    e.aggregate = Aggregate::Average;
    e.reset = ResetScope::Group;
    e.resetGroup = QStringLiteral("Plano");
    // Image bytes go into the JSON as base64.
    e.image = pngBytes();
    e.keepAspect = false;
    e.barcode = BarcodeType::QrCode;
    e.barcodeText = true;
    e.lineWidth = 0.05;
    e.fill = QColor(0x01, 0x02, 0x03, 0x04);
    return e;
}

Layout fullLayout() {
    Layout layout;
    layout.name = QStringLiteral("RBEtiqCli");
    layout.page.paper = QStringLiteral("Custom");
    layout.page.customSize = QSizeF(101.6, 279.4);
    layout.page.landscape = true;
    layout.page.marginLeft = 4.2;
    layout.page.marginTop = 12.7;
    layout.page.marginRight = 0;
    layout.page.marginBottom = 7.125;
    // Three column positions together with a column width.
    layout.page.columnLefts = {0, 66.7, 133.4};
    layout.page.columnWidth = 66.5;
    layout.page.acrossFirst = true;
    // The en dash checks that non-ASCII text is kept.
    layout.page.documentName = QStringLiteral("Etiquetas – Mala Direta");
    // Both lists have nine entries, and n indexes elementKinds for each band, so the lists must
    // stay the same length.
    const QList<BandKind> bandKinds = {
        BandKind::Title,       BandKind::PageHeader, BandKind::ColumnHeader,
        BandKind::GroupHeader, BandKind::Detail,     BandKind::SubDetail,
        BandKind::GroupFooter, BandKind::Summary,    BandKind::PageFooter};
    const QList<ElementKind> elementKinds = {
        ElementKind::Text,    ElementKind::Field,    ElementKind::Expression,
        ElementKind::Memo,    ElementKind::RichText, ElementKind::Image,
        ElementKind::Barcode, ElementKind::Line,     ElementKind::Box};
    int n = 0;
    for (const BandKind kind : bandKinds) {
        Band band;
        band.name = QStringLiteral("Banda%1").arg(n);
        band.kind = kind;
        // The height grows by n so that each band differs from the others.
        band.height = 12.34 + n;
        band.stretch = true;
        band.visible = false;
        band.keepTogether = true;
        band.source = QStringLiteral("Etiq");
        band.masterField = QStringLiteral("PAC_CODPACIENTE");
        band.detailField = QStringLiteral("CON_CODPACIENTE");
        band.group = QStringLiteral("Plano");
        band.groupExpression = QStringLiteral("Etiq.PLA_PLANO");
        band.newPageBeforeGroup = true;
        band.repeatOnNewPage = true;
        band.elements.append(everyProperty(elementKinds[n], n));
        layout.bands.append(band);
        ++n;
    }
    return layout;
}

// Walks from the root to the first element of the first band, the Text element that everyProperty
// builds for index 0.
QJsonObject firstElement(const QByteArray& json) {
    return QJsonDocument::fromJson(json)
        .object()
        .value(QStringLiteral("bands"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("elements"))
        .toArray()
        .first()
        .toObject();
}

} // namespace

class TestLayoutFile : public QObject {
    Q_OBJECT

private slots:
    void everyPropertyRoundTrips() {
        const Layout layout = fullLayout();
        QString error;
        const std::optional<Layout> back = fromJson(toJson(layout), &error);
        QVERIFY2(back.has_value(), qPrintable(error));
        // Equality covers every field, so any property the JSON drops or swaps fails here.
        QVERIFY(*back == layout);

        // And through a file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("RBEtiqCli.dft"));
        QVERIFY2(writeLayout(layout, path, &error), qPrintable(error));
        const std::optional<Layout> read = readLayout(path, &error);
        QVERIFY2(read.has_value(), qPrintable(error));
        QVERIFY(*read == layout);
        // Band 5 holds the Image element; its PNG bytes must come back byte for byte.
        QCOMPARE(read->bands.at(5).elements.first().image, pngBytes());
    }

    // The file stays readable by people and by other programs: names for enumerations,
    // "#rrggbb" colours ("#aarrggbb" with transparency), millimetres as plain numbers.
    void theFileIsReadableJson() {
        const QByteArray json = toJson(fullLayout());
        const QJsonObject root = QJsonDocument::fromJson(json).object();
        QCOMPARE(root.value(QStringLiteral("format")).toString(),
                 QStringLiteral("tavorine-layout"));
        // The format name and version 1 head every file; readLayout uses them to tell layouts
        // apart from other files.
        QCOMPARE(root.value(QStringLiteral("version")).toInt(), 1);
        const QJsonObject e = firstElement(json);
        QCOMPARE(e.value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
        QCOMPARE(e.value(QStringLiteral("align")).toString(), QStringLiteral("justify"));
        // Transparency is written first, as "#aarrggbb".
        QCOMPARE(e.value(QStringLiteral("color")).toString(), QStringLiteral("#80ff0000"));
        QCOMPARE(e.value(QStringLiteral("background")).toString(), QStringLiteral("#eeeedd"));
        // Millimetres are stored as plain numbers, so 4.05 comes back equal.
        QCOMPARE(
            e.value(QStringLiteral("rect")).toObject().value(QStringLiteral("height")).toDouble(),
            4.05);
        QCOMPARE(
            e.value(QStringLiteral("frame")).toObject().value(QStringLiteral("style")).toString(),
            QStringLiteral("dashDot"));
        QCOMPARE(QByteArray::fromBase64(e.value(QStringLiteral("image")).toString().toLatin1()),
                 pngBytes());
        // The raw check needs the space after the colon, which Qt's indented output writes and its
        // compact output does not.
        QVERIFY(json.contains("\"barcode\": \"qrCode\""));
    }

    // Missing keys take the defaults; keys this version does not know are skipped.
    void missingKeysTakeDefaultsUnknownKeysAreIgnored() {
        // Holds unknown keys at three levels and a rect with no y or height.
        const QByteArray json = R"({"format": "tavorine-layout", "version": 1,
            "comment": "feito à mão", "bands": [
              {"kind": "detail", "futureOption": [1, 2, 3],
               "elements": [{"name": "Nome", "kind": "field", "expression": "PAC_PACIENTE",
                             "rect": {"x": 10, "width": 50}, "shadow": {"blur": 2}}]}]})";
        QString error;
        const std::optional<Layout> layout = fromJson(json, &error);
        QVERIFY2(layout.has_value(), qPrintable(error));
        // With no page key the page is all defaults.
        QCOMPARE(layout->page, PageSetup());
        QCOMPARE(layout->bands.size(), 1);
        // The band is the default Band plus one element, so "detail" must be the default band
        // kind.
        Band expectedBand;
        Element expected;
        expected.name = QStringLiteral("Nome");
        expected.kind = ElementKind::Field;
        expected.expression = QStringLiteral("PAC_PACIENTE");
        // The missing y and height become 0.
        expected.rect = QRectF(10, 0, 50, 0);
        expectedBand.elements = {expected};
        QVERIFY(layout->bands.first() == expectedBand);

        // A bare file is the default layout.
        const std::optional<Layout> bare = fromJson(R"({"format":"tavorine-layout","version":1})");
        QVERIFY(bare.has_value());
        QVERIFY(*bare == Layout());
    }

    void damagedFilesAreRefusedWithAMessage_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // %1: the quoted path

        const QString damaged =
            QStringLiteral("O arquivo de layout %1 está danificado ou incompleto.");
        const QString notLayout = QStringLiteral("O arquivo %1 não é um arquivo de layout.");
        const QString newer = QStringLiteral(
            "O arquivo de layout %1 foi gravado por uma versão mais nova do programa.");
        const QByteArray good = toJson(fullLayout());
        // with wraps a body into a valid header; element wraps it further into one band with one
        // element.
        const auto with = [](const QByteArray& body) {
            return QByteArray(R"({"format": "tavorine-layout", "version": 1, )") + body + "}";
        };
        const auto element = [&](const QByteArray& body) {
            return with(R"("bands": [{"elements": [{)" + body + "}]}]");
        };

        QTest::newRow("empty") << QByteArray() << damaged;
        QTest::newRow("blank") << QByteArray(" \n\t ") << damaged;
        // Cut-off JSON counts as damaged, while the zip and binary signatures below get the
        // not-a-layout message.
        QTest::newRow("truncated") << good.left(good.size() / 2) << damaged;
        QTest::newRow("cut before the end") << good.chopped(2) << damaged;
        QTest::newRow("zip archive") << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8) << notLayout;
        QTest::newRow("old binary layout") << QByteArray("TPF0\x0bTppReport", 15) << notLayout;
        QTest::newRow("array") << QByteArray("[1, 2]") << notLayout;
        QTest::newRow("other format")
            << QByteArray(R"({"format": "skin", "version": 1})") << notLayout;
        QTest::newRow("no format") << QByteArray(R"({"version": 1, "bands": []})") << notLayout;
        // Any version above 1, however large, gets the newer-version message.
        QTest::newRow("newer version")
            << QByteArray(R"({"format": "tavorine-layout", "version": 2, "bands": []})") << newer;
        QTest::newRow("much newer version")
            << QByteArray(R"({"format": "tavorine-layout", "version": 1e300})") << newer;
        // A version that is text, zero, fractional or missing counts as damaged, not newer.
        QTest::newRow("version as text")
            << QByteArray(R"({"format": "tavorine-layout", "version": "1"})") << damaged;
        QTest::newRow("version zero")
            << QByteArray(R"({"format": "tavorine-layout", "version": 0})") << damaged;
        QTest::newRow("version fraction")
            << QByteArray(R"({"format": "tavorine-layout", "version": 0.5})") << damaged;
        QTest::newRow("no version") << QByteArray(R"({"format": "tavorine-layout"})") << damaged;
        QTest::newRow("bands not a list") << with(R"("bands": {"kind": "detail"})") << damaged;
        QTest::newRow("band not an object") << with(R"("bands": [3])") << damaged;
        QTest::newRow("page not an object") << with(R"("page": "A4")") << damaged;
        QTest::newRow("unknown band kind") << with(R"("bands": [{"kind": "footnote"}])") << damaged;
        QTest::newRow("height as text") << with(R"("bands": [{"height": "10"}])") << damaged;
        // Each remaining row breaks one key with a wrong type, an out-of-range value or a bad
        // encoding, and each must be refused as damaged.
        QTest::newRow("negative height") << with(R"("bands": [{"height": -1}])") << damaged;
        QTest::newRow("unknown element kind") << element(R"("kind": "chart")") << damaged;
        QTest::newRow("rect as list") << element(R"("rect": [0, 0, 10, 5])") << damaged;
        QTest::newRow("width as text") << element(R"("rect": {"width": "10mm"})") << damaged;
        QTest::newRow("huge position") << element(R"("rect": {"x": 1e200})") << damaged;
        QTest::newRow("bold as number") << element(R"("font": {"bold": 1})") << damaged;
        QTest::newRow("font size zero") << element(R"("font": {"size": 0})") << damaged;
        QTest::newRow("colour name") << element(R"("color": "red")") << damaged;
        QTest::newRow("colour not hex") << element("\"color\": \"#12345z\"") << damaged;
        QTest::newRow("colour as number") << element(R"("color": 255)") << damaged;
        QTest::newRow("picture not base64") << element(R"("image": "iVBOR*w0K")") << damaged;
        QTest::newRow("picture cut") << element(R"("image": "iVBORw0KG")") << damaged;
        QTest::newRow("text as number") << element(R"("text": 12)") << damaged;
        // A lone UTF-16 surrogate escape cannot become valid text.
        QTest::newRow("lone surrogate") << element(R"("text": "\ud800")") << damaged;
        QTest::newRow("unknown pen style") << element(R"("frame": {"style": "wavy"})") << damaged;
        QTest::newRow("column as text") << with(R"("page": {"columnLefts": ["0"]})") << damaged;
    }
    void damagedFilesAreRefusedWithAMessage() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The accented file name checks that the path reaches the message unchanged.
        const QString path = dir.filePath(QStringLiteral("Prontuário.dft"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        QString error;
        QVERIFY(!readLayout(path, &error).has_value());
        // The path appears in quotes with native separators.
        QCOMPARE(error,
                 message.arg(QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"')));
        // The text alone gets a message without a file name.
        error.clear();
        QVERIFY(!fromJson(bytes, &error).has_value());
        QVERIFY(!error.isEmpty());
        // fromJson has no path to report, so its message must not mention one.
        QVERIFY(!error.contains(QLatin1String(".dft")));
    }

    void missingAndOversizedFiles() {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("sumiu.dft"));
        QString error;
        QVERIFY(!readLayout(missing, &error).has_value());
        // A file that is missing gets the cannot-open message with the path.
        QCOMPARE(error, QStringLiteral("Não foi possível abrir o arquivo de layout \"%1\".")
                            .arg(QDir::toNativeSeparators(missing)));

        // A folder picked by mistake.
        QVERIFY(!readLayout(dir.path(), &error).has_value());
        QVERIFY2(error.contains(QDir::toNativeSeparators(dir.path())), qPrintable(error));

        // A file chosen by mistake (a film, a database) is refused before it is read.
        const QString big = dir.filePath(QStringLiteral("grande.dft"));
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(toJson(fullLayout()));
        // The size is one byte past 32 MiB (33,554,433 bytes); the file begins with a valid
        // layout, so it can only be refused for its size.
        QVERIFY(file.resize((qint64(32) << 20) + 1));
        file.close();
        QVERIFY(!readLayout(big, &error).has_value());
        QCOMPARE(error, QStringLiteral("O arquivo \"%1\" é grande demais para ser um arquivo de "
                                       "layout.")
                            .arg(QDir::toNativeSeparators(big)));
    }

    void aFailedWriteKeepsThePreviousFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("diskFull");
        // Three ways a write fails: a folder that does not exist, a size limit standing in for a
        // full disk, and a folder where the file should go.
        QTest::newRow("missing folder") << QStringLiteral("nao/existe/RBReceita.dft") << false;
        QTest::newRow("file grows past the disk's room") << QStringLiteral("RBReceita.dft") << true;
        QTest::newRow("a folder of that name") << QStringLiteral("pasta.dft") << false;
    }
    void aFailedWriteKeepsThePreviousFile() {
        QFETCH(QString, file);
        QFETCH(bool, diskFull);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        // Made for every row, so the third row's path is a folder.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("pasta.dft"))));
        Layout old;
        old.name = QStringLiteral("RBReceita");
        const QByteArray oldBytes = toJson(old);
        // For the disk-full row an older layout is written first, so the test can check that it
        // survives; the other rows start with no file at the path.
        if (!diskFull || QFileInfo(path).isDir()) {
            QVERIFY(!QFileInfo(path).isFile());
        } else {
            QVERIFY(writeLayout(old, path));
        }

        QString error;
        {
            // The full layout holds nine pictures: far over 2 KiB.
            std::optional<FileSizeLimit> limit;
            if (diskFull)
                limit.emplace(2048);
            QVERIFY(!writeLayout(fullLayout(), path, &error));
        }
        // All three causes give the same message.
        QCOMPARE(error, QStringLiteral("Não foi possível gravar o arquivo de layout \"%1\". "
                                       "Verifique se a pasta existe e permite gravação.")
                            .arg(QDir::toNativeSeparators(path)));
        if (diskFull) {
            QFile kept(path);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            // The earlier file keeps its exact bytes, and the listing, hidden files included,
            // shows nothing else; the pasta.dft folder is not a file, so it is not listed.
            QCOMPARE(kept.readAll(), oldBytes);
            // No temporary file left behind.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("RBReceita.dft")});
        }
    }
};

TAVORINE_TEST_MAIN(TestLayoutFile)
#include "tst_layoutfile.moc"
