/*
 * Turns a finished Document, whose pages hold PageItems placed in millimetres, into painting on
 * any QPainter target. renderPage scales the painter so one unit is one millimetre and hands each
 * item to a per-kind routine that paints the background, then the content, then the frame. Text
 * routines switch for a while to text units (scale 1/U) so fonts are laid out in their own units,
 * and they restore the millimetre transform afterwards. renderDocument sets a paged device's
 * layout from the document's page size and calls renderPage once per page. writePdf runs
 * renderDocument into a QSaveFile, so the target is replaced only when the whole write succeeds.
 */
#include "reports/engine/renderer.h"

#include "core/errorrules.h"
#include "reports/engine/barcode.h"
#include "reports/engine/fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

namespace report {

namespace {

// Text units per millimetre: units() multiplies by it and painter.scale(1/U) divides it out again,
// so a rectangle in text units lands where the millimetre rectangle is.
constexpr double U = TextUnitsPerMm;

// Text units for a rectangle in mm.
QRectF units(const QRectF& mm) {
    // With, for example, 10 units per mm, a 5 × 2 mm rectangle at (1, 1) becomes 50 × 20 at (10,
    // 10).
    return QRectF(mm.x() * U, mm.y() * U, mm.width() * U, mm.height() * U);
}

QPen mmPen(const QColor& color, double width, Qt::PenStyle style = Qt::SolidLine) {
    // The width is in painter units, which are millimetres under renderPage's scale. FlatCap keeps
    // line ends from reaching past their endpoints.
    QPen pen(color, width, style, Qt::FlatCap, Qt::MiterJoin);
    // A non-cosmetic pen scales with the transform, so a width of 0.5 is half a millimetre on
    // screen, on paper and in a PDF alike.
    pen.setCosmetic(false);
    return pen;
}

void drawBackground(QPainter& painter, const PageItem& item) {
    // An invalid or fully transparent colour means no background, so nothing is painted.
    if (item.background.isValid() && item.background.alpha() > 0)
        painter.fillRect(item.rect, item.background);
}

void drawFrame(QPainter& painter, const PageItem& item) {
    const Frame& f = item.frame;
    // Nothing is drawn when no side is on, the width is not positive, or the style is NoPen.
    if (!f.any() || f.width <= 0 || f.style == Qt::NoPen)
        return;
    painter.setPen(mmPen(f.color, f.width, f.style));
    painter.setBrush(Qt::NoBrush);
    const QRectF& r = item.rect;
    // With all four sides on, a single drawRect joins the corners with the miter join. Otherwise
    // each side is drawn as its own line.
    if (f.left && f.top && f.right && f.bottom) {
        painter.drawRect(r);
        return;
    }
    if (f.top)
        painter.drawLine(r.topLeft(), r.topRight());
    if (f.bottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    if (f.left)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (f.right)
        painter.drawLine(r.topRight(), r.bottomRight());
}

// A single text in its rectangle (Text, Field, Expression), clipped to the rectangle.
void drawText(QPainter& painter, const PageItem& item) {
    if (item.text.isEmpty())
        return;
    // save/restore puts back the caller's millimetre transform, font and pen after the text-unit
    // drawing.
    painter.save();
    painter.scale(1.0 / U, 1.0 / U);
    painter.setFont(qfont(item.font));
    painter.setPen(item.color);
    // drawText clips to the rectangle itself when the text does not fit.
    painter.drawText(units(item.rect), textFlags(item.align, item.valign, item.wordWrap),
                     item.text);
    painter.restore();
}

// Memo and rich text: the part of the whole laid-out text from `textOffset` down the
// rectangle's height, so a text continued over pages shows each part once. The engine cuts
// between lines (fittingHeightMm), so each part holds whole lines.
void drawDocumentText(QPainter& painter, const PageItem& item) {
    if (item.text.isEmpty())
        return;
    // The text is laid out again here with the same layoutRichText/layoutMemo calls and the same
    // width the engine used to measure and cut it, so the lines fall in the same places the cut
    // expects.
    const std::unique_ptr<QTextDocument> doc =
        item.kind == ElementKind::RichText
            ? layoutRichText(item.text, item.font, item.rect.width())
            : layoutMemo(item.text, item.font, item.rect.width(), item.align);
    // The offset, width and height of this part in text units. textOffset is how far down the
    // whole text this part begins.
    const double offset = item.textOffset * U;
    const double width = item.rect.width() * U;
    const double height = item.rect.height() * U;
    // A line that only touches the part's edge belongs to the neighbouring part.
    constexpr double edge = 0.01;
    painter.save();
    // Moving the origin up by textOffset makes the part's first line meet the rectangle's top. For
    // example, an item at top 50 mm with offset 30 mm puts the text's y = 30 mm at page y = 50 mm.
    painter.translate(item.rect.left(), item.rect.top() - item.textOffset);
    painter.scale(1.0 / U, 1.0 / U);
    painter.setPen(item.color);
    // List markers stand in the indent left of the text: let them show.
    const double marker =
        item.kind == ElementKind::RichText ? 2.0 * qfont(item.font).pixelSize() : 0.0;
    if (item.kind == ElementKind::Memo) {
        // Line by line: only this part's lines reach the device, so a PDF holds each line
        // once (text clipped away would stay in its text layer). A line starting in the part
        // shows whole, should a cut ever fall inside it.
        painter.setClipRect(QRectF(0, offset, width, height + lineHeightMm(item.font) * U),
                            Qt::IntersectClip);
        QAbstractTextDocumentLayout* layout = doc->documentLayout();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QPointF origin = layout->blockBoundingRect(block).topLeft();
            // Blocks come in order down the document, so once a block starts below the part, no
            // later block can belong to it.
            if (origin.y() >= offset + height - edge)
                break;
            const QTextLayout* lines = block.layout();
            for (int i = 0; lines && i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const double top = origin.y() + line.y();
                // Example with offset 100 and height 50 (text units): a line at 149.995 is past
                // 149.99 and goes to the next part, and a line at 99.995 counts as this part's.
                if (top >= offset - edge && top < offset + height - edge)
                    line.draw(&painter, origin);
            }
        }
    } else {
        // Rich text keeps its lists and tables through the document's own drawing.
        painter.setClipRect(QRectF(-marker, offset, width + marker, height), Qt::IntersectClip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, item.color);
        // The clip given to the document is inset by `edge` at the top and bottom, matching the
        // line test above. qMax stops the height going negative for a part thinner than two edges.
        context.clip = QRectF(-marker, offset + edge, width + marker, qMax(0.0, height - 2 * edge));
        doc->documentLayout()->draw(&painter, context);
    }
    painter.restore();
}

void drawImage(QPainter& painter, const PageItem& item) {
    if (item.image.isNull() || item.rect.isEmpty())
        return;
    QRectF target = item.rect;
    if (item.keepAspect) {
        // keepAspect: the picture is scaled to fit inside the rectangle, and the leftover space is
        // shared out by the alignment. A 400 × 200 picture in a 40 × 40 mm box becomes 40 × 20 mm
        // with dy = 20, so VAlign::Center moves it down 10 mm.
        const QSizeF size = QSizeF(item.image.size()).scaled(item.rect.size(), Qt::KeepAspectRatio);
        target.setSize(size);
        const double dx = item.rect.width() - size.width();
        const double dy = item.rect.height() - size.height();
        // Justify places a picture the same way Center does.
        if (item.align == HAlign::Center || item.align == HAlign::Justify)
            target.translate(dx / 2, 0);
        else if (item.align == HAlign::Right)
            target.translate(dx, 0);
        if (item.valign == VAlign::Center)
            target.translate(0, dy / 2);
        else if (item.valign == VAlign::Bottom)
            target.translate(0, dy);
    }
    painter.drawImage(target, item.image);
}

void drawBarcodeItem(QPainter& painter, const PageItem& item) {
    QRectF bars = item.rect;
    // A QR code never gets the readable text line under it.
    const bool withText = item.barcodeText && item.barcode != BarcodeType::QrCode;
    double textHeight = 0;
    if (withText) {
        // The text strip is one line of the font, converted from text units to mm. The bars give
        // up that height, but never go below zero.
        textHeight = QFontMetricsF(qfont(item.font)).height() / U;
        bars.setHeight(qMax(0.0, bars.height() - textHeight));
    }
    painter.setPen(item.color);
    drawBarcode(painter, bars, item.barcode, item.text);
    if (withText) {
        // A copy of the item is drawn through drawText, so the caption uses the barcode's own font
        // and colour, centred and unwrapped in the strip under the bars.
        PageItem text = item;
        text.rect = QRectF(item.rect.left(), bars.bottom(), item.rect.width(), textHeight);
        text.align = HAlign::Center;
        text.valign = VAlign::Top;
        text.wordWrap = false;
        drawText(painter, text);
    }
}

void drawItem(QPainter& painter, const PageItem& item) {
    // The frame is drawn after the content, so it lies on top of text and images.
    switch (item.kind) {
    case ElementKind::Text:
    case ElementKind::Field:
    case ElementKind::Expression:
        drawBackground(painter, item);
        drawText(painter, item);
        drawFrame(painter, item);
        break;
    case ElementKind::Memo:
    case ElementKind::RichText:
        drawBackground(painter, item);
        drawDocumentText(painter, item);
        drawFrame(painter, item);
        break;
    case ElementKind::Image:
        drawBackground(painter, item);
        drawImage(painter, item);
        drawFrame(painter, item);
        break;
    case ElementKind::Barcode:
        drawBackground(painter, item);
        drawBarcodeItem(painter, item);
        drawFrame(painter, item);
        break;
    case ElementKind::Line:
        if (item.lineWidth > 0) {
            painter.setPen(mmPen(item.color, item.lineWidth));
            // A line runs from the rectangle's top-left corner to its bottom-right corner, so a
            // horizontal line has a rectangle of zero height. Lines get no background or frame.
            painter.drawLine(item.rect.topLeft(), item.rect.bottomRight());
        }
        break;
    case ElementKind::Box:
        // A box paints its fill, then its own border at lineWidth, then the item's frame as well.
        if (item.fill.isValid() && item.fill.alpha() > 0)
            painter.fillRect(item.rect, item.fill);
        if (item.lineWidth > 0) {
            painter.setPen(mmPen(item.color, item.lineWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(item.rect);
        }
        drawFrame(painter, item);
        break;
    }
}

} // namespace

void renderPage(QPainter& painter, const Document& document, int index, double mmToDevice) {
    // An index out of range or a scale that is not positive draws nothing.
    if (index < 0 || index >= document.pages.size() || mmToDevice <= 0)
        return;
    painter.save();
    // Images are filtered when the scale enlarges or shrinks them.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(mmToDevice, mmToDevice);
    for (const PageItem& item : document.pages.at(index).items)
        drawItem(painter, item);
    painter.restore();
}

bool renderDocument(QPagedPaintDevice& device, const Document& document, int from, int to) {
    // A missing or empty page size falls back to 210 × 297 mm.
    const QSizeF size = document.pageSize.isValid() && !document.pageSize.isEmpty()
                            ? document.pageSize
                            : QSizeF(210, 297);
    // A landscape page goes to the device as a standard portrait paper turned, so printers
    // pick the right tray.
    const bool landscape = size.width() > size.height();
    // A 297 × 210 page is sent as a 210 × 297 paper with Landscape orientation.
    const QPageSize pageSize(landscape ? size.transposed() : size, QPageSize::Millimeter);
    device.setPageLayout(QPageLayout(pageSize,
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    const int count = static_cast<int>(document.pages.size());
    // A from or to of 0 or less means the first or the last page, and a `to` beyond the page count
    // is clamped to it.
    const int first = from > 0 ? from : 1;
    const int last = to > 0 ? qMin(to, count) : count;

    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Device units per mm from the horizontal DPI, used for both axes: at 1200 dpi this is about
    // 47.24.
    const double mmToDevice = device.logicalDpiX() / 25.4;
    for (int page = first; page <= last; ++page) {
        // begin() already opened the first page, so newPage runs only between pages.
        if (page > first)
            device.newPage();
        renderPage(painter, document, page - 1, mmToDevice);
    }
    // The result of end() tells whether the device finished cleanly.
    return painter.end();
}

bool writePdf(const Document& document, const QString& path, QString* error) {
    // QSaveFile writes to a temporary file and puts it in place only on commit().
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        // Reports hold patients' data: the owner alone reads them.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QPdfWriter writer(&file);
        writer.setTitle(document.documentName);
        writer.setCreator(QStringLiteral("Tavorine"));
        ok = renderDocument(writer, document);
    }
    if (ok)
        ok = file.error() == QFileDevice::NoError && file.commit();
    else
        file.cancelWriting();
    if (!ok && error)
        *error = classifyError(pdfWriteError(path), ErrorContext()).text;
    return ok;
}

ErrorInfo pdfWriteError(const QString& path) {
    ErrorInfo info;
    // Only the message is filled, with the path in native separators. How it is classified and
    // worded is up to the error rules.
    info.message = QStringLiteral("Cannot create file ") + QDir::toNativeSeparators(path);
    return info;
}

} // namespace report
