/*
 * Tests the report renderer and the barcode code by drawing documents into images and PDFs and
 * checking what comes out. The helpers build a two-page sample document and paint a page into a
 * white image at a chosen pixels-per-millimetre scale. Other helpers count dark or non-white
 * pixels in pixel regions, read PDFs back through the pdftotext and pdfinfo command-line tools,
 * and decode interleaved 2 of 5 bars back into digits. Each data-driven slot reads the rows filled
 * by its matching _data slot. The golden slots compare against stored files, and one slot deletes
 * the failure files it provokes on purpose.
 */
#include "reports/engine/barcode.h"
#include "reports/engine/fonts.h"
#include "reports/engine/renderer.h"

#include "support/filesizelimit.h"
#include "support/goldenpages.h"
#include "support/testmain.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <algorithm>

using namespace report;

namespace {

// Interleaved 2 of 5 digit patterns, bars or spaces, narrow (N) and wide (W).
const char* const kDigitPatterns[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                        "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};

// Reads the digits back from the bars: start (bar, space, bar, space narrow), pairs of digits
// (the first in the five bars, the second in the five spaces between them), stop (wide bar,
// narrow space, narrow bar). Empty with `why` when the bars do not decode.
QString decodeInterleaved(const QList<QRectF>& bars, QString* why) {
    // Sorting by left edge makes the gap between neighbours a space width, whatever order the
    // shapes arrive in.
    QList<QRectF> sorted = bars;
    std::sort(sorted.begin(), sorted.end(),
              [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
    // Alternating element widths: bar, space, bar, ...
    QList<double> widths;
    // For n bars this yields 2n-1 widths, bar and space alternating; two bars at x 0..0.1 and
    // 0.2..0.3 give widths 0.1, 0.1, 0.1.
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (i > 0)
            widths.append(sorted[i].x() - sorted[i - 1].right());
        widths.append(sorted[i].width());
    }
    // The narrowest element, bar or space, is the unit against which every other width is classed.
    const double narrow = *std::min_element(widths.begin(), widths.end());
    QString pattern;
    for (const double w : widths) {
        // Narrow must be within 5% of the unit and wide must be more than 2 and less than 3.05
        // units; a ratio such as 1.5 fits neither class and rejects the whole symbol.
        const double ratio = w / narrow;
        if (qAbs(ratio - 1.0) < 0.05)
            pattern += QLatin1Char('N');
        else if (ratio > 2.0 && ratio < 3.05)
            pattern += QLatin1Char('W');
        else {
            *why = QStringLiteral("element of %1 narrow widths").arg(ratio);
            return QString();
        }
    }
    // The start takes four elements and the stop three, which is why the body is taken from index
    // 4 and is 7 shorter than the pattern.
    if (!pattern.startsWith(QLatin1String("NNNN")) || !pattern.endsWith(QLatin1String("WNN"))) {
        *why = QStringLiteral("no start or stop in %1").arg(pattern);
        return QString();
    }
    const QString body = pattern.mid(4, pattern.size() - 7);
    // Each digit pair spans ten elements, its five bars interleaved with its five spaces.
    if (body.size() % 10 != 0) {
        *why = QStringLiteral("%1 elements between start and stop").arg(body.size());
        return QString();
    }
    // Returns the digit whose pattern matches the five letters exactly, or -1 when no pattern
    // matches.
    const auto digitOf = [](const QString& five) {
        for (int d = 0; d < 10; ++d)
            if (five == QLatin1String(kDigitPatterns[d]))
                return d;
        return -1;
    };
    QString digits;
    // In each block of ten, even offsets are bars and odd offsets are spaces; for "12", bars WNNNW
    // and spaces NWNNW interleave as WNNWNNNNWW.
    for (qsizetype at = 0; at < body.size(); at += 10) {
        QString barsOf, spacesOf;
        for (int k = 0; k < 5; ++k) {
            barsOf += body[at + 2 * k];
            spacesOf += body[at + 2 * k + 1];
        }
        const int first = digitOf(barsOf);
        const int second = digitOf(spacesOf);
        if (first < 0 || second < 0) {
            *why = QStringLiteral("no digit for %1/%2").arg(barsOf, spacesOf);
            return QString();
        }
        // Digits are appended in pairs, so the result always has an even length.
        digits += QString::number(first) + QString::number(second);
    }
    return digits;
}

// Builds a plain Text item from a name, a rectangle and a text; every other field keeps its
// default, which callers then override.
PageItem textItem(const QString& name, const QRectF& rect, const QString& text) {
    PageItem item;
    item.kind = ElementKind::Text;
    item.name = name;
    item.rect = rect;
    item.text = text;
    return item;
}

// A 40 by 20 blue image with a yellow top-left quarter, so a flipped or stretched drawing shows in
// the page images.
QImage smallPicture() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 200));
    QPainter p(&image);
    p.fillRect(0, 0, 20, 10, QColor(240, 180, 20));
    return image;
}

