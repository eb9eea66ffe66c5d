#pragma once

#include "reports/engine/layout.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace report {

// One thing placed on a laid-out page, in mm from the page's top-left corner. The layout
// engine makes them, the renderer draws them, the golden tests compare them.
struct PageItem {
    ElementKind kind = ElementKind::Text;
    QString name; // the element's name
    QRectF rect;  // mm on the page
    QString text; // the final text (Text, Field, Expression, Memo); HTML for RichText;
                  // the data for Barcode
    Font font;
    Frame frame;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    QColor color = Qt::black;
    QColor background;
    bool wordWrap = false;
    QImage image;           // Image
    bool keepAspect = true; // Image: scaled without distortion, placed by align and valign
    BarcodeType barcode = BarcodeType::Interleaved2of5;
    bool barcodeText = false;
    double lineWidth = 0.2;
    QColor fill;
    // RichText and Memo continued over pages: the part of the laid-out text shown here, as
    // the vertical offset (mm) into the whole text and the height shown.
    double textOffset = 0.0;
};

// An item with the look of `element` (kind, name, font, frame, alignment, colours, barcode and
// line settings); its place, text and picture are the caller's to set.
PageItem styledItem(const Element& element);

struct Page {
    QList<PageItem> items;
};

// A laid-out report: what the preview shows, the printer and the PDF writer draw.
struct Document {
    QString name;         // the layout's report name
    QString documentName; // the print job's title
    QSizeF pageSize;      // mm
    QList<Page> pages;
};

} // namespace report
