#pragma once

#include "reports/engine/document.h"
#include "reports/ui/designerdocument.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QSet>

#include <optional>

namespace report {

class DesignerRuler;

// The designer's page: mm rulers on top and left, the bands one under the other with their
// captions, the elements drawn by the renderer, selection with resize handles, moves by mouse
// and arrow keys, band heights by their lower edge, and source fields dropped in.
class DesignerView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Arrow keys move by this much; with Shift, by the fine step.
    static constexpr double Step = 0.5;
    static constexpr double FineStep = 0.1;
    static constexpr int CaptionHeight = 16; // px
    static constexpr int Gap = 16;           // px around the page
    static constexpr int RulerSize = 22;     // px

    explicit DesignerView(DesignerDocument* document, QWidget* parent = nullptr);

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The zoom that shows the page's whole width (at most 100 %).
    void fitWidth();
    // Pixels per mm.
    double scale() const;

    // The mime type of a dragged source field ("Source.Field" as text).
    static QString fieldMimeType();
    // Adds a Field element for `field` to `band` at `pos` (mm in the band) and selects it.
    void addField(const QString& field, int band, QPointF pos);

    // The band area's rectangle in content pixels, and the band (and point in it, mm) under a
    // content point.
    QRectF bandRect(int band) const;
    int bandAt(QPointF content, QPointF* mm = nullptr) const;
    // An element's rectangle in content pixels.
    QRectF elementRect(int band, const QRectF& mm) const;
    // Where the viewport's origin lies in content pixels.
    QPoint scrollOffset() const;

    // Moves or resizes the selected element by mm (arrow keys).
    void nudge(double dx, double dy, bool resize);

signals:
    void zoomChanged(double zoom);
    // An element was double-clicked: its text is to be edited.
    void elementActivated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Drag { None, Move, Resize, BandHeight };
    const Layout& shown() const { return m_dragLayout ? *m_dragLayout : m_document->layout(); }
    void relayout();
    void rebuildPicture();
    QSizeF contentSize() const;
    double bandTop(int band) const; // content px of the band area's top
    QList<QRectF> handles(const QRectF& rect) const;
    int handleAt(QPointF content) const;
    int bandEdgeAt(QPointF content) const;
    QPointF toContent(QPointF viewport) const;
    void updateRulers();
    // Selects the element (or else the band) under a content point.
    void selectAt(QPointF content);

    DesignerDocument* m_document;
    DesignerRuler* m_top;
    DesignerRuler* m_left;
    double m_zoom = 1.0;
    // The elements as a one-page document for the renderer, rebuilt when the layout changes.
    Document m_picture;
    QSet<QString> m_placeholders; // image elements without a picture
    // Decoded pictures by the address of their bytes; the bytes are held too, so that address
    // cannot be reused for other bytes while the entry lives.
    QHash<const char*, std::pair<QByteArray, QImage>> m_images;
    QList<double> m_bandTops;
    Drag m_drag = Drag::None;
    int m_handle = -1;
    int m_dragBand = -1;
    QPointF m_pressContent;
    QRectF m_pressRect; // mm, of the element or band when the drag began
    std::optional<Layout> m_dragLayout;
    bool m_fitted = false; // the first showing fits the page's width

    friend class DesignerRuler;
};

} // namespace report