// Shared by the sample memo and the slicing test; its opening words and its last sentence are the
// markers the PDF test uses to tell which page each part landed on.
const QString kMemoText =
    QStringLiteral("Paciente relata dor lombar há três semanas, com piora ao sentar. Sem trauma. "
                   "Orientações: alongamento diário, compressa morna e retorno em quinze dias. "
                   "Evolução: melhora parcial após a segunda sessão; mantida a conduta. "
                   "Observação: exames de imagem sem alterações relevantes.");

// A two-page document with every kind of item, as the engine would lay it out: the memo
// continues from page 1 onto page 2.
Document sampleDocument() {
    // The page size is in millimetres: 210 by 297 becomes 595 by 842 points in the PDF, since 210
    // / 25.4 * 72 is about 595.3.
    Document doc;
    doc.name = QStringLiteral("RBProntuario");
    doc.documentName = QStringLiteral("Prontuário do Paciente");
    doc.pageSize = QSizeF(210, 297);
    doc.pages.resize(2);
    // Both pages get the same title, page number and rule, so only the page number text differs
    // between them.
    for (int p = 0; p < 2; ++p) {
        QList<PageItem>& items = doc.pages[p].items;
        PageItem title = textItem(QStringLiteral("Titulo1"), QRectF(10, 10, 190, 8),
                                  QStringLiteral("Prontuário"));
        title.font = Font{QStringLiteral("Arial"), 14, true, false, false};
        title.align = HAlign::Center;
        title.valign = VAlign::Center;
        title.background = QColor(230, 230, 230);
        // The title is framed on all four sides with a 0.3 width.
        title.frame = Frame{true, true, true, true, 0.3, Qt::black, Qt::SolidLine};
        items.append(title);
        PageItem pageNo = textItem(QStringLiteral("Pagina"), QRectF(150, 282, 50, 5),
                                   QStringLiteral("Página %1 de 2").arg(p + 1));
        pageNo.align = HAlign::Right;
        // The page number is framed on its top side only, with the default frame width.
        pageNo.frame.top = true;
        items.append(pageNo);
        PageItem line;
        line.kind = ElementKind::Line;
        line.name = QStringLiteral("Linha");
        // A zero-height rectangle makes the line horizontal across 190 mm.
        line.rect = QRectF(10, 20, 190, 0);
        line.lineWidth = 0.5;
        items.append(line);
    }
    QList<PageItem>& first = doc.pages[0].items;
    PageItem field = textItem(QStringLiteral("Paciente"), QRectF(10, 24, 120, 5),
                              QStringLiteral("Paciente: João da Conceição Araújo"));
    field.kind = ElementKind::Field;
    first.append(field);
    PageItem wrapped = textItem(QStringLiteral("Endereco"), QRectF(10, 30, 60, 15),
                                QStringLiteral("Rua das Acácias, 1234, apto. 56, bairro São "
                                               "Cristóvão, Florianópolis - SC"));
    wrapped.kind = ElementKind::Expression;
    wrapped.wordWrap = true;
    wrapped.font.family = QStringLiteral("Times New Roman");
    first.append(wrapped);
    PageItem box;
    box.kind = ElementKind::Box;
    box.name = QStringLiteral("Caixa");
    box.rect = QRectF(140, 24, 60, 30);
    box.fill = QColor(255, 240, 200);
    box.lineWidth = 0.4;
    box.color = QColor(120, 60, 0);
    first.append(box);
    PageItem picture;
    picture.kind = ElementKind::Image;
    picture.name = QStringLiteral("Logo");
    picture.rect = QRectF(145, 28, 50, 22);
    picture.image = smallPicture();
    picture.align = HAlign::Center;
    picture.valign = VAlign::Center;
    first.append(picture);
    PageItem memo;
    memo.kind = ElementKind::Memo;
    memo.name = QStringLiteral("Historico");
    memo.text = kMemoText;
    // Page 1 holds the whole lines that fit in 20 mm, as the engine cuts.
    const double firstPart = fittingHeightMm(*layoutMemo(kMemoText, memo.font, 100), 0, 20);
    memo.rect = QRectF(10, 260, 100, firstPart);
    first.append(memo);
    PageItem barcode;
    barcode.kind = ElementKind::Barcode;
    barcode.name = QStringLiteral("CodBarras");
    barcode.rect = QRectF(10, 60, 103, 16);
    // An even count of digits, and barcodeText is set, so the PDF test can find this digit string
    // in the extracted text.
    barcode.text = QStringLiteral("00193377100000135000000001238798777770016818");
    barcode.barcodeText = true;
    barcode.font.pointSize = 8;
    first.append(barcode);
    PageItem qr;
    qr.kind = ElementKind::Barcode;
    qr.name = QStringLiteral("QR");
    // A wide rectangle, 40 by 25, for a QR symbol that is expected to stay square.
    qr.rect = QRectF(150, 60, 40, 25);
    qr.barcode = BarcodeType::QrCode;
    qr.text = QStringLiteral("https://exemplo.com.br/recibo?n=123");
    first.append(qr);

    QList<PageItem>& second = doc.pages[1].items;
    // The continuation copies the memo with its full text and font, and differs only in its
    // rectangle and offset.
    PageItem rest = memo;
    rest.rect = QRectF(10, 24, 100, 30);
    // The offset equals page 1's part, so page 2 starts with the first line that page 1 did not
    // show.
    rest.textOffset = firstPart;
    second.append(rest);
    PageItem rich;
    rich.kind = ElementKind::RichText;
    rich.name = QStringLiteral("Receita");
    rich.rect = QRectF(10, 60, 150, 30);
    rich.text = QStringLiteral("<p><b>Uso oral</b></p><ol><li>Dipirona 500 mg — 1 comprimido "
                               "de 6/6 h</li><li><i>Repouso</i> por três dias</li></ol>");
    second.append(rich);
    return doc;
}

