/*
 * Implements the lookups and page geometry of a Layout, the paper-size table, and two helpers that
 * copy or build elements. Sizes are in millimetres throughout. pageSize picks a custom or named
 * paper and applies the orientation, and printable subtracts the margins from that size.
 */
#include "reports/engine/layout.h"

#include "reports/engine/document.h"

namespace report {

// Bands are searched in order, then elements in order. The first name that matches without regard
// to case wins.
Element* Layout::element(const QString& name) {
    for (Band& band : bands)
        for (Element& e : band.elements)
            if (e.name.compare(name, Qt::CaseInsensitive) == 0)
                return &e;
    return nullptr;
}

const Element* Layout::element(const QString& name) const {
    // The const overload reuses the search and hands the element out only as const.
    return const_cast<Layout*>(this)->element(name);
}

QSizeF Layout::pageSize() const {
    // A custom size counts only when both sides are positive. Otherwise the name goes to
    // paperSize, which returns A4 for "Custom" too.
    const QSizeF size = page.paper.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0 &&
                                page.customSize.width() > 0 && page.customSize.height() > 0
                            ? page.customSize
                            : paperSize(page.paper);
    // Landscape swaps the sides, so A4 becomes 297 × 210 mm.
    return page.landscape ? size.transposed() : size;
}

QRectF Layout::printable() const {
    const QSizeF size = pageSize();
    // With 10 mm margins on portrait A4, this gives origin (10, 10) and size 190 × 277 mm.
    return QRectF(page.marginLeft, page.marginTop,
                  size.width() - page.marginLeft - page.marginRight,
                  size.height() - page.marginTop - page.marginBottom);
}

QSizeF paperSize(const QString& paper) {
    if (paper.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
        return {215.9, 279.4};
    if (paper.compare(QLatin1String("Legal"), Qt::CaseInsensitive) == 0)
        return {215.9, 355.6};
    return {210.0, 297.0};
}

PageItem styledItem(const Element& e) {
    // Only the look is copied: rect, text, expression and format keep PageItem's defaults.
    PageItem item;
    item.kind = e.kind;
    item.name = e.name;
    item.font = e.font;
    item.frame = e.frame;
    item.align = e.align;
    item.valign = e.valign;
    item.color = e.color;
    item.background = e.background;
    item.wordWrap = e.wordWrap;
    item.barcode = e.barcode;
    item.barcodeText = e.barcodeText;
    item.lineWidth = e.lineWidth;
    item.fill = e.fill;
    item.keepAspect = e.keepAspect;
    return item;
}

Element arialElement(const QString& name, ElementKind kind, const QRectF& rect,
                     const QString& content, double size, bool bold, HAlign align) {
    Element e;
    e.name = name;
    e.kind = kind;
    e.rect = rect;
    // A Text keeps content as its literal text; every other kind takes it as its expression.
    if (kind == ElementKind::Text)
        e.text = content;
    else
        e.expression = content;
    e.font.family = QStringLiteral("Arial");
    e.font.pointSize = size;
    e.font.bold = bold;
    e.align = align;
    return e;
}

} // namespace report
