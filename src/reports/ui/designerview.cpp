/*
 * Shows a report layout as an editable page inside a scroll area, with mm rulers along the top and
 * left. Every drawing and hit test goes through shown(), which picks the copy being dragged if
 * there is one and the document's layout otherwise. relayout() works out each band's top in
 * content pixels, rebuilds a one-page picture for renderPage, resets the scroll ranges and
 * repaints the view and rulers. A mouse press chooses a drag mode, and each mouse move writes a
 * new layout copy into m_dragLayout. The release passes the final copy to the document's change().
 * Sizes are in mm in the layout, become content pixels through scale(), and become viewport pixels
 * by subtracting the scroll offset.
 */
#include "reports/ui/designerview.h"

#include "reports/engine/renderer.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <cmath>
#include <utility>

namespace report {

namespace {

constexpr double MinSize = 1.0; // mm, the least width or height a resize leaves

// Rounds to the nearest multiple of step, for example snap(12.37, 0.5): 24.74 rounds to 25, giving
// 12.5. The step must not be zero.
double snap(double value, double step) {
    return std::round(value / step) * step;
}

// Preview text for a barcode, since the designer has no data. Interleaved 2 of 5 encodes only
// digits, and only in pairs, so it gets ten digits.
QString sampleBarcode(BarcodeType type) {
    return type == BarcodeType::Interleaved2of5 ? QStringLiteral("0123456789")
                                                : QStringLiteral("Tavorine");
}

} // namespace

// A ruler in mm: the top one from the page's left edge, the left one from each band's top.
class DesignerRuler : public QWidget {
public:
    // Parented to the view rather than the viewport, so the ruler sits in the margin strips that
    // the view's constructor reserves.
    DesignerRuler(DesignerView* view, Qt::Orientation orientation)
        : QWidget(view)
        , m_view(view)
        , m_orientation(orientation) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xf0, 0xf0, 0xf0));
        p.setPen(QColor(0x90, 0x90, 0x90));
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        const double s = m_view->scale();
        const QPoint offset = m_view->scrollOffset();
        // Draws one tick per mm from origin. Every 10 mm the tick is long and labelled in cm (mm /
        // 10), and every 5 mm it is medium. Below 2 px per mm only the 10 mm ticks are drawn: at
        // 96 dpi, zoom 1 gives about 3.78 px per mm and shows every tick, while zoom 0.25 gives
        // about 0.94 and shows only whole centimetres.
        auto ticks = [&](double origin, double lengthMm) {
            // origin: the ruler coordinate of 0 mm
            for (int mm = 0; mm <= static_cast<int>(lengthMm); ++mm) {
                const double at = origin + mm * s;
                const int size = mm % 10 == 0 ? 10 : mm % 5 == 0 ? 6 : 3;
                if (mm % 10 != 0 && s < 2.0)
                    continue;
                if (m_orientation == Qt::Horizontal) {
                    p.drawLine(QPointF(at, height() - size), QPointF(at, height()));
                    if (mm % 10 == 0)
                        p.drawText(QPointF(at + 2, 10), QString::number(mm / 10));
                } else {
                    p.drawLine(QPointF(width() - size, at), QPointF(width(), at));
                    // Each band restarts the vertical scale at 0, and that 0 label is not drawn.
                    if (mm % 10 == 0 && mm > 0)
                        p.drawText(QPointF(2, at + 4), QString::number(mm / 10));
                }
            }
        };
        const Layout& layout = m_view->shown();
        // The selected element's extent, marked on both rulers.
        const DesignerSelection sel = m_view->m_document->selection();
        // Guards against a selection whose indexes fall outside the layout currently shown.
        if (sel.band >= 0 && sel.band < layout.bands.size() && sel.element >= 0 &&
            sel.element < layout.bands[sel.band].elements.size()) {
            // Content pixels minus the scroll offset give viewport pixels. The top ruler starts at
            // x 0 of the view while the viewport starts at RulerSize, hence the added RulerSize
            // below. The left ruler already starts at the viewport's y.
            const QRectF r =
                m_view->elementRect(sel.band, layout.bands[sel.band].elements[sel.element].rect)
                    .translated(-offset);
            const QColor mark(0xb8, 0xd0, 0xf0);
            if (m_orientation == Qt::Horizontal)
                p.fillRect(
                    QRectF(DesignerView::RulerSize + r.left(), 0, qMax(1.0, r.width()), height()),
                    mark);
            else
                p.fillRect(QRectF(0, r.top(), width(), qMax(1.0, r.height())), mark);
        }
        if (m_orientation == Qt::Horizontal) {
            // Shifts the top ruler so its x matches the viewport's x. Gap minus the horizontal
            // scroll is then where the page's left edge is drawn, so this scale counts from the
            // page edge, not from the printable area.
            p.translate(DesignerView::RulerSize, 0);
            ticks(DesignerView::Gap - offset.x(), layout.pageSize().width());
        } else {
            // This ruler starts where the page view does: no shift.
            for (int b = 0; b < layout.bands.size(); ++b)
                ticks(m_view->bandTop(b) - offset.y(), layout.bands[b].height);
        }
        // The border line is drawn in the ruler's own coordinates, without the shift above.
        p.resetTransform();
        p.drawLine(m_orientation == Qt::Horizontal ? QLine(0, height() - 1, width(), height() - 1)
                                                   : QLine(width() - 1, 0, width() - 1, height()));
    }

