/*
 * Turns a layout's fonts and alignments into Qt fonts and drawing flags, and measures text in
 * millimetres. It also lays out memo and rich text as text documents whose height can be cut into
 * page-sized parts. Every measure works in text units (TextUnitsPerMm per mm) on fonts built by
 * qfont, so the engine's measures and the renderer's drawing rest on the same metrics.
 * TextMeasurer caches one metrics object per font description, while the free measuring functions
 * build a throwaway measurer on each call. Rich text goes through a document that loads only
 * inline pictures, and its point and pixel sizes are rewritten into text units before layout.
 * fittingHeightMm then walks the laid-out lines to find how much fits below an offset.
 */
#include "reports/engine/fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace report {

// Matching ignores case and surrounding spaces, but an unmatched family is returned as given,
// untrimmed.
QString installedFamily(const QString& layoutFamily) {
    const QString family = layoutFamily.trimmed();
    if (family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (family.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    return layoutFamily;
}

QFont qfont(const Font& font) {
    QFont result(installedFamily(font.family));
    // The point size becomes a pixel size in text units: 10 pt is 10 × 25.4 / 72 = 3.528 mm, times
    // 10 gives 35.28, rounded to 35. Any result below 1 is raised to 1, so the pixel size stays
    // positive.
    result.setPixelSize(
        std::max(1, static_cast<int>(std::lround(font.pointSize * 25.4 / 72.0 * TextUnitsPerMm))));
    // With hinting off, glyph advances keep their unhinted widths, so measured widths do not
    // depend on the grid of any one device.
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    return result;
}

// Each switch covers every value of its enum, so the result always holds exactly one horizontal
// and one vertical alignment bit, plus the wrap bit when asked.
int textFlags(HAlign align, VAlign valign, bool wordWrap) {
    int flags = 0;
    switch (align) {
    case HAlign::Left:
        flags |= Qt::AlignLeft;
        break;
    case HAlign::Center:
        flags |= Qt::AlignHCenter;
        break;
    case HAlign::Right:
        flags |= Qt::AlignRight;
        break;
    case HAlign::Justify:
        flags |= Qt::AlignJustify;
        break;
    }
    switch (valign) {
    case VAlign::Top:
        flags |= Qt::AlignTop;
        break;
    case VAlign::Center:
        flags |= Qt::AlignVCenter;
        break;
    case VAlign::Bottom:
        flags |= Qt::AlignBottom;
        break;
    }
    if (wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

const QFontMetricsF& TextMeasurer::metrics(const Font& font) {
    const QString key = QStringLiteral("%1|%2|%3%4%5")
                            .arg(font.family)
                            .arg(font.pointSize)
                            .arg(int(font.bold))
                            .arg(int(font.italic))
                            .arg(int(font.underline));
    auto it = m_metrics.constFind(key);
    if (it == m_metrics.constEnd())
        it = m_metrics.insert(key, std::make_shared<QFontMetricsF>(qfont(font)));
    // Entries are held through shared_ptr, so the returned reference stays valid while later
    // inserts grow the hash, for as long as this measurer lives.
    return **it;
}

double TextMeasurer::lineHeightMm(const Font& font) {
    return metrics(font).height() / TextUnitsPerMm;
}

double TextMeasurer::textWidthMm(const QString& text, const Font& font) {
    return metrics(font).horizontalAdvance(text) / TextUnitsPerMm;
}

double TextMeasurer::textHeightMm(const QString& text, const Font& font, double widthMm,
                                  bool wordWrap) {
    const QFontMetricsF& m = metrics(font);
    // One line that fits needs no wrapping (most lines of a listing).
    if (!text.contains(QLatin1Char('\n')) && m.horizontalAdvance(text) <= widthMm * TextUnitsPerMm)
        return m.height() / TextUnitsPerMm;
    // The box is as wide as the column and 1e7 units tall, so its height never limits the text. An
    // empty string is measured as one space so that it still has a line.
    const QRectF bounds = m.boundingRect(QRectF(0, 0, widthMm * TextUnitsPerMm, 1e7),
                                         textFlags(HAlign::Left, VAlign::Top, wordWrap),
                                         text.isEmpty() ? QStringLiteral(" ") : text);
    // The max keeps the result at one line or more even if the bounding box comes out shorter.
    return std::max(bounds.height(), m.height()) / TextUnitsPerMm;
}

// Each free function builds a fresh TextMeasurer, so it builds its font metrics anew on every
// call. Repeated measuring is cheaper through one TextMeasurer.
double lineHeightMm(const Font& font) {
    return TextMeasurer().lineHeightMm(font);
}

double textWidthMm(const QString& text, const Font& font) {
    return TextMeasurer().textWidthMm(text, font);
}

double textHeightMm(const QString& text, const Font& font, double widthMm, bool wordWrap) {
    return TextMeasurer().textHeightMm(text, font, widthMm, wordWrap);
}

namespace {

// A layout reads no files and no addresses: its rich text shows only pictures held inline
// ("data:" addresses); any other picture or style sheet it names is left out.
class LayoutTextDocument : public QTextDocument {
protected:
    // QTextDocument calls this for every resource the rich text names. An empty QVariant means the
    // resource is absent, so only images given by a data: URL ever load.
    QVariant loadResource(int type, const QUrl& name) override {
        if (type != QTextDocument::ImageResource ||
            name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
            return {};
        // FullyEncoded keeps percent escapes, so the payload is decoded exactly once below.
        // Everything before the first comma is the media type and its parameters.
        const QString path = name.path(QUrl::FullyEncoded);
        const qsizetype comma = path.indexOf(QLatin1Char(','));
        if (comma < 0)
            return {};
        const QByteArray payload = path.mid(comma + 1).toLatin1();
        // A ";base64" marker before the comma selects base64 decoding, done after percent escapes
        // are undone. Otherwise the payload is taken as percent-decoded bytes.
        const QByteArray bytes =
            path.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)
                ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload))
                : QByteArray::fromPercentEncoding(payload);
        // QImage detects the format from the bytes. Undecodable data gives a null image, and then
        // no resource.
        const QImage image = QImage::fromData(bytes);
        return image.isNull() ? QVariant() : QVariant(image);
    }
};

// Shared setup for both layouts. Undo history is off, so toLayoutUnits' format rewrites are not
// recorded. No margin means text starts at the rectangle's edge. The text width is at least 1 unit
// even for a zero or negative column.
std::unique_ptr<QTextDocument> newDocument(const Font& font, double widthMm) {
    std::unique_ptr<QTextDocument> document = std::make_unique<LayoutTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setDefaultFont(qfont(font));
    document->setTextWidth(std::max(1.0, widthMm * TextUnitsPerMm));
    return document;
}

} // namespace

std::unique_ptr<QTextDocument> layoutMemo(const QString& text, const Font& font, double widthMm,
                                          HAlign align) {
    auto document = newDocument(font, widthMm);
    QTextOption option = document->defaultTextOption();
    // Words wider than the column are broken inside the word instead of running past its edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Only the horizontal part counts here. VAlign::Top adds AlignTop, and a false wordWrap adds
    // no wrap flag.
    option.setAlignment(static_cast<Qt::Alignment>(textFlags(align, VAlign::Top, false)));
    document->setDefaultTextOption(option);
    // As plain text, any markup in the memo appears literally.
    document->setPlainText(text);
    document->documentLayout(); // lays out now, so measuring and drawing agree
    return document;
}

namespace {

// Formatted text written on screen (the record editor's) gives its sizes in points and in
// screen pixels (96 per inch); a layout's text units are tenths of a millimetre. Sizes given
// explicitly are turned into layout units, so a 9-point record prints at 9 points and a
// picture as wide as it was shown.
void toLayoutUnits(QTextDocument& document) {
    // Example: 9 pt gives 9 × 3.528 = 31.75, rounded to 32 units. One screen pixel (96 per inch)
    // is about 2.646 units.
    constexpr double unitsPerPoint = 25.4 / 72.0 * TextUnitsPerMm;
    constexpr double unitsPerPixel = 25.4 / 96.0 * TextUnitsPerMm;
    // Returns the rewritten format, or nullopt when the format held no explicit size and no
    // sizable picture, so untouched text is not reformatted.
    const auto converted = [&document](QTextCharFormat format) {
        bool changed = false;
        if (format.hasProperty(QTextFormat::FontPointSize)) {
            const double points = format.doubleProperty(QTextFormat::FontPointSize);
            format.clearProperty(QTextFormat::FontPointSize);
            // The point size is replaced by a pixel size, because the document's fonts are sized
            // in pixel-sized text units.
            format.setProperty(QTextFormat::FontPixelSize,
                               std::max(1, static_cast<int>(std::lround(points * unitsPerPoint))));
            changed = true;
        } else if (format.hasProperty(QTextFormat::FontPixelSize)) {
            // An explicit pixel size was a screen pixel: 12 px × 2.646 = 31.75, rounded to 32
            // units.
            const int pixels = format.intProperty(QTextFormat::FontPixelSize);
            format.setProperty(QTextFormat::FontPixelSize,
                               std::max(1, static_cast<int>(std::lround(pixels * unitsPerPixel))));
            changed = true;
        }
        if (format.isImageFormat()) {
            QTextImageFormat image = format.toImageFormat();
            QSizeF size(image.width(), image.height());
            // resource() goes through loadResource above, so only inline pictures give a size
            // here.
            const QImage picture =
                document.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
            if (!picture.isNull()) {
                // A missing side keeps the picture's proportions.
                if (size.width() <= 0 && size.height() <= 0)
                    size = picture.size();
                else if (size.width() <= 0)
                    size.setWidth(size.height() * picture.width() / std::max(1, picture.height()));
                else if (size.height() <= 0)
                    size.setHeight(size.width() * picture.height() / std::max(1, picture.width()));
            }
            // A picture whose size is still unknown (not loaded and no size given) keeps its
            // format. Known sides are screen pixels: 100 px becomes 264.6 units, 26.46 mm.
            if (size.width() > 0 && size.height() > 0) {
                image.setWidth(size.width() * unitsPerPixel);
                image.setHeight(size.height() * unitsPerPixel);
                format = image;
                changed = true;
            }
        }
        return changed ? std::optional<QTextCharFormat>(format) : std::nullopt;
    };
    // Changes are collected during the walk and applied afterwards, because setting formats can
    // merge or split the fragments being iterated. Positions stay valid because a format change
    // never alters the text length.
    struct Change {
        int position, length;
        QTextCharFormat format;
        bool wholeBlock;
    };
    QList<Change> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A block's own char format is handled apart from its fragments and reapplied with
        // setBlockCharFormat.
        if (const auto format = converted(block.charFormat()))
            changes.append({block.position(), 0, *format, true});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            if (const auto format = converted(fragment.charFormat()))
                changes.append({fragment.position(), fragment.length(), *format, false});
        }
    }
    QTextCursor cursor(&document);
    for (const Change& c : changes) {
        cursor.setPosition(c.position);
        if (c.wholeBlock) {
            cursor.setBlockCharFormat(c.format);
            continue;
        }
        cursor.setPosition(c.position + c.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(c.format);
    }
    // Indents are screen-pixel lengths as well, so list and block indents scale by the same
    // factor.
    document.setIndentWidth(document.indentWidth() * unitsPerPixel);
}

} // namespace

std::unique_ptr<QTextDocument> layoutRichText(const QString& html, const Font& font,
                                              double widthMm) {
    auto document = newDocument(font, widthMm);
    // The HTML is parsed first so toLayoutUnits can rewrite the formats it produced. The following
    // documentLayout call then lays out with converted sizes.
    document->setHtml(html);
    toLayoutUnits(*document);
    document->documentLayout();
    return document;
}

double documentHeightMm(const QTextDocument& document) {
    // The document is built in text units, so its size is too.
    return document.size().height() / TextUnitsPerMm;
}

double fittingHeightMm(const QTextDocument& document, double offsetMm, double availableMm) {
    // Example: offsetMm 10 and availableMm 20 give from = 100 and to = 300 units. A document 250
    // units high returns 15 mm at once; a taller one is scanned line by line.
    const double whole = document.size().height();
    const double from = offsetMm * TextUnitsPerMm;
    const double to = from + availableMm * TextUnitsPerMm;
    // A small tolerance so that rounding of mm never drops a line that fits exactly.
    constexpr double slack = 0.01;
    if (whole <= to + slack)
        return std::max(0.0, (whole - from) / TextUnitsPerMm);
    // end is the bottom of the last whole line taken. It starts at from, so a first line that does
    // not fit yields 0.
    double end = from;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLayout* textLayout = block.layout();
        // A block without a layout has no lines to count.
        if (textLayout == nullptr)
            continue;
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            const double top = blockRect.top() + line.y();
            const double bottom = top + line.height();
            // A line that starts above the offset was shown in an earlier part.
            if (top + slack < from)
                continue;
            // Stops at the first line that crosses the lower limit, so the part always ends on a
            // line boundary.
            if (bottom > to + slack)
                return (end - from) / TextUnitsPerMm;
            end = bottom;
        }
        // Space after a block (paragraph margins) belongs to this part when it fits.
        if (blockRect.bottom() <= to + slack && blockRect.bottom() > end)
            end = blockRect.bottom();
    }
    return (end - from) / TextUnitsPerMm;
}

} // namespace report
