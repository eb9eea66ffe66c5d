#include "reports/engine/fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace report {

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
    result.setPixelSize(
        std::max(1, static_cast<int>(std::lround(font.pointSize * 25.4 / 72.0 * TextUnitsPerMm))));
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setBold(font.bold);
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    return result;
}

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
    const QRectF bounds = m.boundingRect(QRectF(0, 0, widthMm * TextUnitsPerMm, 1e7),
                                         textFlags(HAlign::Left, VAlign::Top, wordWrap),
                                         text.isEmpty() ? QStringLiteral(" ") : text);
    return std::max(bounds.height(), m.height()) / TextUnitsPerMm;
}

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

std::unique_ptr<QTextDocument> newDocument(const Font& font, double widthMm) {
    auto document = std::make_unique<QTextDocument>();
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
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(static_cast<Qt::Alignment>(textFlags(align, VAlign::Top, false)));
    document->setDefaultTextOption(option);
    document->setPlainText(text);
    document->documentLayout(); // lays out now, so measuring and drawing agree
    return document;
}

std::unique_ptr<QTextDocument> layoutRichText(const QString& html, const Font& font,
                                              double widthMm) {
    auto document = newDocument(font, widthMm);
    document->setHtml(html);
    document->documentLayout();
    return document;
}

double documentHeightMm(const QTextDocument& document) {
    return document.size().height() / TextUnitsPerMm;
}

double fittingHeightMm(const QTextDocument& document, double offsetMm, double availableMm) {
    const double whole = document.size().height();
    const double from = offsetMm * TextUnitsPerMm;
    const double to = from + availableMm * TextUnitsPerMm;
    // A small tolerance so that rounding of mm never drops a line that fits exactly.
    constexpr double slack = 0.01;
    if (whole <= to + slack)
        return std::max(0.0, (whole - from) / TextUnitsPerMm);
    double end = from;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLayout* textLayout = block.layout();
        if (textLayout == nullptr)
            continue;
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            const double top = blockRect.top() + line.y();
            const double bottom = top + line.height();
            if (top + slack < from)
                continue;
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

void drawTextSlice(QPainter& painter, const QTextDocument& document, const QRectF& rectMm,
                   double offsetMm, const QColor& color) {
    painter.save();
    painter.setClipRect(rectMm, Qt::IntersectClip);
    painter.translate(rectMm.left(), rectMm.top() - offsetMm);
    painter.scale(1.0 / TextUnitsPerMm, 1.0 / TextUnitsPerMm);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, color);
    context.clip = QRectF(0, offsetMm * TextUnitsPerMm, rectMm.width() * TextUnitsPerMm,
                          rectMm.height() * TextUnitsPerMm);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace report