private:
    DesignerView* m_view;
    Qt::Orientation m_orientation;
};

// The viewport margins leave room for the two rulers. Mouse tracking lets the cursor change over
// handles and band edges while no button is held.
DesignerView::DesignerView(DesignerDocument* document, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_document(document)
    , m_top(new DesignerRuler(this, Qt::Horizontal))
    , m_left(new DesignerRuler(this, Qt::Vertical)) {
    setObjectName(QStringLiteral("DesignerView"));
    setViewportMargins(RulerSize, RulerSize, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Dark);
    // A layout change drops any drag in progress. mouseReleaseEvent then finds no drag copy and
    // commits nothing.
    connect(document, &DesignerDocument::layoutChanged, this, [this] {
        m_dragLayout.reset();
        relayout();
    });
    connect(document, &DesignerDocument::selectionChanged, this, [this] {
        viewport()->update();
        updateRulers();
    });
    relayout();
}

QString DesignerView::fieldMimeType() {
    return QStringLiteral("application/x-tavorine-field");
}

double DesignerView::scale() const {
    // Logical DPI divided by 25.4 mm per inch, times the zoom. At 96 dpi and zoom 1 this is about
    // 3.78 px per mm, so a 210 mm page is about 794 px wide.
    return m_zoom * logicalDpiX() / 25.4;
}

void DesignerView::setZoom(double zoom) {
    // Kept between 25 % and 400 %. An unchanged zoom skips the relayout and the signal.
    zoom = qBound(0.25, zoom, 4.0);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    relayout();
    emit zoomChanged(zoom);
}

QPoint DesignerView::scrollOffset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QPointF DesignerView::toContent(QPointF viewport) const {
    return viewport + scrollOffset();
}

double DesignerView::bandTop(int band) const {
    // An index outside the computed tops gives 0 rather than failing.
    return band >= 0 && band < m_bandTops.size() ? m_bandTops[band] : 0.0;
}

// The horizontal extent follows the printable area inside the page margins, and the top comes from
// m_bandTops. band is used directly as an index, so it must be valid for shown().
QRectF DesignerView::bandRect(int band) const {
    const Layout& layout = shown();
    const double s = scale();
    const QRectF printable = layout.printable();
    return QRectF(Gap + printable.left() * s, bandTop(band), printable.width() * s,
                  layout.bands[band].height * s);
}

// mm is relative to the band area's top-left corner, which is how element rects are stored.
QRectF DesignerView::elementRect(int band, const QRectF& mm) const {
    const double s = scale();
    const QRectF area = bandRect(band);
    return QRectF(area.left() + mm.left() * s, area.top() + mm.top() * s, mm.width() * s,
                  mm.height() * s);
}

// A band's hit area includes its caption strip above it, so the returned mm point has a negative y
// on the caption. The first band that matches wins, and a point outside every band gives -1.
int DesignerView::bandAt(QPointF content, QPointF* mm) const {
    const Layout& layout = shown();
    for (int b = 0; b < layout.bands.size(); ++b) {
        const QRectF area = bandRect(b);
        if (content.y() >= area.top() - CaptionHeight && content.y() < area.bottom()) {
            if (mm != nullptr)
                *mm = (content - area.topLeft()) / scale();
            return b;
        }
    }
    return -1;
}

// Height is the top margin, then each band's caption plus its scaled height, then the bottom
// margin. Width is the page width. Both get Gap added on each side.
QSizeF DesignerView::contentSize() const {
    const Layout& layout = shown();
    const double s = scale();
    double height = layout.page.marginTop * s;
    for (const Band& band : layout.bands)
        height += CaptionHeight + band.height * s;
    height += layout.page.marginBottom * s;
    return {layout.pageSize().width() * s + 2 * Gap, height + 2 * Gap};
}

// The band tops must be computed before rebuildPicture and contentSize, which read them. With Gap
// 16, a 10 mm top margin and s = 4, y starts at 56, the first band's top is 72, and a 20 mm band
// puts the next top at 72 + 80 + 16 = 168.
void DesignerView::relayout() {
    const Layout& layout = shown();
    const double s = scale();
    m_bandTops.clear();
    double y = Gap + layout.page.marginTop * s;
    for (const Band& band : layout.bands) {
        y += CaptionHeight;
        m_bandTops.append(y);
        y += band.height * s;
    }
    rebuildPicture();
    const QSizeF content = contentSize();
    const QSize view = viewport()->size();
    // Range is the content size minus the viewport size, never below 0, so content smaller than
    // the viewport does not scroll.
    horizontalScrollBar()->setRange(0, qMax(0, qCeil(content.width()) - view.width()));
    verticalScrollBar()->setRange(0, qMax(0, qCeil(content.height()) - view.height()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    viewport()->update();
    updateRulers();
}

// Builds a single tall page that holds every band at its on-screen height, so one renderPage call
// draws all elements in place. Captions are pixels turned into mm, so the picture depends on the
// current scale.
void DesignerView::rebuildPicture() {
    const Layout& layout = shown();
    const double s = scale();
    m_picture = Document();
    m_placeholders.clear();
    // Takes the old cache away. Only pictures still used by the layout are put back, so pictures
    // of deleted elements are released.
    const auto previous = std::exchange(m_images, {});
    m_picture.name = layout.name;
    m_picture.pageSize = QSizeF(layout.pageSize().width(), (contentSize().height() - Gap) / s);
    Page page;
    for (int b = 0; b < layout.bands.size(); ++b) {
        // With bandTop 72 px, Gap 16 and s = 4, this is 14 mm.
        const double top = (bandTop(b) - Gap) / s; // mm from the page's top
        for (const Element& e : layout.bands[b].elements) {
            PageItem item = styledItem(e);
            // Element rects are relative to the printable area, so the left margin is added. The
            // band's top places the element vertically on the tall page.
            item.rect = e.rect.translated(layout.page.marginLeft, top);
            switch (e.kind) {
            case ElementKind::Text:
            case ElementKind::RichText:
                item.text = e.text;
                break;
            case ElementKind::Memo:
                // A memo with no text shows its expression instead.
                item.text = e.text.isEmpty() ? e.expression : e.text;
                break;
            case ElementKind::Field:
            case ElementKind::Expression:
                // Field and expression elements preview as their expression in brackets, because
                // no data is bound.
                item.text = QLatin1Char('[') + e.expression + QLatin1Char(']');
                break;
            case ElementKind::Barcode:
                item.text = sampleBarcode(e.barcode);
                break;
            case ElementKind::Image:
                // Layout copies share their picture bytes: decode each picture once, not at
                // every edit or mouse move.
                if (const auto cached = previous.constFind(e.image.constData());
                    cached != previous.constEnd())
                    item.image = cached->second;
                else
                    item.image = QImage::fromData(e.image);
                // Every picture is stored again, failed decodes included, so a bad picture is not
                // decoded again until its bytes change.
                m_images.insert(e.image.constData(), {e.image, item.image});
                // A picture that fails to decode is left out of the page and recorded by element
                // name. paintEvent draws a label in its place.
                if (item.image.isNull()) {
                    m_placeholders.insert(e.name);
                    continue;
                }
                break;
            case ElementKind::Line:
            case ElementKind::Box:
                break;
            }
            page.items.append(item);
        }
    }
    m_picture.pages.append(page);
}

void DesignerView::updateRulers() {
    // The top ruler spans the whole width, including the corner. The left ruler starts below it.
    m_top->setGeometry(0, 0, width(), RulerSize);
    m_left->setGeometry(0, RulerSize, RulerSize, height() - RulerSize);
    m_top->update();
    m_left->update();
}

void DesignerView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void DesignerView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Only the first showing fits the width, so later showings keep the user's zoom.
    if (!m_fitted) {
        m_fitted = true;
        // After the window's layout has given the view its size.
        QTimer::singleShot(0, this, &DesignerView::fitWidth);
    }
}

void DesignerView::fitWidth() {
    // The page width in pixels at zoom 1. With a 210 mm page at 96 dpi (about 794 px) and a 600 px
    // viewport, room is 564 and the zoom becomes about 0.71.
    const double pageWidth = shown().pageSize().width() * logicalDpiX() / 25.4;
    const double room = viewport()->width() - 2 * Gap - 4;
    // Narrow viewports (100 px of room or less) leave the zoom alone, and the fit never zooms in
    // above 1.
    if (pageWidth > 0 && room > 100)
        setZoom(qMin(1.0, room / pageWidth));
}

// paintEvent shifts the painter by the scroll offset itself, so scrolling only needs a repaint and
// new rulers instead of moving pixels.
void DesignerView::scrollContentsBy(int, int) {
    viewport()->update();
    updateRulers();
}

// Eight 6 × 6 px squares clockwise from the top-left: 0 top-left, 1 top, 2 top-right, 3 right, 4
// bottom-right, 5 bottom, 6 bottom-left, 7 left. The resize code and the cursor table depend on
// this order.
QList<QRectF> DesignerView::handles(const QRectF& r) const {
    const double h = 3.0;
    QList<QRectF> list;
    const QList<QPointF> points = {r.topLeft(),     QPointF(r.center().x(), r.top()),
                                   r.topRight(),    QPointF(r.right(), r.center().y()),
                                   r.bottomRight(), QPointF(r.center().x(), r.bottom()),
                                   r.bottomLeft(),  QPointF(r.left(), r.center().y())};
    for (const QPointF& p : points)
        list.append(QRectF(p.x() - h, p.y() - h, 2 * h, 2 * h));
    return list;
}

// Tests only the selected element's handles, each widened by 2 px on every side. The first match
// in index order wins, so on a tiny element the corners win over the middles.
int DesignerView::handleAt(QPointF content) const {
    const DesignerSelection sel = m_document->selection();
    const Element* element = m_document->selectedElement();
    if (element == nullptr)
        return -1;
    const QList<QRectF> list = handles(elementRect(sel.band, element->rect));
    for (int i = 0; i < list.size(); ++i)
        if (list[i].adjusted(-2, -2, 2, 2).contains(content))
            return i;
    return -1;
}

// Accepts from 1 px above a band's bottom to 4 px below it, horizontally within Gap of the band
// area. The first band that matches wins.
int DesignerView::bandEdgeAt(QPointF content) const {
    for (int b = 0; b < shown().bands.size(); ++b) {
        const QRectF area = bandRect(b);
        // Mostly below the edge, in the next caption: elements often reach the band's foot.
        const double below = content.y() - area.bottom();
        if (below >= -1 && below <= 4 && content.x() >= area.left() - Gap &&
            content.x() <= area.right() + Gap)
            return b;
    }
    return -1;
}

// Painting order, from bottom to top: grey background, page shadow and sheet, margin lines, column
// guides, captions, rendered elements, then outlines and the selection.
void DesignerView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
    const Layout& layout = shown();
    const double s = scale();
    const QPoint offset = scrollOffset();
    // From here on, drawing uses content pixels.
    p.translate(-offset);
    const QSizeF content = contentSize();
    const QRectF page(Gap, Gap, layout.pageSize().width() * s, content.height() - 2 * Gap);
    p.fillRect(page.translated(3, 3), QColor(0x40, 0x40, 0x40));
    p.fillRect(page, Qt::white);

    // Margins.
    const QRectF printable = layout.printable();
    p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 0, Qt::DashLine));
    p.drawLine(QPointF(Gap + printable.left() * s, page.top()),
               QPointF(Gap + printable.left() * s, page.bottom()));
    p.drawLine(QPointF(Gap + printable.right() * s, page.top()),
               QPointF(Gap + printable.right() * s, page.bottom()));

    // Detail columns (labels): where each column of the detail bands lies.
    const PageSetup& setup = layout.page;
    QList<QPair<double, double>> columns; // left, right in mm from the page's left edge
    // Guides are drawn only when there is more than one column. Without a set width, the printable
    // width is split evenly: three columns over 180 mm give 60 mm each. Column lefts count from
    // the printable area's left edge.
    if (setup.columnLefts.size() > 1) {
        const double width =
            setup.columnWidth > 0
                ? setup.columnWidth
                : printable.width() / static_cast<double>(setup.columnLefts.size());
        for (double left : setup.columnLefts)
            columns.append({printable.left() + left, printable.left() + left + width});
    }

    // Bands and their captions.
    const DesignerSelection sel = m_document->selection();
    QFont captionFont = font();
    captionFont.setPixelSize(11);
    p.setFont(captionFont);
    for (int b = 0; b < layout.bands.size(); ++b) {
        const Band& band = layout.bands[b];
        const QRectF area = bandRect(b);
        const QRectF caption(page.left(), area.top() - CaptionHeight, page.width(), CaptionHeight);
        // The caption is highlighted when the band itself is selected and no element in it is.
        const bool selected = sel.band == b && sel.element < 0;
        p.fillRect(caption, selected ? QColor(0xb8, 0xd0, 0xf0) : QColor(0xe4, 0xe8, 0xee));
        p.setPen(QColor(0x30, 0x30, 0x30));
        QString text = DesignerDocument::bandCaption(band.kind);
        if (!band.name.isEmpty())
            text += QStringLiteral(": ") + band.name;
        if (!band.source.isEmpty())
            text += QStringLiteral(" (") + band.source + QLatin1Char(')');
        if (!band.groupExpression.isEmpty())
            text += QStringLiteral(" [") + band.groupExpression + QLatin1Char(']');
        if (!band.visible)
            text += QStringLiteral(" — oculta");
        p.drawText(caption.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        p.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 0, Qt::DotLine));
        p.drawLine(QPointF(page.left(), area.bottom()), QPointF(page.right(), area.bottom()));
        // Column guides appear only in detail and sub-detail bands.
        if (band.kind == BandKind::Detail || band.kind == BandKind::SubDetail) {
            p.setPen(QPen(QColor(0x90, 0xb0, 0xe0), 0, Qt::DashLine));
            for (const auto& [left, right] : columns) {
                p.drawLine(QPointF(Gap + left * s, area.top()),
                           QPointF(Gap + left * s, area.bottom()));
                p.drawLine(QPointF(Gap + right * s, area.top()),
                           QPointF(Gap + right * s, area.bottom()));
            }
        }
    }

    // The elements, as the renderer draws them.
    p.save();
    // The exposed rect is in viewport pixels and is shifted into content pixels to match the
    // painter. Clipping to the page keeps rendered elements off the grey surround.
    p.setClipRect(page.intersected(QRectF(event->rect()).translated(offset)));
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The picture's coordinates start at the page's top-left, so the painter origin is moved there
    // before rendering at s pixels per mm.
    p.translate(page.topLeft());
    renderPage(p, m_picture, 0, s);
    p.restore();

    // Outlines, placeholders and the selection.
    for (int b = 0; b < layout.bands.size(); ++b) {
        const Band& band = layout.bands[b];
        for (int i = 0; i < band.elements.size(); ++i) {
            const Element& e = band.elements[i];
            const QRectF r = elementRect(b, e.rect);
            if (e.kind == ElementKind::Image && m_placeholders.contains(e.name)) {
                p.setPen(QColor(0x90, 0x90, 0x90));
                p.drawText(r, Qt::AlignCenter, QStringLiteral("Imagem"));
            }
            // The selected element gets no dotted outline here. It is drawn after the loop with a
            // dashed outline and handles. Hidden elements are outlined in a different colour.
            if (sel.band == b && sel.element == i)
                continue;
            p.setPen(QPen(e.visible ? QColor(0xc0, 0xc0, 0xc0) : QColor(0xe0, 0x80, 0x80), 0,
                          Qt::DotLine));
            p.drawRect(r);
        }
    }
    if (const Element* element = m_document->selectedElement()) {
        const QRectF r = elementRect(sel.band, element->rect);
        p.setPen(QPen(QColor(0x20, 0x60, 0xd0), 0, Qt::DashLine));
        p.drawRect(r);
        p.setPen(QColor(0x20, 0x60, 0xd0));
        for (const QRectF& h : handles(r))
            p.fillRect(h, QColor(0x20, 0x60, 0xd0));
    }
}