// Returns an empty string when pdftotext cannot run, takes over 30 seconds or exits with an error;
// pdfinfo's exit status is not checked, so info may be empty.
QString pdfToText(const QString& path, QString* info = nullptr) {
    QProcess process;
    // "-layout" keeps the page layout, and "-" sends the text to standard output; pages are
    // separated by form feeds.
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                   QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    if (info) {
        QProcess pdfinfo;
        pdfinfo.start(QStringLiteral("pdfinfo"), {path});
        pdfinfo.waitForFinished(30000);
        *info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    }
    return text;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether any pixel outside `inside` (image pixels) is not white.
bool paintedOutside(const QImage& image, const QRect& inside) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inside.contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

// Counts pixels whose grey level is below 128, with the area's right and bottom edges included.
int darkPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++n;
    return n;
}

QImage paint(const Document& doc, int page, double pxPerMm) {
    // A 100 by 50 mm page at 10 px/mm gives a 1000 by 500 image, so the tests can turn millimetre
    // rectangles into pixel rectangles by multiplying by 10.
    QImage image(qRound(doc.pageSize.width() * pxPerMm), qRound(doc.pageSize.height() * pxPerMm),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderPage(painter, doc, page, pxPerMm);
    return image;
}

} // namespace

class TestRenderer : public QObject {
    Q_OBJECT

private slots:
    void interleavedBarsMatchTheirDigits_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("expected");
        // Boleto barcodes (44 digits) of several banks.
        for (const char* code : {"00193377100000135000000001238798777770016818",
                                 "03399511500000025009189977500000900002690102",
                                 "10491989000000020001242119000100041574602991",
                                 "23795422300002952951172060007589645204030050",
                                 "75699753500001575751306901015385002032101001"})
            QTest::newRow(code) << QString::fromLatin1(code) << QString::fromLatin1(code);
        QTest::newRow("every digit")
            << QStringLiteral("0123456789") << QStringLiteral("0123456789");
        // libzint puts a zero in front of an odd count.
        QTest::newRow("odd count") << QStringLiteral("123") << QStringLiteral("0123");
    }
    void interleavedBarsMatchTheirDigits() {
        QFETCH(QString, data);
        QFETCH(QString, expected);
        // Shapes come in a unit box; the digits are checked by reading the bars back, not by
        // comparing them with a stored pattern.
        const BarcodeShapes shapes = barcodeShapes(BarcodeType::Interleaved2of5, data);
        QVERIFY2(shapes.error.isEmpty(), qPrintable(shapes.error));
        QString why;
        QCOMPARE(decodeInterleaved(shapes.rects, &why), expected);
        // Full height bars filling the unit box from edge to edge: no quiet zone, no text.
        double left = 1, right = 0;
        for (const QRectF& r : shapes.rects) {
            QCOMPARE(r.top(), 0.0);
            QCOMPARE(r.height(), 1.0);
            left = qMin(left, r.left());
            right = qMax(right, r.right());
        }
        QCOMPARE(left, 0.0);
        // The right edge gets a tolerance, while the left edge must be exactly 0.
        QVERIFY(qAbs(right - 1.0) < 1e-6);
    }

    void refusedDataGivesNoShapes_data() {
        QTest::addColumn<BarcodeType>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("error");
        QTest::newRow("letter in 2 of 5") << BarcodeType::Interleaved2of5 << QStringLiteral("12a4")
                                          << QStringLiteral("deve conter só dígitos");
        QTest::newRow("Arabic digits in 2 of 5")
            << BarcodeType::Interleaved2of5 << QStringLiteral("١٢٣٤")
            << QStringLiteral("deve conter só dígitos");
        QTest::newRow("empty 2 of 5")
            << BarcodeType::Interleaved2of5 << QString() << QStringLiteral("está vazio");
        QTest::newRow("empty QR") << BarcodeType::QrCode << QString()
                                  << QStringLiteral("está vazio");
        QTest::newRow("QR too long") << BarcodeType::QrCode << QString(8000, QLatin1Char('x'))
                                     << QStringLiteral("longo demais");
        QTest::newRow("euro in Code 128") << BarcodeType::Code128 << QStringLiteral("10 €")
                                          << QStringLiteral("não pode ser representado");
    }
    void refusedDataGivesNoShapes() {
        QFETCH(BarcodeType, type);
        QFETCH(QString, data);
        QFETCH(QString, error);
        // Every row must yield no rectangles and an error containing the row's phrase.
        const BarcodeShapes shapes = barcodeShapes(type, data);
        QVERIFY(shapes.rects.isEmpty());
        QVERIFY2(shapes.error.contains(error), qPrintable(shapes.error));
        // Drawing refused data paints nothing.
        QImage image(100, 50, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawBarcode(painter, QRectF(0, 0, 100, 50), type, data);
        painter.end();
        // The empty rectangle excludes nothing, so the whole 100 by 50 image must still be white.
        QVERIFY(!paintedOutside(image, QRect()));
    }

    // A QR symbol stays square in a wide rectangle, its modules inside the unit box.
    void qrCodeIsSquare() {
        const BarcodeShapes shapes =
            barcodeShapes(BarcodeType::QrCode, QStringLiteral("Olá, mundo"));
        QVERIFY2(shapes.error.isEmpty(), qPrintable(shapes.error));
        // More than 20 modules means a real symbol was produced, not a stray shape or two.
        QVERIFY(shapes.rects.size() > 20);
        QRectF bounds;
        for (const QRectF& r : shapes.rects)
            bounds = bounds.united(r);
        QVERIFY(qAbs(bounds.width() - 1.0) < 1e-6 && qAbs(bounds.height() - 1.0) < 1e-6);

        QImage image(300, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The pen is set to black so the modules show as dark pixels in the count below.
        painter.setPen(Qt::black);
        drawBarcode(painter, QRectF(0, 0, 300, 100), BarcodeType::QrCode,
                    QStringLiteral("Olá, mundo"));
        painter.end();
        // In a 300 by 100 rectangle a square symbol fills the middle 100 by 100 pixels, x 100 to
        // 199, and nothing may be painted in the side strips.
        QVERIFY(!paintedOutside(image, QRect(100, 0, 100, 100)));
        // More than 2000 dark pixels out of the 10,000 in the square shows that the symbol was
        // actually drawn there.
        QVERIFY(darkPixels(image, QRect(100, 0, 100, 100)) > 2000);
    }

    // A text longer than its rectangle is cut at the rectangle; frames draw only their sides.
    void textIsClippedAndFramesDrawTheirSides() {
        Document doc;
        doc.pageSize = QSizeF(100, 50);
        doc.pages.resize(1);
        PageItem item = textItem(QStringLiteral("Longo"), QRectF(10, 10, 30, 5),
                                 QStringLiteral("Um texto bem mais longo do que o seu retângulo "
                                                "permite mostrar inteiro"));
        item.font.pointSize = 14;
        doc.pages[0].items.append(item);
        const QImage clipped = paint(doc, 0, 10);
        // At 10 px/mm the 30 by 5 mm rectangle at (10, 10) is the pixel rectangle (100, 100, 300,
        // 50); the long text must not spill past it.
        QVERIFY(!paintedOutside(clipped, QRect(100, 100, 300, 50)));
        QVERIFY(darkPixels(clipped, QRect(100, 100, 300, 50)) > 100);

        PageItem framed = textItem(QStringLiteral("Moldura"), QRectF(10, 20, 60, 10), QString());
        framed.frame.bottom = true;
        framed.frame.left = true;
        framed.frame.width = 0.5;
        // The page is reused with only the framed item, so the text drawn before cannot add dark
        // pixels.
        doc.pages[0].items = {framed};
        const QImage frame = paint(doc, 0, 10);
        // The 0.5 mm line is 5 px wide and centred on the edge at y = 300, covering 297.5 to
        // 302.5, so rows 298 to 301 under the frame must be fully dark.
        QCOMPARE(darkPixels(frame, QRect(150, 298, 500, 4)), 500 * 4); // bottom
        // The left side is centred on x = 100, so columns 98 to 101 must be dark over rows 210 to
        // 289.
        QCOMPARE(darkPixels(frame, QRect(98, 210, 4, 80)), 4 * 80);    // left
        // The top edge would lie at y = 200 and the right edge at x = 700; a 10-pixel strip around
        // each must stay empty.
        QCOMPARE(darkPixels(frame, QRect(150, 195, 500, 10)), 0);      // no top
        QCOMPARE(darkPixels(frame, QRect(695, 210, 10, 80)), 0);       // no right
    }

    // A memo continued over pages shows each part once: the two slices painted one under the
    // other give the memo painted whole.
    void continuedMemoSlicesMakeTheWholeText() {
        Document whole;
        whole.pageSize = QSizeF(80, 60);
        whole.pages.resize(1);
        PageItem memo;
        memo.kind = ElementKind::Memo;
        memo.name = QStringLiteral("Historico");
        memo.text = kMemoText;
        memo.rect = QRectF(5, 5, 70, 50);
        whole.pages[0].items = {memo};

        Document sliced = whole;
        PageItem top = memo;
        // The cut at 12.3 mm falls at pixel 123, which need not be a line boundary, so the cut may
        // run through a line of text.
        top.rect.setHeight(12.3);
        PageItem bottom = memo;
        bottom.rect = QRectF(5, 5 + 12.3, 70, 50 - 12.3);
        // The offset equals the top slice's height, so the bottom slice shows the text from
        // exactly where the top one stops.
        bottom.textOffset = 12.3;
        sliced.pages[0].items = {top, bottom};

        const QImage a = paint(whole, 0, 10);
        const QImage b = paint(sliced, 0, 10);
        QVERIFY(darkPixels(a, QRect(50, 50, 700, 500)) > 1000);
        // The two slices must match the memo painted whole pixel for pixel, so a shifted or
        // repeated line in the continuation fails here.
        QCOMPARE(b, a);
        // The second slice alone starts with the text under the cut, not the memo's start.
        sliced.pages[0].items = {bottom};
        const QImage c = paint(sliced, 0, 10);
        // Rows 50 to 172 lie above the bottom slice's rectangle, which starts at 17.3 mm, and must
        // stay empty.
        QCOMPARE(darkPixels(c, QRect(50, 50, 700, 123)), 0);
        // The text beneath the cut appears inside the slice's own rectangle, from row 173 down.
        QVERIFY(darkPixels(c, QRect(50, 173, 700, 377)) > 500);
    }

    void pdfHoldsTheTexts() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Report.pdf"));
        QString error;
        QVERIFY2(writePdf(sampleDocument(), path, &error), qPrintable(error));
        // The written file must not be readable or writable by the group or by others.
        QCOMPARE(QFile::permissions(path) &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        QString info;
        const QString text = pdfToText(path, &info);
        for (const QString& expected :
             {QStringLiteral("Prontuário"), QStringLiteral("Página 1 de 2"),
              QStringLiteral("Página 2 de 2"), QStringLiteral("João da Conceição Araújo"),
              QStringLiteral("São"), QStringLiteral("00193377100000135000000001238798777770016818"),
              QStringLiteral("Uso oral"), QStringLiteral("três dias"), QStringLiteral("lombar")})
            QVERIFY2(text.contains(expected),
                     qPrintable(expected + QStringLiteral(" in:\n") + text));
        // Page 1 ends where the memo is cut, page 2 goes on from there.
        const QStringList pages = text.split(QLatin1Char('\f'));
        // pdftotext puts a form feed between pages, so each element of the list holds one page's
        // text.
        QVERIFY(pages.size() >= 2);
        QVERIFY(pages[0].contains(QLatin1String("dor lombar")));
        // The memo's last sentence belongs to page 2 and its opening words to page 1; this shows
        // the cut made in sampleDocument reaches the PDF.
        QVERIFY(!pages[0].contains(QStringLiteral("Observação")));
        QVERIFY(pages[1].contains(QStringLiteral("Observação")));
        QVERIFY(!pages[1].contains(QLatin1String("dor lombar")));
        // The title shown by pdfinfo comes from the document name, not from the name field.
        QVERIFY2(
            info.contains(QRegularExpression(QStringLiteral("Title:\\s+Prontuário do Paciente"))),
            qPrintable(info));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Tavorine"))));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
        // The 210 by 297 mm sample becomes 595 by 842 points, with any decimals allowed.
        QVERIFY2(info.contains(QRegularExpression(
                     QStringLiteral("Page size:\\s+595(\\.\\d+)? x 842(\\.\\d+)? pts"))),
                 qPrintable(info));
    }

    // A page range prints those pages; a landscape page goes out as turned paper.
    void pageRangeAndLandscape() {
        Document doc = sampleDocument();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            // A range of 2 to 2 must give only the second page, which shows "Página 2 de 2".
            QVERIFY(renderDocument(writer, doc, 2, 2));
        }
        QTemporaryDir dir;
        const QString second = dir.filePath(QStringLiteral("second.pdf"));
        QFile out(second);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(buffer.data());
        out.close();
        QString info;
        const QString text = pdfToText(second, &info);
        QVERIFY2(text.contains(QStringLiteral("Página 2 de 2")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Página 1 de 2")));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));

        // Swapping width and height is all it takes to make the page landscape; the PDF page size
        // must swap to 842 by 595 points.
        doc.pageSize = QSizeF(297, 210);
        const QString landscape = dir.filePath(QStringLiteral("landscape.pdf"));
        QVERIFY(writePdf(doc, landscape));
        // Only the info matters here, so the extracted text is discarded.
        pdfToText(landscape, &info);
        QVERIFY2(info.contains(QRegularExpression(
                     QStringLiteral("Page size:\\s+842(\\.\\d+)? x 595(\\.\\d+)? pts"))),
                 qPrintable(info));
    }

    void aFailedPdfKeepsThePreviousFile_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("missing folder") << QStringLiteral("nao/existe/Report.pdf") << false;
        QTest::newRow("file grows past the disk's room") << QStringLiteral("Report.pdf") << true;
        QTest::newRow("a folder of that name") << QStringLiteral("pasta.pdf") << false;
    }
    void aFailedPdfKeepsThePreviousFile() {
        QFETCH(QString, file);
        QFETCH(bool, diskFull);
        QTemporaryDir dir;
        // The folder is created in every row, so "pasta.pdf" in the third row names a directory
        // rather than a file.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("pasta.pdf"))));
        const QString path = dir.filePath(file);
        // Another patient's report from before.
        const QByteArray previous = "%PDF-1.4 relatório anterior";
        // Only the disk-full row has an earlier file in place, so only that row can check the
        // earlier file is kept.
        if (diskFull) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(previous);
        }
        QString error;
        {
            // The limit is created in this block only for the disk-full row and is released before
            // the checks below.
            std::optional<FileSizeLimit> limit;
            if (diskFull)
                limit.emplace(4096);
            QVERIFY(!writePdf(sampleDocument(), path, &error));
        }
        const QString shown = QDir::toNativeSeparators(path);
        // All three failures give the same message, with the path in native separators.
        QCOMPARE(error, QStringLiteral("O arquivo '%1' não pode ser gerado, pode estar em uso ou "
                                       "indisponível para leitura ou gravação!")
                            .arg(shown));
        // pdfWriteError reports the same path, in native form, after "Cannot create file ".
        QCOMPARE(pdfWriteError(path).message, QStringLiteral("Cannot create file ") + shown);
        if (diskFull) {
            QCOMPARE(fileBytes(path), previous);
            // Hidden files are listed too, so a leftover partial or temporary file beside the
            // report also fails the check.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                     QStringList{QStringLiteral("Report.pdf")});
        }
    }

    void goldenPages() {
        const Document doc = sampleDocument();
        // One check compares the page contents as text; the two below compare each page's image.
        GOLDEN_COMPARE_PAGES(doc, QStringLiteral("renderer/sample"));
        GOLDEN_COMPARE_PAGE_IMAGE(doc, 0, QStringLiteral("renderer/sample_page1"));
        GOLDEN_COMPARE_PAGE_IMAGE(doc, 1, QStringLiteral("renderer/sample_page2"));
    }

    // The golden method itself: a changed page is caught, with the actual and the difference
    // kept for a look; a difference within the tolerance passes.
    void goldenMethodCatchesChanges() {
        // While the stored files are being rewritten, this test's changed pages would be saved as
        // the new reference.
        if (golden::updating())
            QSKIP("rewriting the stored files");
        Document doc = sampleDocument();
        // Item 1 of page 0 is the page number, after the title, in the order sampleDocument
        // appends them.
        doc.pages[0].items[1].text = QStringLiteral("Página 1 de 3");
        const QString pages = golden::comparePages(doc, QStringLiteral("renderer/sample"));
        QVERIFY(pages.contains(QStringLiteral("\"Página 1 de 2\"")));
        QVERIFY(pages.contains(QStringLiteral("\"Página 1 de 3\"")));
        QVERIFY(QFile::exists(
            golden::failurePath(QStringLiteral("renderer/sample"), QStringLiteral(".txt"))));

        doc = sampleDocument();
        // Item 0 is the title; moving it 20 mm right and 30 mm down is far more than the image
        // tolerance allows.
        doc.pages[0].items[0].rect.translate(20, 30);
        const QString image =
            golden::comparePageImage(doc, 0, QStringLiteral("renderer/sample_page1"));
        QVERIFY2(image.contains(QLatin1String("difference in")), qPrintable(image));
        const QImage difference(golden::failurePath(QStringLiteral("renderer/sample_page1"),
                                                    QStringLiteral(".difference.png")));
        QVERIFY(!difference.isNull());
        QVERIFY(!QImage(golden::failurePath(QStringLiteral("renderer/sample_page1"),
                                            QStringLiteral(".actual.png")))
                     .isNull());
        // What this test provoked is no failure to look at.
        for (const QString& kept :
             {golden::failurePath(QStringLiteral("renderer/sample"), QStringLiteral(".txt")),
              golden::failurePath(QStringLiteral("renderer/sample_page1"),
                                  QStringLiteral(".actual.png")),
              golden::failurePath(QStringLiteral("renderer/sample_page1"),
                                  QStringLiteral(".difference.png"))})
            QFile::remove(kept);

        // A few stray pixels stay within the tolerance.
        QImage nearly = golden::pageImage(sampleDocument(), 0);
        // Twenty black pixels on the top row form the small change that must still compare as
        // equal, giving an empty result.
        for (int x = 0; x < 20; ++x)
            nearly.setPixel(x, 0, qRgb(0, 0, 0));
        QCOMPARE(golden::compareImage(nearly, QStringLiteral("renderer/sample_page1")), QString());
    }
};

// Including the moc file is needed because the Q_OBJECT class is declared in this source file.
TAVORINE_TEST_MAIN(TestRenderer)
#include "tst_renderer.moc"
