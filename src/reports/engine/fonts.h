#pragma once

#include "reports/engine/layout.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <memory>

class QPainter;
class QTextDocument;

// Text measuring shared by the layout engine and the renderer: what the engine measures is
// exactly what the renderer draws, on any device.
//
// Drawing an item with the measures below:
// - Text, Field, Expression: the painter in mm scaled by 1/TextUnitsPerMm, qfont(item.font),
//   QPainter::drawText(item.rect in text units, textFlags(item.align, item.valign,
//   item.wordWrap), item.text).
// - Memo: layoutMemo(item.text, item.font, item.rect.width(), item.align); RichText:
//   layoutRichText(item.text, item.font, item.rect.width()); then, the painter in mm,
//   drawTextSlice(painter, document, item.rect, item.textOffset, item.color). An item
//   continued over pages shows the part of the whole laid-out text from `textOffset` mm down
//   to `textOffset + rect.height()` mm; the engine cuts only between lines, so each part
//   holds whole lines. A memo that does not stretch is drawn from offset 0, clipped to its
//   rectangle.
namespace report {

// Text is laid out in units of 1/TextUnitsPerMm mm, independent of any device resolution.
inline constexpr double TextUnitsPerMm = 10.0;

// The installed font that stands in for a layout's family (Courier New -> Liberation Mono,
// Arial -> Liberation Sans, Times New Roman -> Liberation Serif; others as they are).
QString installedFamily(const QString& layoutFamily);
// A QFont for a layout font, sized in text units (pixel size), without hinting.
QFont qfont(const Font& font);

// The QPainter::drawText flags of a single text item.
int textFlags(HAlign align, VAlign valign, bool wordWrap);
// The height of one line of `font`, in mm.
double lineHeightMm(const Font& font);
// The width of `text` on one line, in mm.
double textWidthMm(const QString& text, const Font& font);
// The height `text` takes at `widthMm` (wrapped at words when `wordWrap`), in mm; at least one
// line.
double textHeightMm(const QString& text, const Font& font, double widthMm, bool wordWrap);

// The same measures with each font's metrics built once: for many measures on one thread
// (a run of the engine owns one).
class TextMeasurer {
public:
    double lineHeightMm(const Font& font);
    double textWidthMm(const QString& text, const Font& font);
    double textHeightMm(const QString& text, const Font& font, double widthMm, bool wordWrap);

private:
    const QFontMetricsF& metrics(const Font& font);
    QHash<QString, std::shared_ptr<QFontMetricsF>> m_metrics;
};

// A Memo's plain text, or a RichText's HTML, laid out `widthMm` wide in text units (no
// document margin, the layout font as the default font). Safe on a worker thread.
std::unique_ptr<QTextDocument> layoutMemo(const QString& text, const Font& font, double widthMm,
                                          HAlign align = HAlign::Left);
std::unique_ptr<QTextDocument> layoutRichText(const QString& html, const Font& font,
                                              double widthMm);
// The whole height of a laid-out document, in mm.
double documentHeightMm(const QTextDocument& document);
// The height in mm of the whole lines that start at or below `offsetMm` and end within
// `availableMm` of it; 0 when not even one line fits. A part that ends at the document's end
// reaches the whole height.
double fittingHeightMm(const QTextDocument& document, double offsetMm, double availableMm);
// Draws the part of `document` from `offsetMm` down, `rectMm.height()` high, into `rectMm`
// (painter coordinates in mm), text in `color` where the text sets none.
void drawTextSlice(QPainter& painter, const QTextDocument& document, const QRectF& rectMm,
                   double offsetMm, const QColor& color);

} // namespace report