// A left press gives priority to a handle of the selected element, then to a band's lower edge,
// then to whatever lies under the point, which starts a move. A right press only selects.
void DesignerView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    const QPointF c = toContent(event->position());
    if (event->button() == Qt::RightButton) {
        // The context menu acts on what is under the mouse.
        selectAt(c);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressContent = c;
    const DesignerSelection sel = m_document->selection();
    if (const int handle = handleAt(c); handle >= 0) {
        m_drag = Drag::Resize;
        m_handle = handle;
        m_dragBand = sel.band;
        // handleAt returns a handle only when an element is selected, so this pointer is not null.
        m_pressRect = m_document->selectedElement()->rect;
        return;
    }
    if (const int band = bandEdgeAt(c); band >= 0) {
        m_drag = Drag::BandHeight;
        m_dragBand = band;
        // The band's height at the press is kept in m_pressRect's height, so each move can
        // recompute from it.
        m_pressRect = QRectF(0, 0, 0, m_document->layout().bands[band].height);
        m_document->select({band, -1});
        return;
    }
    selectAt(c);
    if (const Element* element = m_document->selectedElement()) {
        m_drag = Drag::Move;
        m_dragBand = m_document->selection().band;
        m_pressRect = element->rect;
    }
}

// Searches from the last band and last element backwards, so the element drawn last (on top) wins,
// with 2 px of slack. If no element matches, the band under the point is selected, or band -1 when
// there is none.
void DesignerView::selectAt(QPointF c) {
    const Layout& layout = m_document->layout();
    for (int b = static_cast<int>(layout.bands.size()) - 1; b >= 0; --b) {
        const QList<Element>& elements = layout.bands[b].elements;
        for (int i = static_cast<int>(elements.size()) - 1; i >= 0; --i)
            if (elementRect(b, elements[i].rect).adjusted(-2, -2, 2, 2).contains(c)) {
                m_document->select({b, i});
                return;
            }
    }
    m_document->select({bandAt(c), -1});
}

void DesignerView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF c = toContent(event->position());
    if (m_drag == Drag::None) {
        const int handle = handleAt(c);
        // Indexed by handle % 4: corners 0 and 4 share one diagonal, 2 and 6 the other, 1 and 5
        // are vertical, 3 and 7 horizontal.
        static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                 Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        if (handle >= 0)
            viewport()->setCursor(shapes[handle % 4]);
        else if (bandEdgeAt(c) >= 0)
            viewport()->setCursor(Qt::SizeVerCursor);
        else
            viewport()->unsetCursor();
        return;
    }
    // A click that shakes a little is no move.
    if (!m_dragLayout && (c - m_pressContent).manhattanLength() < QApplication::startDragDistance())
        return;
    const double step = event->modifiers() & Qt::ShiftModifier ? FineStep : Step;
    // Each move starts again from the document's layout and the rect saved at the press, so
    // snapping errors never add up across moves.
    const QPointF delta = (c - m_pressContent) / scale();
    Layout layout = m_document->layout();
    const DesignerSelection sel = m_document->selection();
    if (m_drag == Drag::BandHeight) {
        // Example: a 20 mm band dragged 13 px down at s = 4 gives 23.25 mm, which snaps to 23.5
        // with the 0.5 step. The result never goes below MinSize.
        layout.bands[m_dragBand].height =
            qMax(MinSize, snap(m_pressRect.height() + delta.y(), step));
    } else {
        if (sel.element < 0)
            return;
        QRectF r = m_pressRect;
        if (m_drag == Drag::Move) {
            // A move snaps the final position rather than the delta, so an element that started
            // off the grid lands on it.
            r.moveTo(snap(r.left() + delta.x(), step), snap(r.top() + delta.y(), step));
        } else {
            // A resize snaps the delta, so each edge keeps its own offset from the grid.
            const double dx = snap(delta.x(), step);
            const double dy = snap(delta.y(), step);
            // Handles clockwise from the top-left corner.
            if (m_handle == 0 || m_handle == 6 || m_handle == 7)
                r.setLeft(qMin(r.left() + dx, r.right() - MinSize));
            if (m_handle == 2 || m_handle == 3 || m_handle == 4)
                r.setRight(qMax(r.right() + dx, r.left() + MinSize));
            // A line may be flat: its height can go to zero.
            const double minHeight =
                layout.bands[sel.band].elements[sel.element].kind == ElementKind::Line ? 0.0
                                                                                       : MinSize;
            if (m_handle == 0 || m_handle == 1 || m_handle == 2)
                r.setTop(qMin(r.top() + dy, r.bottom() - minHeight));
            if (m_handle == 4 || m_handle == 5 || m_handle == 6)
                r.setBottom(qMax(r.bottom() + dy, r.top() + minHeight));
        }
        layout.bands[sel.band].elements[sel.element].rect = r;
    }
    // The document is not changed during the drag. The copy is only shown, through shown(), until
    // the release.
    m_dragLayout = layout;
    relayout();
}

void DesignerView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The press selects what is under the mouse, and the drag is cleared so the second click does
    // not move anything.
    mousePressEvent(event);
    m_drag = Drag::None;
    if (m_document->selectedElement() != nullptr)
        emit elementActivated();
}

void DesignerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_drag == Drag::None)
        return;
    const Drag drag = m_drag;
    m_drag = Drag::None;
    // A press released without moving past the drag threshold made no copy and records nothing.
    if (!m_dragLayout)
        return;
    Layout after = *m_dragLayout;
    m_dragLayout.reset();
    DesignerSelection sel = m_document->selection();
    QString text = drag == Drag::BandHeight ? QStringLiteral("Altura da banda")
                   : drag == Drag::Move     ? QStringLiteral("Mover")
                                            : QStringLiteral("Redimensionar");
    // An element dropped on another band moves into it.
    if (drag == Drag::Move && sel.element >= 0) {
        // Uses the element's top-left in content pixels of the dragged layout. Adding 1 px puts
        // the point inside a band rather than on its edge. The new top is measured from the target
        // band's area, snapped to FineStep and kept at 0 or more, so an element dropped on a
        // caption lands at the band's top. x is kept unchanged. The element is appended, so it is
        // drawn on top, and the selection follows it.
        Element element = after.bands[sel.band].elements[sel.element];
        const QPointF topLeft = elementRect(sel.band, element.rect).topLeft();
        const int target = bandAt(topLeft + QPointF(1, 1));
        if (target >= 0 && target != sel.band) {
            element.rect.moveTop(
                qMax(0.0, snap((topLeft.y() - bandRect(target).top()) / scale(), FineStep)));
            after.bands[sel.band].elements.removeAt(sel.element);
            after.bands[target].elements.append(element);
            sel = {target, static_cast<int>(after.bands[target].elements.size()) - 1};
        }
    }
    // The drag copy is already cleared, so this relayout reads the document's layout again.
    relayout();
    m_document->change(after, text, {}, sel);
}

// Resizing changes width and height while keeping the top-left corner. Line elements may reach
// zero in either size, other kinds stop at MinSize.
void DesignerView::nudge(double dx, double dy, bool resize) {
    const DesignerSelection sel = m_document->selection();
    if (m_document->selectedElement() == nullptr)
        return;
    Layout layout = m_document->layout();
    Element& element = layout.bands[sel.band].elements[sel.element];
    QRectF r = element.rect;
    if (resize) {
        r.setWidth(qMax(element.kind == ElementKind::Line ? 0.0 : MinSize, r.width() + dx));
        r.setHeight(qMax(element.kind == ElementKind::Line ? 0.0 : MinSize, r.height() + dy));
    } else {
        r.translate(dx, dy);
    }
    // Exact tenths of a mm, whatever the steps added up to.
    element.rect = QRectF(snap(r.left(), 0.01), snap(r.top(), 0.01), snap(r.width(), 0.01),
                          snap(r.height(), 0.01));
    // The third argument is built from the action and the element's name.
    m_document->change(layout, resize ? QStringLiteral("Redimensionar") : QStringLiteral("Mover"),
                       (resize ? QStringLiteral("resize:") : QStringLiteral("move:")) +
                           element.name);
}

void DesignerView::keyPressEvent(QKeyEvent* event) {
    // Shift selects the fine step and Ctrl switches from moving to resizing. Other keys go to the
    // scroll area, which handles its own scrolling keys.
    const double step = event->modifiers() & Qt::ShiftModifier ? FineStep : Step;
    const bool resize = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
        nudge(-step, 0, resize);
        break;
    case Qt::Key_Right:
        nudge(step, 0, resize);
        break;
    case Qt::Key_Up:
        nudge(0, -step, resize);
        break;
    case Qt::Key_Down:
        nudge(0, step, resize);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DesignerView::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // One wheel notch is 120 units and multiplies the zoom by 1.1, so two notches up give
        // ×1.21. A partial delta below 120 gives 0 steps, and setZoom then returns without doing
        // anything.
        const int steps = event->angleDelta().y() / 120;
        setZoom(m_zoom * std::pow(1.1, steps));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void DesignerView::dragEnterEvent(QDragEnterEvent* event) {
    // On entry only the mime type is checked. dragMoveEvent also requires a band under the
    // pointer.
    if (event->mimeData()->hasFormat(fieldMimeType()))
        event->acceptProposedAction();
}

void DesignerView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasFormat(fieldMimeType()) && bandAt(toContent(event->position())) >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignerView::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasFormat(fieldMimeType()))
        return;
    QPointF mm;
    const int band = bandAt(toContent(event->position()), &mm);
    if (band < 0)
        return;
    const QString field = QString::fromUtf8(event->mimeData()->data(fieldMimeType()));
    // The position in the band is snapped to Step and kept at 0 or more, so a drop on the caption
    // (negative y) lands at the band's top.
    addField(field, band, QPointF(qMax(0.0, snap(mm.x(), Step)), qMax(0.0, snap(mm.y(), Step))));
    event->acceptProposedAction();
}

void DesignerView::addField(const QString& field, int band, QPointF pos) {
    // Ignores a band index outside the layout and an empty field name.
    if (band < 0 || band >= m_document->layout().bands.size() || field.isEmpty())
        return;
    Layout layout = m_document->layout();
    Element element;
    element.kind = ElementKind::Field;
    element.name = m_document->newElementName(ElementKind::Field);
    element.expression = field;
    // A new field is 30 × 5 mm. Its name comes from the document, and the new last element of the
    // band becomes the selection.
    element.rect = QRectF(pos, QSizeF(30.0, 5.0));
    layout.bands[band].elements.append(element);
    m_document->change(
        layout, QStringLiteral("Adicionar campo"), {},
        DesignerSelection{band, static_cast<int>(layout.bands[band].elements.size()) - 1});
}

} // namespace report
